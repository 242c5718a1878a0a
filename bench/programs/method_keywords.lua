local Point = {}
Point.__index = Point

function Point.new(fields)
    return setmetatable({x = fields.x or 0, y = fields.y or 0}, Point)
end

function Point:manhattan(other)
    return math.abs(self.x - other.x) + math.abs(self.y - other.y)
end

function Point:norm()
    local n = math.sqrt(self.x * self.x + self.y * self.y)
    return n >= 0 and math.floor(n) or math.ceil(n)
end

function Point:halved()
    return Point.new({x = math.floor(self.x / 2), y = math.floor(self.y / 2)})
end

local total = 0
local origin = Point.new({x = 3, y = -4})
for i = 1, 300000 do
    local p = Point.new({x = i % 97 - 48, y = i % 89 - 44})
    total = total + p:manhattan(origin) + p:halved():norm()
end
print(string.format("%d", total))
