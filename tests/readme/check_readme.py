#!/usr/bin/env python3
"""The README's samples do what it says. In a fresh folder, each code block
that follows a paragraph ending in "Save this as `FILE`:" is written to
FILE, and each block that begins with "$ " is run there: the command, with
the README's build folder replaced by the one under test, must print
exactly the lines that follow it (standard error merged in, as a terminal
shows them). The folder holds the checkout's tests/fixtures/lib, since
commands are shown as run from the top of the checkout.

Every name the module table gives exists: each row's import runs, and each
name in backticks in its second column is there: a module path imports, a
`Class.method` is a method its class can call, any other name is an export
of the row's module. The interpreter itself answers, through a script made
from the table.

    check_readme.py README.md BIN_DIR SOURCE_DIR"""

import os
import re
import subprocess
import sys
import tempfile

README, BIN_DIR, SOURCE_DIR = (os.path.abspath(arg) for arg in sys.argv[1:4])
SHOWN_BIN_DIR = "build/release/src/bin/"


def blocks(text):
    """(paragraph before, code) for every indented code block."""
    found = []
    paragraph, code = [], None
    for line in text.split("\n") + [""]:
        if line.startswith("    ") and (code is not None or not paragraph or paragraph[-1] == ""):
            code = (code or []) + [line[4:]]
            continue
        if code is not None and line == "":
            code.append("")
            continue
        if code is not None:
            found.append((" ".join(paragraph).strip(), "\n".join(code).strip("\n")))
            code, paragraph = None, []
        paragraph = [] if line.startswith("#") else paragraph + [line]
    if code is not None:
        found.append((" ".join(paragraph).strip(), "\n".join(code).strip("\n")))
    return found


def module_table(text):
    """(module path, import statement, names) for each row of the module
    table: the names are those in backticks in its second column."""
    rows = []
    for line in text.split("\n"):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        statement = re.fullmatch(r"`(from (\S+) import [^`]+;)`", cells[0])
        if len(cells) == 2 and statement:
            rows.append((statement.group(2), statement.group(1), re.findall(r"`([^`]+)`", cells[1])))
    return rows


def module_table_script(rows):
    """A script that prints each name of the table that is not there, and
    why; nothing when all are."""
    lines = ["from std/internals import load_module;",
             "function check(what, present) {",
             "    try { say what, \": not there\" unless present(); } catch (e) { say what, \": \", e; }",
             "}"]
    checks = []
    for module, statement, names in rows:
        checks.append((statement, f"{statement} return true;"))
        for name in names:
            if "/" in name:
                body = f'load_module("{name}"); return true;'
            elif "." in name:
                owner, method = name.split(".", 1)
                body = f'return load_module("{module}", "{owner}") can "{method}";'
            else:
                body = f'load_module("{module}", "{name}"); return true;'
            checks.append((f"{name} ({module})", body))
    for number, (what, body) in enumerate(checks):
        lines.append(f"function present_{number}() {{ {body} }}")
        lines.append(f'check("{what}", present_{number});')
    return "\n".join(lines) + "\n"


failures = []
checked = 0
with tempfile.TemporaryDirectory() as folder:
    os.makedirs(os.path.join(folder, "tests", "fixtures"))
    os.symlink(os.path.join(SOURCE_DIR, "tests", "fixtures", "lib"), os.path.join(folder, "tests", "fixtures", "lib"))
    with open(README, encoding="utf-8") as readme:
        text = readme.read()
    samples = blocks(text)
    for before, code in samples:
        saved = re.search(r"Save this as `([^`]+)`:$", before)
        if saved:
            path = os.path.join(folder, saved.group(1))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as source:
                source.write(code + "\n")
        elif code.startswith("$ "):
            command, *expected = code.split("\n")
            command = command[2:].replace(SHOWN_BIN_DIR, BIN_DIR + "/")
            run = subprocess.run(command, shell=True, cwd=folder, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="utf-8")
            checked += 1
            if run.stdout.rstrip("\n").split("\n") != expected:
                failures.append(f"{command}\n--- README shows:\n" + "\n".join(expected)
                                + "\n--- it prints:\n" + run.stdout)

    rows = module_table(text)
    table_script = os.path.join(folder, "module_table.tvx")
    with open(table_script, "w", encoding="utf-8") as script:
        script.write(module_table_script(rows))
    run = subprocess.run([os.path.join(BIN_DIR, "tevo-core"), table_script], stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="utf-8")
    if not rows:
        failures.append("no module table found in the README")
    elif run.stdout or run.returncode != 0:
        failures.append("names in the README's module table that are not there:\n" + run.stdout)

if checked == 0:
    failures.append("no command sample found in the README")
for failure in failures:
    print(failure, file=sys.stderr)
print(f"{checked} README commands checked, {len(failures)} failed")
sys.exit(1 if failures else 0)
