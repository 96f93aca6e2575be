#!/usr/bin/env python3
# The keys the show document library declares are named there and nowhere else: a string literal
# of one of them in another source file (the old-layout converters aside, which read the keys of
# layouts the library does not describe) is a second reader or writer that can take the file
# differently. Lists each such literal and fails when there is one.
import re
import subprocess
import sys

# The keys moved into the document library so far.
KEYS = ["opt_slidescount", "opt_synchpos", "opt_scr_width", "opt_scr_height", "opt_repeat",
        "opt_scr_full", "opt_syncmode", "opt_scr_unsharpamount", "opt_pausewheninactive",
        "opt_manualshow", "opt_fcp", "opt_scr_hidercolor", "opt_logo", "opt_logo_fn",
        "opt_exefn", "bstyle", "bcolor", "bcolorStyle", "bfn", "bsize"]
ALLOWED = ("Src/Kov/Document/", "Src/Kov/OldFormats/")

root = sys.argv[1]
files = subprocess.run(["git", "-C", root, "ls-files", "Src/*.h", "Src/*.cpp"],
                       capture_output=True, text=True, check=True).stdout.split()
# A key alone in a literal ("opt_synchpos" + a number), or the key field of a key spec
# ("::opt_scr_width:1920"); a longer key that begins with one of them is another key.
literal = re.compile(r'[":](' + "|".join(KEYS) + r')\d*[":]')
found = []
for name in files:
    if name.startswith(ALLOWED):
        continue
    try:
        text = open(f"{root}/{name}", encoding="utf-8", errors="replace").read()
    except OSError:
        continue
    for number, line in enumerate(text.split("\n"), 1):
        code = line.split("//", 1)[0]
        if literal.search(code):
            found.append(f"{name}:{number}: {line.strip()}")
for f in found:
    print(f)
if found:
    print(f"{len(found)} literal(s) of document keys outside the document library")
    sys.exit(1)
