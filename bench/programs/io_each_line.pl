use strict;
open(my $f, '<:encoding(UTF-8)', $ARGV[0]) or die;
my $total = 0;
while (my $line = <$f>) { $total += length($line); }
print "$total\n";
