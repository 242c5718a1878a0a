use strict;
use warnings;

sub place {
    my ($all, $cols, $left, $right) = @_;
    return 1 if $cols == $all;
    my $count = 0;
    my $free = $all ^ ($all & ($cols | $left | $right));
    while ($free != 0) {
        my $bit = $free & -$free;
        $free = $free ^ $bit;
        $count += place($all, $cols | $bit, (($left | $bit) << 1) & $all, ($right | $bit) >> 1);
    }
    return $count;
}

sub mix_bits {
    my ($n) = @_;
    my $h = 0;
    for my $i (0 .. $n - 1) {
        for my $j (0 .. 63) {
            $h = (($h << 1) ^ ($i >> ($j & 7)) ^ $j) & 1048575;
        }
    }
    return $h;
}

my $total = 0;
for my $n (4 .. 10) {
    $total += place((1 << $n) - 1, 0, 0, 0);
}
print "$total ", place((1 << 11) - 1, 0, 0, 0), " ", mix_bits(20000), "\n";
