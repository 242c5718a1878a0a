-- A leaf is a node with no children; Lua tables hold no nil, so its two
-- places are false.
local function make_tree(depth)
    if depth == 0 then return {false, false} end
    return {make_tree(depth - 1), make_tree(depth - 1)}
end

local function check(node)
    if not node[1] then return 1 end
    return 1 + check(node[1]) + check(node[2])
end

local max_depth = 16
local checksum = check(make_tree(max_depth + 1))
local long_lived = make_tree(max_depth)
local depth = 4
while depth <= max_depth do
    local iterations = 1 << (max_depth - depth + 4)
    for i = 1, iterations do
        checksum = checksum + check(make_tree(depth))
    end
    depth = depth + 2
end
print(checksum + check(long_lived))
