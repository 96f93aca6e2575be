// qxKovSlideEditorTracks - the object editor's audio strip: rows, waves, divider and scrolling.
#include "qxKovSlideEditorTracks.h"
#include "KovLangTexts.h"
#include "qxKovWaveForm.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <string>

namespace kov {

namespace {

constexpr int32_t kSizeNSCursor = 2;  // the vertical-resize cursor of the cursor table
constexpr TColor32 kWaveFill = 0x50A6DCBFu;   // (166, 220, 191) at alpha 80
constexpr TColor32 kWaveColor = 0xFF59BE87u;  // (89, 190, 135)

// Falls back to 1 without styles or with a scale that isn't positive, so sizes made from it can't
// become zero or negative.
double StyleScale(TFrameControl* c)
{
    TControlStyles* st = c->GetStyles();
    return st && st->ScaleY > 0 ? st->ScaleY : 1.0;
}

// Compares what decides a wave's picture and place. UpdateFrom keeps the loaded waveform when
// these four agree.
bool SameTile(const TTrackFile& a, const TTrackFile& b)
{
    return a.GUID == b.GUID && a.Start == b.Start && a.Duration == b.Duration &&
           a.StartTime == b.StartTime;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TSlideTrackWave::TSlideTrackWave(TDrawFrame* frame, TSlideEditorTrack* row)
    : TFrameControl(frame), Row(row)
{
}

// The data may live on elsewhere, so the wave takes itself off its listeners before it goes;
// otherwise a later event would reach a freed object.
void TSlideTrackWave::Dispose()
{
    SetData(nullptr);
    TFrameControl::Dispose();
}

// Leaves the old data's listeners before the reference is replaced, so the wave is registered with
// the data it holds and no other.
void TSlideTrackWave::SetData(TRef<TWaveFormData> data)
{
    if (Data)
        Data->GetEvents()->Remove(1, this);
    Data = std::move(data);
    if (Data)
        Data->GetEvents()->Add(1, this);
}

void TSlideTrackWave::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The waveform is read in the background: once it is there, the row makes its tiles and
    // the wave paints (it stayed empty until the strip was shown again).
    if (Data && sender == Data.Get() && code == 1) {
        // Laying the row out at its present Y moves nothing, but LayoutAt is where UpdateTiles is
        // called, and the tiles can't be made before the data is ready.
        if (Data->IsReady()) {
            Row->LayoutAt(Row->GetPosition().Y);
            Invalidate();
        }
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TSlideTrackWave::Paint(TDrawSurfaceEx* surface)
{
    // LayoutAt sets -1 when the time scale is practically zero.
    if (DrawOffset < 0)
        return;
    TSlideTrackList* list = Row->List;
    // Visible: right of the time area's left edge, inside the strip.
    const int32_t x0 = GetPosition().X;
    const int32_t left = std::max(0, list->TimeLeft - x0);
    const int32_t right = std::min(Width(), list->Width() - x0);
    if (right <= left)
        return;
    const TRect clip{left, 0, right, Height()};
    // The fill comes before the readiness test, so an item shows as a plain block while its
    // waveform loads.
    surface->FillRect(clip, kWaveFill, 1.0);
    if (!Data || !Data->IsReady())
        return;
    const double z = list->PixelsPerMs();
    // Pixels of the sound file cut off before the item begins. With StartTime 2000 ms at 0.1
    // pixels per ms this is 200, so pixel 200 of the file lands on x 0 of the wave.
    const int32_t g = int32_t(std::lround(Item.StartTime * z));
    for (int32_t i = 0; i < Data->TileCount; ++i) {
        TWaveTile* tile = Data->Tiles[size_t(i)].Get();
        const int32_t x = (Data->FirstTile + i) * kWaveTileWidth - g;
        // Tiles run from left to right, so the first one past the edge ends the loop.
        if (x > right)
            break;
        if (TImage* image = tile ? tile->GetImage(Height(), kWaveColor, !list->FullView) : nullptr)
            surface->DrawImageAt(image, clip, x, 0);
    }
}

// ---------------------------------------------------------------------------------------------

TSlideEditorTrack::TSlideEditorTrack(TDrawFrame* frame, TSlideTrackList* list, int32_t index)
    : TFrameControl(frame), List(list), Index(index)
{
    Caption = CreateFrameCaption(CreateChildFrame(), u"");
    Caption->SetEllipsis(true);
    // Half-transparent grey: alpha 0x60 is 96 of 255, so the waves outside the slide stay visible
    // under it.
    const TColor32 shade = 0x60000000u | 0x808080u;
    ShadeBefore = CreateFramePanel(CreateChildFrame(), u"");
    ShadeBefore->SetColor(shade);
    ShadeAfter = CreateFramePanel(CreateChildFrame(), u"");
    ShadeAfter->SetColor(shade);
}

void TSlideEditorTrack::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRect({0, Height() - 1, Width(), Height()}, List->LineColor, 1.0);
}

// Waves are reused by position: the first overlapping item takes the first wave, and so on. Only
// an item whose picture differs from what its wave held asks the store again.
void TSlideEditorTrack::UpdateFrom(TTrackFileList* track)
{
    Caption->SetText(!track->FileName.empty()
                         ? track->FileName
                         : List->DefaultCaption + u" " + UTF8ToUnicode(std::to_string(Index + 1)));
    size_t used = 0;
    // An empty or reversed span shows no items, and the loop at the end then frees the waves left
    // over.
    if (List->SpanStart < List->SpanEnd) {
        for (const TTrackFile& item : track->Items) {
            // Both ends count: an item ending at the slide's start still shows.
            if (!item.Overlaps(List->SpanStart, List->SpanEnd))
                continue;
            if (used == Waves.size())
                Waves.push_back(HandToParent(new TSlideTrackWave(CreateChildFrame(), this), u""));
            TSlideTrackWave* w = Waves[used++];
            // A wave without data fails this test even for the same item, so it asks the store
            // again.
            if (w->Data && SameTile(w->Item, item)) {
                w->Item = item;  // volume, fades: the same picture
                continue;
            }
            w->Item = item;
            // Dropped before the store is asked, so without a store the wave doesn't keep the
            // former item's picture.
            w->SetData(nullptr);
            if (List->Store) {
                w->SetData(List->Store->GetData(u"sl:" + item.GUID, item.FileName));
                ++List->TileRequests;
            }
            if (w->Frame())
                w->Frame()->Invalidate();
        }
    }
    while (Waves.size() > used) {
        Free(Waves.back());
        Waves.pop_back();
    }
}

// Places the row at y inside Content and asks each waveform for the tiles now in view. It needs
// the list's current size, layout and span, so it runs again after a change to them.
void TSlideEditorTrack::LayoutAt(int32_t y)
{
    const int32_t w = List->Width(), h = List->RowHeight;
    SetBoundsRect({0, y, w, y + h});
    const int32_t capLeft = List->ScaleX(8);
    Caption->SetBoundsRect({capLeft, 0, std::max(capLeft, List->TimeLeft), h});
    // The max keeps the width from going negative when the slide starts left of the time area.
    // Both shades stop one pixel short of the row's height, which leaves the separating line from
    // Paint uncovered.
    ShadeBefore->SetBoundsRect(
        {List->TimeLeft, 0, std::max(List->TimeLeft, List->SlideStartX), h - 1});
    ShadeAfter->SetBoundsRect({List->SlideEndX + 1, 0, std::max(List->SlideEndX + 1, w), h - 1});
    const double z = List->PixelsPerMs();
    for (TSlideTrackWave* wave : Waves) {
        const int32_t x1 = List->TimeToX(wave->Item.Start);
        // Adding in double can't overflow an integer. The extra pixel is there because a
        // rectangle's right side is exclusive.
        const int32_t x2 = List->TimeToX(double(wave->Item.Start) + wave->Item.Duration) + 1;
        wave->SetBoundsRect({x1, 0, std::max(x1, x2), h});
        // Below this the scale is under one pixel for ten seconds, too small to make tiles for.
        if (z > 0.0001) {
            // Pixels of the wave hidden left of the time area, rounded down to whole tiles: 2.5
            // tile widths hidden give an offset of 2, so the half-visible tile is still made. The
            // first tile then changes only when a tile border is crossed.
            const int32_t hidden = List->TimeLeft - x1;
            wave->DrawOffset = hidden < kWaveTileWidth ? 0 : hidden / kWaveTileWidth * kWaveTileWidth;
            const int32_t visible = std::min(x2, w) - x1 - wave->DrawOffset;
            // The tiles are asked for in pixels of the sound file: the item's start in the file
            // plus the hidden part, for the visible width up to a fixed limit.
            if (wave->Data && visible > 0)
                wave->Data->UpdateTiles(int32_t(std::lround(wave->Item.StartTime * z)) +
                                            wave->DrawOffset,
                                        std::min(visible, kMaxWaveTileSpan), z);
        } else {
            wave->DrawOffset = -1;
        }
    }
}

// ---------------------------------------------------------------------------------------------

TDivPanel::TDivPanel(TDrawFrame* frame, TSlideTrackList* list) : TFrameControl(frame), List(list)
{
}

void TDivPanel::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRect({0, 0, Width(), Height()}, Color, 1.0);
    surface->FillRect({0, Height() - 1, Width(), Height()}, List->LineColor, 1.0);
}

int32_t TDivPanel::HitTestEvent(TMouseEx& mouse)
{
    // A few pixels below the line still grab it.
    if (mouse.Pos.Y >= 0 && mouse.Pos.Y < Height() + List->ScaleY(5) && mouse.Pos.X >= 0 &&
        mouse.Pos.X < Width())
        return 1;
    return TFrameControl::HitTestEvent(mouse);
}

// The divider is the strip's top edge, so moving the mouse up makes the strip taller. The control
// doesn't resize anything itself; OnResize gets the wished height and the owner decides.
void TDivPanel::MouseEvent(TMouseEx& mouse)
{
    mouse.Cursor = kSizeNSCursor;
    // Any button or key bit besides the left button keeps the drag from starting.
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && (mouse.Shift & ~ssLeft) == 0) {
        // Height plus mouse Y, from which later positions are subtracted: pressed at Y 1 on a
        // strip 100 high the base is 101, and a move to Y -19 asks for 120.
        DragBase = List->Height() + mouse.Pos.Y;
        Dragging = true;
    } else if (Dragging && mouse.Kind == fkMove) {
        if (List->OnResize)
            List->OnResize(DragBase - mouse.Pos.Y, true);
    } else if (Dragging && mouse.Kind == fkUp) {
        Dragging = false;
        // The final height goes out with live false, after Dragging is cleared.
        if (List->OnResize)
            List->OnResize(DragBase - mouse.Pos.Y, false);
    }
    TFrameControl::MouseEvent(mouse);
}

// ---------------------------------------------------------------------------------------------

TSlideTrackList::TSlideTrackList(TDrawFrame* frame) : TFrameControl(frame)
{
    DefaultCaption = GetLangText(u"MusicEditFrame", u"3", u"?Track");
}

// The strip must be made here, not by its constructor alone: Rebuild and LayoutRows use Content,
// Divider and ScrollBar without testing them.
TSlideTrackList* CreateSlideTrackList(TFrameControl* parent, const UnicodeString& name)
{
    auto* l = HandToParent(new TSlideTrackList(parent->CreateChildFrame()), name);
    l->Content = CreateFramePanel(l->CreateChildFrame(), u"content");
    l->Divider = HandToParent(new TDivPanel(l->CreateChildFrame(), l), u"divider");
    l->ScrollBar = CreateVertScrollBar(l->CreateChildFrame(), u"scroll");
    l->ScrollBar->SetVisible(false);
    l->ScrollBar->GetEvents()->Add(fcChange, l);
    // One scaled pixel plus one for the line TDivPanel paints at its bottom: 2 at scale 1, 3 at
    // scale 2.
    l->DividerHeight = int32_t(std::lround(StyleScale(l))) + 1;
    l->RowHeight = std::max(l->BaseRowHeight(), l->MinRowHeight());
    return l;
}

int32_t TSlideTrackList::BaseRowHeight()
{
    return int32_t(std::lround(25 * StyleScale(this)));
}

int32_t TSlideTrackList::MinRowHeight()
{
    return ScaleY(20);
}

// Maps the slide's span onto its pixels. With X from 100 to 299 and a span of 1000 to 5000 ms,
// 3000 ms gives 100 + 200 x 0.5 = 200. Times outside the span land outside the slide; with an
// empty span InvSpan is 0 and everything lands on SlideStartX.
int32_t TSlideTrackList::TimeToX(double ms) const
{
    return SlideStartX +
           int32_t(std::lround((SlideEndX - SlideStartX + 1) * ((ms - SpanStart) * InvSpan)));
}

double TSlideTrackList::PixelsPerMs() const
{
    return (SlideEndX - SlideStartX + 1) * InvSpan;
}

void TSlideTrackList::SetTracks(TTrackList* tracks, TWaveFormStore* store)
{
    if (!tracks || !store)
        tracks = nullptr, store = nullptr;
    Tracks = tracks;
    Store = store;
    Rebuild();
}

void TSlideTrackList::SetTimeSpan(double startMs, double endMs)
{
    // A new span can change which items overlap the slide, so it needs a full Rebuild, whereas
    // SetLayout only moves what is there.
    if (startMs == SpanStart && endMs == SpanEnd)
        return;
    SpanStart = startMs;
    SpanEnd = endMs;
    Span = endMs - startMs;
    InvSpan = Span > 0 ? 1.0 / Span : 0.0;
    Rebuild();
}

void TSlideTrackList::SetLayout(int32_t timeLeft, int32_t slideStartX, int32_t slideEndX)
{
    if (timeLeft == TimeLeft && slideStartX == SlideStartX && slideEndX == SlideEndX)
        return;
    TimeLeft = timeLeft;
    SlideStartX = slideStartX;
    SlideEndX = slideEndX;
    LayoutRows();
}

void TSlideTrackList::SetZoom(double zoom)
{
    // Zoom is kept as given even when rounding or the minimum leaves the height unchanged. At
    // scale 1 the base is 25, so zoom 1.5 gives 37.5 and a row of 38 pixels.
    Zoom = zoom;
    const int32_t h =
        std::max(int32_t(std::lround(BaseRowHeight() * zoom)), MinRowHeight());
    if (h != RowHeight) {
        RowHeight = h;
        LayoutRows();
    }
}

void TSlideTrackList::SetRowHeight(int32_t pixels)
{
    pixels = std::max(pixels, MinRowHeight());
    if (pixels == RowHeight)
        return;
    RowHeight = pixels;
    // The reverse of SetZoom, so both stay in step: 50 pixels over a base of 25 make zoom 2.
    Zoom = double(pixels) / std::max(1, BaseRowHeight());
    LayoutRows();
}

// The tiles' look depends on this flag, so the waveforms are fetched anew. The rows go first,
// since their waves hold the data; ReleaseIdle can then let it go before Rebuild asks again.
void TSlideTrackList::SetFullView(bool flag)
{
    if (flag == FullView)
        return;
    FullView = flag;
    if (!Store)
        return;
    for (TSlideEditorTrack* r : Rows)
        Free(r);
    Rows.clear();
    Store->ReleaseIdle();
    Rebuild();
}

// Brings the rows in line with the tracks, reusing them by index. While the strip is hidden or has
// no height no row is wanted, so the loop below frees them all; Tracks and Store stay for the next
// showing.
void TSlideTrackList::Rebuild()
{
    Shown = GetVisible() && Height() > 0;
    Divider->SetVisible(Shown);
    size_t n = 0;
    if (Shown && Tracks) {
        for (int32_t i = 0; i < Tracks->GetCount(); ++i) {
            if (n == Rows.size())
                Rows.push_back(HandToParent(
                    new TSlideEditorTrack(Content->CreateChildFrame(), this, int32_t(n)), u""));
            Rows[n]->UpdateFrom(Tracks->GetTrack(i));
            ++n;
        }
    }
    while (Rows.size() > n) {
        Free(Rows.back());
        Rows.pop_back();
    }
    LayoutRows();
    // Last, once the rows have taken the data they still need and dropped the rest.
    if (Store)
        Store->ReleaseIdle();
}

void TSlideTrackList::LayoutRows()
{
    Divider->SetBoundsRect({0, 0, Width(), DividerHeight});
    // Rows start below the divider, and its height counts in ContentHeight: a divider of 2 and
    // three rows of 25 make 77.
    int32_t y = DividerHeight;
    for (TSlideEditorTrack* r : Rows) {
        r->LayoutAt(y);
        y += RowHeight;
    }
    ContentHeight = Rows.empty() ? 0 : y;
    UpdateScroll();
}

// Keeps Content's top between h - ContentHeight and 0 and sets the bar to match.
void TSlideTrackList::UpdateScroll()
{
    const int32_t h = Height();
    const bool bar = Shown && ContentHeight > h;
    ScrollBar->SetVisible(bar);
    int32_t top = Content->GetPosition().Y;
    if (!bar) {
        top = 0;
    } else {
        const int32_t w = ScaleX(14);
        ScrollBar->SetBoundsRect({Width() - w, 0, Width(), h});
        // After the strip grows or rows go, the old offset could leave a gap under the last row.
        // With 200 pixels of content in 80, a top of -150 becomes -120, which is position 1.
        top = std::max(top, h - ContentHeight);
        // Above zero here, since the bar shows only when the content is higher than the strip, so
        // the divisions below are sound.
        const double range = double(ContentHeight - h);
        ScrollBar->SetParams(float(-top / range), float(double(h) / ContentHeight), false);
        // Steps are shares of the scroll range: the small one moves one row, the large one the
        // strip's height.
        ScrollBar->SetSmallStep(float(RowHeight / range));
        ScrollBar->SetLargeStep(float(h / range));
    }
    Content->SetBoundsRect({0, top, Width(), top + std::max(ContentHeight, h)});
}

void TSlideTrackList::Resize()
{
    TFrameControl::Resize();
    // A resize can come before CreateSlideTrackList has made the children.
    if (!Content)
        return;
    // A strip given its model while hidden or of no height has no rows yet: it makes them
    // when it first gets room (it stayed empty until shown a second time).
    if (Shown != (GetVisible() && Height() > 0))
        Rebuild();
    else
        LayoutRows();
}

void TSlideTrackList::VisibleChanged()
{
    TFrameControl::VisibleChanged();
    if (Content && Shown != (GetVisible() && Height() > 0))
        Rebuild();
}

void TSlideTrackList::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == ScrollBar && code == fcChange) {
        const int32_t range = std::max(0, ContentHeight - Height());
        // The bar's position of 0 to 1 becomes a negative offset: halfway through a range of 120
        // puts Content at -60.
        const int32_t y = -int32_t(std::lround(range * ScrollBar->Position()));
        Content->SetPosition(0, y);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TSlideTrackList::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkWheel && ScrollBar->GetVisible()) {
        // At least 1, so the division holds. A pixel delta is scaled and turned into a share of
        // the range; otherwise Delta counts small steps of one row. The minus makes a positive
        // delta scroll towards the top.
        const double range = std::max(1, ContentHeight - Height());
        const double step = mouse.WheelData.DeltaY != 0
                                ? -mouse.WheelData.DeltaY * StyleScale(this) / range
                                : -mouse.WheelData.Delta * ScrollBar->SmallStep();
        // Only the bar is set here; Content follows in HandleEvent when the bar reports its
        // change.
        ScrollBar->SetParams(float(ScrollBar->Position() + step), ScrollBar->Page(), true);
        return;
    }
    TFrameControl::MouseEvent(mouse);
}

}  // namespace kov
