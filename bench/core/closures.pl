use strict;
use warnings;

sub make_counter {
    my ($step) = @_;
    my $count = 0;
    return sub { $count += $step; return $count; };
}
my $total = 0;
for my $i (1 .. 60000) {
    my $next = make_counter($i % 7 + 1);
    for my $k (1 .. 100) {
        $total += $next->();
    }
}
print "$total\n";
