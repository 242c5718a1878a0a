use strict;
use warnings;

sub random_intervals {
    my ($count, $seed) = @_;
    my @intervals;
    for my $i (1 .. $count) {
        $seed = ($seed * 48271) % 2147483647;
        my $start = $seed % 1000000;
        $seed = ($seed * 48271) % 2147483647;
        push @intervals, [$start, $start + $seed % 40 + 1];
    }
    return \@intervals;
}

sub merge {
    my ($sorted) = @_;
    my @stack;
    for my $interval (@$sorted) {
        if (@stack > 0 && $stack[-1][1] >= $interval->[0]) {
            my $top = pop @stack;
            my $end = $top->[1] > $interval->[1] ? $top->[1] : $interval->[1];
            push @stack, [$top->[0], $end, $top->[2] + 1];
        } else {
            push @stack, [$interval->[0], $interval->[1], 1];
        }
    }
    return \@stack;
}

sub find {
    my ($merged, $point) = @_;
    my $low = 0;
    my $high = @$merged - 1;
    while ($low <= $high) {
        my $middle = ($low + $high) >> 1;
        my $interval = $merged->[$middle];
        if ($point < $interval->[0]) {
            $high = $middle - 1;
        } elsif ($point > $interval->[1]) {
            $low = $middle + 1;
        } else {
            return $middle;
        }
    }
    return -1;
}

my $intervals = random_intervals(60000, 7);
my @sorted = sort { $a->[0] == $b->[0] ? $a->[1] <=> $b->[1] : $a->[0] <=> $b->[0] } @$intervals;
my $merged = merge(\@sorted);
my $covered = 0;
my $widest = 0;
for my $interval (@$merged) {
    $covered += $interval->[1] - $interval->[0];
    $widest = $interval->[2] if $interval->[2] > $widest;
}
my $hits = 0;
my $positions = 0;
my $seed = 11;
for my $q (1 .. 100000) {
    $seed = ($seed * 48271) % 2147483647;
    my $at = find($merged, $seed % 1000000);
    if ($at >= 0) {
        $hits += 1;
        $positions += $at;
    }
}
print scalar(@$merged), " $covered $widest $hits $positions\n";
