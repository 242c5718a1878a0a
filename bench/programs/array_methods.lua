local items = {}
for i = 0, 299999 do items[#items + 1] = (i * 7919) % 100003 end
local popped = 0
while #items > 200000 do
    popped = popped + items[#items]
    items[#items] = nil
end
local function map(list, f)
    local out = {}
    for i = 1, #list do out[i] = f(list[i]) end
    return out
end
local function grep(list, f)
    local out = {}
    for i = 1, #list do if f(list[i]) then out[#out + 1] = list[i] end end
    return out
end
local function reduce(list, f)
    local acc = list[1]
    for i = 2, #list do acc = f(acc, list[i]) end
    return acc
end
local mapped = grep(map(items, function(x) return x * 2 end), function(x) return x % 3 == 0 end)
local total = reduce(mapped, function(a, b) return a + b end)
local ordered = {}
for i = 1, 50000 do ordered[i] = items[i] end
table.sort(ordered, function(a, b) return a - b < 0 end)
local numeric = {}
for i = 1, #items do numeric[i] = items[i] end
table.sort(numeric)
local digits = 0
for i = 1, 200000 do digits = digits + items[i] % 10 end
print(popped .. " " .. #mapped .. " " .. total .. " " .. ordered[1] .. " " .. ordered[#ordered] .. " " ..
      numeric[100001] .. " " .. digits)
