local items = {}
for i = 0, 999999 do
    items[#items + 1] = (i * 7919) % 1000003
end
table.sort(items)
local checksum = 0
for i = 0, 499 do
    checksum = checksum + items[i * 2000 + 1]
end
print(items[1] .. " " .. items[500001] .. " " .. items[1000000] .. " " .. checksum)
