// qxFrameMemo - the multi-line plain-text editor: one laid-out paragraph control per paragraph
// (TFrameMultiline: bidirectional runs, line breaking, painting, caret geometry and hit tests),
// the memo that stacks them in a scroll box (TFrameMemo: text model, flat indexes, layout,
// update lock, context menu), its undo list (TMemoUndo), its caret control with the keyboard and
// mouse rules (TFrameMemoCaret) and its input-method client (TTextMemoInputClient).
//
// Not a rich-text editor: one font, one colour, no tabs stops. Paragraph texts never hold a
// carriage return or line feed; a paragraph break counts as one position in flat indexes, and
// texts handed out join paragraphs with CR LF. Main thread only. The parent owns the memo; the
// memo owns its paragraphs, caret control, undo list and input client.
#pragma once
#include "qxFormServices.h"
#include "qxFrameControls.h"
#include "qxTextInputClient.h"
#include "qxTextServices.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameBorder;
class TFrameMemo;
class TFrameMemoCaret;
class TFrameScrollBox;
class TMenuDesc;
class TStream;
class TTextElement;
class TTextMemoInputClient;

// Event codes of the memo, beside the framework's.
enum : int32_t {
    kMemoFontChanged = 101,
    kMemoCaretSet = 102,    // the caret end was set while the memo has focus
    kMemoMenuClick = 116,   // a context-menu click, delivered to the memo itself
};

// A bare control whose hit test always fails: the memo's paragraph container, so that the mouse
// passes through to the memo.
class TTrasparent : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    int32_t HitTest(int32_t, int32_t) override { return 0; }
    // Paints nothing itself: its children invalidate what they change, so a new size (the
    // widest paragraph grew) repaints nothing by itself.
    void Resize() override { FireEvent(fcResize, nullptr); }
};

// One bidirectional run of a paragraph.
struct TMemoRun {
    uint8_t Class = 0;       // the bidirectional class the run was split by
    uint16_t Level = 0;      // resolved embedding level (the paragraph is left-to-right)
    uint8_t Resolved = 0;    // resolved class
    int32_t Width = 0;       // advance of the whole run
    int32_t Start = 0;       // 1-based index of the first character
    int32_t Length = 0;
    uint8_t Space = 0;       // 4 for a run of space separators, else its first character's group
};

// One visual line of a paragraph.
struct TMemoLine {
    int32_t First = 0;   // 1-based index of the first character
    int32_t FirstRun = 0;
    int32_t Offset = 0;  // characters of FirstRun on earlier lines
    int32_t Width = 0;
    std::vector<int32_t> PieceWidths;  // one per run piece, logical order
};

// A position in a run list: run index and characters of it before the position.
struct TRunPos {
    int32_t Run = 0;
    int32_t Offset = 0;
    bool operator==(const TRunPos&) const = default;
};

// One paragraph laid out in lines. Character indexes are 1-based; caret positions count the
// characters before the caret (0 .. length).
class TFrameMultiline : public TFrameControl {
public:
    explicit TFrameMultiline(TDrawFrame* frame);
    void Dispose() override;

    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void GetFont(TFontParams& font) override;
    int32_t HitTest(int32_t, int32_t) override { return 0; }
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Cuts the selected characters (returned in old) and inserts text at the selection start;
    // the caller sets the selection afresh.
    void ReplaceSelText(UnicodeString& old, const UnicodeString& text);
    UnicodeString GetSelText() const;
    // start is clamped to 1 .. length + 1, the end to start + count within length + 1.
    void SetSelRange(int32_t start, int32_t count);
    void SetFont(const TFontParams& font);
    void SetWordWrap(bool on);
    int32_t GetTextLength() const { return int32_t(Text.size()); }
    int32_t GetLineHeight() const { return FLineHeight; }
    // The caret before character c (1-based; length + 1 is the end), in control coordinates;
    // the zero rectangle when there is nothing to show.
    TRect GetCaretRect(int32_t c);
    // The caret position under a screen point; afterLineEnd tells that it lies after the last
    // character of a wrapped line. Without lines caret is left as it was.
    bool PosFromPoint(TPoint screen, int32_t& caret, bool& afterLineEnd);
    bool LineOfChar(int32_t i, int32_t& line) const;  // i 0-based
    bool FindRun(int32_t c, int32_t& run) const;
    bool NextRun(int32_t run, int32_t& next) const;
    bool PrevRun(int32_t run, int32_t& prev) const;
    bool RunAfterChar(int32_t c, int32_t& run) const;
    bool RunBeforeChar(int32_t c, int32_t& run) const;
    bool CountLineChars(int32_t c, int32_t width, int32_t& count);
    bool IsRightToLeftRun(int32_t run) const;
    bool IsSpaceRun(int32_t run) const;
    // Fits one line from start into maxWidth: the next position and the line's width.
    bool FitLine(TRunPos start, int32_t maxWidth, TRunPos& next, int32_t& lineWidth);
    // Logical run indexes of line k in visual order, left to right.
    std::vector<int32_t> VisualRuns(int32_t k) const;
    // x where line k starts: the alignment's offset, the same for painting, caret and hits.
    int32_t LineLeft(int32_t k) const;

    UnicodeString Text;
    TFontParams Font;
    int32_t LastLayoutWidth = 0;
    int32_t SelStart = 1, SelEnd = 1;
    std::vector<TMemoRun> Runs;
    std::vector<TRef<TTextElement>> RunElements;
    std::vector<TMemoLine> Lines;
    bool WordWrap = false;
    uint8_t Alignment = 1;  // 0 centre, 1 left, 2 right

private:
    void BuildRuns(const UnicodeString& oldText);
    void MakeElements();
    void BreakLines();
    int32_t RunRangeWidth(int32_t run, int32_t from, int32_t count);
    int32_t LastRunOfLine(int32_t k) const;
    void PieceOf(int32_t k, int32_t run, int32_t& from, int32_t& count) const;
    int32_t FLineHeight = 0;
    int32_t FPreferredWidth = 0;  // the sum of the run widths
};

// A text position: caret position in a paragraph, paragraph index.
struct TMemoPos {
    int32_t Char = 0;
    int32_t Para = 0;
    bool operator==(const TMemoPos&) const = default;
    bool operator<(const TMemoPos& o) const
    {
        return Para != o.Para ? Para < o.Para : Char < o.Char;
    }
};

// Kinds and the break length of the first line break in Count characters of text from Start
// (1-based): 0 none (length = count), 1 a lone CR or LF, 2 a CR LF or LF CR pair.
struct TLineBreak {
    int32_t Kind = 0;
    int32_t Length = 0;
};
TLineBreak FindLineBreak(const UnicodeString& text, int32_t start, int32_t count);

// The memo's undo and redo list.
class TMemoUndo : public TRefObject {
public:
    explicit TMemoUndo(TFrameMemo* memo);
    struct TStep {
        TMemoPos Start, End, CaretAfter;
        UnicodeString Text;
    };
    bool AddSteps(int32_t n);
    void InDel(const UnicodeString& text);  // before the memo replaces its selection
    void RecordCaret();
    void BreakMerge();
    bool Step(bool redo);

    std::vector<TStep> Steps;
    int32_t Count = 0;
    int32_t RedoCount = 0;
    uint8_t State = 0;  // 0 none, 1 typing, 2 after undo or redo, 3 and 4 deleting back, forward
    uint8_t Busy = 0;
    TFrameMemo* Memo = nullptr;  // the owner
};

class TFrameMemo : public TFrameControl {
public:
    explicit TFrameMemo(TDrawFrame* frame);
    void Dispose() override;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    int32_t HitTestEvent(TMouseEx& mouse) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void Change(void* obj) override;
    void KeyEvent(TKeyboardData& key) override;
    void BubbleKey(TKeyboardData& key) override;
    void GetFont(TFontParams& font) override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Text access; texts handed out join paragraphs with CR LF.
    int32_t GetLineCount() const { return int32_t(Paragraphs.size()); }
    UnicodeString GetLine(int32_t index) const;
    UnicodeString GetText() const;
    UnicodeString GetSelText() const;
    UnicodeString GetTextBetween(TMemoPos a, TMemoPos b) const;
    bool SaveToStream(TStream* stream, bool withBom) const;
    // Inserts an empty paragraph 0 into an empty list first; nil outside the range.
    TFrameMultiline* GetParagraph(int32_t index);
    int32_t PositionToIndex(TMemoPos pos) const;
    TMemoPos IndexToPosition(int32_t index) const;
    bool ParagraphAtPoint(TPoint screen, int32_t& index);
    int32_t FlatLength() const;

    // Editing. ReplaceSelection returns the removed text; an empty text deletes only.
    UnicodeString ReplaceSelection(const UnicodeString& text);
    UnicodeString DeleteRange(TMemoPos start, TMemoPos end);
    int32_t InsertText(TMemoPos pos, const UnicodeString& text);
    TFrameMultiline* InsertParagraph(int32_t index);
    bool InsertLine(int32_t index, const UnicodeString& text);
    bool AppendText(const UnicodeString& text);
    void Clear();

    // Selection.
    void SetSelection(TMemoPos anchor, TMemoPos caret);
    void SetAnchor(TMemoPos pos);
    void SetCaret(TMemoPos pos);
    void SelectAll();
    void SetCaretPos(TMemoPos pos);
    bool CaretToStart();
    void MoveCaretTo(int32_t index, bool extend);
    void ScrollPositionIntoView(TMemoPos pos);
    TMemoPos ClampPos(TMemoPos pos) const;

    // Properties.
    void SetFont(const TFontParams& font);
    void SetColor(TColor32 color);
    void SetAlignment(uint8_t code);
    void SetWordWrap(bool on);
    void SetMargins(int32_t x, int32_t y);
    void SetBorderWidth(int32_t width);
    void SetUndoSuspended(bool on);
    void BeginUpdate();
    void EndUpdate();
    void Relayout();

    // The context menu: whether the command of tag may run now, running it, showing the menu.
    bool MenuItemEnabled(int32_t tag);
    void MenuCommand(int32_t tag);
    bool ShowContextMenu(TPoint screen);
    // Undo (false) or redo (true) as the keys and the menu do it.
    bool UndoStep(bool redo);
    void ScrollCaretIntoView() { ScrollPositionIntoView(Caret); }

    std::vector<TFrameMultiline*> Paragraphs;  // children of the container
    TTrasparent* Container = nullptr;
    TFrameScrollBox* ScrollBox = nullptr;
    int32_t MarginX = 5, MarginY = 5;
    TFrameBorder* Border = nullptr;
    bool WordWrap = false;
    TMemoPos Anchor, Caret;
    TFontParams Font;
    TFrameMemoCaret* CaretControl = nullptr;
    TRef<TMemoUndo> Undo;
    TMenuDesc* ContextMenu = nullptr;  // not owned; nil: the shared edit menu
    uint8_t Alignment = 1;
    int32_t UpdateCount = 0;
    bool ScrollPending = false;
    TRef<TTextMemoInputClient> InputClient;
    bool ReadOnly = false;
    bool AcceptTabs = false;
    bool AutoHeight = false;
    // Set while a caret placement belongs to an edit: it keeps the undo list's merging.
    int32_t EditPlacement = 0;

private:
    void RefreshParagraphSelections();
    int32_t ScaledMarginX();
    int32_t ScaledMarginY();
    void FreeParagraph(TFrameMultiline* p);
    // Paragraphs from .. to changed size or place: the next layout measures them again.
    void MarkLayout(int32_t from, int32_t to);
    int32_t FRelayoutDepth = 0;
    int32_t FSelFirst = 0, FSelLast = 0;  // paragraphs that may hold a selection
    bool FSelAll = true;
    int32_t FDirtyFrom = 0, FDirtyTo = INT32_MAX;
    int32_t FLayoutAvail = INT32_MIN;
};

// A new memo on frame, named name; the parent owns it.
TFrameMemo* CreateMemo(TDrawFrame* frame, const UnicodeString& name);

// Scrolls box's content so that the screen rectangle r lies in the viewport, mx and my apart
// from its edges.
void ScrollRectIntoView(TFrameScrollBox* box, const TRect& r, int32_t mx, int32_t my);

// The memo's caret: draws the blinking bar, follows the caret position and turns keys, clicks,
// drags and wheel turns into caret movement and edits.
class TFrameMemoCaret : public TFrameControl {
public:
    TFrameMemoCaret(TDrawFrame* frame, TFrameMemo* memo);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Moved() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void VisibleChanged() override;
    void Update() override;
    int32_t HitTest(int32_t, int32_t) override { return 0; }

    void UpdateHeight();
    void Place();
    void RestartBlink();
    void UpdateInputParams();
    bool HandleKey(TKeyboardData& key);
    void HandleMouse(TMouseEx& mouse);

    // Movements from p; false when there is nowhere to go.
    bool CharLeft(TMemoPos& p);
    bool CharRight(TMemoPos& p);
    bool WordLeft(TMemoPos& p);
    bool WordRight(TMemoPos& p);
    bool LineUp(TMemoPos& p);
    bool LineDown(TMemoPos& p);
    bool PageUp(TMemoPos& p);
    bool PageDown(TMemoPos& p);
    bool LineHome(TMemoPos& p);
    bool LineEnd(TMemoPos& p);
    bool TextStart(TMemoPos& p);
    bool TextEnd(TMemoPos& p);

    TFrameMemo* Memo = nullptr;
    TMemoPos Goal;
    int64_t ClickTime = 0;
    bool ClickRecorded = false;
    TPoint ClickPoint{};
    int32_t ClickCount = 0;
    bool KeepGoal = false;
    int64_t BlinkStart = 0;
    bool Shown = false;
    TImeParams InputParams;

private:
    bool VerticalMove(TMemoPos& p, int32_t dy);
    TMemoPos PositionAt(TPoint screen);
    void SelectRunAt(TPoint screen);
    void Copy();
};

// The memo's input-method client: selections and edits as flat-index ranges.
class TTextMemoInputClient : public TTextInputClient {
public:
    explicit TTextMemoInputClient(TFrameMemo* memo);
    bool SetSelection(const TTextRange& range) override;
    bool ReplaceText(const UnicodeString& text, int32_t start, int32_t length) override;
    UnicodeString GetText(int32_t start, int32_t count) override;
    int32_t GetTextLength() override;
    // Replaces the selection by text; the memo leaves the caret just after it, a paragraph
    // break counting one position.
    bool InsertMemoText(const UnicodeString& text);

    TFrameMemo* Memo = nullptr;  // the owner
};

}  // namespace kov
