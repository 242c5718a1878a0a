use strict; use warnings;
use Math::BigInt only => 'GMP';
print Math::BigInt->new(3)->bpow(200000), "\n";
