#!/usr/bin/env python3
"""std/gui/objects on a real GTK 4, on a virtual X display: the TAP scripts
of scripts/ (windows built, updated both ways, driven by xdotool, closed),
then a screenshot that proves a window really shows.

    check_gtk.py RUNNER TEVO_CORE

It starts the display itself (xvfb-run -a) and runs everything on it with a
private HOME and XDG_RUNTIME_DIR, the X11 backend, the cairo renderer, no
OpenGL, no accessibility bus and in-memory settings. It skips (exit 77)
with the reason when Xvfb, xdotool, ImageMagick or GTK 4 is missing, and
fails when GTK came without a font or an icon theme. The toolkit's critical warnings
end the process. Everything it starts runs in a process group of its own,
stopped by that group's id when the run ends: the display, and any driver
a failed script left behind.
"""

import ctypes
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED_MODULE_ROOT = os.path.join(os.path.dirname(HERE), "fixtures", "lib")
SCREEN = "1280x1024x24"
SKIP = 77


def missing_tool():
    for tool in ("xvfb-run", "Xvfb", "xauth", "xdotool", "import", "convert"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    try:
        ctypes.CDLL("libgtk-4.so.1")
    except OSError as error:
        return f"GTK 4 is not installed ({error})"
    return None


def missing_look():
    """What GTK needs to draw text and icons, which its dependencies must
    bring even when recommended packages are left out."""
    fonts = [path for pattern in ("*.ttf", "*.otf", "*.pfb")
             for path in glob.glob(os.path.join("/usr/share/fonts", "**", pattern), recursive=True)]
    if not fonts:
        return "no font under /usr/share/fonts"
    if not os.path.exists("/usr/share/icons/Adwaita/index.theme"):
        return "no icon theme (/usr/share/icons/Adwaita)"
    return None


def group_members(group):
    """The names of the live processes of the process group."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                name, _, rest = stat.read().rpartition(")")
        except OSError:
            continue
        state, _, process_group = rest.split()[:3]
        if int(process_group) == group and state != "Z":
            members.append(name.partition("(")[2])
    return members


def wait_for_group(group, seconds):
    """Waits until the process group is empty; what is left of it."""
    deadline = time.monotonic() + seconds
    while (left := group_members(group)) and time.monotonic() < deadline:
        time.sleep(0.1)
    return left


def signal_group(group, number):
    try:
        os.killpg(group, number)
    except ProcessLookupError:
        pass


def stop_group(group):
    """Stops what is left of the process group once the display it ran on
    has had time to exit (xvfb-run does not wait for it): the names of what
    had to be stopped."""
    left = wait_for_group(group, 5)
    if left:
        signal_group(group, signal.SIGTERM)
        if wait_for_group(group, 5):
            signal_group(group, signal.SIGKILL)
    return left


def display_environment(private):
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    home = os.path.join(private, "home")
    runtime = os.path.join(private, "runtime")
    os.makedirs(home)
    os.makedirs(runtime, mode=0o700)
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "GDK_BACKEND": "x11",
        "GSK_RENDERER": "cairo",
        # Nothing draws with OpenGL: without this the toolkit still loads
        # the software GL driver at every start, which takes most of a
        # sanitized program's start and of its leak check at exit.
        "GDK_DEBUG": "gl-disable",
        "GTK_A11Y": "none",
        "GSETTINGS_BACKEND": "memory",
        # No session bus: nothing is started to provide one.
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus"),
        # The leak check overlooks the toolkit's own one-time allocations
        # (the programs name them); it need not list them.
        "LSAN_OPTIONS": "print_suppressions=0",
        # A toolkit object used after it is gone fails loudly: freed memory
        # is overwritten and the toolkit's own checks end the process.
        "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "max_free_fill_size=4096"])),
        "G_DEBUG": "fatal-criticals",
        "TEVO_GTK_DRIVER": os.path.join(HERE, "lib", "drive.sh"),
        # The driver's Python is this one, not whatever PATH finds first.
        "TEVO_GTK_PYTHON": sys.executable,
    })
    return env


def outside(runner, tevo):
    reason = missing_tool()
    if reason:
        print(f"SKIP: {reason}")
        return SKIP
    look = missing_look()
    if look:
        print(f"not ok - GTK 4 is installed with {look}")
        return 1
    # A test stopped from outside still stops what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    with tempfile.TemporaryDirectory(prefix="tevo-gtk-") as private:
        env = display_environment(private)
        command = ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN} -nolisten tcp -noreset",
                   sys.executable, os.path.abspath(__file__), "--inside", runner, tevo]
        run = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, start_new_session=True)
        try:
            return run.wait()
        finally:
            if run.poll() is None:
                run.terminate()
                run.wait()
            left = stop_group(run.pid)
            if left:
                print(f"note: stopped what the tests left running: {', '.join(left)}")


def inside(runner, tevo):
    scripts = subprocess.run([runner, "-I", os.path.join(HERE, "lib"), "-I", SHARED_MODULE_ROOT,
                              os.path.join(HERE, "scripts")], stdin=subprocess.DEVNULL)
    screenshot = subprocess.run([sys.executable, os.path.join(HERE, "check_screenshot.py"), tevo],
                                stdin=subprocess.DEVNULL)
    return 0 if scripts.returncode == 0 and screenshot.returncode == 0 else 1


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--inside":
        return inside(*map(os.path.abspath, sys.argv[2:4]))
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    return outside(*map(os.path.abspath, sys.argv[1:3]))


if __name__ == "__main__":
    sys.exit(main())
