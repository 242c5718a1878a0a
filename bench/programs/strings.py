text = ""
for i in range(1, 200001):
    text += "item " + str(i) + ";"
print(len(text))
