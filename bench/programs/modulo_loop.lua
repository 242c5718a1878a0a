local function residues(n)
    local total = 0
    local i = 1
    while i <= n do
        total = total + i % 7 + i % 13 * 3 + (i * 31) % 1009
        i = i + 1
    end
    return total % 1000000007
end
print(residues(6000000))
