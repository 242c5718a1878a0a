local Vec = {}
Vec.__index = Vec

function Vec.new(fields)
    return setmetatable({x = fields.x or 0, y = fields.y or 0}, Vec)
end

function Vec:dot(other)
    return self.x * other.x + self.y * other.y
end

function Vec:scaled(k)
    return Vec.new({x = self.x * k, y = self.y * k})
end

local total = 0
for i = 1, 400000 do
    local v = Vec.new({x = i % 10, y = 3})
    total = total + v:scaled(2):dot(v)
end
print(total)
