// MainUnit - what the player's main window does, apart from its window.
#include "MainUnit.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "KovViewerStartup.h"
#include "SysLog.h"
#include "CacheConvertor.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxTempManager.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qxKovDialogUtils.h"
#include "qxKovEffectData.h"
#include "qxKovInputMapping.h"
#include "qxKovShowOpen.h"
#include "qxKovSource2.h"
#include "qxKovUnpack.h"
#include "qxLog.h"
#include "qxPlayerDialogs.h"
#include "qxScreenSaverUtils.h"
#include "qyClock.h"
#include "qyCommandLine.h"
#include "qyFileUtils.h"
#include "qxFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "winShellExecUtils.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kov {

namespace {

// The line that says why a show path did not open, after the path: a folder, a file that holds
// no show, a file that is not there; nothing when the opener had its own reason.
UnicodeString WhyNoShow(const UnicodeString& path, const UnicodeString& located,
                        const UnicodeString& openerError)
{
    if (DirectoryExists(path))
        return u"\r" + FolderIsNoShowText(path);
    if (!openerError.empty())
        return {};
    if (FileExists(located))
        return u"\r\"" + located + u"\" is not a show or project.";
    return u"\r\"" + located + u"\" does not exist.";
}

// Rounds a time to whole milliseconds and clamps it to the 32-bit range: 2.5 gives 2, 3.5 gives 4,
// 3e9 gives INT32_MAX. The tests are written negated so that a NaN fails the first one and gives
// INT32_MIN instead of reaching the cast, which would be undefined.
int32_t Nearest(double x)
{
    const double r = std::nearbyint(x);  // the default rounding: halves to even
    if (!(r > double(INT32_MIN)))
        return INT32_MIN;
    if (!(r < double(INT32_MAX)))
        return INT32_MAX;
    return int32_t(r);
}

struct TTimes {
    double Start = 0, End = 0, In = 0;
    UnicodeString Id;
};

TTimes TimesOf(TSlideTable& t, int32_t index)
{
    TTimes r;
    t.Times(index, r.Start, r.End, r.In, r.Id);
    return r;
}

// Adapts a show's source to the table the slide arithmetic works on. It borrows the source through
// a raw pointer, so the table must not be used after the show it came from is gone.
class TSourceSlideTable : public TSlideTable {
public:
    explicit TSourceSlideTable(qxKovSource2::TKovSource* source) : FSource(source) {}
    int32_t Count() override { return FSource->SlideCount; }
    bool Repeats() override { return FSource->RepeatMode == kRepeatModeRepeat; }
    void Times(int32_t index, double& start, double& end, double& in,
               UnicodeString& id) override
    {
        qxKovSource2::TSlideTimes t;
        FSource->GetTimes(index, t);
        start = t.Start;
        end = t.End;
        in = t.TransitionIn;
        id = FSource->SlideId(index);
    }
    int32_t SlideAt(double time) override { return FSource->FindSlideAt(time); }

private:
    qxKovSource2::TKovSource* FSource;
};

bool StartsWithNoCase(const UnicodeString& text, const char16_t* prefix)
{
    const UnicodeString p = prefix;
    return text.size() >= p.size() && CompareStr(text.substr(0, p.size()), p, true) == 0;
}

}  // namespace

// ---- Slide arithmetic ----

std::unique_ptr<TSlideTable> MakeSlideTable(TKovShowLocator* show)
{
    qxKovSource2::TKovSource* source = show ? show->GetSource() : nullptr;
    if (!source)
        return nullptr;
    return std::make_unique<TSourceSlideTable>(source);
}

// The index just after the last slide stands for the end of a show that does not repeat; with 3
// slides that is index 3. A repeating show has no such place.
bool IsPastLastSlide(TSlideTable& t, int32_t index)
{
    return !t.Repeats() && index == t.Count();
}

// The time to seek to for a slide. A slide without an opening transition is entered one
// millisecond late: a start of 5000 gives 5001, but 5000 when it has a transition. A negative
// index, such as FindSlideById's -1, means the first slide.
int32_t SlideStartTime(TSlideTable& t, int32_t index)
{
    if (index < 0)
        index = 0;
    const TTimes s = TimesOf(t, index);
    if (s.In != 0 || IsPastLastSlide(t, index))
        return Nearest(s.Start);
    return Nearest(s.Start) + 1;
}

// Finds the first later slide whose rounded start lies after time. With starts 0, 5000 and 10000
// and time 5200, slide 2 is next: with a 1000 ms transition the result is 10000, or 11000 when
// skipTransition is set; without a transition it is 10001.
int32_t NextSlideTime(TSlideTable& t, int32_t time, bool skipTransition)
{
    // One below the largest 32-bit value, so the increment in the loop cannot overflow.
    int32_t last = 2147483646;
    // A repeating show without length would walk two billion slides without getting past
    // time: it has no next slide beyond its last one.
    if (!t.Repeats() || !(TimesOf(t, t.Count()).Start > TimesOf(t, 0).Start))
        last = t.Count() - 1;
    // Capped at last, so after the increment i reaches Count at the furthest in a show that does
    // not repeat, and that index stands for the show's end.
    int32_t i = std::min(last, t.SlideAt(time));
    int32_t d = 0;
    do {
        // Moves on before the first test and again while the rounded start is not beyond time,
        // since a seek to such a slide would not go forward.
        ++i;
        d = Nearest(TimesOf(t, i).Start);
    } while (d <= time && i < last);
    const TTimes s = TimesOf(t, i);
    if (s.In != 0 || IsPastLastSlide(t, i))
        return skipTransition ? d + Nearest(s.In) : d;
    return d + 1;
}

// Goes back to the moment a slide's opening transition is complete. With starts 0, 5000 and 10000,
// transitions of 1000 and time 10400 inside slide 2, the result is slide 1's 6000. From inside
// slide 0 or 1 the result is 0.
int32_t PreviousSlideTime(TSlideTable& t, int32_t time)
{
    int32_t c = t.SlideAt(time);
    if (time < TimesOf(t, c).End) {
        --c;
        if (c <= 0)
            return 0;
    }
    TTimes s = TimesOf(t, c);
    const int32_t r = Nearest(s.Start + s.In);
    // A target less than half a second back is skipped for the slide before it, so repeated
    // presses get past short slides. At time 10100 with the previous slide complete at 9800, only
    // 300 ms lie between, and the search goes one slide further.
    if (int64_t(time) - r >= 500)
        return r;
    --c;
    if (c == 0)
        return 0;
    s = TimesOf(t, c);
    return Nearest(s.Start + s.In);
}

// Searches from the front, so the first of several slides with the same id is found. The result is
// -1 when there is none, which SlideStartTime turns into the first slide.
int32_t FindSlideById(TSlideTable& t, const UnicodeString& id)
{
    for (int32_t i = 0; i < t.Count(); ++i)
        if (TimesOf(t, i).Id == id)
            return i;
    return -1;
}

// ---- The window's defaults ----

bool TPlayerWindow::AskShowFile(UnicodeString&, bool& shown)
{
    // Reporting that no dialog was shown makes OpenShow put up its own error box. A window that
    // did ask and was cancelled sets shown, and OpenShow then stays silent.
    shown = false;
    return false;
}

int32_t TPlayerWindow::ShowBox(const TMessageBoxRequest& box)
{
    return ShowMessageBox(Form(), box);
}

bool TPlayerWindow::Shell(int32_t kind, const UnicodeString& text, const UnicodeString& folder)
{
    // Web and mail commands open a document or address; the other kinds are run as a command line.
    if (kind == kpcOpenWebSite || kind == kpcWriteEmail)
        return ShellOpenGuarded(Form(), text, folder);
    return ShellRunGuarded(Form(), text, folder);
}

void TPlayerWindow::DebugLine(const UnicodeString& text)
{
    DebugOutput(text);
}

// ---- The main window's behaviour ----

TPlayerMain::TPlayerMain(TPlayerWindow* window, TPlayerViewer* viewer, const TCommandLine* line,
                         const UnicodeString& programPath)
    : CreatedAt(uint32_t(GetTickMs64())), FWindow(window),
      FViewer(TRef<TPlayerViewer>::Share(viewer)), FLine(line), FProgramPath(programPath)
{
}

void TPlayerMain::Dispose()
{
    // The slide table points into the source of the current show, so it is dropped before the show
    // is released.
    FSlides.reset();
    InputMap.Reset();
    CurrentShow.Reset();
    FViewer.Reset();
    TRefObject::Dispose();
}

UnicodeString TPlayerMain::ShowOption(const char16_t* key, const char16_t* def)
{
    if (!CurrentShow || !CurrentShow->Ini)
        return def;
    return CurrentShow->Ini->ReadString(u"Main", key, def);
}

const TShowOptions* TPlayerMain::CurrentOptions()
{
    qxKovSource2::TKovSource* source = CurrentShow ? CurrentShow->GetSource() : nullptr;
    return source ? &source->Options : nullptr;
}

void TPlayerMain::Seek(int32_t ms)
{
    if (FViewer)
        FViewer->SetPosition(ms);
}

int32_t TPlayerMain::CurrentSlideIndex()
{
    if (!FSlides || !FViewer)
        return 0;
    return FSlides->SlideAt(FViewer->GetPosition());
}

// Opens the given path, or the show the command line names when path is null. A given path is
// taken as a packed show, and the start position switches apply in both cases.
bool TPlayerMain::OpenFromCommandLine(const UnicodeString* path)
{
    StartupMode = FLine->HasRawArgument(u"-startup");
    CoverMode = FLine->HasKey(u"cover");
    if (FViewer)
        FViewer->SetCoverMode(CoverMode);
    NoMouse = FLine->HasRawArgument(u"-nomouse");
    TShowRequest request;
    if (path) {
        request.Path = *path;
        request.Packed = true;
    } else {
        request = ResolveShowRequest(*FLine, FProgramPath);
    }
    // Kept only for a plain project. RunShow compares its target with this path to know that the
    // file must be opened as a project and not as a packed show.
    ProjectPath = request.Packed ? UnicodeString() : request.Path;
    const TStartPosition pos = GetStartPositionSwitch(*FLine);
    const bool ok = OpenShow(request.Path, request.Packed, pos.Start, pos.StartIsTime, false);
    // OpenShow lifts the pause only when a show was already playing, so the first show has to be
    // started here.
    if (ok && FViewer)
        FViewer->SetPaused(false);
    return ok;
}

// Returns false in every case, so that OpenShow can report the damage and fail in one statement.
bool TPlayerMain::RefuseDamagedShow(const UnicodeString& reason)
{
    TMessageBoxRequest box;
    box.Caption = GetProgramErrorCaption(FProgramPath);
    box.Text = UnicodeString(u"Can`t Load Show") + u"\r" + reason;
    box.Buttons = {u"Ok"};
    box.Icon = kMsgIconError;
    FWindow->ShowBox(box);
    return false;
}

// Locates and opens the show, checks its version, document and access, and only then replaces the
// current one. A refusal before CurrentShow is assigned leaves the earlier show and its slide
// table in place, but the viewer stays paused; RunShow restores the pause state where it needs to.
bool TPlayerMain::OpenShow(const UnicodeString& pathIn, bool packed, int32_t start,
                           bool startIsTime, bool noDialog)
{
    UnicodeString path = pathIn;
    const bool wasPlaying = FViewer && !FViewer->GetPaused();
    if (wasPlaying)
        FViewer->SetPaused(true);
    TRef<TKovShowLocator> show;
    if (packed) {
        const UnicodeString located = FindShowFile(path);
        UnicodeString error;
        try {
            show = OpenPackedShow(located, error);
        } catch (const EKovProjectError& e) {  // the plain project it stands for is damaged
            return RefuseDamagedShow(e.Message());
        }
        if (show) {
            if (const auto box = VersionCheckBox(show->MinorVersion)) {
                const int32_t choice = FWindow->ShowBox(*box);
                // Button 0 means download only in the box of a too-new show. For version 35 it is
                // the download button, while the box for version 32 has just the close button,
                // also at index 0.
                if (show->MinorVersion > kMaxShowVersion && choice == 0)
                    FWindow->Shell(kpcOpenWebSite, kPlayerDownloadPage, {});
                return false;
            }
            LoadFFmpegForShow();
        } else {
            bool shown = false;
            UnicodeString chosen;
            if (!noDialog) {
                const bool picked = FWindow->AskShowFile(chosen, shown);
                // The chosen file is opened with noDialog set, so a second failure ends in the
                // error box and does not ask again.
                if (picked)
                    return OpenShow(chosen, true, 0, false, true);
                // The user saw the dialog and picked nothing, so no error box follows.
                if (shown)
                    return false;
            }
            TMessageBoxRequest box;
            box.Caption = GetProgramErrorCaption(FProgramPath);
            box.Text = (error.empty() ? UnicodeString(u"Can`t Load Show") : error) + u"\r\"" +
                       path + u" or " + located + u"\"" + WhyNoShow(path, located, error);
            box.Buttons = {u"Ok"};
            box.Icon = kMsgIconError;
            FWindow->ShowBox(box);
            return false;
        }
    } else {
        LoadFFmpegForShow();
        // Stored paths may use the Windows delimiter; they are converted before the opener and the
        // messages use them.
        path = NormalizePathDelimiters(path);
        try {
            show = OpenProjectShow(path);
        } catch (const EKovProjectError& e) {
            return RefuseDamagedShow(e.Message());
        }
        if (!show) {
            TMessageBoxRequest box;
            box.Caption = GetProgramErrorCaption(FProgramPath);
            box.Text = u"Can`t Load .kov File\r\"" + path + u"\"" + WhyNoShow(path, path, {});
            box.Buttons = {u"Ok"};
            box.Icon = kMsgIconError;
            FWindow->ShowBox(box);
            return false;
        }
    }
    // The loader reads and checks the show once (a plain project's opener has done so); a
    // damaged one is refused as the publisher and the video export refuse it, before its
    // password is asked for. The timing table, the window's options and the engine take its
    // model.
    std::unique_ptr<TSlideTable> slides;
    qxKovSource2::TKovSource* source = nullptr;
    try {
        if (!show->Model)
            show->Model = CheckShowDocument(show->Ini.Get(), path);
    } catch (const EKovProjectError& e) {
        return RefuseDamagedShow(e.Message());
    }
    if (!CheckShowAccess(FWindow->Form(), show->Ini.Get()))
        return false;
    try {
        source = show->GetSource();
        slides = MakeSlideTable(show.Get());
    } catch (const std::exception& e) {  // the transitions' catalogue, not the times
        TMessageBoxRequest box;
        box.Caption = GetProgramErrorCaption(FProgramPath);
        box.Text = UnicodeString(u"Can`t Load Show") + u"\r" + UTF8ToUnicode(e.what());
        box.Buttons = {u"Ok"};
        box.Icon = kMsgIconError;
        FWindow->ShowBox(box);
        return false;
    }
    // From here on the new show is the current one, and the table, input map and window settings
    // below must follow it together. Everything that can refuse the document has run by now.
    CurrentShow = show;
    FSlides = std::move(slides);
    const TShowOptions& options = source->Options;
    InputMap = New<TInputMappingClass>(show->Ini.Get(), source->SlideCount, options.ScreenSaver);
    TIniFile* ini = show->Ini.Get();
    WheelEnabled = !ReadDoc(ini, DocKey::LockWheel);
    // Whether the key is present decides, not whether its text is empty. Only a show without the
    // key gets the player's own caption.
    FWindow->SetCaption(FindDocKey(TIniFile::FindSection(ini, DocKey::kMainSection),
                                    DocKey::WindowCaption)
                             ? ReadDoc(ini, DocKey::WindowCaption)
                             : UnicodeString(kPlayerCaption));
    const int32_t hide = options.HideCursor;
    // Modes 1 and 2 are passed on and any other stored value counts as 0, so a 3 hides nothing.
    FWindow->SetCursorHiding(hide == 1 || hide == 2 ? hide : 0,
                             ReadDoc(ini, DocKey::CursorHideDelay));
    if (options.ScreenSaver &&
        (FLine->HasRawArgument(u"/s") || FLine->HasRawArgument(u"/S"))) {
        TScreenSaverUtils* utils = GetScreenSaverUtils();
        if (utils->IsActive() || !utils->Start())
            return false;
    } else {
        FWindow->KeepAwake();
    }
    // A start of slide 0 opens at 0 ms and does not go through SlideStartTime, which could answer
    // 1. The switch "-slide 3" arrives as 2 and becomes that slide's start time; "-time 5001"
    // arrives as 5000 and is used as it is.
    int32_t startTime = 0;
    if (start > 0 || startIsTime)
        startTime = startIsTime ? start : (FSlides ? SlideStartTime(*FSlides, start) : 0);
    if (FViewer) {
        FViewer->Open(show->FileAccessor(), show->Model.Get(), startTime);
        if (wasPlaying)
            FViewer->SetPaused(false);
    }
    // ShowArgPath keeps the path that was really opened, for coming back to it later. ShowPath may
    // be changed below to the published executable's path.
    ShowPath = ShowArgPath = path;
    const UnicodeString exeName = ReadDoc(ini, DocKey::ExeFile);
    if (!exeName.empty() && !packed) {
        ShowPath = exeName;
        // The pair lets FindShowFile recognise the published executable's file name as standing
        // for this project: it then returns such a path unchanged and does not search for show
        // files.
        qxKovLoader2::ReplacePair.ExeName = exeName;
        qxKovLoader2::ReplacePair.ProjectPath = path;
    }
    ShowFolder = ExtractFilePath(ShowPath, false);
    return true;
}

// Carries out one command from a key, the mouse, the engine or CloseQuery. The result says whether
// the command is known, except for the run-show commands, where it says whether the show opened;
// CloseQuery relies on that to decide if the window stays. Without a viewer no command runs.
bool TPlayerMain::ExecuteCommand(const ObjectAction& command)
{
    if (!FViewer)
        return false;
    const UnicodeString folder = ExtractFilePath(FProgramPath, false);
    switch (command.Command) {
    case kpcExit:
        // CloseQuery runs the show's exit command and returns to a calling show only when this
        // flag is set, so it must be set before Close.
        ClosedByCommand = true;
        FWindow->Close();
        return true;
    case kpcPrevSlide:
        if (FSlides)
            Seek(PreviousSlideTime(*FSlides, FViewer->GetPosition()));
        return true;
    case kpcNextSlide: {
        // At the end of the show the command only clears the ended state; no seek is made.
        if (FViewer->GetEnded()) {
            FViewer->ClearEnded();
            return true;
        }
        const bool wasPaused = FViewer->GetPaused();
        // The show is held while it seeks and Update lets it go on once the viewer covers the new
        // time. A show that was already paused stays so.
        ResumePending = !wasPaused;
        FViewer->SetPaused(true);
        // A paused show jumps past the transition to the complete slide, while a playing one
        // starts at the transition and plays it.
        if (FSlides)
            Seek(NextSlideTime(*FSlides, FViewer->GetPosition(), wasPaused));
        if (ResumePending)
            FWindow->QueueUpdate();
        return true;
    }
    case kpcPause:
        if (FViewer->GetEnded())
            FViewer->ClearEnded();
        else
            FViewer->SetPaused(!FViewer->GetPaused());
        return true;
    case kpcPrint:
        FViewer->RequestPrint();
        return true;
    case kpcGotoSlide: {
        ResumePending = !FViewer->GetPaused();
        FViewer->SetPaused(true);
        if (FSlides) {
            // A number of -1 means the slide is named by its id in Text. Other numbers count from
            // 1, so 3 gives index 2.
            const int32_t index = command.Number == -1 ? FindSlideById(*FSlides, command.Text)
                                                       : command.Number - 1;
            Seek(SlideStartTime(*FSlides, index));
        }
        if (ResumePending)
            FWindow->QueueUpdate();
        return true;
    }
    case kpcOpenWebSite: {
        UnicodeString url = command.Text;
        if (!StartsWithNoCase(url, u"http://") && !StartsWithNoCase(url, u"https://"))
            url = u"http://" + url;
        FWindow->Shell(kpcOpenWebSite, url, folder);
        return true;
    }
    case kpcWriteEmail: {
        UnicodeString mail = command.Text;
        if (!StartsWithNoCase(mail, u"mailto:"))
            mail = u"mailto:" + mail;
        FWindow->Shell(kpcWriteEmail, mail, folder);
        return true;
    }
    case kpcRunApp:
        FWindow->Shell(kpcRunApp, command.Text, folder);
        return true;
    case kpcRunAppAndExit:
        // ClosedByCommand is not set here, so this command does not itself make CloseQuery start
        // the show's exit command or return to a calling show.
        FWindow->Close();
        FWindow->Shell(kpcRunAppAndExit, command.Text, folder);
        return true;
    case kpcRunShow:
        return RunShow(command.Text, false);
    case kpcStop:
        FViewer->SetPaused(true);
        Seek(0);
        return true;
    case kpcRunShowAndReturn:
        return RunShow(command.Text, true);
    case kpcExitCode1:
        ClosedByCommand = true;
        ExitCode = 1;
        FWindow->Close();
        return true;
    case kpcGotoTime:
        Seek(command.Number);
        return true;
    default:
        return false;
    }
}

// Runs another show in this window. The text is read like a command line: a path, then perhaps
// "-slide" or "-time". With andReturn the present show is remembered on RunStack; a failure then
// leaves it open, whereas without andReturn a failure closes the window.
bool TPlayerMain::RunShow(const UnicodeString& text, bool andReturn)
{
    const TRef<TCommandLine> line = TCommandLine::FromText(text);
    UnicodeString path;
    line->GetValue(u"", 0, path);
    const TStartPosition pos = GetStartPositionSwitch(*line);
    FWindow->DebugLine(u"Info.URI " + ExtractFileName(path));
    path = NormalizePathDelimiters(path);
    // The path is tried as written first, then as a file of the same name beside the current show.
    if (!FileExists(path)) {
        const UnicodeString beside = ConcatPath(ExtractFilePath(ShowPath, false),
                                                ExtractFileName(path));
        if (FileExists(beside))
            path = beside;
    }
    const UnicodeString exeName = ShowOption(DocKey::ExeFile.Name, DocKey::ExeFile.Default);
    if (!FileExists(FindShowFile(path)) && !exeName.empty()) {
        // The show was made to lie beside its published executable: place it the same way
        // relative to where this show lies now.
        const UnicodeString rel = ExtractRelativePath(ExtractFilePath(exeName, true),
                                                      ExtractFilePath(path, true));
        const UnicodeString name = ExtractFileName(path);
        // Say this show was published as "/pub/main", the target is "/pub/extra/b" and the show
        // now lies in "/media": "/media/extra/b" is tried first, then "/media/b". FindShowFile
        // also tries the show extensions for both.
        const UnicodeString moved = ConcatPath(ResolveRelative(ShowFolder, rel), name);
        const UnicodeString flat = ConcatPath(ShowFolder, name);
        if (FileExists(FindShowFile(moved)))
            path = moved;
        else if (FileExists(FindShowFile(flat)))
            path = flat;
    }
    // The project the player was started with is no packed file, so it skips the pack check below
    // and is opened as a project.
    const bool isProject = !ProjectPath.empty() && SameFileName(path, ProjectPath);
    bool accepted = isProject;
    if (!accepted) {
        try {
            UnicodeString version;
            // Only success matters here and the version text is not used. An exception while
            // reading counts as not being a show.
            accepted = ReadPackVersion(FindShowFile(path), version);
        } catch (const std::exception&) {
            accepted = false;
        }
    }
    if (!accepted) {
        TMessageBoxRequest box;
        box.Caption = GetProgramErrorCaption(FProgramPath);
        box.Text = (FileExists(FindShowFile(path))
                        ? UnicodeString(u"Not a KOV Vantor Studio show or file corrupted:")
                        : UnicodeString(u"KOV Vantor Studio show file not found:")) +
                   u"\r" + path;
        box.Buttons = {u"Ok"};
        box.Icon = kMsgIconError;
        FWindow->ShowBox(box);
        return false;
    }
    GetLog()->WriteLine(u"Open show: " + path);
    UnicodeString item;
    // Built before OpenShow, which replaces both ShowArgPath and the slide table. The index counts
    // from 0 and the switch from 1: index 4 is written as "-slide 5", and GetStartPositionSwitch
    // turns it back into 4.
    if (andReturn)
        item = u"\"" + ShowArgPath + u"\" -slide " + IntToStr(CurrentSlideIndex() + 1);
    // Read before OpenShow, which pauses a playing show and leaves it paused when it fails.
    const bool savedPause = FViewer->GetPaused();
    if (OpenShow(path, !isProject, pos.Start, pos.StartIsTime, false)) {
        // Pushed only after the new show has opened, so a failed run leaves no entry to return to.
        if (andReturn)
            RunStack.push_back(item);
        FViewer->SetPaused(false);
        return true;
    }
    if (andReturn) {
        FViewer->SetPaused(savedPause);
    } else {
        // With nothing to return to, the failure ends the present show as an exit command would.
        ClosedByCommand = true;
        FWindow->Close();
    }
    return false;
}

// Decides whether the window may close, and answers false when another show has taken its place.
// The show's own exit command comes first, then the show that called this one; if neither keeps
// the window open, the viewer is paused and the program is told to end with ExitCode.
bool TPlayerMain::CloseQuery()
{
    // RunShow may call Close when it fails while this method is still working; that nested request
    // is refused and the outer call finishes the job.
    if (Closing)
        return false;
    Closing = true;
    bool keepOpen = false;
    if (CurrentShow) {
        TIniFile* ini = CurrentShow->Ini.Get();
        int32_t mode = ReadDoc(ini, DocKey::RunOnExit);
        // An exit command meant for the end only is dropped unless OnPosition saw the show reach
        // its end.
        if (ReadDoc(ini, DocKey::RunAtEndOnly) == 1 && !ReachedEnd)
            mode = 0;
        if (!ClosedByCommand)
            mode = 0;
        const bool byCommand = ClosedByCommand;
        // Cleared before anything is run, because a show opened below keeps this object and must
        // not inherit the old show's flags. The earlier value lives on in byCommand.
        ReachedEnd = ClosedByCommand = false;
        const UnicodeString fn = ReadDoc(ini, DocKey::RunAppCommand);
        if ((mode == DocKey::kRunProgram || mode == DocKey::kRunShow) && !fn.empty()) {
            ObjectAction run;
            run.Command = mode == DocKey::kRunProgram ? kpcRunApp : kpcRunShow;
            run.Text = fn;
            const bool ok = ExecuteCommand(run);
            // Starting a program does not stop the window from closing; only a show that really
            // opened does.
            keepOpen = mode == DocKey::kRunShow && ok;
        }
        // Returns to the calling show unless the exit command has already opened another. The
        // entry is taken off before it is run, so one that fails to open is not tried again.
        if (byCommand && !keepOpen && !RunStack.empty()) {
            ObjectAction back;
            back.Command = kpcRunShow;
            back.Text = RunStack.back();
            RunStack.pop_back();
            const auto words = SplitCommandArguments(back.Text);
            FWindow->DebugLine(u"RunItem.URI " +
                               (words.empty() ? UnicodeString() : ExtractFileName(words[0])));
            keepOpen = ExecuteCommand(back);
        }
        if (!keepOpen && FViewer)
            FViewer->DropCallbacks();
    }
    Closing = false;
    if (!keepOpen) {
        if (FViewer)
            FViewer->SetPaused(true);
        FWindow->Terminate(ExitCode);
    }
    return !keepOpen;
}

// Second half of the slide commands: while the viewer does not yet cover the time sought, it
// queues itself again, and then it lifts the pause once.
void TPlayerMain::Update()
{
    if (!ResumePending || !FViewer)
        return;
    if (FViewer->CoversTime()) {
        ResumePending = false;
        FViewer->SetPaused(false);
    } else {
        FWindow->QueueUpdate();
    }
}

void TPlayerMain::OnMouse(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind)
{
    // Input is ignored for a short time after the window object is made. The unsigned 32-bit
    // subtraction stays right when the tick count wraps round.
    if (NoMouse || !FViewer || uint32_t(GetTickMs64()) - CreatedAt < kClickQuietMs)
        return;
    ObjectAction command;
    if (InputMap)
        InputMap->MouseCommand(command, shift, x, y, button, kind);
    // While the cursor is hidden, a mapped command still runs but the engine does not get the
    // mouse event. Help is the exception and goes on to the engine.
    if (FWindow->CursorHidden() && command.Command != kpcHelp) {
        if (command.Command != kpcNone)
            ExecuteCommand(command);
        return;
    }
    const bool handled = FViewer->MouseToEngine(shift, x, y, button, kind, command);
    // The full-screen switch is a last resort: neither the engine nor the input map took the
    // event, and the show has a control panel and does not use cursor mode 1.
    if (!handled && kind == 3 && command.Command == kpcNone) {
        const TShowOptions* options = CurrentOptions();
        if (options && options->HideCursor != 1 && options->ControlPanel)
            FWindow->ToggleFullScreen();
    }
}

void TPlayerMain::OnWheel(uint8_t shift, int32_t, int32_t, int32_t delta)
{
    if (!WheelEnabled || !FViewer || delta == 0)
        return;
    const int32_t pos = FViewer->GetPosition();
    if (shift == 8) {
        if (!FSlides)
            return;
        Seek(delta < 0 ? NextSlideTime(*FSlides, pos, FViewer->GetPaused())
                       : PreviousSlideTime(*FSlides, pos));
        return;
    }
    // A positive delta goes back in time and a negative one forward. The product is formed in 64
    // bits so it cannot overflow, and a target before 0 or beyond the 32-bit range is dropped, not
    // clamped.
    const int64_t target = int64_t(pos) - int64_t(delta) * kWheelStepMs;
    if (target >= 0 && target <= INT32_MAX)
        Seek(int32_t(target));
}

// Offers a key to the start-up exit, an open dialog, the input map and the ended show, in that
// order. Setting key to 0 marks it as used; original keeps the value for the tests that come
// after.
void TPlayerMain::OnKey(uint8_t shift, uint16_t& key, uint8_t kind)
{
    const uint16_t original = key;
    if (kind == 1 && key == 13 && StartupMode) {
        ObjectAction quit;
        quit.Command = kpcExitCode1;
        ExecuteCommand(quit);
        key = 0;
        return;
    }
    if (FViewer && FViewer->DialogOpen()) {
        if (key == 27 && kind == 1) {
            FViewer->CloseTopDialog();
            key = 0;
        }
        // An open dialog keeps keys from the show's commands, apart from this one. The key is not
        // set to 0 unless it closed the dialog.
        if (original != 112)
            return;
    }
    if (InputMap) {
        TKeyMap* map = InputMap->FindKey(shift, key, kind);
        if (map && map->Command.Command != kpcNone) {
            if (FViewer && map->Command.Command == kpcHelp) {
                FViewer->ShowHelp();
                key = 0;
                return;
            }
            // Copied because the command may open another show, which replaces InputMap and with
            // it the entry map points to.
            const ObjectAction command = map->Command;
            ExecuteCommand(command);
            key = 0;
        } else if (kind == 1 && key == 13 && shift == 4) {
            FWindow->ToggleFullScreen();
            key = 0;
        }
    }
    // When the show does not allow control, these keys still leave its ended state. The test uses
    // original, since the input map may have set key to 0 already.
    if (InputMap && !InputMap->ControlAllowed && kind == 1 && FViewer && FViewer->GetEnded()) {
        switch (original) {
        case 19: case 32: case 34: case 39: case 167: case 176: case 179:
            FViewer->ClearEnded();
            key = 0;
            break;
        default:
            break;
        }
    }
}

// Closes the window when a show set to close reaches its end. A source that cannot be had is
// treated as one that does not ask for it.
void TPlayerMain::OnPosition(int32_t, int32_t, bool ended)
{
    if (!ended || Closing || !CurrentShow)
        return;
    qxKovSource2::TKovSource* source = nullptr;
    try {
        source = CurrentShow->GetSource();
    } catch (const std::exception&) {
        return;
    }
    if (source && source->RepeatMode == kRepeatModeClose) {
        // Both flags are needed in CloseQuery: one lets an exit command meant for the end run, the
        // other makes this close count as a command.
        ReachedEnd = ClosedByCommand = true;
        FWindow->Close();
    }
}

void TPlayerMain::OnAction(const ObjectAction& command)
{
    // An action raised while another is being carried out is dropped, so commands from the engine
    // do not nest.
    if (!FViewer || InAction)
        return;
    InAction = true;
    ExecuteCommand(command);
    InAction = false;
}

void TPlayerMain::OnActivate(bool active)
{
    const TShowOptions* options = CurrentOptions();
    if (!FViewer || !options || !options->PauseWhenInactive)
        return;
    if (!active) {
        // The state at the moment of leaving is put back on return, so a show the user had paused
        // does not start playing when the window becomes active.
        SavedPause = FViewer->GetPaused();
        FViewer->SetPaused(true);
    } else {
        FViewer->SetPaused(SavedPause);
    }
}

TMessageBoxRequest AboutBoxRequest()
{
    TMessageBoxRequest box;
    box.Caption = GetPlayerVersionText();
    box.Icon = kMsgIconInfo;
    box.Buttons = {GetTranslation(u"BTN", u"VISIT_SITE", u"Visit Site"),
                   GetTranslation(u"BTN", u"OK", u"Ok")};
    // Both are positions in Buttons: the site button is the default, and Escape answers Ok.
    // ShowAboutBox opens the site when the answer is 0.
    box.Default = 0;
    box.Escape = 1;
    box.Text = GetTranslation(u"MSG", u"About", u"KOV Vantor Player") + u"\r\r" +
               u"Copyright (c) the KOV Vantor developers, " + kMakerSite;
    return box;
}

void TPlayerMain::ShowAboutBox()
{
    if (FWindow->ShowBox(AboutBoxRequest()) == 0)
        FWindow->Shell(kpcOpenWebSite, kMakerSite, {});
}

void TPlayerMain::HandleAppAction(int32_t id)
{
    if (id == 1001)
        ShowAboutBox();
    else if (id == 1002)
        FWindow->Close();
}

// Writes the image to a bitmap file and hands that file to the shell for printing. The temporary
// folder is made at the first print and used again later; a fresh GUID names each file, so prints
// do not overwrite one another.
bool TPlayerMain::PrintImage(TBitmap* image)
{
    if (!image)
        return false;
    try {
        if (FPrintFolder.empty())
            CreateTempFolder(FPrintFolder, false, false);
        TGUID guid;
        CreateGUID(guid);
        const UnicodeString file = ConcatPath(FPrintFolder, GUIDToString(guid) + u".bmp");
        bool written = false;
        {
            // The inner block releases the stream before the file is handed to the shell, which
            // must be able to open a completely written file.
            auto stream = New<TFileStream>(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                           CREATE_ALWAYS);
            written = WriteBitmapAsBmp(image, stream.Get());
        }
        return written && ShellPrintFile(file);
    } catch (const std::exception&) {
        return false;  // nothing printed, nothing reported
    }
}

// Holds the show while the captured image is printed, then restores the earlier pause state
// whether or not printing worked.
void TPlayerMain::OnCapture(TBitmap* image)
{
    if (!FViewer)
        return;
    const bool paused = FViewer->GetPaused();
    FViewer->SetPaused(true);
    PrintImage(image);
    FViewer->SetPaused(paused);
}

}  // namespace kov
