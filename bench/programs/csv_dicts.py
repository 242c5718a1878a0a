import csv
import sys
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.DictReader(f))
print(f"{len(rows)} {rows[-1]['city']}")
