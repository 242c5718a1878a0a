use strict; use warnings;
my @fields;
for my $i (1 .. 200000) { push @fields, "field" . $i; }
my $text = join(",", @fields);
my $pieces = 0;
for my $pass_number (1 .. 20) {
    my @parts = split(/,/, $text, -1);
    $pieces += scalar(@parts);
    $text = join(",", @parts);
}
print "$pieces\n";
print length($text), "\n";
