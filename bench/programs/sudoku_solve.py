PUZZLES = [
    [5,3,0,0,7,0,0,0,0,6,0,0,1,9,5,0,0,0,0,9,8,0,0,0,0,6,0,
     8,0,0,0,6,0,0,0,3,4,0,0,8,0,3,0,0,1,7,0,0,0,2,0,0,0,6,
     0,6,0,0,0,0,2,8,0,0,0,0,4,1,9,0,0,5,0,0,0,0,8,0,0,7,9],
    [0,0,0,0,0,0,9,0,7,0,0,0,4,2,0,1,8,0,0,0,0,7,0,5,0,2,6,
     1,0,0,9,0,4,0,0,0,0,5,0,0,0,0,0,4,0,0,0,0,5,0,7,0,0,9,
     9,2,0,1,0,8,0,0,0,0,3,4,0,5,9,0,0,0,5,0,7,0,0,0,0,0,0],
    [8,0,0,0,0,0,0,0,0,0,0,3,6,0,0,0,0,0,0,7,0,0,9,0,2,0,0,
     0,5,0,0,0,7,0,0,0,0,0,0,0,4,5,7,0,0,0,0,0,1,0,0,0,3,0,
     0,0,1,0,0,0,0,6,8,0,0,8,5,0,0,0,1,0,0,9,0,0,0,0,4,0,0],
]


def solve(puzzle):
    grid = list(puzzle)
    rows = [0] * 90
    cols = [0] * 90
    boxes = [0] * 90
    empty = []
    for cell in range(81):
        r = cell // 9
        c = cell % 9
        b = (r - r % 3) + c // 3
        d = grid[cell]
        if d == 0:
            empty.append(cell)
        else:
            rows[r * 10 + d] = 1
            cols[c * 10 + d] = 1
            boxes[b * 10 + d] = 1
    at = 0
    steps = 0
    while at >= 0 and at < len(empty):
        cell = empty[at]
        r = cell // 9
        c = cell % 9
        b = (r - r % 3) + c // 3
        d = grid[cell]
        if d != 0:
            rows[r * 10 + d] = 0
            cols[c * 10 + d] = 0
            boxes[b * 10 + d] = 0
        d += 1
        while d <= 9 and (rows[r * 10 + d] != 0 or cols[c * 10 + d] != 0 or boxes[b * 10 + d] != 0):
            d += 1
        steps += 1
        if d <= 9:
            grid[cell] = d
            rows[r * 10 + d] = 1
            cols[c * 10 + d] = 1
            boxes[b * 10 + d] = 1
            at += 1
        else:
            grid[cell] = 0
            at -= 1
    total = 0
    for i in range(81):
        total += grid[i] * (i + 1)
    return [steps, total]


steps = 0
checksum = 0
for round in range(4):
    for puzzle in PUZZLES:
        outcome = solve(puzzle)
        steps += outcome[0]
        checksum += outcome[1]
print(steps, checksum)
