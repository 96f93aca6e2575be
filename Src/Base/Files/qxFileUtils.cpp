// qxFileUtils - path macros, paths made absolute against a base, and file-name characters.
#include "qxFileUtils.h"
#include "qxCaseFolding.h"
#include "qyExceptions.h"
#include "winShellFolders.h"
#include <utility>
#include <vector>

namespace kov {

namespace {

struct TPathMacro {
    UnicodeString Name;  // "%NAME%"
    UnicodeString Value;
};

// The table is made on the first call, so it exists however early a macro is registered. There is
// no lock: adding an entry may move the others while another thread walks them.
std::vector<TPathMacro>& RegisteredPathMacros()
{
    static std::vector<TPathMacro> macros;
    return macros;
}

// Adds whichever percent sign is lacking, so "LIBPATH" is stored as "%LIBPATH%". The size test
// keeps a lone "%" from counting as both the opening and the closing sign.
UnicodeString PathMacroForm(const UnicodeString& name)
{
    UnicodeString n = name;
    if (n.empty() || n.front() != u'%')
        n.insert(n.begin(), u'%');
    if (n.size() < 2 || n.back() != u'%')
        n += u'%';
    return n;
}

// The name must carry its percent signs. The flag reserved tells a reserved name whose value is
// empty from an unknown name; only the latter is looked up further by ResolveMacro.
UnicodeString ReservedMacroValue(const UnicodeString& name, bool& reserved)
{
    reserved = true;
    if (SameText(name, u"%TEMP%"))
        return GetTempFolder(false);
    if (SameText(name, u"%TARGETOS%"))
        return u"Linux64";
    if (SameText(name, u"%APPNAME%"))
        return ChangeFileExt(ExtractFileName(ExeName), u"");
    if (SameText(name, u"%APPPATH%"))
        return AppPath;
    if (SameText(name, u"%EXENAME%"))
        return ExeName;
    if (SameText(name, u"%APPDATA%"))
        return GetAppDataFolder(2, false);
    if (SameText(name, u"%LOCALAPPDATA%"))
        return GetAppDataFolder(1, false);
    if (SameText(name, u"%PROGRAMDATA%"))
        return GetAppDataFolder(0, false);
    if (SameText(name, u"%SYSTEMROOT%"))
        return GetWindowsFolder(false);
    reserved = false;
    return {};
}

bool IsForbiddenFileNameChar(char16_t c)
{
    switch (c) {
    case u'*': case u'|': case u'\\': case u':': case u'"': case u'<': case u'>': case u'?':
    case u'/':
        return true;
    default:
        return c < 32;
    }
}

}  // namespace

// Looks through reserved names, then registered ones, then the environment, so registering a macro
// under a reserved name does not change what it resolves to. The early return also keeps front and
// back off an empty string.
UnicodeString ResolveMacro(const UnicodeString& name, bool withBackslash)
{
    if (name.empty() || name == u"%")
        return {};
    UnicodeString n = name;
    if (n.front() != u'%' && n.back() != u'%')
        n = u"%" + n + u"%";
    bool reserved = false;
    UnicodeString value = ReservedMacroValue(n, reserved);
    if (!reserved) {
        bool registered = false;
        for (const TPathMacro& m : RegisteredPathMacros()) {
            if (SameText(m.Name, n)) {
                value = m.Value;
                registered = true;
                break;
            }
        }
        if (!registered)
            value = ExpandEnvVar(n);
    }
    SetTrailingBackslash(value, withBackslash);
    return value;
}

bool ExpandMacros(UnicodeString& path, bool onlyAtStart)
{
    bool replaced = false;
    size_t pos = 0;
    for (;;) {
        size_t open;
        if (onlyAtStart) {
            if (pos != 0 || path.empty() || path[0] != u'%')
                break;
            open = 0;
        } else {
            open = path.find(u'%', pos);
            if (open == UnicodeString::npos)
                break;
        }
        const size_t close = path.find(u'%', open + 1);
        if (close == UnicodeString::npos)
            break;
        const UnicodeString value = ResolveMacro(path.substr(open, close - open + 1), false);
        if (value.empty()) {
            // Nothing was found, so the text stays and the search goes on behind the closing sign.
            pos = close + 1;
        } else {
            path.replace(open, close - open + 1, value);
            // With a 4-character value for "%X%" at index 2, the search resumes at 6. Stepping
            // over the value also ends the loop when a value contains its own macro.
            pos = open + value.size();  // the inserted value is not scanned again
            replaced = true;
        }
        if (onlyAtStart)
            break;
    }
    return replaced;
}

UnicodeString ExpandPath(const UnicodeString& path)
{
    UnicodeString p = path;
    // Macros go first because a value may bring the root: "%TEMP%/x" would otherwise count as
    // relative and be joined to the program's folder.
    ExpandMacros(p, false);
    return ResolveRelative(AppPath, p, PathDelim);
}

bool RegisterPathMacro(const UnicodeString& name, const UnicodeString& value, bool expandValue)
{
    const UnicodeString n = PathMacroForm(name);
    UnicodeString v = value;
    if (expandValue) {
        // The trailing separator is dropped so that "%NAME%/x" does not get two. The folder test
        // comes before the table is touched, so a refused value leaves an earlier registration as
        // it was.
        v = ExcludeTrailingBackslash(ExpandPath(value));
        if (!DirectoryExists(v))
            return false;
    }
    for (TPathMacro& m : RegisteredPathMacros()) {
        if (SameText(m.Name, n)) {
            m.Value = std::move(v);
            return true;
        }
    }
    RegisteredPathMacros().push_back({n, std::move(v)});
    return true;
}

// Traced with base "/opt/app/" and path "../data/x": one "../" is counted, the base loses its last
// separator and then "app", and "/opt" joined with "data/x" gives "/opt/data/x".
UnicodeString ResolveRelative(const UnicodeString& base, const UnicodeString& path,
                              char16_t separator)
{
    auto written = [separator](UnicodeString s) {
        for (char16_t& c : s)
            if (IsPathDelimiter(c))
                c = separator;
        return s;
    };
    // A lone leading backslash is the stored form of a path on the base's own drive: it
    // counts as relative, while "/" is the root here.
    if (PathRootLength(path) > 0)
        return written(path);
    size_t at = 0;
    int32_t up = 0;
    while (at + 2 < path.size() && path[at] == u'.' && path[at + 1] == u'.' &&
           IsPathDelimiter(path[at + 2])) {
        at += 3;
        ++up;
    }
    if (at < path.size() && IsPathDelimiter(path[at]))
        ++at;
    // The base is rewritten first, so the steps below need to look for one separator only.
    UnicodeString b = written(base);
    const size_t root = size_t(PathRootLength(b));
    if (b.size() > root && b.back() == separator)
        b.pop_back();
    for (; up > 0 && b.size() > root; --up) {
        size_t cut = b.rfind(separator);
        // Cutting stops at the root: further "../" on "/opt" leave "/", and the join below then
        // adds no second separator.
        if (cut == UnicodeString::npos || cut < root)
            cut = root;
        b.resize(cut);
    }
    if (at < path.size()) {
        if (!b.empty() && b.back() != separator)
            b += separator;
        return b + written(path.substr(at));
    }
    return b;
}

UnicodeString MakeAbsolute(const UnicodeString& path, char16_t separator)
{
    return ResolveRelative(AppPath, path, separator);
}

UnicodeString MakeAbsoluteTo(const UnicodeString& path, bool toProgramFolder,
                             char16_t separator)
{
    return ResolveRelative(toProgramFolder ? AppPath : GetCurrentDir(true), path, separator);
}

bool IsRootPath(const UnicodeString& path)
{
    const size_t root = size_t(PathRootLength(path));
    return root > 0 &&
           (path.size() == root || (path.size() == root + 1 && IsPathDelimiter(path[root])));
}

void SetTrailingBackslash(UnicodeString& path, bool wanted)
{
    // An empty value must stay empty, since ResolveMacro returns it to say that nothing was found.
    if (path.empty())
        return;
    path = wanted ? IncludeTrailingBackslash(path) : ExcludeTrailingBackslash(path);
}

// A path with both kinds, or with none, gives "/".
char16_t PathSeparatorOf(const UnicodeString& path)
{
    if (path.find(u'/') == UnicodeString::npos && path.find(u'\\') != UnicodeString::npos)
        return u'\\';
    return u'/';
}

int32_t ReplaceInvalidFileNameChars(UnicodeString& name, char16_t replacement)
{
    KOV_ASSERT_MSG(!IsForbiddenFileNameChar(replacement),
                   "the replacement is itself forbidden in file names");
    int32_t count = 0;
    for (char16_t& c : name) {
        if (!IsForbiddenFileNameChar(c))
            continue;
        // The length stays the same: "a:b?" with "_" becomes "a_b_" and counts 2. Neither a space
        // nor the replacement is forbidden, so a second run changes nothing.
        c = c < 32 ? u' ' : replacement;
        ++count;
    }
    return count;
}

void InitPathMacrosModule()
{
    // %QXROOT% is not a reserved name, so it has to be registered or in the environment before
    // this call. The result is ignored: without the folder, %LIBPATH% is left to the environment.
    RegisterPathMacro(u"LIBPATH", u"%QXROOT%/KovX/Common", true);
}

}  // namespace kov
