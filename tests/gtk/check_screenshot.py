#!/usr/bin/env python3
"""A window really shows: a script shows a window with known content and
waits in it; the screen of the display is captured until the window's area
is drawn (not the blank root behind it), then a click on its button ends
the script with the button's result. The screenshot is kept when the check
fails, in the current folder, as gtk-screenshot.png.

    check_screenshot.py TEVO_CORE     (on the display check_gtk.py made)
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

TITLE = "Screenshot subject"
SUBJECT = f"""\
from std/gui/objects import Window, Button;
let button := Button(text: "Drawn by GTK");
let w := Window(title: "{TITLE}", width: 320, height: 160, content: button);
button.on("click", fn () -> w.close("closed by its button"));
say w.call();
"""
# A generous bound for a sanitizer build on a busy machine.
PATIENCE = 120


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, timeout=PATIENCE)


def geometry(window):
    fields = {}
    for line in run("xdotool", "getwindowgeometry", "--shell", window).stdout.splitlines():
        key, _, value = line.partition("=")
        fields[key] = int(value)
    return fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"]


def area_statistics(shot, x, y, width, height):
    """Mean and standard deviation of the area's intensity, from 0 to 1."""
    result = run("convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "+repage", "-colorspace", "Gray",
                 "-format", "%[fx:mean] %[fx:standard_deviation]", "info:")
    mean, deviation = result.stdout.split()
    return float(mean), float(deviation)


def main():
    tevo = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tevo-screenshot-") as scratch:
        script = os.path.join(scratch, "subject.tvx")
        with open(script, "w") as file:
            file.write(SUBJECT)
        shot = os.path.join(scratch, "screen.png")
        subject = subprocess.Popen([tevo, script], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            found = run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{TITLE}$")
            window = found.stdout.split()[0]
            x, y, width, height = geometry(window)
            drawn = False
            deadline = time.monotonic() + PATIENCE
            while not drawn and time.monotonic() < deadline:
                run("import", "-window", "root", shot)
                mean, deviation = area_statistics(shot, x, y, width, height)
                # The blank root is black; a drawn button is light with
                # darker text on it.
                drawn = mean > 0.5 and deviation > 0.02
                if not drawn:
                    time.sleep(0.2)
            if not drawn:
                failures.append(f"the window's area at {x},{y} ({width}x{height}) stays undrawn: "
                                f"mean {mean}, deviation {deviation}")
            run("xdotool", "mousemove", "--window", window, str(width // 2), str(height // 2), "click", "1")
            output, errors = subject.communicate(timeout=PATIENCE)
            if (subject.returncode, output) != (0, "closed by its button\n"):
                failures.append(f"the script ended with {subject.returncode}: {output!r}\n{errors}")
        finally:
            if subject.poll() is None:
                subject.kill()
                subject.wait()
        if failures and os.path.exists(shot):
            kept = os.path.abspath("gtk-screenshot.png")
            shutil.copy(shot, kept)
            failures.append(f"screenshot kept: {kept}")
    for failure in failures:
        print(f"not ok - {failure}")
    if not failures:
        print("ok - a shown window is drawn on the screen and answers a click")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
