local function churn(n)
    local total = 0
    local i = 0
    while i < n do
        total = (total + i * 7) % 1000003
        i = i + 1
    end
    return total
end
print(churn(12000000))
