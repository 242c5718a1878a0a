local function matrix(n, seed)
    local rows = {}
    for i = 0, n - 1 do
        local row = {}
        for j = 0, n - 1 do
            row[#row + 1] = ((i * j + seed) % 17) / 7.0 - 1.0
        end
        rows[#rows + 1] = row
    end
    return rows
end

local function multiply(a, b, n)
    local c = {}
    for i = 1, n do
        local row = {}
        for j = 1, n do row[j] = 0.0 end
        c[i] = row
    end
    for i = 1, n do
        for k = 1, n do
            local aik = a[i][k]
            local bk = b[k]
            for j = 1, n do
                c[i][j] = c[i][j] + aik * bk[j]
            end
        end
    end
    return c
end

local function scale(m, n, factor)
    for i = 1, n do
        for j = 1, n do
            m[i][j] = m[i][j] * factor
        end
    end
end

local n = 120
local c = multiply(matrix(n, 3), matrix(n, 5), n)
scale(c, n, 0.5)
local sum = 0.0
for _, row in ipairs(c) do
    for _, v in ipairs(row) do sum = sum + v end
end
print(string.format("%.6f %.6f", sum, c[8][12]))
