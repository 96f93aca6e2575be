// XdgMimeIcons - the desktop's icons of file types: the shared MIME database's globs and the
// icon theme's PNG files.
//
// A file type's icon is found the freedesktop way: the extension's MIME type from the "globs2"
// (else "globs") files of every "mime" folder of the XDG data folders, its icon name (the
// "icons" file, else the type with "/" made "-"), then its generic icon name ("generic-icons",
// else the media type's "-x-generic"), looked up in the current icon theme, the themes it
// inherits and "hicolor" last. Only PNG icons count (SVG-only icons are skipped: there is no
// SVG renderer here). The readers take any bytes: damaged lines are skipped, counts and sizes
// are capped. The lookup reads the folders once, on first use, and is then safe on any thread.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kov {

// The globs of the MIME databases, by file-name pattern.
class TMimeGlobTable {
public:
    // Adds the entries of a "globs2" file (weight:type:glob[:flags]) or a "globs" file
    // (type:glob, weight 50). Lines that are no such entry are skipped. "__NOGLOBS__" as a
    // glob removes what files added before (of lower priority) gave its type.
    void AddGlobsText(std::string_view text, bool globs2);
    // The MIME type of the name: the match of the highest weight (then the longest pattern);
    // empty when none matches.
    std::string TypeOf(std::string_view fileName) const;
    size_t Count() const { return FSuffixes.size() + FExactSuffixes.size() + FPatterns.size(); }

private:
    struct TGlob {
        std::string Type;
        std::string Pattern;  // case-folded unless CaseSensitive
        int32_t Weight = 50;
        bool CaseSensitive = false;
    };
    void Add(TGlob glob);
    void RemoveType(const std::string& type);
    // "*.ext" globs by "ext" (case-folded, and as written for case-sensitive ones); every other
    // glob is matched as a pattern.
    std::unordered_map<std::string, std::vector<TGlob>> FSuffixes, FExactSuffixes;
    std::vector<TGlob> FPatterns;
};

// The "type:name" lines of the "icons" and "generic-icons" files into names (earlier entries
// win).
void ParseMimeIconNames(std::string_view text, std::unordered_map<std::string, std::string>& names);

// What an icon theme's "index.theme" says.
struct TIconThemeDir {
    std::string Path;     // relative to the theme's folder
    int32_t Size = 0;     // nominal size in pixels
    int32_t Scale = 1;
    bool Scalable = false;
};
struct TIconThemeIndex {
    bool Valid = false;  // an "Icon Theme" section was there
    std::vector<std::string> Inherits;
    std::vector<TIconThemeDir> Dirs;  // the directories listed and described
};
// Reads an "index.theme" text: "Inherits" and "Directories" of the "Icon Theme" section and
// each listed directory's "Size", "Scale" and "Type". Directories without a valid size are
// dropped; at most kMaxIconThemeDirs are kept.
TIconThemeIndex ParseIconThemeIndex(std::string_view text);
constexpr size_t kMaxIconThemeDirs = 2048;

// One PNG file of an icon at a nominal size.
struct TThemeIconFile {
    int32_t Size = 0;  // pixels (nominal size x scale)
    UnicodeString Path;
};

// The icon location of a file type by its extension (with its dot): the path of the theme's
// PNG icon of the type, its largest size up to 256 pixels; empty when the MIME database or
// the themes know no icon for it. The base seam's FileTypeIcon of the file-type lookup, as the
// programs install it.
UnicodeString XdgFileTypeIconLocation(const UnicodeString& extension);
// For a location XdgFileTypeIconLocation gave: the PNG file of the same icon that best fits
// size (the smallest at least that large, else the largest); location itself for any other.
UnicodeString XdgThemeIconFileFor(const UnicodeString& location, int32_t size);
// Reads the environment and the folders again at the next lookup (XDG_DATA_HOME,
// XDG_DATA_DIRS, XDG_CONFIG_HOME's GTK settings, HOME), and clears the file-type lookup's
// cache. For tests and settings changes.
void ResetXdgTypeIcons();

}  // namespace kov
