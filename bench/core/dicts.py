index = {}
for i in range(300000):
    index["k" + str(i)] = i
total = 0
for i in range(300000):
    total += index["k" + str((i * 7) % 300000)]
print(len(index), total)
