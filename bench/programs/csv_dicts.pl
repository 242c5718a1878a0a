use strict;
use warnings;
use Text::CSV_XS;
my $csv = Text::CSV_XS->new({binary => 1});
open(my $fh, "<:encoding(UTF-8)", $ARGV[0]) or die;
$csv->column_names($csv->getline($fh));
my $rows = $csv->getline_hr_all($fh);
binmode(STDOUT, ":encoding(UTF-8)");
print scalar(@$rows), " ", $rows->[-1]{city}, "\n";
