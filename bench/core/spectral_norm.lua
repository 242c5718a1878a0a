local function entry(i, j)
    return 1.0 / ((i + j) * (i + j + 1) / 2 + i + 1)
end

local function multiply(v, n)
    local out = {}
    for i = 0, n - 1 do
        local sum = 0.0
        for j = 0, n - 1 do sum = sum + entry(i, j) * v[j + 1] end
        out[i + 1] = sum
    end
    return out
end

local function multiply_transposed(v, n)
    local out = {}
    for i = 0, n - 1 do
        local sum = 0.0
        for j = 0, n - 1 do sum = sum + entry(j, i) * v[j + 1] end
        out[i + 1] = sum
    end
    return out
end

local function norm(n)
    local u = {}
    for i = 1, n do u[i] = 1.0 end
    local v = u
    for round = 1, 10 do
        v = multiply_transposed(multiply(u, n), n)
        u = multiply_transposed(multiply(v, n), n)
    end
    local vbv, vv = 0.0, 0.0
    for i = 1, n do
        vbv = vbv + u[i] * v[i]
        vv = vv + v[i] * v[i]
    end
    return math.sqrt(vbv / vv)
end
print(string.format("%.9f", norm(250)))
