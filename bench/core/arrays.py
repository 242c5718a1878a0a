items = []
for i in range(1000000):
    items.append((i * 7919) % 1000003)
ordered = sorted(items)
checksum = 0
for i in range(500):
    checksum += ordered[i * 2000]
print(ordered[0], ordered[500000], ordered[999999], checksum)
