# Elliptic-curve arithmetic on secp256k1 in affine coordinates: point
# addition and doubling, each with a modular inverse by the extended
# Euclidean algorithm, and double-and-add scalar multiplication; every
# round multiplies the last point by a new scalar.
use strict; use warnings;
use Math::BigInt only => 'GMP';

my $P = Math::BigInt->from_hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F");
my @G = (Math::BigInt->from_hex("79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798"),
         Math::BigInt->from_hex("483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8"));

# Floored: never negative.
sub reduce { return $_[0]->copy->bmod($P); }

sub inverse {
    my ($r0, $r1) = ($P->copy, $_[0]->copy);
    my ($s0, $s1) = (Math::BigInt->new(0), Math::BigInt->new(1));
    while ($r1->is_pos) {
        my $rest = $r0->copy->bmod($r1);
        my $q = $r0->copy->bsub($rest)->bdiv($r1);
        ($r0, $r1) = ($r1, $rest);
        ($s0, $s1) = ($s1, $s0->copy->bsub($q->bmul($s1)));
    }
    return reduce($s0);
}

# undef is the point at infinity.
sub add {
    my ($p, $q) = @_;
    return $q unless defined $p;
    return $p unless defined $q;
    my $lambda;
    if ($p->[0] == $q->[0]) {
        return undef if $p->[1]->copy->badd($q->[1])->bmod($P)->is_zero;
        $lambda = reduce($p->[0]->copy->bmul($p->[0])->bmul(3)->bmul(inverse(reduce($p->[1]->copy->bmul(2)))));
    } else {
        $lambda = reduce($q->[1]->copy->bsub($p->[1])->bmul(inverse(reduce($q->[0]->copy->bsub($p->[0])))));
    }
    my $x = reduce($lambda->copy->bmul($lambda)->bsub($p->[0])->bsub($q->[0]));
    return [$x, reduce($lambda->copy->bmul($p->[0]->copy->bsub($x))->bsub($p->[1]))];
}

sub multiply {
    my ($k, $point) = @_;
    my ($result, $addend) = (undef, $point);
    while ($k > 0) {
        $result = add($result, $addend) if $k % 2 == 1;
        $addend = add($addend, $addend);
        $k = ($k - $k % 2) / 2;
    }
    return $result;
}

my $point = \@G;
my $checksum = Math::BigInt->new(0);
my $seed = 12345;
for my $round (1 .. 1000) {
    $seed = ($seed * 48271) % 2147483647;
    $point = multiply($seed * 65536 + $round, $point);
    $checksum = reduce($checksum->copy->badd($point->[0]));
}
print $point->[0], "\n";
print $checksum, "\n";
