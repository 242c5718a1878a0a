use strict;
use warnings;

sub count_primes {
    my ($n) = @_;
    my @flags;
    for my $i (0 .. $n) {
        push @flags, 1;
    }
    $flags[0] = 0;
    $flags[1] = 0;
    my $i = 2;
    while ($i * $i <= $n) {
        if ($flags[$i]) {
            my $j = $i * $i;
            while ($j <= $n) {
                $flags[$j] = 0;
                $j += $i;
            }
        }
        $i += 1;
    }
    my $count = 0;
    for my $k (0 .. $n) {
        $count += 1 if $flags[$k];
    }
    return $count;
}

my $total = 0;
for my $run (1 .. 6) {
    $total += count_primes(6000000);
}
print $total, " ", count_primes(1000), "\n";
