import sys
# This folder holds collections.py, which would hide the library module of
# that name from what the XML modules import.
del sys.path[0]
from xml.dom import minidom

doc = minidom.parse(sys.argv[1])
items = doc.getElementsByTagName("item")
ids = names = tags = 0
for item in items:
    ids += len(item.getAttribute("id"))
    names += len(item.firstChild.firstChild.data)
    tags += len(item.lastChild.childNodes)
print(len(items))
print(ids)
print(names)
print(tags)
