local lines, fields = 0, 0
local counts, distinct = {}, 0
for line in io.lines(arg[1], "L") do
    local parts, start = {}, 1
    while true do
        local at = string.find(line, " ", start, true)
        if not at then parts[#parts + 1] = string.sub(line, start); break end
        parts[#parts + 1] = string.sub(line, start, at - 1)
        start = at + 1
    end
    lines = lines + 1
    fields = fields + #parts
    if #parts > 1 then
        local key = parts[2]
        if not counts[key] then distinct = distinct + 1; counts[key] = 0 end
        counts[key] = counts[key] + 1
    end
end
print(lines .. " " .. fields .. " " .. distinct .. " " .. (counts["gamma"] or 0))
