// winShellExecUtils - the guarded shell: command lists through the filter, then to programs or
// the desktop's opener.
#include "winShellExecUtils.h"
#include "ServicesSeam.h"
#include "qxApplication.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "winProcessUtils.h"
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kov {

namespace {

void Refuse(void* owner)
{
    if (const auto& message = ServicesSeam().Get().ShellMessage)
        message(owner, kProhibitedCommandText);
    else
        std::fprintf(stderr, "%s\n", UnicodeToUTF8(kProhibitedCommandText).c_str());
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool ProgramOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path || name.empty())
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

// An address for a browser or a mail program: a scheme of letters, digits, "+", "-", "."
// followed by "://", or "mailto:".
bool IsAddress(const UnicodeString& text)
{
    const size_t colon = text.find(u':');
    if (colon == UnicodeString::npos || colon < 2)  // "C:" is a drive
        return false;
    for (size_t i = 0; i < colon; ++i) {
        const char16_t c = text[i];
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
                                   c == u'.'));
        if (!ok)
            return false;
    }
    return text.compare(colon, 3, u"://") == 0 ||
           LowerCase(text.substr(0, colon)) == u"mailto";
}

// The words of a parameter text, split as a command line's arguments.
std::vector<UnicodeString> ParameterWords(const UnicodeString& parameters)
{
    std::vector<UnicodeString> words = SplitCommandLine(u"x " + parameters);
    words.erase(words.begin());
    return words;
}

// A text less one pair of enclosing double quotes.
UnicodeString Unquoted(const UnicodeString& text)
{
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        return text.substr(1, text.size() - 2);
    return text;
}

UnicodeString WithSlashes(UnicodeString text)
{
    for (char16_t& c : text)
        if (c == u'\\')
            c = u'/';
    return text;
}

// The percent-encoded file:// address of an absolute path.
std::string FileAddress(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string r = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            r += char(c);
        else {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

}  // namespace

int32_t ShellExecuteFromWindow(void*, const UnicodeString& file, const UnicodeString& parameters,
                               const UnicodeString& folder)
{
    const UnicodeString name = Unquoted(file);
    if (name.empty())
        return 0;
    if (IsAddress(name))
        return LaunchProgram({u"xdg-open", name}, nullptr, folder) ? kShellStarted : 0;
    const UnicodeString slashed = WithSlashes(name);
    UnicodeString located = slashed;
    if (slashed[0] != u'/' && !folder.empty())
        located = ConcatPath(folder, slashed);
    const std::string path = UnicodeToUTF8(located);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        // A bare name is a program on PATH.
        if (slashed.find(u'/') == UnicodeString::npos && ProgramOnPath(UnicodeToUTF8(slashed))) {
            std::vector<UnicodeString> argv{slashed};
            for (UnicodeString& w : ParameterWords(parameters))
                argv.push_back(std::move(w));
            return LaunchProgram(argv, nullptr, folder) ? kShellStarted : 0;
        }
        if (err == ENOTDIR)
            return kShellPathNotFound;
        if (err != ENOENT)
            return 0;
        const UnicodeString parent = ExtractFilePath(located, false);
        return parent.empty() || DirectoryExists(parent) ? kShellFileNotFound
                                                         : kShellPathNotFound;
    }
    if (S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        // A name without a folder is this file, not one found on PATH.
        std::vector<UnicodeString> argv{
            located.find(u'/') != UnicodeString::npos ? located : u"./" + located};
        for (UnicodeString& w : ParameterWords(parameters))
            argv.push_back(std::move(w));
        return LaunchProgram(argv, nullptr, folder) ? kShellStarted : 0;
    }
    return LaunchProgram({u"xdg-open", SafeFileArgument(located)}, nullptr, folder) ? kShellStarted
                                                                                   : 0;
}

bool ShellExecuteCommands(const UnicodeString& commands, const UnicodeString& folder, void* owner)
{
    if (commands.empty())
        return true;
    const std::vector<UnicodeString> lines = SplitCommandList(commands);
    for (const UnicodeString& line : lines)
        if (!IsCommandAllowed(line)) {
            Refuse(owner);
            return false;
        }
    auto notFound = [](int32_t rc) { return rc == kShellFileNotFound || rc == kShellPathNotFound; };
    for (const UnicodeString& line : lines) {
        const TProgramParameters pp = SplitProgramParameters(line);
        if (pp.Program.empty())
            continue;
        if (!notFound(ShellExecuteFromWindow(owner, pp.Program, pp.Parameters, u"")))
            continue;
        const UnicodeString program = UnquotePath(pp.Program);
        if (!pp.Parameters.empty()) {
            ShellExecuteFromWindow(owner, program, UnquotePath(pp.Parameters), u"");
            continue;
        }
        // Not found as given: the program's file name in the folder, then the program below
        // the folder.
        if (!notFound(ShellExecuteFromWindow(owner, ExtractFileName(WithSlashes(program)), u"",
                                             folder)))
            continue;
        UnicodeString base = folder;
        if (base.size() > 3 && (base.back() == u'\\' || base.back() == u'/'))
            base.pop_back();
        ShellExecuteFromWindow(owner, base + u"/" + program, u"", u"");
    }
    return true;
}

bool RunCommandsFromForm(void* form, const UnicodeString& commands, const UnicodeString& folder)
{
    return ShellExecuteCommands(commands, folder, form);
}

bool ShellOpenGuarded(void* owner, const UnicodeString& text, const UnicodeString& folder)
{
    if (!IsCommandAllowed(text)) {
        Refuse(owner);
        return false;
    }
    if (text.empty())
        return false;
    return LaunchProgram({u"xdg-open", SafeFileArgument(text)}, nullptr, folder);
}

namespace {

// A failure the opener's waiting thread reports on the main thread.
struct TOpenerFailed {
    static void Run(void*, void* data, int32_t, TRefObject*)
    {
        std::unique_ptr<std::function<void()>> failed(static_cast<std::function<void()>*>(data));
        (*failed)();
    }
};

// Starts the desktop's opener and waits for its verdict off this thread: when it ends with a
// failure within kOpenerVerdictMs, failed runs on the main thread. When it cannot start at all,
// false, with the reason in error when the caller takes it, else failed runs at once. A replaced
// start (tests) says only whether the opener started.
bool RunOpener(const std::vector<UnicodeString>& argv, std::function<void()> failed,
               UnicodeString* error)
{
    if (ServicesSeam().Get().ProcessLaunch) {
        const bool started = LaunchProgram(argv, error);
        if (!started && failed && !error)
            failed();
        return started;
    }
    const int32_t pid = SpawnProcess(argv, {}, error);
    if (pid < 0) {
        if (failed && !error)
            failed();
        return false;
    }
    // The opener tries the desktop's programs in turn and ends with a failure when none starts;
    // a program it started may keep it running for as long as that program runs.
    std::thread([pid, failed = std::move(failed)]() mutable {
        const auto start = std::chrono::steady_clock::now();
        const int32_t code = WaitProcess(pid);
        const auto took = std::chrono::steady_clock::now() - start;
        if (code == 0 || !failed || took > std::chrono::milliseconds(kOpenerVerdictMs) ||
            !Application)
            return;
        auto* call = new std::function<void()>(std::move(failed));
        if (!Application->PostCall(TCallMethod(nullptr, &TOpenerFailed::Run), call, 0, nullptr))
            delete call;
    }).detach();
    return true;
}

}  // namespace

bool OpenWebPage(void* owner, const UnicodeString& address, std::function<void()> failed)
{
    if (!IsCommandAllowed(address)) {
        Refuse(owner);
        return false;
    }
    if (address.empty()) {
        if (failed)
            failed();
        return false;
    }
    return RunOpener({u"xdg-open", SafeFileArgument(address)}, std::move(failed), nullptr);
}

bool ShellRunGuarded(void* owner, const UnicodeString& commandLine, const UnicodeString& folder)
{
    if (!IsCommandAllowed(commandLine)) {
        Refuse(owner);
        return false;
    }
    const std::vector<UnicodeString> words = SplitCommandArguments(commandLine);
    if (words.empty())
        return false;
    const UnicodeString program = WithSlashes(words[0]);
    UnicodeString located = program;
    if (!program.empty() && program[0] != u'/' && !folder.empty())
        located = ConcatPath(folder, program);
    if (program.find(u'/') == UnicodeString::npos && !IsExecutableFile(UnicodeToUTF8(located)) &&
        ProgramOnPath(UnicodeToUTF8(program)))
        located = program;  // a name on the PATH
    else if (!IsExecutableFile(UnicodeToUTF8(located))) {
        // A document (or a file that is no program): its opener takes it.
        struct stat st {};
        if (stat(UnicodeToUTF8(located).c_str(), &st) != 0)
            return false;
        return LaunchProgram({u"xdg-open", SafeFileArgument(located)}, nullptr, folder);
    }
    std::vector<UnicodeString> argv{located};
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(words[i]);
    return LaunchProgram(argv, nullptr, folder);
}

bool ShellPrintFile(const UnicodeString& fileName)
{
    if (!ServicesSeam().Get().ProcessLaunch && !ProgramOnPath("lp"))
        return false;
    return LaunchProgram({u"lp", SafeFileArgument(fileName)});
}

UnicodeString SafeFileArgument(const UnicodeString& file)
{
    if (!file.empty() && file[0] == u'-')
        return u"./" + file;
    return file;
}

bool OpenFileWithProgram(const UnicodeString& file, const UnicodeString& program,
                         UnicodeString* error, std::function<void()> noOpener)
{
    if (file.empty()) {
        if (error)
            *error = u"no file to open";
        return false;
    }
    const UnicodeString arg = SafeFileArgument(file);
    if (program.empty() && noOpener)
        return RunOpener({u"xdg-open", arg}, std::move(noOpener), error);
    if (program.empty())
        return LaunchProgram({u"xdg-open", arg}, error);
    if (!IsCommandAllowed(QuotePath(program))) {
        if (error)
            *error = kProhibitedCommandText;
        return false;
    }
    return LaunchProgram({program, arg}, error);
}

void ShowInExplorer(const UnicodeString& path)
{
    if (path.empty())
        return;
    if (DirectoryExists(path)) {
        LaunchProgram({u"xdg-open", SafeFileArgument(path)});
        return;
    }
    const UnicodeString folder = ExtractFilePath(path, false);
    std::string absolute = UnicodeToUTF8(path);
    if (absolute[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            absolute = std::string(cwd) + "/" + absolute;
    }
    const std::vector<UnicodeString> argv{
        u"gdbus", u"call", u"--session", u"--dest", u"org.freedesktop.FileManager1",
        u"--object-path", u"/org/freedesktop/FileManager1", u"--method",
        u"org.freedesktop.FileManager1.ShowItems",
        UTF8ToUnicode("['" + FileAddress(absolute) + "']"), u""};
    const UnicodeString opened = folder.empty() ? UnicodeString(u".") : folder;
    if (ServicesSeam().Get().ProcessLaunch) {
        // Recorded starts have no outcome to wait for: the service call stands for itself.
        if (!LaunchProgram(argv))
            LaunchProgram({u"xdg-open", SafeFileArgument(opened)});
        return;
    }
    // Whether the service answered is known only when gdbus ends: waited for off this thread.
    std::thread([argv, opened] {
        const int32_t pid = SpawnProcess(argv);
        if (pid < 0 || WaitProcess(pid) != 0)
            LaunchProgram({u"xdg-open", SafeFileArgument(opened)});
    }).detach();
}

}  // namespace kov
