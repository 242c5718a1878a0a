use strict; use warnings;
my $total = 0; my $i = 0;
while ($i < 3000000) { $total += ($i * 2) % 7; $i = $i + 1; }
print "$total\n";
