from urllib.parse import unquote
total = 0
for i in range(1, 100001):
    total += len(unquote("name%20" + str(i) + "%2F%3F%26%3D%41%7e"))
print(total)
