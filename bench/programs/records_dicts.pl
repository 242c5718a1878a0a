use strict; use warnings;
my @rows;
for my $i (0 .. 999999) {
    push @rows, { id => $i, name => "n" . ($i % 1000), w => 1.5 };
}
my $total = 0;
for my $i (0 .. 999999) {
    my $row = $rows[$i];
    $total += $row->{id} + length($row->{name});
    $total += 1 if $row->{w} > 1.0;
}
for my $i (0 .. 999999) {
    $rows[$i]{w} = $i % 3;
}
my $weights = 0;
for my $row (@rows) { $weights += $row->{w}; }
print scalar(@rows), " $total $weights\n";
