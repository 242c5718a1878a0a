local Shape = {}
Shape.__index = Shape
function Shape.new() return setmetatable({name = "shape"}, Shape) end
function Shape:area() return 0 end
local Rect = setmetatable({}, {__index = Shape})
Rect.__index = Rect
function Rect.new(width, height)
    local r = Shape.new()
    r.width = width or 1
    r.height = height or 1
    return setmetatable(r, Rect)
end
function Rect:area() return self.width * self.height end
local total = 0
for i = 1, 200000 do
    local r = Rect.new(i % 10, 3)
    total = total + r:area()
end
print(total)
