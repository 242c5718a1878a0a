seen = set()
for i in range(200000):
    seen.add((i * 31) % 50021)
hits = 0
for i in range(200000):
    if i in seen:
        hits += 1
counts = {}
for i in range(200000):
    key = "k" + str((i * 13) % 5003)
    counts[key] = counts.get(key, 0) + 1
listed = 0
for _ in range(100):
    listed += len(sorted(counts.keys()))
keys = sorted(counts.keys())
total = sum(counts.values())
both = seen & set(range(25000, 75001))
either = seen | set(range(50000, 60001))
print(len(seen), hits, len(counts), keys[0], keys[-1], total, listed, len(both), len(either))
