import pickle
groups = []
for g in range(100):
    groups.append({"id": g, "label": "group " + str(g)})
records = []
for i in range(100000):
    records.append({"id": i, "name": "record " + str(i), "score": i % 1000, "tags": ["red", "blue"],
                    "group": groups[i % 100], "active": i % 2 == 0})
total = 0
for _ in range(3):
    back = pickle.loads(pickle.dumps(records))
    for r in back:
        total += r["id"] + r["score"] + r["group"]["id"] + len(r["tags"])
        if r["active"]:
            total += 1
print(total)
