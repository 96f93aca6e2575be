#!/usr/bin/env python3
# The map of the libraries (docs/libraries.md) tells the truth about their links: each library's
# row and its place in the drawing give the level its links make and the libraries it links
# (the kov_ libraries of its target_link_libraries), no library links one it includes no header
# of, and a library links another for a single header only where ONE_HEADER below says why that
# header is the other library's own piece. Lists each fault and fails when there is one.
#   library_map.py ROOT                the check
#   library_map.py ROOT --one-header   a report: every link for a single header, with the files
#                                      that include it
import collections
import os
import re
import sys

# Links for a single header, each with the reason the header belongs where it is. A helper that
# needs only libraries below its own and that its library does not use itself moves down instead
# (as the dialog filters, file masks and file-name helpers went to base and the show's display
# size to the show library).
ONE_HEADER = {
    ("export", "winProcessUtils.h"): "the encoder processes start through the services' process starts",
    ("filelist", "ProgramTypes.h"): "the program object (its dark appearance)",
    ("oldformats", "qxAudioSource.h"): "the sound lengths of the oldest layouts, from the media decoders",
    ("oldformats", "qyScreen.h"): "the screen the oldest layouts were laid out for",
    ("oldformats", "ButtonGenerator2.h"): "the sizes of the scene's button generator",
    ("player", "KovProjectConverter1.h"): "the old-layout converter the player installs at start-up",
    ("project", "qxKovObjectProps.h"): "the slide objects' property model",
    ("projectdialogs", "CurvesData.h"): "the scene's shadow curves, which the shadow store edits",
    ("projectdialogs", "winShellExecUtils.h"): "the services' shell (opening links and folders)",
    ("projectdialogs", "CustomNavBar.h"): "the show's navigation bar, drawn on the bar page",
    ("projectdialogs", "VumExifIPTC.h"): "the photo metadata the text library's macros read too",
    ("projectdialogs", "qxKovAudioList.h"): "the soundtrack playlist of the timeline library (the Music page)",
    ("publish", "ConvertAudioTracksToAnyCodec2.h"): "the export's soundtrack (MP3 of a published show)",
    ("publish", "ColorGradeGenerator.h"): "the scene's colour tables a published show carries",
    ("shell", "qxButtonGenerator.h"): "the scene's button presets, loaded at start-up",
    ("slidelist", "qxKovFileAccessor2.h"): "the file access of the thumbnails' slides",
    ("slidelist", "qxKovSource2.h"): "the show source the thumbnails draw from",
    ("soundtrack", "qxKovPathMacros.h"): "the path macros of the clips' files",
    ("soundtrack", "qxCompositeClasses.h"): "the media library's mix descriptions",
    ("studio", "BuildExecutable.h"): "publishing, the publish library's whole business",
    ("studio", "qxFrameShowViewer.h"): "the show viewer (the show library's Viewer)",
    ("texteditors", "qxKovObjectProps.h"): "the slide objects' property model",
    ("texteditors", "KovLangTexts.h"): "the project library's language texts",
    ("texteditors", "qxPresetStore.h"): "the text animation presets of the transitions library's preset store",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def libraries(root):
    """name (without kov_) -> folder relative to root, and name -> set of linked names."""
    folders, links = {}, {}
    for d, _, files in os.walk(os.path.join(root, "Src")):
        if "CMakeLists.txt" not in files:
            continue
        text = re.sub(r"#.*", "", read(os.path.join(d, "CMakeLists.txt")))
        m = re.search(r"kov_library\(kov_(\w+)", text)
        if not m:
            continue
        name = m.group(1)
        folders[name] = os.path.relpath(d, root)
        links[name] = set()
        for call in re.finditer(r"target_link_libraries\(\s*kov_(\w+)([^)]*)\)", text, re.S):
            if call.group(1) == name:
                links[name] |= {w[4:] for w in call.group(2).split() if w.startswith("kov_")}
    return folders, links


def library_of(rel, folders):
    best = None
    for name, folder in folders.items():
        if rel.startswith(folder + "/") and (best is None or len(folder) > len(folders[best])):
            best = name
    return best


def includes(root, folders, links):
    """(library, linked library) -> {header: [files of the library that include it]}."""
    headers = collections.defaultdict(list)
    sources = collections.defaultdict(list)
    for d, _, files in os.walk(os.path.join(root, "Src")):
        for f in files:
            rel = os.path.relpath(os.path.join(d, f), root)
            lib = library_of(rel, folders)
            if f.endswith(".h"):
                headers[f].append((rel, lib))
            if lib and f.endswith((".h", ".cpp")):
                sources[lib].append(rel)
    used = collections.defaultdict(lambda: collections.defaultdict(list))
    for lib, files in sources.items():
        for rel in sorted(files):
            for inc in INCLUDE.findall(read(os.path.join(root, rel))):
                found = [(h, l) for h, l in headers.get(os.path.basename(inc), [])
                         if h == inc or h.endswith("/" + inc)]
                if not found or any(l == lib for _, l in found):
                    continue
                # A name two libraries hold is taken from the one linked.
                linked = [(h, l) for h, l in found if l in links[lib]]
                for h, l in (linked or found)[:1]:
                    used[(lib, l)][h].append(rel)
    return used


def levels(links):
    level = {}

    def of(name):
        if name not in level:
            level[name] = 1 + max((of(n) for n in links.get(name, ())), default=-1)
        return level[name]

    for name in links:
        of(name)
    return level


def map_faults(root, links, level):
    text = read(os.path.join(root, "docs", "libraries.md"))
    faults = []
    rows = {}
    for m in re.finditer(r"^\| (\d+) \| (\w+) \| `([^`]+)` \|[^|]*\| ([^|]*) \|$", text, re.M):
        rows[m.group(2)] = (int(m.group(1)), {w.strip() for w in m.group(4).split(",")})
    drawn = {}
    block = re.search(r"```\n(.*?)```", text, re.S)
    for line in block.group(1).splitlines() if block else []:
        m = re.match(r"\s*(\d+)\s+(.*)", line)
        if m:
            for name in m.group(2).split():
                drawn[name] = int(m.group(1))
    for name in sorted(links):
        if name not in rows:
            faults.append(f"docs/libraries.md: no row for {name}")
            continue
        row_level, may_use = rows[name]
        may_use &= set(links)
        if row_level != level[name]:
            faults.append(f"docs/libraries.md: {name} is at level {level[name]}, its row says {row_level}")
        if drawn.get(name) != level[name]:
            faults.append(f"docs/libraries.md: {name} is at level {level[name]}, the drawing says {drawn.get(name)}")
        if may_use != links[name]:
            more = ", ".join(sorted(links[name] - may_use))
            fewer = ", ".join(sorted(may_use - links[name]))
            faults.append(f"docs/libraries.md: {name}'s row"
                          + (f" leaves out {more}" if more else "")
                          + (" and" if more and fewer else "")
                          + (f" names {fewer}, which it does not link" if fewer else ""))
    return faults


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    folders, links = libraries(root)
    used = includes(root, folders, links)
    one = {}
    faults = []
    for lib in sorted(links):
        for other in sorted(links[lib]):
            headers = used.get((lib, other), {})
            if not headers:
                faults.append(f"{folders[lib]}: links kov_{other} and includes no header of it")
            elif len(headers) == 1:
                (header, files), = headers.items()
                one[(lib, os.path.basename(header))] = (other, header, files)
    if "--one-header" in sys.argv:
        for (lib, name), (other, header, files) in sorted(one.items()):
            print(f"{lib} -> {other}: {header} ({', '.join(files)})")
        print(f"{len(one)} links for a single header")
        return 0
    for key, (other, header, files) in sorted(one.items()):
        if key not in ONE_HEADER:
            faults.append(f"{folders[key[0]]}: links kov_{other} for {header} alone ({', '.join(files)}):"
                          " move the module down to the lowest library that has what it needs, or"
                          " say in library_map.py why it belongs where it is")
    for key in sorted(set(ONE_HEADER) - set(one)):
        faults.append(f"library_map.py: {key[0]} no longer links a library for {key[1]} alone:"
                      " drop it from ONE_HEADER")
    faults += map_faults(root, links, levels(links))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
