local Node = {}
Node.__index = Node
function Node.new(left, right, hash)
    return setmetatable({left = left, right = right, hash = hash or 0}, Node)
end
function Node:is_leaf() return self.left == nil end
function Node:combine(a, b) return (a * 31 + b * 17 + 7) % 1000003 end
function Node:compute()
    if self:is_leaf() then return self.hash end
    self.hash = self:combine(self.left:compute(), self.right:compute())
    return self.hash
end
function Node:check()
    if self:is_leaf() then return 1 end
    local ok = self.left:check() * self.right:check()
    if self.hash ~= self:combine(self.left.hash, self.right.hash) then return 0 end
    return ok
end
local function build(depth, seed)
    if depth == 0 then return Node.new(nil, nil, seed % 1000003) end
    return Node.new(build(depth - 1, seed * 2), build(depth - 1, seed * 2 + 1))
end
local total = 0
for round = 1, 3 do
    for depth = 2, 15 do
        local tree = build(depth, depth + round)
        local root = tree:compute()
        total = (total * 7 + root + tree:check()) % 1000000007
    end
end
print(total)
