from functools import cmp_to_key, reduce

items = []
for i in range(300000):
    items.append((i * 7919) % 100003)
popped = 0
while len(items) > 200000:
    popped += items.pop()
mapped = list(filter(lambda x: x % 3 == 0, map(lambda x: x * 2, items)))
total = reduce(lambda a, b: a + b, mapped)
ordered = sorted(items[:50000], key=cmp_to_key(lambda a, b: a - b))
numeric = sorted(items)
digits = 0
for i in range(200000):
    digits += items[i] % 10
print(popped, len(mapped), total, ordered[0], ordered[-1], numeric[100000], digits)
