use strict; use warnings;
use POSIX ();
my $count = 0;
for my $i (1 .. 300000) {
    my $wave = sin($i) * cos($i) + atan2($i, 7);
    if ($wave > POSIX::log10($i) * 0.2 + exp(-$i / 100000) * 0.5 + $i ** 0.01 - 1) { $count += 1; }
}
print "$count\n";
