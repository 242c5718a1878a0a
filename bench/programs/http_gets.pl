use strict;
use warnings;
use HTTP::Tiny;
my $url = shift;
my $total = 0;
for (1 .. 1000) { $total += length HTTP::Tiny->new->get($url)->{content}; }
print "$total\n";
