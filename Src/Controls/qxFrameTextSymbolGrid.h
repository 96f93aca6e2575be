// qxFrameTextSymbolGrid - the symbol grid (a popup under a tool button that lets the user pick a
// character of the Webdings and Wingdings symbol fonts: categories on the left, a zoomable grid
// of symbols on the right, a zoom slider and "Add" and "Cancel" below) and its glyph loader: a
// worker that finds, for each symbol, the font size at which its glyph fills its cell, so that
// the grid opens at once and fills in.
//
// The symbol table is one in-memory INI document for the whole program (never written to a
// file): a section per font family, a key per category listing code-point runs, and the zoom
// ("scale") and last category ("selected") at the top. A family the system lacks, or that is
// not a symbol font, contributes nothing. Controls and table live on the main thread.
//
// Requests are queued by name (a pending request under the same name is updated in place, so a
// symbol resized twice is measured once, for its latest size); the worker answers them in
// arrival order and hands answers to the main thread in batches through a post box of the
// application's postman: one post per batch, the results callback then takes them all. The
// worker measures with its own measurer (no font state is shared with the main thread).
#pragma once
#include "ControlsSeam.h"
#include "qxColors.h"
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "qxTextElement.h"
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
class TFrameButton;
class TFrameCaption;
class TFrameListBox;
class TFrameListView;
class TFrameMediaTracker;
class TFrameSpeedButton;
class TFrameSymbolGrid;
class TIniFile;
class TPopupForm;

// One request and, once answered, its answer (in Font.Size).
class TThreadSymbolData : public TRefObject {
public:
    std::string Name;  // UTF-8: the character, ":", the font family
    char16_t Code = 0;
    TFontParams Font;
    int32_t CellWidth = 0, CellHeight = 0;
    int32_t Margin = 0;  // taken off each cell dimension
};

// TGlyphMeasure and TGlyphMeasurerFactory: ControlsSeam.h.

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

// ---- the symbol grid ----

// The program's symbol table, built on first use (BuildSymbolTable); nil before.
TIniFile* SymbolTable();
TIniFile* BuildSymbolTable();
// Drops the table (at the end of the program; tests start afresh with it).
void FreeSymbolTable();
// The zoom slider position kept in the table ("scale"), 0.5 when missing.
double GetSymbolScale();

// One symbol of the grid: a caption showing the character, centred, once its font size is known.
class TFrameSymbolItem : public TFrameControl {
public:
    explicit TFrameSymbolItem(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;

    // Shows the glyph in font (fitted to the item's present size) and centres it.
    void SetSymbolGlyph(const TFontParams& font);
    // Drops the glyph (a new code or font follows).
    void DropGlyph();
    // True when it asked the loader; without a request callback the size is computed now.
    bool RequestGlyph();
    // The glyph cannot be sized at the present size: not asked for again until it changes.
    void GlyphFailed();
    // The character and the font family of a symbol name ("character:family").
    static char16_t CodeOfName(const UnicodeString& name);
    static UnicodeString FontOfName(const UnicodeString& name);

    TFrameCaption* Glyph = nullptr;  // a child; nil until the font size is known
    char16_t Code = 0;
    std::function<void(TFrameSymbolItem* item)> OnRequest;
    int32_t GlyphWidth = 0, GlyphHeight = 0;  // the item's size when the glyph was fitted
    int32_t FailedWidth = -1, FailedHeight = -1;  // the size its glyph could not be sized at
    // The size it last asked the loader at: its answer is on the way, so no second request.
    int32_t RequestedWidth = -1, RequestedHeight = -1;
    TFontParams Font;
};

class TFrameSymbolGrid : public TFramePanel {
public:
    explicit TFrameSymbolGrid(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;

    // The symbol to focus once filled; fills the categories (the stored one active).
    bool Preselect(char16_t code, const UnicodeString& font);
    // The focused symbol's character (0 for none) and font family.
    char16_t GetSymbolCode();
    UnicodeString GetSymbolFont();
    void FillCategories(const UnicodeString& wanted);
    void FillSymbols();
    void ApplySymbolZoom();
    void ChooseSymbol();
    // The loader's answers reach the items still of the size they asked with.
    void SymbolResultsArrived();
    // Asks for the glyph of the first item without one, nearest the visible part first.
    void RequestVisibleGlyphs();
    // The request callback of the items.
    void RequestSymbolGlyph(TFrameSymbolItem* item);
    // Stops the loader (the grid's popup is closing).
    void FreeLoader();
    // Frees the grid in its next deferred update (not from inside the events of its children).
    void FreeLater();
    void Update() override;
    // The items under a symbol name.
    const std::vector<TFrameSymbolItem*>* FindSymbol(const UnicodeString& name) const;

    TFrameListBox* Categories = nullptr;  // children
    TFrameListView* Symbols = nullptr;
    TRef<TThreadSymbolLoader> Loader;
    char16_t PreselectCode = 0;
    UnicodeString PreselectFont;
    TFrameButton* AddButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    TFrameMediaTracker* ZoomSlider = nullptr;
    int32_t ZoomTick = 0, CategoryTick = 0;
    // (grid) for a pick, (nil) for a cancel.
    std::function<void(TFrameSymbolGrid* grid)> OnResult;

private:
    void BuildSymbolGridControls();
    void AddSymbol(char16_t code, const UnicodeString& family);
    void Cancel();
    std::unordered_map<UnicodeString, std::vector<TFrameSymbolItem*>> FIndex;
    bool FCategoryPending = false, FZoomPending = false, FFreePending = false;
    bool FDisposing = false;
};

// Opens the symbol grid in a popup under its button and reports the picked symbol.
class TSymbolGridHelper : public TEventHandler {
public:
    explicit TSymbolGridHelper(TFrameSpeedButton* button);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void InitSymbolGridHelper();
    // Clamped to 0..1 and kept in the table; the open grid's slider follows without a report.
    void SetSymbolScale(double value);
    // True when a grid was made now.
    bool EnsureSymbolPopup();
    TPopupForm* ShowSymbolGrid();
    // Shows the grid in its popup under the button, its categories focused; nothing within
    // 100 ms of the popup's closing (the press that closed it).
    void PopupAtButton();
    void SymbolPopupClosed();
    void SymbolGridResult(TFrameSymbolGrid* grid);
    void FreeClosedGrid();

    TFrameSpeedButton* Button = nullptr;  // the helper is one of its tags
    TPopupForm* Popup = nullptr;          // owned through its form services
    TFrameSymbolGrid* Grid = nullptr;     // while the popup holds one
    TFrameSymbolGrid* ClosedGrid = nullptr;  // hidden, freed soon after its popup closed
    int32_t ClosedTick = 0;
    std::function<void(char16_t code, const UnicodeString& family)> OnPick;
};

// The button's helper, made (and added to its tags) on first use.
TSymbolGridHelper* SymbolGridHelperOf(TFrameSpeedButton* button);

}  // namespace kov
