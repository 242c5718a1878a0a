class Counter:
    def __init__(self):
        self.count = 0
        self.step = 2

    def add(self, n):
        self.count = self.count + n * self.step

    def value(self):
        return self.count

    def twice(self, n):
        self.add(n)
        self.add(n)


counter = Counter()
for i in range(1, 200001):
    counter.add(i)
    counter.twice(1)
    counter.value()
print(counter.value())
