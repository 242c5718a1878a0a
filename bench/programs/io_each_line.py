import sys
total = 0
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        total += len(line)
print(total)
