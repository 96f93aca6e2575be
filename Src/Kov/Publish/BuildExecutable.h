// BuildExecutable - publishing a project as a show that plays by itself.
//
// TThreadCreateExecutable turns the open project into a show document and writes a packed show
// in one of four forms: the player program followed by the show (kind 0, and kind 3 for a
// screen saver), a zip of the player beside a show file (kind 1), or a show file beside a copy
// of the player's Mac bundle, optionally zipped (kind 4). Kind 2 is not built: the same
// document is prepared for running the unsaved project in the player.
//
// Every build writes under an exclusive temporary name beside its target and renames it over
// the target only when the result is whole (a packed show that opens again); on any failure the
// temporary files go, an existing target stays as it was, and the error reaches OnDone's
// caller through LastError. Requests come from the main thread; the build runs on the worker
// (or on the calling thread when Synchronous). Progress and completion are delivered on the
// main thread through the monitor's post box; progress is coalesced to one message in flight
// and throttled to one report per 20 ms of each source.
#pragma once
#include "qxAppPostman.h"
#include "qyExceptions.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TCacheConvertor;
class TIniFile;
class TKovPack;
class TKovProject;
class TShowModel;

KOV_EXCEPTION(EPublishError, TCommonException)

enum : uint8_t {
    kPublishExe = 0,
    kPublishZip = 1,
    kPublishPreview = 2,
    kPublishScreenSaver = 3,
    kPublishMac = 4,
};

// Progress phases.
enum : uint8_t {
    kPhaseShowIni = 0,
    kPhaseSoundtrack = 1,
    kPhaseConvert = 2,
    kPhasePack = 3,
};

// Throttle of the soundtrack's and the packer's progress, in ms.
inline constexpr uint32_t kPublishProgressMs = 20;

// The job that travels from the worker to the main thread.
class TCreateInfo : public TRefObject {
public:
    TRef<TShowModel> Show;
    uint8_t Kind = 0;
    UnicodeString Target;
    UnicodeString Error;  // empty when the target was written
};

// What tests and the program may replace. Any member may stay empty (the default is used).
struct TPublishHooks {
    // The millisecond clock of the progress throttle.
    std::function<uint32_t()> Clock;
    // Called before each entry is added to a container, on the building thread; raising ends
    // the build as a failing copy would.
    std::function<void(const UnicodeString& entryName)> BeforeEntry;
    // The soundtrack mixed into one MP3 file: its length in ms, 0 for none.
    std::function<int32_t(TIniFile* ini, const UnicodeString& fileName, int32_t bitRate,
                          const std::function<void(int64_t done, int64_t total)>& progress)>
        ExportMp3;
};

// Whether a published player is given the show's icon: "opt_useicon" is on and "opt_iconfn1"
// names an existing file whose extension is exactly ".ico" (case counts).
bool UsesShowIcon(TIniFile* ini);

// What a build reads of the program object, taken on the thread that asks for the build (the
// program object belongs to the main thread; the temporary folder is made then).
struct TPublishSettings {
    UnicodeString TempFolder;
    UnicodeString ConvertedImagesFolder;
    UnicodeString PlayerExe;             // the player beside a zipped show
    UnicodeString PlayerForExecutables;  // the player leading a published show
    UnicodeString PlayerApp;             // the Mac bundle template
    UnicodeString Version;               // the container's version text
    int32_t ColorManagementMode = 0;     // ":Main:sav_colormanagement_mode:0"
    UnicodeString ProjectFile;           // relative media names live below its folder
    static TPublishSettings FromProgram();
};

class TThreadCreateExecutable : public TAppPostMonitor {
public:
    TThreadCreateExecutable();
    void Dispose() override;

    bool Synchronous = false;
    // Called on the main thread when a build finished, for the latest request only.
    std::function<void(TThreadCreateExecutable* sender, const UnicodeString& target,
                       uint8_t kind)>
        OnDone;
    TPublishHooks Hooks;  // set before the first request

    // Publishes project as kind to target. Synchronous: builds and calls OnDone on the calling
    // thread. Otherwise queues the request (replacing one not yet taken) and returns.
    void CreateExecutable(uint8_t kind, TKovProject* project, const UnicodeString& target);
    // Fills ini for running the project in the player (kind 2), with the path modifiers of
    // the project's resources folder.
    void PrepareProjectForPlayer(TIniFile* ini, TKovProject* project);
    // The show of project for kind (phase 0 reported): its document with the times of the
    // project's slides as the document states them, taken from the slides (nothing is walked
    // or checked again).
    TRef<TShowModel> MakeShow(TKovProject* project, uint8_t kind);
    static void WriteShowIni(TIniFile* ini, TKovProject* project, uint8_t kind);

    // Builds the show (its document is changed: file references, the premixed soundtrack) as
    // kind into target on the calling thread, with the program's settings as they are now.
    // Raises EPublishError (and the errors of files and streams) when no whole target could be
    // written.
    void Build(TShowModel* show, uint8_t kind, const UnicodeString& target);
    void Build(TShowModel* show, uint8_t kind, const UnicodeString& target,
               const TPublishSettings& settings);

    // The error of the build OnDone reports (empty: written). Main thread.
    const UnicodeString& LastError() const { return FLastError; }
    // Bytes expected by the current build (the percentage's whole).
    int64_t TotalBytes() const { return FTotalBytes; }

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    struct TPlanEntry;
    void BuildExe(TShowModel* model, const UnicodeString& target, uint8_t kind);
    void BuildZip(TShowModel* model, const UnicodeString& target);
    void BuildMacShow(TShowModel* model, const UnicodeString& target);
    // Packs the show into packFile (which the caller created); kind tells whether the player
    // leads.
    void BuildPack(TShowModel* model, const UnicodeString& packFile,
                   TCacheConvertor* convertor, uint8_t kind);
    void ZipFolder(const UnicodeString& folder, const UnicodeString& target, bool deflateAll);
    void PostProgress(uint8_t phase, float percent, int32_t index, int32_t count,
                      const UnicodeString& text);
    // Throttled progress of a source; slot 0 the soundtrack, 1 the packer.
    void ThrottledProgress(int32_t slot, uint8_t phase, float percent);
    void ReportProgress(uint8_t phase, float percent, int32_t index, int32_t count,
                        const UnicodeString& text);
    uint32_t Now() const;

    // Fails naming every file the show names that is not published: not found where the
    // player looks for it, no regular file, or not what the show says it is. Gives the files
    // read for them in UniqueFiles' order. A picture the convertor takes is checked by its
    // conversion (the decode packing needs): converted receives its copy (empty: none), tried
    // whether the conversion was asked.
    std::vector<UnicodeString> ReadableShowFiles(const std::vector<UnicodeString>& files,
                                                 const std::vector<uint8_t>& kinds,
                                                 TCacheConvertor* convertor,
                                                 std::vector<UnicodeString>& converted,
                                                 std::vector<uint8_t>& tried);

    // Under the monitor.
    UnicodeString FPendingTarget;
    UnicodeString FLastTarget;
    TRef<TShowModel> FShow;
    TPublishSettings FPendingSettings;
    uint8_t FKind = 0;
    int64_t FTotalBytes = 0;
    uint8_t FProgressPhase = 0;
    float FProgressPercent = 0;
    int32_t FProgressIndex = 0, FProgressCount = 0;
    UnicodeString FProgressText;
    bool FProgressPending = false;
    // The building thread's own.
    TPublishSettings FSettings;
    UnicodeString FTarget;  // what the build replaces
    uint32_t FLastProgressTick[2] = {0, 0};
    bool FProgressStarted[2] = {false, false};
    int64_t FZipBytesDone = 0;
    // Main thread.
    UnicodeString FLastError;
};

}  // namespace kov
