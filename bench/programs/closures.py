make_adder = lambda n: (lambda x: x + n)
total = 0
for i in range(1, 300001):
    total += make_adder(i)(1)
print(total)
