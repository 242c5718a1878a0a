use strict;
use warnings;
use POSIX qw(floor);

package Point;

sub new {
    my ($class, %fields) = @_;
    return bless { x => $fields{x} // 0, y => $fields{y} // 0 }, $class;
}

sub manhattan {
    my ($self, $other) = @_;
    return abs($self->{x} - $other->{x}) + abs($self->{y} - $other->{y});
}

sub norm {
    my ($self) = @_;
    return int(sqrt($self->{x} * $self->{x} + $self->{y} * $self->{y}));
}

sub halved {
    my ($self) = @_;
    return Point->new(x => POSIX::floor($self->{x} / 2), y => POSIX::floor($self->{y} / 2));
}

package main;

my $total = 0;
my $origin = Point->new(x => 3, y => -4);
for my $i (1 .. 300000) {
    my $p = Point->new(x => $i % 97 - 48, y => $i % 89 - 44);
    $total += $p->manhattan($origin) + $p->halved()->norm();
}
print "$total\n";
