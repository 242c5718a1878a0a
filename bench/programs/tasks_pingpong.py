# Many asyncio tasks ping-ponging over queues: each pair passes a ball back
# and forth, every hop a put, a get and a suspension.
import asyncio

PAIRS = 200
ROUNDS = 500


async def pinger(pings, pongs):
    ball = 0
    for _ in range(ROUNDS):
        pings.put_nowait(ball)
        ball = await pongs.get()
    return ball


async def ponger(pings, pongs):
    hits = 0
    for _ in range(ROUNDS):
        ball = await pings.get()
        pongs.put_nowait(ball + 1)
        hits += 1
    return hits


async def main():
    players = []
    for _ in range(PAIRS):
        pings, pongs = asyncio.Queue(), asyncio.Queue()
        players.append(asyncio.ensure_future(pinger(pings, pongs)))
        players.append(asyncio.ensure_future(ponger(pings, pongs)))
    results = await asyncio.gather(*players)
    print(sum(results))


asyncio.run(main())
