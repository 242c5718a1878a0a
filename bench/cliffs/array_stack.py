def run(n):
    stack = []
    s = 0
    for i in range(n):
        stack.append([i, 1, 0])
        top = stack.pop()
        s += top[0] + top[1]
    return s


print(run(2000000))
