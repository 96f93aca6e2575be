// qxSlideAnimation - helpers that slide an item control to a new place over a time, linearly,
// one step per deferred update of the form.
//
// The helper is an invisible child control of the item it moves and is kept in the item's tag
// list; it goes with the item, or frees itself after a run asked to. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TItemAnimationHelper : public TFrameControl {
public:
    explicit TItemAnimationHelper(TDrawFrame* frame);
    void Update() override;

    virtual void CaptureHome();
    virtual void JumpHome();
    // t in 0..1 of the run.
    virtual void Apply(double t);
    virtual void Finish();
    // Runs back over as long as the interrupted run had run; duration is not used here.
    virtual void Rewind(bool freeWhenDone, int32_t duration);
    // Duration 0 lands at once (and with freeWhenDone the helper is gone on return).
    void Start(int32_t duration, bool freeWhenDone);
    // Leaves the item's tags and frees the helper.
    void FreeSelf();

    TFrameControl* Item = nullptr;  // not owned: the helper's parent
    uint32_t StartTime = 0;
    int32_t Duration = 0;
    bool FreeWhenDone = false;
};

class TItemMoveHelper : public TItemAnimationHelper {
public:
    using TItemAnimationHelper::TItemAnimationHelper;
    void CaptureHome() override;
    void JumpHome() override;
    void Apply(double t) override;
    // duration -1: as long as the run so far, at most its duration.
    void Rewind(bool freeWhenDone, int32_t duration) override;
    // Nothing when the target is the current one.
    void MoveTo(int32_t duration, bool freeWhenDone, TPoint target);

    TPoint Home, From, To;
};

// The item's helper, made (home at the item's position) when it has none; item must be given.
TItemMoveHelper* GetItemMoveAnimationHelper(TFrameControl* item);
TItemMoveHelper* FindItemMoveAnimationHelper(TFrameControl* item);

}  // namespace kov
