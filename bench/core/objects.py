class Vec:
    def __init__(self, x=0, y=0):
        self.x = x
        self.y = y

    def dot(self, other):
        return self.x * other.x + self.y * other.y

    def scaled(self, k):
        return Vec(x=self.x * k, y=self.y * k)


total = 0
for i in range(1, 400001):
    v = Vec(x=i % 10, y=3)
    total += v.scaled(2).dot(v)
print(total)
