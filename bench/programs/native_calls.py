class Point:
    def __init__(self):
        self.x = 0
p = Point()
total = 0
for i in range(1, 300001):
    total += len(str(i)) + len(type(p).__name__)
print(total)
