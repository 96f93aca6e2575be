// qxScrollBoxTimeLine - the time ruler above a scrolled track list: tick marks at the levels of
// minutes down to milliseconds, each drawn only when its ticks are far enough apart, labelled
// where the labels fit, following the box's horizontal scroll.
//
// Times are milliseconds, Scale pixels per millisecond. The tick computation is a pure function
// over a geometry record (RulerPass) so its marks and labels can be checked without painting.
// Main thread only; the ruler lives in the box's top panel and dies with the control tree.
#pragma once
#include "Dev3DMath.h"
#include "qxFrameControls.h"
#include "qxColors.h"
#include "qxTextCache.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameScrollBox;

// What one paint of the ruler sees.
struct TRulerGeometry {
    double Scale = 0;          // pixels per millisecond
    int32_t Offset = 0;        // scrolled-away pixels (minus the content's left)
    int32_t Width = 0;         // of the ruler
    int32_t Height = 0;        // of the ruler
    int32_t ContentWidth = 0;  // of the scrolled content
    int32_t ShortLabelWidth = 0;  // "00:00" plus 5
    int32_t LongLabelWidth = 0;   // "00:00.000" plus 5
    int32_t LabelGap = 0;
    int32_t LineWidth = 0;
};

// Label fonts of the ruler: minutes, seconds (dimmer), below a second (fainter).
enum : int32_t { rfNone = -1, rfLabel = 0, rfDim = 1, rfFaint = 2 };

struct TRulerMark {
    int32_t X = 0;
    int32_t Length = 0;   // up from Bottom
    int32_t Bottom = 0;
    uint8_t Alpha = 0;    // of the ruler's line colour
};

struct TRulerLabel {
    UnicodeString Text;
    int32_t Left = 0, Top = 0;
    int32_t Font = rfLabel;
};

struct TRulerPass {
    std::vector<TRulerMark> Marks;
    std::vector<TRulerLabel> Labels;
};

// Width and height of a label text in a ruler font.
using TRulerMeasure = std::function<TSize(const UnicodeString& text, int32_t font)>;

// One tick level (step ms, ticks length pixels up from bottom, alpha of the line colour, labels
// in font or none): 0 when no tick was drawn or the level is too dense (under 3 pixels), 2
// when its labels fit, else 1.
int32_t RulerTicks(TRulerPass& pass, const TRulerGeometry& g, int32_t step, int32_t length,
                   int32_t bottom, uint8_t alpha, int32_t font, const TRulerMeasure& measure);
// Every level of one paint, in painting order; lineAlpha is the line colour's own alpha.
void RulerPass(TRulerPass& pass, const TRulerGeometry& g, uint8_t lineAlpha,
               const TRulerMeasure& measure);

class TScrollBoxTimeLine : public TFrameControl {
public:
    // On a new child frame of box's top panel; box must be given (assertion).
    explicit TScrollBoxTimeLine(TFrameScrollBox* box);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void RefreshStyle() override;

    void SetScale(double scale);
    void SetLine(int32_t width, TColor32 color);
    void SetTopMargin(int32_t value);
    void FitHeight();
    TRulerGeometry Geometry();

    TFrameScrollBox* ScrollBox;
    double Scale = 0;
    int32_t ShortLabelWidth = 0;
    int32_t LongLabelWidth = 0;
    int32_t TopMargin = 7;
    int32_t LineWidth = 1;
    TColor32 LineColor = 0xFF808080;
    TTextCache TextCache;
    TColor32 BackColor = 0;
    int32_t LabelGap = 1;

private:
    TFontParams LabelFont(int32_t font);
};

// The time cursor: a vertical line of sub-pixel width and position, never a mouse target.
class TTimeLineTrack : public TFrameControl {
public:
    TTimeLineTrack(TDrawFrame* frame, float width);
    // Centres the line on x (y and height whole pixels).
    void PlaceAt(float x, int32_t y, int32_t height);
    void SetLineRect(const TRectF& r);
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;

    TRectF LineRect{};
    TRect LineBounds{};
    float LineWidth = 1;
    TColor32 Color = 0xFFFF0000;
};

}  // namespace kov
