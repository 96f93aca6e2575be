// qxSlideAnimation - item move helpers.
#include "qxSlideAnimation.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Only the low 32 bits are kept. Unsigned differences stay right when the counter wraps: from
// 0xFFFFFFF0 to 0x10 is 32 ms.
uint32_t SlideNow()
{
    return uint32_t(GetTickMs64());
}

}  // namespace

TItemAnimationHelper::TItemAnimationHelper(TDrawFrame* frame) : TFrameControl(frame) {}

void TItemAnimationHelper::CaptureHome() {}

void TItemAnimationHelper::JumpHome() {}

void TItemAnimationHelper::Apply(double) {}

void TItemAnimationHelper::Finish()
{
    JumpHome();
}

void TItemAnimationHelper::FreeSelf()
{
    if (Item)
        Item->RemoveTag(this);
    Free(this);  // the parent's hold
}

// A duration of 0 or less runs the last step inside this call, so with freeWhenDone the caller
// must not use the helper afterwards.
void TItemAnimationHelper::Start(int32_t duration, bool freeWhenDone)
{
    Duration = std::max(0, duration);
    StartTime = SlideNow();
    FreeWhenDone = freeWhenDone;
    if (Duration > 0)
        QueueUpdate();
    else
        Update();
}

void TItemAnimationHelper::Update()
{
    TFrameControl::Update();
    // With Duration 400 and 100 ms gone t is 0.25. The cap at 1 makes the last step land exactly
    // on the target however late it comes.
    const double t =
        Duration == 0 ? 1.0 : std::min(1.0, double(SlideNow() - StartTime) / double(Duration));
    Apply(t);
    if (t < 1)
        QueueUpdate();
    else if (FreeWhenDone)
        FreeSelf();  // nothing of the helper is touched after this
}

void TItemAnimationHelper::Rewind(bool freeWhenDone, int32_t)
{
    FreeWhenDone = freeWhenDone;
    const uint32_t now = SlideNow();
    // At least 1, so that a run turned back at once still has a duration to divide by.
    Duration = int32_t(std::max<uint32_t>(1, now - StartTime));
    StartTime = now;
    QueueUpdate();
}

// To is set along with Home, so a helper at rest counts as being at home and Rewind has nothing to
// do.
void TItemMoveHelper::CaptureHome()
{
    if (Item)
        Home = To = Item->GetPosition();
}

void TItemMoveHelper::JumpHome()
{
    if (Item)
        Item->SetPosition(Home.X, Home.Y);
}

// From.X 10 and To.X 50 give 20 at t 0.25. A hidden item is not moved, though its run goes on.
void TItemMoveHelper::Apply(double t)
{
    if (!Item || !Item->GetVisible())
        return;
    Item->SetPosition(int32_t(std::lround(From.X + (To.X - From.X) * t)),
                      int32_t(std::lround(From.Y + (To.Y - From.Y) * t)));
}

void TItemMoveHelper::Rewind(bool freeWhenDone, int32_t duration)
{
    if (To.X == Home.X && To.Y == Home.Y)
        return;
    // A run of 400 ms turned back after 150 ms takes 150 ms to return; one that ended long ago
    // takes 400.
    if (duration == -1)
        duration = int32_t(std::min<uint32_t>(SlideNow() - StartTime, uint32_t(std::max(0, Duration))));
    MoveTo(duration, freeWhenDone, Home);
}

// The run starts from where the item is now, so a change of target in mid-run makes no jump.
void TItemMoveHelper::MoveTo(int32_t duration, bool freeWhenDone, TPoint target)
{
    if (To.X == target.X && To.Y == target.Y)
        return;
    From = Item ? Item->GetPosition() : target;
    To = target;
    Start(duration, freeWhenDone);
}

TItemMoveHelper* FindItemMoveAnimationHelper(TFrameControl* item)
{
    KOV_ASSERT_MSG(item, ">> FindItemMoveAnimationHelper <<");
    return item->FindTag<TItemMoveHelper>();
}

TItemMoveHelper* GetItemMoveAnimationHelper(TFrameControl* item)
{
    KOV_ASSERT_MSG(item, ">> GetItemMoveAnimationHelper <<");
    if (TItemMoveHelper* h = item->FindTag<TItemMoveHelper>())
        return h;
    auto* h = new TItemMoveHelper(item->CreateChildFrame());
    if (h->Parent())
        Free(h);  // the item holds it as a child
    h->Item = item;
    item->AddTag(h);  // and in its tags
    // Home is read from Item, so this comes after Item is set.
    h->CaptureHome();
    return h;
}

}  // namespace kov
