// MainUnit - what the player's main window does, apart from its window: opening shows, the
// slide arithmetic, the player commands, keys, clicks, the wheel and closing.
//
// TPlayerMain talks to the show panel through TPlayerViewer (the show engine's viewer
// implements it) and to its window through TPlayerWindow, so the whole behaviour runs the same
// on a real window, in a headless run and under a recording stand-in in the tests. The slide
// arithmetic reads a TSlideTable: the open show's timing table. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxActionStrings.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace kov {

class TBitmap;
class TCommandLine;
class TFileAccessor;
class TIniFile;
class TInputMappingClass;
class TKovShowLocator;
class TShowModel;
struct TShowOptions;
class TQxForm;

// The timing table of the open show, by playback index (indexes past the last slide are later
// repetitions; -1 is the time before the show).
class TSlideTable {
public:
    virtual ~TSlideTable() = default;
    virtual int32_t Count() = 0;
    virtual bool Repeats() = 0;  // the show starts again after its last slide
    // Start, end (the next slide's start) and transition-in of index, ms; its id.
    virtual void Times(int32_t index, double& start, double& end, double& in,
                       UnicodeString& id) = 0;
    virtual int32_t SlideAt(double time) = 0;  // counting up from -1: time 0 gives -1
};
// The table of a show's source; the show must outlive it.
std::unique_ptr<TSlideTable> MakeSlideTable(TKovShowLocator* show);

// The slide arithmetic (whole ms; halves round to even).
bool IsPastLastSlide(TSlideTable& t, int32_t index);
int32_t SlideStartTime(TSlideTable& t, int32_t index);
int32_t NextSlideTime(TSlideTable& t, int32_t time, bool skipTransition);
int32_t PreviousSlideTime(TSlideTable& t, int32_t time);
int32_t FindSlideById(TSlideTable& t, const UnicodeString& id);

// What the main window asks of the show panel. The show engine's viewer implements it.
class TPlayerViewer : public TRefObject {
public:
    // Opens the show of an opened model at start ms (the viewer copies the accessor and the
    // document, not the model's views).
    virtual void Open(TFileAccessor* accessor, TShowModel* model, int32_t startMs) = 0;
    virtual bool GetPaused() = 0;
    virtual void SetPaused(bool paused) = 0;
    virtual int32_t GetPosition() = 0;
    virtual void SetPosition(int32_t ms) = 0;  // ignored below 0
    virtual bool GetEnded() = 0;    // the engine stopped at a pause action or the show's end
    virtual void ClearEnded() = 0;  // goes on from there
    virtual bool CoversTime() = 0;  // the slides of the position are loaded
    virtual bool DialogOpen() = 0;  // the overlay shows a dialog
    virtual void CloseTopDialog() = 0;
    virtual void ShowHelp() = 0;
    virtual void RequestPrint() = 0;
    // Hands a mouse record to the show with the command to perform when the show itself does
    // not take it; true when the pointer is over something with an action.
    virtual bool MouseToEngine(uint8_t shift, int32_t x, int32_t y, int32_t button,
                               uint8_t kind, const ObjectAction& fallback) = 0;
    // Stops reporting positions, actions and captures (the window is closing).
    virtual void DropCallbacks() = 0;
    // What the pointer rests on: whether it has an action, and the class name of the thing
    // ("TKovButton", "NavPanel"...). Without an engine: nothing.
    virtual bool HoverAction() { return false; }
    virtual UnicodeString HoverHint() { return {}; }
    // The "cover" switch: shows opened from now on cover the view instead of fitting into it.
    virtual void SetCoverMode(bool) {}
};

// What the main window asks of its window and the desktop. The defaults use the player's
// boxes and the guarded shell.
class TPlayerWindow {
public:
    virtual ~TPlayerWindow() = default;
    virtual TQxForm* Form() { return nullptr; }
    virtual void SetCaption(const UnicodeString& caption) = 0;
    // 0 cursor always shown, 1 hidden for good, 2 hidden and woken by moves for idleSeconds.
    virtual void SetCursorHiding(int32_t mode, int32_t idleSeconds) = 0;
    virtual bool CursorHidden() = 0;
    virtual void KeepAwake() = 0;
    virtual void ToggleFullScreen() = 0;
    virtual void QueueUpdate() = 0;
    // Asks the window to close; the window asks TPlayerMain::CloseQuery.
    virtual void Close() = 0;
    // The message loop ends; the program then exits with the code.
    virtual void Terminate(int32_t exitCode) = 0;
    // The open-file dialog; false when cancelled or not shown.
    virtual bool AskShowFile(UnicodeString& fileName, bool& shown);
    virtual int32_t ShowBox(const struct TMessageBoxRequest& box);
    // Kinds 8 and 9 open an address, 10 and 11 run a command line.
    virtual bool Shell(int32_t kind, const UnicodeString& text, const UnicodeString& folder);
    virtual void DebugLine(const UnicodeString& text);
};

class TPlayerMain : public TRefObject {
public:
    // Both borrowed for the object's life. line: the program's command line.
    TPlayerMain(TPlayerWindow* window, TPlayerViewer* viewer, const TCommandLine* line,
                const UnicodeString& programPath);
    void Dispose() override;

    // The start: the show of the command line (Path nil) or path; false when none opened.
    bool OpenFromCommandLine(const UnicodeString* path);
    bool OpenShow(const UnicodeString& path, bool packed, int32_t start, bool startIsTime,
                  bool noDialog);
    bool ExecuteCommand(const ObjectAction& command);
    bool RunShow(const UnicodeString& text, bool andReturn);
    // May the window close; when it may, the application is told to terminate.
    bool CloseQuery();
    void Update();

    void OnMouse(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind);
    void OnWheel(uint8_t shift, int32_t x, int32_t y, int32_t delta);
    // key is set to 0 when handled.
    void OnKey(uint8_t shift, uint16_t& key, uint8_t kind);
    void OnPosition(int32_t time, int32_t duration, bool ended);
    void OnAction(const ObjectAction& command);
    void OnActivate(bool active);
    // The frame the engine captured for printing: written as a BMP file into a folder of
    // prints and handed to the printer; the pause state is kept.
    void OnCapture(TBitmap* image);
    bool PrintImage(TBitmap* image);
    // The About box; its first button opens the maker's site.
    void ShowAboutBox();
    // The application actions (1001 About, 1002 Quit; others do nothing).
    void HandleAppAction(int32_t id);

    int32_t CurrentSlideIndex();
    TSlideTable* Slides() { return FSlides.get(); }
    // Tests may put a table of their own in place.
    void SetSlides(std::unique_ptr<TSlideTable> slides) { FSlides = std::move(slides); }

    TRef<TKovShowLocator> CurrentShow;
    TRef<TInputMappingClass> InputMap;
    bool WheelEnabled = true;
    bool NoMouse = false;
    UnicodeString ProjectPath, ShowPath, ShowArgPath, ShowFolder;
    bool ReachedEnd = false, ClosedByCommand = false, InAction = false, StartupMode = false;
    bool Closing = false, SavedPause = false, ResumePending = false, CoverMode = false;
    uint32_t CreatedAt = 0;
    int32_t ExitCode = 0;
    std::vector<UnicodeString> RunStack;  // the command texts that reopen earlier shows

private:
    // Says that the show cannot be loaded, with the loader's reason (a box); always false.
    bool RefuseDamagedShow(const UnicodeString& reason);
    void Seek(int32_t ms);
    UnicodeString ShowOption(const char16_t* key, const char16_t* def);
    // The options the open show plays by; nil without one.
    const TShowOptions* CurrentOptions();
    TPlayerWindow* FWindow;
    TRef<TPlayerViewer> FViewer;
    const TCommandLine* FLine;
    UnicodeString FProgramPath;
    UnicodeString FPrintFolder;
    std::unique_ptr<TSlideTable> FSlides;
};

// The box the About command shows.
struct TMessageBoxRequest AboutBoxRequest();
inline constexpr const char16_t* kMakerSite = u"https://kovvantor.example.org";

// The player's application actions: identifier, name, caption key, shortcut.
struct TViewerAction {
    int32_t Id;
    const char* Name;
    const char16_t* CaptionKey;
    const char16_t* ShortCut;
};
inline constexpr TViewerAction kViewerActions[] = {
    {1000, "constMainMenuApp", u"MNU:KovVantorPlayer", u""},
    {1001, "constMainMenuAbout", u"MNU:About", u""},
    {1002, "constMainMenuQuit", u"MNU:Quit", u"Ctrl+Q"},
};

// Clicks that come this soon after the window was made are ignored.
inline constexpr uint32_t kClickQuietMs = 1000;
// Each wheel notch moves the show this far.
inline constexpr int32_t kWheelStepMs = 700;

}  // namespace kov
