use strict; use warnings;
my $make_adder = sub { my $n = shift; return sub { return $_[0] + $n; }; };
my $total = 0;
for my $i (1 .. 300000) { $total += $make_adder->($i)->(1); }
print "$total\n";
