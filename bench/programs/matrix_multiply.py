def matrix(n, seed):
    rows = []
    for i in range(n):
        row = []
        for j in range(n):
            row.append(((i * j + seed) % 17) / 7.0 - 1.0)
        rows.append(row)
    return rows


def multiply(a, b, n):
    c = []
    for i in range(n):
        row = []
        for j in range(n):
            row.append(0.0)
        c.append(row)
    for i in range(n):
        for k in range(n):
            aik = a[i][k]
            bk = b[k]
            for j in range(n):
                c[i][j] += aik * bk[j]
    return c


def scale(m, n, factor):
    for i in range(n):
        for j in range(n):
            m[i][j] = m[i][j] * factor


n = 120
c = multiply(matrix(n, 3), matrix(n, 5), n)
scale(c, n, 0.5)
total = 0.0
for row in c:
    for v in row:
        total += v
print("%.6f %.6f" % (total, c[7][11]))
