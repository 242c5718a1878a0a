from datetime import datetime, timezone
base = 1704448800
total = 0
local = ""
stamp = ""
for i in range(0, 100000):
    t = datetime.fromtimestamp(base + i * 37, tz=timezone.utc)
    local = t.strftime("%Y-%m-%d %H:%M:%S")
    stamp = t.isoformat()
    total += int(datetime.fromisoformat(stamp).timestamp()) - base
print(local)
print(stamp)
print(total)
