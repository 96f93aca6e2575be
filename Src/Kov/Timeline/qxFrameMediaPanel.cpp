// qxFrameMediaPanel - the transport bar under media previews.
#include "qxFrameMediaPanel.h"
#include "qxFrameMediaControls.h"
#include "qxKovTimeText.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

constexpr uint8_t kUnderlineBit = 4;

TFramePanel* MakePanelCaption(TFrameControl* owner)
{
    auto* c = HandToParent(new TFramePanel(owner->CreateChildFrame()), u"");
    c->SetColor(0);  // only the text shows
    c->SetHitMode(0);
    return c;
}

// changed is only set here and never cleared, so one flag can gather the result of several labels
// before a single Layout.
void SizePanelCaption(TFramePanel* c, bool& changed)
{
    const int32_t w = c->GetPreferredWidth();
    const int32_t h = c->GetHeightForWidth(w);
    if (w != c->Width() || h != c->Height()) {
        c->SetSize(w, h);
        changed = true;
    }
}

}  // namespace

TFrameMediaPanel::TFrameMediaPanel(TDrawFrame* frame, int32_t buttonKind) : TFrameControl(frame)
{
    // Our strips put play first and pause second: the play button shows play, the second
    // button stop.
    PlayButton = CreateMediaButton(CreateChildFrame(), buttonKind);
    PlayButton->SetImageIndex(buttonKind == 0 ? int32_t(msPlay) : int32_t(mlPlay));
    SecondButton = CreateMediaButton(CreateChildFrame(), buttonKind);
    SecondButton->SetImageIndex(buttonKind == 0 ? int32_t(msStop) : int32_t(mlStop));
    PositionCaption = MakePanelCaption(this);
    Tracker = CreateMediaTracker(CreateChildFrame(), 1, 1);
    Tracker->GetEvents()->Add(fcChange, this);
    DurationCaption = MakePanelCaption(this);
    // Comes last: SetTimes writes to Tracker and both captions and may run Layout, which also
    // needs the buttons.
    SetTimes(0, 0);
}

void TFrameMediaPanel::Dispose()
{
    Background.Reset();
    NinePatchListClear(BackgroundParts);
    TFrameControl::Dispose();
}

TFrameMediaPanel* CreateMediaPanel(TFrameControl* owner, const UnicodeString& name,
                                   int32_t buttonKind)
{
    return HandToParent(new TFrameMediaPanel(owner->CreateChildFrame(), buttonKind), name);
}

void TFrameMediaPanel::SetTimes(int64_t position, int64_t duration)
{
    // Stored before the slider moves, so that a Change coming back from it is compared with the
    // new position in HandleEvent and goes no further when they agree.
    Position = position;
    Duration = duration;
    // The slider takes a fraction: 1500 of 6000 gives 0.25. A duration below 1 gives 0 and avoids
    // a division by zero.
    Tracker->SetPosition(duration < 1 ? 0.0 : double(float(double(position) / double(duration))));
    // ShortTime is read only here, so a new value shows at the next SetTimes.
    PositionText = FormatMediaTime(Position, !ShortTime);
    DurationText = FormatMediaTime(Duration, false);
    PositionCaption->SetCaption(PositionText);
    DurationCaption->SetCaption(DurationText);
    bool changed = false;
    SizePanelCaption(PositionCaption, changed);
    SizePanelCaption(DurationCaption, changed);
    if (changed)
        Layout();
    Change(nullptr);
}

void TFrameMediaPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Tracker && code == fcChange) {
        // Turns the slider's fraction back into a time: 0.25 of 6000 is 1500. The comparison below
        // ends the round trip when the slider only reports what SetTimes gave it.
        const float product = float(Duration) * Tracker->Position;
        const int64_t p = int64_t(std::nearbyint(double(product)));
        if (p != Position)
            SetTimes(p, Duration);
        return;
    }
    // The hover look is built afresh from the panel's own font at each mouse event, so underline
    // and colour do not pile up; the leave event below takes them off.
    if (sender == PositionCaption && code == fcMouseEvent && TimeClickable) {
        TFontParams font;
        GetFont(font);
        font.Style |= kUnderlineBit;
        if (TControlStyles* st = GetStyles())
            font.Colors.Color = Color32ToColor3(st->SelFone);
        PositionCaption->SetFont(font);
        const auto* mouse = static_cast<const TMouseEx*>(param);
        // A left press rewinds through the slider, whose Change the owner follows, rather than by
        // SetTimes. At position 0 there is nothing to rewind.
        if (mouse && mouse->Kind == fkDown && mouse->Button == fbLeft && Position != 0)
            Tracker->ChangePosition(0, true);
        return;
    }
    if (sender == PositionCaption && code == fcMouseLeave) {
        PlainCaptionFont();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameMediaPanel::PlainCaptionFont()
{
    TFontParams font;
    GetFont(font);
    PositionCaption->SetFont(font);
}

// The early return keeps the subscriptions paired: a second call with the same flag adds or
// removes nothing.
void TFrameMediaPanel::SetTimeClickable(bool flag)
{
    if (flag == TimeClickable)
        return;
    TimeClickable = flag;
    TEvents* ev = PositionCaption->GetEvents();
    if (flag) {
        ev->Add(fcMouseEvent, this);
        ev->Add(fcMouseLeave, this);
        PositionCaption->SetHitMode(1);
    } else {
        ev->Remove(fcMouseEvent, this);
        ev->Remove(fcMouseLeave, this);
        PositionCaption->SetHitMode(0);
        // The leave event is no longer subscribed, so a hover look still showing has to be taken
        // off here.
        PlainCaptionFont();
    }
    // The label's hit mode has changed under a pointer that may be standing still.
    if (Frame())
        Frame()->RefreshMouse();
}

// Places the buttons and the position label from the left, the duration from the right, and gives
// the slider the rest. With w 300, 20-pixel buttons and 40-pixel labels the position label starts
// at 55, the slider runs from 101 to 248 and the duration starts at 254, so 6 pixels stay free on
// both sides of the slider. Too little width gives a slider of width 0.
void TFrameMediaPanel::Layout()
{
    const int32_t h = Height(), w = Width();
    PlayButton->SetPosition(LeftMargin, (h - PlayButton->Height() + 1) / 2);
    int32_t right = LeftMargin + PlayButton->Width();
    if (SecondButton) {
        SecondButton->SetPosition(right + 3, (h - SecondButton->Height() + 1) / 2);
        right += 3 + SecondButton->Width();
    }
    PositionCaption->SetPosition(right + 6, (h - PositionCaption->Height() + 1) / 2);
    DurationCaption->SetPosition(w - RightMargin - DurationCaption->Width(),
                                 (h - DurationCaption->Height() + 1) / 2);
    const int32_t left = PositionCaption->GetPosition().X + PositionCaption->Width() + 6;
    const int32_t tw = std::max(0, DurationCaption->GetPosition().X -
                                       (PositionCaption->GetPosition().X + PositionCaption->Width() + 12));
    const int32_t th = Tracker->GetHeightForWidth(tw);
    Tracker->SetBoundsRect({left, (h - th + 2) / 2, left + tw, (h - th + 2) / 2 + th});
}

void TFrameMediaPanel::RemoveSecondButton()
{
    if (!SecondButton)
        return;
    Free(SecondButton);
    // Cleared before Layout, which takes null as no second button and closes the gap.
    SecondButton = nullptr;
    Layout();
}

void TFrameMediaPanel::Resize()
{
    Layout();
    TFrameControl::Resize();
}

void TFrameMediaPanel::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    if (!PlayButton || !Tracker || !PositionCaption || !DurationCaption)
        return;
    int32_t tw = 0, th = 0;
    Tracker->ConstrainSize(tw, th);  // the slider's smallest size
    // Mirrors Layout: 18 is the three 6-pixel gaps, one before the position label and one on each
    // side of the slider. A change of spacing there has to be made here too.
    const int32_t least = DurationCaption->Width() + RightMargin +
                          (SecondButton ? SecondButton->Width() + 3 : 0) + PlayButton->Width() +
                          LeftMargin + PositionCaption->Width() + tw + 18;
    w = std::max(w, least);
    h = std::max(h, PlayButton->Height());
}

void TFrameMediaPanel::Paint(TDrawSurfaceEx* s)
{
    if (NoBackground)
        return;
    const int32_t w = Width(), h = Height();
    if (BackgroundParts.Count > 0) {
        if (!Background || Background->Params.Width != w || Background->Params.Height != h)
            Background = CreateNinePatchListBitmap(w, h, BackgroundParts, u"MediaPanel");
        if (Background)
            s->DrawImageAt(Background.Get(), {0, 0, w, h}, 0, 0);
        // Layers replace the flat face even when no picture could be made.
        return;
    }
    TControlStyles* st = GetStyles();
    if (!st)
        return;
    s->FillRect({0, 0, w, h}, st->DefFone);
    s->FillRect({0, 0, w, 1}, st->HiLight3D);
    s->FillRect({0, h - 1, w, h}, st->Shadow3D);
}

}  // namespace kov
