local function make_adder(n) return function(x) return x + n end end
local total = 0
for i = 1, 300000 do total = total + make_adder(i)(1) end
print(total)
