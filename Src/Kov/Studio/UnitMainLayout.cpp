// UnitMainLayout - the main window's strips, areas, splitters and the bottom strip's controls.
#include "UnitMainLayout.h"
#include "qxBitmap.h"
#include "qxBitmapLoader.h"
#include "qxControlsCommon.h"
#include "qxFrameBorder.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxFrameLiteTabs.h"
#include "qxFrameSplitUtils.h"
#include "qxKOVDialogTheme.h"
#include "qxStdFrameControls.h"
#include "qxStream.h"
#include "qyClock.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// The collapse button's two pictures, 16 x 16, top row first ('#' the grey of the glyph, '.'
// transparent): a bar with a chevron pointing to it (collapse the upper area) and pointing
// away from it (bring it back).
const char* const kCollapseMask[16] = {
    "................", "................", "..############..", "..############..",
    "................", "................", ".......##.......", "......####......",
    ".....##..##.....", "....##....##....", "...##......##...", "..##........##..",
    "..#..........#..", "................", "................", "................",
};
const char* const kExpandMask[16] = {
    "................", "................", "................", "..#..........#..",
    "..##........##..", "...##......##...", "....##....##....", ".....##..##.....",
    "......####......", ".......##.......", "................", "................",
    "..############..", "..############..", "................", "................",
};

// A 16 x 16 32-bit BMP file of a mask: rows bottom-up, pixels BGRA.
std::vector<uint8_t> MaskBmp(const char* const (&rows)[16])
{
    // These bytes are fixed and describe exactly 16 rows of 16 four-byte pixels, so the loops
    // below must add 16 * 16 * 4 = 1024 bytes; a mask of another size needs another header.
    std::vector<uint8_t> bmp = {
        0x42, 0x4d, 0x36, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,
        0x28, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x13, 0x0b, 0x00, 0x00,
        0x13, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Counting y down from 15 writes the mask's last row first, which is the bottom-up order the
    // file format expects; counting up would turn the chevron upside down.
    for (int y = 15; y >= 0; --y)
        for (int x = 0; x < 16; ++x) {
            const bool ink = rows[y][x] == '#';
            // An inked pixel gets blue 0x90, green 0x88, red 0x80 and full alpha; a blank one gets
            // four zeros, so its alpha is zero too.
            for (uint8_t b : {uint8_t(0x90), uint8_t(0x88), uint8_t(0x80), uint8_t(0xff)})
                bmp.push_back(ink ? b : 0);
        }
    return bmp;
}

// Copies the bytes into a memory stream and lets the ordinary BMP reader decode them, so built-in
// pictures take the same path as files. The result is empty when the reader gives no bitmap, and
// callers have to test for that.
TRef<TImage> DecodeEmbeddedBmp(const uint8_t* data, size_t size)
{
    auto stream = New<TMemoryStream>();
    stream->Write(std::span<const uint8_t>(data, size), 0, int32_t(size));
    // The write leaves the position at the end, so without going back to 0 the reader would find
    // no data.
    stream->SetPosition(0);
    TRef<TDirectBitmap> bitmap = ReadBmp(*stream, false);
    if (!bitmap)
        return {};
    return CreateImageFromBitmap(bitmap.Get(), true, u"");
}

// A null control or one without styles counts as unscaled (1.0), so constructors can ask before an
// owner or a style exists.
double StylesScaleX(TFrameControl* c)
{
    const TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleX : 1.0;
}

double StylesScaleY(TFrameControl* c)
{
    const TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleY : 1.0;
}

}  // namespace

// The picture shows what a click will do, so the collapsed state gets the expand mask. The 16
// pixel picture is stretched by the scale, for example to 24 x 24 at 1.5. If the scaling cannot be
// done, the unscaled picture is returned instead of nothing, so the result is empty only when the
// decoding failed.
TRef<TImage> CollapseButtonImage(bool collapsed, double scale)
{
    const std::vector<uint8_t> bmp = MaskBmp(collapsed ? kExpandMask : kCollapseMask);
    TRef<TImage> image = DecodeEmbeddedBmp(bmp.data(), bmp.size());
    if (!image || scale == 1.0)
        return image;
    TSysBitmap* source = GetImageSysBitmap(image.Get(), true, false, false);
    const int32_t w = int32_t(std::trunc(image->Params.Width * scale));
    const int32_t h = int32_t(std::trunc(image->Params.Height * scale));
    // A very small scale truncates to zero, such as 16 * 0.05 = 0.8, and a bitmap without pixels
    // must not be created.
    if (!source || w < 1 || h < 1)
        return image;
    auto copy = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w, h, source->PixelFormat()));
    if (!StretchBitmapBilinear(copy.Get(), source))
        return image;
    return CreateImageFromBitmap(copy.Get(), true, u"");
}

// ---- the horizontal panel ----

TKOVFormHorzPanel::TKOVFormHorzPanel(TDrawFrame* frame, TFrameControl* ownerControl,
                                     TMainLayoutState* state)
    : TFramePanel(frame), OwnerControl(ownerControl), State(state)
{
    SetHitMode(0);
    TopStrip = CreateFramePanel(CreateChildFrame(), u"TopStrip");
    LowerArea = CreateFramePanel(CreateChildFrame(), u"LowerArea");
    // The frame is made here to take its place among the children between LowerArea and UpperArea,
    // although the splitter panel on it is only built further down. Moving this line changes the
    // child order.
    TDrawFrame* splitterFrame = CreateChildFrame();
    UpperArea = CreateFramePanel(CreateChildFrame(), u"UpperArea");
    BottomStrip = CreateFramePanel(CreateChildFrame(), u"BottomStrip");
    StatusStrip = CreateFramePanel(CreateChildFrame(), u"StatusStrip");
    for (TFramePanel* p : {TopStrip, BottomStrip, StatusStrip})
        p->SetHitMode(1);
    UpperArea->SetHitMode(0);
    LowerArea->SetHitMode(0);
    // The view tabs and the three buttons left of them.
    ViewTabs = CreateLiteTabs(BottomStrip);
    ViewTabs->SetName(u"ViewTabs");
    CollapseButton = FrameSpeedButtonFactory(BottomStrip->CreateChildFrame(), u"CollapseButton");
    ZoomOutButton = FrameSpeedButtonFactory(BottomStrip->CreateChildFrame(), u"ZoomOutButton");
    ZoomInButton = FrameSpeedButtonFactory(BottomStrip->CreateChildFrame(), u"ZoomInButton");
    // Sized by the layout alone, smaller than the style's least button.
    for (TFrameSpeedButton* b : {CollapseButton, ZoomOutButton, ZoomInButton})
        b->SetFixedSize(true);
    if (TFrameCaption* c = ZoomInButton->GetCaption()) {
        c->SetText(u"+");
        TFontParams font;
        c->GetFont(font);
        // Only the plus sign is enlarged, by half and to a whole size: 9 gives 13.5, which rounds
        // to 14. The minus keeps the style's size.
        font.Size = float(std::round(font.Size * 1.5));
        c->SetFontFields(font, ffSize);
        c->SetCentered(1);
    }
    if (TFrameCaption* c = ZoomOutButton->GetCaption()) {
        c->SetText(u"-");
        c->SetCentered(1);
    }
    HorzSplitter = CreateSplitterPanel(splitterFrame, 1, u"HorzSplitter");
    HorzSplitter->GrabTop = -TruncY(38);
    if (HorzSplitter->SplitHelper)
        HorzSplitter->SplitHelper->SetMinSizes(TruncY(80), TruncY(160));
    const int32_t w = OwnerControl ? OwnerControl->Width() : 0;
    UpperArea->SetSize(w, TruncY(406));
    // The two values are truncated separately so that the bar is exactly TruncY(6) high. At scale
    // 1.25 that is 507 + 7 = 514, whereas truncating 412 * 1.25 in one go would give 515.
    HorzSplitter->SetBoundsRect({0, TruncY(406), w, TruncY(406) + TruncY(6)});
    ViewTabs->AddTabs({u"Slides", u"Timeline"});
    // The handlers are added after the tabs are filled and the bar is placed, so events from that
    // setup do not reach HandleEvent as if the user had caused them.
    HorzSplitter->GetEvents()->Add(fcMoved, this);
    ViewTabs->GetEvents()->Add(fcChange, this);
    for (TFrameControl* b : {(TFrameControl*)CollapseButton, (TFrameControl*)ZoomInButton,
                             (TFrameControl*)ZoomOutButton})
        b->GetEvents()->Add(fcClick, this);
    if (OwnerControl) {
        OwnerControl->GetEvents()->Add(fcResize, this);
        SetSize(OwnerControl->Width(), OwnerControl->Height());
    }
}

// Unhooks from the owner first, since the owner would otherwise keep a handler that points to a
// disposed panel. The callbacks are dropped before the base class tears down, so an event raised
// during that step finds nothing to call.
void TKOVFormHorzPanel::Dispose()
{
    if (OwnerControl)
        OwnerControl->GetEvents()->RemoveHandler(this);
    OwnerControl = nullptr;
    MiddlePanel = nullptr;
    OnTabChanged = nullptr;
    OnCollapseClick = nullptr;
    OnZoomTimeline = nullptr;
    OnSlidePanelTopLine = nullptr;
    TFramePanel::Dispose();
}

// Cuts towards zero. The strips' fixed heights and the splitter's limits use this one, while the
// limits for a requested lower height and the collapse offsets go through RoundY, so the two
// should not be swapped casually.
int32_t TKOVFormHorzPanel::TruncY(double v)
{
    return int32_t(std::trunc(v * StylesScaleY(this)));
}

int32_t TKOVFormHorzPanel::TruncX(double v)
{
    return int32_t(std::trunc(v * StylesScaleX(this)));
}

int32_t TKOVFormHorzPanel::RoundY(double v)
{
    return ScaleY(v);
}

void TKOVFormHorzPanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFramePanel::HandleEvent(sender, code, param);
    if (sender == OwnerControl && OwnerControl && code == fcResize) {
        // An owner without width or height leaves the panel at its last size, so no layout is
        // worked out for an empty window.
        if (OwnerControl->Width() > 0 && OwnerControl->Height() > 0) {
            BeginLayout();
            SetSize(OwnerControl->Width(), OwnerControl->Height());
            EndLayout();
        }
        return;
    }
    if (sender == HorzSplitter && HorzSplitter && code == fcMoved) {
        // A moved bar becomes the new stored height only outside a layout, after the start and
        // when not maximised; otherwise the program's own placement could overwrite the height the
        // user chose.
        if (LayoutLock == 0 && State && State->Started && !State->SlidesMaximized) {
            // Turns the bar's position back into a height, the reverse of PlaceSplitter. With a
            // panel 800 high, the bar at 400 and strips of 41 and 23, h is 336. The timeline mode
            // stores 336; the slide view also takes off a 6 pixel bar and stores 330.
            const int32_t h = Height() - HorzSplitter->GetPosition().Y -
                              (BottomStrip->GetVisible() ? BottomStrip->Height() : 0) -
                              (StatusStrip->GetVisible() ? StatusStrip->Height() : 0);
            if (State->TimelineMode)
                State->TimelineHeight = h;
            else
                State->SlideViewHeight = h - HorzSplitter->Height();
        }
        LayoutChildren();
        return;
    }
    if (sender == ViewTabs && code == fcChange) {
        if (OnTabChanged)
            OnTabChanged();
        return;
    }
    if (code != fcClick)
        return;
    if (sender == CollapseButton && OnCollapseClick)
        OnCollapseClick();
    else if (sender == ZoomInButton && OnZoomTimeline)
        OnZoomTimeline(0.02);
    else if (sender == ZoomOutButton && OnZoomTimeline)
        OnZoomTimeline(-0.02);
}

void TKOVFormHorzPanel::Resize()
{
    TFramePanel::Resize();
    if (!TopStrip)
        return;
    // The stored lower height does not change with the window, so the bar has to follow the bottom
    // edge and the upper area takes up the difference.
    PlaceSplitter(0, true);
    LayoutChildren();
}

// Derives all bounds from the panel's size and the heights in State, never from where the bar
// happens to be. Any change to the mode, the maximised flag or a stored height therefore needs a
// call to this method before it shows.
void TKOVFormHorzPanel::LayoutChildren()
{
    if (!TopStrip || !State)
        return;
    BeginLayout();
    const int32_t w = Width(), H = Height();
    StatusStrip->SetSize(w, TruncY(23));
    BottomStrip->SetSize(w, TruncY(41));
    TopStrip->SetSize(w, TruncY(33));
    HorzSplitter->SetSize(w, HorzSplitter->Height());
    const TFramePanel* strip = MiddlePanel ? MiddlePanel->TimelineStrip : nullptr;
    // The timeline strip takes up room only in the timeline mode and only once MiddlePanel has
    // created it.
    const int32_t stripH = State->TimelineMode && strip ? strip->Height() : 0;
    const int32_t topBottom = TopStrip->GetPosition().Y + TopStrip->Height();
    int32_t L = 0;
    // Maximised, the lower area takes everything the strips leave. At scale 1 and a height of 800
    // that is 800 - 33 - 23 - 41 = 703, or 665 when a 38 pixel timeline strip stays above it.
    if (State->SlidesMaximized)
        L = H - (topBottom + stripH) - StatusStrip->Height() - BottomStrip->Height();
    else
        L = State->TimelineMode ? State->TimelineHeight : State->SlideViewHeight;
    // A window shorter than its strips would give a negative height here.
    L = std::max(0, L);
    const int32_t lowerTop = H - L - StatusStrip->Height() - BottomStrip->Height();
    LowerArea->SetBoundsRect({0, lowerTop, w, lowerTop + L});
    TopStrip->SetPosition(0, 0);
    int32_t upperH = 0;
    // Slide view example: height 800 and a stored 330 put the lower area at 406, and 406 - 33 - 6
    // leaves 367 for the upper area. In the timeline mode the bar is not taken off, because it
    // shares its rows with the top of the lower area.
    if (State->SlidesMaximized)
        upperH = stripH;
    else
        upperH = LowerArea->GetPosition().Y - TopStrip->Height() -
                 (State->TimelineMode ? 0 : HorzSplitter->Height());
    UpperArea->SetBoundsRect(
        {0, TopStrip->Height() + 1, w, TopStrip->Height() + 1 + std::max(0, upperH)});
    StatusStrip->SetPosition(0, H - StatusStrip->Height());
    BottomStrip->SetPosition(0, H - StatusStrip->Height() - BottomStrip->Height());
    // The view tabs at the strip's right end, the buttons left of them.
    const int32_t tabsW = std::max(ScaleX(110) * ViewTabs->GetTabCount(),
                                   ViewTabs->GetPreferredWidth());
    const int32_t tabsH = std::min(BottomStrip->Height(), ScaleY(29));
    const int32_t tabsX = BottomStrip->Width() - tabsW - TruncX(10);
    ViewTabs->SetBoundsRect({tabsX, -1, tabsX + tabsW, tabsH - 1});
    // The buttons are placed from right to left. With a strip 1200 wide, scale 1 and tabs 220
    // wide, the tabs start at 970, s is 27, and the buttons span 937 to 964 (collapse), 898 to 925
    // (zoom out) and 870 to 897 (zoom in).
    const int32_t s = tabsH - TruncX(2);
    const int32_t by = TruncX(2) - 1;
    int32_t right = tabsX - TruncX(6);
    CollapseButton->SetBoundsRect({right - s, by, right, by + s + 1});
    right = right - s - TruncX(12);
    ZoomOutButton->SetBoundsRect({right - s, by, right, by + s + 1});
    right = right - s - TruncX(1);
    ZoomInButton->SetBoundsRect({right - s, by, right, by + s + 1});
    // These buttons are smaller than the style's margins allow for: their picture or sign
    // takes the whole face.
    for (TFrameSpeedButton* b : {CollapseButton, ZoomOutButton, ZoomInButton})
        if (TFrameCaption* c = b->GetCaption())
            c->SetBoundsRect({0, 0, b->Width(), b->Height()});
    // The strip's bars fit themselves in beside these.
    BottomStrip->FireEvent(fcResize, nullptr);
    EndLayout();
}

// Moves the bar to match the stored height. HandleEvent's sum is the exact reverse of this one, so
// reading the position back gives the same height. While maximised there is no bar to place, and
// the position is left alone.
void TKOVFormHorzPanel::PlaceSplitter(int32_t, bool moveBar)
{
    if (!State || State->SlidesMaximized || !HorzSplitter)
        return;
    const int32_t S = State->TimelineMode ? State->TimelineHeight : State->SlideViewHeight;
    const int32_t y = Height() - S - (BottomStrip->GetVisible() ? BottomStrip->Height() : 0) -
                      (StatusStrip->GetVisible() ? StatusStrip->Height() : 0) -
                      (State->TimelineMode ? 0 : HorzSplitter->Height());
    BeginLayout();
    if (moveBar || !HorzSplitter->SplitHelper)
        HorzSplitter->SetPosition(0, y);
    else
        HorzSplitter->SplitHelper->SetPosition({0, y});
    EndLayout();
}

// Gives the rows by which the middle panel's bottom has to allow for the bar. The value 1 stands
// for no allowance, since TKOVFormMiddlePanel::LayoutChildren works with E - 1.
int32_t TKOVFormHorzPanel::GetSplitterExtra() const
{
    if (!State)
        return 0;
    return State->TimelineMode || State->SlidesMaximized ? 1 : HorzSplitter->Height();
}

void TKOVFormHorzPanel::SetLowerAreaHeight(int32_t h)
{
    if (!State || h == LowerArea->Height())
        return;
    // The minimum of 140 is applied before the upper area's minimum, which wins in a small window:
    // with 200 pixels and an extra of 1, the 140 is cut to 129.
    h = std::max(h, RoundY(140));
    ApplyLowerAreaHeight(h);
}

void TKOVFormHorzPanel::ApplyLowerAreaHeight(int32_t h)
{
    if (!State)
        return;
    const int32_t windowH = OwnerControl ? OwnerControl->Height() : Height();
    const int32_t extra = GetSplitterExtra();
    // The upper area keeps at least 70 pixels, scaled vertically as the heights are.
    if (windowH - h - extra < RoundY(70))
        h = windowH - extra - RoundY(70);
    if (State->TimelineMode)
        State->TimelineHeight = h;
    else
        State->SlideViewHeight = h;
    PlaceSplitter(h, true);
    LayoutChildren();
}

// Hides or restores what lies above the lower area. It does not touch State->SlidesMaximized,
// which the layout goes by, so the caller has to set that flag to match beforehand; when
// expanding, PlaceSplitter does nothing while the flag is still set.
void TKOVFormHorzPanel::SetUpperCollapsed(bool collapsed)
{
    if (UpperCollapsed == collapsed || !State)
        return;
    UpperCollapsed = collapsed;
    BeginLayout();
    if (collapsed) {
        SavedSplitterY = HorzSplitter->GetPosition().Y;
        const int32_t topBottom = TopStrip->GetPosition().Y + TopStrip->Height();
        int32_t y = 0;
        if (State->TimelineMode) {
            // The timeline tool bar's strip stays reachable above the maximised timeline: only
            // the browser and the preview go.
            y = topBottom + RoundY(38) + 1;
            if (MiddlePanel) {
                MiddlePanel->FileBrowser->SetVisible(false);
                MiddlePanel->PreviewPane->SetVisible(false);
            }
        } else {
            y = topBottom - RoundY(5);
            UpperArea->SetVisible(false);
            if (MiddlePanel)
                MiddlePanel->PreviewPane->SetVisible(false);
            if (OnSlidePanelTopLine)
                OnSlidePanelTopLine(false);
        }
        HorzSplitter->SetPosition(0, y);
        // Other sums take off the bar's height without asking whether it is visible, so a hidden
        // bar must also have a height of 0.
        HorzSplitter->SetSize(HorzSplitter->Width(), 0);
        HorzSplitter->SetVisible(false);
    } else {
        // Everything either branch above can hide is shown again, so a change of mode while
        // collapsed leaves nothing hidden.
        UpperArea->SetVisible(true);
        HorzSplitter->SetVisible(true);
        if (MiddlePanel) {
            MiddlePanel->PreviewPane->SetVisible(true);
            MiddlePanel->FileBrowser->SetVisible(true);
        }
        // The height has to be back before PlaceSplitter runs, because the slide view's position
        // is reckoned from it.
        HorzSplitter->SetSize(HorzSplitter->Width(), RoundY(5));
        PlaceSplitter(0, true);
        if (OnSlidePanelTopLine)
            OnSlidePanelTopLine(true);
    }
    EndLayout();
    LayoutChildren();
    // The browser and the preview may have changed visibility without the middle panel changing
    // size, so its own layout is asked for explicitly.
    if (MiddlePanel)
        MiddlePanel->LayoutChildren();
}

// Reuses the image found under the name "frameimage" and adds one only the first time, so repeated
// switching does not pile up pictures in the caption.
void TKOVFormHorzPanel::UpdateCollapseButtonImage(bool collapsed)
{
    TFrameCaption* caption = CollapseButton ? CollapseButton->GetCaption() : nullptr;
    if (!caption)
        return;
    TRef<TImage> image = CollapseButtonImage(collapsed, StylesScaleX(this));
    TFrameImage* shown = nullptr;
    for (int32_t i = 0; i < caption->ChildCount(); ++i)
        if (caption->GetChild(i)->GetName() == u"frameimage")
            shown = dynamic_cast<TFrameImage*>(caption->GetChild(i));
    if (!shown) {
        shown = caption->AddImage(image.Get(), true);
        shown->SetName(u"frameimage");
    } else {
        shown->SetImage(image.Get(), true, 0);
    }
    caption->SetCentered(1);
    caption->SetBoundsRect({0, 0, CollapseButton->Width(), CollapseButton->Height()});
    caption->Layout();
}

// ---- the middle panel ----

TKOVFormMiddlePanel::TKOVFormMiddlePanel(TDrawFrame* frame, TFrameControl* ownerControl,
                                         TMainLayoutState* state)
    : TFramePanel(frame), OwnerControl(ownerControl), State(state)
{
    SetHitMode(0);
    const double sx = StylesScaleX(ownerControl);
    FileBrowser = CreateFramePanel(CreateChildFrame(), u"FileBrowser");
    const int32_t h = ownerControl ? ownerControl->Height() : 0;
    FileBrowser->SetBoundsRect({0, 0, int32_t(std::trunc(306 * sx)), h});
    MiddleSplitter = CreateSplitterPanel(CreateChildFrame(), 0, u"MiddleSplitter");
    // The bar is one pixel wide and covers the browser's last column, at scale 1 from 305 to 306.
    // The grab margins below widen the area where the mouse can catch it.
    MiddleSplitter->SetBoundsRect({FileBrowser->Width() - 1, 0, FileBrowser->Width(), h});
    MiddleSplitter->GrabLeft = -4;
    MiddleSplitter->GrabRight = 3;
    if (MiddleSplitter->Line)
        MiddleSplitter->Line->SetVisible(false);
    // The alpha byte is forced to full so that the line is opaque whatever the style's colour
    // holds there.
    if (const TControlStyles* s = GetStyles())
        MiddleSplitter->SetColor(s->DefFrameColor | 0xFF000000u);
    if (MiddleSplitter->SplitHelper) {
        const int32_t minSize = int32_t(std::trunc(120 * sx));
        MiddleSplitter->SplitHelper->SetMinSizes(minSize, minSize);
    }
    MiddleSplitter->GetEvents()->Add(fcMoved, this);
    PreviewPane = CreateFramePanel(CreateChildFrame(), u"PreviewPane");
    PreviewPane->SetHitMode(0);
    if (OwnerControl) {
        OwnerControl->GetEvents()->Add(fcResize, this);
        SetSize(OwnerControl->Width(), OwnerControl->Height());
    }
}

void TKOVFormMiddlePanel::Dispose()
{
    if (OwnerControl)
        OwnerControl->GetEvents()->RemoveHandler(this);
    OwnerControl = nullptr;
    OnFolderChanged = nullptr;
    SplitterExtra = nullptr;
    Clock = nullptr;
    TFramePanel::Dispose();
}

// Can be called repeatedly; only the first call builds the strip. Until then the layout treats the
// strip as not shown.
void TKOVFormMiddlePanel::CreateTimelineStrip()
{
    if (TimelineStrip)
        return;
    TimelineStrip = CreateFramePanel(CreateChildFrame(), u"TimelineStrip");
    TimelineStrip->SetHitMode(0);  // its own area lets the mouse through
    TimelineStrip->SetVisible(State && State->TimelineMode);
    TimelineBorder = CreateFrameBorder(TimelineStrip->CreateChildFrame(), u"TimelineBorder");
    TimelineBorder->SetStyle(1);
    TimelineBorder->SetSides(7);
    TimelineBorder->SetWidth(ScaleX(1));
    TimelineBorder->SetVisible(false);
    LayoutChildren();
}

// Does nothing before CreateTimelineStrip. It only switches visibility and does not call
// LayoutChildren, although the browser's height depends on the strip.
void TKOVFormMiddlePanel::ShowTimelineStrip(bool visible)
{
    if (!TimelineStrip)
        return;
    TimelineStrip->SetVisible(visible);
    TimelineBorder->SetVisible(false);
}

void TKOVFormMiddlePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFramePanel::HandleEvent(sender, code, param);
    if (sender == OwnerControl && OwnerControl && code == fcResize) {
        SetSize(OwnerControl->Width(), OwnerControl->Height());
        return;
    }
    if (sender == MiddleSplitter && code == fcMoved)
        LayoutChildren();
}

void TKOVFormMiddlePanel::Resize()
{
    TFramePanel::Resize();
    LayoutChildren();
}

// The splitter's X position decides the columns: the browser ends there and the preview starts
// after the bar. Visibility decides the rows, so this has to run again when the browser or the
// strip is shown or hidden.
void TKOVFormMiddlePanel::LayoutChildren()
{
    if (!FileBrowser || !MiddleSplitter || !PreviewPane)
        return;
    const int32_t W = Width(), H = Height();
    const int32_t E = SplitterExtra ? SplitterExtra() : 1;
    // With no allowance (E = 1) the strip is 38 high at scale 1; with a 6 pixel bar it is 38 - 5 =
    // 33.
    int32_t T = ScaleY(38) - (E - 1);
    const bool stripShown = TimelineStrip && TimelineStrip->GetVisible();
    const int32_t sx = MiddleSplitter->GetPosition().X;
    if (FileBrowser->GetVisible()) {
        FileBrowser->SetPosition(0, 0);
        MiddleSplitter->SetSize(MiddleSplitter->Width(), H);
        // Without a strip the browser reaches down to the panel's bottom edge.
        if (!stripShown)
            T = 0;
        FileBrowser->SetSize(sx, std::max(0, H - T));
        if (TimelineStrip)
            TimelineStrip->SetBoundsRect({0, H - T, FileBrowser->Width(), H});
    } else if (stripShown) {
        // With the browser hidden, the strip moves to the top of the panel, where it stays in view
        // above a maximised timeline.
        TimelineStrip->SetBoundsRect({0, 0, sx, T});
        if (TimelineBorder && TimelineBorder->GetVisible())
            TimelineBorder->SetBoundsRect({0, 0, W, T});
    }
    PreviewBarHeight = ScaleY(38);
    const bool maximised = State && State->SlidesMaximized;
    // In the timeline mode the preview's bar follows the strip's height, less one pixel when
    // maximised.
    if (State && State->TimelineMode && stripShown && PreviewPane->GetVisible())
        PreviewBarHeight = T - (maximised ? 1 : 0);
    const int32_t px = sx + MiddleSplitter->Width();
    // The right edge never falls left of px, so a narrow panel gives an empty pane and not a
    // negative width. The bottom goes E - 1 pixels past the panel, 5 for a 6 pixel bar.
    PreviewPane->SetBoundsRect({px, 0, std::max(px, W), H + E - 1});
}

int64_t TKOVFormMiddlePanel::Now()
{
    return Clock ? Clock() : GetTickMs64();
}

// Gathers a burst of folder changes into one callback by restarting the wait at each notice. With
// postpone set, it only prolongs a wait that is already running and never starts one.
void TKOVFormMiddlePanel::FolderChangeNotice(bool postpone)
{
    if (postpone) {
        if (FolderChangeTick != 0)
            FolderChangeTick = std::max<int64_t>(1, Now());
        return;
    }
    const bool pending = FolderChangeTick != 0;
    FolderChangeTick = std::max<int64_t>(1, Now());  // 0 means "none pending"
    // A pending notice already has an update queued, and Update queues the next one itself, so one
    // request per wait is enough.
    if (!pending)
        QueueUpdate();
}

void TKOVFormMiddlePanel::Update()
{
    TFramePanel::Update();
    if (FolderChangeTick == 0)
        return;
    // Fires once more than 50 ms have passed since the latest notice: after notices at 1000 and
    // 1030, the first update at 1081 or later does it.
    if (Now() - FolderChangeTick > 50) {
        // Cleared before the callback, so a change reported from inside it starts a new wait;
        // clearing it afterwards would lose that notice.
        FolderChangeTick = 0;
        if (OnFolderChanged)
            OnFolderChanged();
        return;
    }
    // The wait is not over, so another update is requested; without it the pending notice would
    // never be delivered.
    QueueUpdate();
}

}  // namespace kov
