import sys
import urllib.request
url = sys.argv[1]
total = 0
for _ in range(1000):
    with urllib.request.urlopen(url) as response:
        total += len(response.read().decode())
print(total)
