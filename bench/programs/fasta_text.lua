local codes = "acgtBDHKMNRSVWY"
local limits = {}
local reached = 0.0
for _, chance in ipairs({0.27, 0.12, 0.12, 0.27, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02}) do
    reached = reached + chance * 139968
    limits[#limits + 1] = reached
end
local function fasta(count)
    local seed = 42
    local lines = {}
    local line = ""
    for i = 1, count do
        seed = (seed * 3877 + 29573) % 139968
        local k = 0
        while k < 14 and seed >= limits[k + 1] do k = k + 1 end
        line = line .. codes:sub(k + 1, k + 1)
        if i % 60 == 0 then
            lines[#lines + 1] = line .. "\n"
            line = ""
        end
    end
    lines[#lines + 1] = line
    return table.concat(lines)
end
local out = fasta(3000000)
local sampled = 0
for i = 1, #out, 997 do sampled = sampled + out:byte(i) end
print(#out .. " " .. sampled)
