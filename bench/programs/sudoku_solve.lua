local puzzles = {
    {5,3,0,0,7,0,0,0,0,6,0,0,1,9,5,0,0,0,0,9,8,0,0,0,0,6,0,
     8,0,0,0,6,0,0,0,3,4,0,0,8,0,3,0,0,1,7,0,0,0,2,0,0,0,6,
     0,6,0,0,0,0,2,8,0,0,0,0,4,1,9,0,0,5,0,0,0,0,8,0,0,7,9},
    {0,0,0,0,0,0,9,0,7,0,0,0,4,2,0,1,8,0,0,0,0,7,0,5,0,2,6,
     1,0,0,9,0,4,0,0,0,0,5,0,0,0,0,0,4,0,0,0,0,5,0,7,0,0,9,
     9,2,0,1,0,8,0,0,0,0,3,4,0,5,9,0,0,0,5,0,7,0,0,0,0,0,0},
    {8,0,0,0,0,0,0,0,0,0,0,3,6,0,0,0,0,0,0,7,0,0,9,0,2,0,0,
     0,5,0,0,0,7,0,0,0,0,0,0,0,4,5,7,0,0,0,0,0,1,0,0,0,3,0,
     0,0,1,0,0,0,0,6,8,0,0,8,5,0,0,0,1,0,0,9,0,0,0,0,4,0,0},
}

-- Cells are numbered from 0, as in the twins; the tables are offset by one.
local function solve(puzzle)
    local grid = {}
    for i = 1, 81 do grid[i] = puzzle[i] end
    local rows, cols, boxes = {}, {}, {}
    for i = 1, 90 do rows[i] = 0; cols[i] = 0; boxes[i] = 0 end
    local empty = {}
    for cell = 0, 80 do
        local r = cell // 9
        local c = cell % 9
        local b = (r - r % 3) + c // 3
        local d = grid[cell + 1]
        if d == 0 then
            empty[#empty + 1] = cell
        else
            rows[r * 10 + d + 1] = 1
            cols[c * 10 + d + 1] = 1
            boxes[b * 10 + d + 1] = 1
        end
    end
    local at = 0
    local steps = 0
    while at >= 0 and at < #empty do
        local cell = empty[at + 1]
        local r = cell // 9
        local c = cell % 9
        local b = (r - r % 3) + c // 3
        local d = grid[cell + 1]
        if d ~= 0 then
            rows[r * 10 + d + 1] = 0
            cols[c * 10 + d + 1] = 0
            boxes[b * 10 + d + 1] = 0
        end
        d = d + 1
        while d <= 9 and (rows[r * 10 + d + 1] ~= 0 or cols[c * 10 + d + 1] ~= 0 or boxes[b * 10 + d + 1] ~= 0) do
            d = d + 1
        end
        steps = steps + 1
        if d <= 9 then
            grid[cell + 1] = d
            rows[r * 10 + d + 1] = 1
            cols[c * 10 + d + 1] = 1
            boxes[b * 10 + d + 1] = 1
            at = at + 1
        else
            grid[cell + 1] = 0
            at = at - 1
        end
    end
    local sum = 0
    for i = 0, 80 do sum = sum + grid[i + 1] * (i + 1) end
    return steps, sum
end

local steps = 0
local checksum = 0
for round = 1, 4 do
    for _, puzzle in ipairs(puzzles) do
        local s, c = solve(puzzle)
        steps = steps + s
        checksum = checksum + c
    end
end
print(steps .. " " .. checksum)
