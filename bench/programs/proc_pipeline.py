# 100 MB through a two-stage pipeline under asyncio: the first stage's
# output is relayed to the second and kept, both standard errors collected.
import asyncio
from asyncio.subprocess import PIPE, DEVNULL


async def main():
    first = await asyncio.create_subprocess_exec("head", "-c", "104857600", "/dev/zero",
                                                 stdin=DEVNULL, stdout=PIPE, stderr=PIPE)
    second = await asyncio.create_subprocess_exec("wc", "-c", stdin=PIPE, stdout=PIPE, stderr=PIPE)
    captured = bytearray()

    async def joint():
        while chunk := await first.stdout.read(65536):
            captured.extend(chunk)
            second.stdin.write(chunk)
            await second.stdin.drain()
        second.stdin.close()

    async def read_all(stream):
        return await stream.read()

    results = await asyncio.gather(joint(), read_all(first.stderr), read_all(second.stdout),
                                   read_all(second.stderr), first.wait(), second.wait())
    print(results[2].decode("utf-8", "replace").split()[0])
    print(len(captured.decode("utf-8", "replace")))


asyncio.run(main())
