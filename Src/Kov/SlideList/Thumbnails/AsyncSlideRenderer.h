// AsyncSlideRenderer - slide thumbnails made on a worker thread and handed back on the main
// thread.
//
// Each renderer has one worker with its own slide renderer (and so its own offscreen device).
// The worker never reads the live project: a request carries copies of the sections it needs,
// made on the main thread, and any further section the slide asks for while it loads is
// copied by a synchronous round trip to the main thread. Request, IsBusy, Stop and the result
// callback belong to the main thread. Not a pool: the slide view owns several renderers and
// keeps at most one request in flight on each.
#pragma once
#include "KovShowDocument.h"
#include "qxAppPostman.h"
#include "qxEventUtils.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kov {

class TImage;
class TIniSection;
class TKovProject;
class TSlideRenderer;
class TSysBitmap;

// One unit of work. Owns its section copies (until the render takes them) and its image
// (until the result callback takes it).
class TSlideRequest : public TRefObject {
public:
    void Dispose() override;
    // A picture file, or both sections and a box of at least 1 x 1.
    bool IsValid() const;

    std::string Key;  // UTF-8
    int32_t Width = 0, Height = 0;
    int32_t SlideIndex = 0;
    TIniSection* MainSection = nullptr;   // owned
    TIniSection* SlideSection = nullptr;  // owned
    TShowTimes Times;  // the project's slides' (SlideTimesOf), as the saver writes them
    int32_t EffectIn = 0, EffectOut = 0;
    UnicodeString PictureFile;
    TRef<TImage> Image;
};

// The image files a slide shows ("image" object blocks' "ImageName"), attached to its
// thumbnail so that the view knows which thumbnails a changed file makes stale.
class TSlideFilesListTag : public TRefObject {
public:
    explicit TSlideFilesListTag(TIniSection* slideSection);
    bool UsesFile(const UnicodeString& name) const;
    std::set<std::string> Files;  // UTF-8
};

// The name every thumbnail image bears: "pic:" and the picture file in picture mode, else
// "slide:" and the key.
UnicodeString MakeThumbnailName(const std::string& key, const UnicodeString& pictureFile,
                                bool pictureMode);
// The project's screen, background and logo settings as one comparison key: a colon and the
// value of each of 19 keys of mainSection in a fixed order (empty when missing).
UnicodeString GetRenderOptionsKey(TIniSection* mainSection);
// Paints the outermost pixel frame of a 24- or 32-bit bitmap grey (64, 64, 64) when its whole
// 16-pixel border band is dark (colour bytes summing to 10 or less), so that a black slide
// still shows its outline. True when it painted.
bool ApplyDarkBorder(TSysBitmap* bitmap);

class TAsyncSlideRenderer : public TAppPostMonitor {
public:
    // Called on the main thread for each finished request, in finishing order; the callee may
    // take the image by moving it out. Exceptions it raises are swallowed.
    using TResultFunc = std::function<void(TAsyncSlideRenderer* sender, const std::string& key,
                                           TRef<TImage>& image)>;

    // project is borrowed: it must outlive the renderer (Stop before it goes). Starts the
    // worker at once.
    explicit TAsyncSlideRenderer(TKovProject* project);
    void Dispose() override;

    // Queues slide slideIndex for a box of width x height (pictureMode: just its "Picture"
    // file, scaled), drawn at the times of the project's slides. False, nothing queued, for a
    // slide without a section and for a request that would be invalid (no "Main", an empty
    // box, no picture file).
    bool Request(const std::string& key, int32_t slideIndex, int32_t width, int32_t height,
                 bool pictureMode);
    bool IsBusy();
    // Stops the worker (also when it waits for a section answer) and frees the slide
    // renderer; later requests are refused. Requests still queued or done are freed uncalled.
    void Stop();

    TResultFunc OnResult;
    TKovProject* Project = nullptr;  // borrowed
    // The worker waits for a section answer.
    bool WaitingForSection();
    // Section answers handed to the worker so far (main thread).
    int32_t SectionFetches = 0;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    TIniSection* FetchSection(const UnicodeString& name);
    TRef<TImage> Render(TSlideRequest* request);

    TRef<TSlideRenderer> FRenderer;
    std::vector<TSlideRequest*> FQueue;  // owned
    std::vector<TSlideRequest*> FDone;   // owned
    int32_t FPending = 0;
    UnicodeString FWantedSection;
    TIniSection* FAnswer = nullptr;      // in FFetched
    std::vector<TIniSection*> FFetched;  // owned; the worker frees them after each request
    bool FAnswerReady = false;
    bool FQueueGone = false;  // stopped or going: requests are refused
};

}  // namespace kov
