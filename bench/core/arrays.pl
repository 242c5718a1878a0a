use strict;
use warnings;

my @items;
for my $i (0 .. 999999) {
    push @items, ($i * 7919) % 1000003;
}
my @sorted = sort { $a <=> $b } @items;
my $checksum = 0;
for my $i (0 .. 499) {
    $checksum += $sorted[$i * 2000];
}
print "$sorted[0] $sorted[500000] $sorted[999999] $checksum\n";
