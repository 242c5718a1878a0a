# Elliptic-curve arithmetic on secp256k1 in affine coordinates: point
# addition and doubling, each with a modular inverse by the extended
# Euclidean algorithm, and double-and-add scalar multiplication; every
# round multiplies the last point by a new scalar.
P = int("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFC2F", 16)
G = (int("79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798", 16),
     int("483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8", 16))


def reduce(x):
    return x % P


def inverse(a):
    r0, r1 = P, a
    s0, s1 = 0, 1
    while r1 > 0:
        rest = r0 % r1
        q = (r0 - rest) // r1
        r0, r1 = r1, rest
        s0, s1 = s1, s0 - q * s1
    return reduce(s0)


# None is the point at infinity.
def add(p, q):
    if p is None:
        return q
    if q is None:
        return p
    if p[0] == q[0]:
        if (p[1] + q[1]) % P == 0:
            return None
        lam = reduce(p[0] * p[0] * 3 * inverse(reduce(p[1] * 2)))
    else:
        lam = reduce((q[1] - p[1]) * inverse(reduce(q[0] - p[0])))
    x = reduce(lam * lam - p[0] - q[0])
    return (x, reduce(lam * (p[0] - x) - p[1]))


def multiply(k, point):
    result = None
    addend = point
    while k > 0:
        if k % 2 == 1:
            result = add(result, addend)
        addend = add(addend, addend)
        k //= 2
    return result


point = G
checksum = 0
seed = 12345
for rnd in range(1, 1001):
    seed = (seed * 48271) % 2147483647
    point = multiply(seed * 65536 + rnd, point)
    checksum = reduce(checksum + point[0])
print(point[0])
print(checksum)
