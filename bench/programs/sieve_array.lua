local function count_primes(n)
    local flags = {}
    for i = 0, n do
        flags[#flags + 1] = true
    end
    -- Lua counts from 1: number k is at k + 1.
    flags[1] = false
    flags[2] = false
    local i = 2
    while i * i <= n do
        if flags[i + 1] then
            local j = i * i
            while j <= n do
                flags[j + 1] = false
                j = j + i
            end
        end
        i = i + 1
    end
    local count = 0
    for k = 0, n do
        if flags[k + 1] then count = count + 1 end
    end
    return count
end

local total = 0
for run = 1, 6 do
    total = total + count_primes(6000000)
end
print(total .. " " .. count_primes(1000))
