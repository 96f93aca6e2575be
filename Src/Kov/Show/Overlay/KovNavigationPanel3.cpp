// KovNavigationPanel3 - the navigation panel of a playing show.
#include "KovNavigationPanel3.h"
#include "KovAnchorPositions.h"
#include "SysBitmap.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxFileAccessorIntf.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxLog.h"
#include "qxUTF8.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>
#include <iterator>

namespace kov {

namespace {

// Runs the bar of a playing show: reads the panel file, builds and wires the bar, hands its
// bitmaps on as images and turns its clicks into an action. Load connects the callbacks before the
// bar reads its skin, so a paint during loading already reaches OnBarPaint, which drops it unless
// SetPlacement came first. A mouse event resets Action, goes through Pass to the bar in bitmap
// pixels, may come back as OnBarClick, and leaves through Finish. A panel without a bar is a
// normal state, so the methods test Bar before using it.
const char16_t* const kNavButtonKinds[] = {u"home",  u"forward", u"backward", u"print",
                                           u"pause", u"help",    u"exit"};
// Paired with kNavButtonKinds by position, so both lists must keep the same length and order:
// "forward" at index 1 gives kacNextSlide.
constexpr int32_t kNavButtonActions[] = {kacGotoSlide, kacNextSlide, kacPrevSlide, kacPrint,
                                         kacPause,     kacHelp,      kacExit};

int32_t RoundHalfEven(double v)
{
    // Only NaN differs from itself. It gives 0, because converting NaN to int32_t is undefined.
    if (!(v == v))
        return 0;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The
    // clamp must precede the cast, which is undefined outside the int32_t range.
    return int32_t(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

}  // namespace

void TNavPanel::Dispose()
{
    MainImage.Reset();
    SecondImage.Reset();
    Bar.Reset();
    OnMainImage = nullptr;
    OnSecondImage = nullptr;
    TRefObject::Dispose();
}

void TNavPanel::SetPlacement(float viewScale, TPointF position, TPointF direction,
                             const TRect& container)
{
    ViewScale = viewScale;
    Position = position;
    Direction = direction;
    Container = container;
    // Until this is set, OnBarPaint and OnBarPaintSecond drop the bar's paints, having no
    // container to place them in.
    Placed = 1;
}

void TNavPanel::SetContainer(const TRect& container)
{
    if (container.Left == Container.Left && container.Top == Container.Top &&
        container.Right == Container.Right && container.Bottom == Container.Bottom)
        return;
    // Stored even without a bar, and before the bar is resized, because paints caused by the calls
    // below compute their rectangles from Container.
    Container = container;
    if (!Bar)
        return;
    Bar->SetWidth(Container.Width());
    // ViewScale is a percentage of the container's height: 1080 pixels at 10 give a bar 108 pixels
    // high.
    if (UseVideoScale)
        Bar->SetHeight(RoundHalfEven(double(Container.Height()) * ViewScale * 0.01));
    Bar->PaintAll();
    // The exit picture hangs on the container's right edge, so it is placed again even if its
    // bitmap did not change.
    if (VideoStyle && Bar->SecondBitmap)
        OnBarPaintSecond(Bar.Get());
}

void TNavPanel::Load(const UnicodeString& fileName, double duration, double volume,
                     bool useVideoScale, bool exitButton)
{
    // The earlier bar goes first, so each early return below leaves the panel without one.
    Bar.Reset();
    Duration = duration;
    UseVideoScale = useVideoScale;
    KOV_ASSERT_MSG(FileAccessor, "TNavPanel: no file accessor");
    TRef<TStream> stream = fileName.empty() ? TRef<TStream>() : FileAccessor->OpenStream(fileName);
    if (!stream)
        return;
    auto ini = New<TIniFile>();
    try {
        if (!ini->LoadFromStream(stream.Get()))
            return;
    } catch (const TCommonException&) {
        return;
    }
    stream.Reset();
    VideoStyle = ini->ReadInteger(u"Common", u"VideoStyle", 0) != 0;
    TRef<TCustomNavBar> bar = CreateNavBar(VideoStyle ? u"video" : u"");
    if (!bar)
        return;
    // The second bitmap's callbacks are set only in this case. Pass relies on that: it takes the
    // presence of IsOverExitArea as the sign that the exit bitmap is in use.
    const bool second = exitButton && VideoStyle;
    bar->OnPaint = [this](TCustomNavBar* b, const TRect&) { OnBarPaint(b); };
    if (second)
        bar->OnPaintSecond = [this](TCustomNavBar* b, const TRect&) { OnBarPaintSecond(b); };
    bar->OnClick = [this](TCustomNavBar*, int32_t i) { OnBarClick(i); };
    bar->IsPlaying = [this](TCustomNavBar*) { return IsPlaying ? IsPlaying() : true; };
    bar->OnSeek = [this](TCustomNavBar*, double t) {
        if (OnSeek)
            OnSeek(t);
    };
    bar->OnVolume = [this](TCustomNavBar*, double v) {
        if (OnVolume)
            OnVolume(v);
    };
    bar->OnPlayPause = [this](TCustomNavBar*) {
        if (OnPlayPause)
            OnPlayPause();
    };
    bar->OnLoadImage = [this](TCustomNavBar*, const UnicodeString& path, TRef<TSysBitmap>& b) {
        OnBarLoadImage(path, b);
    };
    bar->GetDuration = [this](TCustomNavBar*) { return Duration; };
    if (second)
        bar->IsOverExitArea = [this](TCustomNavBar*) { return bool(UpperHalf); };
    // Set before the bar's Load, so the values are in place when the skin is read.
    bar->ShowBackground = ShowBackground;
    bar->Hue = Hue;
    // Pictures live beside the panel file; a name without a folder means bare names.
    const size_t sep = fileName.find_last_of(u"/\\");
    // The separator stays at the end, so a picture name can be appended directly:
    // "nav/skin/panel.ini" gives "nav/skin/".
    const UnicodeString folder = sep == UnicodeString::npos ? UnicodeString()
                                                            : fileName.substr(0, sep + 1);
    // Set before Load because a callback reached from the calls below, such as OnBarClick, looks
    // at Bar. The handler for a refused skin clears it again.
    Bar = bar;
    try {
        bar->Load(ini.Get(), folder);
        bar->SetWidth(Container.Width());
        // The bar gets either a height taken from the container or a scale taken from the screen:
        // 144 pixels per inch give a scale of 1.5.
        if (useVideoScale)
            bar->SetHeight(RoundHalfEven(double(Container.Height()) * ViewScale * 0.01));
        else
            bar->SetScale(double(PixelsPerInch) / 96.0);
        std::vector<int32_t> indexes;
        for (const UnicodeString& id : Buttons)
            for (size_t i = 0; i < bar->ButtonNames.size(); ++i)
                if (bar->ButtonNames[i] == id) {
                    // The show's order decides, and ids the skin lacks are skipped: wanted "exit",
                    // "home" with the names "home", "forward", "exit" give {2, 0}. The break takes
                    // the first match, so a name repeated in the skin adds one button per wanted
                    // id.
                    indexes.push_back(int32_t(i));
                    break;
                }
        bar->SetButtons(indexes);
        bar->SetTime(0);
        bar->SetVolume(volume);
    } catch (const ENavSkinError& e) {
        // Skins come with shows: a bad one leaves the show without a panel, and says why.
        GetLog()->WriteLine(u"Navigation panel \"" + fileName + u"\" not used: " +
                            UTF8ToUnicode(e.what()));
        // The bar may have painted before the error, so the images made from it go as well. Other
        // exception types pass through to the caller.
        Bar.Reset();
        MainImage.Reset();
        SecondImage.Reset();
    }
}

void TNavPanel::Update(double showTime)
{
    if (Bar)
        Bar->SetTime(showTime);
}

bool TNavPanel::HitTest(int32_t x, int32_t y) const
{
    if (!Bar)
        return false;
    // The rectangles are those of the last accepted paint, so the answer follows what was last
    // placed, with right and bottom edges outside.
    auto in = [&](const TRect& r) {
        return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
    };
    return in(MainRect) || (VideoStyle && in(SecondRect));
}

void TNavPanel::OnBarPaint(TCustomNavBar* bar)
{
    if (!OnMainImage || !Placed || !bar->Bitmap)
        return;
    const int32_t bw = bar->Bitmap->Width(), bh = bar->Bitmap->Height();
    // The video bar is placed at its bitmap's own size. The strip is scaled to ViewScale percent
    // of the container's height with its aspect kept: a 400 x 50 bitmap in a container 600 high at
    // 10 becomes 480 x 60.
    if (VideoStyle) {
        MainRect = AnchorRect({0, 100}, {0, 100}, Container, bw, bh);
    } else {
        const int32_t h = RoundHalfEven(double(Container.Height()) * ViewScale / 100);
        const int32_t w = bh > 0 ? RoundHalfEven(double(h) * bw / bh) : 0;
        MainRect = AnchorRect(Position, Direction, Container, w, h);
    }
    MainImage = CreateImageFromBitmap(bar->Bitmap.Get(), true, u"NavPanel");
    // MainIndex goes by reference: at -1 the receiver adds the image and stores its index there,
    // so later paints replace the same entry.
    OnMainImage(MainImage.Get(), TBitmapDrawParams{}, MainRect, MainIndex);
}

void TNavPanel::OnBarPaintSecond(TCustomNavBar* bar)
{
    if (!OnSecondImage || !Placed || !bar->SecondBitmap)
        return;
    const int32_t w = bar->SecondBitmap->Width(), h = bar->SecondBitmap->Height();
    // Unscaled in the top right corner: a bitmap 100 wide in a container ending at 1920 starts at
    // 1820.
    SecondRect = {Container.Right - w, Container.Top, Container.Right, Container.Top + h};
    SecondImage = CreateImageFromBitmap(bar->SecondBitmap.Get(), true, u"NavPanelExit");
    OnSecondImage(SecondImage.Get(), TBitmapDrawParams{}, SecondRect, SecondIndex);
}

void TNavPanel::OnBarClick(int32_t index)
{
    if (!Bar)
        return;
    // index is a position in the shown strip, not in ButtonNames, so it is looked up through
    // EnabledButtons: with {2, 0}, a click on position 1 means name 0. A name not in
    // kNavButtonKinds leaves Action as it was.
    if (index >= 0 && index < int32_t(Bar->EnabledButtons.size())) {
        const int32_t nameIndex = Bar->EnabledButtons[size_t(index)];
        if (nameIndex < 0 || nameIndex >= int32_t(Bar->ButtonNames.size()))
            return;
        const UnicodeString name = LowerCase(Bar->ButtonNames[size_t(nameIndex)]);
        for (size_t i = 0; i < std::size(kNavButtonKinds); ++i)
            if (name == kNavButtonKinds[i]) {
                Action.Command = kNavButtonActions[i];
                Action.Number = 0;  // "home" goes to the first slide
            }
        return;
    }
    // Negative indexes are not strip positions; in video style they stand for the bar's own pause
    // (-1) and exit (-2) controls.
    if (VideoStyle && index == -1)
        Action.Command = kacPause;
    else if (VideoStyle && index == -2)
        Action.Command = kacExit;
}

void TNavPanel::OnBarLoadImage(const UnicodeString& path, TRef<TSysBitmap>& bitmap)
{
    KOV_ASSERT_MSG(FileAccessor, "TNavPanel: no file accessor");
    // Read as a file, not as a slide picture: a missing skin picture draws nothing rather
    // than the placeholder of missing slide pictures.
    TRef<TStream> stream = FileAccessor->OpenStream(path);
    if (!stream)
        return;
    TRef<TImage> image;
    try {
        // Detach gives this reference to the loader, so the stream must not be used here
        // afterwards. A picture that cannot be decoded leaves bitmap empty, which tells the bar
        // there is none.
        image = LoadImageFromStream(stream.Detach(), path, true);
    } catch (const TCommonException&) {
        return;
    }
    if (!image)
        return;
    TSysBitmap* b = nullptr;
    try {
        b = GetImageSysBitmap(image.Get(), true, false, false);
    } catch (const TCommonException&) {
        return;
    }
    if (!b)
        return;
    // b is a plain pointer obtained from the image, while the bar keeps what it is handed. It
    // therefore gets a bitmap of its own, in the 32-bit format the drawing helpers work on.
    TRef<TSysBitmap> copy = CreateSysBitmap(b->Width(), b->Height(), A8R8G8B8);
    copy->CopyRect({0, 0, b->Width(), b->Height()}, b, {0, 0}, 0);
    bitmap = copy;
}

void TNavPanel::Pass(int32_t button, uint8_t shift, int32_t x, int32_t y, uint8_t kind)
{
    if (!Bar)
        return;
    UpperHalf = false;
    // The container's middle decides: for a container from 0 to 1080, y 500 lies above 540 and
    // belongs to the exit bitmap. This is settled before MouseEvent, because the bar may ask for
    // it through IsOverExitArea.
    if (VideoStyle && Bar->IsOverExitArea)
        UpperHalf = (double(Container.Top) + Container.Bottom) * 0.5 > y;
    // A drag stays with the bitmap it was pressed on: a knob dragged up into the upper half
    // of the window still seeks on the track.
    if (Pressed && kind != 1)
        UpperHalf = FPressedSecond;
    // Kept for the moves and the release that follow this press.
    if (kind == 1)
        FPressedSecond = UpperHalf;
    const bool second = UpperHalf;
    TSysBitmap* b = second ? Bar->SecondBitmap.Get() : Bar->Bitmap.Get();
    const TRect& r = second ? SecondRect : MainRect;
    // With nothing painted yet the event is dropped; this also keeps the divisions below away from
    // zero.
    if (!b || r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    // Undoes the scaling of the placed picture: a bitmap 400 wide shown 480 wide from 100 turns x
    // 340 into 200. During a drag the result can lie outside the bitmap, even below zero.
    const int32_t bx = RoundHalfEven(double(b->Width()) * (double(x) - r.Left) / (double(r.Right) - r.Left));
    const int32_t by = RoundHalfEven(double(b->Height()) * (double(y) - r.Top) / (double(r.Bottom) - r.Top));
    Bar->MouseEvent(button, shift, bx, by, kind);
}

void TNavPanel::Finish(int32_t x, int32_t y, ObjectAction& action)
{
    // Tested again after the bar has handled the event, since a repaint may have moved the
    // rectangles. Hovering counts as an action only if the bar's click set none.
    MouseOver = HitTest(x, y);
    if (MouseOver && Action.Command == kacNone)
        Action.Command = kacOverNavPanel;
    action = Action;
}

void TNavPanel::MouseDown(int32_t button, uint8_t shift, int32_t x, int32_t y,
                          ObjectAction& action)
{
    Action = ObjectAction{};
    // MouseOver still holds the answer of the previous event, so a press just after the pointer
    // left the panel is passed on as well.
    if (button != 1 || !(HitTest(x, y) || MouseOver)) {
        MouseOver = HitTest(x, y);
        return;
    }
    Pass(button, shift, x, y, 1);
    // Set after Pass, so that the press chooses its bitmap from the pointer and not from an
    // earlier drag.
    Pressed = 1;
    Finish(x, y, action);
}

void TNavPanel::MouseMove(uint8_t shift, int32_t x, int32_t y, ObjectAction& action)
{
    Action = ObjectAction{};
    // The old MouseOver lets one more move through after the pointer leaves, so the bar sees it go
    // outside; Pressed keeps a drag alive beyond the panel.
    if (!(HitTest(x, y) || MouseOver || Pressed)) {
        MouseOver = HitTest(x, y);
        return;
    }
    Pass(1, shift, x, y, 0);
    Finish(x, y, action);
}

void TNavPanel::MouseUp(int32_t button, uint8_t shift, int32_t x, int32_t y, ObjectAction& action)
{
    Action = ObjectAction{};
    if (button != 1 || !(HitTest(x, y) || MouseOver || Pressed)) {
        MouseOver = HitTest(x, y);
        return;
    }
    Pass(button, shift, x, y, 2);
    // Cleared only after Pass, so the release still goes to the bitmap that was pressed.
    Pressed = 0;
    Finish(x, y, action);
}

}  // namespace kov
