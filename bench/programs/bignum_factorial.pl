use strict; use warnings;
use Math::BigInt only => 'GMP';
my $product = Math::BigInt->new(1);
for my $i (2 .. 5000) { $product->bmul($i); }
print "$product\n";
