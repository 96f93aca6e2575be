// qxCommandWords - command lines taken apart.
#include "qxCommandWords.h"

namespace kov {

namespace {

constexpr const char16_t* kProhibited[] = {
    u">", u"at", u"attrib", u"call", u"cmd", u"command", u"copy", u"del", u"deltree",
    u"erase", u"for", u"format", u"fdisk", u"runonce", u"move", u"net", u"runas", u"net1",
    u"ren", u"rename", u"replace", u"rmdir", u"rd", u"recover", u"regedit", u"rundll",
    u"qstart", u"start", u"sys", u"type", u"xcopy", u"regsrv", u"regedt32", u"regsvr32",
    u"rcp", u"ftp", u"tftp",
    // The shells of this system run whatever they are given, like "cmd".
    u"sh", u"bash", u"dash",
};

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

UnicodeString GetCommandWord(const UnicodeString& commandLine)
{
    if (commandLine.find(u'>') != UnicodeString::npos)
        return u">";
    UnicodeString s = commandLine;
    bool quoted = false;
    for (char16_t& c : s) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted && IsBlank(c))
            c = u'_';
    }
    UnicodeString kept;
    for (char16_t c : s)
        if (c != u'@' && c != u'"' && c != u'|')
            kept += c;
    size_t i = 0;
    while (i < kept.size() && IsBlank(kept[i]))
        ++i;
    size_t end = i;
    while (end < kept.size() && !IsBlank(kept[end]))
        ++end;
    UnicodeString word = kept.substr(i, end - i);
    for (char16_t& c : word)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    if (word.empty())
        return word;
    if (const size_t p = word.rfind(u'\\'); p != UnicodeString::npos)
        word.erase(0, p + 1);
    if (const size_t p = word.rfind(u'/'); p != UnicodeString::npos)
        word.erase(0, p + 1);
    if (const size_t p = word.find(u'.'); p != UnicodeString::npos)
        word.erase(p);
    return word;
}

bool IsProhibitedCommandWord(const UnicodeString& word)
{
    for (const char16_t* p : kProhibited)
        if (word == p)
            return true;
    return false;
}

std::vector<UnicodeString> SplitCommandArguments(const UnicodeString& commandLine)
{
    std::vector<UnicodeString> words;
    UnicodeString word;
    bool quoted = false, inWord = false;
    for (char16_t c : commandLine) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

}  // namespace kov
