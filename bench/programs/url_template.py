from urllib.parse import quote
template = "https://api.example.com/users/{user}/repos?page={page}&per_page={per_page}&sort={sort}"
total = 0
for i in range(1, 100001):
    values = {"user": "joe " + str(i), "page": str(i), "per_page": "50", "sort": "updated"}
    total += len(template.format_map({k: quote(v, safe="") for k, v in values.items()}))
print(total)
