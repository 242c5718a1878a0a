use strict; use warnings;
my $total = 0;
my $line = "";
for my $i (1 .. 200000) {
    $line = sprintf("%s-%05d: %8.2f [%c] %s", "item", $i, $i * 1.25, 65 + $i % 26, "end");
    $total += length($line);
}
print "$total\n";
print "$line\n";
