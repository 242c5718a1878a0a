use strict;
use warnings;

sub churn {
    my ($n) = @_;
    my $total = 0;
    my $i = 0;
    while ($i < $n) {
        $total = ($total + $i * 7) % 1000003;
        $i += 1;
    }
    return $total;
}
print churn(12000000), "\n";
