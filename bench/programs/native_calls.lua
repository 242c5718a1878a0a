local Point = { name = "Point" }
Point.__index = Point
local p = setmetatable({ x = 0 }, Point)
local total = 0
for i = 1, 300000 do
    total = total + #tostring(i) + #getmetatable(p).name
end
print(total)
