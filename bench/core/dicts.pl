use strict;
use warnings;

my %index;
for my $i (0 .. 299999) {
    $index{"k" . $i} = $i;
}
my $total = 0;
for my $i (0 .. 299999) {
    $total += $index{"k" . (($i * 7) % 300000)};
}
print scalar(keys %index), " ", $total, "\n";
