use strict;
use warnings;

sub make_tree {
    my ($depth) = @_;
    return [undef, undef] if $depth == 0;
    return [make_tree($depth - 1), make_tree($depth - 1)];
}

sub check {
    my ($node) = @_;
    return 1 unless defined $node->[0];
    return 1 + check($node->[0]) + check($node->[1]);
}

my $max_depth = 16;
my $checksum = check(make_tree($max_depth + 1));
my $long_lived = make_tree($max_depth);
my $depth = 4;
while ($depth <= $max_depth) {
    my $iterations = 1 << ($max_depth - $depth + 4);
    for my $i (1 .. $iterations) {
        $checksum += check(make_tree($depth));
    }
    $depth += 2;
}
print $checksum + check($long_lived), "\n";
