local total, i = 0, 0
while i < 3000000 do
    total = total + (i * 2) % 7
    i = i + 1
end
print(total)
