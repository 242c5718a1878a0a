#!/usr/bin/env python3
"""std/tui as a user meets it: readline on piped input, the completion
lists on a file tree made here, and the line editor inside tmux at a fixed
size, driven by keys and read off the screen. Every terminal session also
checks that the terminal settings (stty -g) are the same after the script
as before it.

    check_tui.py RUNNER TEVO_CORE
"""

import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

RUNNER, TEVO = (os.path.abspath(path) for path in sys.argv[1:3])
HERE = os.path.dirname(os.path.abspath(__file__))
TERMINAL_SCRIPT = os.path.join(HERE, "terminal.tvx")
# The TAP helpers every script imports.
SHARED_MODULE_ROOT = os.path.join(os.path.dirname(HERE), "fixtures", "lib")
WIDTH, HEIGHT = 120, 50
# A generous bound for a sanitizer build on a busy machine; no case is
# expected to come near it.
PATIENCE = 60

failures = []


def answers(screen):
    return len([line for line in screen.splitlines() if line.startswith("<")])


def check(name, actual, expected):
    if actual != expected:
        failures.append(f"{name}:\n  expected {expected!r}\n  actual   {actual!r}")


# ---- Without a terminal ----

PIPED = """\
from std/tui import readline;
say "<", readline("first> ", "d", null), ">";
say "<", readline("second> ", "d", null), ">";
say "<", readline("third> ", "d", null), ">";
"""


def piped_input(root):
    script = os.path.join(root, "piped.tvx")
    with open(script, "w") as file:
        file.write(PIPED)
    cases = [
        (b"a\nb\n", "first> <a>\nsecond> <b>\nthird> <d>\n", "two lines, one a call, nothing read ahead and lost"),
        (b"abc\r\n\r\n\nx", "first> <abc>\nsecond> <d>\nthird> <d>\n", "line ends go; an empty line is the default"),
        (b"", "first> <d>\nsecond> <d>\nthird> <d>\n", "the end of input is the default"),
        (b"last", "first> <last>\nsecond> <d>\nthird> <d>\n", "a last line without a line feed"),
    ]
    for data, expected, what in cases:
        result = subprocess.run([TEVO, script], input=data, capture_output=True)
        check(f"piped input: {what}", (result.stdout.decode(), result.returncode), (expected, 0))
    result = subprocess.run([TEVO, script], input=b"\xff\n", capture_output=True)
    check("piped input: text that is not UTF-8 is an I/O error",
          (result.stdout.decode(), result.returncode, "stream did not contain valid UTF-8" in result.stderr.decode()),
          ("first> ", 1, True))


def completion_tree(root):
    tree = os.path.join(root, "tree")
    for directory in [".hiddendir", "alps", "beta/sub"]:
        os.makedirs(os.path.join(tree, directory))
    for name in [".hidden", "Alpha", "alpha.txt", "beta/inner.txt", "élan"]:
        open(os.path.join(tree, name), "w").close()
    open(os.path.join(tree.encode(), b"z\xffz"), "w").close()
    os.symlink("beta", os.path.join(tree, "link_to_beta"))
    result = subprocess.run([RUNNER, "-I", SHARED_MODULE_ROOT, os.path.join(HERE, "completions.tvx")], cwd=tree,
                            capture_output=True,
                            stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        failures.append("completions on a file tree:\n" + result.stdout.decode() + result.stderr.decode())


# ---- Inside tmux ----

class Session:
    """One tmux session running `terminal.tvx CASE` between two `stty -g`."""

    def __init__(self, tmux, root, name, case, environment):
        self.tmux, self.name = tmux, name
        self.before = os.path.join(root, name + ".before")
        self.after = os.path.join(root, name + ".after")
        command = (f"stty -g > {shlex.quote(self.before)}; env {environment} {shlex.quote(TEVO)} "
                   f"{shlex.quote(TERMINAL_SCRIPT)} {case}; echo EXIT $?; "
                   f"stty -g > {shlex.quote(self.after)}; exec sleep 600")
        tmux("new-session", "-d", "-s", name, "-x", str(WIDTH), "-y", str(HEIGHT), command)

    def screen(self, escapes=False):
        return self.tmux("capture-pane", "-p", "-t", self.name, "-S", "-", *(["-e"] if escapes else []))

    # Waits for the screen to be ready; a script that has ended early will
    # never make it so.
    def wait(self, what, ready, while_running=True):
        deadline = time.monotonic() + PATIENCE
        while True:
            screen = self.screen()
            if ready(screen):
                return screen
            if (while_running and "EXIT " in screen) or time.monotonic() > deadline:
                raise TimeoutError(f"{self.name}: waited for {what}; the screen:\n{screen}")
            time.sleep(0.05)

    def wait_for(self, text, count=1):
        return self.wait(f"{text!r} {count} times", lambda screen: screen.count(text) >= count)

    # The editor draws its prompt once the terminal is in raw mode, so keys
    # sent after it are read as keys. Answers are the lines "<...>".
    def wait_prompt(self, prompt, answered):
        def ready(screen):
            lines = [line for line in screen.splitlines() if line.strip()]
            return answers(screen) == answered and lines and lines[-1] == prompt
        return self.wait(f"prompt {prompt!r} after {answered} answers", ready)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", self.name, *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", self.name, "-l", text)

    def finish(self):
        screen = self.wait("the end of the script", lambda screen: "EXIT " in screen, while_running=False)
        check(f"{self.name}: the script ends well", "EXIT 0" in screen and "CASE DONE" in screen, True)
        self.wait("stty -g after the script", lambda _: os.path.exists(self.after) and os.path.getsize(self.after),
                  while_running=False)
        with open(self.before) as before, open(self.after) as after:
            check(f"{self.name}: the terminal settings are restored", after.read(), before.read())
        return self.screen()


def plain_terminals(start):
    for name, environment in [("dumb", "TERM=dumb"), ("unset", "-u TERM")]:
        session = start(f"plain_{name}", "plain", environment)
        session.wait_prompt("plain>", 0)
        session.type("abc")
        session.keys("Enter")
        screen = session.finish()
        check(f"TERM {name}: a plain read", ("plain> abc" in screen, "<abc>" in screen), (True, True))


def editing_keys(start):
    session = start("keys", "keys", "TERM=screen")
    steps = [
        (["-l", "abd"], ["Left"], ["-l", "c"], ["End"], ["-l", "e"], ["Enter"]),
        (["-l", "one two"], ["C-w"], ["-l", "three"], ["Enter"]),
        (["-l", "日本"], ["Left"], ["-l", "x"], ["Enter"]),
        (["-l", "ab"], ["Left"], ["C-d"], ["Up"], ["Enter"]),
    ]
    for number, keys in enumerate(steps):
        session.wait_prompt("keys>", number)
        for key in keys:
            session.keys(*key)
    screen = session.finish()
    check("editing keys: the lines", [line for line in screen.splitlines() if line.startswith("<")],
          ["<abcde>", "<one three>", "<日x本>", "<a>"])
    check("editing keys: wide characters are drawn in place", "keys> 日x本" in screen, True)


def common_prefix(start):
    session = start("common", "common", "TERM=screen")
    session.wait_prompt("pick>", 0)
    session.type("ab")
    session.keys("Tab")
    session.wait_for("pick> abx")
    session.keys("Enter")
    session.wait_prompt("pick>", 1)
    session.type("zz")
    session.keys("Tab")
    session.wait_for("pick> banana")
    session.keys("Enter")
    session.wait_prompt("pick>", 2)
    session.type("abc")
    session.keys("Left", "Tab", "Enter")
    screen = session.finish()
    check("Tab: the common prefix, a single candidate, an empty one",
          [line for line in screen.splitlines() if line.startswith("<")], ["<abx>", "<banana>", "<c>"])
    check("Tab: two candidates are listed by the hook", "abxa  abxb" in screen, True)


# The hook's first row at each COLUMNS, and how often it and the editor's
# row show after four Tabs: the hook lists once (the third Tab has the same
# line), the editor on the second and the fourth Tab at the terminal's
# width (one row of ten). Each listing ends with the prompt drawn again.
EDITOR_ROW = "  ".join(["alpha001", "bravo002", "charlie3", "delta004", "echo0005", "foxtrot6", "golf0007",
                        "hotel008", "india009", "juliet10"])
LISTINGS = [
    ("COLUMNS=40", "alpha001  delta004  golf0007  juliet10", 1, 2),
    ("COLUMNS=+40", "alpha001  delta004  golf0007  juliet10", 1, 2),
    ("-u COLUMNS", "alpha001  charlie3  echo0005  golf0007  india009", 1, 2),
    # One row at once; it is the editor's row too.
    ("COLUMNS=18446744073709551615", EDITOR_ROW, 3, 3),
]


def hook_listing(start):
    for number, (environment, row, rows, editor_rows) in enumerate(LISTINGS):
        session = start(f"listing_{number}", "listing", environment + " TERM=screen")
        session.wait_prompt("list>", 0)
        session.keys("Tab", "Tab")
        session.wait_for("list>", 3)
        session.keys("Tab", "Tab")
        session.wait_for("list>", 4)
        session.keys("Enter")
        screen = session.finish()
        check(f"listing with {environment}: printed once by the hook",
              (screen.count(row), screen.count(EDITOR_ROW), "<dflt>" in screen), (rows, editor_rows, True))


def many_candidates(start):
    session = start("many", "many", "TERM=screen")
    question = "Display all 101 possibilities? (y or n)"
    session.wait_prompt("many>", 0)
    session.keys("Tab", "Tab")
    session.wait_for(question)
    session.keys("n")
    session.wait_for("many>", 3)
    session.keys("Tab", "Tab")
    session.wait_for(question, 2)
    session.keys("y")
    session.wait_for("many>", 4)
    session.keys("Enter")
    screen = session.finish()
    check("101 candidates: asked before each listing; the hook lists once",
          (screen.count(question), screen.count("c1099"), "<dflt>" in screen), (2, 2, True))


def failing_completion(start):
    session = start("failing", "failing", "TERM=screen")
    session.wait_prompt("fail>", 0)
    session.type("ab")
    session.keys("Tab", "Enter")
    screen = session.finish()
    check("a failing completion function completes nothing", "<ab>" in screen, True)


def reverse_search(start):
    session = start("search", "search", "TERM=screen")
    session.wait_prompt("search>", 0)
    session.type("ab")
    session.keys("C-r")
    session.wait_for("(reverse-i-search)`': ab")
    session.type("x")
    session.wait_for("(failed reverse-i-search)`x': ab")
    session.keys("C-g")
    session.wait("the line back", lambda screen: "search> ab" in screen and "reverse-i-search" not in screen)
    session.keys("Enter")
    screen = session.finish()
    check("reverse search finds nothing and gives the line back", "<ab>" in screen, True)


def end_and_interrupt(start):
    session = start("ends", "ends", "TERM=screen")
    session.wait_prompt("end>", 0)
    session.type("abc")
    session.keys("C-c")
    session.wait_prompt("end>", 1)
    session.keys("C-d")
    screen = session.finish()
    check("Ctrl-C and Ctrl-D on an empty line give the default",
          [line for line in screen.splitlines() if line.startswith("<")], ["<dflt>", "<dflt>"])


def colours(start):
    for name, environment, coloured in [("term", "TERM=screen", True), ("no_color", "TERM=screen NO_COLOR=", False),
                                        ("dumb", "TERM=dumb", False)]:
        session = start(f"colour_{name}", "colour", environment)
        session.finish()
        screen = session.screen(escapes=True)
        line = next((line for line in screen.splitlines() if "red text" in line), "")
        check(f"colour with {environment}",
              ("\x1b[31mred text" in line, "\x1b[" in line, f"<{str(coloured).lower()} " in line), (coloured, coloured, True))


def terminal_sessions(root):
    socket = os.path.join(root, "tmux.socket")

    def tmux(*arguments):
        result = subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", *arguments], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(arguments)}: {result.stderr}")
        return result.stdout

    def start(name, case, environment):
        return Session(tmux, root, name, case, environment)

    def attempt(run):
        try:
            run(start)
        except TimeoutError as timeout:
            failures.append(str(timeout))

    # Each case has tmux sessions of its own and spends most of its time
    # waiting for a sanitized interpreter to start and answer: four cases
    # wait at once.
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            list(pool.map(attempt, [plain_terminals, editing_keys, common_prefix, hook_listing, many_candidates,
                                    failing_completion, reverse_search, end_and_interrupt, colours]))
    finally:
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)


# ctest reports this status as a skip.
SKIPPED = 77


def main():
    have_tmux = shutil.which("tmux") is not None
    with tempfile.TemporaryDirectory() as root:
        piped_input(root)
        completion_tree(root)
        if have_tmux:
            terminal_sessions(root)
        else:
            print("tmux is not installed (scripts/install-deps installs it): the terminal cases are skipped")
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0 if have_tmux else SKIPPED


if __name__ == "__main__":
    sys.exit(main())
