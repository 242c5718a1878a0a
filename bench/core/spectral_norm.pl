use strict;
use warnings;

sub entry {
    my ($i, $j) = @_;
    return 1.0 / (($i + $j) * ($i + $j + 1) / 2 + $i + 1);
}

sub multiply {
    my ($v, $n) = @_;
    my @out;
    for my $i (0 .. $n - 1) {
        my $sum = 0.0;
        for my $j (0 .. $n - 1) { $sum += entry($i, $j) * $v->[$j]; }
        push @out, $sum;
    }
    return \@out;
}

sub multiply_transposed {
    my ($v, $n) = @_;
    my @out;
    for my $i (0 .. $n - 1) {
        my $sum = 0.0;
        for my $j (0 .. $n - 1) { $sum += entry($j, $i) * $v->[$j]; }
        push @out, $sum;
    }
    return \@out;
}

sub norm {
    my ($n) = @_;
    my $u = [(1.0) x $n];
    my $v = $u;
    for my $round (1 .. 10) {
        $v = multiply_transposed(multiply($u, $n), $n);
        $u = multiply_transposed(multiply($v, $n), $n);
    }
    my ($vbv, $vv) = (0.0, 0.0);
    for my $i (0 .. $n - 1) {
        $vbv += $u->[$i] * $v->[$i];
        $vv += $v->[$i] * $v->[$i];
    }
    return sqrt($vbv / $vv);
}
printf "%.9f\n", norm(250);
