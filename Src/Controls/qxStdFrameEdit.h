// qxStdFrameEdit - the bare single-line text editor: one line of text in one font with a caret,
// a selection, horizontal scrolling, keyboard and mouse editing, the clipboard, an input-method
// client, an optional password mask, a read-only switch and an undo object that merges typing.
//
// It draws no border and no background unless given a colour with alpha; the framed edit
// (qxFrameEdit) wraps it. Caret indexes count UTF-16 code units, 0 .. length. Every text change
// passes the undo object and fires Change (event 1). The editor owns its store, its input client
// and its undo object; its parent owns the editor. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxFormServices.h"
#include "qxTextInputClient.h"
#include "qxTextServices.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameEditText;
class TMenuDesc;
class TTextElement;

// Event code of the editor's context menu clicks, delivered to the editor itself.
constexpr int32_t kEditMenuClick = 100;

// What the editor tells its undo object: just before every replacement and whenever its
// selection is about to change. Other modules may install their own (SetUndo).
class TEditTextUndo : public TRefObject {
public:
    // editor must not be nil (assertion); it owns the undo object once installed.
    explicit TEditTextUndo(TFrameEditText* editor);
    // Called before the editor replaces its selection by text; false cancels the replacement.
    virtual bool BeforeReplace(const UnicodeString& text) = 0;
    virtual void SelectionChanging(int32_t caret, int32_t anchor) = 0;
    // Undoes (redo false) or redoes one step; true when something was done.
    virtual bool Undo(bool redo) = 0;
    virtual bool CanUndo(bool redo) = 0;

    TFrameEditText* Editor = nullptr;  // not owned
};

// The standard undo: an unbounded list of steps; consecutive typing and consecutive Backspace
// presses merge into one step; undo and redo swap a step's content.
class TStdUndo : public TEditTextUndo {
public:
    using TEditTextUndo::TEditTextUndo;
    bool BeforeReplace(const UnicodeString& text) override;
    void SelectionChanging(int32_t caret, int32_t anchor) override;
    bool Undo(bool redo) override;
    bool CanUndo(bool redo) override;

    struct TStep {
        int32_t Start = 0;   // negated when the caret stood after the anchor
        int32_t Length = 0;  // characters the change inserted
        UnicodeString Text;  // characters the change removed
        // The caret stood after the anchor: kept apart from Start's sign, which a change at
        // index 0 cannot carry.
        bool After = false;
    };
    std::vector<TStep> Steps;  // grows to 4, then doubles; Count entries in use
    int32_t Count = 0;
    int32_t RedoCount = 0;
    int32_t Merge = 0;  // 0 none, 1 after a recorded change, 2 the Backspace pattern
    int32_t Lock = 0;

private:
    void DropRedo();
};

// Frees the editor's current undo object and installs a new TStdUndo (the editor owns it).
TStdUndo* CreateStdUndo(TFrameEditText* editor);

namespace qxStdFrameEdit {

// The editor's text buffer with its measured text element.
class TTextStore : public TRefObject {
public:
    // frame must not be nil (assertion).
    TTextStore(TDrawFrame* frame, const TFontParams& font);
    // Draws the text with its origin at p, clipped to clip. Of a long text only the characters
    // that meet visible (the control's paint rectangle) are drawn.
    void Draw(TDrawSurfaceEx* surface, TPoint p, const TRect& clip, const TRect& visible);
    // x of caret index k - 1, the index limited to the length; 0 for empty text or k < 1.
    int32_t CaretX(int32_t k);
    int32_t GetWidth();
    void SetColors(const TFontColors& colors);
    // Only colours changed: copied; otherwise the element goes and the metrics are read again.
    void SetFont(const TFontParams& font);
    void SetPasswordChar(char16_t c);
    // A negative count takes the characters before start. Returns start + length of text.
    int32_t Replace(int32_t start, int32_t count, const UnicodeString& text);
    TTextElement* Element();

    TDrawFrame* Frame = nullptr;  // the editor's; not owned
    TFontParams Font;
    UnicodeString Text;
    TFontMetrics Metrics;
    char16_t PasswordChar = 0;

private:
    void DropElements();

    TRef<TTextElement> FElement;
    bool FRightToLeft = false;  // the text holds right-to-left letters: always drawn whole
    // The element of the visible characters of a long text, FDrawStart (0-based) on.
    TRef<TTextElement> FDrawElement;
    int32_t FDrawStart = 0, FDrawCount = 0;
};

// The editor's input-method client. Its ranges count from 0.
class TEditInputClient : public TTextInputClient {
public:
    bool SetSelection(const TTextRange& range) override;
    // False (nothing changed) while the editor is read-only.
    bool ReplaceText(const UnicodeString& text, int32_t start, int32_t length) override;
    UnicodeString GetText(int32_t start, int32_t count) override;
    int32_t GetTextLength() override;

    TFrameEditText* Editor = nullptr;  // the owner
};

}  // namespace qxStdFrameEdit

class TFrameEditText : public TFrameControl {
public:
    explicit TFrameEditText(TDrawFrame* frame);
    void Dispose() override;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTestEvent(TMouseEx& mouse) override;
    void MouseEvent(TMouseEx& mouse) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void Update() override;
    void KeyEvent(TKeyboardData& key) override;
    void FontChanged(bool& descend) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    const UnicodeString& GetText() const;
    // Scrolls back to the start and replaces the whole text (through the undo object, firing
    // Change); the caret ends after the new text.
    void SetText(const UnicodeString& text);
    void SelectAll();
    void SetReadOnly(bool flag) { ReadOnly = flag; }
    // A character below U+0020 means none.
    void SetPasswordChar(char16_t c);
    // Made on first use (a TStdUndo).
    TEditTextUndo* GetUndo();
    // Installs undo (the editor owns it) and gives back the previous one, now the caller's.
    TRef<TEditTextUndo> SetUndo(TEditTextUndo* undo);
    TEditTextUndo* ExistingUndo() const { return Undo.Get(); }

    // Clamps both to 0 .. length; true when they changed. Neither repaints nor fires.
    bool SetSelection(int32_t caret, int32_t anchor);
    void MoveCaret(int32_t index, int32_t count);
    void Select(int32_t caret, int32_t anchor);
    // With Shift (ssShift) keeps the anchor.
    void MoveTo(TShiftState shift, int32_t index);
    void ReplaceSelection(const UnicodeString& text);
    // Selects the range (a negative count reaches back), returns its text, then replaces it.
    UnicodeString ReplaceRange(int32_t start, int32_t count, const UnicodeString& text);
    UnicodeString GetSelText() const;
    // The selection, or an empty text while a password character is set.
    UnicodeString GetCopyText() const;
    // The nearest caret index to x (control coordinates); ties go left; not clamped.
    int32_t CaretIndexAt(int32_t x);
    bool ShowContextMenu(TPoint screen);
    void UpdateCaret();
    // The menu item of tag (1 .. 7) may run now.
    bool MenuItemEnabled(int32_t tag);
    // Runs the context menu's command of tag.
    void MenuCommand(int32_t tag);
    int32_t AlignmentOffset();
    TRect PaintRect();

    TRef<qxStdFrameEdit::TTextStore> Store;
    int32_t Anchor = 0, Caret = 0;
    TRef<qxStdFrameEdit::TEditInputClient> InputClient;
    bool CaretVisible = false, LastFocused = false;
    uint32_t CaretResetTime = 0;
    int32_t ScrollX = 0;
    int32_t CaretPixel = 0;
    TColor32 Color = 0;
    TRef<TEditTextUndo> Undo;
    TRect Margins{};
    bool ReadOnly = false, FocusClickPending = false;
    char16_t PasswordChar = 0;
    TImeParams ImeCaret;
    int32_t UpdateLoops = 0, UpdateDepth = 0;
    uint8_t Alignment = 0;  // 0 left, 1 right, 2 centred
    bool UndoSuspended = false;
    bool NotifySelection = false;

private:
    bool KeyDown(TKeyboardData& key);
    bool KeyChar(TKeyboardData& key);
    void DeleteBack();
    void CopyToClipboard();
    void Paste();
};

// A new editor on frame (a child frame given out by the parent control), named name; the
// parent owns it.
TFrameEditText* CreateEditText(TDrawFrame* frame, const UnicodeString& name);

// Word rules of the editor: delimiters are ASCII controls, space, punctuation and symbols;
// every other character (all of U+0080 and above) belongs to words.
bool IsWordDelimiter(char16_t c);
int32_t PrevWordStart(const UnicodeString& s, int32_t k);
int32_t NextWordStart(const UnicodeString& s, int32_t k);

// The context menu's template, made at start-up and freed at the end.
const TMenuDesc* EditContextMenuTemplate();
void InitStdFrameEditModule();
void FinishStdFrameEditModule();

}  // namespace kov
