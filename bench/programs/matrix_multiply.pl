use strict;
use warnings;

sub matrix {
    my ($n, $seed) = @_;
    my @rows;
    for my $i (0 .. $n - 1) {
        my @row;
        for my $j (0 .. $n - 1) {
            push @row, (($i * $j + $seed) % 17) / 7.0 - 1.0;
        }
        push @rows, \@row;
    }
    return \@rows;
}

sub multiply {
    my ($a, $b, $n) = @_;
    my @c;
    for my $i (0 .. $n - 1) {
        my @row;
        push @row, 0.0 for 0 .. $n - 1;
        push @c, \@row;
    }
    for my $i (0 .. $n - 1) {
        for my $k (0 .. $n - 1) {
            my $aik = $a->[$i][$k];
            my $bk = $b->[$k];
            for my $j (0 .. $n - 1) {
                $c[$i][$j] += $aik * $bk->[$j];
            }
        }
    }
    return \@c;
}

sub scale {
    my ($m, $n, $factor) = @_;
    for my $i (0 .. $n - 1) {
        for my $j (0 .. $n - 1) {
            $m->[$i][$j] = $m->[$i][$j] * $factor;
        }
    }
}

my $n = 120;
my $c = multiply(matrix($n, 3), matrix($n, 5), $n);
scale($c, $n, 0.5);
my $sum = 0.0;
for my $row (@$c) {
    $sum += $_ for @$row;
}
printf "%.6f %.6f\n", $sum, $c->[7][11];
