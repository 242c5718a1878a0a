package Point;
sub new { return bless { x => 0 }, shift; }
package main;
my $p = Point->new();
my $total = 0;
for my $i (1 .. 300000) {
    $total += length("$i") + length(ref($p));
}
print "$total\n";
