// qxCommandWords - command lines taken apart.
#include "qxCommandWords.h"
#include "qxStringUtils.h"
#include "qyStringUtils.h"
#include <utility>

namespace kov {

namespace {

// GetCommandWord delivers words without folder or extension and in lower case, and
// IsProhibitedCommandWord compares them whole, so entries must be written in that form: an entry
// with a dot, a slash or a capital would not match its result. The first entry, ">", is what it
// returns for a line that redirects.
constexpr const char16_t* kProhibited[] = {
    u">", u"at", u"attrib", u"call", u"cmd", u"command", u"copy", u"del", u"deltree",
    u"erase", u"for", u"format", u"fdisk", u"runonce", u"move", u"net", u"runas", u"net1",
    u"ren", u"rename", u"replace", u"rmdir", u"rd", u"recover", u"regedit", u"rundll",
    u"qstart", u"start", u"sys", u"type", u"xcopy", u"regsrv", u"regedt32", u"regsvr32",
    u"rcp", u"ftp", u"tftp",
    // What runs whatever it is given here, like "cmd": shells, interpreters, the programs
    // that start other programs (with other rights, or later), terminals.
    u"sh", u"bash", u"dash", u"ash", u"zsh", u"ksh", u"mksh", u"csh", u"tcsh", u"fish",
    u"busybox", u"python", u"python2", u"python3", u"perl", u"ruby", u"node", u"nodejs",
    u"php", u"lua", u"tclsh", u"wish", u"awk", u"gawk", u"mawk", u"env", u"sudo", u"su",
    u"doas", u"pkexec", u"nohup", u"setsid", u"xargs",
    u"xterm", u"uxterm", u"x-terminal-emulator", u"gnome-terminal", u"konsole",
    u"xfce4-terminal", u"mate-terminal", u"lxterminal", u"qterminal", u"terminator",
    u"tilix", u"alacritty", u"kitty", u"urxvt", u"rxvt",
    // What deletes, overwrites or takes away files and systems.
    u"rm", u"mv", u"cp", u"dd", u"mkfs", u"shred", u"truncate", u"chmod", u"chown", u"chgrp",
    u"kill", u"killall", u"pkill", u"systemctl", u"shutdown", u"reboot", u"halt",
    u"poweroff", u"crontab",
};

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

// Quotes are resolved first, then the first blank-delimited word is cut out and reduced to its
// bare name. For "C:\My Tools\Del.EXE" /q, with the quotes, the word is c:\my_tools\del.exe, then
// del.exe, then del.
UnicodeString GetCommandWord(const UnicodeString& commandLine)
{
    // Looks at the whole line, quoted parts included, and wins over the real program name.
    if (commandLine.find(u'>') != UnicodeString::npos)
        return u">";
    UnicodeString s = commandLine;
    // Blanks inside quotes become underscores so that the search for the end of the word does not
    // stop in a quoted folder name. This must happen before the quotes are dropped below.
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
    // Only A to Z are folded here; adding 32 gives the small letter, as in 65 (A) to 97 (a).
    for (char16_t& c : word)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    if (word.empty())
        return word;
    // Both kinds of slash end a folder. The folder has to go before the extension, or a dot in a
    // folder name would cut the word too early: ./run.sh must give run, not an empty word.
    if (const size_t p = word.rfind(u'\\'); p != UnicodeString::npos)
        word.erase(0, p + 1);
    if (const size_t p = word.rfind(u'/'); p != UnicodeString::npos)
        word.erase(0, p + 1);
    // Cuts at the first dot, not the last, so python3.11 becomes python3 and is found in the
    // table.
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

// A blank line has an empty command word, which is not in the table, so it is allowed.
bool IsCommandAllowed(const UnicodeString& commandLine)
{
    return !IsProhibitedCommandWord(LowerCase(GetCommandWord(commandLine)));
}

// Backslashes are ordinary characters here, unlike in SplitCommandLine. Quotes may open in the
// middle of a word: a"b c"d gives the one word ab cd.
std::vector<UnicodeString> SplitCommandArguments(const UnicodeString& commandLine)
{
    std::vector<UnicodeString> words;
    UnicodeString word;
    // inWord is kept apart from word being empty, so that a pair of quotes with nothing between
    // them still yields an empty argument, while a run of blanks yields none.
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

// Works in two stages, since the program word follows simpler rules than the arguments. A line of
// blanks alone gives an empty vector; otherwise the first element is the program, which may be
// empty when the line starts with two quotes.
std::vector<UnicodeString> SplitCommandLine(const UnicodeString& commandLine)
{
    std::vector<UnicodeString> words;
    const size_t n = commandLine.size();
    size_t i = 0;
    while (i < n && IsBlank(commandLine[i]))
        ++i;
    if (i == n)
        return words;
    // The program word: no backslash rules, a quote groups up to the next one.
    UnicodeString word;
    if (commandLine[i] == u'"') {
        ++i;
        while (i < n && commandLine[i] != u'"')
            word += commandLine[i++];
        // Steps over the closing quote, which ends the program word even without a blank after it:
        // "a b"c gives a b and then the argument c.
        if (i < n)
            ++i;
    } else {
        while (i < n && !IsBlank(commandLine[i]))
            word += commandLine[i++];
    }
    words.push_back(std::move(word));
    word.clear();
    bool quoted = false, inWord = false;
    while (i < n) {
        const char16_t c = commandLine[i];
        if (c == u'\\') {
            // The whole run of backslashes is counted first, because its meaning depends on
            // whether a quote follows it.
            size_t slashes = 0;
            while (i < n && commandLine[i] == u'\\') {
                ++slashes;
                ++i;
            }
            if (i < n && commandLine[i] == u'"') {
                word.append(slashes / 2, u'\\');
                // An odd count uses up the quote as a literal: three backslashes and a quote give
                // one backslash and a quote. After an even count the quote is left in place, and
                // the next pass of the loop treats it as a grouping quote: four give two
                // backslashes and then the toggle.
                if (slashes % 2) {
                    word += u'"';
                    ++i;
                }
            } else
                word.append(slashes, u'\\');
            inWord = true;
        } else if (c == u'"') {
            // The doubled quote is taken as a literal and quoted stays true, so "a""b c" as an
            // argument is the single word a"b c.
            if (quoted && i + 1 < n && commandLine[i + 1] == u'"') {
                word += u'"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            inWord = true;
        } else if (IsBlank(c) && !quoted) {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
            ++i;
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// Quotes are kept in the lines, since each line is a command line still to be taken apart. With a,
// "b,c", the lines are a, then "b,c" with its quotes, then an empty one for the trailing comma.
std::vector<UnicodeString> SplitCommandList(const UnicodeString& commands)
{
    if (commands.find(u',') == UnicodeString::npos)
        return {commands};
    std::vector<UnicodeString> lines;
    UnicodeString line;
    bool quoted = false;
    for (char16_t c : commands) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted)
            lines.push_back(Trim(std::exchange(line, {})));
        else
            line += c;
    }
    lines.push_back(Trim(line));
    return lines;
}

// For "C:\a b.exe" -x "c d" the program is collected as C:\a b.exe up to its closing quote and the
// rest as -x c d; both then get quotes around the whole, so the parameters become "-x c d".
TProgramParameters SplitProgramParameters(const UnicodeString& commandLine)
{
    TProgramParameters r;
    const bool startsQuoted = !commandLine.empty() && commandLine[0] == u'"';
    bool programEnded = false, paramsQuoted = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char16_t c = commandLine[i];
        if (!programEnded) {
            if (c != u'"')
                r.Program += c;
            // The test on i keeps an opening quote or a leading blank from ending the program at
            // once. Only a space ends an unquoted program here, not a tab.
            if (i > 0 && (c == u'"' || (c == u' ' && !startsQuoted)))
                programEnded = true;
        } else if (c == u'"')
            paramsQuoted = true;
        else
            r.Parameters += c;
    }
    // Trimming comes before the quotes are put back, so the blank between program and parameters
    // does not end up inside them.
    r.Program = Trim(r.Program);
    r.Parameters = Trim(r.Parameters);
    if (startsQuoted)
        r.Program = u"\"" + r.Program + u"\"";
    if (paramsQuoted)
        r.Parameters = u"\"" + r.Parameters + u"\"";
    return r;
}

// Each end is tested by itself, so text with only an opening quote gains just the closing one.
UnicodeString QuotePath(const UnicodeString& text)
{
    if (text.empty())
        return text;
    UnicodeString r = text;
    if (r.front() != u'"')
        r.insert(r.begin(), u'"');
    if (r.back() != u'"')
        r += u'"';
    return r;
}

UnicodeString UnquotePath(const UnicodeString& text)
{
    // The length counts the quotes: "abc" has five characters and stays as it is, while "abcd" has
    // six and loses both.
    if (text.size() <= 5)
        return text;
    UnicodeString r = text;
    if (r.front() == u'"')
        r.erase(0, 1);
    if (!r.empty() && r.back() == u'"')
        r.pop_back();
    return r;
}

}  // namespace kov
