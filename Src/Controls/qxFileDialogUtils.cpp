// qxFileDialogUtils - filter texts, name patterns, folder listings and typed paths.
#include "qxFileDialogUtils.h"
#include "OsText.h"
#include "qxCaseFolding.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace kov {

namespace {

// Turns what a file dialog is given and what its user types into patterns, listings and absolute
// paths. Filter texts become pattern lists, which the folder listing uses to choose files. Typed
// text is split into names, and a name is resolved against a folder by text alone, without asking
// the disk. Names are compared in a case-folded form that keeps their length. Names cross to and
// from the system's byte form right at the system calls, and no state is kept between calls.
bool IsDialogBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

UnicodeString TrimDialogBlanks(const UnicodeString& s)
{
    size_t a = 0, b = s.size();
    while (a < b && IsDialogBlank(s[a]))
        ++a;
    while (b > a && IsDialogBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

char16_t FoldUnit(char16_t c)
{
    // Surrogates stay as they are: a pattern compares them unit by unit.
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    // One unit folds to one unit, so a folded text has the length of its source and positions in
    // the two agree.
    return char16_t(FoldCodePoint(c));
}

UnicodeString FoldUnits(const UnicodeString& s)
{
    UnicodeString r(s);
    for (char16_t& c : r)
        c = FoldUnit(c);
    return r;
}

// Whether seg (no "*") matches name at pos, "?" taking any one unit.
bool SegmentAt(const UnicodeString& seg, const UnicodeString& name, size_t pos)
{
    // No bounds check here: the caller must make sure that pos + seg.size() does not pass the end
    // of name.
    for (size_t i = 0; i < seg.size(); ++i)
        if (seg[i] != u'?' && seg[i] != name[pos + i])
            return false;
    return true;
}

}  // namespace

std::vector<TFilterPair> ParseDialogFilter(const UnicodeString& filter)
{
    // Descriptions and pattern lists alternate between the bars. "Pictures|*.jpg; *.png|All" gives
    // Pictures with two patterns, then All with none. A bar at the very end adds no further pair,
    // because pos then equals the size and the loop stops.
    std::vector<TFilterPair> pairs;
    size_t pos = 0;
    while (pos < filter.size() && int32_t(pairs.size()) < kMaxFilterPairs) {
        size_t bar = filter.find(u'|', pos);
        TFilterPair p;
        p.Description = filter.substr(pos, bar == UnicodeString::npos ? UnicodeString::npos
                                                                      : bar - pos);
        if (bar == UnicodeString::npos) {
            pairs.push_back(std::move(p));
            break;
        }
        pos = bar + 1;
        bar = filter.find(u'|', pos);
        const UnicodeString list =
            filter.substr(pos, bar == UnicodeString::npos ? UnicodeString::npos : bar - pos);
        size_t s = 0;
        // With "<=" the part after the last semicolon is read too, and an empty list runs once,
        // yielding an empty part that is dropped. The step to semi + 1 then passes the size and
        // ends the loop.
        while (s <= list.size()) {
            size_t semi = list.find(u';', s);
            if (semi == UnicodeString::npos)
                semi = list.size();
            UnicodeString part = TrimDialogBlanks(list.substr(s, semi - s));
            if (part.size() > size_t(kMaxPatternLength))
                part.resize(size_t(kMaxPatternLength));
            if (!part.empty())
                p.Patterns.push_back(std::move(part));
            s = semi + 1;
        }
        pairs.push_back(std::move(p));
        pos = bar == UnicodeString::npos ? filter.size() : bar + 1;
    }
    return pairs;
}

bool MatchFilePattern(const UnicodeString& pattern, const UnicodeString& name)
{
    // "*.*" has to be caught before the general matching, which would demand a dot in the name.
    if (pattern == u"*" || pattern == u"*.*")
        return true;
    const UnicodeString p = FoldUnits(pattern), n = FoldUnits(name);
    const size_t star = p.find(u'*');
    if (star == UnicodeString::npos)
        return p.size() == n.size() && SegmentAt(p, n, 0);
    // Head and tail are fixed; the segments between the stars are found leftmost first, which
    // is always right for "*" and "?" patterns, so nothing is tried twice.
    const size_t lastStar = p.rfind(u'*');
    const UnicodeString head = p.substr(0, star), tail = p.substr(lastStar + 1);
    // Keeps head and tail from sharing characters: "ab*ba" needs four, so "aba" fails. It also
    // keeps both SegmentAt calls below inside the name.
    if (head.size() + tail.size() > n.size())
        return false;
    if (!SegmentAt(head, n, 0) || !SegmentAt(tail, n, n.size() - tail.size()))
        return false;
    size_t pos = head.size();
    const size_t end = n.size() - tail.size();
    size_t s = star + 1;
    while (s < lastStar) {
        // This find cannot fail, since s is still before lastStar.
        size_t e = p.find(u'*', s);
        const UnicodeString seg = p.substr(s, e - s);
        s = e + 1;
        // Two stars side by side leave an empty segment, which asks for nothing.
        if (seg.empty())
            continue;
        bool found = false;
        // pos never goes back. For "a*b*c" and "aXbYbc" the search runs from 1 to end 5, finds "b"
        // at 2 and goes on from 3; the tail "c" was checked before.
        while (pos + seg.size() <= end) {
            if (SegmentAt(seg, n, pos)) {
                found = true;
                break;
            }
            ++pos;
        }
        if (!found)
            return false;
        pos += seg.size();
    }
    return true;
}

bool MatchAnyPattern(const std::vector<UnicodeString>& patterns, const UnicodeString& name)
{
    if (patterns.empty())
        return true;
    for (const UnicodeString& p : patterns)
        if (MatchFilePattern(p, name))
            return true;
    return false;
}

bool HasWildcards(const UnicodeString& text)
{
    return text.find_first_of(u"*?") != UnicodeString::npos;
}

bool FileNameLess(const UnicodeString& a, const UnicodeString& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char16_t x = FoldUnit(a[i]), y = FoldUnit(b[i]);
        if (x != y)
            return x < y;
    }
    // When one name is the start of the other, the shorter comes first: "ab" before "abc".
    if (a.size() != b.size())
        return a.size() < b.size();
    // Names that differ in case alone still get a fixed order.
    return a < b;
}

bool ListFolder(const UnicodeString& folder, const TListOptions& options,
                std::vector<TFileEntry>& entries, UnicodeString& errorText)
{
    entries.clear();
    const std::string path = ToOsText(folder.empty() ? UnicodeString(u"/") : folder);
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        errorText = FromOsText(std::strerror(errno));
        return false;
    }
    // The descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately, and the fstatat calls must come before that.
    const int fd = dirfd(dir);
    std::vector<TFileEntry> folders, files;
    int readError = 0;
    for (;;) {
        // readdir returns null both at the end and on failure; errno, cleared beforehand, tells
        // the two apart.
        errno = 0;
        dirent* d = readdir(dir);
        if (!d) {
            readError = errno;
            break;
        }
        const char* raw = d->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        if (raw[0] == '.' && !options.ShowHidden)
            continue;
        TFileEntry e;
        const std::string_view rawName(raw);
        e.Name = FromOsText(rawName);
        // Bytes that are not UTF-8 do not survive the round trip, so a difference marks a name
        // that cannot be turned back into the one on disk.
        e.BadName = ToOsText(e.Name) != rawName;
        struct stat st {};
        bool known = d->d_type != DT_LNK && d->d_type != DT_UNKNOWN;
        e.Link = d->d_type == DT_LNK;
        // A plain folder needs no further system call. Other entries are looked up for their size,
        // or because the directory entry does not tell what they lead to.
        if (known && d->d_type == DT_DIR) {
            e.Folder = true;
        } else if (fstatat(fd, raw, &st, 0) == 0) {
            e.Folder = S_ISDIR(st.st_mode);
            e.Size = S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
        } else {
            // A broken link, a link loop or an entry we may not look at: a file that cannot
            // be opened.
            struct stat lst {};
            // Following the entry failed, so it is looked at without following; this still
            // recognises a link whose type the directory entry did not give.
            if (fstatat(fd, raw, &lst, AT_SYMLINK_NOFOLLOW) == 0)
                e.Link = S_ISLNK(lst.st_mode);
        }
        if (e.Folder) {
            // Folders go in whatever the patterns say; the patterns are tested on files alone.
            folders.push_back(std::move(e));
        } else if (!options.FoldersOnly && MatchAnyPattern(options.Patterns, e.Name)) {
            files.push_back(std::move(e));
        }
    }
    closedir(dir);
    // The error was saved before closedir, which may change errno. The entries read so far sit in
    // local lists, so a failure halfway leaves the caller's list empty.
    if (readError != 0) {
        errorText = FromOsText(std::strerror(readError));
        return false;
    }
    // Sorted by keys folded once, not in every comparison.
    auto sortGroup = [](std::vector<TFileEntry>& v) {
        std::vector<UnicodeString> keys(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            keys[i] = FoldUnits(v[i].Name);
        // Indices are sorted instead of entries, so keys[i] keeps belonging to v[i] throughout.
        // The entries are moved afterwards, once each, in the final order.
        std::vector<uint32_t> order(v.size());
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const int c = keys[a].compare(keys[b]);
            return c != 0 ? c < 0 : v[a].Name < v[b].Name;
        });
        std::vector<TFileEntry> sorted;
        sorted.reserve(v.size());
        for (uint32_t i : order)
            sorted.push_back(std::move(v[i]));
        v.swap(sorted);
    };
    sortGroup(folders);
    sortGroup(files);
    entries.reserve(folders.size() + files.size());
    std::move(folders.begin(), folders.end(), std::back_inserter(entries));
    std::move(files.begin(), files.end(), std::back_inserter(entries));
    return true;
}

bool ResolveTypedPath(const UnicodeString& folder, const UnicodeString& typed,
                      UnicodeString& path, UnicodeString& errorText)
{
    // With folder "/home/a", the typed "..\b/./c" becomes "/home/a/../b/./c"; the parts left are
    // home, b and c, giving "/home/b/c".
    UnicodeString t = TrimDialogBlanks(typed);
    for (char16_t& c : t)
        if (c == u'\\')
            c = u'/';
    if (t.empty()) {
        errorText = u"No name was given.";
        return false;
    }
    UnicodeString full;
    if (t[0] == u'~') {
        if (t.size() > 1 && t[1] != u'/') {
            errorText = u"\"" + t + u"\": only \"~\" (the home folder) is understood here.";
            return false;
        }
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            errorText = u"The home folder is not known (HOME is not set).";
            return false;
        }
        // "~/x" leaves a doubled slash here; the empty part between the two is dropped below.
        full = FromOsText(home) + u"/" + t.substr(1);
    } else if (t[0] == u'/') {
        full = t;
    } else {
        full = folder + u"/" + t;
    }
    // Lexical clean-up: "." goes, ".." takes the part before it (never above the root).
    std::vector<UnicodeString> parts;
    size_t s = 0;
    while (s <= full.size()) {
        size_t e = full.find(u'/', s);
        if (e == UnicodeString::npos)
            e = full.size();
        const UnicodeString part = full.substr(s, e - s);
        // This works on the text alone: after a symbolic link, ".." removes the link's name and
        // does not go to the parent of its target.
        if (part == u"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        s = e + 1;
    }
    path.clear();
    for (const UnicodeString& p : parts)
        path += u"/" + p;
    if (path.empty())
        path = u"/";
    return true;
}

std::vector<UnicodeString> SplitTypedNames(const UnicodeString& text)
{
    std::vector<UnicodeString> names;
    const UnicodeString t = TrimDialogBlanks(text);
    // Text that does not start with a quote is one name, even with blanks or quotes further in.
    if (t.size() < 2 || t[0] != u'"') {
        if (!t.empty())
            names.push_back(t);
        return names;
    }
    // Text outside the quotes is dropped: "a" "b" c gives a and b.
    size_t pos = 0;
    while (pos < t.size()) {
        const size_t open = t.find(u'"', pos);
        if (open == UnicodeString::npos)
            break;
        const size_t close = t.find(u'"', open + 1);
        if (close == UnicodeString::npos) {
            // A missing closing quote makes the rest of the text the last name.
            const UnicodeString rest = TrimDialogBlanks(t.substr(open + 1));
            if (!rest.empty())
                names.push_back(rest);
            break;
        }
        if (close > open + 1)
            names.push_back(t.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return names;
}

UnicodeString AddDefaultExt(const UnicodeString& name, const UnicodeString& ext)
{
    if (ext.empty())
        return name;
    const size_t slash = name.rfind(u'/');
    const size_t dot = name.rfind(u'.');
    // A dot before the last slash belongs to a folder: in "/a.b/c" the name has no extension, so
    // ext is added.
    if (dot != UnicodeString::npos && (slash == UnicodeString::npos || dot > slash + 1))
        return name;
    return name + (ext[0] == u'.' ? ext : u"." + ext);
}

TPathKind PathKindOf(const UnicodeString& path)
{
    struct stat st {};
    // stat follows links, so a link counts as its target and a broken one as Missing. Other
    // failures, such as a folder that may not be entered, read as Missing too.
    if (stat(ToOsText(path).c_str(), &st) != 0)
        return TPathKind::Missing;
    if (S_ISDIR(st.st_mode))
        return TPathKind::Folder;
    return S_ISREG(st.st_mode) ? TPathKind::File : TPathKind::Other;
}

}  // namespace kov
