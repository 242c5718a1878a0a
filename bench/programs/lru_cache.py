capacity = 2000
stamp_of = {}
key_at = {}
oldest = 1
hits = 0
evicted = 0
seed = 42
for tick in range(1, 200001):
    seed = (seed * 48271) % 2147483647
    key = "k" + str(seed % 3000)
    if key in stamp_of:
        hits += 1
        del key_at[stamp_of[key]]
        del stamp_of[key]
    elif len(stamp_of) == capacity:
        while oldest not in key_at:
            oldest += 1
        del stamp_of[key_at[oldest]]
        del key_at[oldest]
        evicted += 1
    stamp_of[key] = tick
    key_at[tick] = key
print(hits, evicted, len(stamp_of), oldest, sum(stamp_of.values()))
