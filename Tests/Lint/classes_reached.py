#!/usr/bin/env python3
# Classes no program constructs: the programs are linked with --gc-sections over per-function
# and per-datum sections, so a class whose virtual table neither program keeps is never made by
# either (only the tests reach it). Lists every class of namespace kov with a virtual table in a
# library of Src that both programs dropped, and fails on one that Tests/Lint/unreached.txt does
# not list ("class NAME reason"), or on a listed one that a program keeps now.
#
# A base of a class a program keeps counts as kept: it is made as part of each derived object,
# whether or not the compiler kept its own table (an optimising compiler drops the table store
# of a base constructor inlined into a derived one: clang dropped those of TStream, TDrawSurface
# and 30 more bases that gcc kept). The bases come from the libraries' type records (the
# relocations of "typeinfo for" a class name the typeinfo of each direct base).
#
# A listed class that a program keeps fails only in an optimised build (--optimised: -O2 and
# above). Unoptimised, a derived class's constructor is not inlined: it calls its base's own
# constructor, which stores the base's table, so every base of a constructed class keeps its
# table whether or not anything makes the base itself (the listed bases among them). Their
# entries stay true there; the check of unlisted classes holds at every level (a class dropped
# unoptimised is dropped optimised too).
#   classes_reached.py [--optimised] ALLOWED LIBRARY_FOLDER PROGRAM...
import os
import re
import subprocess
import sys

args = sys.argv[1:]
optimised = "--optimised" in args
args = [a for a in args if a != "--optimised"]
allowed_file, library_folder, programs = args[0], args[1], args[2:]


def vtables(path, defined_only):
    args = ["nm", "-C", "--defined-only"] if defined_only else ["nm", "-C"]
    out = subprocess.run(args + [path], capture_output=True, text=True, check=True).stdout
    return {m.group(1) for m in re.finditer(r" [VDdRr] vtable for (kov::\S.*)$", out, re.M)}


def direct_bases(path):
    """Mangled typeinfo name of a class -> those of its direct bases, from the relocations of
    each typeinfo's own section (-fdata-sections: ".data.rel.ro._ZTI...")."""
    out = subprocess.run(["readelf", "-rW", path], capture_output=True, text=True).stdout
    bases = {}
    current = None
    for line in out.splitlines():
        head = re.match(r"Relocation section '\.rela\.data\.rel\.ro\.(_ZTI\S+)'", line)
        if head:
            current = bases.setdefault(head.group(1), set())
            continue
        if line.startswith("Relocation section"):
            current = None
            continue
        target = re.search(r" (_ZTI\S+) \+ 0$", line)
        if current is not None and target:
            current.add(target.group(1))
    return bases


def demangled(names):
    names = sorted(names)
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True,
                         check=True).stdout.splitlines()
    return dict(zip(names, (n.removeprefix("typeinfo for ") for n in out)))


libraries = [os.path.join(folder, name) for folder, _, names in os.walk(library_folder)
             for name in names if name.startswith("libkov_") and name.endswith(".a")]
made = set()
bases = {}
for library in sorted(libraries):
    made |= vtables(library, True)
    for name, direct in direct_bases(library).items():
        bases.setdefault(name, set()).update(direct)
names = demangled(set(bases) | {b for direct in bases.values() for b in direct})
bases_of = {names[k]: {names[b] for b in v} for k, v in bases.items()}
kept = set()
for program in programs:
    kept |= vtables(program, False)
# Each base of a kept class, up to the roots.
todo = list(kept)
while todo:
    for base in bases_of.get(todo.pop(), ()):
        if base not in kept:
            kept.add(base)
            todo.append(base)
dropped = made - kept

allowed = {}
with open(allowed_file, encoding="utf-8") as f:
    for line in f:
        # The name ends at two spaces or more: names of unnamed namespaces hold one.
        match = re.match(r"class\s+(.+?)(?:\s{2,}(.*\S))?\s*$", line)
        if match:
            allowed[match.group(1)] = match.group(2) or ""

failures = [f"{name}: no program keeps its virtual table (construct it, or list it with its "
            f"reason in {allowed_file})" for name in sorted(dropped) if name not in allowed]
failures += [f"{allowed_file}: class {name} is listed without a reason"
             for name, reason in sorted(allowed.items()) if not reason]
stale = [name for name in sorted(allowed) if name in kept]
if optimised:
    failures += [f"{allowed_file}: class {name} is kept by a program now: take it off the list"
                 for name in stale]
elif stale:
    print(f"classes_reached: unoptimised build: {len(stale)} listed classes keep their tables "
          "through derived constructors; their entries are checked in optimised builds only")
for line in failures:
    print(line)
sys.exit(1 if failures else 0)
