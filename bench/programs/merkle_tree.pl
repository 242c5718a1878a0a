use strict; use warnings;
package Node;
sub new {
    my ($class, %args) = @_;
    return bless { left => $args{left}, right => $args{right}, hash => $args{hash} // 0 }, $class;
}
sub is_leaf { my ($self) = @_; return !defined $self->{left}; }
sub combine { my ($self, $a, $b) = @_; return ($a * 31 + $b * 17 + 7) % 1000003; }
sub compute {
    my ($self) = @_;
    return $self->{hash} if $self->is_leaf();
    $self->{hash} = $self->combine($self->{left}->compute(), $self->{right}->compute());
    return $self->{hash};
}
sub check {
    my ($self) = @_;
    return 1 if $self->is_leaf();
    my $ok = $self->{left}->check() * $self->{right}->check();
    return 0 if $self->{hash} != $self->combine($self->{left}{hash}, $self->{right}{hash});
    return $ok;
}
package main;
sub build {
    my ($depth, $seed) = @_;
    return Node->new(hash => $seed % 1000003) if $depth == 0;
    return Node->new(left => build($depth - 1, $seed * 2), right => build($depth - 1, $seed * 2 + 1));
}
my $total = 0;
for my $round (1 .. 3) {
    for my $depth (2 .. 15) {
        my $tree = build($depth, $depth + $round);
        my $root = $tree->compute();
        $total = ($total * 7 + $root + $tree->check()) % 1000000007;
    }
}
print "$total\n";
