codes = "acgtBDHKMNRSVWY"
limits = []
reached = 0.0
for chance in [0.27, 0.12, 0.12, 0.27, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02]:
    reached += chance * 139968
    limits.append(reached)

def fasta(count):
    seed = 42
    out = ""
    line = ""
    for i in range(1, count + 1):
        seed = (seed * 3877 + 29573) % 139968
        k = 0
        while k < 14 and seed >= limits[k]:
            k += 1
        line += codes[k]
        if i % 60 == 0:
            out += line + "\n"
            line = ""
    return out + line

out = fasta(3000000)
sampled = sum(ord(out[i]) for i in range(0, len(out), 997))
print(len(out), sampled)
