#!/usr/bin/env python3
# Hooks and call-backs that no program fills: a member or variable of Src whose type is a
# std::function or a pointer to a function (a raw one, or one through an alias or typedef,
# declared in a header or in a source file) that no code a program links ever gives a value is a
# piece only the tests reach, so a user never sees what it would do.
#
# The sources (and the tables the build generates) are parsed with libclang over the build's
# compile commands, so a hook is one declaration (kov::TKovObjectTree::OnMove is not
# kov::TSlides::OnMove) and a value is what clang sees: "Hook = value" (not "= nullptr", "= {}",
# "= 0" or an empty std::function), a constructor's member initialiser, a default member
# initialiser, a variable's initial value, an aggregate's braced value; a hook handed on as a
# non-const reference or by its address counts too (the callee may fill it: the binders of
# library entry points do).
#
# A value counts when a program links it. The programs are linked with --gc-sections, so a
# function no program reaches has no row in their line tables: the function that gives the value
# (the outermost one, for a lambda's body) counts when a program has code on its lines, or on
# the line of a call to it (a function inlined whole may keep no line of its own). A default
# member initialiser counts when a constructor of its class does; a variable's constant initial
# value when a program keeps the variable or links a function that uses it.
#
# Fails on an unfilled hook that Tests/Lint/unreached.txt does not list ("hook QUALIFIED-NAME
# reason"), and on a listed one that a program fills now or that Src no longer declares.
#   hooks_assigned.py ALLOWED SOURCE_ROOT BUILD_DIR PROGRAM...
import bisect
import json
import multiprocessing
import os
import re
import shlex
import subprocess
import sys
import time

try:
    import clang.cindex as ci
except ImportError:  # Debian's python3-clang, under another interpreter than the system's
    sys.path.append("/usr/lib/python3/dist-packages")
    import clang.cindex as ci

K = ci.CursorKind
FUNCTIONS = {K.FUNCTION_DECL, K.CXX_METHOD, K.CONSTRUCTOR, K.DESTRUCTOR, K.CONVERSION_FUNCTION,
             K.FUNCTION_TEMPLATE}
WRAPPERS = {K.UNEXPOSED_EXPR, K.PAREN_EXPR, K.CSTYLE_CAST_EXPR, K.CXX_STATIC_CAST_EXPR,
            K.CXX_FUNCTIONAL_CAST_EXPR}
NULLS = {K.CXX_NULL_PTR_LITERAL_EXPR, K.GNU_NULL_EXPR}
SCOPES = {K.NAMESPACE, K.STRUCT_DECL, K.CLASS_DECL, K.UNION_DECL, K.CLASS_TEMPLATE,
          K.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}


def is_hook_type(t):
    t = t.get_canonical()
    if t.is_const_qualified():
        return False
    if t.kind in (ci.TypeKind.POINTER, ci.TypeKind.MEMBERPOINTER):
        return t.get_pointee().get_canonical().kind in (ci.TypeKind.FUNCTIONPROTO,
                                                        ci.TypeKind.FUNCTIONNOPROTO)
    return t.spelling.startswith("std::function<")


def qualified(c):
    parts = []
    while c is not None and c.kind != K.TRANSLATION_UNIT:
        if c.kind in SCOPES or c.kind in FUNCTIONS or c.kind in (K.FIELD_DECL, K.VAR_DECL):
            parts.append(c.spelling or "(anonymous namespace)")
        c = c.semantic_parent
    return "::".join(reversed(parts))


def value_of(c):
    while c.kind in WRAPPERS:
        children = [x for x in c.get_children()]
        if len(children) != 1:
            break
        c = children[0]
    return c


def is_null(c):
    """An expression that leaves a hook empty: nullptr, NULL, 0, {} or an empty std::function."""
    c = value_of(c)
    if c.kind in NULLS or c.type.get_canonical().spelling == "std::nullptr_t":
        return True
    if c.kind == K.INTEGER_LITERAL:
        return [t.spelling for t in c.get_tokens()] == ["0"]
    exprs = [x for x in c.get_children() if x.kind.is_expression()]
    if c.kind == K.INIT_LIST_EXPR:
        return all(is_null(x) for x in exprs)
    if c.kind == K.CALL_EXPR and c.spelling == "function":  # a std::function made in place
        return all(is_null(x) for x in exprs)
    return False


def normal_symbol(name):
    """A variable's symbol as clang and gcc both spell it: gcc marks a name of internal linkage
    with "L" before its length (_ZN3kov12_GLOBAL__N_1L6kStepsE), clang does not."""
    return re.sub(r"L(?=\d)", "", name or "")


def is_assignment(c, target):
    """A binary operator on a hook: "=" yields the hook itself, a comparison or a logical
    operator a bool. In a template the types may be unknown: the operator's token tells (the
    tokens cannot tell in a macro's expansion, the types can)."""
    kind = c.type.get_canonical().kind
    if kind not in (ci.TypeKind.DEPENDENT, ci.TypeKind.UNEXPOSED, ci.TypeKind.INVALID):
        return c.type.get_canonical() == target.type.get_canonical()
    tokens = [t.spelling for t in c.get_tokens()]
    lhs = len(list(target.get_tokens()))
    return lhs < len(tokens) and tokens[lhs] == "="


def arguments(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a not in ("-c", entry["file"]) and not a.startswith(("-fdiagnostics", "-MD", "-MMD")):
            out.append(a)
    return out + ["-Wno-everything"]


def output_of(entry):
    if "output" in entry:
        return entry["output"]
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    return args[args.index("-o") + 1] if "-o" in args else ""


class Walker:
    def __init__(self, src, generated):
        self.src = src
        # Sources the build generates (resource tables) give values too.
        self.ours = (src, generated)
        self.hooks = {}     # key -> (qualified name, file, line)
        # (key, kind, the giving function's file, first and last line, the value's file and
        # line, the use that links it: "var:", "call:" or "ctor:" as below)
        self.assigns = []
        self.seen = set()   # top-level declarations of headers walked already
        self.hook_cache = {}
        # Where a variable is used and where a function is called or named: ("var:" symbol or
        # "call:" USR, file, first line, last line); and the spans that construct a class
        # ("ctor:" qualified name), which run its default member initialisers.
        self.uses = set()

    def key(self, decl):
        decl = decl.canonical
        loc = decl.location
        if loc.file is None:
            return None
        # The name too: the members one macro declares share its place.
        k = (loc.file.name, loc.line, loc.column, decl.spelling)
        if k not in self.hook_cache:
            hook = (decl.kind in (K.FIELD_DECL, K.VAR_DECL) and loc.file.name.startswith(self.src)
                    and decl.semantic_parent is not None
                    and decl.semantic_parent.kind not in FUNCTIONS and is_hook_type(decl.type))
            self.hook_cache[k] = hook
            if hook:
                self.hooks[k] = (qualified(decl), os.path.relpath(loc.file.name, self.src), loc.line)
        return k if self.hook_cache[k] else None

    def add(self, key, kind, where, at):
        """where: the function the value is given in, or the variable whose initial value gives
        it, or the class whose default member initialiser gives it."""
        span, use = (None, 0, 0), ""
        if where is not None and where.kind in (K.STRUCT_DECL, K.CLASS_DECL):
            use = "ctor:" + qualified(where)
        elif where is not None:
            span = (where.extent.start.file.name, where.extent.start.line, where.extent.end.line)
            use = ("var:" + normal_symbol(where.mangled_name) if where.kind == K.VAR_DECL
                   else "call:" + where.get_usr())
        self.assigns.append((key, kind) + span + (at.location.file.name, at.location.line, use))

    def use(self, name, at, first, last):
        if at.file is not None and at.file.name.startswith(self.ours):
            self.uses.add((name, at.file.name, first, last))

    def walk_unit(self, tu):
        for top in tu.cursor.get_children():
            f = top.location.file
            if f is None or not f.name.startswith(self.ours):
                continue
            if not f.name.endswith((".cpp", ".cxx", ".cc")):
                k = (f.name, top.location.line, top.location.column)
                if k in self.seen:
                    continue
                self.seen.add(k)
            self.walk(top, None, None)

    def walk(self, c, function, parent):
        kind = c.kind
        if function is None and (kind in FUNCTIONS and c.is_definition() or kind == K.VAR_DECL):
            function = c
        if kind in (K.STRUCT_DECL, K.CLASS_DECL) and c.is_definition():
            # An implicit constructor's code stands on the class's first line.
            self.use("ctor:" + qualified(c), c.location, c.location.line, c.location.line)
        elif kind == K.CONSTRUCTOR and c.is_definition() and c.semantic_parent is not None:
            self.use("ctor:" + qualified(c.semantic_parent), c.extent.start,
                     c.extent.start.line, c.extent.end.line)
        if kind in (K.FIELD_DECL, K.VAR_DECL):
            key = self.key(c)
            if key is not None:
                init = [x for x in c.get_children() if x.kind.is_expression()]
                if init and not is_null(init[-1]):
                    if kind == K.FIELD_DECL:
                        # Given by every constructor of its class.
                        self.add(key, "initial", None, c)
                        self.add(key, "initial", c.semantic_parent, c)
                    else:
                        self.add(key, "initial", function, c)
        elif kind == K.CONSTRUCTOR and c.is_definition():
            children = list(c.get_children())
            for i, x in enumerate(children[:-1]):
                if x.kind == K.MEMBER_REF and x.referenced is not None:
                    key = self.key(x.referenced)
                    if key is not None and children[i + 1].kind.is_expression() \
                            and not is_null(children[i + 1]):
                        self.add(key, "initialiser", c, x)
        elif kind == K.BINARY_OPERATOR:
            children = list(c.get_children())
            if len(children) == 2:
                target = value_of(children[0])
                if target.kind in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) and target.referenced:
                    key = self.key(target.referenced)
                    # "=" yields the hook itself; a comparison or a logical operator yields a
                    # bool (the tokens cannot tell in a macro's expansion).
                    if key is not None and not is_null(children[1]) and is_assignment(c, target):
                        self.add(key, "assignment", function, c)
        elif kind == K.CALL_EXPR and c.spelling == "operator=":
            children = list(c.get_children())
            if len(children) == 3:
                target = value_of(children[0])
                if target.kind in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) and target.referenced:
                    key = self.key(target.referenced)
                    if key is not None and not is_null(children[2]):
                        self.add(key, "assignment", function, c)
        if kind in (K.DECL_REF_EXPR, K.MEMBER_REF_EXPR, K.CALL_EXPR) and function is not None:
            target = c.referenced
            if target is not None and target.kind == K.VAR_DECL and target.semantic_parent \
                    is not None and target.semantic_parent.kind not in FUNCTIONS:
                self.use("var:" + normal_symbol(target.mangled_name), function.extent.start,
                         function.extent.start.line, function.extent.end.line)
            elif target is not None and target.kind in FUNCTIONS and target.location.file \
                    is not None and target.location.file.name.startswith(self.ours):
                # A call, or a function handed on by address: a function inlined whole into
                # its callers may keep no line of its own, but the call's line stays.
                self.use("call:" + target.get_usr(), c.location, c.location.line,
                         c.location.line)
        if kind == K.CALL_EXPR:
            self.passed(c, function)
        elif kind == K.INIT_LIST_EXPR:
            record = c.type.get_canonical()
            if record.kind != ci.TypeKind.RECORD and parent is not None \
                    and parent.kind == K.RETURN_STMT and function is not None:
                # A braced return value in a template: the function's result type tells.
                record = function.result_type.get_canonical()
            self.aggregate(c, record, function)
        elif kind == K.UNARY_OPERATOR:
            children = list(c.get_children())
            tokens = c.get_tokens()
            first = next(tokens, None)
            if len(children) == 1 and first is not None and first.spelling == "&":
                key = self.ref_key(children[0])
                if key is not None:
                    # Whoever holds the hook's address may write it.
                    self.add(key, "address", function, c)
        for child in c.get_children():
            self.walk(child, function, c)

    def ref_key(self, c):
        if c.kind in (K.MEMBER_REF_EXPR, K.DECL_REF_EXPR) and c.referenced is not None:
            return self.key(c.referenced)
        return None

    def passed(self, c, function):
        """A hook handed to a call as a non-const lvalue reference: the callee may fill it (as
        the binders of library entry points do)."""
        children = [x for x in c.get_children() if x.kind.is_expression()]
        if c.spelling == "operator=" or len(children) < 2:
            return
        callee = c.referenced
        if callee is not None and callee.spelling in ("move", "forward", "as_const", "addressof") \
                and qualified(callee.semantic_parent) == "std":
            return
        params = list(callee.get_arguments()) if callee is not None else []
        # A call through an object or a pointer lists its callee first; a constructor does not.
        args = children if c.kind == K.CALL_EXPR and callee is not None \
            and callee.kind == K.CONSTRUCTOR else children[1:]
        if len(args) > len(params) and params:
            args = args[len(args) - len(params):]
        for i, arg in enumerate(args):
            key = self.ref_key(arg)
            if key is None:
                continue
            if i < len(params):
                t = params[i].type
                if t.kind == ci.TypeKind.LVALUEREFERENCE and t.get_pointee().is_const_qualified():
                    continue
                if t.kind in (ci.TypeKind.RVALUEREFERENCE,):
                    continue
                if t.kind not in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.UNEXPOSED,
                                  ci.TypeKind.DEPENDENT, ci.TypeKind.AUTO):
                    continue
            self.add(key, "reference", function, arg)

    def aggregate(self, c, record, function):
        """Members given by an aggregate's braced list, by position or by designator."""
        record = record.get_declaration()
        if record is None or record.kind not in (K.STRUCT_DECL, K.CLASS_DECL):
            return
        members = list(record.get_children())
        if any(m.kind in (K.CONSTRUCTOR, K.CXX_BASE_SPECIFIER) for m in members):
            return
        fields = [m for m in members if m.kind == K.FIELD_DECL]
        values = [x for x in c.get_children() if x.kind.is_expression()]
        for i, value in enumerate(values):
            inner = list(value.get_children()) if value.kind == K.UNEXPOSED_EXPR else []
            if len(inner) == 2 and inner[0].kind == K.MEMBER_REF and inner[0].referenced:
                field, value = inner[0].referenced, inner[1]
            elif i < len(fields):
                field = fields[i]
            else:
                break
            key = self.key(field)
            if key is not None and not is_null(value):
                self.add(key, "aggregate", function, value)


_walker = None


def parse(job):
    global _walker
    entry, src, generated = job
    if _walker is None:
        _walker = Walker(src, generated)
    w = _walker
    w.hooks, w.assigns, w.uses = {}, [], set()
    try:
        tu = ci.Index.create().parse(entry["file"], args=arguments(entry))
    except ci.TranslationUnitLoadError:
        return {}, [], set(), [f"{entry['file']}: libclang could not load it"]
    errors = [str(d) for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        return {}, [], set(), [f"{entry['file']}: {e}" for e in errors[:3]]
    w.walk_unit(tu)
    return w.hooks, w.assigns, w.uses, []


def live_lines(program):
    """File name -> the source lines that have code in the program's line table. The sequences
    of sections the linker dropped are left at an address outside every section of code."""
    sections = subprocess.run(["readelf", "-SW", program], capture_output=True, text=True,
                              check=True).stdout
    code = []
    for m in re.finditer(r"\]\s+(\S+)\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*X\S*)",
                         sections):
        start = int(m.group(2), 16)
        code.append((start, start + int(m.group(3), 16)))
    dump = subprocess.Popen(["llvm-dwarfdump", "--debug-line", program], stdout=subprocess.PIPE,
                            text=True, errors="replace")
    lines = {}
    dirs, files = {}, {}
    row = re.compile(r"^0x([0-9a-f]{16})\s+(\d+)\s+\d+\s+(\d+)\s")
    include = re.compile(r"^include_directories\[\s*(\d+)\] = \"(.*)\"")
    name = re.compile(r"^file_names\[\s*(\d+)\]:")
    current = None
    sequence = []
    for text in dump.stdout:
        if text.startswith("0x"):
            m = row.match(text)
            if not m:
                continue
            sequence.append((int(m.group(1), 16), int(m.group(2)), int(m.group(3))))
            if "end_sequence" in text:
                start = sequence[0][0]
                if any(a <= start < b for a, b in code):
                    for _, line, file in sequence:
                        path = files.get(file)
                        if path:
                            lines.setdefault(path, set()).add(line)
                sequence = []
        elif text.startswith("debug_line["):
            dirs, files = {}, {}
        elif text.startswith("include_directories["):
            m = include.match(text)
            if m:
                dirs[int(m.group(1))] = m.group(2)
        elif text.startswith("file_names["):
            current = int(name.match(text).group(1))
        elif current is not None and text.lstrip().startswith("name:"):
            files[current] = text.split('"', 1)[1].rsplit('"', 1)[0]
        elif current is not None and text.lstrip().startswith("dir_index:"):
            # Folders are relative to the unit's own (folder 0).
            d = os.path.join(dirs.get(0, ""), dirs.get(int(text.split(":")[1]), ""))
            files[current] = os.path.normpath(os.path.join(d, files.get(current, "")))
            current = None
    dump.wait()
    return lines


def tree_path(path):
    """A file by its place in the tree ("Src/..."), the same for a source and for what the build
    generates, whichever checkout the programs were built from."""
    path = os.path.realpath(path)
    at = path.rfind(os.sep + "Src" + os.sep)
    return path[at + 1:] if at >= 0 else path


def kept_symbols(programs):
    names = set()
    for program in programs:
        out = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True,
                             check=True).stdout
        names.update(normal_symbol(line.split()[-1]) for line in out.splitlines() if line.strip())
    return names


def main():
    allowed_file, src_root, build_dir, programs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    src_root = os.path.realpath(src_root)
    src = os.path.join(src_root, "Src") + os.sep
    generated = os.path.join(os.path.realpath(build_dir), "Src") + os.sep
    started = time.time()
    entries = json.load(open(os.path.join(build_dir, "compile_commands.json")))
    # The libraries' and the programs' own units (the fuzz targets compile some sources again).
    units = [e for e in entries if e["file"].endswith((".cpp", ".cxx"))
             and output_of(e).startswith("Src/")]
    # The unity batches first: they are the longest to parse.
    units.sort(key=lambda e: "Unity" not in e["file"])
    workers = int(os.environ.get("KOV_LINT_JOBS", 0)) or len(os.sched_getaffinity(0))
    hooks, assigns, uses, errors = {}, set(), set(), []
    if os.environ.get("KOV_LINT_LOAD"):
        import pickle
        with open(os.environ["KOV_LINT_LOAD"], "rb") as f:
            hooks, assigns, uses, errors = pickle.load(f)
        units = []
    with multiprocessing.Pool(max(1, min(workers, len(units)))) as pool:
        for h, a, u, e in pool.imap_unordered(parse, [(u, src, generated) for u in units]):
            hooks.update(h)
            assigns.update(a)
            uses.update(u)
            errors += e
    parsed = time.time()
    if os.environ.get("KOV_LINT_SAVE"):  # for working on the check: the parse, kept
        import pickle
        with open(os.environ["KOV_LINT_SAVE"], "wb") as f:
            pickle.dump((hooks, assigns, uses, errors), f)
    if errors:
        print("\n".join(errors))
        print("hooks_assigned: a source did not parse; the check cannot tell")
        return 1

    lines = {}
    for program in programs:
        for path, found in live_lines(program).items():
            lines.setdefault(tree_path(path), set()).update(found)
    if not lines:
        print("hooks_assigned: the programs carry no line tables (build them with -g or -g1)")
        return 1
    symbols = kept_symbols(programs)

    ordered = {path: sorted(found) for path, found in lines.items()}
    real = {}

    def live(file, first, last):
        if not file:
            return False
        if file not in real:
            real[file] = ordered.get(tree_path(file), [])
        found = real[file]
        i = bisect.bisect_left(found, first)
        return i < len(found) and found[i] <= last

    users = {}
    for name, file, first, last in uses:
        users.setdefault(name, []).append((file, first, last))

    filled = set()
    for key, kind, file, first, last, at_file, at_line, use in assigns:
        if key in filled:
            continue
        if live(file, first, last) or live(at_file, at_line, at_line) \
                or use.startswith("var:") and use[4:] in symbols \
                or any(live(*user) for user in users.get(use, ())):
            # The function that gives the value has code in a program, or is called (or named)
            # where a program has code; a constant initial value has no code, so its variable
            # is kept or used by such a function; a default member initialiser's class is
            # constructed there.
            filled.add(key)
    checked = time.time()

    by_name = {}
    for key, (name, path, line) in hooks.items():
        by_name.setdefault(name, []).append((path, line, key))
    unfilled = {name: places for name, places in by_name.items()
                if not any(k in filled for _, _, k in places)}
    assigned_somewhere = {a[0] for a in assigns}

    allowed = {}
    with open(allowed_file, encoding="utf-8") as f:
        for line in f:
            # The name ends at two spaces or more: names of unnamed namespaces hold one.
            m = re.match(r"hook\s+(.+?)(?:\s{2,}(.*\S))?\s*$", line)
            if m:
                allowed[m.group(1)] = m.group(2) or ""

    failures = []
    for name, places in sorted(unfilled.items()):
        if name in allowed:
            continue
        path, line, key = sorted(places)[0]
        why = ("assigned only in code no program links" if key in assigned_somewhere
               else "assigned nowhere in Src")
        failures.append(f"{path}:{line}: {name} is {why} (fill it, or list it with its reason "
                        f"in {allowed_file})")
    failures += [f"{allowed_file}: hook {name} is listed without a reason"
                 for name, reason in sorted(allowed.items()) if not reason]
    failures += [f"{allowed_file}: hook {name} is filled by a program now: take it off the list"
                 for name in sorted(allowed) if name in by_name and name not in unfilled]
    failures += [f"{allowed_file}: hook {name} is declared nowhere in Src"
                 for name in sorted(allowed) if name not in by_name]
    for line in failures:
        print(line)
    print(f"hooks_assigned: {len(by_name)} hooks in {len(units)} units, {len(unfilled)} unfilled; "
          f"parse {parsed - started:.0f} s, line tables {checked - parsed:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
