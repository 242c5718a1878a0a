class Shape:
    def __init__(self):
        self.name = "shape"

    def area(self):
        return 0


class Rect(Shape):
    def __init__(self, width=1, height=1):
        super().__init__()
        self.width = width
        self.height = height

    def area(self):
        return self.width * self.height


total = 0
for i in range(1, 200001):
    r = Rect(width=i % 10, height=3)
    total += r.area()
print(total)
