import sys
sys.set_int_max_str_digits(0)
product = 1
for i in range(2, 5001):
    product *= i
print(product)
