import sys, tempfile, pathlib, shutil
d = pathlib.Path(tempfile.mkdtemp())
for i in range(1, 4):
    shutil.copyfile(sys.argv[1], d / f"copy{i}")
print((d / "copy3").stat().st_size)
shutil.rmtree(d)
