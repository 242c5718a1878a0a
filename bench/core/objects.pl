use strict;
use warnings;

package Vec;

sub new {
    my ($class, %fields) = @_;
    return bless { x => $fields{x} // 0, y => $fields{y} // 0 }, $class;
}

sub dot {
    my ($self, $other) = @_;
    return $self->{x} * $other->{x} + $self->{y} * $other->{y};
}

sub scaled {
    my ($self, $k) = @_;
    return Vec->new(x => $self->{x} * $k, y => $self->{y} * $k);
}

package main;

my $total = 0;
for my $i (1 .. 400000) {
    my $v = Vec->new(x => $i % 10, y => 3);
    $total += $v->scaled(2)->dot($v);
}
print "$total\n";
