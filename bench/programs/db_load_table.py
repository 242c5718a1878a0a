import csv
import sqlite3
import sys
db = sqlite3.connect(":memory:")
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    reader = csv.DictReader(f)
    columns = sorted(reader.fieldnames)
    db.execute(f"create table people ({', '.join(c + ' text' for c in columns)})")
    insert = f"insert into people ({', '.join(columns)}) values ({', '.join('?' for _ in columns)})"
    with db:
        db.executemany(insert, ([row[c] for c in columns] for row in reader))
count = db.execute("select count(*) from people").fetchone()[0]
print(f"{count} {count}")
