// qxKovText - the text object.
#include "qxKovText.h"
#include "KovDocTextObjectKeys.h"
#include "qxKovButton.h"
#include "qxKovSlide.h"
#include "qxKovSlideHost.h"
#include "qxKovTextMacros.h"
#include "qxColorProfile.h"
#include "qxColors.h"
#include "qxIni.h"
#include "qxImage.h"
#include "qxParamText.h"
#include "qxRectUtils.h"
#include "SysPixelFormat.h"
#include <algorithm>
#include <cmath>

namespace kov {


namespace {

// Passes def in as a 3-part colour, so a key that is missing falls back to a colour the caller has
// already read, as the hover and click colours do.
uint32_t ReadColor3(TKovObjectProps* props, const TDocTextKey& key, uint32_t def)
{
    TFColor c;
    IniValueToColor3(c, FindDocKey(props->Node, key), Color32ToColor3(def));
    return Color32ToRGB(Color3ToColor32(c, 0));
}

// Climbs the Owner chain; an object without an owner is its own root. Callers cast the result to
// TKovSlide, because the top of a tree need not be a slide. The argument must not be null.
TKovObject* RootOf(TKovObject* o)
{
    while (o->Owner)
        o = o->Owner;
    return o;
}

// The largest |Scale.X| or |Scale.Y| among the keyframes keying the scale group; the current
// values when none does.
double LargestKeyScale(TKovObject* obj)
{
    double m = 0;
    bool keyed = false;
    if (obj->Props)
        for (int32_t i = 0; i < obj->Props->KeyFrames.Count(); ++i) {
            TKovKeyFrame* k = obj->Props->KeyFrames.Get(i);
            // Keyframes that do not key the scale are passed over, so their stored values cannot
            // raise the maximum.
            if (!k->KeysGroup(kgScale))
                continue;
            keyed = true;
            m = std::max({m, std::fabs(double(k->StoredParam(kpScaleX))),
                          std::fabs(double(k->StoredParam(kpScaleY)))});
        }
    if (!keyed)
        m = std::max(std::fabs(double(obj->GetScaleX())), std::fabs(double(obj->GetScaleY())));
    // 100 is full size in the percentages the callers work with, so a scale that is not finite
    // counts as unscaled.
    return std::isfinite(m) ? m : 100;
}

}  // namespace

void TKovText::Dispose()
{
    TextTransformer.Reset();
    GlyphImages.clear();
    GlyphShadows.clear();
    FMeasure.FreeText();
    // The button's link back is cleared only while it still names this text; another caption set
    // in the meantime stays.
    if (OwnerButton && OwnerButton->Caption == this)
        OwnerButton->Caption = nullptr;
    OwnerButton = nullptr;
    TKovImage::Dispose();
}

void TKovText::InitDefaults(bool creating)
{
    TKovImage::InitDefaults(creating);
    MeasuredSize = {0, 0};
    Lines.clear();
    ExpandedLines.clear();
    Lines.push_back(DefaultText);
    ButtonState = 0;
    Antialiased = false;
    FontName = u"Arial";
    FontStyle = 0;
    TextAlign = 1;
    LineSpacing = 0;
    IsComment = false;
    auto* button = dynamic_cast<TKovButton*>(Owner);
    // The text must already be in the button's child list here, or it is set up as an ordinary
    // text with a shadow and white colours.
    if (button && button->GetChild(0) == this) {
        // The first text of a button is its caption, in the theme's text colour.
        OwnerButton = button;
        button->Caption = this;
        ShadowEnable = false;
        TextColor = TextColorHover = TextColorClick = button->ThemeInfo.TextColor;
    } else {
        TextColor = TextColorHover = TextColorClick = 0xFFFFFF;
        ShadowEnable = true;
    }
    // The three text colours are equal at this point, so one value serves all three display
    // copies.
    DisplayTextColor = DisplayHoverColor = DisplayClickColor = TextColor;
}

// ---- Text and settings ----

void TKovText::SetLines(const UnicodeString& text)
{
    Lines.clear();
    QuotedTextToStrings(u"\"" + text + u"\"", Lines);
    // A caption has one line, so the lines after the first are dropped.
    if (IsCaption() && Lines.size() > 1)
        Lines.resize(1);
    // An empty list passes this test too, so text that parses to no lines also counts as empty.
    TextEmpty = std::all_of(Lines.begin(), Lines.end(), [](const auto& l) { return l.empty(); });
    if (TextEmpty) {
        Lines.clear();
        Lines.push_back(u" ");
    }
    TextChanged = true;
    Changed = 1;
}

void TKovText::Load(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    const TByteString raw = ReadObjectTextRaw(props->Node);
    // StoredText is the raw text the present picture was requested for. Only different text gives
    // the picture up here; SetLines below sets TextChanged in either case.
    if (raw.Compare(StoredText) != 0 || raw.Length() != StoredText.Length())
        OldImage = std::move(Image);
    // A zero height makes RequestTextImage use a size ratio of 1, so loading text from the project
    // does not rescale its keyframes.
    MeasuredSize = {0, 0};
    SetLines(UnescapeIniText(raw));
    LoadFromNode(props, reuse);
}

// Reads the settings but not the lines, which Load sets beforehand. The base class loads last of
// all, after the text's own fields are in place.
void TKovText::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    // A caption's colour defaults to its theme's.
    const uint32_t color =
        ReadColor3(props, DocKey::TextColor, IsCaption() ? TextColor : 0xFFFFFF);
    SetTextColor(color);
    SetTextColorHover(ReadColor3(props, DocKey::TextColorHover, color));
    SetTextColorClick(ReadColor3(props, DocKey::TextColorClick, color));
    SetFontName(ReadDoc(props->Node, DocKey::FontName));
    SetFontStyle(ReadFontStyle(props->Node));
    SetTextAlign(uint8_t(ReadDoc(props->Node, DocKey::TextAlign)));
    SetLineSpacing(ReadDoc(props->Node, DocKey::LineSpacing));
    SetRasterize(ReadDoc(props->Node, DocKey::Rasterize));
    RasterizedGUID = ReadDoc(props->Node, DocKey::RasterizedGuid);
    // The flag is only switched on here; a node without it leaves IsComment as it was.
    if (ReadDoc(props->Node, DocKey::IsComment))
        SetIsComment(true);
    TKovSlideHost* host = GetSlideHost();
    // StateColor reads these display copies, which the colour setters leave alone, so they are
    // derived once all three colours are known. Equal colours share one conversion.
    if (!ColorManagementOff && host) {
        DisplayTextColor = host->DisplayColor(TextColor);
        DisplayHoverColor = TextColorHover == TextColor ? DisplayTextColor : host->DisplayColor(TextColorHover);
        DisplayClickColor = TextColorClick == TextColor ? DisplayTextColor : host->DisplayColor(TextColorClick);
    } else {
        DisplayTextColor = TextColor;
        DisplayHoverColor = TextColorHover;
        DisplayClickColor = TextColorClick;
    }
    TKovImage::LoadFromNode(props, reuse);
    // Set after the base load, so a value that load may put there does not last.
    Antialiased = false;
}

void TKovText::SetLineCount(int32_t n)
{
    if (IsCaption())
        n = 1;
    // Negative counts become 0, and the upper bound limits the strings one call can create.
    n = std::clamp(n, 0, 100000);
    if (n == GetLineCount())
        return;
    OldImage = std::move(Image);
    if (n == 0) {
        Lines.assign(1, u" ");
        TextEmpty = true;
    } else {
        if (TextEmpty)
            Lines.clear();
        Lines.resize(size_t(n));
        TextEmpty = false;
    }
    TextChanged = true;
    Changed = 1;
}

void TKovText::SetLine(int32_t index, const UnicodeString& text)
{
    if (index < 0 || size_t(index) >= Lines.size() || (IsCaption() && index != 0))
        return;
    if (Lines[size_t(index)] == text && !TextEmpty)
        return;
    Lines[size_t(index)] = text;
    TextEmpty = std::all_of(Lines.begin(), Lines.end(), [](const auto& l) { return l.empty(); });
    if (TextEmpty)
        Lines.assign(1, u" ");
    TextChanged = true;
    Changed = 1;
}

void TKovText::SetLineSpacing(int32_t n)
{
    if (LineSpacing != n) {
        LineSpacing = n;
        // Giving up the picture also matters for a rasterized text: LoadImage returns early while
        // it has one, and FontHeight there depends on the spacing.
        OldImage = std::move(Image);
        Changed = 1;
    }
}

// Text pictures are white; every colour reaches the drawer as a tint, so a colour change
// needs no new picture.
void TKovText::SetTextColor(uint32_t c)
{
    if (TextColor != c) {
        TextColor = c;
        Changed = 1;
    }
}

void TKovText::SetTextColorHover(uint32_t c)
{
    if (TextColorHover != c) {
        TextColorHover = c;
        Changed = 1;
    }
}

void TKovText::SetTextColorClick(uint32_t c)
{
    if (TextColorClick != c) {
        TextColorClick = c;
        Changed = 1;
    }
}

// Only marks the object changed. LoadImage finds the new font by comparing it with AppliedParams
// and requests a picture then; style and alignment work the same way.
void TKovText::SetFontName(const UnicodeString& name)
{
    if (FontName != name) {
        FontName = name;
        Changed = 1;
    }
}

void TKovText::SetFontStyle(uint8_t style)
{
    if (FontStyle != style) {
        FontStyle = style;
        Changed = 1;
    }
}

void TKovText::SetTextAlign(uint8_t align)
{
    if (TextAlign != align) {
        TextAlign = align;
        Changed = 1;
    }
}

void TKovText::SetRasterize(bool on)
{
    if (Rasterize != on) {
        Rasterize = on;
        // A stored picture and a drawn one cannot stand in for each other, so the present one is
        // given up and LoadImage fills the gap by its other branch.
        OldImage = std::move(Image);
        Changed = 1;
    }
}

void TKovText::SetIsComment(bool on)
{
    if (on) {
        // At most one comment text per slide tree.
        std::vector<TKovObject*> stack{RootOf(this)};
        // Walks the whole tree from the root with its own stack instead of recursion. Any other
        // text holding the flag loses it and is marked changed, so it is updated too.
        while (!stack.empty()) {
            TKovObject* o = stack.back();
            stack.pop_back();
            if (auto* t = dynamic_cast<TKovText*>(o); t && t != this && t->IsComment) {
                t->IsComment = false;
                t->Changed = 1;
            }
            for (int32_t i = 0; i < o->GetChildCount(); ++i)
                stack.push_back(o->GetChild(i));
        }
    }
    if (IsComment != on) {
        IsComment = on;
        Changed = 1;
    }
}

// Makes the next LoadImage request a picture even though the lines and font are the same, as
// ApplyExtents needs after a change of size.
void TKovText::MarkTextChanged()
{
    TextChanged = true;
    Changed = 1;
}

void TKovText::SetButtonState(uint8_t state)
{
    if (ButtonState != state) {
        ButtonState = state;
        // A new state only changes the tint, so the text's own content is not marked changed.
        ChildChanged = 1;
    }
}

uint32_t TKovText::StateColor() const
{
    switch (ButtonState) {
    case 1:
        return DisplayHoverColor;
    case 2:
        return DisplayClickColor;
    default:
        return DisplayTextColor;
    }
}

void TKovText::ExpandMacros()
{
    // Lines keeps the text as written; the expanded copy is what goes into picture names, so a
    // macro's new value leads to a different name.
    ExpandTextMacros(*this, Lines, ExpandedLines);
}

void TKovText::ApplyTextParams()
{
    // Starting from the defaults also drops the Scale and SizeRatio of the previous picture, so
    // RequestTextImage has to set both again after measuring.
    AppliedParams = DefaultTextParams;
    AppliedParams.FontName = FontName;
    AppliedParams.FontStyle = FontStyle;
    AppliedParams.TextAlign = TextAlign;
    AppliedParams.LineSpacing = LineSpacing;
    AppliedParams.TextColor = 0xFFFFFFFF;
    ExpandMacros();
}

TSizeF TKovText::MeasureText()
{
    // Measuring rewrites AppliedParams and ExpandedLines as a side effect. RequestTextImage builds
    // the picture's name from both, and LoadImage later compares AppliedParams with the settings.
    ApplyTextParams();
    TTextParams p = AppliedParams;
    p.Scale = 1;
    const UnicodeString name = TextParamsToImageName(EscapeUpperCase(ExpandedLines), p, false);
    TKovSlideHost* host = GetSlideHost();
    // The name holds the text and its settings, so an unchanged text is measured again without
    // being laid out again.
    if (!FMeasure.IsLoaded(name)) {
        try {
            FMeasure.Load(name, host ? host->Accessor.Get() : nullptr);
        } catch (const TCommonException&) {
            // A failed load is not passed on; RequestTextImage checks that the size is above zero
            // before it draws anything.
            FMeasure.FreeText();
        }
    }
    TRectF r;
    FMeasure.GetTextRect(r, 1.0);
    return {RectFWidth(r), RectFHeight(r)};
}

// ---- The picture ----

void TKovText::LoadImage()
{
    TKovSlideHost* host = GetSlideHost();
    if (!host)
        return;
    if (Rasterize) {
        // A rasterized text shows the stored picture ImageName and loads it once; changes of text
        // or font do not replace it.
        if (Image)
            return;
        TRef<TImage> img = host->LoadImage(ImageName);
        OldImage.Reset();
        Image = std::move(img);
        TextTransformer.Reset();
        GlyphImages.clear();
        GlyphShadows.clear();
        FPerGlyphImage = false;
        if (!Image)
            return;
        ImagePixelSize = {Image->Params.Width, Image->Params.Height};
        // The picture's pixel size is only a fallback; a native size that is already set stays.
        if (NativeSize.Width == 0 && NativeSize.Height == 0)
            SetNativeSize({float(ImagePixelSize.Width), float(ImagePixelSize.Height)});
        SourceRect = {0, 0, float(ImagePixelSize.Width), float(ImagePixelSize.Height)};
        FrameSize = NativeSize;
        ImageChanged = true;
        const double lines = double(Lines.size());
        // Counts the height in lines: each gap between lines adds LineSpacing / 200 of a line.
        // Three lines at spacing 50 make 2 * 0.25 + 3 = 3.5, so a native height of 350 gives a
        // FontHeight of 100.
        const double d = (lines - 1) * LineSpacing / 200.0 + lines;
        FontHeight = d > 0 ? float(NativeSize.Height / d) : 0;
        return;
    }
    const bool same = AppliedParams.FontName == FontName && AppliedParams.FontStyle == FontStyle &&
                      AppliedParams.TextAlign == TextAlign &&
                      AppliedParams.LineSpacing == LineSpacing;
    // Without a picture the request is repeated on every call, so a text that could not be laid
    // out gets another try at the next placement. Colours are not compared, as they are only a
    // tint.
    if (!Image || !same || TextChanged)
        RequestTextImage();
    TextChanged = false;
}

void TKovText::RequestTextImage()
{
    TKovSlide* slide = dynamic_cast<TKovSlide*>(RootOf(this));
    // Comes before measuring. While Surveying is set, CalcPlacement returns early for drawn text,
    // so a survey does not ask for pictures through it.
    if (slide && !slide->Surveying && !slide->SurveyDone)
        slide->RunSurvey(true);
    const TSizeF size = MeasureText();
    // Written as negated comparisons so that NaN sizes are caught as well.
    if (!(size.Height > 0) || !(size.Width > 0)) {
        // No font could lay the text out: nothing to show.
        OldImage = std::move(Image);
        return;
    }
    // The old height must be read before MeasuredSize is replaced below. Text growing from height
    // 100 to 200 gives 2, which SetTextImage applies to the scale keys. A first measurement and
    // captions give 1.
    const double ratio = (MeasuredSize.Height > 0 && !IsCaption()) ? size.Height / MeasuredSize.Height : 1.0;
    MeasuredSize = size;
    // Rendered once at the largest size the keyframes reach.
    double scale;
    // A caption's height is a percentage of a percentage, its own scale times the button's, hence
    // 10000. With 50, 20, a render height of 1000 and a measured height of 25, the scale is 50 *
    // 20 * 1000 / 10000 / 25 = 4.
    if (IsCaption()) {
        TKovObject* buttonOwner = OwnerButton->Owner;
        const double rh = buttonOwner ? buttonOwner->RenderHeight : 0;
        scale = GetScaleY() * LargestKeyScale(OwnerButton) * rh / 10000.0 / size.Height;
    } else {
        const double rh = Owner ? Owner->RenderHeight : 0;
        // Picture height wanted over height measured at scale 1: a largest key of 50, an owner
        // 1080 high and a measured height of 27 give 50 * 1080 / 100 / 27 = 20.
        scale = LargestKeyScale(this) * rh / 100.0 / size.Height;
    }
    // A zero scale, as when the owner has no height yet, or one that is not finite falls back to
    // the measured size.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = 1;
    // Halves until both sides and the pixel count are within the caps. The step count ends the
    // loop for an infinite size, which no halving would bring under them.
    for (int32_t i = 0; i < 2000 && (scale * size.Height > kMaxTextSide ||
                                      scale * size.Width > kMaxTextSide ||
                                      scale * scale * size.Width * size.Height > kMaxTextPixels);
         ++i)
        scale *= 0.5;
    // The text library draws no picture beyond its own limits (a long line passes them well
    // before the caps above): such a text is drawn at a lower resolution and shown at its size.
    if (FMeasure.VectorText) {
        const double fit = FitTextImageScale(*FMeasure.VectorText, scale, float(LineSpacing));
        if (fit > 0)
            scale = fit;
    }
    RasterScale = float(scale);
    // Scale must be set before the name is built, since the picture is drawn from what the name
    // says. SizeRatio waits here for SetTextImage.
    AppliedParams.Scale = scale;
    AppliedParams.SizeRatio = ratio;
    const bool perGlyph = Props && Props->HasTextTransform();
    const UnicodeString name =
        TextParamsToImageName(EscapeUpperCase(ExpandedLines), AppliedParams, perGlyph);
    // Records the text this picture belongs to, for Load to compare with the next one.
    StoredText = Props ? ReadObjectTextRaw(Props->Node) : TByteString();
    ImageChanged = true;
    SetTextImage(GetSlideHost()->LoadImage(name), name);
}

// Needs FPerGlyphImage and Image set for the new picture, so SetTextImage calls it after reading
// the name. On any early return the transformer stays null and DrawContent does not animate.
void TKovText::BuildTextTransformer()
{
    TextTransformer.Reset();
    GlyphImages.clear();
    GlyphShadows.clear();
    DrawnTextProgress = -1;
    auto* store = Image ? dynamic_cast<TTextBitmapStore*>(Image->Store()) : nullptr;
    if (!FPerGlyphImage || !store || !store->PerGlyph || !Props || !Props->HasTextTransform())
        return;
    Image->GetBitmap();  // renders the glyph pictures
    UnicodeString settings;
    int64_t baseTime = 0;
    Props->GetTextTransform(settings, baseTime);
    // Phase lengths were set for baseTime; the keys may span more or less.
    double first = 0, span = 0;
    Props->GetKeyFrameSpan(first, span);
    // Phase lengths are fractions of the animation's time, so a different span has to scale them.
    // With a baseTime of 2000 and keys spanning 4000 the factor is 0.5.
    const double factor = baseTime > 0 && span > 0 ? double(baseTime) / span : 1.0;
    TextTransformer = CreateTextTransformer(settings, std::isfinite(factor) ? factor : 1.0);
    const size_t n = std::min(size_t(std::max(store->Items.Count(), 0)), store->GlyphImages.size());
    GlyphImages.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        TTxtBmpItem* item = store->Items.Items(int32_t(i));
        const TRef<TImage>& glyph = store->GlyphImages[i];
        // A missing glyph is left out of both the transformer and GlyphImages. DrawGlyphs pairs
        // the two by index, so an entry added to just one would shift all the following glyphs.
        if (!item || !glyph)
            continue;
        TextTransformer->AddGlyph(float(glyph->Params.Width), float(glyph->Params.Height),
                                  item->Pos.X, item->Pos.Y, item->Line, item->Word);
        GlyphImages.push_back(glyph);
    }
    // Called once all glyphs are added.
    TextTransformer->Distribute();
}

void TKovText::SetTextImage(TRef<TImage> image, const UnicodeString& name)
{
    OldImage.Reset();
    Image = std::move(image);
    TextTransformer.Reset();
    GlyphImages.clear();
    GlyphShadows.clear();
    FPerGlyphImage = false;
    // Without a picture the earlier sizes and scale keys stay as they are.
    if (!Image)
        return;
    TTextLines lines;
    TTextParams params = DefaultTextParams;
    bool perGlyph = false;
    // The settings are read back from the name, so name must be the one this image was made from.
    ImageNameToTextParams(name, lines, params, perGlyph);
    FPerGlyphImage = perGlyph;
    TextOrigin = {params.OffsetX, params.OffsetY};
    ImagePixelSize = {Image->Params.Width, Image->Params.Height};
    // The whole picture counts as text unless the store can give the exact text rectangle and line
    // height.
    TextRect = {0, 0, float(ImagePixelSize.Width), float(ImagePixelSize.Height)};
    FontHeight = 0;
    if (auto* store = dynamic_cast<TTextBitmapStore*>(Image->Store()); store && store->VectorText) {
        store->VectorText->GetTextRect(TextRect, store->Params.Scale, float(store->Params.LineSpacing));
        FontHeight = float(store->VectorText->GetLineHeight(store->Params.Scale));
    }
    BuildTextTransformer();
    SourceRect = {0, 0, float(ImagePixelSize.Width), float(ImagePixelSize.Height)};
    FrameSize = {float(ImagePixelSize.Width), float(ImagePixelSize.Height)};
    PictureOffset = {0, 0};
    // The native size is that of the text rectangle, while FrameSize covers the whole picture, so
    // margins around the text do not count in its placement.
    SetNativeSize({RectFWidth(TextRect), RectFHeight(TextRect)});
    // HitTest and DrawContent both use this offset to get from local coordinates to picture
    // pixels, so clicks and drawing stay aligned.
    TextOffset = {TextRect.Left + 1, TextRect.Top + 1};
    // A text that grew or shrank keeps its lines' size on screen: its scale keys follow.
    const double ratio = AppliedParams.SizeRatio;
    if (!KeepKeyScales && Props && ratio != 1 && ratio > 0 && std::isfinite(ratio)) {
        for (int32_t i = 0; i < Props->KeyFrames.Count(); ++i) {
            TKovKeyFrame* k = Props->KeyFrames.Get(i);
            if (!k->KeysGroup(kgScale))
                continue;
            // With a ratio of 2, a key of 50 becomes 100: the text is twice as high, and each line
            // stays as large as before.
            k->SetParam(kpScaleX, float(k->StoredParam(kpScaleX) * ratio));
            k->SetParam(kpScaleY, float(k->StoredParam(kpScaleY) * ratio));
        }
        // The current values came from the old keys, so they are worked out again at the same
        // moment, taken from the slide's start.
        if (TKovSlide* slide = RootSlide())
            Props->CalcAtTime(LastTime - slide->Start, false);
    }
    // The ratio and KeepKeyScales serve one picture only; a ratio left standing would scale the
    // keys a second time.
    AppliedParams.SizeRatio = 1;
    KeepKeyScales = false;
    const TSizeF parent = GetParentSize();
    // Compares proportions: text of 400 x 100 (4) in a parent of 1600 x 900 (1.78) is wider and
    // gets kfmCover, while 100 x 100 (1) gets kfmPlaceInto.
    if (!IsCaption() && NativeSize.Height != 0 && parent.Height != 0)
        FitMode = NativeSize.Width / NativeSize.Height <= parent.Width / parent.Height
                      ? uint8_t(kfmPlaceInto)
                      : uint8_t(kfmCover);
    Changed = 1;
}

// ---- Placement ----

void TKovText::UpdateTextPlacement()
{
    const TSizeF parent = GetParentSize();
    const double th = RectFHeight(TextRect);
    const double sy = GetScaleY(), sx = GetScaleX();
    // Scales the text rectangle to a percentage of the parent's height: 50 percent of 1080 over a
    // rectangle 270 high gives 2. ScaleX follows in the proportion sx / sy, without dividing by an
    // sy near zero.
    const double v = th > 0 ? sy / 100.0 * parent.Height / th : 0;
    ScaleY = std::isfinite(v) ? v : 0;
    if (std::fabs(sy) < 0.0001)
        ScaleX = sx * ScaleY * 0.0001;
    else
        ScaleX = sx * ScaleY / sy;
    if (!std::isfinite(ScaleX))
        ScaleX = 0;
    BuildMatrix();
    const TPointF c = GetCenter();
    const double cx = std::isfinite(c.X) ? c.X : 0, cy = std::isfinite(c.Y) ? c.Y : 0;
    // Centre values run from -100 to 100 across the text: 0 puts the origin at the middle, -100 at
    // the left or top edge, and 100 at the right or bottom edge.
    RectOrigin = {float(-(0.5 + cx * 0.005) * NativeSize.Width),
                  float(-(0.5 + cy * 0.005) * NativeSize.Height)};
    UpdateHidden();
    UpdateRedrawFlag();
    // A moving text animation needs a redraw even when the placement stays the same.
    if (!ChildChanged && TextAnimMoved())
        ChildChanged = 1;
}

void TKovText::CalcPlacement(bool recurse)
{
    if (Rasterize) {
        TKovImage::CalcPlacement(recurse);
        return;
    }
    auto* slide = dynamic_cast<TKovSlide*>(RootOf(this));
    if (slide && slide->Surveying)
        return;
    // The picture comes first, because the placement uses the TextRect and NativeSize it sets.
    LoadImage();
    UpdateTextPlacement();
}

void TKovText::UpdateAtTime(double time, bool playing, bool recurse)
{
    // Stored before the base update, because a picture made during that update works out its keys
    // and animation from LastTime.
    LastTime = time;
    TKovImage::UpdateAtTime(time, playing, recurse);
}

double TKovText::TextAnimProgress() const
{
    if (!Props)
        return -1;
    double first = 0, span = 0;
    Props->GetKeyFrameSpan(first, span);
    if (!(span > 0) || !std::isfinite(span))
        return -1;
    const TKovSlide* slide = RootSlide();
    // The share of the key span that has passed: slide start 10000, first key 500, span 2000 and
    // LastTime 11500 give 0.5. It is not clamped, so times outside the keys give values below 0 or
    // above 1.
    const double p = (LastTime - (slide ? slide->Start : 0) - first) / span;
    return std::isfinite(p) ? p : -1;
}

// 0 is before the entrance, 1 during it, 2 at rest, 3 during the exit and 4 after it. From 0 to 1
// with an entrance of 0.2 and an exit of 0.3, progress 0.1 gives 1, 0.5 gives 2, 0.8 gives 3 and 1
// gives 4. Where the phases overlap, the entrance wins.
uint8_t TKovText::TextAnimState(double p) const
{
    if (!TextTransformer)
        return 0;
    const TTextTransformer& t = *TextTransformer;
    const double len = t.TimeEnd - t.TimeStart;
    const TAnimatePhase& in = t.Phases[0];
    const TAnimatePhase& out = t.Phases[1];
    const bool inOn = in.Active && in.Duration > 0, outOn = out.Active && out.Duration > 0;
    const double inEnd = t.TimeStart + len * in.Duration;
    const double outStart = t.TimeEnd - len * out.Duration;
    if (inOn && p <= t.TimeStart)
        return 0;
    if (outOn && p >= t.TimeEnd)
        return 4;
    if (inOn && p < inEnd)
        return 1;
    if (outOn && p > outStart)
        return 3;
    return 2;
}

bool TKovText::TextAnimMoved() const
{
    if (!TextTransformer)
        return false;
    const double p = TextAnimProgress();
    const uint8_t state = TextAnimState(p);
    // Progress matters only inside the entrance or exit; in the other states the glyphs stand
    // still and passing time calls for no redraw.
    return state != DrawnTextState || ((state == 1 || state == 3) && p != DrawnTextProgress);
}

bool TKovText::IsChanged()
{
    return TKovImage::IsChanged() || TextAnimMoved();
}

void TKovText::StoreDrawnState(bool recurse)
{
    DrawnTextProgress = TextAnimProgress();
    // Derived from the progress just stored, so TextAnimMoved compares against a matching pair.
    DrawnTextState = TextAnimState(DrawnTextProgress);
    TKovImage::StoreDrawnState(recurse);
}

void TKovText::PrepareResources(TDrawer& drawer)
{
    TKovImage::PrepareResources(drawer);
    if (!TextTransformer || !drawer.IsActive())
        return;
    TBitmapDrawParams p;
    GetDrawParams(p);
    for (const TRef<TImage>& glyph : GlyphImages) {
        TBitmapDrawParams gp = p;
        gp.Level = 0;
        gp.Premultiplied = glyph->Params.PixelFormat && glyph->Params.PixelFormat->HasAlpha;
        drawer.PrepareBitmap(glyph.Get(), gp);
    }
}

void TKovText::ApplyExtents(bool apply, bool force, bool changed)
{
    const float w = RenderWidth, h = RenderHeight;
    TKovImage::ApplyExtents(apply, force, changed);
    // The old extents are saved before the base call changes them. A new render size changes the
    // scale a text is drawn at, so it needs a new picture.
    if (apply && !force && (std::fabs(w - RenderWidth) > 0.000001f || std::fabs(h - RenderHeight) > 0.000001f))
        MarkTextChanged();
}

bool TKovText::HitTest(TPointF screen, TPointF& local)
{
    if (!TKovImage::HitTest(screen, local))
        return false;
    if (Rasterize || !Image)
        return true;
    // Only the inked lines count: their rectangles ride on the picture once it is rendered.
    Image->GetBitmap();
    auto* tag = Image->Store()->FindTag<TRectListWrapper>();
    // Without line rectangles the base class's hit on the whole object stands.
    if (!tag)
        return true;
    // Turns the local point into a picture pixel with the same offsets as the anchor in
    // DrawContent: local -90, RectOrigin -100, TextOffset 5 and TextOrigin 0 give 15.
    const double px = local.X - RectOrigin.X + TextOffset.X + TextOrigin.X;
    const double py = local.Y - RectOrigin.Y + TextOffset.Y + TextOrigin.Y;
    return tag->List.Contains(int32_t(std::floor(px)), int32_t(std::floor(py)));
}

// ---- Drawing ----

float TKovText::GetDrawOpacity()
{
    if (IsCaption())
        return OwnerButton->GetOpacity() * GetOpacity() / 100.0f;
    return TKovImage::GetDrawOpacity();
}

void TKovText::GetDrawParams(TBitmapDrawParams& p)
{
    TKovImage::GetDrawParams(p);
    const uint32_t c = StateColor();
    // Splits 0x00RRGGBB into red, green and blue: 0xFF8000 becomes 255, 128, 0.
    p.TintColor[0] = uint8_t(c >> 16);
    p.TintColor[1] = uint8_t(c >> 8);
    p.TintColor[2] = uint8_t(c);
    p.SourceRect = SourceRect;
}

void TKovText::DrawContent(TDrawer& drawer)
{
    if (!Image || GetOpacity() == 0)
        return;
    TBitmapDrawParams p;
    GetDrawParams(p);
    // The picture point that lies on the object's origin; the shadow and the glyphs are placed
    // from the same point.
    const TPointF anchor{TextOffset.X + TextOrigin.X - RectOrigin.X,
                         TextOffset.Y + TextOrigin.Y - RectOrigin.Y};
    if (TextTransformer) {
        DrawGlyphs(drawer, anchor, p);
        return;
    }
    if (FPerGlyphImage)
        return;  // a per-glyph picture's own level is a placeholder
    if (ShadowEnable) {
        // The text picture's silhouette, where the picture is drawn (one local unit a pixel).
        const float w = float(Image->Params.Width), h = float(Image->Params.Height);
        TObjectShadowRequest r;
        r.Picture = {w, h};
        r.Source = Image.Get();
        auto* store = dynamic_cast<TTextBitmapStore*>(Image->Store());
        r.SourceName = store ? store->Name : Image->Params.FileName;
        r.SourceRect = {0, 0, w, h};
        // Steps back from the origin by the anchor along both axes, which gives the picture's top
        // left corner in space.
        r.Corner = AddVec3F(Matrix.Origin, AddVec3F(ScaleVec3F(Matrix.X, -anchor.X),
                                                     ScaleVec3F(Matrix.Y, -anchor.Y)));
        r.AxisX = ScaleVec3F(Matrix.X, w);
        r.AxisY = ScaleVec3F(Matrix.Y, h);
        r.BlurScale = ShadowBlurScale();
        DrawShadow(drawer, r, true);
    }
    drawer.DrawBitmap(Image.Get(), Matrix.Origin, anchor, Matrix.X, Matrix.Y, p);
}

float TKovText::ShadowBlurScale() const
{
    // The blur follows the letters' size: a longer text casts no softer shadow.
    return FontHeight > 0 && std::isfinite(FontHeight) ? FontHeight / 400 * 1.1f : 0;
}

void TKovText::DrawGlyphs(TDrawer& drawer, TPointF origin, const TBitmapDrawParams& params)
{
    DrawOrigin = origin;
    TTextTransformer& t = *TextTransformer;
    // Must come before GlyphParams is read below, as it moves the glyphs to the current progress.
    t.SetTime(float(TextAnimProgress()));
    const TObjectMatrix& m = Matrix;
    auto map = [&m](float x, float y, float z) {
        return TVec3F{m.X.X * x + m.Y.X * y + m.Z.X * z, m.X.Y * x + m.Y.Y * y + m.Z.Y * z,
                      m.X.Z * x + m.Y.Z * y + m.Z.Z * z};
    };
    const size_t n = std::min(GlyphImages.size(), t.GlyphParams.size());
    // The glyph's pivot sits at (X, Y, Z) of the text image; its axes turn with the object.
    auto place = [&](const TGlyphDrawParams& g, TVec3F& o, TVec3F& ax, TVec3F& ay) {
        const TVec3F at = map(g.X - origin.X, g.Y - origin.Y, g.Z);
        o = {m.Origin.X + at.X, m.Origin.Y + at.Y, m.Origin.Z + at.Z};
        ax = map(g.AxisX.X, g.AxisX.Y, g.AxisX.Z);
        ay = map(g.AxisY.X, g.AxisY.Y, g.AxisY.Z);
    };
    if (ShadowEnable) {
        // Every glyph's own soft silhouette first, under all the glyphs, blurred and offset as
        // the whole text's would be.
        GlyphShadows.resize(n);
        auto* store = dynamic_cast<TTextBitmapStore*>(Image->Store());
        const UnicodeString name = store ? store->Name : Image->Params.FileName;
        for (size_t i = 0; i < n; ++i) {
            const TGlyphDrawParams& g = t.GlyphParams[i];
            if (!(g.Opacity > 0))
                continue;
            TImage* glyph = GlyphImages[i].Get();
            const float w = float(glyph->Params.Width), h = float(glyph->Params.Height);
            TVec3F o, ax, ay;
            place(g, o, ax, ay);
            TObjectShadowRequest r;
            r.Picture = {w, h};
            r.Source = glyph;
            // The index keeps the shadows of different glyphs of one text apart by name.
            r.SourceName = name + u"|glyph " + IntToStr(int32_t(i));
            r.SourceUnnamed = true;
            r.SourceRect = {0, 0, w, h};
            // The whole picture's size, not the glyph's, is the base here.
            r.Base = {float(ImagePixelSize.Width), float(ImagePixelSize.Height)};
            r.BlurScale = ShadowBlurScale();
            r.Corner = AddVec3F(o, AddVec3F(ScaleVec3F(ax, -g.PivotX), ScaleVec3F(ay, -g.PivotY)));
            r.AxisX = ScaleVec3F(ax, w);
            r.AxisY = ScaleVec3F(ay, h);
            DrawShadow(drawer, r, true, std::min(g.Opacity, 1.0f), &GlyphShadows[i]);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const TGlyphDrawParams& g = t.GlyphParams[i];
        if (!(g.Opacity > 0))
            continue;
        TImage* glyph = GlyphImages[i].Get();
        TBitmapDrawParams gp = params;
        // Each glyph is a complete picture of its own, so the object's source rectangle, tiling
        // and frame settings must not carry over to it.
        gp.SourceRect = {};
        gp.Level = 0;
        gp.Tiled = 0;
        gp.Columns = gp.Rows = 1;
        gp.Frame = 0;
        gp.Premultiplied = glyph->Params.PixelFormat && glyph->Params.PixelFormat->HasAlpha;
        // The glyph's opacity is capped at 1, so an animation can fade a glyph but not make it
        // stronger than the object.
        gp.Opacity = params.Opacity * std::min(g.Opacity, 1.0f);
        TVec3F o, ax, ay;
        place(g, o, ax, ay);
        drawer.DrawBitmap(glyph, o, {g.PivotX, g.PivotY}, ax, ay, gp);
    }
}

}  // namespace kov
