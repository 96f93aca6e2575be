// qxFrameSmallProgress - a compact horizontal progress bar with its percentage printed across
// it, filled to an eighth of a pixel: the partly covered column is a faded copy of the fill and
// the label changes colour exactly at the fill edge.
//
// All bars of one style set share one TSmallProgressTheme (colours and insets). Main thread
// only, like every control.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qxTextElement.h"
#include <cstdint>

namespace kov {

class TTextElement;

class TSmallProgressTheme : public TRefObject {
public:
    TColor32 EmptyColor = 0xFFE6E6E6;
    TColor32 EmptyFrame = 0xFFA0A0A0;
    TColor32 FilledColor = 0xFF2F7FD8;
    TFColor EmptyTextColour = MakeColor3(0, 0, 0);
    TFColor FilledTextColour = MakeColor3(255, 255, 255);
    int32_t InsetLeft = 1, InsetRight = 1;
};

class TFrameSmallProgress : public TFrameControl {
public:
    // theme must not be nil (assertion); the bar holds a reference of its own.
    TFrameSmallProgress(TDrawFrame* frame, TSmallProgressTheme* theme);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void FontChanged(bool& descend) override;
    int32_t HitTest(int32_t x, int32_t y) override;

    // Clamped to 0..100 (NaN reads as 0); fires fcChange when the value changed.
    void SetPercent(float value);
    void UpdateLabel(bool invalidate);
    // The fill edge in eighths of a pixel.
    int32_t GetFillEighths() const;
    UnicodeString LabelText() const;

    TRef<TSmallProgressTheme> Theme;
    float Percent = 0;
    int32_t Tenths = 0;
    uint8_t PerMille = 0;
    UnicodeString Caption;
    uint8_t NoHitTest = 0;
    uint8_t WholePercent = 0;

private:
    TRef<TTextElement> FLabel[2];  // in the empty and the filled colour
};

// A bar on frame with the shared theme of the nearest control's style set (assertion when the
// frame has no control with a style set above it).
TFrameSmallProgress* CreateSmallProgress(TDrawFrame* frame);

}  // namespace kov
