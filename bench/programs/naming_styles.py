import sys
# This folder holds collections.py, which would hide the library module of
# that name from what re imports.
del sys.path[0]
import re
upper_run = re.compile(r"([A-Z]+)([A-Z][a-z])")
lower_upper = re.compile(r"([a-z])([A-Z])")
separators = re.compile(r"[-_ \t\r\n]+")

def words(text):
    text = lower_upper.sub(r"\1_\2", upper_run.sub(r"\1_\2", text))
    return [w.lower() for w in separators.split(text) if w]

def snake(text):
    return "_".join(words(text))

def title(text):
    return " ".join(w[:1].upper() + w[1:] for w in words(text))

names = ["parseHTTPResponse", "XMLParserState", "user_id-value", "getJSONData", "simple",
         "already_snake_case", "Title Case Words", "ABCDef", "version2Update", "x"]
total = 0
sample = ""
for i in range(1, 30001):
    for name in names:
        sample = snake(name + str(i)) + "|" + title(name)
        total += len(sample)
print(total)
print(sample)
