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

# The keys moved into the document library so far, by the part of the document they belong to.
SHOW_KEYS = ["opt_slidescount", "opt_synchpos", "opt_scr_width", "opt_scr_height", "opt_repeat",
             "opt_scr_full", "opt_syncmode", "opt_scr_unsharpamount", "opt_pausewheninactive",
             "opt_manualshow", "opt_fcp", "opt_scr_hidercolor", "opt_logo", "opt_logo_fn",
             "opt_exefn", "bstyle", "bcolor", "bcolorStyle", "bfn", "bsize", "minorversion",
             "Pers_EndAction", "PathToButtons"]
# Text objects, the keyframe numbers every object shares, the show's default comment text.
TEXT_KEYS = ["Text", "FontName", "FontStyle", "Rasterize", "Opacity", "Angle", "Zoom",
             "Comment_DefText"]
# Pictures, clips and the slides' own keys.
MEDIA_KEYS = []
# Transition blocks and the effect lists.
TRANSITION_KEYS = []
KEYS = SHOW_KEYS + TEXT_KEYS + MEDIA_KEYS + TRANSITION_KEYS
ALLOWED = ("Src/Kov/Document/", "Src/Kov/OldFormats/")
# Other formats that spell a key as the show document does for data of their own: a literal of
# that key in that file is the other format's, not a second reader of the show document. Each
# with the reason; an entry that no longer matches anything fails the check too.
SHOW_OWN_FORMATS = {
    ("Src/Kov/Styles/qxKOVStyleStorage.cpp", "minorversion"):
        "the style store's index entries and template elements carry their own version",
    ("Src/Kov/Styles/qxStyleThemes.cpp", "minorversion"):
        "the version of a themes document",
    ("Src/Kov/StyleWindows/ThemeEditorDialog.cpp", "minorversion"):
        "the version of a themes document",
    ("Src/Kov/TransitionEditor/kovEffectFiles.cpp", "minorversion"):
        "a transition catalogue entry's own version",
    ("Src/Kov/TransitionEditor/kovEffectHelper3Rows.cpp", "minorversion"):
        "a transition catalogue entry's own version",
}
TEXT_OWN_FORMATS = {
    ("Src/Kov/ObjectEditor/qxKovObjectPropList.cpp", "Opacity"):
        "the default caption of the Animation tab's opacity group (a translation)",
    ("Src/Kov/ObjectEditor/qxKovObjectPropList.cpp", "Zoom"):
        "the default caption of the Animation tab's scale group (a translation)",
    ("Src/Kov/Objects/qxKovObjectProps.cpp", "Opacity"):
        "a parameter's name in modifier expressions and a keyframe group's name",
    ("Src/Kov/Objects/qxKovObjectProps.cpp", "Angle"):
        "a parameter's name in modifier expressions and a keyframe group's name",
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "FontName"):
        "the program settings' default text parameters (DefTextParams) keep a font of their own",
    ("Src/Kov/Project/Edit/qxKovSlideViewIni.cpp", "FontStyle"):
        "the program settings' default text parameters keep the style as a number of bits",
    ("Src/Kov/Project/qxTemplateIniUtils.cpp", "Text"):
        "the name of a kind of a style template's keys",
    ("Src/Kov/ProjectDialogs/KovShadowFrame.cpp", "Opacity"):
        "a row of the shadow options, over the shadow store's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowFrame.cpp", "Angle"):
        "a row of the shadow options, over the shadow store's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "Opacity"):
        "the shadow store's and the shadow presets file's own keys",
    ("Src/Kov/ProjectDialogs/KovShadowStore.cpp", "Angle"):
        "the shadow store's and the shadow presets file's own keys",
    ("Src/Kov/ProjectDialogs/KovTextFontFrame.cpp", "Text"):
        "the default of a sample text's translation",
    ("Src/Kov/StyleWindows/StylePageHelper.cpp", "Text"):
        "the comment among a style page's option values (its own store, quoted text)",
    ("Src/Kov/StyleWindows/StylePageItems.cpp", "Text"):
        "the comment among a style page's option values (its own store, quoted text)",
    ("Src/Kov/StyleWindows/StylePageThemeProps.cpp", "Text"):
        "the comment among a style page's option values (its own store, quoted text)",
    ("Src/Kov/TextEditors/TextAnimation/qxTextTransformDialog.cpp", "Zoom"):
        "a frame child's name",
    ("Src/Kov/TransitionEditor/kovEffectOptItems.cpp", "Angle"):
        "the caption of a transition option row (a translation)",
    ("Src/Text/Animation/qxTextTransformUtils.cpp", "Opacity"):
        "a parameter's name in the text animation's own settings (the text library, below the "
        "document library)",
    ("Src/Text/Animation/qxTextTransformUtils.cpp", "Zoom"):
        "a parameter's name in the text animation's own settings (the text library, below the "
        "document library)",
    ("Src/Text/Vector/qxParamText.cpp", "FontName"):
        "the text library measures a text block's run (font, style, text) for rescaling; it is "
        "below the document library",
    ("Src/Text/Vector/qxParamText.cpp", "FontStyle"):
        "the text library measures a text block's run (font, style, text) for rescaling; it is "
        "below the document library",
    ("Src/Text/Vector/qxParamText.cpp", "Text"):
        "the text library measures a text block's run (font, style, text) for rescaling; it is "
        "below the document library",
    ("Src/Text/Vector/qxTextImage.cpp", "Text"):
        "the prefix of a text picture's name, the text library's own format",
    ("Src/Text/Vector/qxTextProducer2.cpp", "Text"):
        "the text library's placeholder text, not a key",
}
MEDIA_OWN_FORMATS = {
}
TRANSITION_OWN_FORMATS = {
}
OWN_FORMATS = {**SHOW_OWN_FORMATS, **TEXT_OWN_FORMATS, **MEDIA_OWN_FORMATS,
               **TRANSITION_OWN_FORMATS}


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
    used = set()
    for name in files:
        if name.startswith(ALLOWED):
            continue
        for number, line, code in code_lines(read(root, name)):
            for m in literal.finditer(code):
                if (name, m.group(1)) in OWN_FORMATS:
                    used.add((name, m.group(1)))
                else:
                    found.append(f"{name}:{number}: {line.strip()}")
                    break
    for f in found:
        print(f)
    stale = [f"{name}: {key}" for name, key in OWN_FORMATS if (name, key) not in used]
    for s in stale:
        print(f"no literal of another format's key any more (drop it from OWN_FORMATS): {s}")
    if found:
        print(f"{len(found)} literal(s) of document keys outside the document library")
    return 1 if found or stale else 0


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
