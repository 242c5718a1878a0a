def run(rounds):
    row = []
    for j in range(1000):
        row.append(0.0)
    for r in range(rounds):
        for j in range(1000):
            row[j] += 1.5
    return row[500]


print(f"{run(3000):g}")
