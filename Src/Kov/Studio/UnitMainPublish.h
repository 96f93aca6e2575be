// UnitMainPublish - what the main window keeps for publishing and the show preview: the
// executable builder, the preview's watcher thread, the progress panel of a running build, the
// publish menu, and the dialogs tests replace.
//
// The pure rules (target names per kind, the size warning) are free functions here so they can
// be checked without a window. Main thread only; the main window owns the record.
#pragma once
#include "KovShowDocument.h"
#include "PreviewThread.h"
#include "SysObj.h"
#include "qxTimer2.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kov {

class TIniFile;
class TProgressPanel;
class TPublishMenu;
class TThreadCreateExecutable;

// The program-wide show-file extension (no dot).
inline constexpr char16_t kShowFileExt[] = u"kovvantor";
// A published executable larger than this is kept but the user is warned.
inline constexpr int64_t kLargeExeBytes = 3900000000;

// The boxes and dialogs of publishing and preview; empty members show the real ones.
struct TPublishDialogs {
    // The save dialog of a publish kind: filter, default extension, starting folder (may be
    // empty) and proposed name in fileName; true and the choice in fileName when accepted.
    std::function<bool(uint8_t kind, const UnicodeString& filter, const UnicodeString& ext,
                       const UnicodeString& folder, UnicodeString& fileName)>
        SaveDialog;
    // The number of monitors, and the 0-based one showing most of the window (-1: none).
    std::function<int32_t()> MonitorCount;
    std::function<int32_t()> WindowMonitor;
    // The display chooser at a screen point: a display number from 1, below 1 for none.
    std::function<int32_t(int32_t x, int32_t y, int32_t monitors)> ChooseDisplay;
    // The offer of the Mac player after a Mac show was built: 0 download, 1 OK; dontAsk
    // receives the check box.
    std::function<int32_t(bool& dontAsk)> MacPlayerOffer;
    // The video output options of a kind over the temporary project: true, with the job, when
    // the encoder was started.
    std::function<bool(int32_t kind, const UnicodeString& tempProject, UnicodeString& job)>
        EncoderOptions;
};

// Where the Mac player is downloaded from.
inline constexpr char kMacPlayerPage[] = "https://kovvantor.org/player-for-mac";

// A started encoder as the main window follows it: its progress file, first output, the
// file's size and when it last grew.
struct TFollowedEncoder {
    UnicodeString ProgressFile, Output;
    int64_t FileSize = -1, GrewAt = 0;
};

struct TMainPublishing {
    TRef<TThreadCreateExecutable> ExeBuilder;
    TRef<TPreviewThread> PreviewWorker;  // made on the first preview
    TRef<TProgressPanel> ProgressPanel;   // while a build runs
    TPublishMenu* PublishMenu = nullptr;  // its form services owned; made on first use
    int32_t LastPublishChoice = -2;      // the menu's last answer (-1: closed without one)
    uint8_t BuildKind = 0;
    bool PreviewRunning = false;
    UnicodeString PlayerExe;          // empty: the program object's
    UnicodeString PreviewProjectFile;  // empty: the program object's
    UnicodeString VideoPresetsFolder;  // empty: "Presets" beside the program
    // The video encoders being followed, in the order they started (each shows its own window
    // too): one panel and timer for all of them. An encoder silent this long has gone.
    std::vector<TFollowedEncoder> Encoders;
    TRef<TProgressPanel> EncoderPanel;
    TLightTimer EncoderTimer;
    int32_t EncoderSilentMs = 60000;
    TPublishDialogs Dialogs;
    std::vector<std::string> Log;  // "Preview:<arguments>", "PreviewEnded", "Build:<kind>" ...
};

// The target a publish kind writes for a chosen file: kinds 0, 1 and 3 replace the extension
// by ".exe", ".zip" or ".scr" (here ".exe" is no extension at all: the player is a plain
// program), kind 4 by "." + kShowFileExt.
UnicodeString PublishTargetName(uint8_t kind, const UnicodeString& chosen);
// The project's key that remembers the last file of a kind (the show's program file ...).
const TDocTextKey& PublishTargetKey(uint8_t kind);
// The save dialog's filter and default extension of a kind.
void PublishDialogFilter(uint8_t kind, UnicodeString& filter, UnicodeString& ext);
class TFrameControl;
class TKovPreview;
class TMainFrame;
// The embedded preview in host, its full-preview request bound to frame's preview (the caller
// owns the holder and closes it before host goes).
TRef<TKovPreview> CreateEmbeddedPreview(TMainFrame* frame, TFrameControl* host);

// Whether the player's Mac bundle (the template of a Mac show) is beside the program.
bool MacBundleInstalled();

// Whether a finished executable of size bytes gets the size warning.
inline bool IsLargeExecutable(int64_t size) { return size > kLargeExeBytes; }

}  // namespace kov
