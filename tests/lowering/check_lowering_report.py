#!/usr/bin/env python3
"""TEVO_LOWERING_REPORT: tevo-core prints, when it ends, what the fast path
left to the tree walker, and nothing without the variable. The report is
also how the forms lowered bodies run themselves are checked to stay so:
the scripts here use them in function and method bodies, and the report
must show each body lowered with nothing of theirs run by the tree
walker, and name the forms that still are."""

import os
import subprocess
import sys
import tempfile

TEVO_CORE = os.path.abspath(sys.argv[1])

# Every form here is one that lowered bodies run themselves.
LOWERED = '''
class Point {
    let x := 0;
    let y := 0;
    method manhattan(other) { abs(x - other.x) + abs(y - other.y) }
    method norm() { int(sqrt(x * x + y * y)) }
}
function keywords(v) {
    abs v + int v + sqrt v + ceil v + floor v + round v + ~v + length v _ typeof v _ uc "a" _ lc "B"
}
function tally(n) {
    let total := 0;
    for (i in 1 ... n) { total += i mod 7; total -= 1; }
    let p := new Point(x: n, y: 2);
    total + p.manhattan(p) + p.norm()
}
async function halve(v) { v / 2 }
async function halves(v) { await { halve(v) } + await { halve(v + 2) } }
say keywords(2.5);
say tally(10);
say await { halves(4) };
'''

# A body the tree walker runs whole, and one with one of its nodes walked.
REFUSED = '''
function declares() { function inner() { 1 } inner() }
function references(x) { let y := x; let r := \\y; r() }
say declares() + references(2);
'''


def run(source, report):
    with tempfile.NamedTemporaryFile("w", suffix=".tvx", delete=False) as script:
        script.write(source)
    environment = dict(os.environ)
    environment.pop("TEVO_LOWERING_REPORT", None)
    environment.pop("TEVO_FAST_PATH", None)
    if report:
        environment["TEVO_LOWERING_REPORT"] = "1"
    try:
        return subprocess.run([TEVO_CORE, script.name], capture_output=True, text=True, env=environment,
                              timeout=120)
    finally:
        os.unlink(script.name)


failures = []


def check(condition, what, shown):
    if not condition:
        failures.append(f"{what}:\n{shown}")


quiet = run(LOWERED, False)
check(quiet.returncode == 0 and quiet.stderr == "", "without the variable nothing is reported", quiet.stderr)

lowered = run(LOWERED, True)
check(lowered.stdout == quiet.stdout, "the report leaves the output as it is", lowered.stdout)
report = lowered.stderr.splitlines()
check(report[:1] == ["lowering report:"], "the report is printed at the end", lowered.stderr)
counts = {line.split(None, 1)[1]: int(line.split(None, 1)[0]) for line in report[1:]}
check(counts.get("function lowered", 0) >= 4, "the functions and methods are lowered", lowered.stderr)
check(not any(reason.startswith("function refused") or reason.startswith("tree walker runs")
              for reason in counts),
      "nothing of the functions is left to the tree walker", lowered.stderr)

refused = run(REFUSED, True).stderr
check("function refused: function declaration" in refused, "a refused body is named with its reason", refused)
check("tree walker runs: unary '\\'" in refused, "a walked expression is named with its operator", refused)

# The programs in bench/ run lowered whole: every body and top-level loop
# lowered, in slots, with nothing of theirs left to the tree walker. Those
# that need outside data or peers are left out.
BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench")
NEEDS_OUTSIDE = ("io_", "csv_", "db_", "http_", "xml_", "clib_", "socks_", "proc_", "tasks_", "password_hash")
for folder in ("core", "programs"):
    for name in sorted(os.listdir(os.path.join(BENCH, folder))):
        if not name.endswith(".tvx") or name.startswith(NEEDS_OUTSIDE):
            continue
        with open(os.path.join(BENCH, folder, name)) as program:
            report = run(program.read(), True)
        fallbacks = [line.split(None, 1)[1] for line in report.stderr.splitlines()[1:] if " lowered" not in line]
        check(report.returncode == 0 and not fallbacks, f"bench/{folder}/{name} runs lowered whole",
              report.stderr)

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
