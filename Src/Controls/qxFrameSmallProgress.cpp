// qxFrameSmallProgress - the small progress bar.
#include "qxFrameSmallProgress.h"
#include "qxControlStyles.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cmath>
#include <map>

namespace kov {

namespace {

// One theme per style set, made on first use.
std::map<const TControlStyles*, TRef<TSmallProgressTheme>>& ProgressThemes()
{
    static std::map<const TControlStyles*, TRef<TSmallProgressTheme>> themes;
    return themes;
}

}  // namespace

TFrameSmallProgress::TFrameSmallProgress(TDrawFrame* frame, TSmallProgressTheme* theme)
    : TFrameControl(frame)
{
    KOV_ASSERT_MSG(theme, "TFrameSmallProgress: no theme");
    Theme = TRef<TSmallProgressTheme>::Share(theme);
    UpdateLabel(false);
}

void TFrameSmallProgress::Dispose()
{
    for (auto& l : FLabel)
        l = nullptr;
    TFrameControl::Dispose();
    Theme = nullptr;
}

UnicodeString TFrameSmallProgress::LabelText() const
{
    if (!Caption.empty())
        return Caption;
    std::string text;
    if (PerMille)
        text = std::to_string(Tenths) + "\u2030";
    else if (WholePercent || Tenths == 0 || Tenths == 1000)
        text = std::to_string(Tenths / 10) + "%";
    else
        text = std::to_string(Tenths / 10) + "." + std::to_string(Tenths % 10) + "%";
    UnicodeString out;
    for (char c : text)
        out += char16_t(uint8_t(c));
    if (PerMille)  // the UTF-8 bytes of the per-mille sign above became three units
        out = out.substr(0, out.size() - 3) + u"\u2030";
    return out;
}

void TFrameSmallProgress::UpdateLabel(bool invalidate)
{
    for (auto& l : FLabel)
        l = nullptr;
    if (Frame()) {
        TFontParams font;
        GetFont(font);
        const UnicodeString text = LabelText();
        const TFColor colours[2] = {Theme->EmptyTextColour, Theme->FilledTextColour};
        for (int i = 0; i < 2; ++i) {
            font.Colors.Color = colours[i];
            font.Colors.Mode = 0;
            FLabel[i] = Frame()->CreateTextElement(text, 1, int32_t(text.size()), font, 0);
        }
    }
    if (invalidate && Frame())
        Frame()->Invalidate();
}

int32_t TFrameSmallProgress::GetFillEighths() const
{
    const int64_t a = int64_t(Width() - Theme->InsetLeft - Theme->InsetRight) * 8;
    const int64_t b = std::llround(double(a) * Percent * 0.01);
    if (b <= 0)
        return 0;
    if (b < a)
        return int32_t(b + Theme->InsetLeft * 8);
    return Width() * 8;
}

void TFrameSmallProgress::SetPercent(float value)
{
    if (std::isnan(value))
        value = 0;
    value = std::clamp(value, 0.f, 100.f);
    if (value == Percent)
        return;
    const int32_t oldFill = GetFillEighths();
    Percent = value;
    const int32_t tenths = int32_t(std::nearbyint(double(value) * 10));
    if (tenths != Tenths) {
        Tenths = tenths;
        UpdateLabel(true);
    }
    if (GetFillEighths() != oldFill && Frame())
        Frame()->Invalidate();
    Change(nullptr);
}

void TFrameSmallProgress::Resize()
{
    if (Frame())
        Frame()->Invalidate();
    TFrameControl::Resize();
}

void TFrameSmallProgress::FontChanged(bool& descend)
{
    UpdateLabel(true);
    TFrameControl::FontChanged(descend);
}

int32_t TFrameSmallProgress::HitTest(int32_t x, int32_t y)
{
    return NoHitTest ? 0 : TFrameControl::HitTest(x, y);
}

void TFrameSmallProgress::Paint(TDrawSurfaceEx* surface)
{
    const int32_t w = Width(), h = Height();
    if (w < 1 || h < 1)
        return;
    const int32_t f = GetFillEighths(), b = f / 8, r = f % 8;
    surface->FillRect({0, 0, w, h}, Theme->EmptyFrame);
    surface->FillRect({1, 1, std::max(1, w - 1), std::max(1, h - 1)}, Theme->EmptyColor);
    if (b > 0)
        surface->FillRect({0, 0, b, h}, Theme->FilledColor);
    if (r > 0) {
        const uint32_t alpha = ((Theme->FilledColor >> 24) * uint32_t(r)) / 8;
        surface->FillRect({b, 0, b + 1, h}, (Theme->FilledColor & 0xFFFFFF) | alpha << 24);
    }
    if (!FLabel[0])
        return;
    const int32_t tx = (w - FLabel[0]->GetWidth()) / 2;
    const int32_t ty = (h - FLabel[0]->GetMetrics().Height + 1) / 2;
    surface->DrawText(FLabel[1].Get(), {tx, ty}, {0, 0, b, h});
    const int32_t restFrom = r > 0 ? b + 1 : b;
    surface->DrawText(FLabel[0].Get(), {tx, ty}, {restFrom, 0, w, h});
}

TFrameSmallProgress* CreateSmallProgress(TDrawFrame* frame)
{
    TControlStyles* styles = TFrameControl::GetFrameStyles(frame);
    KOV_ASSERT_MSG(styles, "CreateSmallProgress: no style set above the frame");
    TRef<TSmallProgressTheme>& theme = ProgressThemes()[styles];
    if (!theme)
        theme = New<TSmallProgressTheme>();
    auto* bar = new TFrameSmallProgress(frame, theme.Get());
    if (bar->Parent())
        Free(bar);  // the parent holds it
    return bar;
}

}  // namespace kov
