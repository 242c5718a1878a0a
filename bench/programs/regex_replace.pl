use strict; use warnings;
my @pairs;
for my $i (1 .. 100000) { push @pairs, "key" . $i . "=value" . ($i * 7); }
my $text = join("; ", @pairs);
my $total = 0;
my $swapped = "";
for my $pass_number (1 .. 10) {
    ($swapped = $text) =~ s/(\w+)=(\w+)/$2:$1/g;
    $total += length($swapped);
}
print "$total\n";
print substr($swapped, 0, 40), "\n";
