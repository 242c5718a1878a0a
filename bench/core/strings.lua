local function build(n)
    -- Repeated .. copies the whole text each time; a buffer is Lua's way.
    local parts = {}
    for i = 1, n do
        parts[#parts + 1] = "w" .. (i % 97) .. " "
    end
    return table.concat(parts)
end
local text = build(300000)
local sevens = 0
for i = 1, #text do
    if text:sub(i, i) == "7" then sevens = sevens + 1 end
end
local found = 0
for _ in text:gmatch("w(%d+)7 ") do found = found + 1 end
print(#text .. " " .. sevens .. " " .. found)
