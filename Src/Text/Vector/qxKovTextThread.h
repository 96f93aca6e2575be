// qxKovTextThread - the background producer of drop shadows (a text object's image is
// rendered on the way), and the border, crop and aspect geometry of image objects.
//
// TAsynTextProducer runs one worker: objects hand in tasks by key on the main thread, the
// worker loads the object's image through the file accessor, has the shadow generator make
// the shadow, and posts the task back; the completion runs on the main thread. A newer task
// of a key replaces its queued one; cancelling a key drops its results. Stop gives a busy
// worker 500 ms of the producer's clock and then leaves it: the late result is released,
// never delivered, and what the worker touches lives until it returns. The border geometry is
// pure.
#pragma once
#include "Dev3DMath.h"
#include "SysDefs.h"
#include "qxColors.h"
#include "qxMonitors.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TAppPostBox;
class TFileAccessorIntf;
class TImage;

// Runs on the main thread; the callee owns both images (either may be null).
using TImageTaskDone =
    std::function<void(const UnicodeString& imageName, TRef<TImage> image, TRef<TImage> shadow)>;

class TImageTask : public TRefObject {
public:
    enum : uint8_t { tsQueued = 0, tsTaken = 1, tsCancelled = 2 };
    void Dispose() override;

    UnicodeString TextName;  // the object's image; empty for a plain rectangle shadow
    UnicodeString ShadowName;
    TImageTaskDone OnDone;
    UnicodeString Key;
    bool DropImage = false;  // deliver only the shadow
    TRef<TImage> Image;      // results, held until delivery
    TRef<TImage> Shadow;
    uint8_t State = tsQueued;
};

// The producer's time: real by default; tests inject one that moves only when asked.
class TProducerClock : public TRefObject {
public:
    virtual int64_t NowMs();
    // Lets monitor go for up to ms or until another thread enters it (the caller holds it).
    virtual void Wait(TMonitor& monitor, uint32_t ms);
};

class TAsynTextProducer : public TActiveMonitor {
public:
    // A running producer loading through accessor (may be null: no images); clock null means
    // real time. Needs the application's postman (assertion).
    static TRef<TAsynTextProducer> Create(TFileAccessorIntf* accessor,
                                          TRef<TProducerClock> clock = nullptr);
    void Dispose() override;
    void Terminate() override;

    // Nothing once closed. Replaces the queued (not taken) task of the same key.
    void AddTask(const TImageTaskDone& onDone, const UnicodeString& key,
                 const UnicodeString& textName, const UnicodeString& shadowName,
                 bool dropImage);
    // Marks the taken tasks of key cancelled and removes its queued one.
    void CancelTasks(const UnicodeString& key);
    // Asks the worker to stop, waits for it up to 500 ms of the clock, releases every task.
    // Main thread.
    void Stop();

    // Under the monitor: taken tasks first, then queued ones.
    std::vector<TRef<TImageTask>> Tasks;
    int32_t Taken = 0;
    bool Closed = false;

    static constexpr uint32_t kStopWaitMs = 500;
    static constexpr uint32_t kStopStepMs = 100;

private:
    void Execute();
    void Deliver(int32_t code, TRefObject*& item);
    void RunTask(TImageTask* task, const UnicodeString& textName,
                 const UnicodeString& shadowName, bool dropImage, TRef<TImage>& image,
                 TRef<TImage>& shadow);

    TAppPostBox* PostBox = nullptr;  // owned
    TRef<TFileAccessorIntf> Accessor;
    TRef<TProducerClock> Clock;
};

// Border, crop and aspect window of an image or video object.
struct TBorderParams {
    bool EnableBorder = false;
    bool EnableCrop = false;
    bool EnableAspect = false;
    UnicodeString Tag;
    float BorderWidth = 1.5f;        // percent of the visible height
    TColor32 BorderColor = 0xFFFFFFFF;
    TRectF CropRect;                 // margins in percent of the visible size
    float Aspect = 0;                // width / height; 0 or less: the picture's own
    float Zoom = 100;                // percent of the aspect window
    TPointF Pan;                     // percent of the free room, -100 .. 100
};

extern const TBorderParams DefaultBorderParams;

bool BorderParamsEqual(const TBorderParams& a, const TBorderParams& b);
// The part of a width x height picture to show, in picture pixels, and the border width.
void CalcImageSourceRect(TRectF& rect, const TBorderParams& params, int32_t width,
                         int32_t height, float pixelAspect, float& borderWidth);
// Widens near-empty sides to a pixel and cuts rect to bounds; false when nothing of it is
// left inside.
bool FitRectToBounds(TRectF& rect, const TRectF& bounds);

}  // namespace kov
