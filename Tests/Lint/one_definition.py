#!/usr/bin/env python3
# Two classes of one name in one namespace, each defined in its own file: the programs link
# both, and the linker keeps one copy of each inline member (constructors, destructors, virtual
# tables) for both classes, so the other class runs the wrong code on its own memory. Lists
# such pairs among the sources and fails when there is one.
import re
import subprocess
import sys
from collections import defaultdict

root = sys.argv[1]
files = subprocess.run(["git", "-C", root, "ls-files", "Src/*.h", "Src/*.cpp"],
                       capture_output=True, text=True, check=True).stdout.split()
definitions = defaultdict(set)
for name in files:
    try:
        lines = open(f"{root}/{name}", encoding="utf-8", errors="replace").read().split("\n")
    except OSError:
        continue
    stack = []
    for line in lines:
        opened = re.match(r"^namespace\s*([\w:]*)\s*\{", line)
        if opened:
            stack.append(opened.group(1) or None)
            continue
        if re.match(r"^\}\s*//\s*namespace", line) and stack:
            stack.pop()
            continue
        found = re.match(r"^(?:class|struct)\s+(T\w+)\s*(?:final)?\s*(?::(?!:)[^;]*)?\{?\s*$", line)
        if found and None not in stack:
            definitions[("::".join(stack), found.group(1))].add(re.sub(r"\.(h|cpp)$", "", name))
clashes = {key: sorted(places) for key, places in definitions.items() if len(places) > 1}
for (namespace, cls), places in sorted(clashes.items()):
    print(f"{namespace}::{cls} is defined in {', '.join(places)}")
sys.exit(1 if clashes else 0)
