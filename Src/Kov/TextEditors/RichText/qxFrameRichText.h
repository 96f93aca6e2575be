// qxFrameRichText - the rich text view: a control that owns a rich-text store, lets it lay out
// its paragraphs at a document width, measures and draws the text through the framework's
// device, shows the selection, and turns mouse clicks, drags and double clicks into caret and
// selection changes. Keyboard editing is the editing engine's.
//
// The store lays out in document units (pixels at zoom 1); on screen everything is document
// units times Zoom. Each paragraph draws on a panel of its own, placed at its top. An edit
// repaints only what it changed: the lines whose runs or places differ, the paragraphs that
// moved, and the paragraphs whose share of the selection differs. Main thread.
#pragma once
#include "RichTextStore.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qxTextElement.h"  // the runs hold their elements
#include <cstdint>
#include <vector>

namespace kov {

class TFrameRichText;
class TFrameTextPanel;

class TFrameTextStore : public RichTextStore::TTextStore {
public:
    explicit TFrameTextStore(TFrameRichText* view) : View(view) {}
    TFrameRichText* View = nullptr;  // the owner

    // Measured with the view's device at the view's font scale, then cached in the font.
    TTextFontMetrics GetFontMetrics(TTextFont* font) override;
    RichTextStore::TTextBlock* CreateBlock(int32_t index) override;
    RichTextStore::TTextRun* CreateRun(TTextStyle* style) override;
};

class TFrameTextBlock : public RichTextStore::TTextBlock {
public:
    // A laid-out run and line as the panel shows them (document units): a run's place and a
    // digest of its text and style; a line's ink band, the digest of its metrics and its runs.
    struct TShownRun {
        int32_t X = 0, Right = 0;
        uint64_t Digest = 0;
        bool operator==(const TShownRun&) const = default;
    };
    struct TShownLine {
        int32_t Top = 0, Bottom = 0;
        uint64_t Digest = 0;
        int32_t FirstRun = 0, EndRun = 0;  // in ShownRuns
    };

    TFrameTextPanel* Panel = nullptr;  // owned: freed with the paragraph
    int32_t FormattedWidth = 0, FormattedHeight = 0;
    std::vector<TShownLine> ShownLines;  // as of the last layout
    std::vector<TShownRun> ShownRuns;
    bool NeedsPlacing = true;  // laid out since the panel was placed

    void Dispose() override;
    // Places the panel at the top times the zoom, sized to the formatted area.
    void SetTop(int32_t y) override;
    // Lays out again and repaints the lines that came out different (all at a new width).
    int32_t Layout(int32_t width) override;
    void PlacePanel();
    void DigestLines(std::vector<TShownLine>& lines, std::vector<TShownRun>& runs) const;
};

class TFrameTextRun : public RichTextStore::TTextRun {
public:
    TFrameTextRun(TFrameRichText* view, TTextStyle* style)
        : RichTextStore::TTextRun(style), View(view)
    {
    }
    TFrameRichText* View = nullptr;
    TRef<TTextElement> Element;  // cached at ElementScale
    float ElementScale = 0;
    int32_t X = 0, Line = 0;

    void Dispose() override;
    void Changed(RichTextStore::TTextBlock* block) override;
    void SetPlacement(int32_t x, int32_t line) override;
    RichTextStore::TRunPlacement GetPlacement() const override;
    int32_t Measure(int32_t start, int32_t count) override;
    // The run's element at the scale; cached when the cache is empty or the scale matches.
    TRef<TTextElement> GetElement(float scale);
};

// Draws one paragraph; transparent to the mouse so clicks reach the view.
class TFrameTextPanel : public TFrameControl {
public:
    TFrameTextPanel(TDrawFrame* frame, TFrameRichText* view, TFrameTextBlock* block)
        : TFrameControl(frame), View(view), Block(block)
    {
    }
    TFrameRichText* View = nullptr;
    TFrameTextBlock* Block = nullptr;  // not owned: the paragraph owns the panel
    // The paragraph's share of the selection that the next paint shows.
    int32_t TintStart = 0, TintLength = 0;

    void Dispose() override;
    // Repaints a document rectangle of the panel with a margin for glyphs that reach past
    // their boxes.
    void InvalidateDocRect(const TRect& r);
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;
};

class TFrameRichText : public TFrameControl {
public:
    // With screenScale the font sizes are divided by the style set's vertical scale, so text
    // keeps its pixel size on scaled screens.
    TFrameRichText(TDrawFrame* frame, bool screenScale);
    void Dispose() override;

    TRef<TFrameTextStore> Store;
    TColor32 PageColor = 0;
    double FontScale = 1;
    double Zoom = 1;
    int32_t DocWidth = 0;  // 0 or less: follow the control's width
    TColor32 SelectionColor = RGBAToColor32(100, 100, 255, 128);
    bool FocusOnClick = true;
    bool AutoHeight = false;

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Resize() override;
    // The panel of a new paragraph on a new last child frame; returns the paragraph.
    virtual RichTextStore::TTextBlock* CreateBlockPanel(int32_t index, TFrameTextBlock* block);

    void SetPageColor(TColor32 c);
    void SetDocWidth(int32_t w);
    void SetZoom(double z);
    // Lays out what changed and repaints it; force repaints everything (a new zoom, width or
    // look).
    void FormatText(bool force);
    // Repaints the paragraphs whose share of the selection changed since the last call.
    void UpdateSelectionTint();
    // The font of a style as the device measures and draws it at the scale.
    TFontParams ScaledFont(const TTextStyle* style, double scale) const;
    // A control point to the document and back.
    RichTextStore::TTextPosition PositionAt(int32_t x, int32_t y) const;
    // Selects the word around the caret (double click).
    void SelectWordAtCaret();
    // The smallest document width the view lays out at.
    int32_t MinDocWidth();

private:
    friend class TFrameTextPanel;
    bool FFormatting = false;
    bool FQuietResize = false;  // a new height from formatting: no repaint of the whole page
    std::vector<TFrameTextPanel*> FTinted;  // panels showing a tint; they leave it when freed
};

}  // namespace kov
