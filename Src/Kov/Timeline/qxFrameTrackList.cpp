/*
 * Lays out a scrolling stack of tracks whose items stand at time times scale, and turns mouse
 * input on an item into moves and edge drags. The list's Scale is shared state: zooming changes
 * it, UpdateLayout sizes the content and stacks the tracks, and LayoutItems derives item bounds
 * from StartTime and Duration. Dragging itself moves only the bounds, and the next LayoutItems
 * rebuilds them from the times, so new times must be stored first. Index is a track's or item's
 * place in its container and -1 outside it, which disposal relies on.
 */
#include "qxFrameTrackList.h"
#include "qxFrameTrackListTheme.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxKovSelectionTheme.h"
#include "qxTextElement.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kov {

namespace {

// Rounding to nearest, halves to even (the default floating-point mode).
int32_t RoundEven(double v)
{
    return int32_t(std::nearbyint(v));
}

double StyleScaleOf(TFrameControl* c)
{
    TControlStyles* s = c->GetStyles();
    return s ? s->ScaleX : 1.0;
}

// The zoom level of a scale: 0 for scale 0, 1 for one pixel per unit.
double ZoomLevel(double scale)
{
    // Inverse of the formula in ZoomAt. Equal steps of level multiply the scale by nearly equal
    // factors: away from 0, a step of 0.025 is 2^0.4, about 1.32.
    return std::log2(scale * 65535 + 1) / 16;
}

// Key codes of Shift, Ctrl and Alt: the hover cursor follows them.
bool IsModifierKey(uint16_t key)
{
    return key == 16 || key == 17 || key == 18;
}

}  // namespace

// --- TFrameTrackList -----------------------------------------------------------------------

TFrameTrackList::TFrameTrackList(TDrawFrame* frame) : TFrameScrollBox(frame)
{
    Content->SetHitMode(1);
    Content->GetEvents()->Add(fcMouseEvent, this);
}

void TFrameTrackList::Dispose()
{
    // Index goes to -1 first, so that a track disposed after this does not look itself up in the
    // emptied list.
    for (TFrameTrack* t : Tracks)
        t->Index = -1;
    Tracks.clear();
    Overlay = nullptr;
    TFrameScrollBox::Dispose();
}

void TFrameTrackList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Content && Content) {
        if (code == fcMouseEvent && param) {
            auto* m = static_cast<TMouseEx*>(param);
            if (m->Kind == fkDown)
                SetFocus();
            else
                MouseWheel(*m, false);
        } else if (code == fcResize && Overlay) {
            Overlay->SetSize(Content->Width(), Content->Height());
        }
    }
    // The overlay can go before the list does; GetOverlay then makes a new one.
    if (code == fcDestroy && sender == Overlay)
        Overlay = nullptr;
    TFrameScrollBox::HandleEvent(sender, code, param);
}

void TFrameTrackList::Resize()
{
    UpdateLayout();
    TFrameScrollBox::Resize();
}

void TFrameTrackList::UpdateLayout()
{
    if (!Content || !Viewport)
        return;
    int32_t sum = 0;
    for (TFrameTrack* t : Tracks)
        sum += t->Height();
    // The clamp keeps the product within int however large Duration and Scale are. The extra pixel
    // is the border at the end: 2000 at 0.05 gives 101.
    const int32_t axis = RoundEven(std::clamp(Duration * Scale, 0.0, 1e9)) + 1;
    // First the bare extent of the tracks, from which the scroll bars are worked out; only then is
    // the content widened to fill the viewport, whose size is read after the bars. Filling first
    // would give the bars the window's size instead of the tracks'.
    Content->SetSize(axis, sum);
    UpdateScrollBars();
    const int32_t w = std::max(axis, Viewport->Width());
    Content->SetSize(w, std::max(sum, Viewport->Height()));
    int32_t top = 0;
    const int32_t last = GetTrackCount() - 1;
    for (int32_t i = 0; i <= last; ++i) {
        TFrameTrack* t = Tracks[size_t(i)];
        const int32_t h = t->Height();
        t->SetBoundsRect({0, top, w, top + h});
        // A new scale can leave a track's size as it was, for instance while the content still
        // just fills the viewport, and then no Resize lays its items out.
        if (!t->ScaleValid || t->Scale != Scale)
            t->LayoutItems();
        t->SetIsLast(i == last);
        top += h;
    }
    SetHorzScrollSteps(64, Viewport->Width());
    SetScrollSteps(32, Viewport->Height());
}

bool TFrameTrackList::ZoomAt(int32_t anchorX, float delta)
{
    // At a scale near 0 no time can be told from a pixel, so the zoom runs without an anchor.
    const bool anchored = Scale > 0.0001;
    // The time under the anchor, held there by the scroll below. Content at -200, anchor 100 and
    // scale 0.5 give 600; at scale 0.6 that lies at 360, so Content moves to -260.
    const double t = anchored ? (anchorX - Content->GetPosition().X) / Scale : 0;
    const double level = ZoomLevel(Scale);
    double next = level + double(delta);
    if (next < 0.005)
        next = 0;
    const double old = Scale;
    const double scale = (std::exp2(16 * next) - 1) / 65535;
    // Compared as levels, not pixels per unit: near scale 0 a whole step moves the scale by
    // far less than any pixel threshold, and zooming in from 0 must still work.
    if (std::fabs(next - level) <= 0.0001) {
        return false;
    }
    SetScale(scale);
    if (Scale == old)
        return false;
    if (anchored) {
        const int32_t range = std::max(0, Content->Width() - Viewport->Width());
        const int32_t left = std::clamp(RoundEven(t * Scale) - anchorX, 0, range);
        Content->SetPosition(-left, Content->GetPosition().Y);
    }
    return true;
}

// Returns true for every wheel event, even one that scrolls nothing, and false for anything else;
// TTrackItem::MouseEvent uses that to leave its own handling. Ctrl zooms, Shift or vertical
// scrolls the tracks up and down, notches without a modifier scroll along time, and other
// combinations are swallowed.
bool TFrameTrackList::MouseWheel(TMouseEx& mouse, bool vertical)
{
    if (mouse.Kind != fkWheel)
        return false;
    if (!Content || !Viewport)
        return true;
    const uint8_t mods = mouse.Shift & kModifierBits;
    const TWheelParams& w = mouse.WheelData;
    const double ss = StyleScaleOf(this);
    const bool precise = w.DeltaX != 0 || w.DeltaY != 0;
    TPoint p = Content->GetPosition();
    if (mods == ssCtrl) {
        const int32_t anchor = mouse.ScreenPos.X - Viewport->ClientToScreen(0, 0).X;
        const double d = w.Delta != 0 ? w.Delta : w.DeltaY;
        if (d > 0)
            ZoomAt(anchor, 0.025f);
        else if (d < 0)
            ZoomAt(anchor, -0.025f);
        return true;
    }
    const int32_t notches = w.Delta != 0 ? w.Delta : w.DeltaH;
    if (mods == ssShift || (vertical && mods == 0)) {
        if (precise)
            p.Y += RoundEven((mods == ssShift ? w.DeltaX : w.DeltaY) * ss);
        else
            p.Y += ScaleY(double(notches) * WheelStepY);
    } else if (mods == 0) {
        if (precise) {
            // Only the stronger axis moves, so a slightly slanted gesture stays straight.
            if (std::fabs(w.DeltaX) > std::fabs(w.DeltaY))
                p.X += RoundEven(w.DeltaX * ss);
            else
                p.Y += RoundEven(w.DeltaY * ss);
        } else {
            p.X += ScaleX(double(notches) * WheelStepX);
        }
    } else {
        return true;
    }
    // The scroll box keeps the position in range when the content moves.
    const TPoint old = Content->GetPosition();
    if (p.X != old.X || p.Y != old.Y)
        Content->SetPosition(p.X, p.Y);
    return true;
}

void TFrameTrackList::SetScale(double scale)
{
    if (scale == Scale)
        return;
    Scale = scale;
    UpdateLayout();
}

void TFrameTrackList::ItemNotify(TTrackItem*, TTrackItem*, int32_t) {}

TFrameTrack* TFrameTrackList::GetTrack(int32_t index) const
{
    return index >= 0 && index < GetTrackCount() ? Tracks[size_t(index)] : nullptr;
}

void TFrameTrackList::InsertTrack(int32_t index, TFrameTrack* track)
{
    KOV_ASSERT_MSG(track && track->List == this && track->Index < 0,
                   "qxFrameTrackList: a track of another list, or inserted twice");
    // A negative index leaves the track out of the list; one past the end appends it.
    if (index < 0)
        return;
    index = std::min(index, GetTrackCount());
    Tracks.insert(Tracks.begin() + index, track);
    for (int32_t i = index; i < GetTrackCount(); ++i)
        Tracks[size_t(i)]->Index = i;
    UpdateLayout();
    Change(nullptr);
}

TFrameTrack* TFrameTrackList::RemoveTrack(int32_t index)
{
    TFrameTrack* t = GetTrack(index);
    if (!t)
        return nullptr;
    Tracks.erase(Tracks.begin() + index);
    t->Index = -1;
    for (int32_t i = index; i < GetTrackCount(); ++i)
        Tracks[size_t(i)]->Index = i;
    UpdateLayout();
    Change(nullptr);
    return t;
}

// Made on first use. Hit mode 0 and colour 0 keep it from taking the mouse and from covering the
// tracks; HandleEvent keeps it as large as the content.
TFramePanel* TFrameTrackList::GetOverlay()
{
    if (!Overlay && Content) {
        Overlay = HandToParent(new TFramePanel(Content->CreateChildFrame()), u"overlay");
        Overlay->SetHitMode(0);
        Overlay->SetColor(0);
        Overlay->SetSize(Content->Width(), Content->Height());
        Overlay->GetEvents()->Add(fcDestroy, this);
    }
    return Overlay;
}

TDrawFrame* TFrameTrackList::CreateTrackFrame()
{
    // Goes before the overlay's frame, so that the overlay stays last even when tracks are added
    // later.
    if (Overlay && Overlay->Frame() && Content->Frame())
        return Content->Frame()->InsertChildBefore(Overlay->Frame());
    return Content->CreateChildFrame();
}

TFrameTrackList* CreateFrameTrackList(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TFrameTrackList(parent->CreateChildFrame()), name);
}

// --- TFrameTrack ---------------------------------------------------------------------------

TFrameTrack::TFrameTrack(TFrameTrackList* list) : TFrameControl(list->CreateTrackFrame()), List(list)
{
    SetSize(0, ScaleY(90));
    Theme = CreateDefaultTrackTheme();
}

void TFrameTrack::Dispose()
{
    // The pointer test makes sure that slot Index still holds this track. Unlike RemoveTrack, this
    // leaves the remaining tracks where they are until the next UpdateLayout.
    if (List && Index >= 0 && Index < List->GetTrackCount() &&
        List->Tracks[size_t(Index)] == this) {
        List->Tracks.erase(List->Tracks.begin() + Index);
        for (int32_t i = Index; i < List->GetTrackCount(); ++i)
            List->Tracks[size_t(i)]->Index = i;
    }
    Index = -1;
    // Otherwise an item disposed later would call RemoveItem on this track.
    for (TTrackItem* item : Items)
        item->Index = -1;
    Items.clear();
    Theme.Reset();
    SelectionFrame.Reset();
    TFrameControl::Dispose();
}

void TFrameTrack::GetClientRect(TRect& r)
{
    TFrameControl::GetClientRect(r);
    r = UnionRect(r, {0, 0, Width(), Height() + 1});
}

void TFrameTrack::Paint(TDrawSurfaceEx* surface)
{
    const TColor32 back = (Index & 1) ? BackColorOdd : BackColorEven;
    if (back >> 24)
        surface->FillRect({0, 0, Width(), Height()}, back);
    if (IsLast)
        surface->FillRect({0, Height(), Width(), Height() + 1}, 0x20000000);
}

void TFrameTrack::Resize()
{
    // The frame of a selected item: a 60-pixel box as high as the items, with room for the
    // frame's margins around it; items draw its two sides beside themselves.
    const TRect r = GetItemsRect();
    // 11 pixels of margin at each side and 10 above and below: items 70 high give a picture of 82
    // x 90. Paint takes the two sides from it and draws no frame when the margins leave the items
    // no height.
    const int32_t fw = 60 + 11 + 11, fh = r.Height() + 10 + 10;
    SelectionFrame.Reset();
    if (r.Height() > 0)
        SelectionFrame = KovFrameImage(3, SelectedItemColor, fw, fh);
    SelectionFrameOffset = {-11, -10};
    LayoutItems();
    TFrameControl::Resize();
}

void TFrameTrack::KeyEvent(TKeyboardData& key)
{
    if (IsModifierKey(key.Key) && Frame())
        Frame()->RefreshMouse();
    TFrameControl::KeyEvent(key);
}

int32_t TFrameTrack::HitTest(int32_t, int32_t)
{
    return 0;
}

void TFrameTrack::ItemDoubleClick(TTrackItem*, TMouseEx&) {}
void TFrameTrack::ItemContextClick(TTrackItem*, TMouseEx&) {}
void TFrameTrack::ItemChanged(TTrackItem*) {}

void TFrameTrack::SetLocked(bool locked)
{
    Locked = locked;
}

bool TFrameTrack::GetLocked()
{
    return Locked;
}

TTrackItem* TFrameTrack::GetItem(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? Items[size_t(index)] : nullptr;
}

TRect TFrameTrack::GetItemsRect() const
{
    return {0, TopMargin, Width(), Height() - BottomMargin};
}

// Unlike InsertTrack, this refuses an index past the end and lays nothing out: the caller runs
// LayoutItems once its items are in.
void TFrameTrack::InsertItem(int32_t index, TTrackItem* item)
{
    KOV_ASSERT_MSG(item && item->Track == this && item->Index < 0 &&
                       std::find(Items.begin(), Items.end(), item) == Items.end(),
                   "qxFrameTrackList: an item of another track, or inserted twice");
    if (index < 0 || index > GetItemCount())
        return;
    Items.insert(Items.begin() + index, item);
    for (int32_t i = index; i < GetItemCount(); ++i)
        Items[size_t(i)]->Index = i;
}

TTrackItem* TFrameTrack::RemoveItem(int32_t index)
{
    TTrackItem* item = GetItem(index);
    if (!item)
        return nullptr;
    Items.erase(Items.begin() + index);
    for (int32_t i = index; i < GetItemCount(); ++i)
        Items[size_t(i)]->Index = i;
    item->Index = -1;
    return item;
}

// The vector is emptied before an item is freed, so that TTrackItem::Dispose finds Index -1 and
// leaves Items alone. Only items that still have this track as parent are freed.
void TFrameTrack::ClearItems()
{
    std::vector<TTrackItem*> items;
    items.swap(Items);
    for (TTrackItem* item : items) {
        item->Index = -1;
        if (item->Parent() == this)
            Free(item);  // the track's hold
    }
}

void TFrameTrack::LayoutItems()
{
    Scale = List ? List->Scale : 0;
    ScaleValid = true;
    const TRect r = GetItemsRect();
    for (TTrackItem* item : Items) {
        const double a = std::clamp(item->StartTime * Scale, -1e9, 1e9);
        const double b = std::clamp((item->StartTime + item->Duration) * Scale, -1e9, 1e9);
        // A clip of negative length from a hostile file shows as one pixel, never inverted.
        const int32_t left = r.Left + RoundEven(a);
        // The end is rounded from the end time, not from the width, and one pixel is added, so
        // neighbours share a border. At scale 1 an item from 100 lasting 50 covers 100..150 and
        // the next one starts at 150.
        item->SetBoundsRect({left, r.Top, std::max(left + 1, r.Left + RoundEven(b) + 1), r.Bottom});
    }
}

void TFrameTrack::SetHeight(int32_t h)
{
    SetSize(Width(), h);
}

void TFrameTrack::SetIsLast(bool last)
{
    if (IsLast == last)
        return;
    IsLast = last;
    if (Frame())
        Frame()->Invalidate();
}

TDrawFrame* TFrameTrack::CreateItemFrame()
{
    return CreateChildFrame();
}

// --- TTrackItem ----------------------------------------------------------------------------

TTrackItem::TTrackItem(TFrameTrack* track) : TFrameControl(track->CreateItemFrame()), Track(track)
{
    if (TControlStyles* s = GetStyles())
        Font = s->DefFont;
}

void TTrackItem::Dispose()
{
    if (Track && Index >= 0 && Index < Track->GetItemCount() &&
        Track->Items[size_t(Index)] == this)
        Track->RemoveItem(Index);
    CaptionElement.Reset();
    TFrameControl::Dispose();
}

void TTrackItem::Moved()
{
    TFrameControl::Moved();
    if (Track)
        Track->ItemChanged(this);
    // The frame's sides are cut to the gaps beside the item, so moving alone changes the picture.
    if (Selected && Frame())
        Frame()->Invalidate();
}

void TTrackItem::Resize()
{
    TFrameControl::Resize();
    if (Track)
        Track->ItemChanged(this);
}

void TTrackItem::GetClientRect(TRect& r)
{
    if (Selected)
        r = {-12, 0, Width() + 12, Height()};
    else
        TFrameControl::GetClientRect(r);
}

void TTrackItem::KeyEvent(TKeyboardData& key)
{
    if (IsModifierKey(key.Key) && Frame())
        Frame()->RefreshMouse();
    TFrameControl::KeyEvent(key);
}

void TTrackItem::GetFont(TFontParams& font)
{
    font = Font;
}

void TTrackItem::FontChanged(bool& descend)
{
    descend = false;
}

// The grips reach e pixels to both sides of each edge. At width 100 and e 3, x -3..3 is the left
// edge, 97..103 the right one and 4..96 the body. On a very narrow item the left edge wins, being
// tested first.
int32_t TTrackItem::HitTest(int32_t x, int32_t y)
{
    if (y < 0 || y >= Height())
        return 0;
    const int32_t e = ScaleX(3);
    const int32_t w = Width();
    if (std::abs(x) <= e && x < w)
        return tdmLeftEdge;
    if (std::abs(x - w) <= e && x >= 0)
        return tdmRightEdge;
    if (x >= 0 && x < w)
        return tdmMove;
    return 0;
}

bool TTrackItem::IsSelected()
{
    return Selected;
}

void TTrackItem::SetSelected(bool selected)
{
    if (Selected == selected)
        return;
    Selected = selected;
    if (Frame())
        Frame()->Invalidate();
}

TColor32 TTrackItem::GetColor()
{
    return Selected ? Track->SelectedItemColor : Track->ItemColor;
}

TRect TTrackItem::GetVisibleRect()
{
    const int32_t w = Width();
    TFrameTrackList* list = Track ? Track->List : nullptr;
    if (!list || !list->Content || !list->Viewport)
        return {0, 0, w, Height()};
    // The item's left edge as seen from the viewport. Content at -500 and an item at 300 give
    // -200, so of a 1000-pixel item in a 400-pixel viewport the part 200..600 is returned. An item
    // that begins inside the viewport gets a range that can run past the viewport's right edge.
    const int32_t shown = list->Content->GetPosition().X + Track->GetPosition().X +
                          GetPosition().X;
    const int32_t from = std::max(0, -shown);
    return {from, 0, std::min(w, from + list->Viewport->Width()), Height()};
}

void TTrackItem::Paint(TDrawSurfaceEx* surface)
{
    TRect r{0, 0, Width(), Height()};
    const TRect v = GetVisibleRect();
    TTrackItem* prev = Track ? Track->GetItem(Index - 1) : nullptr;
    const bool prevSelected = prev && prev->IsSelected();
    // 0 when the two share their border pixel, as LayoutItems places them: 150 - 151 + 1. Above 0
    // there is space between them, and without a neighbour the gap counts as endless.
    const int32_t gap = prev ? GetPosition().X - (prev->GetPosition().X + prev->Width()) + 1
                             : 0x7FFFFFFF;
    TImage* frame = Track ? Track->SelectionFrame.Get() : nullptr;
    const int32_t fw = frame ? frame->Params.Width : 0, fh = frame ? frame->Params.Height : 0;
    if (frame && Width() > 0 && IsSelected() && !(prevSelected && gap <= 0))
        surface->DrawImageAt(frame, {-11, 0, 0, Height()}, -11, -10);
    if (Track && Track->Theme && Width() > 0) {
        TRect paint = r;
        if (prevSelected && gap == 0)
            ++paint.Left;  // the shared border belongs to the selected neighbour
        r = Track->Theme->DrawItem(surface, IsSelected(), GetColor(), r, paint, v);
    } else if (TControlStyles* s = GetStyles()) {
        surface->FillRect(r, s->DefFone);
        surface->FillRect({0, 0, 1, r.Bottom}, s->Shadow3D);
        surface->FillRect({r.Right - 1, 0, r.Right, r.Bottom}, s->Shadow3D);
    }
    r.Left += 2;
    r.Right -= 2;
    r.Top += 1;
    r.Bottom -= 1;
    DrawCaption(surface, r, v);
    // frame is null without a Track, so Track needs no check from here on.
    if (!frame || Width() <= 0)
        return;
    const int32_t right = GetPosition().X + Width();
    TTrackItem* next = Track->GetItem(Index + 1);
    if (IsSelected()) {
        int32_t g = 11;
        if (next) {
            // The side is cut at the next item: with 5 free pixels only 5 columns are drawn here,
            // and the neighbour's own Paint carries on from there.
            const int32_t room = next->GetPosition().X - right;
            g = room >= 0 ? std::min(room, 11) : (next->IsSelected() ? 0 : 11);
        }
        if (g > 0)
            surface->DrawImageAt(frame, {Width(), 0, Width() + g, std::min(Height(), fh)},
                                 Width() - fw + 12, -10);
    }
    // Carries on where the neighbour stopped. With 5 free pixels gap is 6: x 1..5 get the next
    // five columns, and the final + 1 in the offset skips this item's border at x 0.
    if (prevSelected && gap > 0 && gap < 11)  // the neighbour's frame reaches into this item
        surface->DrawImageAt(frame, {1, 0, std::min(12 - gap, Width()), fh},
                             1 - gap - (fw - 12) + 1, -10);
}

void TTrackItem::DrawCaption(TDrawSurfaceEx* surface, const TRect& content, const TRect& visible)
{
    if (!CaptionElement)
        return;
    TRect clip = visible;
    clip.Right = std::min(clip.Right, Width() - 1);
    surface->DrawText(CaptionElement.Get(), {std::max(content.Left, visible.Left), content.Top - 2},
                      clip);
}

void TTrackItem::DragStarted(TMouseEx&) {}
void TTrackItem::Dragging(TMouseEx&) {}
void TTrackItem::SetStartTime(double) {}

// DragMode is still set here, so for a move or a left-edge drag GetStartTime yields the dragged
// time until LayoutItems rebuilds the bounds from StartTime and Duration. A change not stored in
// them by then is undone.
void TTrackItem::EndDrag(bool apply)
{
    if (apply)
        Track->LayoutItems();
    else
        CancelDrag();
}

double TTrackItem::GetStartTime()
{
    if (DragMode == tdmMove || DragMode == tdmLeftEdge)
        return TimeFromPosition();
    return StartTime;
}

double TTrackItem::GetScale() const
{
    return Track ? Track->Scale : 1.0;
}

double TTrackItem::TimeFromPosition()
{
    const double s = GetScale();
    if (!(s > 0.0001))
        return 0;
    // The part of a pixel lost in rounding is added back, so an item that has not moved returns
    // its own time: 1010 at 0.33 is 333.3, placed at 333, and (333 + 0.3) / 0.33 is 1010.
    const double frac = StartTime * s - std::nearbyint(StartTime * s);
    return (GetPosition().X + frac) / s;
}

void TTrackItem::SetFont(const TFontParams& font)
{
    if (font.FontName == Font.FontName && font.Size == Font.Size && font.Style == Font.Style &&
        std::memcmp(&font.Colors, &Font.Colors, sizeof(TFontColors)) == 0)
        return;
    Font = font;
    const UnicodeString text = Caption;
    // SetCaption returns early for equal text, so the caption is emptied first to have its element
    // rebuilt in the new font.
    Caption.clear();
    CaptionElement.Reset();
    SetCaption(text);
    BroadcastFontChanged();
}

void TTrackItem::CancelDrag()
{
    DragPressX = kNoPressX;
    if (DragMode == tdmNone)
        return;
    DragMode = tdmNone;
    Track->LayoutItems();
    Track->List->ItemNotify(this, this, tnDragCancelled);
}

void TTrackItem::SetCaption(const UnicodeString& text)
{
    if (text == Caption)
        return;
    Caption = text;
    CaptionElement.Reset();
    if (!text.empty() && Frame())
        CaptionElement = Frame()->CreateTextElement(text, 1, int32_t(text.size()), Font, 0);
    if (Frame())
        Frame()->Invalidate();
}

void TTrackItem::DefaultMouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
}

bool TTrackItem::CanDragLeft() const
{
    return !(Track && Track->Chained && Index == 0);
}

void TTrackItem::GoLive(TMouseEx& mouse)
{
    // A set DragMode with DragPressX at kNoPressX is what MouseEvent takes as a live drag; with a
    // real press position the drag is only armed.
    DragPressX = kNoPressX;
    if (DragMode == tdmMove)
        mouse.Cursor = tcHand;
    DragStarted(mouse);
    Track->List->ItemNotify(this, this, tnDragStarted);
}

void TTrackItem::DragTo(TMouseEx& mouse)
{
    // DragOffset is the distance from the pointer to the dragged edge at the press. An item at 100
    // grabbed 10 pixels in has offset -10; with the pointer at 130 on the track its left goes to
    // 120.
    const int32_t x = mouse.ScreenPos.X + DragOffset - Track->ClientToScreen(0, 0).X;
    const TRect b = GetBoundsRect();
    TTrackItem* prev = Track->GetItem(Index - 1);
    int32_t minLeft = 0;
    // In a chain an item cannot go left of its predecessor's start, which leaves the predecessor
    // at least one pixel.
    if (Track->Chained)
        minLeft = prev ? prev->GetPosition().X : b.Left;
    switch (DragMode) {
    case tdmMove:
        SetPosition(std::max(x, minLeft), b.Top);
        break;
    case tdmLeftEdge:
        SetBoundsRect({std::min(std::max(x, minLeft), b.Right - 1), b.Top, b.Right, b.Bottom});
        break;
    case tdmRightEdge:
        SetBoundsRect({b.Left, b.Top, std::max(x, b.Left + 1), b.Bottom});
        break;
    default:
        return;
    }
    if (Track->Chained) {
        // The chain stays gap-free: neighbours share one border pixel.
        if (prev) {
            const TRect p = prev->GetBoundsRect();
            prev->SetBoundsRect({p.Left, p.Top, GetPosition().X + 1, p.Bottom});
        }
        int32_t right = GetPosition().X + Width();
        // Followers keep their widths and shift along: a right edge dragged from 151 to 171 moves
        // the next item from 150 to 170.
        for (int32_t i = Index + 1; i < Track->GetItemCount(); ++i) {
            TTrackItem* next = Track->Items[size_t(i)];
            next->SetPosition(right - 1, next->GetPosition().Y);
            right = right - 1 + next->Width();
        }
    }
    Dragging(mouse);
}

void TTrackItem::MouseEvent(TMouseEx& mouse)
{
    // Notices and focus changes below may drop the item; this reference keeps it alive to the end.
    auto keep = TRef<TTrackItem>::Share(this);
    TFrameTrackList* list = Track->List;
    const uint8_t mods = mouse.Shift & kModifierBits;
    const bool held = mouse.Captured != 0;
    const bool live = DragMode > tdmNone && DragPressX == kNoPressX;
    // 1. The cursor.
    if (live) {
        mouse.Cursor = DragMode == tdmMove ? tcHand : tcSizeWE;
    } else if (!held) {
        const int32_t zone = HitTest(mouse.Pos.X, mouse.Pos.Y);
        if (zone == tdmRightEdge || (zone == tdmLeftEdge && CanDragLeft()))
            mouse.Cursor = tcSizeWE;
    }
    // 2. The wheel belongs to the list.
    if (list->MouseWheel(mouse, false)) {
        TFrameControl::MouseEvent(mouse);
        return;
    }
    switch (mouse.Kind) {
    case fkDown:
        if (mouse.Button != fbLeft || held) {
            SetFocus();
            break;
        }
        if (Track->GetLocked() && mods == 0) {
            SetFocus();
            break;
        }
        list->ItemNotify(this, this, tnPress);
        if (mouse.HitResult == tdmMove && mods == 0 && !IsSelected()) {
            SetFocus();
            if (!Parent())
                return;  // focusing took the item away
        }
        DragShift = mouse.Shift;
        DragMode = mouse.HitResult;
        if (DragMode < tdmMove || DragMode > tdmRightEdge) {
            DragMode = tdmNone;
            break;
        }
        {
            // Dragging the body with no modifier or with Ctrl waits for some movement, so that a
            // click does not shift the item; the edges, and the body with other modifiers, go live
            // at once.
            const bool armed = DragMode == tdmMove && (mods == 0 || mods == ssCtrl);
            DragPressX = armed ? mouse.ScreenPos.X : kNoPressX;
            DragStartLeft = GetPosition().X;
            DragStartWidth = Width();
            if (DragMode == tdmRightEdge)
                DragOffset = Width() - mouse.Pos.X;
            else if (CanDragLeft())
                DragOffset = -mouse.Pos.X;
            else
                DragMode = tdmNone;
            if (DragMode == tdmNone) {
                DragPressX = kNoPressX;
            } else if (!armed) {
                GoLive(mouse);
                if (DragMode != tdmMove)
                    mouse.Cursor = tcSizeWE;
            }
        }
        break;
    case fkMove:
        if (DragMode == tdmNone)
            break;
        // The capture is gone, so the drag ends here instead of waiting for a release.
        if (!held) {
            CancelDrag();
            break;
        }
        if (DragPressX != kNoPressX) {
            // An armed drag starts after 5 scaled pixels, on leaving the item's height, or at the
            // first pixel when a modifier other than Ctrl is down.
            const bool go =
                ((mods & ~ssCtrl) != 0 && mouse.ScreenPos.X != DragPressX) ||
                std::abs(mouse.ScreenPos.X - DragPressX) >= ScaleX(5) || mouse.Pos.Y < 0 ||
                mouse.Pos.Y > Height();
            if (!go) {
                if (mods != 0)
                    mouse.Cursor = tcHand;
                break;
            }
            GoLive(mouse);
        }
        DragTo(mouse);
        break;
    case fkUp:
        if (DragMode > tdmNone) {
            if (mouse.Button != mouse.CaptureButton)
                break;
            // An item brought back to where it started counts as cancelled, not applied.
            // tnReleased follows in all three cases.
            if (live && held &&
                (GetPosition().X != DragStartLeft || Width() != DragStartWidth)) {
                EndDrag(true);
                list->ItemNotify(this, this, tnDragApplied);
            } else if (live) {
                EndDrag(false);
            } else {
                CancelDrag();
            }
            DragMode = tdmNone;
            DragPressX = kNoPressX;
            list->ItemNotify(this, this, tnReleased);
        } else if (mouse.Button == fbRight && mouse.CaptureButton == fbRight) {
            Track->ItemContextClick(this, mouse);
        } else if (mouse.Button == fbLeft && mouse.CaptureButton == fbLeft) {
            list->ItemNotify(this, this, tnReleased);
        }
        break;
    case 3:  // double click
        Track->ItemDoubleClick(this, mouse);
        break;
    default:
        break;
    }
    // Comes last, so that it overrides the cursors set above.
    if (Track && Track->GetLocked() && mods == 0)
        mouse.Cursor = tcArrow;
    TFrameControl::MouseEvent(mouse);
}

}  // namespace kov
