local seen, size = {}, 0
for i = 0, 199999 do
    local v = (i * 31) % 50021
    if not seen[v] then seen[v] = true; size = size + 1 end
end
local hits = 0
for i = 0, 199999 do if seen[i] then hits = hits + 1 end end
local counts, count = {}, 0
for i = 0, 199999 do
    local key = "k" .. ((i * 13) % 5003)
    if not counts[key] then count = count + 1 end
    counts[key] = (counts[key] or 0) + 1
end
local function sorted_keys(t)
    local keys = {}
    for k in pairs(t) do keys[#keys + 1] = k end
    table.sort(keys)
    return keys
end
local listed = 0
for _ = 1, 100 do listed = listed + #sorted_keys(counts) end
local keys = sorted_keys(counts)
local total = 0
for _, v in pairs(counts) do total = total + v end
local both = 0
for v = 25000, 75000 do if seen[v] then both = both + 1 end end
local either = size
for v = 50000, 60000 do if not seen[v] then either = either + 1 end end
print(size .. " " .. hits .. " " .. count .. " " .. keys[1] .. " " .. keys[#keys] .. " " .. total .. " " ..
      listed .. " " .. both .. " " .. either)
