local words = {}
for i = 1, 150000 do
    words[#words + 1] = "item" .. (i % 89) .. "-" .. (i % 7)
end
local text = table.concat(words, " ")
local spaces, digits, sevens = 0, 0, 0
for _ = 1, 3 do
    for i = 1, #text do
        local c = text:sub(i, i)
        if c == " " then spaces = spaces + 1 end
        if c == "7" then sevens = sevens + 1 end
        if c >= "0" and c <= "9" then digits = digits + 1 end
    end
end
local tens = 0
for _ in text:gmatch("item(%d)0%-") do tens = tens + 1 end
local threes = 0
for _ in text:gmatch("(%d)%-3 ") do threes = threes + 1 end
print(#text .. " " .. spaces .. " " .. digits .. " " .. sevens .. " " .. tens .. " " .. threes)
