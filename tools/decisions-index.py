#!/usr/bin/env python3
# Regroups docs/decisions.md by library, from the bottom of the library map up: each "##" entry
# (or, in an already grouped file, each "###" entry) goes under the library whose folder or
# modules its heading names, else those its text names first, else under "The whole tree".
# Bullets marked superseded ("Superseded" at their start or "(superseded" in them) are left out:
# only decisions still in force stay, the history is in the commit log. Rewrites the file.
#   tools/decisions-index.py [docs/decisions.md]
import glob
import os
import re
import sys

root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "docs", "decisions.md")

# Libraries: folder -> target, and each target's direct links (its level comes from them).
folders, links = {}, {}
for cm in glob.glob(os.path.join(root, "Src", "**", "CMakeLists.txt"), recursive=True):
    text = open(cm, encoding="utf-8").read()
    here = os.path.relpath(os.path.dirname(cm), root)
    for m in re.finditer(r"kov_library\((\w+)\s+\$\{CMAKE_CURRENT_SOURCE_DIR\}(/[\w/]+)?", text):
        folders[os.path.normpath(here + (m.group(2) or ""))] = m.group(1)
        links.setdefault(m.group(1), set())
    for m in re.finditer(r"target_link_libraries\((\w+)\s+(.*?)\)", text, re.S):
        if m.group(1) in links:
            body = m.group(2).split("PRIVATE")[0]
            links[m.group(1)] |= {x for x in re.findall(r"\bkov_\w+", body) if x != m.group(1)}
level = {}


def level_of(t):
    if t not in level:
        level[t] = 1 + max((level_of(d) for d in links[t] if d in links), default=-1)
    return level[t]


for t in links:
    level_of(t)
folder_of = {t: f for f, t in folders.items()}
# Module name -> library, from the files below each library's folder.
modules = {}
for f in sorted(glob.glob(os.path.join(root, "Src", "**", "*.h"), recursive=True) +
                glob.glob(os.path.join(root, "Src", "**", "*.cpp"), recursive=True)):
    rel = os.path.relpath(f, root)
    best = max((d for d in folders if rel.startswith(d + "/")), key=len, default=None)
    if best:
        modules.setdefault(os.path.splitext(os.path.basename(f))[0], folders[best])
WHOLE = "The whole tree"


def library_of(text):
    for m in re.finditer(r"Src/[\w/]+", text):
        p = m.group(0).rstrip("/")
        while p and p not in folders:
            p = os.path.dirname(p)
        if p:
            return folders[p]
    for m in re.finditer(r"kov_\w+", text):
        if m.group(0) in links:
            return m.group(0)
    for m in re.finditer(r"`(\w+)", text):
        if m.group(1) in modules:
            return modules[m.group(1)]
    return None


lines = open(path, encoding="utf-8").read().split("\n")
grouped = any(l.startswith("### ") for l in lines)
mark = "### " if grouped else "## "
entries, current = [], None
for line in lines:
    if line.startswith(mark):
        current = [line[len(mark):], []]
        entries.append(current)
    elif line.startswith("#") and not line.startswith("####"):
        current = None  # a group heading: its entries are placed again
    elif current is not None:
        current[1].append(line)


def in_force(body):
    out, skip = [], False
    for line in body:
        if line.startswith("- "):
            skip = line.startswith("- Superseded") or "(superseded" in line.lower()
        elif not line.startswith("  "):
            skip = False
        if not skip:
            out.append(line)
    while out and not out[-1].strip():
        out.pop()
    return out


placed = {}
for title, body in entries:
    body = in_force(body)
    if not any(l.strip() for l in body):
        continue
    lib = library_of(title)
    if not lib and re.search(r"(?i)\b(fuzz|tests?|bench\w*|build|ci|speed|sanitizers?)\b", title):
        lib = WHOLE  # the build, the tests and the measurements belong to no one library
    lib = lib or library_of("\n".join(body)) or WHOLE
    placed.setdefault(lib, []).append((title, body))
order = sorted((l for l in placed if l != WHOLE), key=lambda t: (level[t], t))
if WHOLE in placed:
    order.insert(0, WHOLE)


def anchor(text):
    return re.sub(r"[^\w\- ]", "", text.lower()).replace(" ", "-")


out = ["# Decisions", "",
       "Lasting choices that the code alone does not explain and that are still in force, grouped",
       "by the library they belong to, from the bottom of the library map",
       "([libraries.md](libraries.md)) up. A decision given up is removed here; its history stays",
       "in the commit log.", "", "## Index", ""]
heads = {}
for lib in order:
    heads[lib] = lib if lib == WHOLE else f"{lib} ({folder_of[lib]})"
    out.append(f"- [{heads[lib]}](#{anchor(heads[lib])}), {len(placed[lib])} " +
               ("entry" if len(placed[lib]) == 1 else "entries"))
for lib in order:
    out += ["", f"## {heads[lib]}"]
    for title, body in placed[lib]:
        out += ["", f"### {title}"] + body
        while out and not out[-1].strip():
            out.pop()
open(path, "w", encoding="utf-8").write("\n".join(out) + "\n")
