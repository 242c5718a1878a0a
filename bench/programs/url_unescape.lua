local function unescape(s)
    return (s:gsub("%%(%x%x)", function(h) return string.char(tonumber(h, 16)) end))
end
local total = 0
for i = 1, 100000 do
    total = total + #unescape("name%20" .. i .. "%2F%3F%26%3D%41%7e")
end
print(total)
