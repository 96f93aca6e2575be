#!/usr/bin/env python3
# The keys the show document library declares are named there and nowhere else: a string literal
# of one of them in another source file (the old-layout converters aside, which read the keys of
# layouts the library does not describe) is a second reader or writer that can take the file
# differently. Lists each such literal and fails when there is one.
#   document_keys.py ROOT             the check
#   document_keys.py ROOT --count N   a report: every key of the project files (the keys the
#                                     .kov files of the tree hold, the option keys and the key
#                                     fields of option specs) named as a literal in N or more
#                                     libraries, with the libraries; a nested folder counts with
#                                     the library of its parent
import collections
import os
import re
import subprocess
import sys

# The keys moved into the document library so far.
KEYS = ["opt_slidescount", "opt_synchpos", "opt_scr_width", "opt_scr_height", "opt_repeat",
        "opt_scr_full", "opt_syncmode", "opt_scr_unsharpamount", "opt_pausewheninactive",
        "opt_manualshow", "opt_fcp", "opt_scr_hidercolor", "opt_logo", "opt_logo_fn",
        "opt_exefn", "bstyle", "bcolor", "bcolorStyle", "bfn", "bsize"]
ALLOWED = ("Src/Kov/Document/", "Src/Kov/OldFormats/")


def git_files(root, *patterns):
    return subprocess.run(["git", "-C", root, "ls-files", *patterns],
                          capture_output=True, text=True, check=True).stdout.split("\n")


def read(root, name):
    try:
        return open(f"{root}/{name}", encoding="utf-8", errors="replace").read()
    except OSError:
        return ""


def code_lines(text):
    for number, line in enumerate(text.split("\n"), 1):
        yield number, line, line.split("//", 1)[0]


def check(root, files):
    # A key alone in a literal ("opt_synchpos" + a number), or the key field of a key spec
    # ("::opt_scr_width:1920"); a longer key that begins with one of them is another key.
    literal = re.compile(r'[":](' + "|".join(KEYS) + r')\d*[":=]')
    found = []
    for name in files:
        if name.startswith(ALLOWED):
            continue
        for number, line, code in code_lines(read(root, name)):
            if literal.search(code):
                found.append(f"{name}:{number}: {line.strip()}")
    for f in found:
        print(f)
    if found:
        print(f"{len(found)} literal(s) of document keys outside the document library")
        return 1
    return 0


def count(root, files, least):
    keys = set()
    for name in git_files(root, "*.kov"):
        if name:
            keys.update(m.group(1) for m in re.finditer(r"^\s*([A-Za-z_]\w*?)\d*=",
                                                        read(root, name), re.M))
    for name in files:
        text = read(root, name)
        keys.update(re.findall(r'"::(\w+?)\d*[:=]', text))
        keys.update(re.findall(r'"(opt_\w+?)\d*"', text))
    libraries = sorted(os.path.dirname(n) for n in git_files(root, "Src/*CMakeLists.txt")
                       if n and "kov_library(" in read(root, n))

    def library(name):
        outer = [l for l in libraries if name.startswith(l + "/")]
        return min(outer, key=len) if outer else os.path.dirname(name)

    literal = re.compile(r'"(?:::)?([A-Za-z_]\w*?)\d*["=:]')
    uses = collections.defaultdict(set)
    for name in files:
        for _, _, code in code_lines(read(root, name)):
            for m in literal.finditer(code):
                if m.group(1) in keys:
                    uses[m.group(1)].add(library(name))
    for key, libs in sorted(uses.items(), key=lambda kv: (-len(kv[1]), kv[0])):
        if len(libs) >= least:
            print(len(libs), key, " ".join(sorted(l.removeprefix("Src/") for l in libs)))
    return 0


def main():
    root = sys.argv[1]
    files = [f for f in git_files(root, "Src/*.h", "Src/*.cpp") if f]
    if len(sys.argv) > 3 and sys.argv[2] == "--count":
        return count(root, files, int(sys.argv[3]))
    return check(root, files)


sys.exit(main())
