from urllib.parse import parse_qsl, urlsplit
urls = ["https://user:pw@example.com:8443/a/b/c?x=1&y=two%20words&z=%E2%82%AC#frag",
        "http://example.org/index.html?q=search&lang=en",
        "ftp://files.example.net/pub/file.tar.gz",
        "https://example.com/path/to/page?id=42#section-2"]
total = 0
for i in range(1, 100001):
    parts = urlsplit(urls[i % 4])
    total += len(parts.path) + len(dict(parse_qsl(parts.query))) + len(parts.hostname)
print(total)
