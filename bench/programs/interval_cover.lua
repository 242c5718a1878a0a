local function random_intervals(count, seed)
    local intervals = {}
    for i = 1, count do
        seed = (seed * 48271) % 2147483647
        local start = seed % 1000000
        seed = (seed * 48271) % 2147483647
        intervals[#intervals + 1] = {start, start + seed % 40 + 1}
    end
    return intervals
end

local function merge(sorted)
    local stack = {}
    for _, interval in ipairs(sorted) do
        if #stack > 0 and stack[#stack][2] >= interval[1] then
            local top = table.remove(stack)
            local finish = top[2] > interval[2] and top[2] or interval[2]
            stack[#stack + 1] = {top[1], finish, top[3] + 1}
        else
            stack[#stack + 1] = {interval[1], interval[2], 1}
        end
    end
    return stack
end

-- Positions count from 0, as in the twins.
local function find(merged, point)
    local low = 0
    local high = #merged - 1
    while low <= high do
        local middle = (low + high) >> 1
        local interval = merged[middle + 1]
        if point < interval[1] then
            high = middle - 1
        elseif point > interval[2] then
            low = middle + 1
        else
            return middle
        end
    end
    return -1
end

local intervals = random_intervals(60000, 7)
table.sort(intervals, function(a, b)
    if a[1] == b[1] then return a[2] < b[2] end
    return a[1] < b[1]
end)
local merged = merge(intervals)
local covered = 0
local widest = 0
for _, interval in ipairs(merged) do
    covered = covered + interval[2] - interval[1]
    if interval[3] > widest then widest = interval[3] end
end
local hits = 0
local positions = 0
local seed = 11
for q = 1, 100000 do
    seed = (seed * 48271) % 2147483647
    local at = find(merged, seed % 1000000)
    if at >= 0 then
        hits = hits + 1
        positions = positions + at
    end
end
print(#merged .. " " .. covered .. " " .. widest .. " " .. hits .. " " .. positions)
