def place(all_, cols, left, right):
    if cols == all_:
        return 1
    count = 0
    free = all_ ^ (all_ & (cols | left | right))
    while free != 0:
        bit = free & -free
        free = free ^ bit
        count += place(all_, cols | bit, ((left | bit) << 1) & all_, (right | bit) >> 1)
    return count


def mix_bits(n):
    h = 0
    for i in range(n):
        for j in range(64):
            h = ((h << 1) ^ (i >> (j & 7)) ^ j) & 1048575
    return h


total = 0
for n in range(4, 11):
    total += place((1 << n) - 1, 0, 0, 0)
print(total, place((1 << 11) - 1, 0, 0, 0), mix_bits(20000))
