local numbers = {}
for i = 0, 199999 do numbers[i] = i * 3 end
local index = {}
for i = 0, 199999 do index["k" .. (i % 5000)] = numbers[i] end
local total = 0
for i = 0, 4999 do total = total + index["k" .. i] end
print(total)
