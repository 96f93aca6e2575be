// winShellExecUtils - running what a show asks to run, guarded against harmful command lines.
#include "winShellExecUtils.h"
#include "qxPlayerDialogs.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kov {

TSpawnFunc SpawnHook;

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

void Refuse(TQxForm* owner)
{
    TMessageBoxRequest box;
    box.Text = kProhibitedCommandText;
    box.Caption = u"Error";
    box.Buttons = {u"Ok"};
    box.Icon = kMsgIconError;
    ShowMessageBox(owner, box);
}

bool Spawn(const std::vector<std::string>& argv, const std::string& folder)
{
    return SpawnHook ? SpawnHook(argv, folder) : SpawnDetached(argv, folder);
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ProgramOnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string dir = list.substr(start, end - start);
        if (!dir.empty() && IsExecutableFile(dir + "/" + name))
            return true;
        start = end + 1;
    }
    return false;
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

bool SpawnDetached(const std::vector<std::string>& argv, const std::string& folder)
{
    if (argv.empty())
        return false;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Reaped in the background, so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool ShellOpenGuarded(TQxForm* owner, const UnicodeString& text, const UnicodeString& folder)
{
    if (IsProhibitedCommandWord(GetCommandWord(text))) {
        Refuse(owner);
        return false;
    }
    if (text.empty())
        return false;
    return Spawn({"xdg-open", UnicodeToUTF8(text)}, UnicodeToUTF8(folder));
}

bool ShellRunGuarded(TQxForm* owner, const UnicodeString& commandLine,
                     const UnicodeString& folder)
{
    if (IsProhibitedCommandWord(GetCommandWord(commandLine))) {
        Refuse(owner);
        return false;
    }
    const std::vector<UnicodeString> words = SplitCommandArguments(commandLine);
    if (words.empty())
        return false;
    const std::string dir = UnicodeToUTF8(folder);
    std::string program = UnicodeToUTF8(words[0]);
    for (char& c : program)
        if (c == '\\')
            c = '/';
    std::string located = program;
    if (!program.empty() && program[0] != '/' && !dir.empty())
        located = UnicodeToUTF8(ConcatPath(folder, UTF8ToUnicode(program)));
    if (program.find('/') == std::string::npos && !IsExecutableFile(located) &&
        ProgramOnPath(program.c_str()))
        located = program;  // a name on the PATH
    else if (!IsExecutableFile(located)) {
        // A document (or a file that is no program): its opener takes it.
        struct stat st {};
        if (stat(located.c_str(), &st) != 0)
            return false;
        return Spawn({"xdg-open", located}, dir);
    }
    std::vector<std::string> argv{located};
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(UnicodeToUTF8(words[i]));
    return Spawn(argv, dir);
}

bool ShellPrintFile(const UnicodeString& fileName)
{
    if (!SpawnHook && !ProgramOnPath("lp"))
        return false;
    return Spawn({"lp", UnicodeToUTF8(fileName)}, {});
}

}  // namespace kov
