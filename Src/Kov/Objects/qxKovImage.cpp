// qxKovImage - the picture object.
#include "qxKovImage.h"
#include "KovDocFrameKeys.h"
#include "KovDocImageKeys.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxColorProfile.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxImage.h"
#include "qxParamText.h"
#include "qyFileUtils.h"
#include "qxCaseFolding.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// The table is 32 wide and 32 * 32 = 1024 rows high. Neighbouring steps lie 256 / 32 = 8 colour
// levels apart.
constexpr int32_t kLutSteps = 32;

// A number key as the picture takes it: its default for a missing, unreadable or huge value.
float ReadFloatKey(TKovObjectProps* props, const TDocFloatKey& key)
{
    // The default serves twice: for a key that is absent or unreadable, and for a number the range
    // test below turns down.
    const float def = float(key.Default);
    const double v = TIniItem::GetFloat(FindDocKey(props->Node, key), def);
    // NaN and infinity fail isfinite. The 1e30 bound keeps the narrowing to float in range and
    // leaves room for later products.
    return std::isfinite(v) && std::fabs(v) < 1e30 ? float(v) : def;
}

}  // namespace

qxKovObjects4::TBorderParams ReadFrameKeys(TIniList* node)
{
    qxKovObjects4::TBorderParams b;
    b.EnableBorder = ReadDoc(node, DocKey::EnableBorder);
    b.EnableCrop = ReadDoc(node, DocKey::EnableCrop);
    b.EnableAspect = ReadDoc(node, DocKey::EnableAspect);
    b.BorderWidth = float(ReadDoc(node, DocKey::BorderWidth));
    b.BorderColor = IniValueToColor32(FindDocKey(node, DocKey::BorderColor), 0xFFFFFFFF);
    IniValueToRectF(b.CropRect, FindDocKey(node, DocKey::CropRect), TRectF{0, 0, 0, 0});
    // A NaN or infinite side would otherwise travel through the source rectangle into the object's
    // size, so it counts as no crop on that side.
    for (float* v : {&b.CropRect.Left, &b.CropRect.Top, &b.CropRect.Right, &b.CropRect.Bottom})
        if (!std::isfinite(*v))
            *v = 0;
    return b;
}

TRef<TSysBitmap> IdentityColorLut()
{
    TRef<TSysBitmap> lut = CreateSysBitmap(kLutSteps, kLutSteps * kLutSteps, R8G8B8);
    for (int32_t y = 0; y < kLutSteps * kLutSteps; ++y) {
        TFColor* row = lut->Row24(y);
        // Row y = 33 lies in block 1, row 1, so green is 1 * 8 = 8 and blue is 1 * 8 = 8. The last
        // step, 31, gives 248.
        for (int32_t x = 0; x < kLutSteps; ++x)
            row[x] = MakeColor3(uint8_t(x * 256 / kLutSteps), uint8_t(y % kLutSteps * 256 / kLutSteps),
                                uint8_t(y / kLutSteps * 256 / kLutSteps));
    }
    return lut;
}

// SetAnimationParams relies on this to detect a change, so a field added to the struct has to be
// compared here too, or a change in it alone is dropped. The interval lists are compared entry by
// entry.
bool SameAnimationParams(const TImageAnimationParams& a, const TImageAnimationParams& b)
{
    return a.AnimEnable == b.AnimEnable && a.AnimColumns == b.AnimColumns &&
           a.AnimRows == b.AnimRows && a.AnimCount == b.AnimCount &&
           a.AnimInterval == b.AnimInterval && a.AnimRepCount == b.AnimRepCount &&
           a.AnimOffset == b.AnimOffset;
}

std::vector<int32_t> ParseFrameIntervals(const UnicodeString& text, int32_t count)
{
    // The clamp comes before the allocation: a negative count cast to size_t would be enormous,
    // and a huge one would take as much memory as a document cares to ask for.
    count = std::clamp(count, 0, kMaxAnimFrames);
    std::vector<int32_t> out(size_t(count), 100);
    if (text.empty() || count == 0)
        return out;
    TCommaList list;
    list.SplitUnicode(text, ',');
    // Values beyond count are ignored. With "50,80" and a count of 4 the result is 50, 80, 80, 80.
    const int32_t given = std::min(list.GetCount(), count);
    int32_t last = 100;
    for (int32_t i = 0; i < count; ++i) {
        if (i < given)
            last = std::max(0, list.GetIntDef(i, 0));
        out[size_t(i)] = last;
    }
    return out;
}

int32_t SpriteFrameAt(const TImageAnimationParams& anim, double t)
{
    // The product is taken in 64 bits because two large int32 factors could overflow. The test for
    // an empty list also protects the read of the first interval further down.
    if (!anim.AnimEnable || int64_t(anim.AnimColumns) * anim.AnimRows <= 1 ||
        anim.AnimInterval.empty())
        return 0;
    const int64_t cells = int64_t(anim.AnimColumns) * anim.AnimRows;
    // The smallest of the three limits keeps a frame index inside both the sheet and the interval
    // list. A count of 10 on a 4 x 2 sheet shows 8 frames.
    const int32_t n = int32_t(std::min<int64_t>({cells, int64_t(anim.AnimCount),
                                                 int64_t(anim.AnimInterval.size())}));
    if (n <= 0)
        return 0;
    // This sum takes in intervals of frames that have no cell, unlike the pass below. With 2 cells
    // and intervals 0, 0, 100 the period is 100 but the pass is 0, so the result is the last cell,
    // 1, and not 0.
    double period = 0;
    for (int32_t i = 0; i < std::min<int32_t>(anim.AnimCount, int32_t(anim.AnimInterval.size()));
         ++i)
        period += anim.AnimInterval[size_t(i)];
    if (!(period > 0))
        return 0;
    // One pass of the shown frames; the passes repeat it, so the frame comes from the time
    // within its pass rather than from walking every pass.
    double pass = 0;
    for (int32_t i = 0; i < n; ++i)
        pass += anim.AnimInterval[size_t(i)];
    // Written as a negation so that NaN lands here as well. Times before the animation's offset
    // arrive negative and hold the first frame.
    if (!(t > 0) || !std::isfinite(t))
        return 0;
    if (!(pass > 0))
        return n - 1;
    if (t <= anim.AnimInterval[0])
        return 0;
    // For intervals 100, 200, 100 a pass is 400 ms. At t = 750 this gives ceil(1.875) = 2, so r is
    // 350 below, and the running ends 100, 300, 400 select frame 2.
    const double passes = std::ceil(t / pass);  // t lies in pass number passes (1-based)
    // Once the repetitions are used up the last frame stays on. A count of 0 skips this test and
    // the passes go on without end.
    if (anim.AnimRepCount > 0 && passes > anim.AnimRepCount)
        return n - 1;
    const double r = t - (passes - 1) * pass;
    double end = 0;
    for (int32_t f = 0; f < n; ++f) {
        end += anim.AnimInterval[size_t(f)];
        // The comparison is inclusive, so a frame still shows at the exact moment it ends. That
        // matches the rounding up above: t = 400 in a 400 ms pass is the end of pass 1, not the
        // start of pass 2.
        if (r <= end)
            return f;
    }
    // Reached when rounding at large times leaves r slightly beyond the summed intervals.
    return n - 1;
}

void DrawObjectFrame(TDrawer& drawer, const TObjectMatrix& m, TRectF rect, TSizeF t,
                     uint32_t color, float opacity, bool antialias)
{
    // The negated form also rejects a NaN thickness, and a frame that is missing in either
    // direction is not drawn at all.
    if (!(t.Width > 0) || !(t.Height > 0))
        return;
    const float w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    TBoxDrawParams p;
    p.Color1 = p.Color2 = color;
    p.Opacity = opacity;
    const uint8_t aa = antialias ? 1 : 0;
    // Side strips run the full height, top and bottom strips fit between them: no overlap.
    auto strip = [&](float x, float y, float sw, float sh, uint8_t l, uint8_t tp, uint8_t r,
                     uint8_t b) {
        TBoxDrawParams q = p;
        q.AALeft = l;
        q.AATop = tp;
        q.AARight = r;
        q.AABottom = b;
        // The strip's local corner goes through the matrix by hand: the origin plus x along the X
        // axis and y along the Y axis. The strip therefore follows rotation and depth like the
        // picture.
        const TVec3F o{m.Origin.X + m.X.X * x + m.Y.X * y, m.Origin.Y + m.X.Y * x + m.Y.Y * y,
                       m.Origin.Z + m.X.Z * x + m.Y.Z * y};
        drawer.DrawBox(o, {0, 0}, {m.X.X * sw, m.X.Y * sw, m.X.Z * sw},
                       {m.Y.X * sh, m.Y.Y * sh, m.Y.Z * sh}, q);
    };
    // Smoothing is asked for on outer edges alone. Inner edges and the joints between strips get
    // 0, as softened joints would let the background show through. A 100 x 60 rectangle with
    // thickness 5 gets two 5 x 60 sides and two 90 x 5 strips between them.
    strip(rect.Left, rect.Top, t.Width, h, aa, aa, 0, aa);
    strip(rect.Right - t.Width, rect.Top, t.Width, h, 0, aa, aa, aa);
    strip(rect.Left + t.Width, rect.Top, w - 2 * t.Width, t.Height, 0, aa, 0, 0);
    strip(rect.Left + t.Width, rect.Bottom - t.Height, w - 2 * t.Width, t.Height, 0, 0, 0, aa);
}

// ---- Life and settings ----

void TKovImage::Dispose()
{
    Image.Reset();
    OldImage.Reset();
    ColorLut.Reset();
    TKovObject::Dispose();
}

void TKovImage::InitDefaults(bool creating)
{
    Antialiased = true;
    Filtering = 2;
    // LoadedBorder holds the settings as the block states them and determines the native size.
    // Border is the working copy into which PlaceContent writes the zoom and pan of the moment.
    LoadedBorder = qxKovObjects4::TBorderParams{};
    Border = LoadedBorder;
    Animation = TImageAnimationParams{};
    MipLodBias = -0.5f;
    ImageIndex = kNoImageIndex;
    PreparedMipLevel = -1;
}

void TKovImage::SetImageName(const UnicodeString& name)
{
    if (ImageName == name)
        return;
    ImageName = name;
    // Emptying Image is what makes the next LoadImage fetch again, since it returns early while a
    // picture is held. The old reference lives on in OldImage until TakeImage.
    OldImage = std::move(Image);
    Changed = 1;
}

void TKovImage::SetAntialiased(bool on)
{
    if (Antialiased != on) {
        Antialiased = on;
        Changed = 1;
    }
}

void TKovImage::SetFiltering(uint8_t filtering)
{
    if (Filtering != filtering) {
        Filtering = filtering;
        Changed = 1;
    }
}

void TKovImage::SetMipLodBias(float bias)
{
    if (MipLodBias != bias) {
        MipLodBias = bias;
        Changed = 1;
    }
}

void TKovImage::SetRestoreAlpha(int32_t mode)
{
    if (RestoreAlpha == mode)
        return;
    // The mode decides whether PictureName adds the mask prefix, so the picture at hand may belong
    // to another name and has to be fetched anew.
    RestoreAlpha = mode;
    OldImage = std::move(Image);
    Changed = 1;
}

void TKovImage::SetBorderParams(const qxKovObjects4::TBorderParams& border)
{
    if (SameBorderParams(border, LoadedBorder))
        return;
    LoadedBorder = border;
    Changed = 1;
    UpdateGeometry();
}

void TKovImage::SetAnimationParams(const TImageAnimationParams& anim)
{
    if (SameAnimationParams(anim, Animation))
        return;
    // Compared before Animation is overwritten. Switching animation on or off can change the name
    // asked for, as with a GIF and its frame sheet, so the picture is dropped. Other changes keep
    // it and recompute the geometry.
    const bool switched = anim.AnimEnable != Animation.AnimEnable;
    Animation = anim;
    if (switched)
        OldImage = std::move(Image);
    Changed = 1;
    UpdateGeometry();
}

void TKovImage::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    SetAntialiased(ReadDoc(props->Node, DocKey::Antialiased));
    SetFiltering(uint8_t(ReadDoc(props->Node, DocKey::Filtering)));
    SetImageName(ReadImageName(props->Node));
    SetMipLodBias(ReadFloatKey(props, DocKey::MipLodBias));
    EffectBufferKind = uint8_t(ReadDoc(props->Node, DocKey::EffectBuffer));

    qxKovObjects4::TBorderParams b = ReadFrameKeys(props->Node);
    b.Aspect = ReadFloatKey(props, DocKey::Aspect);
    // Zoom and pan start neutral here because they vary with time and come from PlaceContent, not
    // from the block's settings.
    b.Zoom = 100;
    b.Pan = {0, 0};
    BorderColor = b.BorderColor;
    TKovSlideHost* host = GetSlideHost();
    // The colour part is converted for the display while the top byte, the alpha, is kept from the
    // block. GetDrawParams and the frame drawing use this converted colour, not the one in the
    // border settings.
    if (b.EnableBorder && !ColorManagementOff && host)
        BorderColor = (host->DisplayColor(b.BorderColor) & 0xFFFFFF) | (b.BorderColor & 0xFF000000);
    SetBorderParams(b);
    Border = b;

    TImageAnimationParams a;
    a.AnimEnable = ReadDoc(props->Node, DocKey::AnimEnable);
    a.AnimColumns = ReadDoc(props->Node, DocKey::AnimColumns);
    a.AnimRows = ReadDoc(props->Node, DocKey::AnimRows);
    a.AnimRepCount = std::max(0, TIniItem::GetInteger(FindDocKey(props->Node, DocKey::AnimRepCount),
                                                      DocKey::AnimRepCount.Default));
    const double offset = TIniItem::GetFloat(FindDocKey(props->Node, DocKey::AnimOffset),
                                             DocKey::AnimOffset.Default);
    a.AnimOffset = std::isfinite(offset) ? offset : 0;
    // The count is limited before the intervals are parsed, so the list built next has exactly
    // AnimCount entries.
    a.AnimCount = std::clamp(TIniItem::GetInteger(FindDocKey(props->Node, DocKey::AnimCount),
                                                  DocKey::AnimCount.Default),
                             0, kMaxAnimFrames);
    a.AnimInterval = ParseFrameIntervals(ReadDoc(props->Node, DocKey::AnimInterval), a.AnimCount);
    SetAnimationParams(a);
    ImageIndex = ReadImageIndex(props->Node);
    SetRestoreAlpha(TIniItem::GetInteger(FindDocKey(props->Node, DocKey::RestoreAlpha),
                                         DocKey::RestoreAlpha.Default));
    // A picture that survived the setters will not pass through TakeImage again, so its aspect is
    // applied to the new props here. A dropped one gets this when it is loaded.
    if (Image)
        props->ApplyAspect(ImagePixelSize.Width, ImagePixelSize.Height);
    TKovObject::LoadFromNode(props, reuse);
}

// ---- The picture ----

UnicodeString TKovImage::PictureName()
{
    if (EffectBufferKind == 0) {
        // An animated "a.gif" with RestoreAlpha 1 becomes "Mask: a.gif|framesatlas".
        UnicodeString name = ImageName;
        if (RestoreAlpha == 1)
            name = u"Mask: " + name;
        // GIFs of any case come as one sheet of all their frames.
        if (IsAnimated() && SameText(ExtractFileExt(ImageName), u".gif"))
            name += u"|framesatlas";
        return name;
    }
    TKovSlideHost* host = GetSlideHost();
    const TSize screen = host ? host->ScreenSize : TSize{};
    // For an effect buffer the screen size replaces whatever name was loaded, for instance "1920,
    // 1080", and then forms the tail of both generated names.
    ImageName = IntToStr(screen.Width) + u", " + IntToStr(screen.Height);
    TKovObject* root = this;
    while (root->Owner)
        root = root->Owner;
    // The cast gives null when the topmost owner is not a slide, and the name then takes the
    // general form at the end.
    auto* slide = dynamic_cast<TKovSlide*>(root);
    const UnicodeString kind = IntToStr(EffectBufferKind);
    if (slide && slide->EffectSlide && !slide->EditMode)
        return u"SlideEffectBuffer:" + kind + u", " + ImageName;
    const TSize out = host && host->GetOutputSize ? host->GetOutputSize() : TSize{};
    return u"EffectResource:" + kind + u", " + IntToStr(out.Width) + u", " +
           IntToStr(out.Height) + u", " + ImageName;
}

void TKovImage::LoadImage()
{
    // Placement and resource preparation both call this, so a held picture makes the call cheap.
    // After a failed load Image is still null and the next call asks again.
    if (Image)
        return;
    TKovSlideHost* host = GetSlideHost();
    if (!host)
        return;
    // Built before the empty-name test because PictureName fills in ImageName for effect buffers.
    // A file object without a name stops below and keeps its OldImage.
    const UnicodeString name = PictureName();
    if (EffectBufferKind == 0 && ImageName.empty())
        return;
    TakeImage(host->LoadImage(name), EffectBufferKind == 0);
}

void TKovImage::TakeImage(TRef<TImage> img, bool fileImage)
{
    if (Props && img)
        Props->ApplyAspect(img->Params.Width, img->Params.Height);
    OldImage.Reset();
    ColorLut.Reset();
    Image = std::move(img);
    if (Image) {
        ImagePixelSize = {Image->Params.Width, Image->Params.Height};
        SetNativeSize({float(ImagePixelSize.Width), float(ImagePixelSize.Height)});
        TKovSlideHost* host = GetSlideHost();
        // The picture's pixels stay as they are: an identity table is run through the profile
        // transform, and the result maps picture colours to display colours. If the transform
        // fails the table is dropped, so no unconverted table is left in use.
        if (fileImage && !ColorManagementOff && host) {
            TRef<TColorTransform> t =
                CreateColorTransform(Image->Store()->ColorProfile.Get(), host->DisplayProfile.Get());
            if (t) {
                ColorLut = IdentityColorLut();
                if (!t->Transform(ColorLut.Get()))
                    ColorLut.Reset();
            }
        }
    }
    UpdateGeometry();
    ImageChanged = true;
    Changed = 1;
}

TSize TKovImage::GetContentSize()
{
    // An effect buffer is measured by the object's own size, which CalcPlacement takes from the
    // topmost owner, and not by the pixels of its texture.
    if (EffectBufferKind != 0)
        return {int32_t(std::lround(NativeSize.Width)), int32_t(std::lround(NativeSize.Height))};
    return Image ? ImagePixelSize : TSize{0, 0};
}

void TKovImage::UpdateGeometry()
{
    if (!Image)
        return;
    const float w = float(ImagePixelSize.Width), h = float(ImagePixelSize.Height);
    if (IsAnimated()) {
        // The object is the size of one cell: a 400 x 200 sheet of 4 columns and 2 rows gives 100
        // x 100. Crop and border play no part here.
        SetNativeSize({w / Animation.AnimColumns, h / Animation.AnimRows});
        FrameSize = NativeSize;
        PictureOffset = {0, 0};
        SourceRect = {0, 0, w, h};
        return;
    }
    // The native size must not depend on the frame zoom, so the layout is worked out at neutral
    // zoom and pan. PlaceContent later fits the zoomed part into that size.
    LoadedBorder.Zoom = 100;
    LoadedBorder.Pan = {0, 0};
    const TSize src = GetContentSize();
    float t = 0;
    SourceRect = GetBorderSourceRect(LoadedBorder, {float(src.Width), float(src.Height)}, t);
    // t comes back as the border thickness and counts on both sides: a 100 x 80 source with t = 5
    // makes a 110 x 90 frame, with the picture starting at 5, 5.
    FrameSize = {RectFWidth(SourceRect) + 2 * t, RectFHeight(SourceRect) + 2 * t};
    SetNativeSize(FrameSize);
    PictureOffset = {t, t};
    CropRect = SourceRect;
}

int32_t TKovImage::CurrentFrameIndex()
{
    if (!IsAnimated())
        return 0;
    const double local = Props ? Props->LastTime : 0;
    // The offset delays the start: at a local time of 500 with an offset of 200 the frame for 300
    // ms shows. A negative offset starts part of the way in.
    return SpriteFrameAt(Animation, local - Animation.AnimOffset);
}

bool TKovImage::IsChanged()
{
    // A playing animation has to be redrawn when its frame moves on, even though no setting
    // changed. StoreDrawnState records the frame so that this turns false again.
    return TKovObject::IsChanged() || CurrentFrameIndex() != DrawnFrame;
}

void TKovImage::StoreDrawnState(bool recurse)
{
    DrawnFrame = CurrentFrameIndex();
    TKovObject::StoreDrawnState(recurse);
}

float TKovImage::GetDrawOpacity()
{
    return HasNestedOpacity() ? 100 : GetOpacity();
}

void TKovImage::GetDrawParams(TBitmapDrawParams& p)
{
    // PrepareTexture and DrawContent both fill their parameters here, so the texture is prepared
    // with the settings it is drawn with. The source rectangle and frame number are added by
    // DrawContent.
    p = TBitmapDrawParams{};
    p.EdgeAntialias = Antialiased && !IsAnimated();
    p.Premultiplied = Image && Image->Params.PixelFormat && Image->Params.PixelFormat->HasAlpha;
    p.Opacity = GetDrawOpacity();
    p.Smoothing = Filtering;
    p.TintOn = 1;
    p.Level = MipLevel;
    p.Tiled = Animation.AnimEnable;
    p.Columns = IsAnimated() ? Animation.AnimColumns : 1;
    p.Rows = IsAnimated() ? Animation.AnimRows : 1;
    if (LoadedBorder.EnableBorder && !IsAnimated())
        p.BorderColor = BorderColor;
    if (!HasNestedColorisation()) {
        TColorGrade g;
        GetColorGrade(g);
        p.GradeBlend = g.Blend;
        p.GradeLutA = g.LutA;
        p.GradeLutB = g.LutB;
        p.GradeMode = g.Mode;
    }
}

void TKovImage::DrawContent(TDrawer& drawer)
{
    if (!Image || GetOpacity() == 0)
        return;
    const bool animated = IsAnimated();
    double sx = 1, sy = 1;
    if (!animated) {
        // PlaceContent may change FrameSize while NativeSize stays put, and this ratio stretches
        // one onto the other. A frame zoomed to 200 units across in a 400 wide object gives 2.
        sx = FrameSize.Width != 0 ? double(NativeSize.Width) / FrameSize.Width : 0;
        sy = FrameSize.Height != 0 ? double(NativeSize.Height) / FrameSize.Height : 0;
    }
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy))
        return;
    TBitmapDrawParams p;
    GetDrawParams(p);
    TPointF anchor;
    if (animated) {
        const int32_t frame = CurrentFrameIndex();
        DrawnFrame = frame;
        // Frames run along the rows: frame 5 in 4 columns is column 1, row 1.
        const int32_t col = frame % Animation.AnimColumns, row = frame / Animation.AnimColumns;
        const double W = ImagePixelSize.Width, H = ImagePixelSize.Height;
        const double C = Animation.AnimColumns, R = Animation.AnimRows;
        // Cells are addressed as if a one-pixel edge lay on either side of them. With 100-pixel
        // cells, column 1 starts at 100 + 3 = 103. The shadow request below uses plain sheet
        // coordinates instead, 100 for the same cell.
        const double dx = 2.0 * col + 1, dy = 2.0 * row + 1;
        p.SourceRect = {float(col * W / C + dx), float(row * H / R + dy),
                        float((col + 1) * W / C + dx), float((row + 1) * H / R + dy)};
        p.Frame = frame;
        anchor = {p.SourceRect.Left - RectOrigin.X, p.SourceRect.Top - RectOrigin.Y};
        if (ShadowEnable) {
            // The shown cell's silhouette; the sheet itself has no gaps between its cells.
            TObjectShadowRequest r;
            r.Picture = NativeSize;
            if (EffectBufferKind == 0 && RestoreAlpha != 1) {
                r.Source = Image.Get();
                r.SourceName = PictureName();
                r.SourceRect = {float(col * W / C), float(row * H / R), float((col + 1) * W / C),
                                float((row + 1) * H / R)};
                r.Cells = true;
            }
            DrawShadow(drawer, r);
        }
    } else {
        p.SourceRect = SourceRect;
        if (ShadowEnable) {
            // A plain picture file with alpha casts its silhouette; others their box.
            TObjectShadowRequest r = FramedPictureShadow();
            if (EffectBufferKind == 0 && RestoreAlpha != 1) {
                r.Source = Image.Get();
                r.SourceName = ImageName;
                r.SourceRect = SourceRect;
            }
            DrawShadow(drawer, r);
        }
        if (LoadedBorder.EnableBorder)
            DrawObjectFrame(drawer, Matrix,
                            {RectOrigin.X, RectOrigin.Y, RectOrigin.X + NativeSize.Width,
                             RectOrigin.Y + NativeSize.Height},
                            {PictureOffset.X, PictureOffset.Y}, BorderColor, GetOpacity(),
                            Antialiased);
        // The anchor is the source point that falls on the matrix origin. With the rectangle's
        // left at -50, a border of 5 and a source starting at 0, it is 45 at scale 1 and 22.5 at
        // scale 2.
        anchor = {float(SourceRect.Left - (RectOrigin.X + PictureOffset.X) / sx),
                  float(SourceRect.Top - (RectOrigin.Y + PictureOffset.Y) / sy)};
    }
    const TVec3F ax{float(Matrix.X.X * sx), float(Matrix.X.Y * sx), float(Matrix.X.Z * sx)};
    const TVec3F ay{float(Matrix.Y.X * sy), float(Matrix.Y.Y * sy), float(Matrix.Y.Z * sy)};
    drawer.DrawBitmap(Image.Get(), Matrix.Origin, anchor, ax, ay, p);
}

// ---- Placement and resources ----

void TKovImage::CalcPlacement(bool recurse)
{
    // The picture has to be there first, because its size becomes the native size that the base
    // placement works from.
    LoadImage();
    if (EffectBufferKind != 0) {
        TKovObject* root = this;
        while (root->Owner)
            root = root->Owner;
        // UpdateGeometry reads the native size and writes the framed size back, so it is reset
        // from the topmost owner first. Otherwise a border would be added again on top of the last
        // result.
        SetNativeSize(root->NativeSize);
        UpdateGeometry();
    }
    TKovObject::CalcPlacement(recurse);
}

void TKovImage::PlaceContent()
{
    if (RenderWidth > 0 && RenderHeight > 0) {
        if (IsAnimated()) {
            MipLevel = 0;
        } else {
            TKovSlideHost* host = GetSlideHost();
            const double f = host ? host->ResolutionFactor : 1.0;
            const double w = std::max(1.0, std::round(RenderWidth * f));
            const double h = std::max(1.0, std::round(RenderHeight * f));
            const TSize visible{int32_t(std::lround(RectFWidth(SourceRect))),
                                int32_t(std::lround(RectFHeight(SourceRect)))};
            // The range tests stand before the conversions to int32 further on, as casting a
            // larger double is undefined. If they fail, level 0, the full picture, is used.
            MipLevel = (w < 2147483647.0 && h < 2147483647.0 && std::isfinite(w * h) &&
                        visible.Width > 0 && visible.Height > 0)
                           ? CalcMipLevel(visible, int32_t(w), int32_t(h))
                           : 0;
        }
    }
    // Other object types that share this class stop here and keep the geometry from
    // UpdateGeometry.
    if (!Props || (Props->Type != kotImage && Props->Type != kotAniImage && Props->Type != kotVideo))
        return;
    if (!LoadedBorder.EnableAspect)
        Border.Aspect = 0;
    const double fs = Param(kpFrameS);
    // The frame scale is a percentage and the zoom its inverse: 200 gives 100 / 2 = 50. A scale of
    // 0 gives infinity, which the next line turns into the neutral 100.
    const double zoom = 100.0 / (fs * 0.01);
    Border.Zoom = std::isfinite(zoom) && std::fabs(zoom) < 1e30 ? float(zoom) : 100.0f;
    Border.Pan = {GetFrameX(), GetFrameY()};
    // A zoom or pan switches the aspect handling on even where the block leaves it off. Aspect was
    // set to 0 above in that case.
    Border.EnableAspect = LoadedBorder.EnableAspect ||
                          Border.Zoom != 100 || Border.Pan.X != 0 || Border.Pan.Y != 0;
    if (IsAnimated() || !Image)
        return;
    const TSize src = GetContentSize();
    float t = 0;
    // NativeSize is deliberately left alone here, so zooming changes what is seen inside the
    // object and not the object's size.
    SourceRect = GetBorderSourceRect(Border, {float(src.Width), float(src.Height)}, t);
    FrameSize = {RectFWidth(SourceRect) + 2 * t, RectFHeight(SourceRect) + 2 * t};
}

void TKovImage::PrepareTexture(TDrawer& drawer)
{
    if (!Image || !drawer.IsActive() || !(NativeSize.Width > 0) || !(NativeSize.Height > 0))
        return;
    PreparedMipLevel = MipLevel;
    TBitmapDrawParams p;
    GetDrawParams(p);
    drawer.PrepareBitmap(Image.Get(), p);
}

void TKovImage::PrepareResources(TDrawer& drawer)
{
    // LoadImage is virtual, so derived objects bring in their own picture at this point, before
    // the texture is prepared from it.
    LoadImage();
    if (NativeSize.Width > 0 && NativeSize.Height > 0 && Image && drawer.IsActive())
        PrepareTexture(drawer);
    TKovObject::PrepareResources(drawer);
}

void TKovImage::DecodeAhead()
{
    // Pictures of files only, not while a frame sequence plays: the level in the form the
    // texture takes it up (premultiplied for pictures with alpha), kept by the picture's store.
    if (Props && Props->Type == kotImage && !IsAnimated() && Image && NativeSize.Width > 0 &&
        NativeSize.Height > 0) {
        TPixelFormat* own = Image->Params.PixelFormat;
        try {
            Image->Store()->GetMipBitmap(MipLevel, own && own->HasAlpha ? A8r8g8b8 : nullptr,
                                         BitmapClassOf<TSysBitmap>());
        } catch (const TCommonException&) {
            // The drawing meets the same fault and shows it its own way.
        }
    }
    TKovObject::DecodeAhead();
}

}  // namespace kov
