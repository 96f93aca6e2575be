// qxFrameExtraControls - the left-right button.
#include "qxFrameExtraControls.h"
#include "qxVectorGlyphs.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

namespace {

// Joins two arrow buttons into one control and turns a click on either into a single click of its
// own. HandleEvent notes the clicked half and the time and queues an update; Update keeps queueing
// itself until the gap has passed and then fires the control's click. ClickedButton is the lock
// between them: while it is set, further clicks on the halves are not counted.
constexpr int32_t kArrowButtonSize = 23;

TFrameSpeedButton* MakeArrowButton(TFrameLeftRightButton* owner, int32_t side)
{
    TFrameSpeedButton* b = FrameSpeedButtonFactory(owner->CreateChildFrame(), u"");
    b->SetAutoWidth(false);
    b->SetAutoHeight(false);
    b->SetFixedSize(true);
    TControlStyles* styles = owner->GetStyles();
    const double scale = styles ? styles->ScaleX : 1.0;
    // Ties round to the even number: 23 at scale 1.5 is 34.5 and gives 34.
    const auto size = int32_t(std::nearbyint(kArrowButtonSize * scale));
    b->SetSize(size, size);
    b->SetTabStop(false);
    if (TFrameCaption* c = b->GetCaption()) {
        c->SetEllipsis(false);
        TRef<TImage> glyph = GetSideArrowGlyph(scale, side);
        if (glyph && styles && styles->Store)
            glyph = styles->Store->ThemeBitmap(glyph);
        if (glyph)
            c->AddImage(glyph.Get(), true);
    }
    b->GetEvents()->Add(fcClick, owner);
    return b;
}

}  // namespace

TFrameLeftRightButton::TFrameLeftRightButton(TDrawFrame* frame) : TFrameControl(frame)
{
    LeftButton = MakeArrowButton(this, 0);
    RightButton = MakeArrowButton(this, 1);
    // The two share one pixel column.
    RightButton->SetPosition(LeftButton->Width() - 1, 0);
    // Two halves of 23 pixels sharing a column make the control 45 x 23.
    const TRect r = RightButton->GetBoundsRect();
    SetSize(r.Right, r.Bottom);
}

void TFrameLeftRightButton::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcClick && (sender == LeftButton || sender == RightButton) && !ClickedButton) {
        ClickedButton = static_cast<TFrameSpeedButton*>(sender);
        ClickTime = int32_t(GetTickMs64());
        if (PendingCount == 0)
            QueueUpdate();
        ++PendingCount;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameLeftRightButton::Update()
{
    TFrameControl::Update();
    // After a click at 1000, an update at 1050 still waits and one at 1051 reports it.
    if (ClickedButton && int32_t(GetTickMs64()) - ClickTime > LeftRightClickGapMs) {
        KOV_ASSERT(PendingCount >= 1);
        --PendingCount;
        Click();
        // Cleared only after Click, whose listeners read it to learn the side.
        ClickedButton = nullptr;
    }
    if (PendingCount > 0)
        QueueUpdate();
}

TFrameLeftRightButton* CreateLeftRightButton(TDrawFrame* frame)
{
    return HandToParent(new TFrameLeftRightButton(frame), u"");
}

}  // namespace kov
