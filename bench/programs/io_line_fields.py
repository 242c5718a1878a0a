import sys
lines = 0
fields = 0
counts = {}
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        parts = line.split(" ")
        lines += 1
        fields += len(parts)
        if len(parts) > 1:
            counts[parts[1]] = counts.get(parts[1], 0) + 1
print(lines, fields, len(counts), counts.get("gamma", 0))
