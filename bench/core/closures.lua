local function make_counter(step)
    local count = 0
    return function()
        count = count + step
        return count
    end
end
local total = 0
for i = 1, 60000 do
    local next_count = make_counter(i % 7 + 1)
    for k = 1, 100 do
        total = total + next_count()
    end
end
print(total)
