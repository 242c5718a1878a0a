use strict;
use warnings;

sub residues {
    my ($n) = @_;
    my $total = 0;
    my $i = 1;
    while ($i <= $n) {
        $total += $i % 7 + $i % 13 * 3 + ($i * 31) % 1009;
        $i += 1;
    }
    return $total % 1000000007;
}
print residues(6000000), "\n";
