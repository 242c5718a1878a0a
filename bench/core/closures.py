def make_counter(step):
    count = 0

    def next_count():
        nonlocal count
        count += step
        return count

    return next_count


total = 0
for i in range(1, 60001):
    next_count = make_counter(i % 7 + 1)
    for k in range(1, 101):
        total += next_count()
print(total)
