// qxThemedTabControl - push controls, tab buttons, arrows, pages and the themed tab control.
#include "qxThemedTabControl.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxImage.h"
#include "qxStyledControls.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>

namespace kov {

// Draws a tab strip and its pages from a theme object and runs the layout, scrolling and switching
// of tabs. Each page comes with a tab button; caption changes, resizes and setters lead to
// Relayout, which places the buttons through FitLayout or ScrollLayout. Buttons cache a rendered
// image that has to be dropped when their look changes, and the tab control paints them itself,
// the active one last. FInLayout keeps a button resized by the layout from starting another one.
// TabThemeClass must be filled in before the first tab control is made, as its constructor
// asserts.
TControlThemeClass TabThemeClass;

namespace {

// Pixels of the next tab left showing when a tab is scrolled into view.
constexpr int32_t kScrollLead = 12;
// The whole control never shrinks below this when it sizes itself to its pages.
constexpr int32_t kMinAutoSize = 50;

TSize SizeOf(TFrameControl* c)
{
    return {c->Width(), c->Height()};
}

}  // namespace

// --- TPushControl --------------------------------------------------------------------------

TPushControl::TPushControl(TDrawFrame* frame) : TFrameControl(frame) {}

void TPushControl::Dispose()
{
    FImage.Reset();
    TFrameControl::Dispose();
}

// Renders on demand and keeps the result. An empty result is not remembered, so a control without
// an area tries again at the next call.
void TPushControl::EnsureImage(bool invalidate)
{
    if (FImage)
        return;
    FImage = RenderImage(FImageOffset);
    if (invalidate)
        Invalidate();
}

void TPushControl::DropImage(bool invalidate)
{
    // Invalidates while the image still exists, because GetClientRect reports the image's
    // rectangle and falls back to the plain bounds once it is gone. The other order could leave
    // overhanging parts on screen.
    if (invalidate)
        Invalidate();
    FImage.Reset();
    FImageOffset = {0, 0};
}

// Renders first, so that the invalidation already covers the new image's own rectangle.
void TPushControl::RefreshImage()
{
    EnsureImage(false);
    if (FImage)
        Invalidate();
}

// Gives the image's rectangle in control coordinates, which may overhang the control: an offset of
// -3 and a width of 66 run from -3 to 63. Without an image it answers false and gives the plain
// bounds.
bool TPushControl::GetImageRect(TRect& r)
{
    if (FImage) {
        r = {FImageOffset.X, FImageOffset.Y, FImageOffset.X + FImage->Params.Width,
             FImageOffset.Y + FImage->Params.Height};
        return true;
    }
    r = {0, 0, Width(), Height()};
    return false;
}

bool TPushControl::GetVisibleImageRect(TRect& r)
{
    GetImageRect(r);
    r = IntersectRects(r, {0, 0, Width(), Height()});
    if (r.IsEmpty()) {
        r = kEmptyRect;
        return false;
    }
    return true;
}

void TPushControl::SetShown(bool on)
{
    if (on == FShown)
        return;
    // Dropped before the flag changes, so the area of the old image is invalidated as well.
    DropImage(true);
    FShown = on;
    if (on)
        RefreshImage();
}

void TPushControl::SetHot(bool on)
{
    if (on == FHot)
        return;
    FHot = on;
    DropImage(true);
}

// Unlike SetHot it does not compare with the old value, so each call drops the image.
void TPushControl::SetDown(bool on)
{
    FDown = on;
    DropImage(true);
}

void TPushControl::GetClientRect(TRect& r)
{
    TRect ir;
    GetImageRect(ir);
    r = UnionRect(r, ir);
}

void TPushControl::Paint(TDrawSurfaceEx* surface)
{
    if (!FShown)
        return;
    EnsureImage(false);
    if (FImage)
        surface->DrawImageAt(FImage.Get(), kNoClipRect, FImageOffset.X, FImageOffset.Y);
}

void TPushControl::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TPushControl>::Share(this);
    if (mouse.Kind == fkMove) {
        SetHot(mouse.HitResult != 0);
    } else if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        SetDown(true);
    } else if (IsLeftRelease(mouse) && FDown) {
        SetDown(false);
        // FDown survives MouseLeave while FHot does not: a release off the control ends the press
        // without a click, and one after the pointer has come back still clicks.
        if (FHot)
            Click();
    }
    TFrameControl::MouseEvent(mouse);
}

void TPushControl::MouseLeave()
{
    SetHot(false);
    TFrameControl::MouseLeave();
}

int32_t TPushControl::HitTest(int32_t x, int32_t y)
{
    return FShown ? TFrameControl::HitTest(x, y) : 0;
}

// --- TThemedTabButton ----------------------------------------------------------------------

namespace {

// Answers null for a page that has no tab control as its parent yet. That is the case while the
// page's constructor makes its button, so callers have to test the result.
TThemedTabControl* TabControlOf(TThemedPage* page)
{
    return page ? dynamic_cast<TThemedTabControl*>(page->Parent()) : nullptr;
}

}  // namespace

TThemedTabButton::TThemedTabButton(TDrawFrame* frame, TThemedPage* page)
    : TPushControl(frame), FPage(page)
{
    FTheme = static_cast<TFrameTabControlTheme*>(
        GetControlTheme(ControlStylesOf(this), u"tabctrl", TabThemeClass));
    FCaption = CreateFrameCaption(CreateChildFrame(), u"");
    PositionCaption();
    FCaption->Frame()->SetClipping(true);
    Frame()->SetClipping(true);
}

TRef<TImage> TThemedTabButton::RenderImage(TPoint& offset)
{
    if (Width() <= 0 || Height() <= 0)
        return {};
    const uint8_t flags = uint8_t((FPage->Active() ? tsActive : 0) | (FHot ? tsHot : 0));
    TThemedTabControl* tc = TabControlOf(FPage);
    const UnicodeString name = FTheme->BuildStateName(flags, tc ? tc->GetTabPosition() : 0);
    TRef<TImage> image = FTheme->RenderTab(name, FEdgeMode, FCutEdges, SizeOf(this), offset);
    // A cut tab is clipped to its image rather than to its bounds, so the caption does not show
    // past the cut; UpdateTabFrame sets the same clip.
    if (image && FCutEdges != 0)
        Frame()->SetClip({offset.X, offset.Y, offset.X + image->Params.Width,
                          offset.Y + image->Params.Height}, true);
    return image;
}

void TThemedTabButton::SetDown(bool)
{
    // A tab keeps no down state: the press activates its page at once.
    TThemedTabControl* tc = TabControlOf(FPage);
    if (tc && !FPage->OutOfView && !FPage->Active())
        tc->ActivatePage(FPage);
}

void TThemedTabButton::SetEdgeMode(uint8_t mode)
{
    if (mode == FEdgeMode)
        return;
    // The edge mode selects the tab's shape, so the cached image is stale; painting renders the
    // next one.
    DropImage(true);
    FEdgeMode = mode;
}

// Places the caption in the theme's content rectangle, shifted by the offset for an active or
// inactive tab. SetActive therefore calls this too, not just Resize.
void TThemedTabButton::PositionCaption()
{
    if (!FCaption)
        return;
    TRect r;
    FTheme->GetTabContentRect(r, SizeOf(this));
    int32_t dx = 0, dy = 0;
    FTheme->GetCaptionOffset(FPage && FPage->Active() ? tsActive : 0, dx, dy);
    FCaption->SetPosition(r.Left + dx, r.Top + dy);
    const int32_t w = r.Right - r.Left;
    if (w > 0) {
        FCaption->Frame()->SetClip({0, 0, Width(), Height()}, true);
        // A negative content width moves the clip far away, which hides the caption. At exactly 0
        // the clip and the size stay as they were.
        FCaption->AdjustSize(w);
    } else if (w < 0) {
        FCaption->Frame()->SetClip(kFarAwayRect, false);
    }
}

// The tab control dictates the size: whatever was asked for is replaced by GetTabSize once the
// page has its parent.
void TThemedTabButton::ConstrainSize(int32_t& w, int32_t& h)
{
    if (TThemedTabControl* tc = TabControlOf(FPage))
        tc->GetTabSize(this, w, h);
    TPushControl::ConstrainSize(w, h);
}

void TThemedTabButton::Resize()
{
    TPushControl::Resize();
    PositionCaption();
    TThemedTabControl* tc = TabControlOf(FPage);
    // A resize from outside the layout has to move the neighbouring tabs. During a layout this
    // must stay quiet, or Relayout would call itself, so the layout code drops images on its own.
    if (tc && !tc->InLayout()) {
        DropImage(true);
        tc->Relayout();
    }
}

void TThemedTabButton::Paint(TDrawSurfaceEx*)
{
    // The tab control paints its tabs, the active one last.
}

int32_t TThemedTabButton::HitTest(int32_t x, int32_t y)
{
    if (FPage && FPage->OutOfView)
        return 0;
    return TPushControl::HitTest(x, y);
}

int32_t TThemedTabButton::GetPreferredWidth()
{
    return FTheme->GetTabWidth(FCaption ? FCaption->GetPreferredWidth() : 0);
}

// --- TThemedTabArrow -----------------------------------------------------------------------

TThemedTabArrow::TThemedTabArrow(TDrawFrame* frame, TThemedTabControl* control,
                                 uint8_t direction)
    : TPushControl(frame), FTheme(control->Theme()), FTabControl(control), FDirection(direction)
{
}

TRef<TImage> TThemedTabArrow::RenderImage(TPoint& offset)
{
    if (Width() <= 0 || Height() <= 0)
        return {};
    const uint8_t flags = uint8_t((FDown ? tsActive : 0) | (FHot ? tsHot : 0));
    return FTheme->RenderArrow(FTheme->BuildStateName(flags, FTabControl->GetTabPosition()),
                               FDirection, SizeOf(this), offset);
}

// A press starts the repeat clock but does not scroll. The step of a short click comes with the
// release, when TPushControl calls Click; a longer hold adds repeated steps before that.
void TThemedTabArrow::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        FHolding = true;
        QueueUpdate();
        FLastRepeat = GetTickMs64();
    } else if (IsLeftRelease(mouse)) {
        FHolding = false;
    }
    TPushControl::MouseEvent(mouse);
}

void TThemedTabArrow::MouseLeave()
{
    // Ends the repeat for good: returning with the mouse button still held does not restart it,
    // since FHolding is set by a press alone.
    FHolding = false;
    TPushControl::MouseLeave();
}

void TThemedTabArrow::Update()
{
    if (!FHolding) {
        TPushControl::Update();
        return;
    }
    // Each update queues the next one while the arrow is held, which keeps the repeat going
    // without a timer.
    QueueUpdate();
    TPushControl::Update();
    const int64_t now = GetTickMs64();
    // With an interval of 100 ms and a press at 1000, the first update at or after 1100 scrolls.
    // If that one comes at 1110, the next step is due from 1210, so late updates are not made up
    // for.
    if (FDown && now - FLastRepeat >= FTheme->GetRepeatInterval()) {
        Click();
        FLastRepeat = now;
    }
}

// Direction 0 scrolls towards the last tab, 1 towards the first. The reference keeps the arrow
// alive while click handlers run.
void TThemedTabArrow::Click()
{
    auto keep = TRef<TThemedTabArrow>::Share(this);
    if (FDirection == 0)
        FTabControl->ScrollToNext();
    else
        FTabControl->ScrollToPrevious();
    TPushControl::Click();
}

// --- pages ---------------------------------------------------------------------------------

TThemedPage::TThemedPage(TDrawFrame* frame, TThemedTabControl* control, TDrawFrame* buttonFrame)
    : TFramePage(frame), FTabControl(control)
{
    FTabButton = HandToParent(new TThemedTabButton(buttonFrame, this), u"");
    // HandleEvent turns a caption change into a new layout, since the tab's preferred width
    // depends on its text.
    FTabButton->Caption()->GetEvents()->Add(fcChange, this);
}

TFrameControl* TThemedPage::GetTabButton()
{
    return FTabButton;
}

TFrameCaption* TThemedPage::GetCaption()
{
    return FTabButton ? FTabButton->Caption() : nullptr;
}

// Concerns the tab alone: a page that is active stays active and shown when its tab is hidden.
void TThemedPage::SetTabVisible(bool visible)
{
    if (visible == FTabVisible)
        return;
    FTabVisible = visible;
    FTabControl->Relayout();
    FTabControl->Invalidate();
}

// Enables or disables the page and shifts its caption, but leaves showing and hiding to
// RefreshVisibility, which ActivatePage calls later.
void TThemedPage::SetActive(bool on)
{
    if (on == FActive)
        return;
    FActive = on;
    if (FTabButton)
        FTabButton->PositionCaption();
    SetEnabled(on);
}

// Clips the button's frame after each layout. This is what hides the caption of a hidden or
// scrolled-out tab, because the tab control's painting covers the tab images only.
void TThemedPage::UpdateTabFrame()
{
    if (!FTabButton || !FTabButton->Frame())
        return;
    TDrawFrame* f = FTabButton->Frame();
    if (!FTabVisible || OutOfView) {
        f->SetClip(kFarAwayRect, true);
    } else if (FTabButton->CutEdges() != 0) {
        // GetImageRect would give the plain bounds without an image, so a cut tab is rendered
        // before its clip is taken.
        FTabButton->EnsureImage(false);
        TRect r;
        FTabButton->GetImageRect(r);
        f->SetClip(r, true);
    } else {
        f->SetClip({0, 0, FTabButton->Width(), FTabButton->Height()}, true);
    }
}

void TThemedPage::RefreshVisibility()
{
    SetVisible(FActive);
    // The active flag is part of the state name used for rendering, so the tab needs a new image.
    if (FTabButton)
        FTabButton->DropImage(true);
}

// The rectangle a page's children cover: what the tab control sizes itself to.
static TRect ThemedPageChildrenRect(TFrameControl* page)
{
    TRect r{};
    for (int32_t i = 0; i < page->ChildCount(); ++i)
        r = UnionRect(r, page->GetChild(i)->GetBoundsRect());
    return r;
}

// A page is as large as the page rectangle of its tab control's theme.
static void ThemedPageSize(TThemedTabControl* control, int32_t& w, int32_t& h)
{
    // The requested size is ignored. The theme's rectangle can turn negative in a very small
    // control, hence the lower limit of 0.
    TRect r;
    control->Theme()->GetPageRect(r, SizeOf(control), control->GetTabPosition());
    w = std::max(r.Width(), 0);
    h = std::max(r.Height(), 0);
}

void TThemedPage::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (OutOfView) {
        TFramePage::HandleEvent(sender, code, param);
        return;
    }
    if (code == fcChange && FTabButton && sender == FTabButton->Caption()) {
        FTabControl->Relayout();
        FTabControl->Invalidate();
        return;
    }
    // Children are heard through the events added in ChildAdded. The page's own resize is
    // excluded, because AutoSize may resize the control and with it the page.
    if ((code == fcResize || code == fcMoved) && sender != this) {
        ContentRect = ThemedPageChildrenRect(this);
        FTabControl->AutoSize();
        return;
    }
    TFramePage::HandleEvent(sender, code, param);
}

void TThemedPage::ChildAdded(TFrameControl* child)
{
    TFramePage::ChildAdded(child);
    child->GetEvents()->Add(fcResize, this);
    child->GetEvents()->Add(fcMoved, this);
}

void TThemedPage::ConstrainSize(int32_t& w, int32_t& h)
{
    ThemedPageSize(FTabControl, w, h);
}

TCommonThemedPage::TCommonThemedPage(TDrawFrame* frame, TThemedTabControl* control)
    : TFramePage(frame), FTabControl(control)
{
}

void TCommonThemedPage::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if ((code == fcResize || code == fcMoved) && sender != this) {
        ContentRect = ThemedPageChildrenRect(this);
        FTabControl->AutoSize();
        return;
    }
    TFramePage::HandleEvent(sender, code, param);
}

void TCommonThemedPage::ChildAdded(TFrameControl* child)
{
    TFramePage::ChildAdded(child);
    child->GetEvents()->Add(fcResize, this);
    child->GetEvents()->Add(fcMoved, this);
}

void TCommonThemedPage::ConstrainSize(int32_t& w, int32_t& h)
{
    ThemedPageSize(FTabControl, w, h);
}

void TCommonThemedPage::Resize()
{
    // An empty page gets a far away clip, so children that reach beyond its bounds do not show.
    TFramePage::Resize();
    if (Frame())
        Frame()->SetClip(Width() > 0 && Height() > 0 ? TRect{0, 0, Width(), Height()}
                                                     : kFarAwayRect,
                         true);
}

// --- TThemedTabControl ---------------------------------------------------------------------

TFrameTabControl* CreateThemedTabControl(TDrawFrame* frame)
{
    return HandToParent(new TThemedTabControl(frame), u"");
}

TThemedTabControl::TThemedTabControl(TDrawFrame* frame) : TFrameTabControl(frame)
{
    KOV_ASSERT_MSG(TabThemeClass.Create, "No tab theme");
    FTheme = static_cast<TFrameTabControlTheme*>(
        GetControlTheme(ControlStylesOf(this), u"tabctrl", TabThemeClass));
    FTabAlignment = FTheme->GetDefaultAlignment();
    // The page area takes the first frame position, and AddPage puts page frames after it and
    // button frames before the arrows. The array index of an arrow is also its direction.
    FPageArea = HandToParent(new TCommonThemedPage(Frame()->InsertChild(0), this), u"");
    for (uint8_t i = 0; i < 2; ++i) {
        FArrows[i] = HandToParent(new TThemedTabArrow(CreateChildFrame(), this, i), u"");
        FArrows[i]->SetShown(false);
    }
    Relayout();
}

void TThemedTabControl::Dispose()
{
    // These are plain pointers to child controls. They are cleared before the base class disposes,
    // and ArrowsShown, ShowArrows and Resize test for null.
    FPages.clear();
    FStripImage.Reset();
    FActivePage = nullptr;
    FPageArea = nullptr;
    FArrows[0] = FArrows[1] = nullptr;
    TFrameTabControl::Dispose();
}

TFramePage* TThemedTabControl::GetPage(int32_t index)
{
    return index >= 0 && index < GetPageCount() ? FPages[size_t(index)] : nullptr;
}

void TThemedTabControl::SetTabPosition(int32_t position)
{
    if (position == FTabPosition)
        return;
    FTabPosition = position;
    // Strip and tab images are rendered for a given position, so both are stale, while a new
    // layout moves the buttons.
    FStripImage.Reset();
    for (TThemedPage* p : FPages)
        p->TabButton()->DropImage(true);
    Relayout();
    Invalidate();
}

TFramePage* TThemedTabControl::GetActivePage()
{
    return FActivePage;
}

void TThemedTabControl::SetActivePage(TFramePage* page)
{
    if (auto* p = dynamic_cast<TThemedPage*>(page))
        ActivatePage(p);
}

void TThemedTabControl::SetTabMode(int32_t mode)
{
    if (mode == FMode)
        return;
    FMode = mode;
    Relayout();
    Invalidate();
}

void TThemedTabControl::SetFixedTabWidth(int32_t width)
{
    if (width == FFixedTabWidth)
        return;
    FFixedTabWidth = width;
    Relayout();
    Invalidate();
}

void TThemedTabControl::SetAutoSize(int32_t flags)
{
    if (flags == FAutoSizeFlags)
        return;
    FAutoSizeFlags = flags;
    AutoSize();
}

TFramePage* TThemedTabControl::GetPageArea()
{
    return FPageArea;
}

// Adds a hidden, disabled page; it does not become active by itself, not even as the first one.
// The closing layout then gives the new tab its place.
TFramePage* TThemedTabControl::AddPage()
{
    TDrawFrame* pageFrame = Frame()->InsertChildAfter(FPageArea->Frame());
    TDrawFrame* buttonFrame = Frame()->InsertChildBefore(FArrows[0]->Frame());
    auto* page = HandToParent(new TThemedPage(pageFrame, this, buttonFrame), u"");
    struct TFinally {
        TThemedTabControl* C;
        ~TFinally()
        {
            // Runs on every way out. The flag is cleared before Relayout, which saves and restores
            // whatever value it finds.
            C->FInLayout = false;
            C->Invalidate();
            C->Relayout();
        }
    } finally{this};
    TRect r;
    FTheme->GetPageRect(r, SizeOf(this), FTabPosition);
    page->SetBoundsRect(r);
    page->RefreshVisibility();
    page->SetEnabled(false);
    FPages.push_back(page);
    // Keeps the button's Resize from starting a layout while position and size are being set.
    FInLayout = true;
    page->TabButton()->SetPosition(0, 0);
    // The 30 is just a request, since ConstrainSize puts the width from GetTabSize in its place.
    page->TabButton()->SetSize(30, FTheme->GetTabHeight(Frame()));
    return page;
}

// Ctrl+Tab goes forward and Ctrl+Shift+Tab back. Any other combination answers false and leaves
// forward unchanged.
bool TThemedTabControl::IsSwitchKey(const TKeyboardData& key, bool& forward)
{
    const uint8_t mods = KeyModifiersOf(key.Shift);
    if (key.Key != vkTab || (mods != ssCtrl && mods != (ssCtrl | ssShift)))
        return false;
    forward = mods == ssCtrl;
    return true;
}

TRect TThemedTabControl::StripRectWith(bool arrows)
{
    TRect r;
    FTheme->GetStripRect(r, Frame(), SizeOf(this), arrows, FTabPosition);
    // Keeps the width from turning negative in a control too narrow for its strip.
    if (r.Right < r.Left)
        r.Right = r.Left;
    return r;
}

bool TThemedTabControl::ArrowsShown() const
{
    return FArrows[0] && FArrows[0]->Shown();
}

void TThemedTabControl::ShowArrows(bool on)
{
    for (TThemedTabArrow* a : FArrows)
        if (a)
            a->SetShown(on);
}

// Depends on whether the arrows are shown at this moment, so layouts call ShowArrows before
// anything that measures through here.
TRect TThemedTabControl::StripRect()
{
    return StripRectWith(ArrowsShown());
}

int32_t TThemedTabControl::TabTop()
{
    const TRect s = StripRect();
    // Position 1 hangs tabs from the strip's top, the others stand on its bottom: a strip from 0
    // to 30 with tabs of 24 gives 6. Both layouts repeat this formula.
    return FTabPosition == 1 ? s.Top : s.Bottom - FTheme->GetTabHeight(Frame());
}

void TThemedTabControl::GetTabSize(TThemedTabButton* button, int32_t& w, int32_t& h)
{
    h = FTheme->GetTabHeight(Frame());
    // The flag tells which layout ran last. In FitLayout the width comes from FitWidth, so that
    // has to be assigned before SetSize is called.
    if (FScrollLayoutFlag)
        w = FFixedTabWidth > 0 ? FFixedTabWidth : button->GetPreferredWidth();
    else
        w = button->FitWidth;
}

void TThemedTabControl::Relayout()
{
    // Restoring the former value instead of false lets a nested call return into a layout that is
    // still running.
    const bool was = FInLayout;
    FInLayout = true;
    struct TLeave {
        bool& Flag;
        bool Was;
        ~TLeave() { Flag = Was; }
    } leave{FInLayout, was};
    if (FMode == 1)
        FitLayout();
    else
        ScrollLayout();
}

// Lays tabs out at their fixed or preferred widths and shows the arrows if these do not fit. Sums
// run in strip coordinates that start at the first tab; FScrollOffset is the part scrolled away on
// the left.
void TThemedTabControl::ScrollLayout()
{
    FScrollLayoutFlag = true;
    TRect s = StripRectWith(false);
    int32_t a = s.Width();
    int32_t total = 0;
    auto widthOf = [this](TThemedPage* p) {
        return FFixedTabWidth > 0 ? FFixedTabWidth : p->TabButton()->GetPreferredWidth();
    };
    for (TThemedPage* p : FPages)
        if (p->GetTabVisible())
            total += widthOf(p);
    int32_t align = FTabAlignment;
    const bool overflow = a < total;
    if (overflow) {
        // Overflowing tabs cannot be centred. The strip is measured again because the arrows now
        // take room from it.
        if (align == 1)
            align = 0;
        s = StripRectWith(true);
        a = s.Width();
    } else if (align != 1) {
        FScrollOffset = 0;
    }
    ShowArrows(overflow);
    int32_t x0 = s.Left;
    if (align == 1 && !overflow) {
        // Centres the row: tabs of 200 in a strip of 300 start 50 pixels in.
        x0 = s.Left + (a - total) / 2;
        FScrollOffset = 0;
    }
    int32_t ml = 0, mr = 0;
    FTheme->GetStripMargins(ml, mr);
    int32_t l = FScrollOffset + a;
    // Pulls the offset back when it would leave a gap after the last tab. With 200 visible, 260 in
    // total and an offset of 90, the end at 290 is 30 too far, so the offset becomes 60.
    if (FScrollOffset > 0 && total < l) {
        FScrollOffset -= l - total;
        l = FScrollOffset + a;
    }
    const int32_t y = FTabPosition == 1 ? s.Top : s.Bottom - FTheme->GetTabHeight(Frame());
    int32_t sum = 0;
    bool cutAny = false;
    for (TThemedPage* p : FPages) {
        if (!p->GetTabVisible()) {
            p->UpdateTabFrame();
            continue;
        }
        TThemedTabButton* b = p->TabButton();
        const int32_t w = widthOf(p);
        // With an offset of 60 and 200 visible, the range is 60 to 260. Of four tabs of 80, the
        // first (0 to 80) is cut left, the last (240 to 320) cut right, and the two between are
        // whole.
        p->OutOfView = sum >= l || w + ml + sum < FScrollOffset;
        uint8_t cut = 0;
        if (!p->OutOfView) {
            cut = uint8_t((sum < FScrollOffset ? tcLeft : 0) | (sum + w > l ? tcRight : 0));
            if (b->CutEdges() != cut) {
                b->SetCutEdges(cut);
                b->DropImage(true);
            }
            b->SetPosition(sum + x0 + ml - FScrollOffset, y);
            b->SetSize(w, b->Height());
        }
        if (p->OutOfView || cut != 0)
            cutAny = true;
        p->UpdateTabFrame();
        sum += w;
    }
    // Compares button positions with the strip, so it has to follow the placement loop.
    AssignEdges();
    // The arrows get their rectangles here and nowhere else.
    if (cutAny) {
        for (int32_t i = 0; i < 2; ++i) {
            TRect r;
            FTheme->GetArrowRect(r, Frame(), SizeOf(this), i, FTabPosition);
            FArrows[i]->SetBoundsRect(r);
            FArrows[i]->SetShown(true);
        }
    }
}

// Squeezes the visible tabs into the strip without arrows. If their preferred widths fit, or no
// tab is visible, ScrollLayout does the work; that also rules out the division by zero below.
void TThemedTabControl::FitLayout()
{
    if (FPages.empty())
        return;
    int32_t total = 0, n = 0;
    for (TThemedPage* p : FPages)
        if (p->GetTabVisible()) {
            total += p->TabButton()->GetPreferredWidth();
            ++n;
        }
    int32_t ml = 0, mr = 0;
    FTheme->GetStripMargins(ml, mr);
    TRect s = StripRectWith(false);
    s.Left += ml;
    s.Right -= mr;
    if (n == 0 || s.Width() >= total) {
        ScrollLayout();
        return;
    }
    // Cut edges may remain from an earlier ScrollLayout and would go on shaping and clipping the
    // tabs.
    for (TThemedPage* p : FPages)
        p->TabButton()->SetCutEdges(0);
    ShowArrows(false);
    FScrollLayoutFlag = false;
    const double w = double(s.Width()) / n;
    const int32_t y = FTabPosition == 1 ? s.Top : s.Bottom - FTheme->GetTabHeight(Frame());
    TThemedTabButton* prev = nullptr;
    int32_t d = 0;
    for (TThemedPage* p : FPages) {
        if (!p->GetTabVisible()) {
            p->UpdateTabFrame();
            continue;
        }
        TThemedTabButton* b = p->TabButton();
        // Widths and starts are rounded separately and then joined. For a strip of 100 from 0 with
        // three tabs, the widths are 33 each and the starts 0, 33 and 67; the third is moved back
        // to 66, where the second ends, and grows to 34.
        int32_t fit = int32_t(std::nearbyint((d + 1) * w - d * w));
        const int32_t x = int32_t(std::nearbyint(s.Left + d * w));
        int32_t start = x;
        if (prev) {
            const int32_t end = prev->GetPosition().X + prev->Width();
            if (x != end) {
                start = end;
                fit += x - start;
            }
        }
        // Has to precede SetSize, which asks GetTabSize for the width and gets this value.
        b->FitWidth = fit;
        b->SetPosition(start, y);
        if (b->Width() != fit) {
            b->SetSize(fit, b->Height());
            b->DropImage(true);
        }
        p->OutOfView = false;
        p->UpdateTabFrame();
        prev = b;
        ++d;
    }
    if (prev) {
        // The last tab takes up whatever rounding leaves, so the row ends exactly at the strip's
        // right edge.
        prev->FitWidth = s.Right - prev->GetPosition().X;
        if (prev->Width() != prev->FitWidth) {
            prev->SetSize(prev->FitWidth, prev->Height());
            prev->DropImage(true);
        }
    }
    AssignEdges();
}

// Gives tabs their end shapes by their place among the visible ones: a lone tab takes the theme's
// single shape, inner ones the middle shape. The first and last have a variant for touching the
// strip's edge.
void TThemedTabControl::AssignEdges()
{
    TThemedPage *first = nullptr, *last = nullptr;
    for (TThemedPage* p : FPages)
        if (p->GetTabVisible()) {
            if (!first)
                first = p;
            last = p;
        }
    if (!first)
        return;
    if (first == last) {
        first->TabButton()->SetEdgeMode(FTheme->GetSingleTabEdge(FTabAlignment));
        return;
    }
    bool between = false;
    for (TThemedPage* p : FPages) {
        if (p == first) {
            between = true;
            continue;
        }
        if (p == last)
            break;
        if (between && p->GetTabVisible())
            p->TabButton()->SetEdgeMode(teMiddle);
    }
    int32_t ml = 0, mr = 0;
    FTheme->GetStripMargins(ml, mr);
    TRect s = StripRect();
    s.Left += ml;
    s.Right -= mr;
    first->TabButton()->SetEdgeMode(
        FTheme->TouchesStripEdge(first->TabButton()->GetBoundsRect(), s) ? teFirstAtEdge : teFirst);
    last->TabButton()->SetEdgeMode(
        FTheme->TouchesStripEdge(last->TabButton()->GetBoundsRect(), s) ? teLastAtEdge : teLast);
}

// Changes the scroll offset alone; the caller has to run Relayout. A page whose tab is fully in
// view leaves it untouched.
void TThemedTabControl::ScrollIntoView(TThemedPage* page)
{
    if (!page || (!page->OutOfView && page->TabButton()->CutEdges() == 0))
        return;
    const int32_t a = StripRect().Width();
    int32_t s = 0;
    TThemedPage* lastVisible = nullptr;
    for (TThemedPage* p : FPages)
        if (p->GetTabVisible())
            lastVisible = p;
    bool first = true;
    for (TThemedPage* p : FPages) {
        if (p == page)
            break;
        if (p->GetTabVisible()) {
            s += FFixedTabWidth > 0 ? FFixedTabWidth : p->TabButton()->GetPreferredWidth();
            first = false;
        }
    }
    const int32_t w = FFixedTabWidth > 0 ? FFixedTabWidth : page->TabButton()->GetPreferredWidth();
    if (s >= FScrollOffset) {
        if (FScrollOffset + a >= s + w || FScrollOffset + a <= 0)
            return;
        // Brings the tab's right end into view: a start of 240, a width of 80 and 200 visible give
        // 120, or 132 with the lead that reveals part of the next tab. Nothing follows the last
        // visible tab, so it gets no lead.
        FScrollOffset = s + w - a + (page == lastVisible ? 0 : kScrollLead);
    } else {
        // Scrolling back leaves 12 pixels of the tab before: a tab starting at 80 gives 68. The
        // first visible tab starts at 0 and goes flush left.
        FScrollOffset = first ? s : s - kScrollLead;
    }
}

// Walks from the left to the first tab in view. If that one is cut on its left it becomes the
// target, otherwise the scrolled-out tab just before it does; with neither, nothing moves.
void TThemedTabControl::ScrollToPrevious()
{
    TThemedPage* candidate = nullptr;
    for (TThemedPage* p : FPages) {
        if (!p->GetTabVisible())
            continue;
        if (p->OutOfView) {
            candidate = p;
            continue;
        }
        if (p->TabButton()->CutEdges() & tcLeft)
            candidate = p;
        break;
    }
    if (!candidate)
        return;
    ScrollIntoView(candidate);
    Relayout();
    Invalidate();
}

// Mirror of ScrollToPrevious, walking from the right end and looking for a cut on the right.
void TThemedTabControl::ScrollToNext()
{
    TThemedPage* candidate = nullptr;
    for (auto it = FPages.rbegin(); it != FPages.rend(); ++it) {
        TThemedPage* p = *it;
        if (!p->GetTabVisible())
            continue;
        if (p->OutOfView) {
            candidate = p;
            continue;
        }
        if (p->TabButton()->CutEdges() & tcRight)
            candidate = p;
        break;
    }
    if (!candidate)
        return;
    ScrollIntoView(candidate);
    Relayout();
    Invalidate();
}

void TThemedTabControl::ActivatePage(TThemedPage* page)
{
    if (!page || page == FActivePage)
        return;
    // Change runs handlers that may release the tab control.
    auto keep = TRef<TThemedTabControl>::Share(this);
    TThemedPage* old = FActivePage;
    // Read before the old page is deactivated, because SetActive disables it and it could lose the
    // focus.
    const bool hadFocus = old && ActiveControl() == old;
    if (old)
        old->SetActive(false);
    if (page->OutOfView || page->TabButton()->CutEdges() != 0) {
        // The offset is moved first and Relayout runs last, so the layout sees the new offset and
        // the new active page together.
        ScrollIntoView(page);
        page->SetActive(true);
        FActivePage = page;
        Relayout();
    } else {
        page->SetActive(true);
        FActivePage = page;
    }
    // Handlers already find the new active page, but neither page's visibility has been updated
    // yet; that follows below.
    Change(nullptr);
    if (old)
        old->RefreshVisibility();
    page->RefreshVisibility();
    Invalidate();
    TRect r;
    FTheme->GetPageRect(r, SizeOf(this), FTabPosition);
    // Resize fits the active page alone, so a page that was inactive may still have the bounds of
    // an earlier control size.
    page->SetBoundsRect(r);
    if (hadFocus || Focused())
        SetActiveControl(page);
}

TThemedPage* TThemedTabControl::FindNextPage(bool forward, TThemedPage* from)
{
    if (FPages.empty())
        return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), from);
    // Without a known starting page the search gives the first one with a visible tab, in either
    // direction.
    if (!from || it == FPages.end()) {
        for (TThemedPage* p : FPages)
            if (p->GetTabVisible())
                return p;
        return nullptr;
    }
    const int32_t n = int32_t(FPages.size());
    const int32_t start = int32_t(it - FPages.begin());
    int32_t i = start;
    // Wraps at both ends: from index 2 of three pages, forward goes to 0. The start is tested
    // last, so a lone visible tab finds itself, and null means that no tab is visible.
    do {
        i = forward ? i + 1 : i - 1;
        if (i >= n)
            i = 0;
        if (i < 0)
            i = n - 1;
        if (FPages[size_t(i)]->GetTabVisible())
            return FPages[size_t(i)];
    } while (i != start);
    return nullptr;
}

void TThemedTabControl::AutoSize()
{
    if (FAutoSizeFlags == 0)
        return;
    TRect c = FPageArea ? FPageArea->ContentRect : TRect{};
    for (TThemedPage* p : FPages)
        c = UnionRect(c, p->ContentRect);
    TRect r;
    FTheme->GetPageRect(r, SizeOf(this), FTabPosition);
    // The surplus of page over content is taken off the control: a page of 300 with content ending
    // at 250 makes it 50 narrower, content ending at 320 makes it 20 wider. Flag 1 stands for
    // width, 2 for height.
    const int32_t dw = (FAutoSizeFlags & 1) ? r.Width() - c.Right : 0;
    const int32_t dh = (FAutoSizeFlags & 2) ? r.Height() - c.Bottom : 0;
    if (dw == 0 && dh == 0)
        return;
    SetSize(std::max(kMinAutoSize, Width() - dw), std::max(kMinAutoSize, Height() - dh));
}

void TThemedTabControl::GetClientRect(TRect& r)
{
    TFrameTabControl::GetClientRect(r);
    r = UnionRect(r, StripRect());
}

void TThemedTabControl::Resize()
{
    Relayout();
    FStripImage.Reset();
    // The Relayout above runs with FInLayout set, so the buttons' own Resize does not drop their
    // images.
    for (TThemedPage* p : FPages)
        p->TabButton()->DropImage(false);
    TRect r;
    FTheme->GetPageRect(r, SizeOf(this), FTabPosition);
    if (FPageArea)
        FPageArea->SetBoundsRect(r);
    if (FActivePage)
        FActivePage->SetBoundsRect(r);
    TFrameTabControl::Resize();
    if (Frame())
        Frame()->SetClipRect({0, 0, Width(), Height()});
}

void TThemedTabControl::Paint(TDrawSurfaceEx* surface)
{
    const TRect s = StripRect();
    // The background is kept until a resize or a new tab position drops it.
    if (!FStripImage && Width() > 0 && Height() > 0)
        FStripImage = FTheme->RenderBackground(FTheme->BuildStateName(0, FTabPosition),
                                               s.Height(), SizeOf(this), FStripImageOffset);
    if (FStripImage)
        surface->DrawImageAt(FStripImage.Get(), kNoClipRect, FStripImageOffset.X,
                             FStripImageOffset.Y);
    auto draw = [&](TThemedPage* p, const TRect& clip) {
        TThemedTabButton* b = p->TabButton();
        b->EnsureImage(false);
        if (!b->Image())
            return;
        const TPoint at = b->GetPosition();
        surface->DrawImageAt(b->Image(), clip, at.X + b->ImageOffset().X,
                             at.Y + b->ImageOffset().Y);
    };
    // Inactive tabs are clipped to the strip and drawn first, so the active tab can overlap them.
    for (TThemedPage* p : FPages)
        if (p->GetTabVisible() && !p->OutOfView && p != FActivePage)
            draw(p, s);
    if (FActivePage && FActivePage->GetTabVisible() && !FActivePage->OutOfView) {
        // The active tab's image is wider than its button: it overlaps its neighbours, cut
        // only at the strip's ends.
        TThemedTabButton* b = FActivePage->TabButton();
        b->EnsureImage(false);
        const int32_t left = b->GetPosition().X + b->ImageOffset().X;
        const int32_t right = left + (b->Image() ? b->Image()->Params.Width : b->Width());
        // The clip is bounded by the strip horizontally but left open vertically, so the active
        // tab may reach over the strip's upper and lower edges.
        draw(FActivePage, {std::max(left, s.Left), -kMaxPaintCoord, std::min(right, s.Right),
                           kMaxPaintCoord});
    }
}

void TThemedTabControl::BubbleKey(TKeyboardData& key)
{
    TFrameTabControl::BubbleKey(key);
    bool forward = true;
    // The base class goes first, and a key it has handled is left alone.
    if (key.Handled || key.Kind != kdChar || !IsSwitchKey(key, forward))
        return;
    // The search may give null, which ActivatePage ignores; the key still counts as handled.
    ActivatePage(FindNextPage(forward));
    key.Handled = true;
}

}  // namespace kov
