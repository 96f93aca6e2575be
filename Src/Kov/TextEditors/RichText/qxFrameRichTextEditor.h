// qxFrameRichTextEditor - the editing engine of the rich text editor: turns keys, typing,
// input-method text and mouse changes on the view into edits of its store, with undo, the
// program's rich copy and RTF paste, style changes from the tool row, and the blinking caret
// that also tells the form where input-method windows go.
//
// Positions are also counted as absolute offsets, each paragraph break one character. The rich
// copy is program-wide (one at a time); it is valid while the system clipboard's sequence
// number is the one it was made with. Main thread only.
#pragma once
#include "RichTextUndoUtils.h"
#include "qxCommFrameControls.h"
#include "qxEvents.h"
#include "qxFormServices.h"
#include "qxTextInputClient.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameRichText;
class TFrameRichTextEditor;
struct TKeyboardData;

namespace qxFrameRichTextEditor {

// The engine's client of the form's text input: input methods replace the selection.
class TEditInputClient : public TTextInputClient {
public:
    bool SetSelection(const TTextRange& range) override;
    bool ReplaceText(const UnicodeString& text, int32_t start, int32_t length) override;
    UnicodeString GetText(int32_t start, int32_t count) override;  // empty
    int32_t GetTextLength() override;                               // 0

    TFrameRichTextEditor* Editor = nullptr;  // the owner
};

}  // namespace qxFrameRichTextEditor

// The caret: shows blue, hides, red, hides, yellow, hides, green, hides, one step per blink.
class TEditorCursor : public TFramePanel {
public:
    explicit TEditorCursor(TDrawFrame* frame);
    std::vector<TColor32> Colors;
    uint32_t BlinkTime = 500;
    uint32_t LastStep = 0;
    int32_t Phase = 0;
    // Milliseconds; a steady clock unless a test sets another.
    std::function<uint32_t()> Clock;

    void VisibleChanged() override;
    void Update() override;
    void Restart();
    // The colour of the phase: transparent on even phases.
    TColor32 PhaseColor() const;
    void ApplyPhase();
};

class TFrameRichTextEditor : public TEventHandler {
public:
    using TChangeCallback = std::function<void(TFrameRichTextEditor* editor, bool textChanged)>;

    TFrameRichTextEditor();
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    RichTextStore::TTextStore* Store = nullptr;  // not owned: the view's
    TFrameRichText* View = nullptr;             // not owned
    double FontScale = 1, Zoom = 1;
    TEditorCursor* Caret = nullptr;  // owned through the view's parent control
    int32_t DesiredX = -1;
    TRef<TRichTextUndoHelper> Undo;
    int32_t SelStart = -1, SelEnd = -1;
    TRef<qxFrameRichTextEditor::TEditInputClient> InputClient;
    TImeParams InputParams;
    int32_t CallbackDepth = 0;
    TChangeCallback OnChange;

    void AttachStore(RichTextStore::TTextStore* store);
    void AttachView(TFrameRichText* view, double fontScale, double zoom);
    void SetEditorZoom(double z);
    void SetFontName(const std::string& face);
    void SetFontSize(float size);
    void SetStyleBit(int32_t bit, bool on);
    void SetTextColor(TColor32 rgba);
    void SyncSelection();
    void SelectRange(int32_t start, int32_t end);
    void Notify(bool textChanged);
    void PlaceCaret();
    // True when the key record was used.
    bool KeyDown(TKeyboardData& key);
    void ReplaceSelection(const UnicodeString& text);
    void Copy();
    void Paste();
    void SelectAll();
    void UndoRedo(bool redo);

    int32_t OffsetOf(const RichTextStore::TTextPosition& pos) const;
    RichTextStore::TTextPosition PositionOf(int32_t offset) const;

private:
    void DetachView();
    void Restyle(uint32_t mask);
    void MoveTo(const RichTextStore::TTextPosition& pos, bool extend);
    bool Movement(int32_t command, bool extend);
    void DeleteChar(bool backwards);
    void InputFocus();
};

// The program's rich copy when it is still the clipboard's content (stale copies are dropped
// here); nil otherwise. Borrowed.
TFormatedText* ValidRichCopy();
// Replaces the rich copy (nil drops it), remembering the clipboard's sequence number.
void SetRichCopy(TRef<TFormatedText> copy);

}  // namespace kov
