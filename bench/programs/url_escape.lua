local function escape(s)
    return (s:gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", c:byte()) end))
end
local total = 0
for i = 1, 100000 do
    total = total + #escape("name " .. i .. "/é?&=~")
end
print(total)
