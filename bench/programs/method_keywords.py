import math


class Point:
    def __init__(self, x=0, y=0):
        self.x = x
        self.y = y

    def manhattan(self, other):
        return abs(self.x - other.x) + abs(self.y - other.y)

    def norm(self):
        return int(math.sqrt(self.x * self.x + self.y * self.y))

    def halved(self):
        return Point(x=math.floor(self.x / 2), y=math.floor(self.y / 2))


total = 0
origin = Point(x=3, y=-4)
for i in range(1, 300001):
    p = Point(x=i % 97 - 48, y=i % 89 - 44)
    total += p.manhattan(origin) + p.halved().norm()
print(total)
