def random_intervals(count, seed):
    intervals = []
    for i in range(count):
        seed = (seed * 48271) % 2147483647
        start = seed % 1000000
        seed = (seed * 48271) % 2147483647
        intervals.append([start, start + seed % 40 + 1])
    return intervals


def merge(ordered):
    stack = []
    for interval in ordered:
        if len(stack) > 0 and stack[-1][1] >= interval[0]:
            top = stack.pop()
            end = top[1] if top[1] > interval[1] else interval[1]
            stack.append([top[0], end, top[2] + 1])
        else:
            stack.append([interval[0], interval[1], 1])
    return stack


def find(merged, point):
    low = 0
    high = len(merged) - 1
    while low <= high:
        middle = (low + high) >> 1
        interval = merged[middle]
        if point < interval[0]:
            high = middle - 1
        elif point > interval[1]:
            low = middle + 1
        else:
            return middle
    return -1


intervals = random_intervals(60000, 7)
ordered = sorted(intervals, key=lambda interval: (interval[0], interval[1]))
merged = merge(ordered)
covered = 0
widest = 0
for interval in merged:
    covered += interval[1] - interval[0]
    if interval[2] > widest:
        widest = interval[2]
hits = 0
positions = 0
seed = 11
for q in range(100000):
    seed = (seed * 48271) % 2147483647
    at = find(merged, seed % 1000000)
    if at >= 0:
        hits += 1
        positions += at
print(len(merged), covered, widest, hits, positions)
