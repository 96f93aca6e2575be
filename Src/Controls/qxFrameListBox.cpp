// qxFrameListBox - list boxes and list-box frames.
#include "qxFrameListBox.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxFrameListTheme.h"
#include "qxInputTypes.h"
#include <algorithm>
#include <cmath>

namespace kov {

// --- list box --------------------------------------------------------------------------------

TFrameListBox::TFrameListBox(TDrawFrame* frame) : TFrameScrollBox(frame)
{
    if (TControlStyles* st = GetStyles())
        Viewport->SetColor(Color3ToColor32(st->TxtFont.Colors.Color2, 255));
}

// Creation takes two steps because CreateList is virtual: a call from the constructor would not
// reach a subclass's override. A second call does nothing while a list exists.
void TFrameListBox::Start()
{
    if (List)
        return;
    List = CreateList();
    List->SetName(u"list");
    List->SetColor(0);
    // HandleEvent has a case for each of these codes, so a code added here needs one there too.
    for (int32_t code : {fcChange, fcMouseEvent, fcBubbleKey, fcActiveControlChanged})
        List->GetEvents()->Add(code, this);
    // Without this event List would still point at the list after its destruction, and the null
    // checks in the other methods would no longer help.
    List->GetEvents()->Add(fcDestroy, this);
    AlignList();
}

TFrameList* TFrameListBox::CreateList()
{
    return CreateFrameList(CreateChildFrame(), u"list");
}

// Measures the list, fits the content to the viewport, then sizes the list, repeating while the
// viewport's width changes. Both Resize and the list's fcChange lead here.
void TFrameListBox::AlignList()
{
    if (!List || FAligning > 0)
        return;
    ++FAligning;
    // The sizing calls below can lead back here through Resize or fcChange. The counter turns such
    // nested calls away, and the destructor lowers it on every way out.
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FAligning};
    // A bar that comes or goes changes the viewport's width: lay out again (twice at most).
    for (int32_t pass = 0; pass < 3; ++pass) {
        const int32_t viewW = Viewport->Width();
        int32_t w = List->GetPreferredWidth();
        int32_t h = List->GetHeightForWidth(w);
        Content->SetSize(w, h);
        // Content narrower than the viewport is widened to it, keeping its vertical scroll
        // position. The list itself stays at w unless ListFillsContent is set.
        if (Content->Width() < Viewport->Width()) {
            Content->SetBoundsRect({0, Content->GetPosition().Y, Viewport->Width(),
                                    Content->GetPosition().Y + Content->Height()});
        } else if (FitWidth && Content->Width() > Viewport->Width()) {
            w = Viewport->Width();
            // Narrower items wrap: the list is as tall as it is at that width.
            h = List->GetHeightForWidth(w);
            Content->SetBoundsRect({0, Content->GetPosition().Y, w,
                                    Content->GetPosition().Y + h});
        }
        // Content that fits entirely goes back to the top, or an earlier scroll offset would leave
        // a gap below it.
        if (Viewport->Height() >= Content->Height())
            Content->SetPosition(Content->GetPosition().X, 0);
        if (ListFillsContent)
            List->SetSize(Content->Width(), Content->Height());
        else
            List->SetSize(w, h);
        // Comes after the list is sized, so the list keeps its full width w while only the content
        // shrinks. With FitWidth, w has already been cut to the viewport's width.
        if (ClipContentWidth && w > Viewport->Width())
            Content->SetSize(Viewport->Width(), Content->Height());
        if (Viewport->Width() == viewW)
            break;
    }
    // The line step is the mean height: content 400 high with 20 items gives 20. The count check
    // also prevents a division by zero.
    if ((Options & lboStepsFollowItems) && List->GetCount() > 0)
        SetScrollSteps(Content->Height() / List->GetCount(), Viewport->Height());
}

void TFrameListBox::ScrollRectIntoView(const TRect& r)
{
    // Content moves up as the box scrolls, so its Y is zero or negative: at Y = -120 the visible
    // part starts at 120.
    const int32_t top = -Content->GetPosition().Y;
    const int32_t bottom = top + Viewport->Height();
    int32_t y = Content->GetPosition().Y;
    // With the view at 120 to 220, a rectangle from 210 to 240 gives y = -(240 - 100) = -140,
    // which just shows its bottom edge. The top is tested first, so a rectangle sticking out on
    // both sides is aligned by its top.
    if (r.Top < top)
        y = -r.Top;
    else if (r.Bottom >= bottom && r.Bottom != bottom)
        y = -(r.Bottom - Viewport->Height());
    if (y != Content->GetPosition().Y)
        Content->SetPosition(Content->GetPosition().X, y);
}

void TFrameListBox::ScrollControlIntoView(TFrameControl* control)
{
    if (!control)
        return;
    // The control's rectangle in content coordinates.
    TRect r = control->GetBoundsRect();
    // Bounds are relative to the parent, so each parent's position is added on the way up.
    // Content's own position is left out, since it is the scroll offset.
    for (TFrameControl* p = control->Parent(); p && p != Content; p = p->Parent()) {
        const TPoint o = p->GetPosition();
        r = OffsetRect(r, o.X, o.Y);
    }
    ScrollRectIntoView(r);
}

void TFrameListBox::ScrollFocusedIntoView()
{
    if (List)
        ScrollControlIntoView(List->GetSelected());
}

// Moves the focus to the last item that fits the visible page in the given direction, or a page
// further if the focus is already there. Returns true even when nothing moves, so HandleEvent
// marks the key as handled.
bool TFrameListBox::PageKey(bool down)
{
    TFrameListItem* focused = List->GetSelected();
    TFrameListItem* target = nullptr;
    if (!focused) {
        target = List->FindNext(nullptr, true);
    } else {
        // The walk starts at the focused item and measures against the visible window, so that
        // item has to be in view first.
        ScrollFocusedIntoView();
        // Item bounds are relative to the list; adding the list's position turns them into content
        // coordinates, the same as winTop.
        const int32_t listY = List->GetPosition().Y;
        auto top = [&](TFrameListItem* i) { return i->GetBoundsRect().Top + listY; };
        auto bottom = [&](TFrameListItem* i) { return i->GetBoundsRect().Bottom + listY; };
        // Steps from the focused item until one would stick out of the window, and returns the
        // last that fits. The result is the focused item itself when its neighbour does not fit or
        // there is none.
        auto walk = [&](int32_t winTop, int32_t winBottom) {
            TFrameListItem* t = focused;
            for (TFrameListItem* i = down ? List->FindNext(focused, true)
                                          : List->FindPrev(focused, true);
                 i; i = down ? List->FindNext(i, true) : List->FindPrev(i, true)) {
                if (down ? bottom(i) > winBottom : top(i) < winTop)
                    break;
                t = i;
            }
            return t;
        };
        const int32_t winTop = -Content->GetPosition().Y;
        const int32_t view = Viewport->Height();
        target = walk(winTop, winTop + view);
        // Already at the page's edge: one page further.
        if (target == focused)
            target = down ? walk(top(focused), top(focused) + view)
                          : walk(bottom(focused) - view, bottom(focused));
    }
    // Nothing is scrolled here; HandleEvent does that on fcActiveControlChanged.
    if (target && target != focused)
        List->SetActiveControl(target);
    return true;
}

void TFrameListBox::Wheel(TMouseEx& mouse)
{
    // Leaves before the delta is taken or the wheel claimed, so a box with nothing to scroll does
    // not use up the wheel.
    if (Content->Height() <= Viewport->Height())
        return;
    TWheelParams& w = mouse.WheelData;
    int32_t amount = 0;
    if (w.Flag) {
        // Precise deltas are pixels at 96 dots per inch.
        const float dy = w.TakeDeltaY(this);
        TControlStyles* st = GetStyles();
        // Scales to the screen and rounds to whole pixels: a delta of 10 at ScaleY 1.5 moves 15.
        amount = int32_t(std::lround(dy * (st ? st->ScaleY : 1.0)));
    } else {
        if (!TryClaimWheel(w, this))
            return;
        // The step is one item's height by default; the vertical line step replaces it when the
        // option asks for it or the list has no theme.
        const int32_t step = (Options & lboWheelByLineStep) || !List->Theme()
                                 ? VertSteps.X
                                 : List->Theme()->GetItemHeight(Frame());
        amount = w.GetDelta() * step;
    }
    if (amount == 0)
        return;
    const TPoint p = Content->GetPosition();
    const int32_t range = std::max(0, Content->Height() - Viewport->Height());
    // Content 500 high in a viewport of 200 may have a Y from -300 to 0. A positive amount moves
    // the content down, toward the start of the list.
    Content->SetPosition(p.X, std::clamp(p.Y + amount, -range, 0));
}

void TFrameListBox::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameScrollBox::HandleEvent(sender, code, param);
    // The base class has already seen the event; from here on only those sent by the list itself
    // count.
    if (!List || sender != List)
        return;
    switch (code) {
    case fcDestroy:
        List = nullptr;
        break;
    case fcChange: AlignList(); break;
    case fcMouseEvent: {
        auto* m = static_cast<TMouseEx*>(param);
        if (m && m->Kind == fkWheel)
            Wheel(*m);
        break;
    }
    case fcActiveControlChanged: ScrollFocusedIntoView(); break;
    case fcBubbleKey: {
        auto* k = static_cast<TKeyboardData*>(param);
        if (!k || k->Kind != kdKeyDown || k->Handled)
            break;
        const uint8_t mods = KeyModifiersOf(k->Shift);
        // Page keys with Ctrl are not marked as handled here.
        if ((k->Key == vkPrior || k->Key == vkNext) && !(mods & ssCtrl)) {
            // Ctrl must be the only modifier, so Ctrl+Shift+A does not match. The key counts as
            // handled even in a single-selection list, where it selects nothing.
            k->Handled = PageKey(k->Key == vkNext);
        } else if (k->Key == 'A' && mods == ssCtrl) {
            if (List->MultiSelect)
                List->SelectAll();
            k->Handled = true;
        }
        break;
    }
    default: break;
    }
}

void TFrameListBox::MouseEvent(TMouseEx& mouse)
{
    TFrameScrollBox::MouseEvent(mouse);
    if (ClickFocusesList && List && mouse.Kind == fkDown && mouse.Button == fbLeft &&
        !mouse.Captured && List->GetTabStop())
        List->SetFocus();
}

void TFrameListBox::Resize()
{
    TFrameScrollBox::Resize();
    AlignList();
}

int32_t TFrameListBox::HitTest(int32_t x, int32_t y)
{
    // Gives 1 inside the box only while ClickFocusesList is set, and 0 everywhere otherwise.
    return ClickFocusesList && x >= 0 && y >= 0 && x < Width() && y < Height() ? 1 : 0;
}

int32_t TFrameListBox::GetPreferredWidth()
{
    // Adds what the box uses around its viewport: a box 200 wide with a viewport of 180 and a list
    // preferring 150 gives 170.
    return (List ? List->GetPreferredWidth() : 0) + Width() - Viewport->Width();
}

TFrameListBox* CreateFrameListBox(TFrameControl* parent, const UnicodeString& name)
{
    auto* box = HandToParent(new TFrameListBox(parent->CreateChildFrame()), name);
    box->Start();
    return box;
}

// --- list-box frame --------------------------------------------------------------------------

TListBoxFrame::TListBoxFrame(TDrawFrame* frame, TListTheme* theme) : TFrameControl(frame)
{
    // Takes a counted reference, so the theme lasts at least as long as this frame holds it.
    Theme = TRef<TListTheme>::Share(theme ? theme : ListThemeOf(GetStyles()));
    MarginLeft = MarginRight = ScaleX(2);
    MarginTop = MarginBottom = ScaleY(2);
}

TColor32 TListBoxFrame::BorderColor() const
{
    // A separate flag marks an explicit colour, because 0 is itself a colour a caller may set.
    if (HasBorderColor)
        return ExplicitBorderColor;
    return Theme ? Theme->BorderColor : 0;
}

void TListBoxFrame::RefreshStyle()
{
    Invalidate();
}

void TListBoxFrame::SetBackground(TColor32 color)
{
    const bool alphaChanged = (color >> 24) != (Background >> 24);
    // GetClientRect depends on the background's alpha, so the frame is invalidated both under the
    // old value and under the new one.
    if (alphaChanged)
        Invalidate();
    Background = color;
    Invalidate();
}

void TListBoxFrame::SetBorderColor(TColor32 color)
{
    const TColor32 old = BorderColor();
    ExplicitBorderColor = color;
    HasBorderColor = true;
    // A change between two fully transparent colours shows nothing and needs no repaint.
    if (old != color && ((old >> 24) != 0 || (color >> 24) != 0))
        Invalidate();
}

void TListBoxFrame::GetClientRect(TRect& r)
{
    const int32_t w = Width(), h = Height();
    if ((Background >> 24) == 255) {
        // The extra column and row hold the highlight lines that Paint draws just outside the
        // frame's bounds.
        r = UnionRect(r, {0, 0, w + 1, h + 1});
        return;
    }
    // The border strips and the two lines outside.
    r = UnionRect(r, {0, 0, w + 1, 1});
    r = UnionRect(r, {0, 0, 1, h + 1});
    r = UnionRect(r, {w - 1, 0, w + 1, h + 1});
    r = UnionRect(r, {0, h - 1, w + 1, h + 1});
}

void TListBoxFrame::Paint(TDrawSurfaceEx* surface)
{
    const int32_t w = Width(), h = Height();
    if ((Background >> 24) != 0)
        surface->FillRect({0, 0, w, h}, Background);
    const TColor32 c = BorderColor();
    surface->FillRect({0, 0, w, 1}, c);
    // The sides leave out the first and last rows, which the top and bottom lines cover. A
    // translucent colour would otherwise be laid twice on the corners.
    surface->FillRect({0, 1, 1, h - 1}, c);
    surface->FillRect({w - 1, 1, w, h - 1}, c);
    surface->FillRect({0, h - 1, w, h}, c);
    // The outer highlight lines go with the theme's border only; an explicit colour gives a flat
    // one.
    if (HasBorderColor)
        return;
    TControlStyles* st = GetStyles();
    const TColor32 hi = st ? st->HiLight3D : 0;
    surface->FillRect({w, 0, w + 1, h}, hi);
    surface->FillRect({0, h, w + 1, h + 1}, hi);
}

void TListBoxFrame::AlignChild()
{
    // Only the first child is laid out. The maximum keeps its size from going negative: a width of
    // 3 with margins of 2 gives left 2 and right 2.
    if (TFrameControl* c = GetFirstChild())
        c->SetBoundsRect({MarginLeft, MarginTop, std::max(MarginLeft, Width() - MarginRight),
                          std::max(MarginTop, Height() - MarginBottom)});
}

void TListBoxFrame::Resize()
{
    AlignChild();
    TFrameControl::Resize();
}

void TListBoxFrame::ChildAdded(TFrameControl* child)
{
    TFrameControl::ChildAdded(child);
    AlignChild();
}

TListBoxFrame* CreateListBoxFrame(TFrameControl* parent, const UnicodeString& name)
{
    return HandToParent(new TListBoxFrame(parent->CreateChildFrame(), nullptr), name);
}

}  // namespace kov
