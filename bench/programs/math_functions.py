import math
count = 0
for i in range(1, 300001):
    wave = math.sin(i) * math.cos(i) + math.atan2(i, 7)
    if wave > math.log10(i) * 0.2 + math.exp(-i / 100000) * 0.5 + math.pow(i, 0.01) - 1:
        count += 1
print(count)
