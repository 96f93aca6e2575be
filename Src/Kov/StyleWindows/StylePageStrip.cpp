// StylePageStrip - the strip of source pictures of the Styles page.
#include "StylePageStrip.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDrawSurface.h"
#include "qxFrameBorder.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxThreadImageLoader2.h"
#include <algorithm>
#include <cmath>
#include <thread>

namespace kov {

namespace {

// Shows a row of source pictures with delete icons and an add button, and reports what the user
// does with them. TFrameListViewEx turns keys and finished drags into delete and move callbacks,
// which TStyleListViewHelper passes on to its owner. The helper's SetFiles brings the entries in
// line with a list of file names. Items ask the helper's task pool for their thumbnails, and
// results find their way back by file name through ItemsByName. That map and the callbacks on the
// items hold plain pointers, so they are cleared when the view or the helper goes.
constexpr uint16_t kStripKeyBack = 8;
constexpr uint16_t kStripKeyDelete = 46;
// Each layer of the drag image lies this many pixels further right and down than the one behind
// it. With at most five layers the stack adds up to 5 * 4 = 20 pixels to each side.
constexpr int32_t kStripStackStep = 5;
constexpr int32_t kStripStackMax = 5;
constexpr int32_t kStripIconUnits = 16;
constexpr int32_t kStripIconInset = 3;
constexpr int32_t kStripMaxWorkers = 8;
constexpr int64_t kStripResultSpacingMs = 16;  // about a frame

// Coverage of a pixel by a shape, sampled 4 x 4.
template <class F>
double StripCoverage(int32_t x, int32_t y, F inside)
{
    // The samples lie at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875.
    // Eight hits of sixteen give 0.5, which smooths the edges of the shapes.
    int32_t hits = 0;
    for (int32_t sy = 0; sy < 4; ++sy)
        for (int32_t sx = 0; sx < 4; ++sx)
            if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4))
                ++hits;
    return hits / 16.0;
}

// Valid only for bitmaps of 32 bits a pixel; the callers create theirs as A8R8G8B8.
TFColorA* StripRow(TDirectBitmap* b, int32_t y) { return reinterpret_cast<TFColorA*>(b->Row(y)); }

// Moves every pixel that is not fully transparent a quarter of the way toward target.
void BlendStripPixels(TDirectBitmap* b, uint8_t target)
{
    for (int32_t y = 0; y < b->Height(); ++y) {
        TFColorA* row = StripRow(b, y);
        for (int32_t x = 0; x < b->Width(); ++x) {
            TFColorA& p = row[x];
            // Without this a transparent corner would get alpha 63 and the round icon would show
            // as a square.
            if (p.a == 0)
                continue;
            // Works in whole numbers: 64 moves to 64 + 191 * 64 / 256 = 111 toward 255, and to 48
            // toward 0. Alpha goes toward 255 for either target, so both variants are also a
            // little more solid.
            auto mix = [](uint8_t c, uint8_t to) {
                return uint8_t(c + (int32_t(to) - c) * 64 / 256);
            };
            p.b = mix(p.b, target), p.g = mix(p.g, target), p.r = mix(p.r, target);
            p.a = mix(p.a, 255);
        }
    }
}

TRef<TImage> StripImage(TRef<TDirectBitmap> bitmap)
{
    return CreateImageFromBitmap(bitmap.Get(), true, u"");
}

}  // namespace

// ---- glyphs ----

TRef<TImage> MakeStripDeleteIcon(int32_t side, int32_t state)
{
    if (side < 1)
        return {};
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(side, side, A8R8G8B8));
    // The radius stops half a pixel short of the border, so the soft edge fits in the bitmap. For
    // side 16 the centre is 8, the radius 7.5, the arm 3.375 and the thickness 1.2.
    const double c = side / 2.0, r = side / 2.0 - 0.5;
    const double arm = r * 0.45, thick = std::max(1.0, r * 0.16);
    for (int32_t y = 0; y < side; ++y) {
        TFColorA* row = StripRow(b.Get(), y);
        for (int32_t x = 0; x < side; ++x) {
            const double disc = StripCoverage(x, y, [&](double px, double py) {
                return (px - c) * (px - c) + (py - c) * (py - c) <= r * r;
            });
            const double cross = StripCoverage(x, y, [&](double px, double py) {
                const double dx = px - c, dy = py - c;
                if (std::abs(dx) > arm || std::abs(dy) > arm)
                    return false;
                // The distance of a point from a diagonal is |dx - dy| divided by the root of 2,
                // so the factor 1.41 makes thick the half width of a bar. With 1.2 each bar is
                // about 2.4 pixels wide.
                return std::abs(dx - dy) <= thick * 1.41 || std::abs(dx + dy) <= thick * 1.41;
            });
            // A dark disc at 85 % with a white cross.
            const double a = disc * 0.85 + cross * (1 - disc * 0.85);
            if (a <= 0)
                continue;
            // The cross lies over the disc, and the colour is stored separately from alpha, so its
            // white share is divided by the total coverage. With the cross covering half a pixel
            // inside the disc, a is 0.925, white about 0.54 and the grey value 167.
            const double white = cross / std::max(a, 1e-9);
            const double grey = std::clamp(0x40 + white * (255 - 0x40), 0.0, 255.0);
            const uint8_t v = uint8_t(std::lround(grey));
            row[x] = {v, v, v, uint8_t(std::lround(a * 255))};
        }
    }
    // State 1 lightens the finished icon, state 2 darkens it, and other values leave it as drawn.
    if (state == 1)
        BlendStripPixels(b.Get(), 255);
    else if (state == 2)
        BlendStripPixels(b.Get(), 0);
    return StripImage(b);
}

TRef<TImage> MakeStripAddPicture(int32_t width, int32_t height, double scale, int32_t state)
{
    if (width < 1 || height < 1)
        return {};
    auto b = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(width, height, A8R8G8B8));
    // A scale that is zero, negative, infinite or not a number counts as 1, so the line widths
    // below stay usable.
    const double s = scale > 0 && std::isfinite(scale) ? scale : 1.0;
    const double line = std::max(1.0, 2 * s), radius = std::min(width, height) * 0.15;
    // The arm is half the length of the plus and thick half the width of its bars. A 100 x 100
    // picture at scale 1 gets a plus 56 pixels long with bars 5 wide.
    const double arm = std::min(width, height) * 0.28, thick = std::max(1.0, 2.5 * s);
    const double cx = width / 2.0, cy = height / 2.0;
    // Normal grey, hover lighter, pressed darker.
    const uint8_t tone = state == 1 ? 0x70 : state == 2 ? 0x30 : 0x50;
    // Tests a rounded rectangle by taking the nearest point of the inner area spanned by the
    // corner centres and comparing the distance with the corner radius. In a 100 x 100 picture
    // with inset 0.5 the radius is 14.5; the point (1, 1) is 14 away from (15, 15) on both axes,
    // and 392 > 210.25 puts it outside. The early return also catches an inset beyond the middle,
    // so clamp never gets reversed bounds.
    auto inRound = [&](double px, double py, double inset) {
        const double l = inset, t = inset, rr = width - inset, bb = height - inset;
        if (px < l || px > rr || py < t || py > bb)
            return false;
        const double rad = std::max(0.0, radius - inset);
        const double qx = std::clamp(px, l + rad, rr - rad), qy = std::clamp(py, t + rad, bb - rad);
        return (px - qx) * (px - qx) + (py - qy) * (py - qy) <= rad * rad;
    };
    for (int32_t y = 0; y < height; ++y) {
        TFColorA* row = StripRow(b.Get(), y);
        for (int32_t x = 0; x < width; ++x) {
            // The frame is what lies in the outer shape but not in the one inset further by the
            // line width.
            const double frame = StripCoverage(x, y, [&](double px, double py) {
                return inRound(px, py, 0.5) && !inRound(px, py, 0.5 + line);
            });
            const double plus = StripCoverage(x, y, [&](double px, double py) {
                const double dx = std::abs(px - cx), dy = std::abs(py - cy);
                return (dx <= arm && dy <= thick) || (dy <= arm && dx <= thick);
            });
            // Takes the larger coverage instead of the sum, so the value cannot pass 1.
            const double a = std::max(frame, plus);
            if (a > 0)
                row[x] = {tone, tone, tone, uint8_t(std::lround(a * 255))};
        }
    }
    return StripImage(b);
}

TRef<TImage> ComposeStripDragImage(const std::vector<TImage*>& layers)
{
    // The last layer is the front one and sets the size of all the others, so without it there is
    // no image. Other layers may be null or empty and are skipped, though their place in the stack
    // stays free.
    if (layers.empty() || !layers.back())
        return {};
    TBitmap* top = layers.back()->GetBitmap();
    if (!top || top->Width() < 1 || top->Height() < 1)
        return {};
    const int32_t w = top->Width(), h = top->Height();
    // Three layers of 100 x 80 give a bitmap of 110 x 90.
    const int32_t grow = kStripStackStep * (int32_t(layers.size()) - 1);
    auto out = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w + grow, h + grow, A8R8G8B8));
    std::vector<TFColorA> line;
    for (size_t i = 0; i < layers.size(); ++i) {
        TBitmap* src = layers[i] ? layers[i]->GetBitmap() : nullptr;
        if (!src || src->Width() < 1 || src->Height() < 1)
            continue;
        // Sources in another format carry no usable alpha, so their pixels are made solid.
        const bool opaque = src->PixelFormat() != A8R8G8B8;
        const int32_t at = kStripStackStep * int32_t(i);
        line.resize(size_t(src->Width()));
        for (int32_t y = 0; y < h; ++y) {
            // Nearest pixel: the layers are thumbnails of about one size.
            src->GetPixels32(line, 0, 0, std::min(src->Height() - 1, y * src->Height() / h),
                             src->Width());
            TFColorA* dst = StripRow(out.Get(), at + y) + at;
            for (int32_t x = 0; x < w; ++x) {
                // Scales by whole-number division: a source 60 wide drawn at 80 takes column 79 *
                // 60 / 80 = 59 for the last pixel. The min keeps the index inside the line.
                TFColorA p = line[size_t(std::min(src->Width() - 1, x * src->Width() / w))];
                if (opaque)
                    p.a = 255;
                dst[x] = p;
            }
        }
    }
    // Makes the whole stack translucent at once after the layers are in place: solid pixels go
    // from 255 to 159, empty ones stay at 0.
    for (int32_t y = 0; y < h + grow; ++y) {
        TFColorA* row = StripRow(out.Get(), y);
        for (int32_t x = 0; x < w + grow; ++x)
            row[x].a = uint8_t(row[x].a * 160 / 256);
    }
    return StripImage(out);
}

// ---- the view ----

bool TFrameListViewEx::IsPictureEntry(int32_t index) const
{
    // False for the add button and for an index without an entry, so selections built with it hold
    // pictures only.
    TListViewItem* item = GetItem(index);
    return item && dynamic_cast<TFrameSlideItemEx*>(item->GetContent());
}

TStripItems TFrameListViewEx::SelectedPictures() const
{
    // The items come in strip order, whatever order they were selected in.
    TStripItems items;
    for (int32_t i = 0; i < GetCount(); ++i)
        if (IsItemSelected(i) && IsPictureEntry(i))
            items.push_back(GetItem(i)->GetContent());
    return items;
}

void TFrameListViewEx::DeleteSelected()
{
    // Removes nothing itself; it hands the selected items to OnDelete and leaves the change of the
    // list to the receiver.
    const TStripItems items = SelectedPictures();
    if (!items.empty() && OnDelete)
        OnDelete(items);
}

int32_t TFrameListViewEx::DropIndexAt(TPoint p)
{
    int32_t side = 0;
    const int32_t index = IndexAtPoint(p, side);
    if (index < 0 || index >= GetCount())
        return -1;
    // Side 2 is the far half of an entry, so the drop goes behind it. After the last entry this
    // gives GetCount(), an index with no entry, which MoveSelectedTo refuses.
    return side == 2 ? index + 1 : index;
}

void TFrameListViewEx::MoveSelectedTo(TPoint p)
{
    const int32_t target = DropIndexAt(p);
    // Beyond the last entry (the add button) there is nothing to drop before.
    if (target < 0 || !GetItem(target))
        return;
    // With four pictures and the add button at index 4, a drop on the far half of the last picture
    // gives target 4 and is accepted. The target counts positions in the list as it stands, with
    // the moving items still in it.
    const TStripItems items = SelectedPictures();
    if (!items.empty() && OnMove)
        OnMove(target, items);
}

void TFrameListViewEx::BubbleKey(TKeyboardData& key)
{
    TFrameListView::BubbleKey(key);
    // Only a plain key press counts. Delete and Backspace are marked as handled even if no picture
    // is selected.
    if (key.Kind != kdKeyDown || KeyModifiersOf(key.Shift) != 0)
        return;
    if (key.Key == kStripKeyBack || key.Key == kStripKeyDelete) {
        key.Handled = true;
        DeleteSelected();
    }
}

void TFrameListViewEx::DragStarted(TDragDropData* data, const TMouseEx& mouse)
{
    TFrameListView::DragStarted(data, mouse);
    // Set here and cleared in DragEndHook, so a drop is acted on once for each drag that began in
    // this view.
    Dragging = true;
    MakeDragImage(data, mouse);
}

bool TFrameListViewEx::DragEndHook(TFrameControl* target, TDragDropData* data,
                                   const TMouseEx& mouse, bool cancelled)
{
    // The base class result is returned on all paths; moving or deleting does not alter it.
    const bool result = TFrameListView::DragEndHook(target, data, mouse, cancelled);
    if (!Dragging)
        return result;
    // Cleared before the callbacks run, so a drag end reported again from inside them does
    // nothing.
    Dragging = false;
    if (cancelled)
        return result;
    const TPoint o = Viewport->ClientToScreen(0, 0);
    // The rectangle is in screen coordinates, like the mouse position, and covers just the visible
    // part of the strip. Its right and bottom edges already count as outside.
    const TRect visible{o.X, o.Y, o.X + Viewport->Width(), o.Y + Viewport->Height()};
    const TPoint p = mouse.ScreenPos;
    // Pictures dragged out of the strip are deleted; inside it they move.
    if (p.X >= visible.Left && p.X < visible.Right && p.Y >= visible.Top && p.Y < visible.Bottom)
        MoveSelectedTo(p);
    else
        DeleteSelected();
    return result;
}

void TFrameListViewEx::MakeDragImage(TDragDropData* data, const TMouseEx& mouse)
{
    if (!data)
        return;
    // The picture under the mouse becomes the front layer, so without its thumbnail no drag image
    // is made.
    TListViewItem* pressed = ItemAt(mouse.ScreenPos, true);
    auto* top = pressed ? dynamic_cast<TFrameSlideItemEx*>(pressed->GetContent()) : nullptr;
    if (!top || !top->Image || top->Image->Params.Width < 1 || top->Image->Params.Height < 1)
        return;
    std::vector<TImage*> others;
    for (int32_t i = 0; i < GetCount(); ++i) {
        auto* item = IsItemSelected(i) ? dynamic_cast<TFrameSlideItemEx*>(GetItem(i)->GetContent())
                                       : nullptr;
        if (item && item != top)
            others.push_back(item->Image.Get());
    }
    const int32_t n = 1 + int32_t(others.size());
    const int32_t k = std::min(n, kStripStackMax);
    std::vector<TImage*> layers;
    // Spreads the layers behind the front one evenly over the other selected pictures. Ten
    // selected pictures give nine others and five layers, so others 0, 2, 4 and 6 are used. With a
    // single picture k is 1 and the loop does not run, which also avoids dividing by zero.
    for (int32_t i = 0; i + 1 < k; ++i)
        layers.push_back(others[size_t((n - 1) * i / (k - 1))]);
    layers.push_back(top->Image.Get());
    TRef<TImage> image = ComposeStripDragImage(layers);
    if (!image)
        return;
    // The grab point keeps its place inside the dragged thumbnail.
    const TRect r = top->GetDrawnImageRect();
    const TPoint at = top->ClientToScreen(r.Left, r.Top);
    // The front layer starts this far inside the composed image, so the image's origin moves back
    // by the same amount: 10 pixels for three layers.
    const int32_t shift = kStripStackStep * (k - 1);
    data->SetImage(image.Detach(), {at.X - shift, at.Y - shift});
}

// ---- picture items ----

TFrameSlideItemEx::TFrameSlideItemEx(TDrawFrame* frame, TFrameControl* owner,
                                     TSlideItemData_Ini* data)
    : TFrameSlideItem(frame, owner, nullptr)
{
    // Takes over the caller's reference to data, which may be null; the item then keeps its name
    // in Key alone.
    Data = TRef<TSlideItemData_Ini>::Adopt(data);
    const int32_t side = std::max(1, ScaleX(kStripIconUnits));
    // The index is the icon state used by ShowIcon: 0 normal, 1 hover, 2 pressed.
    for (int32_t s = 0; s < 3; ++s)
        IconImages[s] = MakeStripDeleteIcon(side, s);
    DeleteIcon = HandToParent(new TFrameImage(CreateChildFrame()), u"FrameImage_DelIcon");
    DeleteIcon->SetImage(IconImages[0].Get(), false, 0);
    DeleteIcon->SetHitThreshold(1);  // the disc takes the mouse, its corners do not
    DeleteIcon->SetSize(side, side);
    // Mouse events of the icon arrive in HandleEvent with the icon as sender.
    for (int32_t code : {fcMouseEvent, fcMouseLeave})
        DeleteIcon->GetEvents()->Add(code, this);
    if (Data)
        SetKey(Data->FileName);
}

void TFrameSlideItemEx::Dispose()
{
    OnDelete = nullptr;
    if (DeleteIcon)
        DeleteIcon->SetImage(nullptr, false, 2);
    // Cleared before the base class tears down the children, so a resize or event during that time
    // finds no icon and leaves it alone. The images are released after that.
    DeleteIcon = nullptr;
    TFrameSlideItem::Dispose();
    for (TRef<TImage>& image : IconImages)
        image.Reset();
    Data.Reset();
}

void TFrameSlideItemEx::ShowIcon(int32_t state)
{
    // Compares images first, so mouse moves over the icon do not cause a repaint each time. The
    // state must be 0 to 2.
    if (DeleteIcon && DeleteIcon->GetImage() != IconImages[state].Get()) {
        DeleteIcon->SetImage(IconImages[state].Get(), false, 2);
        DeleteIcon->Invalidate();
    }
}

void TFrameSlideItemEx::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // The second test matters once the icon is gone: a null sender would otherwise equal the null
    // pointer and be taken for the icon.
    if (sender != DeleteIcon || !DeleteIcon) {
        TFrameSlideItem::HandleEvent(sender, code, param);
        return;
    }
    if (code == fcMouseLeave) {
        ShowIcon(0);
        return;
    }
    if (code != fcMouseEvent || !param)
        return;
    const TMouseEx& m = *static_cast<TMouseEx*>(param);
    if (m.Kind == fkDown) {
        ShowIcon(m.Button == fbLeft ? 2 : 1);
        // Only a left press arms the icon; pressing another button disarms it.
        PressedOnIcon = m.Button == fbLeft;
        return;
    }
    if (m.Kind == fkUp && m.Button == fbLeft && PressedOnIcon) {
        PressedOnIcon = false;
        // Press and release must both fall on the icon, so moving off it before letting go cancels
        // the deletion.
        const bool inside = m.Pos.X >= 0 && m.Pos.Y >= 0 && m.Pos.X < DeleteIcon->Width() &&
                            m.Pos.Y < DeleteIcon->Height();
        ShowIcon(1);
        // The callback comes last because its receiver may remove this very item; no member is
        // touched afterwards.
        if (inside && OnDelete)
            OnDelete(this);
        return;
    }
    // With a button still held the look stays unchanged, so a pressed icon does not turn to hover
    // while the mouse moves.
    if ((m.Kind == fkMove || m.Kind == fkUp) && (m.Shift & (ssLeft | ssRight | ssMiddle)) == 0)
        ShowIcon(1);
}

void TFrameSlideItemEx::Resize()
{
    TFrameSlideItem::Resize();
    if (DeleteIcon)
        DeleteIcon->SetPosition(Width() - DeleteIcon->Width() - ScaleX(kStripIconInset),
                                ScaleY(kStripIconInset));
}

void TFrameSlideItemEx::SetFileName(const UnicodeString& name)
{
    if (!Data)
        return SetKey(name);
    // Data and Key are changed together, so GetFileName gives the same name whether or not there
    // is data.
    Data->FileName = name;
    SetKey(name);
}

UnicodeString TFrameSlideItemEx::GetFileName() const
{
    return Data ? Data->FileName : Key;
}

// ---- the add button ----

TFrameSlideItemAdd::TFrameSlideItemAdd(TDrawFrame* frame) : TFrameControl(frame) {}

void TFrameSlideItemAdd::Dispose()
{
    OnClick = nullptr;
    Scaled.Reset();
    TFrameControl::Dispose();
}

TImage* TFrameSlideItemAdd::GetScaled()
{
    // The picture is drawn on first use and kept until the state or the size changes, both of
    // which drop it.
    if (!Scaled) {
        // Leaves 40 units free in each direction but never goes below 32. A button of 100 x 80 at
        // normal scale gives 60 and 40, so the square is 40 wide.
        const int32_t mw = std::max(ScaleX(32), Width() - ScaleX(4 * 10));
        const int32_t mh = std::max(ScaleY(32), Height() - ScaleY(4 * 10));
        const int32_t side = std::max(1, std::min(mw, mh));
        // Scaling 1000 units and dividing again yields the display scale as a fraction, such as
        // 1.25.
        Scaled = MakeStripAddPicture(side, side, ScaleX(1000) / 1000.0, State);
    }
    return Scaled.Get();
}

void TFrameSlideItemAdd::SetState(int32_t state)
{
    // Leaving early keeps the drawn picture, which would otherwise be made anew on every mouse
    // move.
    if (state == State)
        return;
    State = state;
    Scaled.Reset();
    Invalidate();
}

void TFrameSlideItemAdd::Paint(TDrawSurfaceEx* surface)
{
    TImage* image = GetScaled();
    if (!image)
        return;
    surface->DrawImageAt(image, kNoClipRect, (Width() - image->Params.Width) / 2,
                         (Height() - image->Params.Height) / 2);
}

void TFrameSlideItemAdd::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    // Tested before the state changes below, as state 2 is what shows that the press began on this
    // button. The button is used again after the callback, so a receiver must not destroy it.
    if (mouse.Kind == fkUp && mouse.Button == fbLeft && State == 2 && OnClick)
        OnClick(this);
    // True if some button was already down before this event. A left press may carry its own bit
    // in Shift, so it is excepted as long as neither of the other two buttons is held.
    const bool heldBefore = (mouse.Shift & (ssLeft | ssRight | ssMiddle)) != 0 &&
                            !(mouse.Kind == fkDown && mouse.Button == fbLeft &&
                              (mouse.Shift & (ssRight | ssMiddle)) == 0);
    if (mouse.Kind == fkDown && mouse.Button == fbLeft && !heldBefore)
        SetState(2);
    else
        SetState(1);
}

void TFrameSlideItemAdd::MouseLeave()
{
    TFrameControl::MouseLeave();
    // Also forgets a press, so letting go elsewhere is no click.
    SetState(0);
}

void TFrameSlideItemAdd::Resize()
{
    TFrameControl::Resize();
    Scaled.Reset();
}

// ---- the helper ----

TStyleListViewHelper::TStyleListViewHelper(TFrameListViewEx* view) : View(view)
{
    View->AddTag(this);
    // The callbacks look up the helper's own handlers when they are called, so the owner can set
    // those after construction.
    View->OnDelete = [this](const TStripItems& items) {
        if (OnDelete)
            OnDelete(items);
    };
    View->OnMove = [this](int32_t target, const TStripItems& items) {
        if (OnMove)
            OnMove(target, items);
    };
    // The view may be destroyed before the helper, which then has to drop its pointer to it.
    View->GetEvents()->Add(fcDestroy, this);
    // The container moves when the strip scrolls, which brings other pictures into view.
    View->Container->GetEvents()->Add(fcMoved, this);
    Border = HandToParent(new TFrameBorder(View->CreateChildFrame()), u"border");
    Border->SetSides(bdTop);
    Border->SetStyle(bsSunken);
    Border->SetFollowParent(true);
    // One worker per core, each handing over at most a result a frame: a strip is a short row
    // whose thumbnails the user waits for (the file lists' 100 ms spacing made 200 pictures
    // take 2.5 s on eight workers whatever the decoding cost).
    const int32_t workers = std::clamp(int32_t(std::thread::hardware_concurrency()), 1,
                                       kStripMaxWorkers);
    // hardware_concurrency may return 0 when the number is unknown; the clamp then gives one
    // worker, and a machine with 16 cores gets eight.
    Thumbnails = CreateImageTaskPool(
        TImageResultMethod(this, &TStyleListViewHelper::ThumbnailResult), workers,
        kStripResultSpacingMs);
}

void TStyleListViewHelper::Dispose()
{
    Thumbnails.Reset();  // stops the workers; a result in flight is dropped
    if (View) {
        View->OnDelete = nullptr;
        View->OnMove = nullptr;
        // The items can outlive the helper, and their callbacks hold plain pointers to the helper
        // and its pool, so both are removed here.
        for (int32_t i = 0; i < View->GetCount(); ++i)
            if (TFrameSlideItemEx* item = PictureItem(i)) {
                item->OnImageWanted = nullptr;
                item->OnDelete = nullptr;
            }
    }
    ItemsByName.clear();
    OnDelete = nullptr;
    OnAdd = nullptr;
    OnMove = nullptr;
    View = nullptr;
    TEventHandler::Dispose();
}

void TStyleListViewHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (View && sender == View && code == fcDestroy) {
        // Items ask the pool to drop their task when they go. Removing the callback first spares
        // those calls, since Clear empties the pool in one step.
        for (int32_t i = 0; i < View->GetCount(); ++i)
            if (TFrameSlideItemEx* item = PictureItem(i))
                item->OnImageWanted = nullptr;
        if (Thumbnails)
            Thumbnails->Clear();
        ItemsByName.clear();
        // From here on the other methods find no view and do nothing.
        View = nullptr;
        return;
    }
    if (View && sender == View->Container && code == fcMoved) {
        RefreshThumbnails();
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

TFrameSlideItemEx* TStyleListViewHelper::PictureItem(int32_t index) const
{
    // Null for the add button, a missing index or a lost view, which lets the loops below skip
    // whatever is not a picture.
    TListViewItem* entry = View ? View->GetItem(index) : nullptr;
    return entry ? dynamic_cast<TFrameSlideItemEx*>(entry->GetContent()) : nullptr;
}

std::vector<UnicodeString> TStyleListViewHelper::GetFiles() const
{
    std::vector<UnicodeString> names;
    for (int32_t i = 0; View && i < View->GetCount(); ++i)
        if (TFrameSlideItemEx* item = PictureItem(i))
            names.push_back(item->GetFileName());
    return names;
}

void TStyleListViewHelper::NewPictureEntry(int32_t index, const UnicodeString& name)
{
    TDrawFrame* frame = View->InsertItem(index);
    // Detach gives up the reference that the item's constructor adopts.
    auto* data = New<TSlideItemData_Ini>().Detach();
    data->FileName = name;
    auto* item = HandToParent(new TFrameSlideItemEx(frame, View, data), name);
    item->Theme->ShowCaption = false;
    const TSize size = View->GetItemSize();
    item->SetSize(size.Width, size.Height);
    item->OnDelete = [this](TFrameSlideItemEx* sender) {
        if (OnDelete)
            OnDelete({sender});
    };
    // Captured as a plain pointer, valid until Dispose or the destruction of the view removes the
    // callback.
    TImageTaskPoolEx* pool = Thumbnails.Get();
    // A size below 1 withdraws the request. The file name serves as the task's key, by which
    // ThumbnailResult finds the entries again.
    item->OnImageWanted = [pool](TFrameSlideItem* t, const UnicodeString& key, TSize wanted) {
        if (wanted.Width < 1 || wanted.Height < 1)
            pool->RemoveTask(key);  // the item goes
        else
            pool->AddTask(key, key, wanted, ikPicture, t->IsVisibleInOwner());
    };
    View->GetItem(std::clamp(index, 0, View->GetCount() - 1))->SetContent(item);
}

void TStyleListViewHelper::SetFiles(const std::vector<UnicodeString>& names)
{
    if (!View)
        return;
    // Counts how often each name is wanted, as a picture may occur several times. Going from A, B,
    // A to A, C keeps the first A, deletes B and the second A, and then inserts C at 1.
    std::unordered_map<UnicodeString, int32_t> wanted;
    for (const UnicodeString& n : names)
        ++wanted[n];
    TListViewItem* focused = View->FocusedItem();
    const bool hadFocus = focused != nullptr;
    View->BeginUpdate();
    // Existing entries are kept while their name is still wanted, in their order.
    std::unordered_map<UnicodeString, std::vector<TListViewItem*>> kept;
    std::vector<int32_t> gone;
    TListViewItem* addEntry = nullptr;
    for (int32_t i = 0; i < View->GetCount(); ++i) {
        TListViewItem* entry = View->GetItem(i);
        if (TFrameSlideItemEx* item = PictureItem(i)) {
            auto w = wanted.find(item->GetFileName());
            if (w != wanted.end() && w->second > 0) {
                --w->second;
                kept[w->first].push_back(entry);
                continue;
            }
        } else if (entry && dynamic_cast<TFrameSlideItemAdd*>(entry->GetContent()) &&
                   ShowAddButton && !addEntry) {
            // Only one add button is kept, and only while ShowAddButton is set; otherwise it falls
            // through to the entries to delete.
            addEntry = entry;
            continue;
        }
        gone.push_back(i);
    }
    // Deletes from the back so that the remaining indices in gone stay right.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
        // Forgotten before the deletion, so that the pointer is not used for an entry that no
        // longer exists.
        if (View->GetItem(*it) == focused)
            focused = nullptr;
        View->DeleteItem(*it);
    }
    // For each name, how many of its kept entries have been placed. Positions are filled from the
    // left, so entries before i are final and an insertion or move at i shifts only those still to
    // come.
    std::unordered_map<UnicodeString, size_t> taken;
    for (int32_t i = 0; i < int32_t(names.size()); ++i) {
        std::vector<TListViewItem*>& list = kept[names[size_t(i)]];
        size_t& next = taken[names[size_t(i)]];
        if (next >= list.size()) {
            NewPictureEntry(i, names[size_t(i)]);
            continue;
        }
        TListViewItem* entry = list[next++];
        if (View->IndexOfItem(entry) != i)
            entry->SetIndex(i);
    }
    // Rebuilt in full because deleted entries must leave the map and new ones enter it. A name
    // occurring twice lists both entries.
    ItemsByName.clear();
    for (int32_t i = 0; i < View->GetCount(); ++i)
        if (TFrameSlideItemEx* item = PictureItem(i))
            ItemsByName[item->GetFileName()].push_back(View->GetItem(i));
    if (ShowAddButton) {
        if (addEntry) {
            // Pictures were inserted by index from the left, so the kept button is moved back to
            // the end.
            addEntry->SetIndex(View->GetCount() - 1);
        } else {
            TDrawFrame* frame = View->InsertItem(View->GetCount());
            auto* add = HandToParent(new TFrameSlideItemAdd(frame), u"additem");
            const TSize size = View->GetItemSize();
            add->SetSize(size.Width, size.Height);
            add->OnClick = [this](TFrameSlideItemAdd*) {
                if (OnAdd)
                    OnAdd();
            };
            TListViewItem* entry = View->GetItem(View->GetCount() - 1);
            entry->SetContent(add);
            entry->SetSelectable(false);  // draws no selection highlight
        }
    }
    View->EndUpdate();
    // Focus follows its entry to the new place. If that entry was deleted, the first one gets the
    // focus, and a view without focus before stays without.
    const int32_t focus = focused ? View->IndexOfItem(focused) : -1;
    if (focus >= 0)
        View->SetFocusedIndex(focus);
    else if (hadFocus && View->GetCount() > 0)
        View->SetFocusedIndex(0);
}

void TStyleListViewHelper::RefreshThumbnails()
{
    // Only visible pictures are asked for, so the rest of a long strip waits until it is scrolled
    // into view.
    for (int32_t i = 0; View && i < View->GetCount(); ++i)
        if (TFrameSlideItemEx* item = PictureItem(i))
            if (item->IsVisibleInOwner())
                item->RequestImage(false);
}

void TStyleListViewHelper::ThumbnailResult(int32_t, TThreadImageData*& request)
{
    if (!request || !View || !request->Result)
        return;
    // The strip may have changed while the thumbnail was made; a result whose name has gone is
    // ignored.
    auto found = ItemsByName.find(request->Key);
    if (found == ItemsByName.end())
        return;
    for (TListViewItem* entry : found->second) {
        // Checks that the entry is still in the view before its content is read.
        if (View->IndexOfItem(entry) < 0)
            continue;
        if (auto* item = dynamic_cast<TFrameSlideItemEx*>(entry->GetContent())) {
            // Only thumbnails the item accepts are counted.
            if (item->SetImageIfFits(request->Result.Get(), request->Size, request->Size, false))
                ++ThumbnailsDelivered;
        }
    }
}

}  // namespace kov
