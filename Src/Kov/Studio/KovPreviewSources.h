// KovPreviewSources - what the embedded show preview plays: the open project prepared as a
// show, or a one-slide show around one media file built on a worker thread.
//
// TProjectPreview hands out copies of the project's document set up to play once through;
// TAsyncPreviewCreator builds the one-slide show of the file last asked for and delivers it on
// the main thread, dropping results nobody wants any more and giving up on a file whose show
// cannot be built (until it is asked for again). Main thread, except the creator's worker.
#pragma once
#include "KovProjectUtils.h"
#include "qxAppPostman.h"
#include <functional>

namespace kov {

class TIniFile;
class TKovProject;

// Sets a show copy up for the preview: it plays once, in real time, without waiting for clicks,
// slide end actions, random music order, throttling or pausing in the background.
void PrepareShowForPreview(TIniFile* ini);

// The open project as a preview source.
class TProjectPreview : public TRefObject {
public:
    explicit TProjectPreview(TKovProject* project) : Project(project) {}
    TKovProject* Project;  // not owned; the caller keeps it alive
    // A document with at least one slide whose last end time is not 0.
    bool HasContent() const;
    int32_t GetDuration() const;
    // A prepared copy of the project's document (the caller owns it), nil without content.
    TRef<TIniFile> CreateShowIni() const;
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

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    UnicodeString WantedFile;   // under the monitor; empty: nothing to do
    UnicodeString CurrentFile;  // the worker's
    TMediaPreviewInfo FInfo;    // the worker's result, read by the main thread during Send
};

}  // namespace kov
