import sys, tempfile, pathlib, shutil
d = pathlib.Path(tempfile.mkdtemp())
data = pathlib.Path(sys.argv[1]).read_bytes()
(d / "bytes").write_bytes(data)
text = (d / "bytes").read_text(encoding="utf-8")
(d / "text").write_text(text, encoding="utf-8")
print((d / "text").stat().st_size)
shutil.rmtree(d)
