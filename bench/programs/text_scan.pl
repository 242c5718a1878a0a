use strict; use warnings;
my @words;
for my $i (1 .. 150000) {
    push @words, "item" . ($i % 89) . "-" . ($i % 7);
}
my $text = join(" ", @words);
my ($spaces, $digits, $sevens) = (0, 0, 0);
for my $pass (1 .. 3) {
    for my $c (split //, $text) {
        $spaces += 1 if $c eq " ";
        $sevens += 1 if $c eq "7";
        $digits += 1 if $c ge "0" && $c le "9";
    }
}
my @tens = $text =~ /item(\d)0-/g;
my @threes = $text =~ /(\d)-3 /g;
print length($text), " $spaces $digits $sevens ", scalar(@tens), " ", scalar(@threes), "\n";
