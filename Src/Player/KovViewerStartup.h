// KovViewerStartup - the player's start-up: its switches, the show file it plays, the start
// position, the headless run's settings, the version check and the log choice.
//
// The functions read the command line they are given (the program's own by default) and touch
// no window, so the choices of a start can be tested without one. Main thread.
#pragma once
#include "SysObj.h"
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kov {

class TCommandLine;
struct TMessageBoxRequest;

// The extensions of show files, in this order; the show-file search and the open dialog go
// through them from the last to the first.
inline constexpr std::array<const char16_t*, 3> ShowExtensions = {u"exe", u"kovshow",
                                                                   u"kovvantor"};
inline constexpr const char16_t* kPlayerVersion = u"12";
inline constexpr const char16_t* kPlayerBuild = u"4";
inline constexpr const char16_t* kPlayerBeta = u"";
inline constexpr const char16_t* kPlayerCaption = u"KOV Vantor Player";
// The show format versions this player plays.
inline constexpr int32_t kMinShowVersion = 33;
inline constexpr int32_t kMaxShowVersion = 34;
// Where the download button of a too-new show leads.
inline constexpr const char16_t* kPlayerDownloadPage = u"https://kovvantor.example.org/player";

// "KOV Vantor Player 12.0" (and " Beta n" when a beta number is set).
UnicodeString GetPlayerVersionText();
// The program file's name without its extension, then " Error".
UnicodeString GetProgramErrorCaption(const UnicodeString& programPath);
// Every delimiter made the system's own ("/"): stored paths of shows made on Windows use "\".
UnicodeString NormalizePathDelimiters(const UnicodeString& path);

bool GetSwitchValue(const TCommandLine& line, const UnicodeString& key, int32_t index,
                    UnicodeString& value);
// A switch value as an integer: false for anything that is not a whole decimal 32-bit number.
bool SwitchInt(const TCommandLine& line, const UnicodeString& key, int32_t& value);

// The "display" switch (a monitor counted from 1) when it is a number; none otherwise.
std::optional<int32_t> DisplaySwitch(const TCommandLine& line);
// The "desktopalign" switch: placement uses the whole desktop.
bool UseWholeDesktop(const TCommandLine& line);

struct TStartPosition {
    int32_t Start = 0;
    bool StartIsTime = false;
};
// "slide" n (from 1) gives index n - 1; else "time" t gives t - 1 ms; values that are not
// numbers of 1 or more give 0.
TStartPosition GetStartPositionSwitch(const TCommandLine& line);

struct TShowRequest {
    UnicodeString Path;
    bool Packed = true;
};
// The show the command line names: "filename" (a plain project), else "exename", else the
// first plain argument when it carries a show extension or names a file or folder that exists,
// else the program itself. A relative path is looked for in the current folder, then beside the
// program.
TShowRequest ResolveShowRequest(const TCommandLine& line, const UnicodeString& programPath);
// Whether the extension of path (after its last ".") is a show extension (any case).
bool HasShowExtension(const UnicodeString& path);

// The file a show path stands for: the same name with a show extension (the last extension of
// ShowExtensions first), the "slideshow.dat" of an application bundle, else path itself.
UnicodeString FindShowFile(const UnicodeString& path);

// The box a show of format version v gets instead of playing; none when it plays. Button 0 of
// a too-new show's box downloads a new player.
std::optional<TMessageBoxRequest> VersionCheckBox(int32_t version);

// The settings of a headless run ("--headless", "--frames", "--fps", "--size", "--out",
// "--realtime").
struct THeadlessOptions {
    bool Headless = false;
    int32_t Frames = 0;  // 0: until the show ends
    double Fps = 25;
    int32_t Width = 0, Height = 0;  // 0: the show's own window size
    UnicodeString OutDir;
    bool Realtime = false;
};
inline constexpr int32_t kMaxHeadlessFrames = 10000000;
inline constexpr int32_t kMaxHeadlessSide = 16384;
// False with a message naming the switch and what it takes when a value is missing or bad.
bool ReadHeadlessOptions(const TCommandLine& line, THeadlessOptions& options,
                         UnicodeString& error);

// The colour-management choice of the "noicc" and "icc" switches, for the show colour space.
struct TColorChoice {
    enum TForced : uint8_t { None, SRGB, AdobeRGB, FunkyRGB, FileProfile };
    bool Off = false;
    TForced Forced = None;
    std::vector<uint8_t> ProfileBytes;  // FileProfile's bytes
};
// Profile files above this size count as unreadable (sRGB is forced instead).
inline constexpr int64_t kMaxIccProfileBytes = 16 * 1024 * 1024;
TColorChoice ReadColorChoice(const TCommandLine& line, const UnicodeString& displayProfile);
// The choice of this run, for the show colour space when it starts.
extern TColorChoice PlayerColorChoice;

// Where the FFmpeg libraries came from: "System" once loaded (the player loads the system's
// libraries only, never files that come with it or with a show); empty before.
extern UnicodeString FFmpegFolder;
// Loads the system's FFmpeg libraries once; a failure is no error (media that need them do
// not play). They open on a thread of their own, begun by StartDeferredFFmpegLoad (the
// windowed player calls it once the show plays, a headless run right after the open) or by
// the media code's first use of FFmpeg, which waits for them (LoadFFMpeg): LoadFFmpegForShow
// returns at once. While the libraries open, the dynamic loader keeps every other thread from
// starting (and from making its first thread_local object), so the show's start does not
// wait for libraries it may never use. FinishFFmpegLoad joins that thread and
// records the outcome (a load never begun is dropped); the next LoadFFmpegForShow calls it,
// and so does the player's module list when it finishes (before the media modules go).
void LoadFFmpegForShow();
void StartDeferredFFmpegLoad();
void FinishFFmpegLoad();

// Installs the log the switches ask for ("filelog" before "log"), writes the start banner,
// then reads the colour-management choice.
void ApplyLogSwitches(const TCommandLine& line);

}  // namespace kov
