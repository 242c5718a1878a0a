use strict;
use warnings;
use Text::CSV_XS;
my $csv = Text::CSV_XS->new({binary => 1});
open(my $fh, "<:encoding(UTF-8)", $ARGV[0]) or die;
my $rows = $csv->getline_all($fh);
print scalar(@$rows), " ", scalar(@{$rows->[-1]}), "\n";
