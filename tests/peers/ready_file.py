"""What every peer writes once it serves, for tests/peers/peers.py to read."""

import os
import sys


def write_ready(path, fields):
    """The peer's fields as "key=value" lines, the file appearing whole."""
    temporary = path + ".partial"
    with open(temporary, "w") as out:
        for key, value in fields.items():
            out.write(f"{key}={value}\n")
    os.rename(temporary, path)


def absent(path, reason):
    """Tells the tests to skip with `reason`, and ends the peer."""
    write_ready(path, {"absent": reason})
    sys.exit(0)
