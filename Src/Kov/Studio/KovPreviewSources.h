// KovPreviewSources - what the embedded show preview plays: the open project prepared as a
// show, or a one-slide show around one media file built on a worker thread.
//
// TProjectPreview hands out copies of the project's document set up to play once through;
// TAsyncPreviewCreator builds the one-slide show of the file last asked for and delivers it on
// the main thread, dropping results nobody wants any more and giving up on a file whose show
// cannot be built (until it is asked for again). Main thread, except the creator's worker.
#pragma once
#include "KovProjectUtils.h"
#include "KovShowModel.h"
#include "qxAppPostman.h"
#include "qxEvents.h"
#include <atomic>
#include <functional>
#include <optional>

namespace kov {

class TIniFile;
class TKovProject;

// Sets a show copy up for the preview: it plays once, in real time, without waiting for clicks,
// slide end actions (of its slideCount slides, as its maker holds them), random music order,
// throttling or pausing in the background.
void PrepareShowForPreview(TIniFile* ini, int32_t slideCount);

// What the embedded preview plays: a show document to hand out, a position in milliseconds
// with its playing flag, and notices of both.
class TKovPreviewSource : public TEventHandler {
public:
    int32_t Position = 0;
    bool Playing = false;
    std::function<void(TKovPreviewSource* sender, bool playing, int32_t extra)> OnPosition;
    std::function<void(TKovPreviewSource* sender, int32_t code, void* value)> OnChange;

    // Stores the pair and tells OnPosition when either changed.
    virtual void SetPosition(int32_t ms, bool playing, int32_t extra);
    virtual bool HasContent() const = 0;
    virtual int32_t GetDuration() const = 0;
    // A new document the caller owns, or nil when there is nothing to play.
    virtual TRef<TIniFile> CreateShowIni() const = 0;
    // The times of the document CreateShowIni makes when the source holds them already; none:
    // the player reads the document's.
    virtual std::optional<TShowTimes> ShowTimes() const { return std::nullopt; }
};

// The open project as a preview source, kept in step with the project's play cursor and
// current slide (through the project event list).
class TProjectPreview : public TKovPreviewSource {
public:
    // project: nil for the current project. Subscribes to the project events.
    explicit TProjectPreview(TKovProject* project = nullptr);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Moves the project's play cursor; the position comes back through its event.
    void SetPosition(int32_t ms, bool playing, int32_t extra) override;
    // Slides whose last end time is not 0 (the editor's, ShowTimes).
    bool HasContent() const override;
    int32_t GetDuration() const override;
    // A prepared copy of the project's document, nil without content.
    TRef<TIniFile> CreateShowIni() const override;
    // The times of the project's slides (the editor's own, which its document's follow); none
    // for a project without slides.
    std::optional<TShowTimes> ShowTimes() const override;
    // The 0-based slide whose time span holds t (the last reaching on for ever); -1 for none.
    int32_t SlideAtTime(int32_t t) const;

    TKovProject* Project = nullptr;  // not owned
    // Non-zero while a project source makes the slide under a playing cursor current: that
    // change is no user's pick, for this source nor any other following the same project.
    static int32_t UpdateDepth;

private:
    void Subscribe(bool on);
};

// One media file as a preview source: its one-slide show, built here (Open) or handed over by
// the creator (TakeResult). Each of Open, TakeResult and Clear reports a content change
// (OnChange) when the content changed.
class TFilePreview : public TKovPreviewSource {
public:
    // Builds fileName's show now on background (0x00RRGGBB); an empty name clears. False, the
    // file forgotten, when the show cannot be built.
    bool Open(const UnicodeString& fileName, uint32_t background);
    // Takes over info.Document (info keeps nothing); false when there was none.
    bool TakeResult(const UnicodeString& fileName, TMediaPreviewInfo& info);
    void Clear();
    bool HasContent() const override;
    int32_t GetDuration() const override;
    // A copy of the file's show, nil without one.
    TRef<TIniFile> CreateShowIni() const override;

    UnicodeString FileName;

private:
    void Changed();
    TRef<TIniFile> FDocument;
    int32_t FDuration = 0;
};

class TAsyncPreviewCreator : public TAppPostMonitor {
public:
    // Started at once; stop it with Terminate and WaitFor (or StopAndFreeMonitor).
    static TRef<TAsyncPreviewCreator> Create();
    // Asks for fileName's show, replacing an earlier wish. False, the wish unchanged, for an
    // empty name or a file that does not exist.
    bool Request(const UnicodeString& fileName);
    void Cancel();
    // Main thread: the show of the file wished for. The receiver may take info.Document over
    // (by resetting it); what it leaves is freed.
    std::function<void(const UnicodeString& fileName, TMediaPreviewInfo& info)> OnReady;
    // Builds a file's show on the worker (set before the first request); empty:
    // CreateMediaPreviewProject, pictures and sounds at a fixed size.
    std::function<bool(const UnicodeString& fileName, TMediaPreviewInfo& info)> Builder;
    // The background of the file shows (0x00RRGGBB); any thread.
    std::atomic<uint32_t> BackgroundColor{0};

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    UnicodeString WantedFile;   // under the monitor; empty: nothing to do
    UnicodeString CurrentFile;  // the worker's
    TMediaPreviewInfo FInfo;    // the worker's result, read by the main thread during Send
};

}  // namespace kov
