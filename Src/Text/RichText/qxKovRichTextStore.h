// qxKovRichTextStore - the rich-text store of slides: lays out with the widths and metrics the
// editor stored, and renders every run into its own anti-aliased image through the glyph cache
// and the text producer, at the scale that maps the stored layout to the pixels on screen.
// Also the duration texts of the object editor's property list.
//
// Not a measuring store: widths come from the JSON form (storesize), never from fonts. A store
// is built, laid out and rendered on one thread and handed over afterwards; only Cancelled is
// written by another thread (a newer render replacing this one).
#pragma once
#include "RichTextStore.h"
#include "Dev3DMath.h"
#include "qxColors.h"
#include "qyTypes.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kov {
class TImage;
class TTextProducer;
}  // namespace kov

namespace kov::RichTextStore {

class TKovTextStore;

class TKovTextRun : public TTextRun {
public:
    // Takes over one reference of style.
    TKovTextRun(TKovTextStore* owner, TTextStyle* style);

    TKovTextStore* OwnerStore = nullptr;  // not counted
    int32_t X = 0;
    int32_t LineIndex = 0;
    TRef<TImage> Image;  // nothing until rendered
    // How far the image reaches left of the pen and above the baseline, whole pixels plus one.
    float LeftExtent = 0, TopExtent = 0;

    void Dispose() override;
    // Any change needs a new image.
    void Changed(TTextBlock* block) override;
    void SetPlacement(int32_t x, int32_t line) override;
    TRunPlacement GetPlacement() const override;
    // Never measured here: widths are the stored ones.
    int32_t Measure(int32_t start, int32_t count) override;
};

// What ForEachRun hands the callback with each run: its block and its line, whose Baseline has
// the block's Top added.
struct TRunContext {
    TTextBlock* Block = nullptr;
    TTextBlockLine Line;
};

// Setting cancel ends the walk.
using TRunCallback = std::function<void(TKovTextRun* run, const TRunContext& context,
                                        bool& cancel)>;

class TKovTextStore : public TTextStore {
public:
    TKovTextStore();

    double PixelFactor = 1;  // 96 / the screen's pixels per inch
    double Scale = 1;        // rendered pixels per layout unit
    TPointF Phase{0, 0};     // sub-pixel phase of the object on screen
    TFontParams RenderFont;
    TRef<TTextProducer> Producer;
    // Set by another thread to stop rendering at the next run.
    std::atomic<bool> Cancelled{false};

    void Dispose() override;
    TTextRun* CreateRun(TTextStyle* style) override;

    // A new scale frees every run image; the same scale keeps them.
    void SetScale(double scale);
    void FreeRunImages();
    void ForEachRun(const TRunCallback& callback);
    // The pen position of the run's baseline start in rendered pixels.
    TPointF RunPixelOrigin(const TKovTextRun* run, const TRunContext& context) const;
    // Renders a run that has no image yet; a run whose size no text image can hold, or whose
    // font gives no outlines, stays without image.
    void RenderRun(TKovTextRun* run, const TRunContext& context, bool& cancel);
    void RenderAllRuns();
};

// Milliseconds of a duration text ("90", "1:30", "1:30.5", "-5", days:hours:minutes:seconds);
// 0 for invalid text.
int64_t ParseDurationText(std::string_view text);
// "m:ss.zzz" below an hour, "h:mm:ss.zzz" from an hour; a negative duration gets a leading '-'.
std::string FormatDurationText(int64_t ms);

}  // namespace kov::RichTextStore
