import sys
with open(sys.argv[1], "rb") as f:
    raw = f.readlines()
with open(sys.argv[1], encoding="utf-8") as f:
    text = f.readlines()
print(f"{len(raw)} {len(text)}")
