import sqlite3
db = sqlite3.connect(":memory:")
db.execute("create table t (id integer, name text, score real)")
rows = [(i, f"name {i}", i / 4) for i in range(1, 200001)]
with db:
    db.executemany("insert into t (id, name, score) values (?, ?, ?)", rows)
count, total = db.execute("select count(*), sum(score) from t").fetchone()
print(f"{count} {total:g}" if total != int(total) else f"{count} {int(total)}")
