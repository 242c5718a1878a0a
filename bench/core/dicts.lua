local index = {}
local count = 0
for i = 0, 299999 do
    index["k" .. i] = i
    count = count + 1
end
local total = 0
for i = 0, 299999 do
    total = total + index["k" .. ((i * 7) % 300000)]
end
print(count .. " " .. total)
