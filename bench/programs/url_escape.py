from urllib.parse import quote
total = 0
for i in range(1, 100001):
    total += len(quote("name " + str(i) + "/é?&=~", safe=""))
print(total)
