class Node:
    def __init__(self, left=None, right=None, hash=0):
        self.left = left
        self.right = right
        self.hash = hash

    def is_leaf(self):
        return self.left is None

    def combine(self, a, b):
        return (a * 31 + b * 17 + 7) % 1000003

    def compute(self):
        if self.is_leaf():
            return self.hash
        self.hash = self.combine(self.left.compute(), self.right.compute())
        return self.hash

    def check(self):
        if self.is_leaf():
            return 1
        ok = self.left.check() * self.right.check()
        if self.hash != self.combine(self.left.hash, self.right.hash):
            return 0
        return ok


def build(depth, seed):
    if depth == 0:
        return Node(hash=seed % 1000003)
    return Node(left=build(depth - 1, seed * 2), right=build(depth - 1, seed * 2 + 1))


total = 0
for round in range(1, 4):
    for depth in range(2, 16):
        tree = build(depth, depth + round)
        root = tree.compute()
        total = (total * 7 + root + tree.check()) % 1000000007
print(total)
