# A thousand runs of a program that does nothing, both outputs captured.
import subprocess

succeeded = 0
for _ in range(1000):
    if subprocess.run(["true"], stdin=subprocess.DEVNULL, capture_output=True).returncode == 0:
        succeeded += 1
print(succeeded)
