def run(n):
    rows = []
    for k in range(100):
        rows.append([k, k + 1, k + 2, k + 3])
    s = 0
    for i in range(n):
        for v in rows[i % 100]:
            s += v
    return s


print(run(2000000))
