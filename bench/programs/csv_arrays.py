import csv
import sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
print(f"{len(rows)} {len(rows[-1])}")
