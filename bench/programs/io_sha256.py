import hashlib, pathlib, sys
data = pathlib.Path(sys.argv[1]).read_bytes()
for i in range(5):
    digest = hashlib.sha256(data).hexdigest()
print(digest)
