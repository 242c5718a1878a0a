local capacity = 2000
local stamp_of, key_at, size = {}, {}, 0
local oldest, hits, evicted, seed = 1, 0, 0, 42
for tick = 1, 200000 do
    seed = (seed * 48271) % 2147483647
    local key = "k" .. (seed % 3000)
    if stamp_of[key] then
        hits = hits + 1
        key_at[stamp_of[key]] = nil
        stamp_of[key] = nil
        size = size - 1
    elseif size == capacity then
        while not key_at[oldest] do oldest = oldest + 1 end
        stamp_of[key_at[oldest]] = nil
        key_at[oldest] = nil
        size = size - 1
        evicted = evicted + 1
    end
    stamp_of[key] = tick
    key_at[tick] = key
    size = size + 1
end
local total = 0
for _, stamp in pairs(stamp_of) do total = total + stamp end
print(hits .. " " .. evicted .. " " .. size .. " " .. oldest .. " " .. total)
