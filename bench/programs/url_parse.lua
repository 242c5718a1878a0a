local urls = {"https://user:pw@example.com:8443/a/b/c?x=1&y=two%20words&z=%E2%82%AC#frag",
              "http://example.org/index.html?q=search&lang=en",
              "ftp://files.example.net/pub/file.tar.gz",
              "https://example.com/path/to/page?id=42#section-2"}
local function unescape(s)
    return (s:gsub("%%(%x%x)", function(h) return string.char(tonumber(h, 16)) end))
end
local total = 0
for i = 1, 100000 do
    local rest = urls[i % 4 + 1]
    local fragment_at = rest:find("#", 1, true)
    if fragment_at then rest = rest:sub(1, fragment_at - 1) end
    local query = ""
    local query_at = rest:find("?", 1, true)
    if query_at then query = rest:sub(query_at + 1); rest = rest:sub(1, query_at - 1) end
    rest = rest:gsub("^[^:/?#]+://", "")
    local authority, path = rest:match("^([^/]*)(.*)$")
    local host = authority:gsub("^.*@", ""):gsub(":%d*$", "")
    local params, count = {}, 0
    for piece in query:gmatch("[^&]+") do
        local name, value = piece:match("^([^=]*)=?(.*)$")
        name = unescape(name)
        if params[name] == nil then count = count + 1 end
        params[name] = unescape(value)
    end
    total = total + #path + count + #host
end
print(total)
