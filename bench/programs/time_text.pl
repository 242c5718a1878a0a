use strict;
use warnings;
use Time::Piece;
my $base = 1704448800;
my $total = 0;
my ($local, $stamp) = ("", "");
for my $i (0 .. 99999) {
    my $t = gmtime($base + $i * 37);
    $local = $t->strftime("%Y-%m-%d %H:%M:%S");
    $stamp = $t->strftime("%Y-%m-%dT%H:%M:%S") . "+00:00";
    (my $numeric = $stamp) =~ s/:(\d\d)$/$1/;
    $total += Time::Piece->strptime($numeric, "%Y-%m-%dT%H:%M:%S%z")->epoch - $base;
}
print "$local\n$stamp\n$total\n";
