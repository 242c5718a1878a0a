import sys
# This folder holds collections.py, which would hide the library module of
# that name from what re imports.
del sys.path[0]
import re
pairs = []
for i in range(1, 100001):
    pairs.append("key" + str(i) + "=value" + str(i * 7))
text = "; ".join(pairs)
total = 0
swapped = ""
pattern = re.compile(r"(\w+)=(\w+)")
for pass_number in range(10):
    swapped = pattern.sub(r"\2:\1", text)
    total += len(swapped)
print(total)
print(swapped[:40])
