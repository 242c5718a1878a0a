local function escape(s)
    return (tostring(s):gsub("[^%w%-%._~]", function(c) return string.format("%%%02X", c:byte()) end))
end
local template = "https://api.example.com/users/{user}/repos?page={page}&per_page={per_page}&sort={sort}"
local total = 0
for i = 1, 100000 do
    local values = {user = "joe " .. i, page = i, per_page = 50, sort = "updated"}
    total = total + #template:gsub("{([%w_]+)}", function(k) return escape(values[k]) end)
end
print(total)
