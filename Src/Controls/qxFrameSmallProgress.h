// qxFrameSmallProgress - a compact horizontal progress bar with its percentage printed across
// it, filled to an eighth of a pixel: the partly covered column is a faded copy of the fill and
// the label changes colour exactly at the fill edge.
//
// All bars of one style set share one TSmallProgressTheme: the nine-patch sources of the empty
// and filled parts and a cache of their renderings per bar size, kept while a bar of that size
// uses them. Main thread only, like every control.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qxNinePatchUtils.h"
#include "qxTextElement.h"
#include <cstdint>
#include <map>
#include <vector>

namespace kov {

class TImage;
class TTextElement;

// One size's renderings; Id 0 is the empty entry (no images).
struct TProgressImages {
    int32_t Id = 0;
    TRef<TImage> Filled, Empty;
};

class TSmallProgressTheme : public TRefObject {
public:
    // Cuts the two built-in sources into nine-patches (margins 1, 2, 1, 2).
    TSmallProgressTheme();
    void Dispose() override;

    // The renderings for a w x h bar (made when no bar of that size holds them), counted;
    // the empty entry for a side below 1.
    TProgressImages AcquireImages(int32_t w, int32_t h);
    // Empties entry; the renderings go when no bar uses them any more. Id 0 does nothing.
    void ReleaseImages(TProgressImages& entry);
    // The bars using the renderings of a size (0 when none).
    int32_t UseCount(int32_t w, int32_t h) const;

    struct TCacheEntry {
        int32_t Id = 0;
        TRef<TImage> Filled, Empty;
        int32_t UseCount = 0;
    };
    std::vector<TCacheEntry> Cache;
    std::map<UnicodeString, int32_t> CacheIndex;  // "w,h" to the entry's index
    TNinePatchList EmptyPatches, FilledPatches;
    TFColor EmptyTextColour = MakeColor3(0, 0, 0);
    TFColor FilledTextColour = MakeColor3(255, 255, 255);
    int32_t InsetLeft = 1, InsetRight = 1;
    const class TControlStyles* Styles = nullptr;  // the style set it serves; not counted
    uint64_t StylesSerial = 0;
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
    // The label's colour over the partly covered column r eighths in (0 < r < 8).
    TFColor EdgeTextColour(int32_t r) const;

    TRef<TSmallProgressTheme> Theme;
    TProgressImages Images;
    TRef<TImage> EdgeColumn;
    float Percent = 0;
    int32_t Tenths = 0;
    uint8_t PerMille = 0;
    UnicodeString Caption;
    uint8_t NoHitTest = 0;
    uint8_t WholePercent = 0;

private:
    TRef<TTextElement> FLabel[3];  // in the empty, the filled and the edge colour
    int32_t FEdgeEighths = -1;     // what FLabel[2] was made for
};

// A bar on frame with the shared theme of the nearest control's style set (assertion when the
// frame has no control with a style set above it).
TFrameSmallProgress* CreateSmallProgress(TDrawFrame* frame);

}  // namespace kov
