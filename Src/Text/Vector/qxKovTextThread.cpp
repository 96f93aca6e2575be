// qxKovTextThread - the background text and shadow producer; border, crop and aspect geometry.
#include "qxKovTextThread.h"
#include "qxShadowServices.h"
#include "qxTextImage.h"
#include "qxVectorText.h"
#include "qxGlyphCache.h"
#include "qxAppPostman.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qyClock.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Makes pictures and their shadows on one worker thread, and works out which part of a picture to
// show under aspect, zoom, pan and crop settings. Tasks is one list in two parts: the first Taken
// entries have gone to the worker and await delivery, the rest are queued. Execute moves that
// boundary, runs RunTask outside the monitor and posts the task to PostBox; Deliver looks the task
// up in the list again, removes it and calls OnDone. A task that has left the list is not
// delivered, so emptying the list is enough to drop late results. The geometry functions share no
// state with the producer.
const TBorderParams DefaultBorderParams;

// TImageTask

void TImageTask::Dispose()
{
    Image.Reset();
    Shadow.Reset();
    TRefObject::Dispose();
}

// TProducerClock

int64_t TProducerClock::NowMs()
{
    return GetTickMs64();
}

void TProducerClock::Wait(TMonitor& monitor, uint32_t ms)
{
    monitor.WaitMs(ms);
}

// TAsynTextProducer

TRef<TAsynTextProducer> TAsynTextProducer::Create(TFileAccessorIntf* accessor,
                                                  TRef<TProducerClock> clock)
{
    KOV_ASSERT_MSG(AppPostman, "TAsynTextProducer: no postman");
    auto p = New<TAsynTextProducer>();
    p->Accessor = TRef<TFileAccessorIntf>::Share(accessor);
    p->Clock = clock ? std::move(clock) : New<TProducerClock>();
    // The box, the accessor and the clock are set before Start, because Execute may begin to use
    // them at once.
    p->PostBox = AppPostman->CreatePostBox(TPostMethod(p.Get(), &TAsynTextProducer::Deliver));
    p->Start(TThreadMethod(p.Get(), &TAsynTextProducer::Execute));
    return p;
}

void TAsynTextProducer::Dispose()
{
    // Stop has to come first: it reads Clock and closes PostBox, and both are dropped below.
    Stop();
    TAppPostBox* box = PostBox;
    PostBox = nullptr;
    Free(box);
    Tasks.clear();
    Accessor.Reset();
    Clock.Reset();
    TActiveMonitor::Dispose();
}

void TAsynTextProducer::Terminate()
{
    TActiveMonitor::Terminate();
    // PostBox is null before Create has set it and after Dispose has let it go.
    if (PostBox)
        PostBox->Close();
}

void TAsynTextProducer::AddTask(const TImageTaskDone& onDone, const UnicodeString& key,
                                const UnicodeString& textName, const UnicodeString& shadowName,
                                bool dropImage)
{
    auto task = New<TImageTask>();
    task->OnDone = onDone;
    task->Key = key;
    task->TextName = textName;
    task->ShadowName = shadowName;
    task->DropImage = dropImage;
    TRef<TImageTask> removed;  // released after the monitor is left
    Enter();
    if (Closed) {
        Leave();
        return;
    }
    // The search starts at Taken, so a task of this key that the worker already has is left to
    // finish. Each key has at most one queued task, which is why the loop can end at the first
    // match.
    for (size_t i = size_t(Taken); i < Tasks.size(); ++i) {
        if (Tasks[i]->Key == key) {
            removed = std::move(Tasks[i]);
            Tasks.erase(Tasks.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    Tasks.push_back(std::move(task));
    Leave();
}

void TAsynTextProducer::CancelTasks(const UnicodeString& key)
{
    TRef<TImageTask> removed;
    Enter();
    if (Closed || Tasks.empty()) {
        Leave();
        return;
    }
    // A taken task must stay in the list, since Deliver has to find it there; it is only marked,
    // and Deliver then removes it without calling OnDone.
    for (int32_t i = 0; i < Taken; ++i)
        if (Tasks[size_t(i)]->Key == key)
            Tasks[size_t(i)]->State = TImageTask::tsCancelled;
    for (size_t i = size_t(Taken); i < Tasks.size(); ++i) {
        if (Tasks[i]->Key == key) {
            removed = std::move(Tasks[i]);
            Tasks.erase(Tasks.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    Leave();
}

void TAsynTextProducer::Stop()
{
    // Receives the whole list, so that the tasks are released when this method returns, after the
    // monitor has been left.
    std::vector<TRef<TImageTask>> released;
    Enter();
    // Called inside the monitor, so the worker cannot miss the change between its test of
    // Terminated and its Wait.
    Terminate();
    const int64_t start = Clock->NowMs();
    // Execute sets Closed as its last step, which ends the wait early. On a second Stop, Closed is
    // already true and the loop does not run.
    while (!Closed && Clock->NowMs() - start < int64_t(kStopWaitMs))
        Clock->Wait(*this, kStopStepMs);
    // A worker still busy keeps the producer alive through its own reference; what it makes
    // goes to a closed box and is released undelivered.
    Closed = true;
    released.swap(Tasks);
    Taken = 0;
    Leave();
}

void TAsynTextProducer::RunTask(TImageTask* task, const UnicodeString& textName,
                                const UnicodeString& shadowName, bool dropImage,
                                TRef<TImage>& image, TRef<TImage>& shadow)
{
    TShadowNameFields sp;
    ReadShadowName(shadowName, sp);
    float scale = 0;
    if (!textName.empty() && Accessor) {
        try {
            image = Accessor->GetImage(textName);
        } catch (const TCommonException&) {
            image.Reset();  // a name that makes no image gives the rectangle form
        }
    }
    if (image) {
        if (auto* store = dynamic_cast<TTextBitmapStore*>(image->Store())) {
            // For a text image the scale follows the line height: a height of 400 gives 1.1. The
            // rectangle then covers the whole image, with no margin and full opacity, in place of
            // the values read from the shadow name.
            const double lineHeight = store->VectorText->GetLineHeight(store->Params.Scale);
            scale = float(lineHeight / 400 * 1.1);
            sp.SetField13(0);
            sp.SetRect({0, 0, float(image->Params.Width), float(image->Params.Height)});
            sp.SetMargin({0, 0});
            sp.SetOpacity(255);
        } else {
            // For other pictures the scale is the side of a square with the same area as the
            // rectangle and its margins, divided by 400. A 300 x 100 rectangle with margins of 50
            // and 0 gives w = 400, h = 100, a root of 200 and a scale of 0.5.
            const double h = double(sp.Rect.Bottom - sp.Rect.Top) + 2.0 * sp.Margin.Y;
            const double w = double(sp.Rect.Right - sp.Rect.Left) + 2.0 * sp.Margin.X;
            scale = float(std::sqrt(std::max(h * w, 0.0)) / 400);
        }
    }
    if (TRef<TShadowGenerator> gen = GetShadowGenerator()) {
        try {
            shadow = image ? gen->ShadowOfImage(image.Get(), image->Params, sp, scale,
                                                Accessor.Get())
                           : gen->ShadowOfParams(sp, Accessor.Get());
        } catch (const TCommonException&) {
            shadow.Reset();
        }
    }
    // Dropped only now, because the shadow is made from the image.
    if (dropImage)
        image.Reset();
    (void)task;
}

void TAsynTextProducer::Execute()
{
    for (;;) {
        Enter();
        // Taken equal to the size of the list means that nothing is queued. The test is repeated
        // after each wake-up, as the monitor may be signalled for other reasons.
        while (!Terminated() && size_t(Taken) == Tasks.size())
            Wait();
        if (Terminated()) {
            Leave();
            break;
        }
        // A second reference: the list keeps its own for Deliver to find, and this one keeps the
        // task alive if Stop empties the list meanwhile.
        TRef<TImageTask> task = Tasks[size_t(Taken)];
        ++Taken;
        KOV_ASSERT_MSG(task->State == TImageTask::tsQueued, "TAsynTextProducer: task taken twice");
        task->State = TImageTask::tsTaken;
        const UnicodeString textName = task->TextName;
        const UnicodeString shadowName = task->ShadowName;
        const bool dropImage = task->DropImage;
        Leave();

        TRef<TImage> image, shadow;
        RunTask(task.Get(), textName, shadowName, dropImage, image, shadow);

        Enter();
        task->Image = std::move(image);
        task->Shadow = std::move(shadow);
        TAppPostBox* box = PostBox;
        Leave();
        // The box takes a reference of its own; refused (closed) ones are released at once.
        if (box)
            box->Post(0, TRef<TImageTask>(task).Detach());
    }
    Enter();
    Closed = true;
    Leave();
}

void TAsynTextProducer::Deliver(int32_t code, TRefObject*& item)
{
    auto* task = dynamic_cast<TImageTask*>(item);
    if (code != 0 || !task)
        return;
    TRef<TImageTask> listed;
    bool deliver = false;
    Enter();
    // The task is matched by address among the taken ones. After Stop, Taken is 0, so nothing
    // matches and OnDone is not called.
    for (int32_t i = 0; i < Taken; ++i) {
        if (Tasks[size_t(i)].Get() == task) {
            listed = std::move(Tasks[size_t(i)]);
            Tasks.erase(Tasks.begin() + i);
            // Goes with the erase: one entry fewer in front, so Taken still points at the first
            // queued task.
            --Taken;
            deliver = task->State != TImageTask::tsCancelled;
            break;
        }
    }
    TRef<TImage> image, shadow;
    if (deliver) {
        image = std::move(task->Image);
        shadow = std::move(task->Shadow);
    }
    // The monitor is left before OnDone runs, so the callback does not hold up the worker.
    Leave();
    if (deliver && task->OnDone) {
        // Read before the call, because image is moved from in the argument list.
        const UnicodeString name = image ? image->Params.FileName : UnicodeString();
        task->OnDone(name, std::move(image), std::move(shadow));
    }
}

// Border, crop and aspect

bool BorderParamsEqual(const TBorderParams& a, const TBorderParams& b)
{
    // Tag is not compared: two values that differ only in Tag are equal here.
    return a.BorderWidth == b.BorderWidth && a.CropRect.Left == b.CropRect.Left &&
           a.CropRect.Top == b.CropRect.Top && a.CropRect.Right == b.CropRect.Right &&
           a.CropRect.Bottom == b.CropRect.Bottom && a.Aspect == b.Aspect &&
           a.Zoom == b.Zoom && a.Pan.X == b.Pan.X && a.Pan.Y == b.Pan.Y &&
           a.EnableBorder == b.EnableBorder && a.EnableCrop == b.EnableCrop &&
           a.EnableAspect == b.EnableAspect && a.BorderColor == b.BorderColor;
}

void CalcImageSourceRect(TRectF& rect, const TBorderParams& params, int32_t width,
                         int32_t height, float pixelAspect, float& borderWidth)
{
    const float s = pixelAspect > 0.001f ? pixelAspect : 1.0f;
    const float w = float(width), h = float(height);
    // The window is worked out in square pixels, so the width is stretched by the pixel aspect
    // here and divided by it again at the end.
    const float W = w * s;
    TRectF win{0, 0, W, h};
    float ew = W, eh = h;
    if (params.EnableAspect) {
        const float a = params.Aspect > 0.001f ? params.Aspect : W / h;
        TRectF box;
        // The largest centred box of aspect a. For 1600 x 900 and a = 1 it runs from 350 to 1250
        // at full height; for a = 2 it is 800 high, from 50 to 850.
        if (W / h >= a)
            box = {(W - h * a) / 2, 0, (W + h * a) / 2, h};
        else
            box = {0, (h - W / a) / 2, W, (h + W / a) / 2};
        const float z = params.Zoom < 0.001f || params.Zoom > 100 ? 100 : params.Zoom;
        ew = (box.Right - box.Left) * z / 100;
        eh = (box.Bottom - box.Top) * z / 100;
        const float cx = (box.Left + box.Right) / 2, cy = (box.Top + box.Bottom) / 2;
        const float px = std::clamp(params.Pan.X, -100.0f, 100.0f);
        const float py = std::clamp(params.Pan.Y, -100.0f, 100.0f);
        // The free room is measured against the whole picture, not the box. With 1600 x 900, a = 1
        // and zoom 50, ew is 450; pan 100 shifts by 575, so the window spans 1150 to 1600 and ends
        // at the picture's edge.
        const float mx = (W - ew) * 0.5f * px / 100, my = (h - eh) * 0.5f * py / 100;
        win = {cx - ew / 2 + mx, cy - eh / 2 + my, cx + ew / 2 + mx, cy + eh / 2 + my};
    }
    // Taken before the crop, so crop margins do not change the border: a window 900 high with
    // BorderWidth 1.5 gives 13.5.
    borderWidth = params.EnableBorder ? (win.Bottom - win.Top) * params.BorderWidth / 100 : 0;
    if (params.EnableCrop) {
        // Opposite margins are both percentages of the uncropped size: 10 and 10 of a width of 800
        // leave 640.
        win.Left += params.CropRect.Left / 100 * ew;
        win.Top += params.CropRect.Top / 100 * eh;
        win.Right -= params.CropRect.Right / 100 * ew;
        win.Bottom -= params.CropRect.Bottom / 100 * eh;
    }
    win.Left /= s;
    win.Right /= s;
    if (!FitRectToBounds(win, {0, 0, w, h}))
        win = {0, 0, w, h};
    rect = win;
}

bool FitRectToBounds(TRectF& rect, const TRectF& bounds)
{
    // A side below 0.001 grows to one pixel, to the right or downwards if there is room, otherwise
    // the other way. With a right bound of 100, 50..50 becomes 50..51 and 99.5..99.5 becomes
    // 98.5..99.5.
    const bool thinX = std::fabs(rect.Right - rect.Left) < 0.001f;
    const bool thinY = std::fabs(rect.Bottom - rect.Top) < 0.001f;
    const bool roomRight = bounds.Right - rect.Right >= 1.01f;
    const bool roomBelow = bounds.Bottom - rect.Bottom >= 1.01f;
    if (thinX) {
        if (roomRight)
            rect.Right = rect.Left + 1;
        else
            rect.Left = rect.Right - 1;
    }
    if (thinY) {
        if (roomBelow)
            rect.Bottom = rect.Top + 1;
        else
            rect.Top = rect.Bottom - 1;
    }
    // Rejects inverted sides, as left by crop margins of 60 and 60 percent; the negated form
    // rejects NaN as well. On false, rect may already have been widened.
    if (!(rect.Right > rect.Left && rect.Bottom > rect.Top))
        return false;
    if (rect.Left >= bounds.Right || rect.Right <= bounds.Left || rect.Top >= bounds.Bottom ||
        rect.Bottom <= bounds.Top)
        return false;
    rect.Left = std::max(rect.Left, bounds.Left);
    rect.Top = std::max(rect.Top, bounds.Top);
    rect.Right = std::min(rect.Right, bounds.Right);
    rect.Bottom = std::min(rect.Bottom, bounds.Bottom);
    return true;
}

}  // namespace kov
