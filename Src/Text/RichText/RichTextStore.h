// RichTextStore - the rich-text document: paragraphs of styled runs, editing, layout, JSON form.
//
// A store owns its blocks (paragraphs), each block its runs; every run holds one style of the
// store's factory. Edits bracket themselves with the listener's BeginChange and EndChange and
// report every run and paragraph break they remove, so an undo manager can record them. Layout
// is incremental: only blocks changed since their last layout are measured again. Measuring
// is virtual: this base store counts one pixel per character and takes font metrics from the
// styles (the stored JSON form carries them); stores that draw override Measure and
// GetFontMetrics. Not thread-safe: a store belongs to one thread at a time.
// The module's names live in kov::RichTextStore: the shaper has its own TTextRun.
#pragma once
#include "RichTextTypes.h"
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {
class TJSONItem;
class TJSONObject;
}  // namespace kov

namespace kov::RichTextStore {

class TTextBlock;
class TTextStore;

// A place in the text: the character offset inside a block, then the block. Ordered by block,
// then offset. The paragraph break between blocks is a character of neither block.
struct TTextPosition {
    int32_t Offset = 0;
    int32_t Block = 0;
};
inline bool operator==(const TTextPosition& a, const TTextPosition& b)
{
    return a.Offset == b.Offset && a.Block == b.Block;
}

// One laid-out line of a block.
struct TTextBlockLine {
    int32_t Baseline = 0;     // relative to the block's Top
    int32_t LineAscent = 0;
    int32_t LineDescent = 0;
    int32_t EndRun = 0;       // the first run after the line
};

// Where layout put a run: x from the block's left edge and the line index.
struct TRunPlacement {
    int32_t X = 0;
    int32_t Line = 0;
};

// Run flags.
enum : uint8_t {
    rfLeadingSpace = 1,  // the text begins with U+0020
    rfEndsLine = 2,      // a line break inside the paragraph
    rfInvisible = 4,     // no visible character: hit testing skips it
};

// Character classes that cut text into runs and runs into words.
enum : int32_t {
    ccNone = 0,
    ccLetter = 1,
    ccRTLLetter = 2,
    ccDigit = 3,
    ccPunctuation = 4,
    ccSymbol = 5,
    ccSpace = 6,
    ccParagraphBreak = 7,
    ccLineBreak = 8,
    ccControl = 9,
};
int32_t CharClass(char16_t c);
// The token at 1-based start: a paragraph break is one character, or two for CR LF or LF CR; a
// line break is one; any other class runs over the following characters of the same class.
// False (length 0) when start is outside the text.
bool NextToken(const UnicodeString& text, int32_t start, int32_t& length, int32_t& cls);

class TTextRun : public TRefObject {
public:
    // Takes over one reference of style, which the caller has added.
    explicit TTextRun(TTextStyle* style);
    TRef<TTextStyle> Style;
    UnicodeString Text;
    int32_t Width = -1;  // cached width; -1 not measured
    uint8_t Flags = 0;

    void Dispose() override;
    // Counts the change in the block and its store.
    virtual void Changed(TTextBlock* block);
    virtual void AttachedTo(TTextBlock* block);
    // Layout's results; this base class keeps none.
    virtual void SetPlacement(int32_t x, int32_t line);
    virtual TRunPlacement GetPlacement() const;
    virtual int32_t GetLength() const;
    // Width of count characters from 1-based start; here one pixel per character.
    virtual int32_t Measure(int32_t start, int32_t count);

    void SetText(TTextBlock* block, const UnicodeString& text);
    void SetStyle(TTextBlock* block, TTextStyle* style);  // holds style
    // The cached width, measured on first need.
    int32_t RunWidth();
    int32_t RunClass() const;
};

// Paragraph parameters shared by all blocks of a store.
class TBlockParams : public TRefObject {
public:
    float LineSpacing = 1.15f;
    float ParagraphSpacing = 10.0f;  // points
    uint8_t Alignment = 0;           // 0 left, 1 right, 2 centred; others left
};

class TTextBlock : public TRefObject {
public:
    TTextStore* Store = nullptr;  // the owner; nothing while detached
    int32_t Index = 0;
    std::vector<TTextRun*> RunList;  // owned
    int32_t ChangeCount = 0;
    int32_t LaidOutCount = -1;
    int32_t Top = 0;
    std::vector<TTextBlockLine> Lines;
    TRef<TTextStyle> BlockStyle;

    // A block freed while still in its store leaves the store first.
    void Dispose() override;
    virtual void SetTop(int32_t y);
    // What stands for the paragraph end in plain text: CR LF.
    virtual UnicodeString GetEndText() const;
    // Lays the block out at width; returns its height.
    virtual int32_t Layout(int32_t width);
    virtual TBlockParams* GetParams() const;
    // Called on the new block when a paragraph is split, with the old block's alignment.
    virtual void SetAlignment(uint8_t alignment);

    int32_t RunCount() const { return int32_t(RunList.size()); }
    TTextRun* GetRun(int32_t index) const;  // nothing out of range; borrowed
    TTextRun* LastRun() const;
    int32_t Length(bool withEnd) const;
    // Takes the run (owned from then on) when true.
    bool InsertRun(int32_t index, TTextRun* run);
    int32_t AddRun(TTextRun* run);  // the index, or -1 (the run is then still the caller's)
    void DeleteRun(int32_t index);
    void ClearRuns();
    void Touch();
    // The run holding offset and the offset inside it; past the end (RunCount, 0).
    void RunAtOffset(int32_t offset, int32_t& run, int32_t& inner) const;
    // As RunAtOffset, but past the end the last run and its length; false without runs.
    bool RunAtOffsetClamped(int32_t offset, int32_t& run, int32_t& inner) const;
    int32_t OffsetOfRun(int32_t index) const;
};

// Observer of edits (the undo manager). All calls come from the store's thread.
class TTextStoreEvents : public TRefObject {
public:
    virtual void BeginChange(TTextStore* store) = 0;
    virtual void RunDeleting(TTextStore* store, TTextBlock* block, TTextRun* run) = 0;
    virtual void ParagraphBreakDeleting(TTextStore* store, TTextBlock* block) = 0;
    // Styled text to insert in place of text; the caller owns the result. Nothing here.
    virtual TRef<TFormatedText> GetInsertText(TTextStore* store, const UnicodeString& text);
    virtual void EndChange(TTextStore* store) = 0;
};

class TTextStore : public TRefObject {
public:
    TTextStore();
    std::vector<TTextBlock*> BlocksList;  // owned
    TRef<TTextStyleFactory> StyleFactory;
    TRef<TBlockParams> BlockParams;
    int32_t ChangeCount = 0;
    int32_t LayoutWidth = 0;
    int32_t LayoutHeight = 0;
    TTextPosition Anchor;
    TTextPosition Caret;
    TTextStoreEvents* Listener = nullptr;  // not owned

    void Dispose() override;
    // (height, ascent) of a font for layout: its stored metrics, or (1, 0) when not measured.
    virtual TTextFontMetrics GetFontMetrics(TTextFont* font);
    virtual TTextBlock* CreateBlock(int32_t index);
    // Takes over one reference of style.
    virtual TTextRun* CreateRun(TTextStyle* style);
    // Removes the block from the list and hands it to the caller; nothing out of range.
    virtual TTextBlock* DetachBlock(int32_t index);
    // A new block at index (0..BlockCount); nothing for another index. Borrowed.
    virtual TTextBlock* InsertBlock(int32_t index);
    // Frees every block and resets the factory's font to Arial 12 (its colours stay).
    virtual void Clear();
    // Lays out changed blocks (all at a new width); returns the total height.
    virtual int32_t Layout(int32_t width);

    int32_t BlockCount() const { return int32_t(BlocksList.size()); }
    TTextBlock* GetBlock(int32_t index) const;
    TTextBlock* AddBlock();
    TTextBlock* LastBlock();
    // The factory's current style with one reference added for the caller.
    TTextStyle* CurrentStyle();
    TTextRun* CreateRunWithStyle(TTextStyle* style);  // nothing: the current style
    TTextRun* CreateRunLike(const TTextRun* run);

    static int32_t ComparePositions(const TTextPosition& a, const TTextPosition& b);
    static bool SamePosition(const TTextPosition& a, const TTextPosition& b);
    static TTextPosition EarlierPosition(const TTextPosition& a, const TTextPosition& b);
    TTextPosition ClampPosition(const TTextPosition& pos) const;
    // A flat index counts each paragraph break as one character.
    TTextPosition PositionFromIndex(int32_t n) const;
    int32_t IndexFromPosition(const TTextPosition& pos) const;
    bool IsEmpty() const;

    // The JSON form. Load returns false (store left empty) for a root that is no container.
    bool LoadFromJSON(const TJSONItem* root, bool applySize);
    // A new tree the caller owns.
    TRef<TJSONObject> SaveToJSON(bool withSize);

    // Selection.
    void SetSelection(const TTextPosition& anchor, const TTextPosition& caret);
    void MoveCaret(const TTextPosition& pos, bool extend);
    bool HasSelection() const;
    TTextPosition SelectionEnd() const;
    void SelectedRangeInBlock(int32_t blockIndex, int32_t& start, int32_t& length) const;

    // Queries. The style is borrowed from its holder.
    TTextStyle* StyleAtPosition(const TTextPosition& pos);
    TTextPosition WordLeft(const TTextPosition& pos) const;
    TTextPosition WordRight(const TTextPosition& pos) const;

    // Edits. InsertText returns the last run it made, borrowed, or nothing.
    TTextRun* InsertText(const UnicodeString& text);
    TTextRun* InsertLineBreak();
    void InsertParagraphBreak();
    // Deletes (or with del false only splits at) the selection; the block and run index
    // where text would go.
    void DeleteSelection(bool del, TTextBlock*& block, int32_t& index);
    bool MergeRunsAt(TTextBlock* block, int32_t index);
    void SplitAt(const TTextPosition& pos, TTextBlock*& block, int32_t& index);

    // Layout queries.
    TTextFontMetrics EmptyBlockMetrics(TTextBlock* block);
    TTextBlock* BlockAtY(int32_t y) const;
    int32_t LineAtY(const TTextBlock* block, int32_t y) const;
    int32_t LineOfOffset(const TTextBlock* block, int32_t offset) const;
    void LineRunRange(const TTextBlock* block, int32_t line, int32_t& first, int32_t& end) const;
    int32_t OffsetAtX(TTextBlock* block, int32_t line, int32_t x) const;
    static int32_t NearestCharIndex(TTextRun* run, int32_t x);
    TTextPosition PositionFromPoint(int32_t x, int32_t y) const;
    // The caret's x and baseline y in store coordinates.
    void CaretPoint(const TTextPosition& pos, int32_t& x, int32_t& y);

private:
    void DeleteRuns(TTextBlock* block, int32_t s, int32_t e);

    // Where the last InsertText left the caret: the run and inner offset RunAtOffset answers
    // there, good while that block is unchanged. A paste arrives as one InsertText per run;
    // without the hint each would walk the paragraph's runs from its start to find the caret.
    struct TCaretHint {
        const TTextBlock* Block = nullptr;
        int32_t Change = 0;  // the block's ChangeCount when the hint was taken
        int32_t Offset = 0;
        int32_t Run = 0;
        int32_t Inner = 0;
    };
    TCaretHint FCaretHint;
    bool CaretHintFits(const TTextPosition& pos) const;
};

}  // namespace kov::RichTextStore
