fields = []
for i in range(1, 200001):
    fields.append("field" + str(i))
text = ",".join(fields)
pieces = 0
for pass_number in range(20):
    parts = text.split(",")
    pieces += len(parts)
    text = ",".join(parts)
print(pieces)
print(len(text))
