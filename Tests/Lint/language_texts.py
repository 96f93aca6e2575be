#!/usr/bin/env python3
# The shipped English texts: every value is a text a user reads. Fails on a section or key
# given twice (keys compare without case, as the program reads them) and on stand-in values
# that only spell the key out ("Label 8" for Label8, "Main check15" for Main_Check15, "M obj
# shadow" for M_Obj_Shadow): such a row shows a key name on the screen.
import re
import sys
from collections import Counter

path = sys.argv[1]
section = None
sections = Counter()
keys = Counter()
standins = []
for number, line in enumerate(open(path, encoding="utf-8-sig"), 1):
    line = line.rstrip("\r\n")
    opened = re.match(r"^\[(.*)\]\s*$", line)
    if opened:
        section = opened.group(1)
        sections[section] += 1
        continue
    if not line or line.startswith(";") or "=" not in line:
        continue
    key, value = line.split("=", 1)
    keys[(section, key.lower())] += 1
    spelled = re.sub(r"[^a-z0-9]", "", value.lower())
    words = value.split()
    if (spelled == re.sub(r"[^a-z0-9]", "", key.lower()) and not re.fullmatch(r"\d+", key)
            and (re.search(r"\d", key) or (len(words) > 1 and len(words[0]) == 1))):
        standins.append(f"{path}:{number}: [{section}] {key}={value}")
failures = [f"section [{s}] given {n} times" for s, n in sections.items() if n > 1]
failures += [f"[{s}] key {k} given {n} times" for (s, k), n in keys.items() if n > 1]
failures += [f"a stand-in text: {s}" for s in standins]
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
