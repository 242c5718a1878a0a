# A graph of 100000 objects, dicts and arrays frozen and thawed three times.
use strict; use warnings;
use Storable qw(freeze thaw);
package Item;
sub new { my ($class, %args) = @_; return bless { %args }, $class; }
package main;
my @graph;
for my $i (0 .. 33333) {
    push @graph, Item->new(id => $i, name => "item$i", tags => ["a", "b"]);
    push @graph, { id => $i, name => "d$i" };
    push @graph, [$i, $i * 2, "x"];
}
my $total = 0;
for my $round (1 .. 3) {
    my $back = thaw(freeze(\@graph));
    $total += scalar(@$back) + $back->[3]{id} + $back->[4]{id} + $back->[5][1];
}
print "$total\n";
