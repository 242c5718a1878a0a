local rows = {}
for i = 0, 999999 do
    rows[#rows + 1] = { id = i, name = "n" .. (i % 1000), w = 1.5 }
end
local total = 0
for i = 1, 1000000 do
    local row = rows[i]
    total = total + row.id + #row.name
    if row.w > 1.0 then total = total + 1 end
end
for i = 1, 1000000 do
    rows[i].w = (i - 1) % 3
end
local weights = 0
for _, row in ipairs(rows) do weights = weights + row.w end
print(#rows .. " " .. string.format("%d", total) .. " " .. weights)
