// qxKovSlide - the root of one slide's object tree.
#include "qxKovSlide.h"
#include "KovDocSlideKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "KovSlideEffect.h"
#include "qxKovSlideHost.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxIni.h"
#include "qxImage.h"
#include "qyExceptions.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// A stored colour (0x00BBGGRR) as the slide keeps it (0x00RRGGBB).
uint32_t RGBOfColorRef(int32_t colour)
{
    // Swaps the outer bytes, keeps the middle one and drops the top one: 0x00112233 becomes 0x33
    // << 16 | 0x2200 | 0x11, which is 0x00332211.
    const uint32_t c = uint32_t(colour);
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// The background-image caps: a draw size below this many slide units draws nothing.
constexpr double kMinBackgroundUnits = 0.001;
// Bounds the halving loop in GetBackgroundImage, whatever ratio of picture size to draw size a
// project asks for.
constexpr int32_t kMaxBackgroundHalvings = 30;

}  // namespace

// Can write to the section: when no block matches, one is added to the list passed in. Loading
// without copySections therefore may add a block to the caller's own section.
TIniObject* GetRootContainer(TIniList* section)
{
    if (!section)
        return nullptr;
    // The first match wins; later blocks of the same type word are not looked at.
    for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o))
        if (o->Value().CompareUnicodeText(u"Root") == 0)
            return o;
    return TIniObject::Create(section, u"Container", u"Root");
}

// ---- Life ----

TKovSlide::TKovSlide(TKovSlideHost* host, int32_t serialId, TRefObject* producer)
    : TKovObject(nullptr, New<TKovObjectProps>().Detach())
{
    // Host is used without a null check from here on, in loading, colour conversion and picture
    // loading, so a slide must not exist without one.
    KOV_ASSERT_MSG(host, "slide without host");
    FIsSlide = true;
    Host = host;
    SerialId = serialId;
    Producer = producer;
    PosMode = kpmAbsolute;
    BackgroundBlend = 0;
}

// Takes the slide down in a fixed order: first what refers to the tree (transition, item lists,
// key times), then the base object, then the props that own the tree, and last the section copies
// those props were loaded from.
void TKovSlide::Dispose()
{
    Transition.Reset();
    BackgroundCache.clear();
    ExtraItems.clear();
    LayerItems.clear();
    KeyTimes.clear();
    // The pointer is saved before the base Dispose runs, so freeing the props does not depend on
    // what the base leaves in the member.
    TKovObjectProps* props = Props;
    TKovObject::Dispose();
    // The slide made its props: they go with it, and the tree's objects with them.
    if (props) {
        // The props point back to the slide as their drawn object. The link is cut first, so
        // freeing them cannot reach a slide that is already half disposed.
        if (props->DrawObject == this)
            props->DrawObject = nullptr;
        Free(props);
    }
    Props = nullptr;
    FMainCopy.Reset();
    FSlideCopy.Reset();
}

// ---- Loading ----

void TKovSlide::LoadFromProject(TIniList* main, TIniList* slideSection, const TShowTimes* times,
                                bool copySections, int32_t index, double effectIn,
                                double effectOut)
{
    // A new tree has new extents, so the next SetDrawSize or CalcPlacement has to survey again.
    SurveyDone = false;
    if (copySections) {
        auto copy = [](TIniList* l) {
            return l ? TRef<TIniList>::Adopt(static_cast<TIniList*>(l->Clone())) : TRef<TIniList>();
        };
        FMainCopy = copy(main);
        FSlideCopy = copy(slideSection);
        // From here both names mean the copies, so all reading below, and a Root block that may be
        // added, leaves the caller's sections alone.
        main = FMainCopy.Get();
        slideSection = FSlideCopy.Get();
    }
    Index = index;
    if (times) {
        Start = EndOfSlide(*times, index);
        NextStart = index >= 0 && index < times->Count() ? EndOfSlide(*times, index + 1) : Start;
    }
    // A non-finite effect time would pass through the clamp in roundInt as NaN, and converting NaN
    // to an integer is undefined, so it counts as no effect.
    EffectIn = std::isfinite(effectIn) ? effectIn : 0;
    EffectOut = std::isfinite(effectOut) ? effectOut : 0;
    auto roundInt = [](double v) {
        // The clamp keeps the conversion to int32_t defined for huge values. In the default
        // rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
        return int32_t(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
    };
    TKovSlideTimes record;
    // The duration covers the slide's window plus its out effect, each rounded on its own. With
    // Start 1000, NextStart 6000 and EffectOut 1500 it is 1500 + 5000 = 6500.
    record.Duration = roundInt(double(roundInt(EffectOut)) + std::nearbyint(NextStart - Start));
    record.InEffect = roundInt(EffectIn);
    record.OutEffect = roundInt(EffectOut);
    const int32_t mode = ReadDoc(slideSection, DocKey::ScaleMode);
    double scale = 0;
    TKovSlideTimes old;
    // In modes 1 and 2 the section stores the times its key frames were made for, and the tree is
    // stretched from those to the current ones. Other modes leave scale at 0, which means no
    // stretching.
    if (mode == 1 || mode == 2) {
        TCommaList fields;
        TIniItem::GetValueList(FindDocKey(slideSection, DocKey::ScaleTimes), fields, ',');
        int64_t d[3] = {0, 0, 0};
        // Missing or unreadable fields count as 0. The limit of 1000000000 keeps d[0] + d[2]
        // within 2000000000, which still fits the int32_t fields filled below.
        for (int32_t i = 0; i < 3 && i < fields.GetCount(); ++i)
            d[i] = std::clamp<int64_t>(fields.GetBytes(i).ToInt64Def(0), -1000000000, 1000000000);
        // Mode 1 compares whole durations with the out effect included, mode 2 compares them
        // without it. For stored times 4000, 500, 1000 and a new duration of 6500 with an out
        // effect of 1500, mode 1 gives 6500 / 5000 = 1.3 and mode 2 gives 5000 / 4000 = 1.25.
        const int64_t w = mode == 1 ? d[0] + d[2] : d[0];
        const int64_t a = mode == 1 ? record.Duration : int64_t(record.Duration) - record.OutEffect;
        // A stored length of zero cannot be scaled from; scale stays 0 and the tree loads with the
        // new times directly.
        if (w != 0) {
            old = {int32_t(d[0] + d[2]), int32_t(d[1]), int32_t(d[2])};
            scale = float(double(a) / double(w));
        }
    }
    LoadBackground(main, slideSection);
    Name = slideSection ? slideSection->Name() : TByteString();
    // Without a stored size the slide takes the host's screen size. This comes before the tree is
    // loaded, since parent size, parent matrix and camera point all derive from NativeSize.
    if (NativeSize.Width <= 0 || NativeSize.Height <= 0)
        SetNativeSize({float(Host->ScreenSize.Width), float(Host->ScreenSize.Height)});
    TIniObject* root = GetRootContainer(slideSection);
    if (scale != 0) {
        // The node's times are read against the old record first and only then stretched to the
        // new one; the other branch needs no second step.
        Props->LoadFromNode(root, old);
        Props->RescaleTimes(record, scale, false);
    } else {
        Props->LoadFromNode(root, record);
    }
    BuildChildren();
    // No real time equals this value, so the next UpdateAndPlace cannot skip its work as already
    // done.
    LastUpdateTime = -1e300;
}

// Translates the project's style numbers to the slide's own: 1 becomes 0 (solid), 2 becomes 3
// (image), and 3 becomes a gradient. The two numberings differ, so a project value must not be
// copied straight into Background.Style.
void TKovSlide::LoadBackground(TIniList* main, TIniList* slideSection)
{
    // Starting from defaults means an unknown style, or an image style without a file name, ends
    // as a solid background of colour 0, which is black.
    Background = TBackgroundParams{};
    const TSlideBackground b = ReadSlideBackground(main, slideSection);
    switch (b.Style) {
    case 1:
        Background.Style = 0;
        Background.Color1 = RGBOfColorRef(b.Color);
        break;
    case 2:
        Background.FileName = b.FileName;
        if (!Background.FileName.empty())
            Background.Style = 3;
        Background.Size = float(b.Size);
        break;
    case 3:
        if (b.ColorStyle != 1 && b.ColorStyle != 2)
            break;
        // The gradient numbers are crossed: the project's ColorStyle 1 is style 2 here, and 2 is
        // style 1.
        Background.Style = b.ColorStyle == 1 ? 2 : 1;
        Background.Color1 = RGBOfColorRef(b.Color1);
        Background.Color2 = RGBOfColorRef(b.Color2);
        break;
    default:
        break;
    }
    if (ColorManagementOff) {
        Background.DisplayColor1 = Background.Color1;
        Background.DisplayColor2 = Background.Color2;
    } else {
        Background.DisplayColor1 = Host->DisplayColor(Background.Color1);
        // The second conversion is skipped where a solid style has no use for it or where equal
        // colours would give the same answer.
        Background.DisplayColor2 = (Background.Style == 0 || Background.Color1 == Background.Color2)
                                       ? Background.DisplayColor1
                                       : Host->DisplayColor(Background.Color2);
    }
}

// ---- Background setters ----

void TKovSlide::SetBackgroundColor1(uint32_t color)
{
    // The top byte is dropped because DrawBackground puts its own opaque alpha there with an OR.
    Background.Color1 = color & 0xFFFFFF;
    Background.DisplayColor1 = ColorManagementOff ? Background.Color1 : Host->DisplayColor(color);
    Changed = 1;
}

void TKovSlide::SetBackgroundColor2(uint32_t color)
{
    Background.Color2 = color & 0xFFFFFF;
    Background.DisplayColor2 = ColorManagementOff ? Background.Color2 : Host->DisplayColor(color);
    Changed = 1;
}

void TKovSlide::SetBackgroundStyle(uint8_t style)
{
    Background.Style = style;
    Changed = 1;
}

void TKovSlide::SetBackgroundFile(const UnicodeString& fileName)
{
    // Nothing is loaded here. The file name is part of the cache key, so the next
    // GetBackgroundImage finds or loads the right entry by itself.
    Background.FileName = fileName;
    Changed = 1;
}

void TKovSlide::SetBackgroundSize(float size)
{
    // The size is part of the cache key too, so each distinct size gets an entry with its own draw
    // size.
    Background.Size = size;
    Changed = 1;
}

void TKovSlide::SetBackground2(float blend, uint8_t style, uint32_t color1, uint32_t color2,
                               const UnicodeString& fileName, float size)
{
    // Draw turns the blend into an alpha of 0 to 255, so it has to stay within 0 to 1; a
    // non-finite value counts as 0, which hides the second background.
    BackgroundBlend = std::isfinite(blend) ? std::clamp(blend, 0.0f, 1.0f) : 0.0f;
    Background2.Style = style;
    Background2.Color1 = color1 & 0xFFFFFF;
    Background2.Color2 = color2 & 0xFFFFFF;
    Background2.DisplayColor1 = ColorManagementOff ? Background2.Color1 : Host->DisplayColor(color1);
    Background2.DisplayColor2 = ColorManagementOff ? Background2.Color2 : Host->DisplayColor(color2);
    Background2.FileName = fileName;
    Background2.Size = size;
    Changed = 1;
}

// Keeps plain pointers to the children, not references. The objects given must outlive their use
// in Draw, or the lists must be refilled or emptied before the objects go.
void TKovSlide::SetItems(TKovObject* extraItems, TKovObject* layerItems)
{
    ExtraItems.clear();
    LayerItems.clear();
    if (extraItems)
        for (int32_t i = 0; i < extraItems->GetChildCount(); ++i)
            ExtraItems.push_back(extraItems->GetChild(i));
    if (layerItems)
        for (int32_t i = 0; i < layerItems->GetChildCount(); ++i)
            LayerItems.push_back(layerItems->GetChild(i));
}

// ---- Timing and geometry ----

double TKovSlide::GetOriginTime(uint8_t origin)
{
    // With Start 1000, EffectIn 500, NextStart 6000 and EffectOut 1500 the four origins are 1000,
    // 1500, 6000 and 7500. The slide's end lies after the next one's start because the two overlap
    // during the transition.
    switch (origin) {
    case koSlideBegin:
        return Start;
    case koPrevEffectEnd:
        return Start + EffectIn;
    case koNextEffectBegin:
        return NextStart;
    case koSlideEnd:
        return NextStart + EffectOut;
    default:
        KOV_ASSERT_MSG(false, "time origin outside 0..3");
        return Start;
    }
}

TVec3F TKovSlide::GetCameraPoint() const
{
    // The camera looks at the slide's centre from one slide height in front of it: (960, 540,
    // -1080) for 1920 by 1080. That distance fixes the vertical field of view at about 53 degrees
    // for every slide size.
    return {NativeSize.Width * 0.5f, NativeSize.Height * 0.5f, -NativeSize.Height};
}

TObjectMatrix TKovSlide::GetParentMatrix()
{
    TObjectMatrix m;
    // Top-level objects are placed from the slide's centre, not from its corner.
    m.Origin = {NativeSize.Width * 0.5f, NativeSize.Height * 0.5f, 0};
    return m;
}

void TKovSlide::UpdateAtTime(double time, bool playing, bool recurse)
{
    // Set before the base walks the tree, so whatever reads LocalTime during the update sees the
    // new time.
    LocalTime = time - Start;
    TKovObject::UpdateAtTime(time, playing, recurse);
}

void TKovSlide::UpdateAndPlace(double time, bool playing, bool recurse)
{
    Playing = playing;
    // Repeated calls for the same moment cost nothing, unless the editor is at work or something
    // has changed. Playing is stored above, so it stays current even when the rest is skipped.
    if (time == LastUpdateTime && !EditMode && !IsChanged())
        return;
    UpdateAtTime(time, playing, recurse);
    CalcPlacement(recurse);
    LastUpdateTime = time;
}

void TKovSlide::SetDrawSize(TSizeF size)
{
    DrawSize = size;
    // Only the first size triggers a survey; after that a new size is just stored, and a caller
    // that needs the extents again runs RunSurvey itself.
    if (!Surveying && !SurveyDone)
        RunSurvey(true);
}

void TKovSlide::CalcPlacement(bool recurse)
{
    // RunSurvey calls this method for each key frame, and the flag stops those calls from starting
    // another survey.
    if (!Surveying) {
        // The survey multiplies by DrawSize to get the render size, so an unset size is replaced
        // before it runs.
        if (DrawSize.Width <= 0 || DrawSize.Height <= 0)
            DrawSize = NativeSize;
        if (!SurveyDone)
            RunSurvey(true);
    }
    TKovObject::CalcPlacement(recurse);
}

// Finds how large each object gets over the slide's life: it places the whole tree at each key
// frame, lets the children record their extents, returns the tree to the time it stood at, and
// then applies what was gathered.
void TKovSlide::RunSurvey(bool apply)
{
    SurveyDone = true;
    // LastTime counts from the slide's start while UpdateAtTime takes show time, hence the added
    // Start.
    RestoreTime = (Props ? Props->LastTime : 0) + Start;
    KeyTimes.clear();
    CollectKeyTimes(KeyTimes);
    ResetExtents();
    // Iterates over a copy, so the loop stays valid even if an update touches KeyTimes.
    for (TKovKeyFrame* k : std::vector<TKovKeyFrame*>(KeyTimes)) {
        Surveying = true;
        UpdateAtTime(k->Time + Start, false, true);
        CalcPlacement(true);
        Surveying = false;
        for (int32_t i = 0; i < GetChildCount(); ++i)
            GetChild(i)->SurveyExtents();
    }
    // Puts the tree back where it was, so a survey in the middle of playing leaves no object at
    // the last key frame.
    Surveying = true;
    UpdateAtTime(RestoreTime, false, true);
    CalcPlacement(true);
    Surveying = false;
    // A slide without key frames stays as it is: its one state is what it shows.
    if (KeyTimes.empty())
        for (int32_t i = 0; i < GetChildCount(); ++i)
            GetChild(i)->SurveyExtents();
    // Scales are percentages: 50 on a draw width of 1920 gives 960.
    RenderWidth = float(GetScaleX() * DrawSize.Width * 0.01);
    RenderHeight = float(GetScaleY() * DrawSize.Height * 0.01);
    FracX = FracY = 0;
    // Must follow the complete survey, since the extents are only final once each key frame has
    // been visited.
    for (int32_t i = 0; i < GetChildCount(); ++i)
        GetChild(i)->ApplyExtents(apply, false, false);
}

// ---- Drawing ----

const TBackgroundCacheEntry* TKovSlide::GetBackgroundImage(const TBackgroundParams& bg)
{
    // The result points into BackgroundCache. A later call may erase or add entries and so
    // invalidate it; use it before asking for another background.
    if (bg.FileName.empty())
        return nullptr;
    const UnicodeString name =
        u"SlideBg: " + FloatToStrTrim(bg.Size, 6) + u":" + bg.FileName;
    for (const TBackgroundCacheEntry& e : BackgroundCache)
        if (e.Name == name)
            return e.Image ? &e : nullptr;
    TBackgroundCacheEntry entry;
    entry.Name = name;
    TRef<TImage> image = Host->LoadImage(bg.FileName);
    const double sw = NativeSize.Width, sh = NativeSize.Height;
    if (image && image->Params.Width > 0 && image->Params.Height > 0 && sw > 0 && sh > 0) {
        const double iw = image->Params.Width, ih = image->Params.Height;
        double dw, dh;
        // At size 100 the picture covers the slide and overflows in one direction. A 4000 by 3000
        // picture on a 1920 by 1080 slide takes the width branch: dw is 1920 and dh is 1920 * 3000
        // / 4000 = 1440.
        if (sw / sh >= iw / ih) {
            dw = bg.Size / 100.0 * sw;
            dh = dw * ih / iw;
        } else {
            dh = bg.Size / 100.0 * sh;
            dw = dh * iw / ih;
        }
        entry.DrawWidth = dw;
        entry.DrawHeight = dh;
        // Pictures far larger than they are drawn go down by halves.
        int64_t w = image->Params.Width, h = image->Params.Height;
        int32_t level = 0;
        // Halving goes on while the picture is at least twice its draw size both ways. In the 4000
        // by 3000 example 3840 and 2880 fit, giving level 1 at 2000 by 1500, and then it stops.
        // Odd sizes round up: 4001 becomes 2001.
        while (level < kMaxBackgroundHalvings && dw > 0 && dh > 0 && 2 * dw <= double(w) &&
               2 * dh <= double(h)) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            ++level;
        }
        if (level > 0) {
            try {
                // The level stays with the source's store; the copy keeps a reference of its
                // own to it.
                TBitmap* halved = image->Store()->GetMipBitmap(level, nullptr, nullptr);
                TRef<TImage> copy =
                    halved ? CreateImageFromBitmap(halved, true, name) : TRef<TImage>();
                if (copy)
                    image = copy;
            } catch (const TCommonException&) {
                // The full picture stays.
            }
        }
        // DrawWidth and DrawHeight were taken from the full picture in slide units, so swapping in
        // the halved copy changes the detail but not the size drawn.
        entry.Image = image;
    }
    // Holds two entries, enough for Background and Background2 in one frame; the one added first
    // goes first. A failed load is stored as well, with a null image, so a missing file is not
    // tried again on each draw.
    if (BackgroundCache.size() > 1)
        BackgroundCache.erase(BackgroundCache.begin());
    BackgroundCache.push_back(entry);
    return BackgroundCache.back().Image ? &BackgroundCache.back() : nullptr;
}

void TKovSlide::DrawBackground(TDrawer& drawer, const TBackgroundParams& bg,
                               const TPointF (&c)[4], int32_t alpha)
{
    if (alpha <= 0)
        return;
    // The area grows by 2 units on each side so that no edge shows through: corners at 0 and 1920
    // become -2 and 1922.
    const TVec3F o{c[0].X - 2, c[0].Y - 2, 0};
    const TVec3F p1{c[1].X + 2, c[1].Y - 2, 0};
    const TVec3F p3{c[3].X - 2, c[3].Y + 2, 0};
    const TVec3F ax{p1.X - o.X, p1.Y - o.Y, 0}, ay{p3.X - o.X, p3.Y - o.Y, 0};
    const float opacity = float(alpha / 255.0 * 100.0);
    switch (bg.Style) {
    case 0:
    case 1:
    case 2: {
        TBoxDrawParams p;
        p.Opacity = opacity;
        if (bg.Style == 0) {
            p.FillMode = 8;
            p.Color1 = p.Color2 = 0xFF000000 | bg.Color1;
        } else {
            p.FillMode = bg.Style == 1 ? 6 : 5;
            p.Color1 = 0xFF000000 | bg.DisplayColor1;
            p.Color2 = 0xFF000000 | bg.DisplayColor2;
        }
        drawer.DrawBox(o, {0, 0}, ax, ay, p);
        return;
    }
    case 3:
        break;
    default:
        return;
    }
    const TBackgroundCacheEntry* e = GetBackgroundImage(bg);
    // Written as negated comparisons so that NaN is refused along with sizes that are too small.
    if (!e || !(e->DrawWidth > kMinBackgroundUnits) || !(e->DrawHeight > kMinBackgroundUnits))
        return;
    const double sw = NativeSize.Width, sh = NativeSize.Height;
    const double tw = std::round(std::hypot(ax.X, ax.Y)), th = std::round(std::hypot(ay.X, ay.Y));
    // The size of one tile on the screen: its share of the slide times the widened area's length.
    const double sx = tw * e->DrawWidth / sw, sy = th * e->DrawHeight / sh;
    const double iw = e->Image->Params.Width, ih = e->Image->Params.Height;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    // Steps per picture pixel, taken from the image actually held, which may be the halved one.
    const TVec3F tx{float(sx / iw), 0, 0}, ty{0, float(sy / ih), 0};
    const double cx = (c[0].X + c[2].X) * 0.5, cy = (c[0].Y + c[2].Y) * 0.5;
    TBitmapDrawParams p;
    p.Opacity = opacity;
    p.Premultiplied = e->Image->Params.PixelFormat && e->Image->Params.PixelFormat->HasAlpha;
    // Tiles needed on each side of the centre one. A tile of 480 on a slide of 1920 gives ceil(2)
    // = 2, so five tiles across. The cap of 1000 bounds the loops for a very small picture.
    const int32_t ni = int32_t(std::min(1000.0, std::ceil(sw / e->DrawWidth * 0.5)));
    const int32_t nj = int32_t(std::min(1000.0, std::ceil(sh / e->DrawHeight * 0.5)));
    for (int32_t i = -ni; i <= ni; ++i)
        for (int32_t j = -nj; j <= nj; ++j)
            drawer.DrawBitmap(e->Image.Get(),
                              {float(cx + i * sx), float(cy + j * sy), 0},
                              {float(iw * 0.5), float(ih * 0.5)}, tx, ty, p);
}

bool TKovSlide::Draw(TDrawer& drawer)
{
    TPointF corners[4];
    GetScreenCorners(corners, 0);
    const TDrawView view = drawer.CurrentView();
    if (!(DrawFlags & kSlideNoBackground)) {
        // A blend of 0 gives 0, 0.5 gives 255 - 127 = 128, and 1 gives exactly 255.
        const int32_t alpha2 = 255 - int32_t(std::trunc((1 - BackgroundBlend) * 255));
        bool layered = false;
        // The second background and its items are composed at full strength in a layer first and
        // blended as one picture later, so overlapping items do not show through each other during
        // the fade.
        if (!LayerItems.empty() && drawer.BeginLayer()) {
            layered = true;
            DrawBackground(drawer, Background2, corners, 255);
            for (TDrawItem* item : LayerItems)
                drawer.DrawWithEffects(item);
            drawer.EndLayer();
        }
        DrawBackground(drawer, Background, corners, 255);
        for (TDrawItem* item : ExtraItems) {
            TDrawView v = view;
            // A slide among the items is drawn in its own coordinate space, so the view takes that
            // slide's native size as its scene.
            if (auto* s = dynamic_cast<TKovSlide*>(item)) {
                const float w = s->NativeSize.Width, h = s->NativeSize.Height;
                v.SceneSize = {w, h};
            }
            drawer.DrawItem(item, v);
        }
        if (layered) {
            drawer.DrawLayer(alpha2);
        } else {
            DrawBackground(drawer, Background2, corners, alpha2);
            // Without layers the incoming objects are drawn straight over.
            for (TDrawItem* item : LayerItems)
                drawer.DrawWithEffects(item);
        }
    }
    if (OnDrawOverlay)
        OnDrawOverlay(this, drawer);
    StoreDrawnState(false);
    for (int32_t i = 0; i < GetChildCount(); ++i)
        drawer.DrawWithEffects(GetChild(i));
    return true;
}

void TKovSlide::DecodeAhead()
{
    // Placement comes first because it also runs a pending survey, which settles the render size
    // before pictures are decoded.
    CalcPlacement(true);
    TKovObject::DecodeAhead();
}

void TKovSlide::PrepareResources(TDrawer& drawer)
{
    // Runs once per drawer. An inactive drawer is not remembered, so a later call with it active
    // still does the work.
    if (!drawer.IsActive() || PreparedFor == &drawer)
        return;
    CalcPlacement(true);
    if (Background.Style == 3)
        if (const TBackgroundCacheEntry* e = GetBackgroundImage(Background)) {
            TBitmapDrawParams p;
            drawer.PrepareBitmap(e->Image.Get(), p);
        }
    TKovObject::PrepareResources(drawer);
    // An object-tree transition into this slide gets its renderer now, not in the first frame.
    if (Transition && Transition->Effect && Transition->Effect->Type == kovEffectObjects) {
        if (!Transition->Renderer)
            Transition->Renderer = CreateSlideEffectFilter(this, Transition->Effect->Source.Get());
        if (auto* r = dynamic_cast<TRealSlideFilter*>(Transition->Renderer.Get())) {
            // Setup comes before the progress and before the effect slide's own preparation, which
            // recurses into this method for that slide.
            r->Setup(drawer.GetContentRect(), float(Transition->Time), 0);
            r->SetProgress(float(Transition->Progress));
            if (r->EffectSlide)
                r->EffectSlide->PrepareResources(drawer);
        }
    }
    PreparedFor = &drawer;
}

bool TKovDialog::Draw(TDrawer& drawer)
{
    // Draws the children only: no background, item lists or overlay callback. They go through
    // DrawItem, not the DrawWithEffects a slide uses.
    for (int32_t i = 0; i < GetChildCount(); ++i)
        drawer.DrawItem(GetChild(i), drawer.CurrentView());
    StoreDrawnState(false);
    return true;
}

// ---- Buttons under the mouse ----

void TKovSlide::ResetButtonStates(TKovObject* root)
{
    if (!root)
        return;
    root->SetButtonState(0);
    for (int32_t i = 0; i < root->GetChildCount(); ++i)
        ResetButtonStates(root->GetChild(i));
}

TKovObject* TKovSlide::HandleMouse(TKovObject* root, int32_t flags, float x, float y,
                                   int32_t clickKind, int32_t phase, ObjectAction& action,
                                   bool enabled)
{
    // All states are cleared before anything else, so a button the mouse has left returns to
    // normal even when the call ends early below.
    ResetButtonStates(root);
    action = ObjectAction{};
    if (!root || !enabled || (flags != 0 && flags != 16))
        return nullptr;
    TPointF local;
    // Objects marked as transparent for clicks are passed over, so the one beneath them can be
    // hit.
    TKovObject* hit = root->FindObjectAt(
        x, y, local, [](void*, TKovObject* o) { return !o->TranspForClick; }, nullptr);
    if (!hit || hit->Action.empty())
        return hit;
    // Buttons and texts show the state; any object with an action fires it on a click.
    const auto set = [&](uint8_t state) { hit->SetButtonState(state); };
    if (phase == 0) {
        set(flags == 16 ? 2 : 1);
    } else if (phase == 1 && clickKind == 1) {
        set(2);
        // The marker remembers that the press began on this object.
        hit->SetMarker(true);
    } else if (phase == 2 && clickKind == 1) {
        set(1);
        // A release fires only where a press was marked, so pressing elsewhere and letting go over
        // this object does nothing.
        if (hit->Marker)
            action = MakeObjectAction(hit->Action);
        hit->SetMarker(false);
    }
    return hit;
}

}  // namespace kov
