local function place(all, cols, left, right)
    if cols == all then return 1 end
    local count = 0
    local free = all ~ (all & (cols | left | right))
    while free ~= 0 do
        local bit = free & -free
        free = free ~ bit
        count = count + place(all, cols | bit, ((left | bit) << 1) & all, (right | bit) >> 1)
    end
    return count
end

local function mix_bits(n)
    local h = 0
    for i = 0, n - 1 do
        for j = 0, 63 do
            h = ((h << 1) ~ (i >> (j & 7)) ~ j) & 1048575
        end
    end
    return h
end

local total = 0
for n = 4, 10 do
    total = total + place((1 << n) - 1, 0, 0, 0)
end
print(total .. " " .. place((1 << 11) - 1, 0, 0, 0) .. " " .. mix_bits(20000))
