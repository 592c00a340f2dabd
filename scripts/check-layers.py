#!/usr/bin/env python3
"""Checks that no room of the product includes a room at its own level or above it.

Rooms are top-level folders, lowest first; the top rooms are the deliverables, which never
include one another. Prints each offending include and exits 1 when there is one."""
import os
import re
import sys

LAYERS = [["platform"], ["text"], ["net"], ["settings"], ["framework"], ["auth"], ["mail"], ["notify"], ["history"],
          ["monitor"], ["probe"],
          ["app", "maildll", "kestping"]]
RANK = {room: level for level, rooms in enumerate(LAYERS) for room in rooms}
SOURCES = (".h", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def main(root):
    problems = []
    for room in sorted(RANK):
        for folder, _, files in os.walk(os.path.join(root, room)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match or match.group(1) == room:
                            continue
                        target = match.group(1)
                        if target not in RANK:
                            problems.append(f"{path}:{number}: {room} includes unknown room {target}")
                        elif RANK[target] >= RANK[room]:
                            problems.append(f"{path}:{number}: {room} includes {target}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
