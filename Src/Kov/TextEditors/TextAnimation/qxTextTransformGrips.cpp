// qxTextTransformGrips - the effect duration grips under the text animation dialog's track.
#include "qxTextTransformOptionsFrame.h"
#include "qxTextTransformAnimationProps.h"
#include "KovLangTexts.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxControlsCommon.h"
#include "qxFrameContainers.h"
#include "qxFrameControlStyles.h"
#include "qxFrameInputBox.h"
#include "qxFrameMediaControls.h"
#include "qxFormServices.h"
#include "qxImage.h"
#include "qxStyledControls.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kov {
namespace {

// Shows and edits the in and out effect durations under the dialog's time track. The options list
// holds each duration as a percentage of the effective time, and UpdateGrip turns that into a
// tracker pixel from which grip, band and label are placed. Dragging a grip or typing a time after
// a click on its label writes only to the list, so the new place shows once UpdateGrip runs again.
// UpdateOverlapBand is the entry point for a refresh, because it updates both grips before it
// compares them. The triangle images live in a cache shared by the grips, one per index.
struct TGripImages {
    TImage* Images[2] = {};
    int32_t Side[2] = {};
};
TGripImages GGripImages;

constexpr TColor32 kGripColour = 0xFFA0A0C8u;  // RGB 160, 160, 200

// The triangle drawn at twice its size and halved, for smooth edges.
TRef<TImage> MakeGripImage(int32_t index, int32_t g)
{
    // Counts which of a pixel's four half-size samples lie inside the triangle. Pixels on the
    // slanted edge have 3 of 4 covered, so their alpha is 3 * 255 / 4 = 191, while those inside
    // get 255 and those outside 0.
    const int32_t big = 2 * g;
    auto bmp = New<TDirectBitmap>(g, g, A8R8G8B8);
    for (int32_t y = 0; y < g; ++y) {
        uint8_t* row = bmp->Row(y);
        for (int32_t x = 0; x < g; ++x) {
            int32_t covered = 0;
            for (int32_t i = 2 * y; i < 2 * y + 2; ++i)
                for (int32_t j = 2 * x; j < 2 * x + 2; ++j)
                    covered += index == 0 ? (big - 1 - j) <= i : j <= i;
            const uint32_t a = uint32_t(covered * 255 / 4);
            // The colour part is the same at every coverage and only alpha varies, so the edge
            // does not darken.
            const uint32_t px = (a << 24) | (kGripColour & 0x00FFFFFFu);
            std::memcpy(row + size_t(x) * 4, &px, 4);
        }
    }
    return CreateImageFromBitmap(bmp.Get(), true, index == 0 ? u"grip_in" : u"grip_out");
}

// Where a control's (0, 0) lies in another's coordinates.
TPoint OffsetIn(TFrameControl* c, TFrameControl* in)
{
    // Going through screen coordinates makes this work for controls that are not parent and child.
    const TPoint a = c->ClientToScreen(0, 0), b = in->ClientToScreen(0, 0);
    return {a.X - b.X, a.Y - b.Y};
}

}  // namespace

// The cache keeps its own reference to the returned image and holds one side per index. Asking for
// another side releases the earlier image and draws a new one. An index other than 0 or 1 gives
// null.
TImage* GetGripImage(int32_t index, int32_t g)
{
    if (index < 0 || index > 1)
        return nullptr;
    g = std::clamp(g, 1, 256);
    if (GGripImages.Images[index] && GGripImages.Side[index] != g)
        FreeAndNil(GGripImages.Images[index]);
    if (!GGripImages.Images[index]) {
        GGripImages.Images[index] = MakeGripImage(index, g).Detach();
        GGripImages.Side[index] = g;
    }
    return GGripImages.Images[index];
}

// Clearing the pointers lets a later GetGripImage draw the images afresh.
void FreeGripImages()
{
    for (TImage*& image : GGripImages.Images)
        FreeAndNil(image);
}

TColor32 GripColour(bool dark, bool active)
{
    if (dark)
        return active ? RGBAToColor32(255, 128, 64, 64) : RGBAToColor32(128, 128, 128, 80);
    return active ? RGBAToColor32(255, 220, 220, 192) : RGBAToColor32(64, 64, 64, 96);
}

TGrip::TGrip(TTextTransformOptionsFrame* dialog, int32_t index)
    : TFrameImage(dialog->CreateChildFrame()), Dialog(dialog), Index(index & 1)
{
    SetImage(GetGripImage(Index, ScaleX(9)), false, 0);
    SetHitThreshold(0);
}

// The hit area is larger than the triangle by the slack on every side: at width 9 and slack 2, x
// counts from -2 to 10.
int32_t TGrip::HitTest(int32_t x, int32_t y)
{
    const int32_t slack = ScaleX(2);
    return x >= -slack && x <= Width() + slack - 1 && y >= -slack && y <= Height() + slack - 1
               ? 1
               : 0;
}

int32_t TGrip::UpdateGrip()
{
    TTextTransformOptionsFrame* d = Dialog;
    TTextOptionsList* list = d ? d->List : nullptr;
    TFrameMediaTracker* tracker = d ? d->Tracker : nullptr;
    if (!list || !tracker || !d->TimeRow)
        return 0;
    // A direction that is off counts as fraction 0, which puts the in grip at the track's start
    // and the out grip at its end, so the two cannot overlap.
    Enabled = list->IsDirectionOn(Index);
    Fraction = Enabled ? std::clamp(list->GetDuration(Index) / 100.0, 0.0, 1.0) : 0.0;
    const int64_t eff = d->Effective();
    // With 5000 ms effective and a duration of 25 percent this gives 1250 ms.
    EffectTime = Fraction > 0 ? std::llround(double(eff) * Fraction) : 0;
    // The out effect is measured back from the end of the track, so 25 percent lies at 0.75.
    Position = int32_t(std::lround(tracker->XFromPosition(Index == 0 ? Fraction : 1 - Fraction)));

    const TPoint trackerInDialog = OffsetIn(tracker, d);
    const TPoint rowInDialog = OffsetIn(d->TimeRow, d);
    const int32_t x = trackerInDialog.X + Position;
    const int32_t y = rowInDialog.Y + d->TimeRow->Height();
    // The in grip ends just left of its time point and the out grip starts on it, so each
    // triangle's upright side faces that point.
    SetPosition(Index == 0 ? x - 1 - Width() : x, y);
    SetVisible(Enabled);

    // The effect's range in the time row, under the overlap band.
    if (!Band) {
        TDrawFrame* f = d->OverlapBand
                            ? d->TimeRow->Frame()->InsertChildBefore(d->OverlapBand->Frame())
                            : d->TimeRow->CreateChildFrame();
        Band = HandToParent(new TFramePanel(f), u"");
        Band->SetHitMode(0);
    }
    // This position is used without conversion, unlike the offsets above, so it has to be in
    // TimeRow's coordinates already, as the band's bounds are.
    const TPoint trackerInRow = tracker->GetPosition();
    const int32_t left = trackerInRow.X;
    const int32_t top = trackerInRow.Y + tracker->Height() / 2;
    const int32_t p0 = int32_t(std::lround(tracker->XFromPosition(0)));
    const int32_t p1 = int32_t(std::lround(tracker->XFromPosition(1)));
    if (Index == 0)
        Band->SetBoundsRect({left + p0 - 1, top, left + Position - 1, d->TimeRow->Height()});
    else
        Band->SetBoundsRect({left + Position, top, left + p1, d->TimeRow->Height()});
    TControlStyles* styles = ControlStylesOf(this);
    Band->SetColor(GripColour(styles && styles->IsDark(), false));
    Band->SetVisible(Enabled);

    if (!Label) {
        Label = CreateFramePanel(CreateChildFrame(), u"EffectTime");
        Label->SetHitMode(2);
        Label->GetEvents()->Add(fcMouseEvent, this);
    }
    Label->SetCaption(qxTextTransformOptionsFrame::FormatEffectTime(EffectTime, true));
    const int32_t lw = Label->GetPreferredWidth() + ScaleX(20);
    const int32_t lh = std::max(Label->GetHeightForWidth(lw), ScaleY(14));
    // The in label goes left of its grip when it is narrower than the space before it, otherwise
    // right. The out label goes right unless the space up to the track's end is too small: 60 wide
    // with 20 left puts it on the left.
    bool leftOfGrip = Index == 0 ? lw < Position : lw >= p1 - Position;
    Label->SetBoundsRect({leftOfGrip ? -lw : Width(), ScaleY(2), (leftOfGrip ? 0 : Width() + lw),
                          ScaleY(2) + lh});
    return Position;
}

// A press stores the distance between the mouse and the time point, so the grip does not jump when
// caught off centre. Pressed at 96 with Position 100, the offset is 4, and a move to 106 asks for
// the time at 110.
void TGrip::MouseEvent(TMouseEx& mouse)
{
    TTextTransformOptionsFrame* d = Dialog;
    if (d && d->Tracker && d->List) {
        const int32_t trackerX = mouse.ScreenPos.X - d->Tracker->ClientToScreen(0, 0).X;
        if (IsLeftPressAlone(mouse)) {
            DragOffset = Position - trackerX;
        } else if (mouse.Kind == fkMove && (mouse.Shift & ssLeft) && Enabled) {
            double v = std::clamp(d->Tracker->PositionFromX(trackerX + DragOffset), 0.0, 1.0);
            if (Index == 1)
                v = 1 - v;
            d->List->SetDuration(Index, v * 100, 3, true);
        }
    }
    TFrameImage::MouseEvent(mouse);
}

void TGrip::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Label && code == fcMouseEvent && param && Dialog) {
        auto* mouse = static_cast<TMouseEx*>(param);
        // A release outside the label does not open the input box.
        if (IsLeftRelease(*mouse) && Label->HitTest(mouse->Pos.X, mouse->Pos.Y)) {
            const UnicodeString title = GetLangText(u"TextTransform", u"Effect_Duration",
                                                    u"Duration");
            UnicodeString text = qxTextTransformOptionsFrame::FormatEffectTime(EffectTime, false);
            if (InputQuery(FormServicesOf(this), text, u"",
                           title + u" (" + qxTextTransformOptionsFrame::SecondsUnit() + u")",
                           title, u"", u"", false))
                qxTextTransformOptionsFrame::SetEffectTimeFromText(Dialog->List, Index, text,
                                                                   Dialog->Effective());
        }
    }
    TFrameImage::HandleEvent(sender, code, param);
}

// Refreshes both grips, moves the out label if the labels collide and shows the overlap of the two
// effects. It does nothing until both grips and the controls they are placed by exist.
void TTextTransformOptionsFrame::UpdateOverlapBand()
{
    if (!Grips[0] || !Grips[1] || !Tracker || !TimeRow || !OverlapBand)
        return;
    const int32_t a = Grips[0]->UpdateGrip(), b = Grips[1]->UpdateGrip();
    // Labels that would cover each other: the out label goes below.
    if (Grips[0]->Label && Grips[1]->Label && Grips[0]->GetVisible() && Grips[1]->GetVisible()) {
        const TPoint l0 = OffsetIn(Grips[0]->Label, this), l1 = OffsetIn(Grips[1]->Label, this);
        const TRect r0{l0.X, l0.Y, l0.X + Grips[0]->Label->Width(),
                       l0.Y + Grips[0]->Label->Height()};
        const TRect r1{l1.X, l1.Y, l1.X + Grips[1]->Label->Width(),
                       l1.Y + Grips[1]->Label->Height()};
        if (r0.Left < r1.Right && r1.Left < r0.Right && r0.Top < r1.Bottom && r1.Top < r0.Bottom) {
            // UpdateGrip has just set the label's bounds anew, so this shift starts from the
            // normal place and does not add up over repeated calls.
            const TPoint p = Grips[1]->Label->GetPosition();
            Grips[1]->Label->SetPosition(p.X, p.Y + Grips[1]->Label->Height() + ScaleY(2));
        }
    }
    // The in effect ends at a and the out effect starts at b, so they overlap only when b is
    // smaller. With a = 240 and b = 120 the band is 121 pixels wide and starts at tracker pixel
    // 119.
    if (b >= a) {
        OverlapBand->SetVisible(false);
        return;
    }
    const int32_t left = Tracker->GetPosition().X + b - 1;
    OverlapBand->SetBoundsRect({left, TimeRow->Height() / 2, left + (a - b + 1),
                                TimeRow->Height()});
    TControlStyles* styles = ControlStylesOf(this);
    OverlapBand->SetColor(GripColour(styles && styles->IsDark(), true));
    OverlapBand->SetVisible(true);
}

}  // namespace kov
