use strict; use warnings;
use Math::BigInt only => 'GMP';
my ($a, $b) = (Math::BigInt->new(0), Math::BigInt->new(1));
for (1 .. 20000) { my $next = $a->copy->badd($b); $a = $b; $b = $next; }
print "$a\n";
