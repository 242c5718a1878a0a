use strict;
use warnings;

sub build {
    my ($n) = @_;
    my $text = "";
    for my $i (1 .. $n) {
        $text .= "w" . ($i % 97) . " ";
    }
    return $text;
}
my $text = build(300000);
my $sevens = 0;
for my $c (split //, $text) {
    $sevens += 1 if $c eq "7";
}
my @found = $text =~ /w(\d+)7 /g;
print length($text), " ", $sevens, " ", scalar(@found), "\n";
