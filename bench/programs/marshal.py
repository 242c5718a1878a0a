# A graph of 100000 objects, dicts and arrays pickled and unpickled three times.
import pickle

class Item:
    def __init__(self, id, name, tags):
        self.id = id
        self.name = name
        self.tags = tags

graph = []
for i in range(33334):
    graph.append(Item(i, "item" + str(i), ["a", "b"]))
    graph.append({"id": i, "name": "d" + str(i)})
    graph.append([i, i * 2, "x"])
total = 0
for _ in range(3):
    back = pickle.loads(pickle.dumps(graph))
    total += len(back) + back[3].id + back[4]["id"] + back[5][1]
print(total)
