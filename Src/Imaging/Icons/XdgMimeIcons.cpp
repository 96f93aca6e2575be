// XdgMimeIcons - the desktop's icons of file types: the shared MIME database's globs and the
// icon theme's PNG files.
#include "XdgMimeIcons.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include "winFileUtils.h"
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace kov {

namespace {

// Caps on what the desktop's files may make us read and keep.
constexpr size_t kMaxMimeFileBytes = size_t(8) << 20;
constexpr size_t kMaxThemeIndexBytes = size_t(1) << 20;
constexpr size_t kMaxSettingsBytes = size_t(1) << 20;
constexpr size_t kMaxMimeGlobs = 65536;
constexpr size_t kMaxThemeIcons = 200000;  // PNG files indexed per theme
constexpr size_t kMaxThemeChain = 16;      // themes and the themes they inherit
// A larger Size is refused by ParseSmallInt and leaves the directory without a size, which drops
// it. With Scale at most 16, Size * Scale stays within 65536.
constexpr int32_t kMaxIconThemeSize = 4096;
// The size a type's location names: large enough to scale down well, small enough to load fast.
constexpr int32_t kLocationIconSize = 256;

constexpr char kNoGlobs[] = "__NOGLOBS__";

// The result is a view into the caller's text, so it must not outlive that text. Taking off '\r'
// lets files with CRLF line ends parse alike.
std::string_view TrimAscii(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Calls line for each line of text (without its line break).
template <class F>
void ForEachLine(std::string_view text, F&& line)
{
    // A final line break yields no extra empty line: "a\n\nb\n" gives "a", "" and "b".
    while (!text.empty()) {
        const size_t end = text.find('\n');
        line(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Patterns and file names must both go through this same folding, or the case-insensitive globs
// would stop matching.
std::string FoldUtf8(std::string_view s)
{
    const UnicodeString u = FromOsText(s);
    return ToOsText(FoldCasePart(u, 1, int32_t(u.size())));
}

bool HasWildcard(std::string_view s)
{
    return s.find_first_of("*?[") != std::string_view::npos;
}

// On failure value is left untouched, so callers keep the default they set before. Signs, inner
// blanks and empty text fail.
bool ParseSmallInt(std::string_view s, int32_t& value, int32_t max)
{
    s = TrimAscii(s);
    // Nine digits make at most 999999999, which fits int32_t, so the sum below cannot overflow
    // before it is compared with max.
    if (s.empty() || s.size() > 9)
        return false;
    int32_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v > max)
        return false;
    value = v;
    return true;
}

// The whole of a regular file of at most cap bytes; false for anything else (folders, FIFOs,
// devices, larger files): those are never opened for reading in a way that could block.
bool ReadSmallFile(const std::string& path, size_t cap, std::string& out)
{
    // With O_NONBLOCK, opening a FIFO that has no writer returns at once. The type and size are
    // then checked on the open descriptor, so the file that was checked is also the one that is
    // read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              uint64_t(st.st_size) <= cap;
    if (ok) {
        out.assign(size_t(st.st_size), '\0');
        size_t got = 0;
        // read may deliver less than was asked for, hence the loop. If the file has shrunk since
        // fstat, the loop ends early and the resize drops the zero-filled rest; bytes added since
        // then are not read.
        while (got < out.size()) {
            const ssize_t n = read(fd, out.data() + got, out.size() - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        out.resize(got);
    }
    close(fd);
    return ok;
}

// An empty value also gives the fallback, as its first character is the terminator. Callers pass
// "" as the fallback where they test for a missing folder themselves.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* v = std::getenv(name);
    // Relative values are ignored, as the XDG rules say.
    return v && v[0] == '/' ? std::string(v) : fallback;
}

}  // namespace

// ---- Globs ----

void TMimeGlobTable::AddGlobsText(std::string_view text, bool globs2)
{
    // A later file of a folder of higher priority replaces what lower ones gave its types.
    ForEachLine(text, [&](std::string_view line) {
        line = TrimAscii(line);
        if (line.empty() || line[0] == '#' || Count() >= kMaxMimeGlobs)
            return;
        TGlob glob;
        // A globs2 line starts with a weight and may end with flags: "50:text/x-csrc:*.c:cs" gives
        // weight 50, type "text/x-csrc", pattern "*.c" and flags "cs". A globs line has only type
        // and pattern, so the weight keeps TGlob's default.
        if (globs2) {
            const size_t a = line.find(':');
            if (a == std::string_view::npos || !ParseSmallInt(line.substr(0, a), glob.Weight, 100))
                return;
            line.remove_prefix(a + 1);
        }
        const size_t b = line.find(':');
        if (b == std::string_view::npos || b == 0)
            return;
        glob.Type = std::string(line.substr(0, b));
        std::string_view rest = line.substr(b + 1);
        std::string_view flags;
        if (globs2) {
            const size_t c = rest.find(':');
            if (c != std::string_view::npos) {
                flags = rest.substr(c + 1);
                rest = rest.substr(0, c);
            }
        }
        if (rest.empty())
            return;
        // This marker withdraws the globs the type has so far, from earlier files and from earlier
        // lines of this one. It works only because folders of lower priority are added first;
        // globs that follow the marker still count.
        if (rest == kNoGlobs) {
            RemoveType(glob.Type);
            return;
        }
        if (glob.Type.find('/') == std::string::npos)
            return;
        // The flags are a comma-separated list. The <= lets empty flags run once with an empty
        // piece, and substr at the very end is still valid; for "cs", p goes from 0 to 3 and the
        // loop ends.
        for (size_t p = 0; p <= flags.size();) {
            size_t e = flags.find(',', p);
            if (e == std::string_view::npos)
                e = flags.size();
            if (flags.substr(p, e - p) == "cs")
                glob.CaseSensitive = true;
            p = e + 1;
        }
        glob.Pattern = glob.CaseSensitive ? std::string(rest) : FoldUtf8(rest);
        Add(std::move(glob));
    });
}

void TMimeGlobTable::Add(TGlob glob)
{
    // Plain "*.suffix" globs go into hash tables keyed by the text after "*.", so "*.tar.gz" is
    // found under "tar.gz" without trying each pattern. All others, a bare "*." among them, are
    // matched one by one with fnmatch.
    const std::string_view p = glob.Pattern;
    if (p.size() > 2 && p[0] == '*' && p[1] == '.' && !HasWildcard(p.substr(2))) {
        auto& table = glob.CaseSensitive ? FExactSuffixes : FSuffixes;
        // p points into glob.Pattern, so the key has to be copied out before push_back moves the
        // glob away.
        table[std::string(p.substr(2))].push_back(std::move(glob));
        return;
    }
    FPatterns.push_back(std::move(glob));
}

void TMimeGlobTable::RemoveType(const std::string& type)
{
    auto drop = [&](std::vector<TGlob>& v) {
        v.erase(std::remove_if(v.begin(), v.end(), [&](const TGlob& g) { return g.Type == type; }),
                v.end());
    };
    for (auto* table : {&FSuffixes, &FExactSuffixes})
        for (auto it = table->begin(); it != table->end();) {
            drop(it->second);
            // A suffix left without globs is erased as well. erase returns the next valid
            // iterator; advancing the erased one would be undefined.
            it = it->second.empty() ? table->erase(it) : std::next(it);
        }
    drop(FPatterns);
}

// Gathers candidates from the two suffix tables and the pattern list and returns the type of the
// best one, or an empty string if nothing matches.
std::string TMimeGlobTable::TypeOf(std::string_view fileName) const
{
    const std::string folded = FoldUtf8(fileName);
    const TGlob* best = nullptr;
    auto consider = [&](const TGlob& g) {
        // The higher weight wins, then the longer pattern; on a full tie the glob seen first
        // stays, so case-sensitive suffixes come before folded ones and both before wildcards. For
        // "x.tar.gz" at equal weights, "*.tar.gz" (8 characters) beats "*.gz" (4).
        if (!best || g.Weight > best->Weight ||
            (g.Weight == best->Weight && g.Pattern.size() > best->Pattern.size()))
            best = &g;
    };
    // Every suffix after a dot may be a "*.suffix" glob.
    for (size_t dot = fileName.find('.'); dot != std::string_view::npos;
         dot = fileName.find('.', dot + 1)) {
        if (auto it = FExactSuffixes.find(std::string(fileName.substr(dot + 1)));
            it != FExactSuffixes.end())
            for (const TGlob& g : it->second)
                consider(g);
    }
    for (size_t dot = folded.find('.'); dot != std::string::npos; dot = folded.find('.', dot + 1)) {
        if (auto it = FSuffixes.find(folded.substr(dot + 1)); it != FSuffixes.end())
            for (const TGlob& g : it->second)
                consider(g);
    }
    const std::string exact(fileName);
    // A folded pattern is matched against the folded name, a case-sensitive one against the name
    // as given.
    for (const TGlob& g : FPatterns)
        if (fnmatch(g.Pattern.c_str(), g.CaseSensitive ? exact.c_str() : folded.c_str(), 0) == 0)
            consider(g);
    return best ? best->Type : std::string();
}

void ParseMimeIconNames(std::string_view text, std::unordered_map<std::string, std::string>& names)
{
    ForEachLine(text, [&](std::string_view line) {
        line = TrimAscii(line);
        if (line.empty() || line[0] == '#' || names.size() >= kMaxMimeGlobs)
            return;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0 || colon + 1 == line.size())
            return;
        // emplace keeps the first name a type gets, so texts must be passed from the highest
        // priority down, the reverse of the order AddGlobsText needs.
        names.emplace(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
    });
}

// ---- index.theme ----

TIconThemeIndex ParseIconThemeIndex(std::string_view text)
{
    TIconThemeIndex index;
    std::string section;
    // The listed directories and the section keys are collected apart and joined at the end,
    // because a section may stand before or after the list that names it.
    std::vector<std::string> listed;
    struct TDirKeys {
        int32_t Size = 0, Scale = 1;
        bool Scalable = false, Seen = false;
    };
    std::unordered_map<std::string, TDirKeys> keys;
    auto splitList = [](std::string_view v, std::vector<std::string>& out) {
        while (!v.empty() && out.size() < kMaxIconThemeDirs) {
            const size_t comma = v.find(',');
            const std::string_view item = TrimAscii(v.substr(0, comma));
            if (!item.empty())
                out.emplace_back(item);
            if (comma == std::string_view::npos)
                break;
            v.remove_prefix(comma + 1);
        }
    };
    ForEachLine(text, [&](std::string_view line) {
        line = TrimAscii(line);
        if (line.empty() || line[0] == '#')
            return;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // A header without its ']' leaves section empty, and the key lines below it are then
            // skipped up to the next header.
            section = close == std::string_view::npos ? std::string()
                                                      : std::string(line.substr(1, close - 1));
            if (section == "Icon Theme")
                index.Valid = true;
            return;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || section.empty())
            return;
        const std::string_view key = TrimAscii(line.substr(0, eq));
        const std::string_view value = TrimAscii(line.substr(eq + 1));
        if (section == "Icon Theme") {
            // Only the first list that yields an entry counts; a repeated key does not add to it.
            if (key == "Inherits" && index.Inherits.empty())
                splitList(value, index.Inherits);
            else if (key == "Directories" && listed.empty())
                splitList(value, listed);
            return;
        }
        // At the cap new sections are refused, while those already known still take their keys.
        if (keys.size() >= kMaxIconThemeDirs && !keys.count(section))
            return;
        TDirKeys& k = keys[section];
        k.Seen = true;
        if (key == "Size")
            ParseSmallInt(value, k.Size, kMaxIconThemeSize);
        else if (key == "Scale")
            ParseSmallInt(value, k.Scale, 16);
        else if (key == "Type")
            k.Scalable = value == "Scalable";
    });
    // A directory listed twice is taken once, since otherwise its PNG files would be indexed
    // twice. dir[0] is valid because splitList leaves out empty items.
    std::set<std::string> taken;
    for (const std::string& dir : listed) {
        auto it = keys.find(dir);
        // A directory needs its section and a size; ".." would leave the theme's folder.
        if (it == keys.end() || it->second.Size <= 0 || it->second.Scale <= 0 ||
            dir.find("..") != std::string::npos || dir[0] == '/' || !taken.insert(dir).second)
            continue;
        index.Dirs.push_back({dir, it->second.Size, it->second.Scale, it->second.Scalable});
    }
    return index;
}

// ---- The lookup ----

namespace {

using TThemeIcons = std::unordered_map<std::string, std::vector<TThemeIconFile>>;

struct TXdgTypeIconData {
    TMimeGlobTable Globs;
    std::unordered_map<std::string, std::string> IconNames, GenericNames;
    std::vector<TThemeIcons> Themes;  // the current theme, what it inherits, hicolor
    // Keyed by the folded extension. Empty answers are kept too, so an extension without an icon
    // is searched for only once.
    std::unordered_map<std::string, UnicodeString> ByExtension;
    // Keyed by the path FindThemeIcon returned, with the files of that icon in all sizes its theme
    // has; XdgThemeIconFileFor picks from them.
    std::unordered_map<UnicodeString, std::vector<TThemeIconFile>> SizesByLocation;
};

std::mutex& XdgLock()
{
    static std::mutex lock;
    return lock;
}
std::unique_ptr<TXdgTypeIconData> gXdgData;  // under XdgLock

// The folders come in falling priority, the user's own first. LoadXdgTypeIcons relies on this
// order and walks it backwards for the globs.
std::vector<std::string> XdgDataDirs()
{
    const std::string home = EnvOr("HOME", "");
    std::vector<std::string> dirs;
    dirs.push_back(EnvOr("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share"));
    const char* list = std::getenv("XDG_DATA_DIRS");
    std::string_view v = list && *list ? list : "/usr/local/share/:/usr/share/";
    while (!v.empty()) {
        const size_t colon = v.find(':');
        const std::string_view item = v.substr(0, colon);
        if (!item.empty() && item[0] == '/')
            dirs.emplace_back(item);
        if (colon == std::string_view::npos)
            break;
        v.remove_prefix(colon + 1);
    }
    for (std::string& d : dirs)
        while (d.size() > 1 && d.back() == '/')
            d.pop_back();
    // Removes the empty entry that stands for the user's folder when neither XDG_DATA_HOME nor
    // HOME gives an absolute path; kept, it would turn into paths such as "/mime/".
    dirs.erase(std::remove(dirs.begin(), dirs.end(), std::string()), dirs.end());
    return dirs;
}

// The icon theme the user chose for GTK programs, else the desktop's "default" theme.
std::string XdgIconThemeName()
{
    const std::string home = EnvOr("HOME", "");
    const std::string config =
        EnvOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
    std::string text;
    if (!config.empty() && ReadSmallFile(config + "/gtk-3.0/settings.ini", kMaxSettingsBytes, text)) {
        std::string name;
        // Section headers are not looked at, and if the key occurs more than once the last line
        // wins.
        ForEachLine(text, [&](std::string_view line) {
            const size_t eq = line.find('=');
            if (eq != std::string_view::npos &&
                TrimAscii(line.substr(0, eq)) == "gtk-icon-theme-name")
                name = std::string(TrimAscii(line.substr(eq + 1)));
        });
        // A theme name is one folder name.
        if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..")
            return name;
    }
    return "default";
}

// size is the pixel size taken for every file of the folder; the images are not opened to check
// it. count runs on over all folders of one theme, so the cap holds for the theme as a whole.
void IndexThemeFolder(const std::string& folder, int32_t size, TThemeIcons& icons, size_t& count)
{
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d)) {
        const std::string_view name = e->d_name;
        if (count >= kMaxThemeIcons)
            break;
        if (name.size() <= 4 || name.substr(name.size() - 4) != ".png")
            continue;
        // An icon present in several folders gets one entry for each, all under its name without
        // ".png". An entry is made only together with a file, so no list here is ever empty.
        icons[std::string(name.substr(0, name.size() - 4))].push_back(
            {size, FromOsText(folder + "/" + std::string(name))});
        ++count;
    }
    closedir(d);
}

std::unique_ptr<TXdgTypeIconData> LoadXdgTypeIcons()
{
    auto data = std::make_unique<TXdgTypeIconData>();
    const std::vector<std::string> dataDirs = XdgDataDirs();
    // Folders of lower priority first, so higher ones can take types over.
    std::string text;
    for (auto it = dataDirs.rbegin(); it != dataDirs.rend(); ++it) {
        const std::string mime = *it + "/mime/";
        // The older globs file is read only where globs2 cannot be, so one folder never adds its
        // types twice.
        if (ReadSmallFile(mime + "globs2", kMaxMimeFileBytes, text))
            data->Globs.AddGlobsText(text, true);
        else if (ReadSmallFile(mime + "globs", kMaxMimeFileBytes, text))
            data->Globs.AddGlobsText(text, false);
    }
    for (const std::string& dir : dataDirs) {
        if (ReadSmallFile(dir + "/mime/icons", kMaxMimeFileBytes, text))
            ParseMimeIconNames(text, data->IconNames);
        if (ReadSmallFile(dir + "/mime/generic-icons", kMaxMimeFileBytes, text))
            ParseMimeIconNames(text, data->GenericNames);
    }

    std::vector<std::string> bases;
    const std::string home = EnvOr("HOME", "");
    if (!home.empty())
        bases.push_back(home + "/.icons");
    for (const std::string& dir : dataDirs)
        bases.push_back(dir + "/icons");
    // The theme, then what it inherits depth first, each once; hicolor always last.
    std::vector<std::string> chain;
    std::vector<TIconThemeIndex> indexes;
    std::set<std::string> seen;
    std::vector<std::string> pending{XdgIconThemeName()};
    // pending is a stack. If A inherits B and C, C is pushed before B, so B and all it inherits
    // are visited before C. seen ends cycles such as A inheriting B and B inheriting A.
    while (!pending.empty() && chain.size() < kMaxThemeChain) {
        const std::string theme = pending.back();
        pending.pop_back();
        if (theme == "hicolor" || theme.find('/') != std::string::npos || theme == "." ||
            theme == ".." || !seen.insert(theme).second)
            continue;
        TIconThemeIndex index;
        for (const std::string& base : bases)
            if (ReadSmallFile(base + "/" + theme + "/index.theme", kMaxThemeIndexBytes, text)) {
                index = ParseIconThemeIndex(text);
                break;
            }
        // A theme without a valid index is passed over together with its parents and takes no
        // place in the chain.
        if (!index.Valid)
            continue;
        for (auto it = index.Inherits.rbegin(); it != index.Inherits.rend(); ++it)
            pending.push_back(*it);
        chain.push_back(theme);
        indexes.push_back(std::move(index));
    }
    // chain and indexes must stay parallel, as the loop below pairs them by position. Without an
    // index hicolor has no directories and adds an empty map.
    chain.push_back("hicolor");
    TIconThemeIndex hicolor;
    for (const std::string& base : bases)
        if (ReadSmallFile(base + "/hicolor/index.theme", kMaxThemeIndexBytes, text)) {
            hicolor = ParseIconThemeIndex(text);
            break;
        }
    indexes.push_back(std::move(hicolor));
    for (size_t t = 0; t < chain.size(); ++t) {
        // The sizes stored are Size * Scale, so a directory of size 16 at scale 2 counts as 32
        // pixels.
        TThemeIcons icons;
        size_t count = 0;
        // A theme may be spread over several base folders.
        for (const TIconThemeDir& dir : indexes[t].Dirs)
            for (const std::string& base : bases)
                IndexThemeFolder(base + "/" + chain[t] + "/" + dir.Path, dir.Size * dir.Scale,
                                 icons, count);
        data->Themes.push_back(std::move(icons));
    }
    return data;
}

// The location of an icon name in the theme chain: its largest PNG up to the location size
// (else its smallest); the sizes are kept for loading at other sizes.
UnicodeString FindThemeIcon(TXdgTypeIconData& data, const std::string& name)
{
    // The first theme that has the name decides, even if a later one holds a better size, so the
    // order of Themes is the order of preference.
    for (const TThemeIcons& theme : data.Themes) {
        auto it = theme.find(name);
        if (it == theme.end())
            continue;
        const std::vector<TThemeIconFile>& files = it->second;
        const TThemeIconFile* pick = nullptr;
        for (const TThemeIconFile& f : files) {
            const bool in = f.Size <= kLocationIconSize;
            const bool pickIn = pick && pick->Size <= kLocationIconSize;
            // A size within the limit beats one above it; within it the larger wins, above it the
            // smaller. From 16, 48 and 512 this picks 48; from 512 and 1024 it picks 512.
            if (!pick || (in != pickIn ? in : (in ? f.Size > pick->Size : f.Size < pick->Size)))
                pick = &f;
        }
        // Types that share an icon arrive here with the same path; emplace then leaves the first
        // list in place.
        data.SizesByLocation.emplace(pick->Path, files);
        return pick->Path;
    }
    return {};
}

UnicodeString LookUpTypeIcon(TXdgTypeIconData& data, const UnicodeString& extension)
{
    // The leading "x" turns the extension into a file name the globs can match: ".png" is looked
    // up as "x.png".
    const std::string type = data.Globs.TypeOf(ToOsText(u"x" + extension));
    if (type.empty())
        return {};
    std::string name;
    if (auto it = data.IconNames.find(type); it != data.IconNames.end())
        name = it->second;
    else {
        // Without an entry in the icons file the name comes from the type, "text/x-csrc" giving
        // "text-x-csrc". If no theme has that icon, the generic name is tried, here
        // "text-x-generic" unless generic-icons names another.
        name = type;
        std::replace(name.begin(), name.end(), '/', '-');
    }
    UnicodeString location = FindThemeIcon(data, name);
    if (!location.empty())
        return location;
    if (auto it = data.GenericNames.find(type); it != data.GenericNames.end())
        name = it->second;
    else
        name = type.substr(0, type.find('/')) + "-x-generic";
    return FindThemeIcon(data, name);
}

}  // namespace

UnicodeString XdgFileTypeIconLocation(const UnicodeString& extension)
{
    if (extension.size() < 2 || extension[0] != u'.')
        return {};
    const std::string key =
        ToOsText(FoldCasePart(extension, 1, int32_t(extension.size())));
    // The lock is held during the first load, so threads that arrive meanwhile wait for it instead
    // of reading the themes again.
    std::lock_guard lock(XdgLock());
    if (!gXdgData)
        gXdgData = LoadXdgTypeIcons();
    auto it = gXdgData->ByExtension.find(key);
    if (it == gXdgData->ByExtension.end())
        it = gXdgData->ByExtension.emplace(key, LookUpTypeIcon(*gXdgData, extension)).first;
    return it->second;
}

UnicodeString XdgThemeIconFileFor(const UnicodeString& location, int32_t size)
{
    std::lock_guard lock(XdgLock());
    // This function never starts a load: without data there are no sizes to choose from, and the
    // given path is used as it is. The same goes for a PNG that did not come from FindThemeIcon.
    if (!gXdgData)
        return location;
    auto it = gXdgData->SizesByLocation.find(location);
    if (it == gXdgData->SizesByLocation.end())
        return location;
    const TThemeIconFile* pick = nullptr;
    for (const TThemeIconFile& f : it->second) {
        const bool fits = f.Size >= size;
        const bool pickFits = pick && pick->Size >= size;
        // Prefers the smallest file at least as large as asked, else the largest there is, so
        // scaling up is the last resort. With 16, 24, 48 and 256 on hand, a request for 32 gives
        // 48 and one for 512 gives 256.
        if (!pick ||
            (fits != pickFits ? fits : (fits ? f.Size < pick->Size : f.Size > pick->Size)))
            pick = &f;
    }
    return pick->Path;
}

void ResetXdgTypeIcons()
{
    {
        // The data goes first and the cache of answers after it; the other way round, a lookup in
        // between could refill that cache from the old data. The inner block releases XdgLock
        // before the cache is cleared.
        std::lock_guard lock(XdgLock());
        gXdgData.reset();
    }
    // The file-type lookup keeps what this lookup answered.
    ClearFileTypeIconCache();
}

}  // namespace kov
