use strict; use warnings;
my @numbers;
for my $i (0 .. 199999) { $numbers[$i] = $i * 3; }
my %index;
for my $i (0 .. 199999) { $index{"k" . ($i % 5000)} = $numbers[$i]; }
my $total = 0;
for my $i (0 .. 4999) { $total += $index{"k" . $i}; }
print "$total\n";
