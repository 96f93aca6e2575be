#!/usr/bin/env python3
# The slide times of a show ("Times": the slide count and each slide's end) are read by its
# loader and travel as values from there (a show model, its TShowTimes, the editor's slides):
# a source file of Src that reads or writes them through the document library's readers or keys
# ReadSlideCount, ReadSlideEnd, ReadShowLength, DocKey::SlidesCount or DocKey::SlideEnd is a
# second reader that can take a show differently from its loader, unless it is the library
# itself, an old-layout converter or one of the loaders and writers listed below, each with the
# reason. Fails on such a file, and on a listed one that no longer names them.
#   slide_times_readers.py ROOT
import re
import subprocess
import sys

NAMES = re.compile(r"\b(?:ReadSlideCount|ReadSlideEnd|ReadShowLength)\s*\(|"
                   r"\bDocKey::(?:SlidesCount|SlideEnd)\b")
LIBRARIES = ("Src/Kov/Document/", "Src/Kov/OldFormats/")
LOADERS_AND_WRITERS = {
    "Src/Kov/Project/KovSlides.cpp":
        "the editor's loader and writer of \"Times\" (its slide list: ReadTimes, WriteTimes)",
    "Src/Kov/Project/KovUndo.cpp":
        "the editor's undo counts the slides of the snapshots it wrote itself",
    "Src/Kov/Project/KovProjectFile.cpp":
        "the project's saver writes the slides' times (WriteSlideTimes)",
    "Src/Kov/Styles/qxWizardBuilder.cpp":
        "the style builder writes a new document's \"Times\"",
    "Src/Kov/TransitionEditor/kovEffectFiles.cpp":
        "the transition editor writes its preview documents' \"Times\"",
    "Src/Kov/Project/Edit/KovProjectUtils.cpp":
        "the one-slide previews are written with their times",
    "Src/Kov/Studio/KovEncoderOptionsFrame.cpp":
        "the encoder options write the one-slide document of a clip",
    "Src/Kov/StyleWindows/StylesDialogApply.cpp":
        "the style dialog rewrites the last end time of the style document it built",
    "Src/Kov/Transitions/qxKovEffectData.cpp":
        "a transition catalogue over a document its owner writes counts its slides at each use "
        "(over an opened show it is given the loader's count)",
    "Src/Kov/Project/GetProjFiles.cpp":
        "the file collector of documents no loader checked (written or opened unchecked: the "
        "saver's extras, backups, the media check, templates); an opened show's goes by its model",
}


def sources(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "Src/*.cpp", "Src/*.h"],
                         capture_output=True, text=True, check=True).stdout
    return [name for name in out.split() if not name.startswith(LIBRARIES)]


def main():
    if len(sys.argv) != 2:
        print(__doc__ or "usage: slide_times_readers.py ROOT", file=sys.stderr)
        return 2
    root = sys.argv[1]
    failures = []
    named = set()
    for name in sources(root):
        with open(root + "/" + name, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        for number, line in enumerate(lines, 1):
            code = line.split("//", 1)[0]
            if not NAMES.search(code):
                continue
            named.add(name)
            if name not in LOADERS_AND_WRITERS:
                failures.append(f"{name}:{number}: reads the slide times itself: "
                                f"{line.strip()}")
    for name in sorted(set(LOADERS_AND_WRITERS) - named):
        failures.append(f"{name}: listed as a loader or writer of \"Times\" but names none "
                        f"of its readers or keys: drop it from the list")
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} finding(s): take the slide times from the caller (a show "
              f"model, TShowTimes, SlideTimesOf) instead")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
