// qxKovButton - the button object.
#include "qxKovButton.h"
#include "KovDocBoxKeys.h"
#include "ObjectsSeam.h"
#include "qxKovSlideHost.h"
#include "qxKovText.h"
#include "qxIni.h"
#include "qxImage.h"
#include "qxStream.h"
#include "qxCaseFolding.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>

namespace kov {


namespace {

const UnicodeString kCustomButtonPrefix = u"CustomBtn:";

// A number of the button's block: def when missing, unreadable, not finite or beyond +-1e9.
float ReadFloat(TKovObjectProps* props, const TDocFloatKey& key, float def)
{
    const double v = TIniItem::GetFloat(FindDocKey(props->Node, key), def);
    return std::isfinite(v) && std::fabs(v) < 1e9 ? float(v) : def;
}

int32_t RoundInt(double v)
{
    return int32_t(std::clamp(std::round(v), -1e9, 1e9));
}

}  // namespace

void TKovButton::Dispose()
{
    for (TRef<TImage>* face : {&NormalImage, &HoverImage, &ClickImage})
        face->Reset();
    if (Caption && Caption->OwnerButton == this)
        Caption->OwnerButton = nullptr;
    Caption = nullptr;
    TKovImage::Dispose();
}

void TKovButton::InitDefaults(bool creating)
{
    TKovImage::InitDefaults(creating);
    ButtonState = 0;
    BtnOpacity = 100;
    TxtOpacity = 100;
}

// ---- Theme ----

void TKovButton::SetTheme(const UnicodeString& theme)
{
    if (SameText(theme, Theme) && (!theme.empty() || !Theme.empty()))
        return;
    Theme = theme;
    ApplyTheme();
}

void TKovButton::ApplyTheme()
{
    TKovSlideHost* host = GetSlideHost();
    TButtonTheme info;
    bool read = false;
    if (Theme.compare(0, kCustomButtonPrefix.size(), kCustomButtonPrefix) == 0) {
        // A custom button describes itself: no theme file.
        const auto& readTheme = ObjectsSeam().Get().ReadButtonTheme;
        read = readTheme && readTheme(nullptr, Theme.substr(kCustomButtonPrefix.size()), info);
    } else if (host) {
        const UnicodeString sep = host->BasePath.empty() || host->BasePath[0] != u'/' ? u"\\" : u"/";
        // Theme names written on either system: one separator throughout.
        auto themeFile = [&](const UnicodeString& theme) {
            UnicodeString name = theme + sep + u"btn.ini";
            std::replace(name.begin(), name.end(), sep[0] == u'/' ? u'\\' : u'/', sep[0]);
            return host->BasePath + name;
        };
        // A theme that is not installed: the shipped default theme, whose folder is "aqua".
        TRef<TStream> s = host->OpenStream(themeFile(Theme));
        if (!s) {
            s = host->OpenStream(themeFile(u"aqua"));
            if (s)
                Theme = u"aqua";
        }
        if (!s)
            return;  // neither the theme nor the fallback: the button keeps its look
        const auto& readTheme = ObjectsSeam().Get().ReadButtonTheme;
        read = readTheme && readTheme(s.Get(), UnicodeString(), info);
    }
    if (read) {
        ThemeInfo = info;
        FaceWidth = info.FaceWidth;
        FaceHeight = info.FaceHeight;
        Filtering = info.Filtering;
        if (!Image) {
            BtnOffsetX = 100;
            SetCaptionMargin(info.CaptionMargin);
            BtnMinWidth = info.MinWidth;
        }
        if (Caption) {
            Caption->SetTextColor(info.TextColor);
            Caption->SetTextColorHover(info.TextColor);
            Caption->SetTextColorClick(info.TextColor);
            Caption->DisplayTextColor = Caption->DisplayHoverColor = Caption->DisplayClickColor =
                info.TextColor;
        }
    }
    FaceDirty = true;
    Changed = 1;
    OldImage = std::move(Image);
    for (TRef<TImage>* face : {&NormalImage, &HoverImage, &ClickImage})
        face->Reset();
}

void TKovButton::SetHue(int32_t v)
{
    if (Hue != v) {
        Hue = v;
        FaceDirty = true;
        Changed = 1;
    }
}

void TKovButton::SetSaturation(int32_t v)
{
    if (Saturation != v) {
        Saturation = v;
        FaceDirty = true;
        Changed = 1;
    }
}

void TKovButton::SetLightness(int32_t v)
{
    if (Lightness != v) {
        Lightness = v;
        FaceDirty = true;
        Changed = 1;
    }
}

void TKovButton::SetBtnOpacity(float v)
{
    if (BtnOpacity != v) {
        BtnOpacity = v;
        Changed = 1;
    }
}

void TKovButton::SetTxtOpacity(float v)
{
    if (TxtOpacity != v) {
        TxtOpacity = v;
        Changed = 1;
    }
}

void TKovButton::SetBtnOffsetX(float v)
{
    if (BtnOffsetX != v) {
        BtnOffsetX = v;
        Changed = 1;
    }
}

void TKovButton::SetBtnMinWidth(float v)
{
    if (BtnMinWidth != v) {
        BtnMinWidth = v;
        Changed = 1;
    }
}

// A caption keyframe holds the margin as its scale. A caption without keyframes, or with
// several, has nowhere else to keep it: the first keyframe holds it, none gives margin 0.
void TKovButton::SetCaptionMargin(float m)
{
    if (!Caption || !Caption->Props)
        return;
    TKovKeyFrame* k = Caption->Props->KeyFrames.Get(0);
    if (!k || !std::isfinite(m))
        return;
    const float s = 100 - m;
    if (k->StoredParam(kpScaleX) != s) {
        k->SetParam(kpScaleX, s);
        k->SetParam(kpScaleY, s);
    }
}

float TKovButton::GetCaptionMargin() const
{
    if (!Caption || !Caption->Props)
        return 0;
    const TKovKeyFrame* k = Caption->Props->KeyFrames.Get(0);
    return k ? 100 - k->StoredParam(kpScaleX) : 0;
}

void TKovButton::UpdateFaceWidth(double ratio)
{
    if (!Caption || FaceHeight == 0 || !std::isfinite(ratio))
        return;
    const double H = FaceHeight;
    const double m = GetCaptionMargin();
    const int32_t minimum = RoundInt(H * BtnMinWidth / 100);
    const double c = H - RoundInt(H * m / 100);
    const int32_t w = RoundInt(H * BtnOffsetX / 100 + c * ratio);
    FaceWidth = std::min(std::max({w, minimum, FaceHeight}), kMaxGeneratedSide);
    FaceDirty = FaceDirty || (Image && Image->Params.Width != FaceWidth);
}

UnicodeString TKovButton::FaceName(uint8_t state) const
{
    return u"Button: " + IntToStr(state) + u":" + IntToStr(FaceWidth) + u":" + IntToStr(Hue) +
           u":" + IntToStr(Saturation) + u":" + IntToStr(Lightness) + u":" + Theme;
}

// ---- State and face ----

void TKovButton::SetButtonState(uint8_t state)
{
    if (Caption)
        Caption->SetButtonState(state);
    if (ButtonState == state)
        return;
    ButtonState = state;
    FaceDirty = true;
    ChildChanged = 1;
    LoadImage();
}

void TKovButton::LoadImage()
{
    if (Caption) {
        double ratio = 0;
        if (Caption->Image && Caption->MeasuredSize.Height > 0)
            ratio = Caption->MeasuredSize.Width / Caption->MeasuredSize.Height;
        else {
            const TSizeF s = Caption->MeasureText();
            ratio = s.Height > 0 ? s.Width / s.Height : 0;
        }
        UpdateFaceWidth(ratio);
    }
    if (Image && !FaceDirty)
        return;
    TRef<TImage> face;
    if (ButtonState == 1 && HoverImage)
        face = HoverImage;
    else if (ButtonState == 2 && ClickImage)
        face = ClickImage;
    else if (ButtonState == 0 && NormalImage)
        face = NormalImage;
    if (face && face->Params.Width != FaceWidth)
        face.Reset();  // a face of another width is stale
    if (!face) {
        TKovSlideHost* host = GetSlideHost();
        if (host && FaceWidth > 0)
            face = host->LoadImage(FaceName(ButtonState));
        ImageChanged = true;
    }
    OldImage.Reset();
    Image = face;
    Changed = 1;
    if (Image) {
        ImagePixelSize = {Image->Params.Width, Image->Params.Height};
        SetNativeSize({float(ImagePixelSize.Width), float(ImagePixelSize.Height)});
        SourceRect = {0, 0, float(ImagePixelSize.Width), float(ImagePixelSize.Height)};
    }
    FrameSize = NativeSize;
    PictureOffset = {0, 0};
    FaceDirty = false;
}

void TKovButton::PrepareResources(TDrawer& drawer)
{
    SetButtonState(1);
    LoadImage();
    HoverImage = Image;
    PrepareTexture(drawer);
    SetButtonState(2);
    LoadImage();
    ClickImage = Image;
    PrepareTexture(drawer);
    SetButtonState(0);
    TKovImage::PrepareResources(drawer);
    NormalImage = Image;
}

float TKovButton::GetDrawOpacity()
{
    return GetOpacity() * BtnOpacity / 100;
}

void TKovButton::UpdateAtTime(double time, bool playing, bool recurse)
{
    LastTime = time;
    TKovImage::UpdateAtTime(time, playing, recurse);
}

void TKovButton::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    OldImage = std::move(Image);
    Changed = 1;
    SetTheme(ReadDoc(props->Node, DocKey::ButtonTheme));
    SetBtnOpacity(ReadFloat(props, DocKey::ButtonOpacity, float(DocKey::ButtonOpacity.Default)));
    SetTxtOpacity(
        ReadFloat(props, DocKey::ButtonTextOpacity, float(DocKey::ButtonTextOpacity.Default)));
    SetHue(ReadDoc(props->Node, DocKey::ButtonHue));
    SetSaturation(ReadDoc(props->Node, DocKey::ButtonSaturation));
    SetLightness(ReadDoc(props->Node, DocKey::ButtonLightness));
    TKovImage::LoadFromNode(props, reuse);
    // Missing, the least width stays the one the theme gave.
    SetBtnMinWidth(ReadFloat(props, DocKey::ButtonMinWidth, BtnMinWidth));
    SetBtnOffsetX(ReadFloat(props, DocKey::ButtonOffsetX, float(DocKey::ButtonOffsetX.Default)));
    MipLodBias = 0;
}

// ---- Placement ----

void TKovButton::CalcPlacement(bool recurse)
{
    LoadImage();
    const TSizeF parent = GetParentSize();
    const double nh = NativeSize.Height;
    const double f = nh > 0 ? parent.Height / nh : 0;
    ScaleX = std::isfinite(f) ? GetScaleX() * f * 0.01 : 0;
    ScaleY = std::isfinite(f) ? GetScaleY() * f * 0.01 : 0;
    if (!std::isfinite(ScaleX))
        ScaleX = 0;
    if (!std::isfinite(ScaleY))
        ScaleY = 0;
    BuildMatrix();
    const TPointF c = GetCenter();
    const double cx = std::isfinite(c.X) ? c.X : 0, cy = std::isfinite(c.Y) ? c.Y : 0;
    RectOrigin = {float(-(0.5 + cx * 0.005) * NativeSize.Width),
                  float(-(0.5 + cy * 0.005) * NativeSize.Height)};
    if (Image && RenderWidth > 0 && RenderHeight > 0) {
        TKovSlideHost* host = GetSlideHost();
        const double rf = host ? host->ResolutionFactor : 1.0;
        const double w = std::max(1.0, std::round(RenderWidth * rf));
        const double h = std::max(1.0, std::round(RenderHeight * rf));
        MipLevel = (w < 2147483647.0 && h < 2147483647.0 && ImagePixelSize.Width > 0 &&
                    ImagePixelSize.Height > 0)
                       ? CalcMipLevel(ImagePixelSize, int32_t(w), int32_t(h))
                       : 0;
    }
    if (NativeSize.Height > 0 && parent.Height > 0)
        FitMode = NativeSize.Width / NativeSize.Height <= parent.Width / parent.Height
                      ? uint8_t(kfmPlaceInto)
                      : uint8_t(kfmCover);
    UpdateHidden();
    UpdateRedrawFlag();
    if (recurse)
        for (int32_t i = 0; i < GetChildCount(); ++i)
            GetChild(i)->CalcPlacement(true);
}

}  // namespace kov
