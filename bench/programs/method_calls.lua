local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({count = 0, step = 2}, Counter) end
function Counter:add(n) self.count = self.count + n * self.step end
function Counter:value() return self.count end
function Counter:twice(n) self:add(n); self:add(n) end
local counter = Counter.new()
for i = 1, 200000 do
    counter:add(i)
    counter:twice(1)
    counter:value()
end
print(counter:value())
