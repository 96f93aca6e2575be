#!/usr/bin/env python3
# Hooks and call-backs that no program fills: a std::function (or a function-pointer alias) that
# a header of Src declares and nothing in Src ever assigns is a piece only the tests reach, so a
# user never sees what it would do. Fails on such a name unless Tests/Lint/unreached.txt lists it
# ("hook NAME reason"), and on a listed name that Src now assigns (the list stays true). Names
# compare alone, not per class: one assignment anywhere counts for every member of that name.
import os
import re
import sys

root = sys.argv[1]
allowed_file = sys.argv[2]


def strip(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


texts = {}
for folder, _, names in os.walk(os.path.join(root, "Src")):
    for name in names:
        if name.endswith((".h", ".cpp")):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                texts[os.path.relpath(path, root)] = strip(f.read())


def after_angles(text, at):
    depth = 0
    for i in range(at, len(text)):
        if text[i] == "<":
            depth += 1
        elif text[i] == ">":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


aliases = set()
for text in texts.values():
    for m in re.finditer(r"\busing\s+(\w+)\s*=\s*(?:std::function\s*<|[\w:<>\s*&,]+\(\s*\*\s*\)\s*\()",
                         text):
        aliases.add(m.group(1))
    for m in re.finditer(r"\btypedef\b[^;]*\(\s*\*\s*(\w+)\s*\)", text):
        aliases.add(m.group(1))

declared = {}
typed = re.compile(r"(?<![\w:])(?:" + "|".join(sorted(aliases)) +
                   r")\s+(\w+)\s*(?:;|=\s*nullptr|\{\s*\})")
following = re.compile(r"\s*(\w+)\s*(?:;|=|\{)")
for path, text in texts.items():
    if not path.endswith(".h"):
        continue
    for m in re.finditer(r"std::function\s*<", text):
        # Parameters, template arguments and aliases are no variables.
        if re.search(r"(?:using\s+\w+\s*=|[(,<]\s*(?:const\s*)?)\s*$", text[max(0, m.start() - 40):m.start()]):
            continue
        named = following.match(text, after_angles(text, m.end() - 1))
        if named:
            declared.setdefault(named.group(1), path)
    for m in typed.finditer(text):
        declared.setdefault(m.group(1), path)

# Every name that receives a value somewhere: "= value" (not "==", not an empty value), a
# braced initial value, or a constructor's member initialiser.
assigned = set()
for text in texts.values():
    assigned.update(re.findall(r"\b(\w+)\s*=(?!=)\s*(?!nullptr\b|NULL\b|\{\s*\}|0\s*;)", text))
    assigned.update(re.findall(r"\b(\w+)\s*\{\s*[^}\s]", text))
    assigned.update(re.findall(r"^\s*[:,]\s*(\w+)\s*\(\s*[^)\s]", text, flags=re.M))
    # The later initialisers of a list that goes on along its first line.
    for line in re.findall(r"^\s*:\s*\w+\s*[({].*$", text, flags=re.M):
        assigned.update(re.findall(r"[:,]\s*(\w+)\s*[({]\s*[^)}\s]", line))
unassigned = {name: path for name, path in declared.items() if name not in assigned}

allowed = {}
with open(allowed_file, encoding="utf-8") as f:
    for line in f:
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0] == "hook":
            allowed[parts[1]] = parts[2].strip() if len(parts) > 2 else ""

failures = [f"{path}: {name} is assigned nowhere in Src (fill it, or list it with its reason)"
            for name, path in sorted(unassigned.items()) if name not in allowed]
failures += [f"{allowed_file}: hook {name} is listed without a reason"
             for name, reason in sorted(allowed.items()) if not reason]
failures += [f"{allowed_file}: hook {name} is assigned in Src now: take it off the list"
             for name in sorted(allowed) if name in declared and name not in unassigned]
failures += [f"{allowed_file}: hook {name} is declared nowhere in Src"
             for name in sorted(allowed) if name not in declared]
for line in failures:
    print(line)
sys.exit(1 if failures else 0)
