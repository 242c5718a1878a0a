def make_tree(depth):
    if depth == 0:
        return [None, None]
    return [make_tree(depth - 1), make_tree(depth - 1)]


def check(node):
    if node[0] is None:
        return 1
    return 1 + check(node[0]) + check(node[1])


def main():
    max_depth = 16
    checksum = check(make_tree(max_depth + 1))
    long_lived = make_tree(max_depth)
    depth = 4
    while depth <= max_depth:
        iterations = 1 << (max_depth - depth + 4)
        for i in range(iterations):
            checksum += check(make_tree(depth))
        depth += 2
    print(checksum + check(long_lived))


main()
