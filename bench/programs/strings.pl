use strict; use warnings;
my $text = "";
for my $i (1 .. 200000) { $text .= "item " . $i . ";"; }
print length($text), "\n";
