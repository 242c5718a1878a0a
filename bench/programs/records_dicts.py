rows = []
for i in range(1000000):
    rows.append({"id": i, "name": "n" + str(i % 1000), "w": 1.5})
total = 0
for i in range(1000000):
    row = rows[i]
    total += row["id"] + len(row["name"])
    if row["w"] > 1.0:
        total += 1
for i in range(1000000):
    rows[i]["w"] = i % 3
weights = 0
for row in rows:
    weights += row["w"]
print(len(rows), total, weights)
