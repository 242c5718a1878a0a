numbers = []
for i in range(200000):
    numbers.append(i * 3)
index = {}
for i in range(200000):
    index["k" + str(i % 5000)] = numbers[i]
total = 0
for i in range(5000):
    total += index["k" + str(i)]
print(total)
