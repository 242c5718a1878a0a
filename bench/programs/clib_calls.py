import ctypes
import sys

labs = ctypes.CDLL(sys.argv[1]).labs
labs.argtypes = [ctypes.c_int64]
labs.restype = ctypes.c_int64
total = 0
for i in range(1, 1000001):
    total += labs(-i)
print(total)
