// qxTabOptionsList - scroll panel with fading thumb.
#include "qxTabOptionsList.h"
#include "qxControlPictures.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "SysBitmap.h"
#include "qxImage.h"
#include "qxNinePatchUtils.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <vector>

namespace kov {

namespace {

// Unscaled width of the scroll bar, put through ScaleX where it is used. GutterWidth and UpdateBar
// share it, so the strip kept free beside the content and the bar itself stay equally wide.
constexpr double kBarWidth = 10;
constexpr double kContentInset = 5;

// Rounds by the current floating-point mode, by default halves to even: 2.5 gives 2 and 3.5 gives
// 4. The clamp keeps the cast inside int32_t, and a NaN or infinite value gives 0.
int32_t RoundHalfEven(double v)
{
    return std::isfinite(v) ? int32_t(std::nearbyint(std::clamp(v, -1e9, 1e9))) : 0;
}

}  // namespace

// --- inner container -------------------------------------------------------------------------

namespace qxTabOptionsList {

// Sizes the container to the union of its children's bounds: children at {0,0,100,30} and
// {0,30,100,80} give 100 x 80. The panel listens for the resize this causes and then works out its
// bar again.
void TFrameContainer::FitChildren()
{
    TRect u = kEmptyRect;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        const TRect r = GetChild(i)->GetBoundsRect();
        // Children with no area are left out, so an empty one far from the rest does not stretch
        // the union.
        if (r.Right > r.Left && r.Bottom > r.Top)
            u = UnionRect(u, r);
    }
    // With nothing to measure, the width is kept and the height drops to 0, which makes
    // ScrollingNeeded false in a panel of any normal height.
    if (u.Right <= u.Left || u.Bottom <= u.Top)
        SetSize(Width(), 0);
    else
        SetSize(u.Right - u.Left, u.Bottom - u.Top);
}

void TFrameContainer::ChildAdded(TFrameControl* child)
{
    // The wheel over a child scrolls the panel too: the container passes such records on.
    const int32_t codes[] = {fcDestroy, fcResize, fcMoved, fcMouseEvent};
    child->GetEvents()->AddCodes(codes, this);
    TFrameControl::ChildAdded(child);
    FitChildren();
}

void TFrameContainer::ChildRemoved(TFrameControl* child)
{
    // The counterpart of the AddCodes call in ChildAdded; without it a child that has left would
    // still send its records here.
    child->GetEvents()->RemoveHandler(this);
    TFrameControl::ChildRemoved(child);
    FitChildren();
}

void TFrameContainer::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    auto* c = dynamic_cast<TFrameControl*>(sender);
    // Of a child's mouse records just the wheel is passed on, under the container's own name. The
    // others stop here.
    if (c && c->Parent() == this && code == fcMouseEvent) {
        auto* m = static_cast<TMouseEx*>(param);
        if (m && m->Kind == fkWheel)
            FireEvent(fcMouseEvent, m);
        return;
    }
    if (c && c->Parent() == this && (code == fcResize || code == fcMoved || code == fcDestroy)) {
        // A child being destroyed is not measured again.
        if (code != fcDestroy)
            FitChildren();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

}  // namespace qxTabOptionsList

// --- model -----------------------------------------------------------------------------------

void TFrameVTabScrollBar::SetParams(double position, double pageSize)
{
    // The condition is written as a negation so that NaN fails it too. An unusable page size then
    // means "everything is visible": position 0, page 1.
    if (!(pageSize >= 0 && pageSize <= 1)) {
        position = 0;
        pageSize = 1;
    } else {
        position = std::isfinite(position) ? std::clamp(position, 0.0, 1.0) : 0.0;
    }
    Position = position;
    PageSize = pageSize;
    // Runs even when both values are as before. The thumb repaints and the panel moves its content
    // in response to fcChange.
    Change(nullptr);
}

// The step is a fraction of the whole scroll range, like Position. Change is not called, as the
// step affects neither the thumb's look nor the content's place.
void TFrameVTabScrollBar::SetPageStep(double step)
{
    PageStep = std::isfinite(step) ? std::clamp(step, 0.0, 1.0) : 0.0;
}

// --- thumb -----------------------------------------------------------------------------------

TVerticalScroll::TVerticalScroll(TDrawFrame* frame, TFrameVTabScrollBar* model)
    : TFrameControl(frame), Model(model)
{
    // The thumb keeps a plain pointer to the model, so it has to hear of the model's destruction
    // as well as of new sizes and values.
    Model->GetEvents()->Add(fcResize, this);
    Model->GetEvents()->Add(fcChange, this);
    Model->GetEvents()->Add(fcDestroy, this);
    SetSize(Model->Width(), Model->Height());
}

void TVerticalScroll::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Model && sender == Model) {
        if (code == fcDestroy)
            Model = nullptr;
        else if (code == fcResize)
            SetSize(Model->Width(), Model->Height());
        else if (code == fcChange && Frame())
            Frame()->Invalidate();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

// The visible share of the content, applied to the track: a height of 200 with PageSize 0.25 gives
// 50. There is no minimum height. Without a model the thumb fills the track.
int32_t TVerticalScroll::ThumbHeight() const
{
    return Model ? RoundHalfEven(Height() * Model->PageSize) : Height();
}

// Position is spread over the free travel, not the full height: with height 200, thumb 50 and
// Position 0.5 the top is at 75, so Position 1 puts the thumb's lower edge at the end of the
// track.
int32_t TVerticalScroll::ThumbTop() const
{
    return Model ? RoundHalfEven((Height() - ThumbHeight()) * Model->Position) : 0;
}

// Starts the fade between NormalColor and HotColor. The fade then runs by itself: Update queues
// the next round and invalidates, and Paint ends it when the time is up.
void TVerticalScroll::SetHot(bool hot)
{
    if (hot == Hot)
        return;
    Hot = hot;
    if (Frame())
        Frame()->Invalidate();
    const int64_t now = GetTickMs64();
    if (!Fading) {
        FadeStart = now;
        Fading = true;
        // Needed just for a new fade; while one is running, Update queues itself again.
        QueueUpdate();
    } else {
        // Start the new fade from the colour the running one reached.
        FadeStart = 2 * now - FadeTime - FadeStart;
    }
}

// Blends each of the four bytes by itself, alpha included. For a = 64, b = 255 and t = 0.5 the
// result is 64 + 96 = 160.
TColor32 TVerticalScroll::CurrentColor()
{
    if (!Fading)
        return Hot ? HotColor : NormalColor;
    // The clamp matters at both ends: a paint can come after FadeTime has passed, and a reversal
    // in SetHot made that late puts FadeStart in the future.
    const double t = std::clamp(double(GetTickMs64() - FadeStart) / FadeTime, 0.0, 1.0);
    const TColor32 from = Hot ? NormalColor : HotColor, to = Hot ? HotColor : NormalColor;
    TColor32 out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t a = int32_t((from >> shift) & 255), b = int32_t((to >> shift) & 255);
        out |= TColor32(std::clamp(a + RoundHalfEven((b - a) * t), 0, 255)) << shift;
    }
    return out;
}

void TVerticalScroll::Update()
{
    // Goes on until Paint clears Fading. Stopping here on the clock instead could leave the last
    // painted frame at a colour from the middle of the fade.
    if (Fading) {
        QueueUpdate();
        if (Frame())
            Frame()->Invalidate();
    }
    TFrameControl::Update();
}

void TVerticalScroll::Paint(TDrawSurfaceEx* surface)
{
    // The colour is taken before Fading is cleared, so the closing frame still goes through the
    // blend, near or at its end.
    const TColor32 c = CurrentColor();
    if (Fading && GetTickMs64() - FadeStart >= FadeTime)
        Fading = false;
    const int32_t top = ThumbTop();
    surface->FillRect({0, top, Width(), top + ThumbHeight()}, c);
}

void TVerticalScroll::MouseEvent(TMouseEx& mouse)
{
    // Holds a reference for the whole call, because code run from the mouse handling may let go of
    // this control while members are still in use below.
    auto keep = TRef<TVerticalScroll>::Share(this);
    TFrameControl::MouseEvent(mouse);
    if (!Model)
        return;
    if (mouse.Kind == fkDown && mouse.Button == fbLeft) {
        const int32_t top = ThumbTop(), y = mouse.Pos.Y;
        // A press on the track outside the thumb moves by one page step. SetParams clamps the sum,
        // so paging past either end stops at 0 or 1.
        if (y < top) {
            Model->SetParams(Model->Position - Model->PageStep, Model->PageSize);
        } else if (y >= top + ThumbHeight()) {
            Model->SetParams(Model->Position + Model->PageStep, Model->PageSize);
        } else {
            // The drag is worked out from the point and position at the press, not from one move
            // to the next. Rounding does not add up, and going back to the starting point restores
            // the starting position.
            DragStartPoint = mouse.ScreenPos;
            DragStartPosition = Model->Position;
            Dragging = true;
        }
    } else if (mouse.Kind == fkDown) {
        // Pressing another button during a drag cancels it and puts back the position from before
        // the drag.
        if (Dragging) {
            Dragging = false;
            Model->SetParams(DragStartPosition, Model->PageSize);
        }
        return;
    } else if (mouse.Kind == fkUp) {
        Dragging = false;
    } else if (mouse.Kind == fkMove && Dragging) {
        // With no free travel (content a few pixels taller than the panel) a drag moves
        // nothing rather than dividing by zero.
        const int32_t travel = Height() - RoundHalfEven(Height() * Model->PageSize);
        if (travel > 0)
            Model->SetParams(DragStartPosition +
                                 double(mouse.ScreenPos.Y - DragStartPoint.Y) / travel,
                             Model->PageSize);
    }
    SetHot(true);
}

void TVerticalScroll::MouseLeave()
{
    SetHot(false);
    TFrameControl::MouseLeave();
}

// --- panel -----------------------------------------------------------------------------------

TFrameScrollPanel::TFrameScrollPanel(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameScrollPanel::Dispose()
{
    // The image is freed just when the panel was given ownership. Clearing the pointer afterwards
    // keeps a second Dispose from freeing it again.
    if (Background && OwnsBackground)
        Free(Background);
    Background = nullptr;
    TFrameControl::Dispose();
}

int32_t TFrameScrollPanel::GutterWidth()
{
    return ShowGutter ? ScaleX(kBarWidth) : 0;
}

// Puts the panel's children into an inner container, made at the first request, so that scrolling
// means moving that one container. The panel's own parts use TFrameControl::CreateChildFrame to
// stay outside it.
TDrawFrame* TFrameScrollPanel::CreateChildFrame()
{
    if (!Content) {
        // The base version is named on purpose: Content is still null here, so a call to this
        // override would recurse without end.
        Content = HandToParent(new qxTabOptionsList::TFrameContainer(
                                   TFrameControl::CreateChildFrame()),
                               u"");
        Content->SetBoundsRect({0, 0, Width() - ScaleX(kContentInset), 0});
        Content->GetEvents()->Add(fcResize, this);
        Content->GetEvents()->Add(fcMoved, this);
        Content->GetEvents()->Add(fcMouseEvent, this);
        Content->GetEvents()->Add(fcDestroy, this);
    }
    return Content->CreateChildFrame();
}

// Content exactly as tall as the panel does not scroll. When this is true and the panel has a
// height, the range Content height minus panel height is at least 1, which the divisions below
// count on.
bool TFrameScrollPanel::ScrollingNeeded() const
{
    return Content && Content->Height() > Height();
}

void TFrameScrollPanel::SetColor(TColor32 color)
{
    Color = color;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameScrollPanel::SetBackground(TImage* image, bool owned)
{
    // Setting the image already in place changes just the ownership flag; freeing it here would
    // leave Background pointing at a dead image.
    if (image != Background) {
        if (Background && OwnsBackground)
            Free(Background);
        Background = image;
    }
    OwnsBackground = owned;
    if (Frame())
        Frame()->Invalidate();
}

void TFrameScrollPanel::Paint(TDrawSurfaceEx* surface)
{
    // The top byte is alpha; at zero there is nothing to fill.
    if (Color >> 24)
        surface->FillRect({0, 0, Width(), Height()}, Color);
    if (Background)
        surface->DrawImageAt(Background, {0, 0, Width(), Height()}, 0, 0);
}

void TFrameScrollPanel::Resize()
{
    TFrameControl::Resize();
    LayoutContent();
}

// Fits the content's width to the panel and brings its offset back into range after a resize, then
// updates the bar and the clip to match.
void TFrameScrollPanel::LayoutContent()
{
    if (!Content)
        return;
    Content->SetSize(std::max(Width() - GutterWidth(), 0), Content->Height());
    // Read after SetSize, since the content's resize record can lead to ApplyOffset and move it.
    const TPoint at = Content->GetPosition();
    if (ScrollingNeeded()) {
        // When the panel grows at the end of the scroll range, a gap would open below the content.
        // With panel 300 and content 500 at -300, the lower edge is at 200, so the content moves
        // down by 100 to -200.
        const int32_t bottom = at.Y + Content->Height();
        if (bottom < Height())
            Content->SetPosition(at.X, at.Y + Height() - bottom);
    } else {
        Content->SetPosition(0, 0);
    }
    UpdateBar();
    Clip();
}

// Brings the model in line with the content's present size and offset; ApplyOffset goes the other
// way. The bar is made the first time scrolling is needed and from then on disabled and hidden
// rather than removed.
void TFrameScrollPanel::UpdateBar()
{
    if (Height() <= 0 || !Content)
        return;
    const bool needed = ScrollingNeeded();
    if (needed && !Model) {
        // Made through the base CreateChildFrame: by way of the panel's override the bar would
        // land inside Content and scroll away with it.
        Model = HandToParent(new TFrameVTabScrollBar(TFrameControl::CreateChildFrame()), u"");
        // The thumb is a child of the model, which is why HandleEvent clears both pointers when
        // the model is destroyed.
        Thumb = HandToParent(new TVerticalScroll(Model->CreateChildFrame(), Model), u"");
        if (const TControlStyles* s = GetStyles()) {
            // Both states use the same colour and differ in alpha: opaque when hot, 0x40 of 0xFF
            // otherwise.
            Thumb->HotColor = s->Shadow3D | 0xFF000000;
            Thumb->NormalColor = (s->Shadow3D & 0xFFFFFF) | 0x40000000;
        }
        Model->GetEvents()->Add(fcChange, this);
        Model->GetEvents()->Add(fcDestroy, this);
        // Puts the content where the new model's Position says before that offset is read back
        // below.
        ApplyOffset();
    }
    if (!Model)
        return;
    // The values set below come from the content itself. If the panel reacted to them, ApplyOffset
    // would move the content in the middle of this update.
    FHearModel = false;
    Model->SetBoundsRect({Content->GetPosition().X + Content->Width(), 0,
                          Content->GetPosition().X + Content->Width() + ScaleX(kBarWidth),
                          Height()});
    Model->SetEnabled(needed);
    Model->SetVisible(needed);
    if (Thumb) {
        Thumb->ContentHeight = Content->Height();
        Thumb->ViewHeight = Height();
    }
    if (needed) {
        const double range = double(Content->Height() - Height());
        // With content 500, panel 300 and the content at -50, the range is 200, so Position is
        // 0.25 and PageSize 0.6.
        Model->SetParams(-Content->GetPosition().Y / range, double(Height()) / Content->Height());
        // One panel height as a fraction of the range: with panel 100 and content 500, PageSize is
        // 0.2 and the step 0.25, that is 100 of 400 pixels. Above a PageSize of one half the
        // quotient passes 1 and SetPageStep cuts it to 1.
        Model->SetPageStep(Model->PageSize < 1 ? Model->PageSize / (1 - Model->PageSize) : 0);
    } else {
        Model->SetParams(0, 1);
    }
    FHearModel = true;
}

void TFrameScrollPanel::ApplyOffset()
{
    if (!Content || !Model)
        return;
    const int32_t range = std::max(Content->Height() - Height(), 0);
    Content->SetPosition(Content->GetPosition().X, -RoundHalfEven(range * Model->Position));
    Clip();
}

// Limits the content's frame to the part inside the panel. The rectangle is in the content's own
// coordinates, hence the negated offset: at Y -50 in a panel of 300 the visible band runs from 50
// to 350.
void TFrameScrollPanel::Clip()
{
    if (!Content || !Content->Frame())
        return;
    const TPoint at = Content->GetPosition();
    Content->Frame()->SetClip({-at.X, -at.Y, Content->Width() - at.X, Height() - at.Y}, true);
}

// Moves one step per wheel record. Just the sign of notches counts, and a positive one goes
// towards the top. A disabled model means the content fits, so nothing moves.
void TFrameScrollPanel::Wheel(int32_t notches)
{
    if (!Model || !Model->IsEnabled() || notches == 0 || !Content)
        return;
    const double range = double(Content->Height() - Height());
    // WheelStep is in pixels and is divided by the range: 40 pixels of 200 make 0.2. When it is
    // not positive, a tenth of a page step is used.
    const double step = WheelStep > 0 && range > 0 ? WheelStep / range : Model->PageStep * 0.1;
    Model->SetParams(Model->Position + (notches > 0 ? -step : step), Model->PageSize);
}

void TFrameScrollPanel::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel)
        Wheel(mouse.WheelData.GetDelta());
    TFrameControl::MouseEvent(mouse);
}

// Scrolls by the least amount that shows the rectangle, given in screen coordinates. If it is
// taller than the panel and sticks out at both ends, its top edge wins.
void TFrameScrollPanel::ScrollIntoView(const TRect& screenRect)
{
    if (!ScrollingNeeded() || !Model)
        return;
    const TPoint tl = ScreenToClient(screenRect.Left, screenRect.Top);
    const TPoint br = ScreenToClient(screenRect.Right, screenRect.Bottom);
    // A rectangle that sticks out sideways gets past this test, but just Y is adjusted below.
    if (tl.X >= 0 && tl.Y >= 0 && br.X <= Content->Width() && br.Y <= Height())
        return;
    int32_t y = Content->GetPosition().Y;
    if (tl.Y < 0)
        y -= tl.Y;
    else if (br.Y > Height())
        y -= br.Y - Height();
    const double range = double(Content->Height() - Height());
    // With panel 300, content 500 at -50 and a lower edge at 340, y becomes -90 and Position 0.45.
    // The content itself is moved by ApplyOffset, in response to the change.
    Model->SetParams(-y / range, Model->PageSize);
}

void TFrameScrollPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Model && sender == Model) {
        if (code == fcDestroy) {
            Model = nullptr;
            Thumb = nullptr;
        } else if (code == fcChange && FHearModel) {
            ApplyOffset();
        }
        return;
    }
    if (Content && sender == Content) {
        switch (code) {
        case fcDestroy: Content = nullptr; break;
        case fcResize:
            // The order matters when content shrinks. Going from 500 to 350 in a panel of 300 with
            // the offset at -200, UpdateBar computes 200 / 50 and the model clamps it to 1;
            // ApplyOffset then moves the content to -50.
            UpdateBar();
            ApplyOffset();
            Clip();
            break;
        // The clip is in the content's coordinates, so it has to be set again after a move even
        // when no size has changed.
        case fcMoved: Clip(); break;
        case fcMouseEvent: {
            auto* m = static_cast<TMouseEx*>(param);
            if (m && m->Kind == fkWheel)
                Wheel(m->WheelData.GetDelta());
            break;
        }
        default: break;
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TFrameScrollPanel* CreateScrollPanel(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameScrollPanel(frame), name);
}

}  // namespace kov

// --- tab list --------------------------------------------------------------------------------

namespace kov {

namespace {

// A tab picture made at one size. Tabs of a list share their size, so a list of many tabs
// makes each state's picture once.
struct TTabPictureMade {
    int32_t Width = 0, Height = 0;
    TRef<TImage> Image;
};

// Tab pictures for one style store. Both arrays are indexed by state: normal, hot, selected,
// selected-and-hot.
struct TTabPictures {
    TNinePatch Records[4];
    std::vector<TTabPictureMade> Made[4];  // the last few sizes, newest last
};

// Limit per state, not for the whole set.
constexpr size_t kTabPictureSizesKept = 8;

// Keyed by store, with null standing for "no store". Adding to a std::map leaves its other
// elements in place, so pointers into a set stay good until FinishTabPictures clears the map.
std::map<const TStylesStore*, TTabPictures>& TabPictureSets()
{
    static std::map<const TStylesStore*, TTabPictures> sets;
    return sets;
}

// The order is shared with kTabMargins, kTabExtraHeight, the Records and Made arrays and the image
// list in UpdateBitmaps; a change in one has to be made in all.
constexpr const char16_t* kTabPictureNames[4] = {u"TabNormal", u"TabHot", u"TabSelected",
                                                 u"TabSelectedHot"};
constexpr int32_t kTabMargins[4][4] = {{16, 1, 8, 1}, {16, 1, 8, 1}, {4, 2, 1, 4}, {4, 2, 1, 4}};
// Heights drawn, beyond the tab's: normal, hot, selected, selected-and-hot.
constexpr int32_t kTabExtraHeight[4] = {1, 1, 3, 2};

}  // namespace

namespace {

TTabPictures* TabPictureSet(TControlStyles* styles);

// The tab picture of state at w x h, shared by every tab of that size (never drawn into).
TRef<TImage> TabPicture(TControlStyles* styles, int32_t state, int32_t w, int32_t h)
{
    TTabPictures* set = TabPictureSet(styles);
    const TNinePatch& rec = set->Records[state];
    std::vector<TTabPictureMade>& made = set->Made[state];
    for (const TTabPictureMade& m : made)
        if (m.Width == w && m.Height == h)
            return m.Image;
    TRef<TImage> image = CreateNinePatchBitmap(w, h, std::span<const TNinePatch>(&rec, 1));
    // The oldest entry made goes first, however often it was used. Just the cache's reference is
    // dropped: tabs that still show the picture keep it through their own.
    if (made.size() >= kTabPictureSizesKept)
        made.erase(made.begin());
    made.push_back({w, h, image});
    return image;
}

}  // namespace

// Gives null for a state outside 0 to 3. The record belongs to the cache, so the pointer must not
// be used after FinishTabPictures.
const TNinePatch* TabNinePatch(TControlStyles* styles, int32_t state)
{
    if (state < 0 || state > 3)
        return nullptr;
    return &TabPictureSet(styles)->Records[state];
}

namespace {

// Finds the set for the style's store and fills it on first use. Without styles, the pictures are
// loaded under the null key and not themed.
TTabPictures* TabPictureSet(TControlStyles* styles)
{
    TStylesStore* store = styles ? styles->Store : nullptr;
    auto& sets = TabPictureSets();
    auto it = sets.find(store);
    if (it == sets.end()) {
        TTabPictures& p = sets[store];
        for (int32_t i = 0; i < 4; ++i) {
            TRef<TImage> image = GetControlPicture(kTabPictureNames[i]);
            if (image && store)
                image = store->ThemeBitmap(image);
            // A picture that is not found leaves its record as constructed. The set exists from
            // then on, so loading is not tried again until the cache has been cleared.
            if (image)
                NinePatchLoad(p.Records[i], GetImageSysBitmap(image.Get(), true, false, false),
                              kTabMargins[i][0], kTabMargins[i][1], kTabMargins[i][2],
                              kTabMargins[i][3]);
        }
        it = sets.find(store);
    }
    return &it->second;
}

}  // namespace

// Releases the records and the cached pictures. Tabs holding a picture keep it, and a later
// request builds a new set.
void FinishTabPictures()
{
    TabPictureSets().clear();
}

// --- tab -------------------------------------------------------------------------------------

TFrameTab::TFrameTab(TDrawFrame* frame, TFrameTabList* list) : TFrameControl(frame), TabList(list)
{
    // Selection follows the parent's active control, so the tab listens for that change instead of
    // being told by the list.
    if (Parent())
        Parent()->GetEvents()->Add(fcActiveControlChanged, this);
    if (const TControlStyles* s = GetStyles())
        SelectedColor = s->IsDark() ? (s->HiLight3D & 0xFFFFFF) | 0x80000000 : s->TxtFone;
}

void TFrameTab::Dispose()
{
    NormalBitmap.Reset();
    HotBitmap.Reset();
    SelectedHotBitmap.Reset();
    SelectedBitmap.Reset();
    TFrameControl::Dispose();
}

int32_t TFrameTab::GetIndex() const
{
    return TabList ? TabList->IndexOf(this) : -1;
}

// Makes the caption on the first call and reuses it later. It is placed inside the tab's present
// size; the list is not asked for a new layout here.
TFrameCaption* TFrameTab::SetCaption(const UnicodeString& text)
{
    if (!Caption) {
        Caption = HandToParent(new TFrameCaption(CreateChildFrame()), u"");
        Caption->SetCentered(CaptionAlignment);
        Caption->SetEllipsis(true);
        // Lets mouse records over the text reach the tab, which does the selecting and the hot
        // state.
        Caption->SetMouseTransparent(true);
    }
    Caption->SetText(text);
    LayoutCaption();
    return Caption;
}

void TFrameTab::SetAlignment(uint8_t mode)
{
    CaptionAlignment = mode;
    if (Caption)
        Caption->SetCentered(mode);
    LayoutCaption();
}

int32_t TFrameTab::CaptionWidth()
{
    if (!Caption)
        return 0;
    // Measured bold and italic: the tab keeps its size when its caption turns bold.
    TFontParams font;
    Caption->GetFont(font);
    const uint8_t style = font.Style;
    TFontParams wide = font;
    // Sets style bits 1 and 2 together; the font read above is put back after measuring, so the
    // caption's visible style does not change.
    wide.Style = uint8_t(style | 3);
    Caption->SetFontFields(wide, ffStyle);
    const int32_t w = Caption->GetPreferredWidth();
    Caption->SetFontFields(font, ffStyle);
    return w;
}

void TFrameTab::SetState(uint8_t state)
{
    // A tab that cannot be activated is held at state 0, whatever the caller asks for.
    if (!CanActivate())
        state = 0;
    if (state == State)
        return;
    // XOR leaves the bits that differ, so passing the pointer over a tab changes neither its font
    // nor its caption layout.
    const bool selectedChanged = ((state ^ State) & tsSelected) != 0;
    State = state;
    if (selectedChanged && BoldWhenSelected && Caption) {
        TFontParams font;
        Caption->GetFont(font);
        font.Style = uint8_t((font.Style & ~1) | ((State & tsSelected) ? 1 : 0));
        Caption->SetFontFields(font, ffStyle);
        LayoutCaption();
    }
    if (Frame())
        Frame()->Invalidate();
}

void TFrameTab::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcActiveControlChanged && sender == Parent() && Parent()) {
        // The newly active tab keeps its hot bit. The others are reset fully, so a tab under the
        // pointer loses its hot look until the next mouse record.
        if (Parent()->ActiveControl() == this)
            SetState(uint8_t(State | tsSelected));
        else
            SetState(0);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameTab::GetClientRect(TRect& r)
{
    TFrameControl::GetClientRect(r);
    r.Bottom += ScaleY(1);
}

void TFrameTab::LayoutCaption()
{
    if (!Caption)
        return;
    const int32_t l = ScaleX(kTabCaptionLeft), r = ScaleX(kTabCaptionRight);
    const int32_t cw = std::max(Width() - l - r, 0);
    const int32_t ch = Caption->GetHeightForWidth(cw);
    // Centres the caption, one pixel lower on an unselected tab: for height 30 and text height 16,
    // y is 7 when selected and 8 otherwise.
    const int32_t y = (Height() - ch) / 2 + ((State & tsSelected) ? 0 : 1);
    Caption->SetBoundsRect({l, y, l + cw, y + ch});
}

// Fetches the four state pictures for the present size. They are taller than the tab by
// kTabExtraHeight: a tab 28 high uses heights of 29, 29, 31 and 30. A tab without area holds no
// pictures.
void TFrameTab::UpdateBitmaps()
{
    TRef<TImage>* images[4] = {&NormalBitmap, &HotBitmap, &SelectedBitmap, &SelectedHotBitmap};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t w = Width(), h = Height() + kTabExtraHeight[i];
        TRef<TImage>& img = *images[i];
        if (w < 1 || Height() < 1) {
            img.Reset();
            continue;
        }
        // The picture's own size tells whether it still fits, which spares a search in the cache.
        if (img && img->Params.Width == w && img->Params.Height == h)
            continue;
        img = TabPicture(GetStyles(), i, w, h);
    }
}

void TFrameTab::Resize()
{
    TFrameControl::Resize();
    LayoutCaption();
    UpdateBitmaps();
}

void TFrameTab::Paint(TDrawSurfaceEx* surface)
{
    // Reaches below the tab's own height to make room for the rows the pictures have beyond it.
    const TRect area{0, 0, Width(), Height() + ScaleY(3)};
    if (!(State & tsSelected)) {
        TImage* img = (State & tsHot) ? HotBitmap.Get() : NormalBitmap.Get();
        if (img)
            surface->DrawImageAt(img, area, 0, 0);
        return;
    }
    surface->FillRect({0, 0, Width(), Height()}, SelectedColor);
    // The hot picture goes under the selected one; both are drawn when a selected tab is hot.
    if ((State & tsHot) && SelectedHotBitmap)
        surface->DrawImageAt(SelectedHotBitmap.Get(), area, 0, 0);
    if (SelectedBitmap)
        surface->DrawImageAt(SelectedBitmap.Get(), area, 0, 0);
}

void TFrameTab::MouseEvent(TMouseEx& mouse)
{
    auto keep = TRef<TFrameTab>::Share(this);
    TFrameControl::MouseEvent(mouse);
    const bool over = HitTest(mouse.Pos.X, mouse.Pos.Y) != 0;
    // Moves during a capture do not touch the hot bit; the release works it out again from the
    // pointer's position.
    if (mouse.Kind == fkMove && !mouse.Captured) {
        SetState(uint8_t((State & ~tsHot) | (over ? tsHot : 0)));
    } else if (mouse.Kind == fkDown && (mouse.Button == fbLeft || mouse.Button == fbRight)) {
        // Either button selects. The list's change of active control comes back through
        // HandleEvent, which sets tsSelected.
        if (CanActivate() && TabList)
            TabList->SetActiveControl(this);
        if (mouse.Shift & ssLeft)
            SetState(tsSelected);
    } else if (mouse.Kind == fkUp) {
        if (mouse.Shift & ssLeft)
            SetState(tsSelected);
        else
            SetState(uint8_t((State & tsSelected) | (over ? tsHot : 0)));
    }
}

void TFrameTab::MouseLeave()
{
    SetState(uint8_t(State & ~tsHot));
    TFrameControl::MouseLeave();
}

// Minimum size by mode: compact tabs need room for the caption and its margins and may be narrower
// than TabWidth, while the others are at least TabWidth wide.
void TFrameTab::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    const int32_t least = TabList && TabList->CompactTabs
                              ? CaptionWidth() + ScaleX(kTabCaptionLeft) + ScaleX(kTabCaptionRight)
                              : ScaleX(TabWidth);
    w = std::max(w, least);
    h = std::max(h, ScaleY(TabHeight));
}

int32_t TFrameTab::GetPreferredWidth()
{
    const int32_t w = CaptionWidth() + ScaleX(kTabCaptionLeft) + ScaleX(kTabCaptionRight);
    return TabList && TabList->CompactTabs ? w : std::max(w, ScaleX(TabWidth));
}

int32_t TFrameTab::GetHeightForWidth(int32_t w)
{
    int32_t ch = 0;
    if (Caption) {
        TFontParams font;
        Caption->GetFont(font);
        TFontParams wide = font;
        // Measured in the same bold italic style as CaptionWidth, so the height does not change
        // either when the caption turns bold; the real font is restored right after.
        wide.Style = uint8_t(font.Style | 3);
        Caption->SetFontFields(wide, ffStyle);
        ch = Caption->GetHeightForWidth(std::max(w - ScaleX(kTabCaptionLeft) -
                                                     ScaleX(kTabCaptionRight), 0));
        Caption->SetFontFields(font, ffStyle);
    }
    return std::max(ch + ScaleY(kTabCaptionTop) + ScaleY(kTabCaptionBottom), ScaleY(TabHeight));
}

// --- divider ---------------------------------------------------------------------------------

TFrameTabDivider::TFrameTabDivider(TDrawFrame* frame, TFrameTabList* list) : TFrameTab(frame, list)
{
}

void TFrameTabDivider::SetDividerSize(int32_t size)
{
    DividerSize = size;
    // Asks for the present size again so that ConstrainSize can apply the new DividerSize.
    SetSize(Width(), Height());
}

void TFrameTabDivider::ConstrainSize(int32_t& w, int32_t& h)
{
    // The base raises both values to the minimums of a tab. The height is then replaced below, as
    // is the width in a horizontal list, so a divider can be thinner than a tab.
    TFrameTab::ConstrainSize(w, h);
    const bool vertical = TabList && TabList->Orientation == 1;
    if (vertical)
        w = std::max(w, ScaleX(TabWidth));
    else
        w = ScaleX(std::max(DividerSize, 1));
    if (Caption && !Caption->GetText().empty())
        h = ScaleY(DividerInset) + Caption->GetHeightForWidth(std::max(w, 1));
    else
        h = ScaleY(std::max(DividerSize, 1));
}

void TFrameTabDivider::LayoutCaption()
{
    if (!Caption)
        return;
    // The text "-" stands for a line: the caption is hidden and Paint draws the line at half
    // height.
    Caption->SetVisible(Caption->GetText() != u"-");
    const int32_t l = ScaleX(kTabCaptionLeft) + ScaleX(DividerInset), r = ScaleX(kTabCaptionRight);
    const int32_t cw = std::max(Width() - l - r, 0);
    const int32_t ch = Caption->GetHeightForWidth(cw);
    Caption->SetBoundsRect({l, (Height() - ch) / 2, l + cw, (Height() - ch) / 2 + ch});
}

void TFrameTabDivider::Paint(TDrawSurfaceEx* surface)
{
    if (NormalBitmap)
        surface->DrawImageAt(NormalBitmap.Get(), {0, 0, Width(), Height() + 1}, 0, 0);
    if (Caption && Caption->GetText() == u"-") {
        const int32_t inset = ScaleX(DividerInset), y = Height() / 2;
        surface->FillRect({inset, y, Width() - inset, y + ScaleY(1)}, DividerLineColor);
    }
}

// --- shadow layer ----------------------------------------------------------------------------

void TShadowLayer::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcActiveControlChanged && sender == Parent()) {
        if (Frame())
            Frame()->Invalidate();
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TShadowLayer::Paint(TDrawSurfaceEx* surface)
{
    auto* list = dynamic_cast<TFrameTabList*>(Parent());
    TFrameTab* tab = list ? list->GetActiveTab() : nullptr;
    if (!tab || !tab->SelectedBitmap)
        return;
    // Both positions are relative to the list, so their difference places the picture over the
    // active tab wherever the layer lies. It is zero once Relayout has given the layer the tab's
    // bounds.
    const TPoint t = tab->GetPosition(), me = GetPosition();
    surface->DrawImageAt(tab->SelectedBitmap.Get(), kNoClipRect, t.X - me.X, t.Y - me.Y);
}

// --- list ------------------------------------------------------------------------------------

TFrameTabList::TFrameTabList(TDrawFrame* frame) : TFrameControl(frame)
{
    SetTabStop(false);
}

void TFrameTabList::Dispose()
{
    // Just the pointers are dropped here. With Entries empty, GetActiveTab finds no tab if it is
    // called during the base Dispose.
    Entries.clear();
    ShadowLayer = nullptr;
    FGrown = nullptr;
    TFrameControl::Dispose();
}

void TFrameTabList::NewShadowLayer()
{
    if (ShadowLayer) {
        TShadowLayer* old = ShadowLayer;
        // Cleared before Free, so code that runs during the removal finds no layer instead of one
        // half gone.
        ShadowLayer = nullptr;
        Free(old);
    }
    ShadowLayer = HandToParent(new TShadowLayer(CreateChildFrame()), u"");
    // The layer repaints when the list's active control changes, and it has to be subscribed again
    // each time it is made.
    GetEvents()->Add(fcActiveControlChanged, ShadowLayer);
    ShadowLayer->SetBoundsRect({0, 0, Width(), Height()});
}

void TFrameTabList::Inserted(TFrameTab* entry, int32_t index)
{
    if (Orientation == 1)
        entry->SetSize(Width(), ScaleY(TabHeight));
    else
        entry->SetSize(ScaleX(TabWidth), Height());
    // An index out of range is moved to the nearest end: with three entries, -1 becomes 0 and 99
    // becomes 3.
    index = std::clamp(index, 0, GetCount());
    Entries.insert(Entries.begin() + index, entry);
    NewShadowLayer();
    Relayout();
}

TFrameTab* TFrameTabList::InsertTab(int32_t index, const UnicodeString& caption)
{
    if (GetCount() >= kMaxEntries)
        return nullptr;
    // The layer is removed before the tab is created and made again in Inserted, which keeps it
    // the last child the list has created.
    if (ShadowLayer) {
        TShadowLayer* old = ShadowLayer;
        ShadowLayer = nullptr;
        Free(old);
    }
    TFrameTab* tab = HandToParent(new TFrameTab(CreateChildFrame(), this), u"");
    // Set before Inserted, whose Relayout takes the tab's width from its caption.
    tab->SetCaption(caption);
    Inserted(tab, index);
    Change(nullptr);
    return tab;
}

// Follows the same order as InsertTab and counts towards the same limit, but does not call Change.
TFrameTabDivider* TFrameTabList::InsertDivider(int32_t index)
{
    if (GetCount() >= kMaxEntries)
        return nullptr;
    if (ShadowLayer) {
        TShadowLayer* old = ShadowLayer;
        ShadowLayer = nullptr;
        Free(old);
    }
    auto* d = HandToParent(new TFrameTabDivider(CreateChildFrame(), this), u"");
    Inserted(d, index);
    return d;
}

bool TFrameTabList::IsSelectable(TFrameTab* tab) const
{
    return tab && tab->GetVisible() && tab->CanActivate();
}

// Removes an entry; if it was active, the nearest selectable entry to its right takes over, or
// else the nearest to its left. Deleting the last of A, B, C while it is active selects B. With no
// candidate the list has no active control.
bool TFrameTabList::DeleteTab(int32_t index)
{
    TFrameTab* entry = GetTab(index);
    if (!entry)
        return false;
    if (GetActiveTab() == entry) {
        TFrameTab* next = nullptr;
        for (int32_t i = index + 1; i < GetCount() && !next; ++i)
            if (IsSelectable(Entries[size_t(i)]))
                next = Entries[size_t(i)];
        for (int32_t i = index - 1; i >= 0 && !next; --i)
            if (IsSelectable(Entries[size_t(i)]))
                next = Entries[size_t(i)];
        // Done while the entry is still in Entries, since ActiveControlChanging looks it up there
        // to undo its extra height and its neighbour's clip.
        SetActiveControl(next);
    }
    if (FGrown == entry)
        FGrown = nullptr;
    // Taken out of the list before it is freed, so Entries does not hold a dead pointer while Free
    // runs.
    Entries.erase(Entries.begin() + index);
    Free(entry);
    Relayout();
    return true;
}

TFrameTab* TFrameTabList::GetTab(int32_t index) const
{
    return index >= 0 && index < GetCount() ? Entries[size_t(index)] : nullptr;
}

int32_t TFrameTabList::IndexOf(const TFrameTab* entry) const
{
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i] == entry)
            return int32_t(i);
    return -1;
}

// The active control counts just if it is one of the list's own entries; anything else gives null.
TFrameTab* TFrameTabList::GetActiveTab() const
{
    auto* t = dynamic_cast<TFrameTab*>(ActiveControl());
    return t && IndexOf(t) >= 0 ? t : nullptr;
}

bool TFrameTabList::SelectNext(bool wrap)
{
    const int32_t from = GetActiveTab() ? IndexOf(GetActiveTab()) : 0;
    for (int32_t i = from + 1; i < GetCount(); ++i)
        if (IsSelectable(Entries[size_t(i)])) {
            SetActiveControl(Entries[size_t(i)]);
            return true;
        }
    // Starts again at the first entry and runs through to the end, so it can come back to the tab
    // already active and still return true.
    if (wrap)
        for (int32_t i = 0; i < GetCount(); ++i)
            if (IsSelectable(Entries[size_t(i)])) {
                SetActiveControl(Entries[size_t(i)]);
                return true;
            }
    return false;
}

bool TFrameTabList::SelectPrevious(bool wrap)
{
    const int32_t from = GetActiveTab() ? IndexOf(GetActiveTab()) : 0;
    for (int32_t i = from - 1; i >= 0; --i)
        if (IsSelectable(Entries[size_t(i)])) {
            SetActiveControl(Entries[size_t(i)]);
            return true;
        }
    if (wrap)
        for (int32_t i = GetCount() - 1; i >= 0; --i)
            if (IsSelectable(Entries[size_t(i)])) {
                SetActiveControl(Entries[size_t(i)]);
                return true;
            }
    return false;
}

void TFrameTabList::SetOrientation(uint8_t orientation)
{
    if (orientation == Orientation)
        return;
    Orientation = orientation;
    // Asks for the same size again because ConstrainSize has different rules for each orientation.
    // The event comes last, when the entries are already in their new places.
    SetSize(Width(), Height());
    Relayout();
    FireEvent(kTabListOrientationChanged, nullptr);
}

// Calls may be nested. Relayout does nothing while the count is above 0, and the outermost
// EndUpdate runs it once for all the changes.
void TFrameTabList::BeginUpdate()
{
    ++UpdateCount;
}

void TFrameTabList::EndUpdate()
{
    KOV_ASSERT_MSG(UpdateCount > 0, "qxTabOptionsList: EndUpdate without BeginUpdate");
    if (--UpdateCount == 0)
        Relayout();
}

// Places the visible entries one after another, across for orientation 0 and down otherwise.
// Hidden entries take no room.
void TFrameTabList::Relayout()
{
    if (UpdateCount > 0 || Entries.empty())
        return;
    TFrameTab* active = GetActiveTab();
    int32_t cursor = 0;
    for (TFrameTab* e : Entries) {
        if (!e->GetVisible())
            continue;
        if (Orientation == 0) {
            const int32_t w = e->GetPreferredWidth();
            // The active tab is one pixel taller. In a list 28 high, (28 - 29) / 2 is 0 in integer
            // division, so it stays at the top and the extra pixel hangs below.
            const int32_t h = Height() + (e == active ? 1 : 0);
            e->SetSize(w, h);
            e->SetPosition(cursor, (Height() - e->Height()) / 2);
            cursor += e->Width();
        } else {
            e->SetSize(Width(), e->Height());
            e->SetPosition((Width() - e->Width()) / 2, cursor);
            // The active tab's extra pixel, added in ActiveControlChanged, is not counted: at 29
            // high it moves the next entry down by 28, so selecting a tab does not shift those
            // after it.
            cursor += e->Height() - (e == active ? 1 : 0);
        }
        // Entries that are already clipped get the rectangle again because their size may have
        // changed. The rows cut off at the top leave room for the overhang of the active tab
        // before them.
        if (e->Frame() && e->Frame()->GetClipping())
            e->Frame()->SetClip({0, ScaleY(2), e->Width(), e->Height()}, true);
    }
    if (ShadowLayer) {
        if (active)
            ShadowLayer->SetBoundsRect(active->GetBoundsRect());
        else
            ShadowLayer->SetSize(0, 0);
    }
}

// Runs while the old tab is still active and undoes what ActiveControlChanged did to it and to its
// neighbour. The two must stay a pair, or each selection would leave a tab one pixel taller.
void TFrameTabList::ActiveControlChanging()
{
    if (TFrameTab* old = GetActiveTab()) {
        // FGrown tells whether this tab really was given the pixel, so a tab that did not grow is
        // not made smaller.
        if (FGrown == old && Orientation == 1)
            old->SetSize(old->Width(), old->Height() - 1);
        FGrown = nullptr;
        if (TFrameTab* after = GetTab(IndexOf(old) + 1); after && after->Frame())
            after->Frame()->SetClipping(false);
    }
    TFrameControl::ActiveControlChanging();
}

void TFrameTabList::ActiveControlChanged()
{
    if (TFrameTab* tab = GetActiveTab()) {
        if (Orientation == 1) {
            tab->SetSize(tab->Width(), tab->Height() + 1);
            FGrown = tab;
        }
        if (TFrameTab* after = GetTab(IndexOf(tab) + 1); after && after->Frame())
            after->Frame()->SetClip({0, ScaleY(2), after->Width(), after->Height()}, true);
    }
    // Needed after the growth above, as the positions and the shadow layer's bounds depend on
    // which tab is active and how tall it is.
    Relayout();
    TFrameControl::ActiveControlChanged();
}

void TFrameTabList::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    if (Orientation == 0) {
        // A horizontal list has a fixed height, whatever was asked for; a vertical one just has
        // minimums.
        h = ScaleY(TabHeight);
    } else {
        w = std::max(w, ScaleX(TabWidth));
        h = std::max(h, ScaleY(TabHeight));
    }
}

void TFrameTabList::Resize()
{
    TFrameControl::Resize();
    Relayout();
}

// Across, the tallest entry decides; down, the heights add up. The width passed in has no effect,
// since the entries' present heights are used.
int32_t TFrameTabList::GetHeightForWidth(int32_t)
{
    int32_t h = Orientation == 0 ? ScaleY(TabHeight) : 0;
    for (TFrameTab* e : Entries)
        h = Orientation == 0 ? std::max(h, e->Height()) : h + e->Height();
    return h;
}

// Across, the answer is the width of one tab, whatever the number of entries; down, it is the
// widest entry's preferred width, with TabWidth as the minimum.
int32_t TFrameTabList::GetPreferredWidth()
{
    if (Orientation == 0)
        return ScaleX(TabWidth);
    int32_t w = ScaleX(TabWidth);
    for (TFrameTab* e : Entries)
        w = std::max(w, e->GetPreferredWidth());
    return w;
}

TFrameTabList* CreateTabList(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameTabList(frame), name);
}

}  // namespace kov
