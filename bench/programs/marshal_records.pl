use strict; use warnings;
use Storable qw(freeze thaw);
my @groups;
for my $g (0 .. 99) {
    push @groups, { id => $g, label => "group $g" };
}
my @records;
for my $i (0 .. 99999) {
    push @records, { id => $i, name => "record $i", score => $i % 1000, tags => ["red", "blue"],
                     group => $groups[$i % 100], active => ($i % 2 == 0 ? 1 : 0) };
}
my $total = 0;
for my $pass (1 .. 3) {
    my $back = thaw(freeze(\@records));
    for my $r (@$back) {
        $total += $r->{id} + $r->{score} + $r->{group}{id} + scalar(@{$r->{tags}});
        $total += 1 if $r->{active};
    }
}
print "$total\n";
