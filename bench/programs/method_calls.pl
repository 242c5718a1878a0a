use strict; use warnings;
package Counter;
sub new { my ($class) = @_; return bless { count => 0, step => 2 }, $class; }
sub add { my ($self, $n) = @_; $self->{count} = $self->{count} + $n * $self->{step}; }
sub value { my ($self) = @_; return $self->{count}; }
sub twice { my ($self, $n) = @_; $self->add($n); $self->add($n); }
package main;
my $counter = Counter->new();
for my $i (1 .. 200000) {
    $counter->add($i);
    $counter->twice(1);
    $counter->value();
}
print $counter->value(), "\n";
