import re


def build(n):
    text = ""
    for i in range(1, n + 1):
        text += "w" + str(i % 97) + " "
    return text


text = build(300000)
sevens = 0
for c in text:
    if c == "7":
        sevens += 1
found = re.findall(r"w(\d+)7 ", text)
print(len(text), sevens, len(found))
