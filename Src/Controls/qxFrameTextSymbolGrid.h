// qxFrameTextSymbolGrid - the symbol glyph loader: a worker that finds, for each symbol of the
// symbol grid, the font size at which its glyph fills its cell, so that the grid opens at once
// and fills in.
//
// Requests are queued by name (a pending request under the same name is updated in place, so a
// symbol resized twice is measured once, for its latest size); the worker answers them in
// arrival order and hands answers to the main thread in batches through a post box of the
// application's postman: one post per batch, the results callback then takes them all. The
// worker measures with its own measurer (no font state is shared with the main thread).
#pragma once
#include "qxColors.h"
#include "qxMonitors.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kov {

class TAppPostBox;

// One request and, once answered, its answer (in Font.Size).
class TThreadSymbolData : public TRefObject {
public:
    std::string Name;  // UTF-8: the character, ":", the font family
    char16_t Code = 0;
    TFontParams Font;
    int32_t CellWidth = 0, CellHeight = 0;
    int32_t Margin = 0;  // taken off each cell dimension
};

// Measures one character at font: its advance width and the font's line height, in pixels.
// False when it cannot be measured. Called on the worker only.
using TGlyphMeasure =
    std::function<bool(char16_t code, const TFontParams& font, double& advance, double& height)>;
// Makes the worker's own measurer (called on the worker when it starts).
using TGlyphMeasurerFactory = std::function<TGlyphMeasure()>;

// Measuring with the program's font services (taken now, on the calling thread): they keep
// their FreeType faces per thread, so the worker shares no font state with the main thread.
// Measures nothing without font services.
TGlyphMeasurerFactory FontServicesGlyphMeasurer();

// The size at which the character fits a cell of w x h less margin in both directions; 0 (no
// glyph) when the cell less the margin is empty or the character cannot be measured.
float FitGlyphFontSize(char16_t code, const TFontParams& font, int32_t w, int32_t h,
                       int32_t margin, const TGlyphMeasure& measure);

class TSymbolInitThread : public TActiveMonitor {
public:
    TSymbolInitThread(int32_t messageCode, TAppPostBox* box, TGlyphMeasurerFactory measurer);
    void Dispose() override;

    void QueueGlyphRequest(const std::string& name, char16_t code, const TFontParams& font,
                           int32_t w, int32_t h, int32_t margin);
    // Moves every answer to list; their number.
    int32_t TakeSymbolResults(std::vector<TRef<TThreadSymbolData>>& list);
    // Requests waiting for the worker (for tests).
    int32_t PendingCount();

    void Execute();

private:
    int32_t FMessageCode = 0;
    TAppPostBox* FBox = nullptr;  // counted
    TGlyphMeasurerFactory FMeasurerFactory;
    std::deque<TRef<TThreadSymbolData>> FPending;  // arrival order
    std::unordered_map<std::string, TThreadSymbolData*> FPendingIndex;
    std::vector<TRef<TThreadSymbolData>> FDone;
};

// Owns one worker, started at creation. resultsArrived runs on the main thread once per batch
// of answers (take them with TakeSymbolResults); it is never called after the loader is freed.
class TThreadSymbolLoader : public TRefObject {
public:
    TThreadSymbolLoader(int32_t messageCode, std::function<void()> resultsArrived,
                        TGlyphMeasurerFactory measurer);
    // On the main thread: closes the post box first (batches already posted are dropped),
    // then stops the worker and waits for it; requests left are freed unanswered.
    void Dispose() override;

    void QueueGlyphRequest(const std::string& name, char16_t code, const TFontParams& font,
                           int32_t w, int32_t h, int32_t margin);
    int32_t TakeSymbolResults(std::vector<TRef<TThreadSymbolData>>& list);
    TSymbolInitThread* Worker() const { return FWorker.Get(); }

private:
    void Delivered(int32_t code, TRefObject*& item);
    std::function<void()> FResultsArrived;
    TAppPostBox* FBox = nullptr;  // counted
    TRef<TSymbolInitThread> FWorker;
};

}  // namespace kov
