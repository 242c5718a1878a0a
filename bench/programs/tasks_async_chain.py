# A chain of coroutines: every candidate passes through one awaited async
# call per prime up to its square root, each call awaiting the next, and
# is kept when it reaches the end of the chain; most calls complete
# without suspending.
import asyncio

primes = []


async def passes(n, k):
    if k == len(primes):
        return True
    p = primes[k]
    if p * p > n:
        return True
    if n % p == 0:
        return False
    return await passes(n, k + 1)


async def main():
    count = 0
    checksum = 0
    for n in range(2, 1000001):
        if await passes(n, 0):
            primes.append(n)
            count += 1
            checksum = (checksum * 31 + n) % 1000000007
    print(f"{count} {checksum}")


asyncio.run(main())
