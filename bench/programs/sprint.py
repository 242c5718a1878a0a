total = 0
line = ""
for i in range(1, 200001):
    line = "%s-%05d: %8.2f [%c] %s" % ("item", i, i * 1.25, 65 + i % 26, "end")
    total += len(line)
print(total)
print(line)
