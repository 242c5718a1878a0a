local count = 0
for i = 1, 300000 do
    local wave = math.sin(i) * math.cos(i) + math.atan(i, 7)
    if wave > math.log(i, 10) * 0.2 + math.exp(-i / 100000) * 0.5 + i ^ 0.01 - 1 then
        count = count + 1
    end
end
print(count)
