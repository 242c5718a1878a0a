use strict; use warnings;
package Shape;
sub new { my ($class, %args) = @_; my $self = bless { name => "shape" }, $class; return $self; }
sub area { return 0; }
package Rect;
our @ISA = ('Shape');
sub new {
    my ($class, %args) = @_;
    my $self = Shape::new($class);
    $self->{width} = exists $args{width} ? $args{width} : 1;
    $self->{height} = exists $args{height} ? $args{height} : 1;
    return $self;
}
sub area { my ($self) = @_; return $self->{width} * $self->{height}; }
package main;
my $total = 0;
for my $i (1 .. 200000) {
    my $r = Rect->new(width => $i % 10, height => 3);
    $total += $r->area();
}
print "$total\n";
