def build():
    text = ""
    for i in range(1, 200001):
        text += "item " + str(i) + ";"
    return text

print(len(build()))
