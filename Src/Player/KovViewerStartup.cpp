// KovViewerStartup - the player's start-up: its switches, the show file it plays, the start
// position, the headless run's settings, the version check and the log choice.
#include "KovViewerStartup.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxFileUtils.h"
#include "qxICCUtils.h"
#include "qxKovShowOpen.h"
#include "qxLocal.h"
#include "qxPlayerDialogs.h"
#include "qxUTF8.h"
#include "qyClock.h"
#include "FFMpegDll2.h"
#include "qyFFLoad.h"
#include "qyCommandLine.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyLog.h"
#include "qyStringUtils.h"
#include <atomic>
#include <charconv>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace kov {

TColorChoice PlayerColorChoice;
UnicodeString FFmpegFolder;

namespace {

bool ParseInt(const UnicodeString& text, int32_t& value)
{
    std::string s;
    for (char16_t c : text) {
        if (c > 127)
            return false;
        s += char(c);
    }
    const char* first = s.data();
    const char* last = first + s.size();
    if (first != last && *first == '+')
        ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && ptr == last;
}

bool ParseDouble(const UnicodeString& text, double& value)
{
    const std::string s = UnicodeToUTF8(text);
    const char* first = s.data();
    const char* last = first + s.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && ptr == last && std::isfinite(value);
}

UnicodeString Translated(const char16_t* section, const char16_t* key, const char16_t* def)
{
    return GetTranslation(section, key, def);
}

}  // namespace

UnicodeString GetPlayerVersionText()
{
    UnicodeString version = kPlayerVersion;
    if (version.find(u'.') == UnicodeString::npos)
        version += u".0";
    UnicodeString text = UnicodeString(kPlayerCaption) + u" " + version;
    if (*kPlayerBeta)
        text += UnicodeString(u" Beta ") + kPlayerBeta;
    return text;
}

UnicodeString GetProgramErrorCaption(const UnicodeString& programPath)
{
    return ChangeFileExt(ExtractFileName(programPath), u"") + u" Error";
}

UnicodeString NormalizePathDelimiters(const UnicodeString& path)
{
    UnicodeString out = path;
    for (char16_t& c : out)
        if (c == u'\\')
            c = PathDelim;
    return out;
}

bool GetSwitchValue(const TCommandLine& line, const UnicodeString& key, int32_t index,
                    UnicodeString& value)
{
    return line.GetValue(key, index, value);
}

bool SwitchInt(const TCommandLine& line, const UnicodeString& key, int32_t& value)
{
    UnicodeString text;
    return line.GetValue(key, 0, text) && ParseInt(text, value);
}

std::optional<int32_t> DisplaySwitch(const TCommandLine& line)
{
    int32_t n = 0;
    if (SwitchInt(line, u"display", n))
        return n;
    return std::nullopt;
}

bool UseWholeDesktop(const TCommandLine& line)
{
    return line.HasKey(u"desktopalign");
}

TStartPosition GetStartPositionSwitch(const TCommandLine& line)
{
    TStartPosition pos;
    int32_t n = 0;
    UnicodeString text;
    if (line.GetValue(u"slide", 0, text)) {
        pos.Start = ParseInt(text, n) && n >= 1 ? n - 1 : 0;
    } else if (line.GetValue(u"time", 0, text)) {
        pos.StartIsTime = true;
        pos.Start = ParseInt(text, n) && n >= 1 ? n - 1 : 0;
    }
    return pos;
}

bool HasShowExtension(const UnicodeString& path)
{
    const size_t dot = path.rfind(u'.');
    if (dot == UnicodeString::npos)
        return false;
    const UnicodeString ext = path.substr(dot + 1);
    for (const char16_t* known : ShowExtensions)
        if (CompareStr(ext, known, true) == 0)
            return true;
    return false;
}

namespace {

bool PathExists(const UnicodeString& path)
{
    return FileExists(path) || DirectoryExists(path);
}

}  // namespace

TShowRequest ResolveShowRequest(const TCommandLine& line, const UnicodeString& programPath)
{
    TShowRequest request;
    UnicodeString value;
    if (line.GetValue(u"filename", 0, value)) {
        request.Path = value;
        request.Packed = false;
    } else if (line.GetValue(u"exename", 0, value)) {
        request.Path = value;
    } else {
        request.Path = programPath;
        const std::vector<UnicodeString>& raw = line.Raw();
        for (size_t i = 1; i < raw.size(); ++i) {
            if (!raw[i].empty() && raw[i][0] == u'-')
                continue;
            if (HasShowExtension(raw[i])) {
                request.Path = raw[i];
            } else if (SameText(ExtractFileExt(raw[i]), u".kov")) {
                // A project named bare plays as "-filename" would play it, rather than the
                // program's own show.
                request.Path = raw[i];
                request.Packed = false;
            } else if (PathExists(MakeAbsoluteTo(raw[i], false))) {
                // Any other file or folder named is what the user meant to play: the opener
                // says what it is, in place of a message about the program itself.
                request.Path = raw[i];
            }
            break;
        }
    }
    if (request.Path.empty())
        return request;
    // A path typed in a shell is relative to the shell's folder; one the system stored (a
    // run-show command, a link) to the program's folder.
    const UnicodeString fromCurrent = MakeAbsoluteTo(request.Path, false);
    request.Path = FileExists(FindShowFile(fromCurrent)) || DirectoryExists(fromCurrent)
                       ? fromCurrent
                       : ResolveRelative(ExtractFilePath(programPath, false), request.Path);
    return request;
}

UnicodeString FindShowFile(const UnicodeString& path)
{
    const qxKovLoader2::TReplacePair& pair = qxKovLoader2::ReplacePair;
    if (!pair.ProjectPath.empty() &&
        CompareStr(ExtractFileName(path), ExtractFileName(pair.ExeName), true) == 0)
        return path;
    const UnicodeString ext = ExtractFileExt(path);
    for (size_t i = ShowExtensions.size(); i-- > 0;) {
        const UnicodeString wanted = UnicodeString(u".") + ShowExtensions[i];
        const UnicodeString candidate =
            CompareStr(ext, wanted, true) == 0 ? path : ChangeFileExt(path, wanted);
        if (FileExists(candidate))
            return candidate;
    }
    const UnicodeString bundle =
        CompareStr(ext, u".app", true) == 0 ? path : ChangeFileExt(path, u".app");
    if (DirectoryExists(bundle)) {
        const UnicodeString data = ConcatPath(ConcatPath(ConcatPath(bundle, u"Contents"),
                                                         u"Resources"),
                                              u"slideshow.dat");
        if (FileExists(data))
            return data;
    }
    return path;
}

std::optional<TMessageBoxRequest> VersionCheckBox(int32_t version)
{
    if (version >= kMinShowVersion && version <= kMaxShowVersion)
        return std::nullopt;
    TMessageBoxRequest box;
    box.Caption = kPlayerCaption;
    box.Icon = kMsgIconWarning;
    box.Default = 0;
    box.Escape = 1;
    const UnicodeString close = Translated(u"BTN", u"CLOSE", u"Close");
    if (version < kMinShowVersion) {
        box.Text = Translated(u"MSG", u"INVALID_FILE_VERSION",
                              u"KOV Vantor Show File version is out of date.");
        box.Buttons = {close};
    } else {
        box.Text = Translated(u"MSG", u"INVALID_PLAYER_VERSION",
                              u"The \"KOV Vantor Player\" version is out of date. "
                              u"Download new version.");
        box.Buttons = {Translated(u"BTN", u"DOWNLOAD_PLAYER", u"Download KovPlayer"), close};
    }
    return box;
}

bool ReadHeadlessOptions(const TCommandLine& line, THeadlessOptions& options,
                         UnicodeString& error)
{
    options = {};
    options.Headless = line.HasKey(u"-headless");
    options.Realtime = line.HasKey(u"-realtime");
    UnicodeString text;
    auto missing = [&](const char16_t* name, const char16_t* what) {
        error = UnicodeString(u"--") + name + u" needs " + what;
        return false;
    };
    if (line.HasKey(u"-frames")) {
        int32_t n = 0;
        if (!line.GetValue(u"-frames", 0, text) || !ParseInt(text, n) || n < 1 ||
            n > kMaxHeadlessFrames)
            return missing(u"frames", u"a frame count from 1 to 10000000");
        options.Frames = n;
    }
    if (line.HasKey(u"-fps")) {
        double fps = 0;
        if (!line.GetValue(u"-fps", 0, text) || !ParseDouble(text, fps) || fps < 1 ||
            fps > 1000)
            return missing(u"fps", u"a frame rate from 1 to 1000");
        options.Fps = fps;
    }
    if (line.HasKey(u"-size")) {
        const size_t x = line.GetValue(u"-size", 0, text) ? text.find_first_of(u"xX")
                                                          : UnicodeString::npos;
        int32_t w = 0, h = 0;
        if (x == UnicodeString::npos || !ParseInt(text.substr(0, x), w) ||
            !ParseInt(text.substr(x + 1), h) || w < 16 || h < 16 || w > kMaxHeadlessSide ||
            h > kMaxHeadlessSide)
            return missing(u"size", u"WIDTHxHEIGHT, each from 16 to 16384");
        options.Width = w;
        options.Height = h;
    }
    if (line.HasKey(u"-out")) {
        if (!line.GetValue(u"-out", 0, text) || text.empty())
            return missing(u"out", u"a folder");
        // A folder typed in a shell is the shell's: "--out frames" lands in the current folder.
        options.OutDir = MakeAbsoluteTo(text, false);
    }
    return true;
}

TColorChoice ReadColorChoice(const TCommandLine& line, const UnicodeString& displayProfile)
{
    TColorChoice choice;
    if (line.HasKey(u"noicc")) {
        choice.Off = true;
        return choice;
    }
    if (!line.HasKey(u"icc"))
        return choice;
    UnicodeString v;
    line.GetValue(u"icc", 0, v);
    if (v.empty() || CompareStr(v, u"auto", true) == 0)
        v = displayProfile;
    if (CompareStr(v, u"sRGB", true) == 0)
        choice.Forced = TColorChoice::SRGB;
    else if (CompareStr(v, u"AdobeRGB", true) == 0)
        choice.Forced = TColorChoice::AdobeRGB;
    else if (CompareStr(v, u"FunkyRGB", true) == 0)
        choice.Forced = TColorChoice::FunkyRGB;
    else if (!v.empty() && FileExists(v)) {
        // A profile that cannot be read whole forces sRGB.
        choice.Forced = TColorChoice::SRGB;
        try {
            auto file = New<TFileStream>(v, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
            const int64_t size = file->GetSize();
            if (size > 0 && size <= kMaxIccProfileBytes) {
                std::vector<uint8_t> bytes(size_t(size), 0);
                if (file->ReadUpTo(bytes) == bytes.size()) {
                    choice.ProfileBytes = std::move(bytes);
                    choice.Forced = TColorChoice::FileProfile;
                }
            }
        } catch (const std::exception&) {
        }
    }
    return choice;
}

namespace {

// The load running on its own thread, and its outcome (written by it, read after the join).
struct TFFmpegLoadRun {
    ~TFFmpegLoadRun()
    {
        if (Thread.joinable())
            Thread.join();
    }
    std::mutex Lock;  // over Thread, Started and Ready
    std::thread Thread;
    bool Pending = false;  // a load whose outcome is not recorded yet (main thread)
    bool Started = false;  // its thread has been asked for
    std::shared_ptr<std::promise<void>> Ready;  // opens the gate when the load is done
    std::atomic<bool> Ok{false};
    std::atomic<int64_t> Ms{0};
};

TFFmpegLoadRun& FFmpegLoadRun()
{
    static TFFmpegLoadRun run;
    return run;
}

// Begins the pending load on its thread, once (any thread).
void StartFFmpegLoadThread()
{
    TFFmpegLoadRun& run = FFmpegLoadRun();
    std::lock_guard<std::mutex> guard(run.Lock);
    if (run.Started || !run.Ready)
        return;
    run.Started = true;
    TFFLoader* loader = FFLoader();
    auto load = [loader, ready = run.Ready, &run] {
        const int64_t t0 = GetTickMs64();
        bool ok = false;
        try {
            ok = loader && loader->Load(kFFDefaultMask);
        } catch (...) {
            ok = false;  // a library without an entry point: no FFmpeg, as when one is missing
        }
        run.Ms = GetTickMs64() - t0;
        run.Ok = ok;
        ready->set_value();
    };
    try {
        run.Thread = std::thread(load);
    } catch (const std::system_error&) {
        load();  // no thread to be had: here and now
    }
}

}  // namespace

void LoadFFmpegForShow()
{
    FinishFFmpegLoad();
    if (!FFmpegFolder.empty())
        return;
    TFFLoader* loader = FFLoader();
    if (!loader)
        return;
    loader->Folder.clear();  // the system's library path, nothing else
    // Opening the libraries takes a while (their dependencies are many), and while the dynamic
    // loader works no other thread of the program can start and no thread's first
    // thread_local object can be made: the show's own threads would wait for it. So the load
    // begins once the show's first frame is up (StartDeferredFFmpegLoad), or as soon as
    // something needs FFmpeg: LoadFFMpeg begins it through the gate and waits for it.
    TFFmpegLoadRun& run = FFmpegLoadRun();
    {
        std::lock_guard<std::mutex> guard(run.Lock);
        run.Ready = std::make_shared<std::promise<void>>();
        run.Started = false;
        run.Ok = false;
        run.Pending = true;
        SetFFmpegLoadGate(run.Ready->get_future().share(), &StartFFmpegLoadThread);
    }
}

void StartDeferredFFmpegLoad()
{
    StartFFmpegLoadThread();
}

void FinishFFmpegLoad()
{
    TFFmpegLoadRun& run = FFmpegLoadRun();
    if (!run.Pending)
        return;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(run.Lock);
        started = run.Started;
        if (!started) {
            // Never begun: nothing needed FFmpeg. Whoever waits at the gate goes on and loads
            // the libraries itself, as without a gate.
            run.Started = true;
            run.Ready->set_value();
        }
    }
    if (run.Thread.joinable())
        run.Thread.join();
    SetFFmpegLoadGate({});
    run.Pending = false;
    run.Ready.reset();
    if (!started || !run.Ok)
        return;
    FFmpegFolder = u"System";
    DebugOutput(u"FFMpeg Inited from : System");
    DebugOutput(u"Full load dll time ", int32_t(run.Ms.load()));
}

void ApplyLogSwitches(const TCommandLine& line)
{
    if (line.HasKey(u"filelog"))
        SetLog(new TFileLog(u"", false));
    else if (line.HasKey(u"log"))
        SetLog(new TStdLog());
    WriteStartBanner(GetLog());
    UnicodeString displayProfile;
    GetDisplayProfilePath(displayProfile);
    PlayerColorChoice = ReadColorChoice(line, displayProfile);
}

}  // namespace kov
