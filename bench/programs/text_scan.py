import re
words = []
for i in range(1, 150001):
    words.append("item" + str(i % 89) + "-" + str(i % 7))
text = " ".join(words)
spaces = 0
digits = 0
sevens = 0
for _ in range(3):
    for c in text:
        if c == " ":
            spaces += 1
        if c == "7":
            sevens += 1
        if c >= "0" and c <= "9":
            digits += 1
tens = re.findall(r"item(\d)0-", text)
threes = re.findall(r"(\d)-3 ", text)
print(len(text), spaces, digits, sevens, len(tens), len(threes))
