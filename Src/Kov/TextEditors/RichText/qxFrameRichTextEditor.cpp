/*
 * Joins keyboard, clipboard and input method to a rich text store and the view that shows it. View
 * events arrive in HandleEvent, and keys go on through KeyDown to a caret movement, an edit or a
 * clipboard command on the store. The store's Anchor and Caret are the source of the selection;
 * SyncSelection mirrors them as plain offsets into SelStart, SelEnd and the input client. Notify
 * then lays out after a text change, repaints the tint, calls OnChange and places the caret. An
 * edit therefore changes the store first, syncs second and notifies last. The formatted clipboard
 * copy is one per process, shared by the editors.
 */
#include "qxFrameRichTextEditor.h"
#include "RtfParser.h"
#include "X11ClipboardRtf.h"
#include "qxClipbrd.h"
#include "qxDrawFrameUtils.h"
#include "qxFrameRichText.h"
#include "qxTextServices.h"
#include <algorithm>
#include <chrono>
#include <cmath>

namespace kov {

using RichTextStore::TTextBlock;
using RichTextStore::TTextPosition;
using RichTextStore::TTextStore;

namespace {

TRef<TFormatedText>& RichCopy()
{
    static TRef<TFormatedText> copy;
    return copy;
}

// The clipboard's sequence number when the formatted copy was stored. A different number later
// means the copy no longer matches the clipboard.
int32_t& RichCopySequence()
{
    static int32_t n = 0;
    return n;
}

// The 32-bit count wraps after about 49 days, so callers must compare times by unsigned
// subtraction, not by order.
uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const TColor32 kCaretColors[] = {
    RGBAToColor32(66, 133, 244, 255), RGBAToColor32(234, 67, 53, 255),
    RGBAToColor32(251, 188, 0, 255), RGBAToColor32(52, 168, 83, 255)};

// AttachView and DetachView both walk this list, so an event added here is also removed again.
constexpr int32_t kViewEvents[] = {fcKeyEvent, fcFocusChanged, fcMoved, fcResize, fcChange};

}  // namespace

// Returns the formatted copy while the clipboard is unchanged since SetRichCopy, else drops it and
// returns null. The pointer is borrowed: a later SetRichCopy can free it.
TFormatedText* ValidRichCopy()
{
    TRef<TFormatedText>& copy = RichCopy();
    if (copy && (!Clipbrd() || Clipbrd()->GetSequenceNumber() != RichCopySequence()))
        copy.Reset();  // another program or copy took the clipboard
    return copy.Get();
}

// Call this after writing the clipboard, because the sequence number is read here. Null forgets
// the copy.
void SetRichCopy(TRef<TFormatedText> copy)
{
    RichCopy() = std::move(copy);
    RichCopySequence() = Clipbrd() ? Clipbrd()->GetSequenceNumber() : 0;
}

// ---- input client

namespace qxFrameRichTextEditor {

// Carries a selection made by the input method into the store. SelectRange does not sync back, so
// Notify is called here to repaint the tint and move the caret.
bool TEditInputClient::SetSelection(const TTextRange& range)
{
    if (SameTextRange(range, Selection))
        return true;
    const bool told = TTextInputClient::SetSelection(range);
    if (Editor) {
        Editor->SelectRange(range.Anchor, range.Active);
        Editor->Notify(false);
    }
    return told;
}

// The range arguments are unused: the text replaces the store's current selection. Returns false
// once the editor is gone or has no store.
bool TEditInputClient::ReplaceText(const UnicodeString& text, int32_t, int32_t)
{
    if (!Editor || !Editor->Store)
        return false;
    Editor->ReplaceSelection(text);
    return true;
}

UnicodeString TEditInputClient::GetText(int32_t, int32_t)
{
    return {};
}

int32_t TEditInputClient::GetTextLength()
{
    return 0;
}

}  // namespace qxFrameRichTextEditor

// ---- caret

TEditorCursor::TEditorCursor(TDrawFrame* frame) : TFramePanel(frame)
{
    Clock = SteadyMilliseconds;
    Colors.assign(1, 0xFFFFFFFF);
}

// Even phases are transparent and odd ones show a colour. With four colours, phase 1 shows
// Colors[0], phase 2 nothing and phase 7 Colors[3].
TColor32 TEditorCursor::PhaseColor() const
{
    if (Phase % 2 == 0 || Colors.empty())
        return 0;
    return Colors[size_t(Phase / 2) % Colors.size()];
}

void TEditorCursor::ApplyPhase()
{
    SetColor(PhaseColor());
    Invalidate();
}

// Makes the caret visible at once after a move and gives it a full blink interval. An even phase
// steps to the next colour, as 2 to 3; an odd phase keeps its colour.
void TEditorCursor::Restart()
{
    if (!GetVisible())
        return;
    LastStep = Clock();
    if (Phase % 2 == 0)
        ++Phase;
    ApplyPhase();
    QueueUpdate();
}

void TEditorCursor::VisibleChanged()
{
    Restart();
    TFramePanel::VisibleChanged();
}

// Queues itself again while the caret is visible, so hiding it ends the blinking. A late update
// still advances one phase only.
void TEditorCursor::Update()
{
    TFramePanel::Update();
    const uint32_t now = Clock();
    // Unsigned subtraction stays right across the clock's wrap: now 5 and LastStep 0xFFFFFFFB give
    // 10.
    if (now - LastStep >= BlinkTime) {
        LastStep = now;
        ++Phase;
        // Four colours use phases 0 to 7; phase 8 gives 8 / 2 = 4 and starts over. With no colours
        // the phase stays 0.
        if (Phase / 2 >= int32_t(Colors.size()))
            Phase = 0;
        ApplyPhase();
    }
    if (GetVisible())
        QueueUpdate();
}

// ---- engine

TFrameRichTextEditor::TFrameRichTextEditor()
{
    Undo = New<TRichTextUndoHelper>();
    InputClient = New<qxFrameRichTextEditor::TEditInputClient>();
    // A plain back pointer; Dispose clears it, since the form or others may still hold the client.
    InputClient->Editor = this;
    InputParams.Active = 1;
    InputParams.Font.FontName = u"Arial";
    InputParams.Font.Size = 24;
}

void TFrameRichTextEditor::Dispose()
{
    // Must come before InputClient is reset: DetachView compares it with the form's client to
    // withdraw it.
    DetachView();
    ValidRichCopy();  // drops a stale copy
    // Another engine may have taken over the store's listener since; only our own is removed.
    if (Store && Store->Listener == Undo.Get())
        Store->Listener = nullptr;
    Store = nullptr;
    if (InputClient)
        InputClient->Editor = nullptr;
    InputClient.Reset();
    Undo.Reset();
    TEventHandler::Dispose();
}

void TFrameRichTextEditor::DetachView()
{
    if (!View)
        return;
    if (Caret) {
        TEditorCursor* c = Caret;
        // Cleared before the free, so code that runs during it finds no caret.
        Caret = nullptr;
        Free(c);  // the parent control's hold
    }
    for (int32_t code : kViewEvents)
        View->GetEvents()->Remove(code, this);
    if (TFormServices* fs = FormServicesOf(View))
        if (fs->GetTextInputClient() == InputClient.Get())
            fs->SetTextInputClient(nullptr);
    View = nullptr;
}

// Moves the undo listener from the old store to the new one and takes over the new store's
// selection. Null detaches, leaving SelStart and SelEnd at -1.
void TFrameRichTextEditor::AttachStore(TTextStore* store)
{
    if (Store && Store->Listener == Undo.Get())
        Store->Listener = nullptr;
    Store = store;
    SelStart = SelEnd = -1;
    if (Store) {
        Store->Listener = Undo.Get();
        SyncSelection();
    }
}

// Null only detaches. Passing the view already attached returns at once, so its fontScale and zoom
// arguments are not taken.
void TFrameRichTextEditor::AttachView(TFrameRichText* view, double fontScale, double zoom)
{
    if (view == View)
        return;
    DetachView();
    View = view;
    FontScale = fontScale;
    Zoom = zoom;
    if (!View)
        return;
    TDrawFrame* vf = View->Frame();
    if (vf && vf->Parent()) {
        // Right after the view's frame, so the caret draws above the text.
        TRef<TEditorCursor> c = New<TEditorCursor>(vf->Parent()->InsertChild(vf->Index() + 1));
        Caret = c.Get();
        Caret->Colors.assign(std::begin(kCaretColors), std::end(kCaretColors));
        Caret->SetVisible(View->Focused());
    }
    for (int32_t code : kViewEvents)
        View->GetEvents()->Add(code, this);
    // The view may already have the focus, in which case no focus event would come to set the
    // client and caret.
    InputFocus();
}

void TFrameRichTextEditor::InputFocus()
{
    if (!View)
        return;
    const bool focused = View->Focused();
    if (TFormServices* fs = FormServicesOf(View)) {
        if (focused)
            fs->SetTextInputClient(InputClient.Get());
        else if (fs->GetTextInputClient() == InputClient.Get())
            fs->SetTextInputClient(nullptr);
    }
    // Placed before it is shown, so the caret does not appear at its old position.
    PlaceCaret();
    if (Caret)
        Caret->SetVisible(focused);
}

void TFrameRichTextEditor::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (!View || sender != View)
        return;
    switch (code) {
    case fcChange: SyncSelection(); break;
    case fcFocusChanged: InputFocus(); break;
    case fcResize:
    case fcMoved: PlaceCaret(); break;
    case fcKeyEvent: {
        auto* key = static_cast<TKeyboardData*>(param);
        // A key is marked handled only when KeyDown used it; others stay open to further handlers.
        if (key && !key->Handled && KeyDown(*key))
            key->Handled = true;
        break;
    }
    default: break;
    }
}

// Affects the caret and the input method's font only; the view's own Zoom is set separately.
void TFrameRichTextEditor::SetEditorZoom(double z)
{
    if (z == Zoom)
        return;
    Zoom = z;
    PlaceCaret();
}

// Clamps first, so a position of INT32_MAX in both fields yields the offset of the text's end;
// callers use this as the total length.
int32_t TFrameRichTextEditor::OffsetOf(const TTextPosition& pos) const
{
    return Store ? std::max(0, Store->IndexFromPosition(Store->ClampPosition(pos))) : 0;
}

TTextPosition TFrameRichTextEditor::PositionOf(int32_t offset) const
{
    return Store ? Store->PositionFromIndex(std::max(0, offset)) : TTextPosition{};
}

// Pulls the selection from the store. Notifies only when the client's range differs, so calling it
// again without a change has no further effect on OnChange.
void TFrameRichTextEditor::SyncSelection()
{
    if (!Store)
        return;
    SelStart = OffsetOf(Store->Anchor);
    SelEnd = Store->HasSelection() ? OffsetOf(Store->Caret) : SelStart;
    const TTextRange r{SelStart, SelEnd};
    if (View)
        View->UpdateSelectionTint();
    if (InputClient && !SameTextRange(InputClient->Selection, r)) {
        // Written directly, as the client's SetSelection would push the range back into the store.
        // It must precede Notify, because PlaceCaret reads Selection.Active.
        InputClient->Selection = r;
        Notify(false);
    }
}

// The opposite direction to SyncSelection: offsets into the store. An end whose offset did not
// change keeps the store's own position instead of one rebuilt from the offset.
void TFrameRichTextEditor::SelectRange(int32_t start, int32_t end)
{
    if (!Store || (start == SelStart && end == SelEnd))
        return;
    const TTextPosition a = start == SelStart ? Store->Anchor : PositionOf(start);
    const TTextPosition c = end == SelEnd ? Store->Caret : PositionOf(end);
    Store->SetSelection(a, c);
    SelStart = start;
    SelEnd = end;
}

// The layout must be current before PlaceCaret asks the store for the caret's point, so formatting
// comes first and the caret last.
void TFrameRichTextEditor::Notify(bool textChanged)
{
    if (textChanged && View)
        View->FormatText(false);
    if (View)
        View->UpdateSelectionTint();
    if (OnChange) {
        // While this is above zero Restyle leaves the selected text alone, so a handler that sets
        // font controls from the selection cannot restyle it.
        ++CallbackDepth;
        try {
            OnChange(this, textChanged);
        } catch (...) {
            // Restores the depth when the handler throws; otherwise restyling would stay off.
            --CallbackDepth;
            throw;
        }
        --CallbackDepth;
    }
    PlaceCaret();
}

// Puts the caret and the input method's window at the active end of the selection. Does nothing
// while the view lacks focus.
void TFrameRichTextEditor::PlaceCaret()
{
    if (!View || !View->Focused() || !Store || !InputClient)
        return;
    TFormServices* fs = FormServicesOf(View);
    if (!fs)
        return;
    const TTextPosition pos = Store->ClampPosition(PositionOf(InputClient->Selection.Active));
    TFontParams font;
    if (TTextStyle* style = Store->StyleAtPosition(pos); style && style->Font)
        font = FontToFontParams(*style->Font, {}, {});
    else
        font = InputParams.Font;
    if (FontScale > 0 && FontScale != 1)
        font.Size = float(font.Size * FontScale);
    const double z = Zoom > 0 && Zoom != 1 ? Zoom : 1;
    // Size 24 at font scale 1.5 and zoom 2 becomes 72, so the metrics below are already in screen
    // pixels.
    font.Size = float(font.Size * z);
    TFontMetrics m;
    if (View->Frame())
        View->Frame()->GetFontMetrics(m, font);
    int32_t x = 0, y = 0;
    if (Store->GetBlock(pos.Block))
        Store->CaretPoint(pos, x, y);
    x = int32_t(std::lround(x * z));
    // The store's y is the baseline; subtracting the ascent gives the caret's top. Only y is
    // zoomed, as the ascent already is: y 40 at zoom 1.5 with ascent 20 gives 40.
    y = int32_t(std::lround(y * z)) - m.Ascent;
    const TPoint screen = View->ClientToScreen(x, y);
    InputParams.X = screen.X;
    InputParams.Y = screen.Y;
    InputParams.Font = font;
    if (Caret) {
        // The caret is a sibling of the view under the same parent, so the view's position is
        // added. Width and height are at least one pixel.
        const TPoint at = View->GetPosition();
        Caret->SetBoundsRect({at.X + x, at.Y + y, at.X + x + std::max(1, View->ScaleX(2)),
                              at.Y + y + std::max(1, m.Height)});
        Caret->Restart();
    }
    fs->SetImeParams(InputParams);
    // Any caret placement forgets the column of Up and Down; Movement sets it again afterwards.
    DesiredX = -1;
}

// The common path for typing, plain paste and deletion, which passes empty text. If the caret's
// offsets change, OnChange comes twice: with false from SyncSelection, then with true.
void TFrameRichTextEditor::ReplaceSelection(const UnicodeString& text)
{
    if (!Store)
        return;
    Store->InsertText(text);
    SyncSelection();
    Notify(true);
}

// Needs a store. Extending keeps the anchor and moves only the caret end; otherwise both go to
// pos.
void TFrameRichTextEditor::MoveTo(const TTextPosition& pos, bool extend)
{
    Store->SetSelection(extend ? Store->Anchor : pos, pos);
    SyncSelection();
}

// Runs a command number from NavigationOf, starting at the active end of the selection. Needs
// Store and InputClient, which KeyDown checks. A known command returns true even when the caret
// cannot move.
bool TFrameRichTextEditor::Movement(int32_t command, bool extend)
{
    const int32_t end = InputClient->Selection.Active;
    const TTextPosition caret = Store->ClampPosition(PositionOf(end));
    const int32_t total = OffsetOf(TTextPosition{INT32_MAX, INT32_MAX});
    const TTextBlock* block = Store->GetBlock(caret.Block);
    switch (command) {
    case 1: MoveTo(PositionOf(std::max(0, end - 1)), extend); return true;
    case 2: MoveTo(PositionOf(std::min(total, end + 1)), extend); return true;
    case 3:
    case 4: {
        if (!block)
            return true;
        // A negative DesiredX means no column is kept, so the caret's own x is taken.
        int32_t x = DesiredX, y = 0;
        if (x < 0)
            Store->CaretPoint(caret, x, y);
        int32_t line = Store->LineOfOffset(block, caret.Offset);
        const TTextBlock* target = block;
        if (command == 3) {
            if (line > 0) {
                --line;
            } else if (block->Index > 0) {
                target = Store->GetBlock(block->Index - 1);
                line = std::max<int32_t>(0, int32_t(target->Lines.size()) - 1);
            } else {
                return true;  // the first line of the text
            }
        } else {
            if (line + 1 < int32_t(block->Lines.size())) {
                ++line;
            } else if (block->Index + 1 < Store->BlockCount()) {
                target = Store->GetBlock(block->Index + 1);
                line = 0;
            } else {
                return true;  // the last line of the text
            }
        }
        const int32_t offset = Store->OffsetAtX(const_cast<TTextBlock*>(target), line, x);
        MoveTo({offset, target->Index}, extend);
        // Must follow MoveTo, whose notification reaches PlaceCaret and resets the column.
        // Starting at x 80, a short line in between does not lose the 80.
        DesiredX = x;  // a series of Up and Down keeps the column
        return true;
    }
    case 7:
    case 8: {
        if (!block)
            return true;
        const int32_t line = Store->LineOfOffset(block, caret.Offset);
        int32_t first = 0, last = 0;
        Store->LineRunRange(block, line, first, last);
        // last is one past the line's final run, so its offset is where the line ends.
        int32_t offset = block->OffsetOfRun(command == 7 ? first : last);
        if (command == 8 && last > first && last <= block->RunCount()) {
            const RichTextStore::TTextRun* r = block->GetRun(last - 1);
            // With a break of length 1 ending at offset 12, End goes to 11; 12 is already the
            // start of the next line.
            if (r && (r->Flags & RichTextStore::rfEndsLine))
                offset -= r->GetLength();  // before the line break
        }
        MoveTo({offset, caret.Block}, extend);
        return true;
    }
    case 5: MoveTo(Store->WordLeft(caret), extend); return true;
    case 6: MoveTo(Store->WordRight(caret), extend); return true;
    case 9:
        // From inside paragraph 3 this goes to its start, and from its start to that of paragraph
        // 2. In paragraph 0 it stays there.
        MoveTo(caret.Offset > 0 || caret.Block == 0 ? TTextPosition{0, caret.Block}
                                                    : TTextPosition{0, caret.Block - 1},
               extend);
        return true;
    case 10:
        if (caret.Block + 1 < Store->BlockCount())
            MoveTo({0, caret.Block + 1}, extend);
        else if (block)
            MoveTo({block->Length(false), caret.Block}, extend);
        return true;
    case 11:
    case 12: {
        // Keeps the character offset in the neighbouring paragraph, clamped to what that one
        // holds. The inner max keeps the upper bound from falling below 0 with no paragraphs.
        const int32_t b = std::clamp(caret.Block + (command == 11 ? -1 : 1), 0,
                                     std::max(0, Store->BlockCount() - 1));
        MoveTo(Store->ClampPosition({caret.Offset, b}), extend);
        return true;
    }
    case 13: MoveTo(PositionOf(0), extend); return true;
    case 14: MoveTo(PositionOf(total), extend); return true;
    default: return false;
    }
}

void TFrameRichTextEditor::DeleteChar(bool backwards)
{
    // With a selection both keys only delete it: the clipboard stays the user's.
    if (Store->HasSelection()) {
        ReplaceSelection(UnicodeString());
        return;
    }
    const int32_t n = OffsetOf(Store->Caret);
    const int32_t total = OffsetOf(TTextPosition{INT32_MAX, INT32_MAX});
    if ((backwards && n <= 0) || (!backwards && n >= total))
        return;
    // Selects the one character and lets ReplaceSelection delete it. At offset 5, Backspace
    // selects from 4 to 5 and Delete from 6 to 5.
    Store->SetSelection(PositionOf(backwards ? n - 1 : n + 1), PositionOf(n));
    ReplaceSelection(UnicodeString());
    // Marks the step the deletion just recorded, so it must come after it: 1 for Backspace, 2 for
    // Delete.
    Undo->MarkLastStep(backwards ? 1 : 2);
}

// Returns true when the key was used. Navigation is tried before the editing keys, and whatever is
// left over is offered to the input client.
bool TFrameRichTextEditor::KeyDown(TKeyboardData& key)
{
    if (key.Handled || !InputClient || !Store)
        return false;
    if (key.Kind == kdChar) {
        // Control characters are refused here; Return and Backspace act through their key-down
        // events instead.
        if (key.Key < 32)
            return false;
        ReplaceSelection(UnicodeString(1, char16_t(key.Key)));
        return true;
    }
    if (key.Kind != kdKeyDown)
        return false;
    bool extend = false;
    const int32_t command = NavigationOf(key.Key, key.Shift, extend);
    if (command != 0)
        return Movement(command, extend);
    // Compared for equality below, so an extra modifier defeats a shortcut: Ctrl+Shift+Z does not
    // undo.
    const uint8_t mods = key.Shift & (ssShift | ssAlt | ssCtrl | ssCmd);
    switch (key.Key) {
    case vkBack:
    case vkDelete: DeleteChar(key.Key == vkBack); return true;
    case vkReturn:
        if (mods == ssShift) {
            // The Unicode line separator, where a plain Return inserts a carriage return.
            ReplaceSelection(u"\u2028");
            return true;
        }
        if (mods == 0) {
            ReplaceSelection(u"\r");
            return true;
        }
        return false;
    case vkInsert:
        if (mods == ssCtrl) {
            Copy();
            return true;
        }
        if (mods == ssShift) {
            Paste();
            return true;
        }
        return false;
    default: break;
    }
    if (mods == ssCtrl) {
        switch (key.Key) {
        case 'A': SelectAll(); return true;
        case 'C': Copy(); return true;
        case 'V': Paste(); return true;
        case 'X':
            if (Store->HasSelection()) {
                Copy();
                ReplaceSelection(UnicodeString());
            }
            // Without a selection the key is still used up, but the clipboard is not touched.
            return true;
        case 'Y': UndoRedo(true); return true;
        case 'Z': UndoRedo(false); return true;
        default: break;
        }
    }
    return TTextInputClient::OfferKey(InputClient.Get(), key.Key, key.Shift);
}

void TFrameRichTextEditor::SelectAll()
{
    if (!Store)
        return;
    const int32_t total = OffsetOf(TTextPosition{INT32_MAX, INT32_MAX});
    Store->SetSelection(PositionOf(0), PositionOf(total));
    SyncSelection();
}

void TFrameRichTextEditor::UndoRedo(bool redo)
{
    const bool done = Undo->UndoStep(redo);
    SyncSelection();
    // With nothing to undo or redo, done is false and no new layout is made.
    Notify(done);
}

void TFrameRichTextEditor::Copy()
{
    if (!Store)
        return;
    TRef<TFormatedText> copy = Undo->CopySelection(Store);
    if (copy) {
        if (Clipbrd())
            Clipbrd()->SetData(copy->GetText());
        // After SetData, which changes the clipboard's sequence number; stored earlier, the copy
        // would look stale at the next paste.
        SetRichCopy(copy);
    } else {
        SetRichCopy(nullptr);
    }
    Notify(true);
}

// Tries the richest source first: our own formatted copy, then RTF, then plain text.
void TFrameRichTextEditor::Paste()
{
    if (!Store)
        return;
    if (TFormatedText* copy = ValidRichCopy()) {
        Undo->PasteFormatted(Store, copy);
        SyncSelection();
        Notify(true);
        return;
    }
    std::vector<uint8_t> rtf;
    // Another program's RTF: what the clipboard object keeps, else what the X clipboard's owner
    // hands over.
    if (Clipbrd() && (Clipbrd()->GetCustomData(kClipRichText, rtf) || ReadX11ClipboardRtf(rtf)) &&
        !rtf.empty()) {
        TRef<TRtfParser> parser = New<TRtfParser>(Store);
        parser->SetText(rtf);
        // What a broken RTF inserted before it ended stays, like typing.
        if (parser->Parse(false) || !Store->IsEmpty()) {
            SyncSelection();
            Notify(true);
            return;
        }
    }
    const UnicodeString text = Clipbrd() ? Clipbrd()->GetText() : UnicodeString();
    if (!text.empty())
        ReplaceSelection(text);
}

// Callers set the new attribute on StyleFactory first; mask names the attribute to apply to the
// selection. Without a selection only the factory changes.
void TFrameRichTextEditor::Restyle(uint32_t mask)
{
    if (Store->HasSelection() && CallbackDepth == 0) {
        Undo->Restyle(Store, mask);
        Notify(true);
    }
}

void TFrameRichTextEditor::SetFontName(const std::string& face)
{
    if (!Store)
        return;
    Store->StyleFactory->SetFontName(face);
    Restyle(rmFace);
}

void TFrameRichTextEditor::SetFontSize(float size)
{
    if (!Store)
        return;
    Store->StyleFactory->SetFontSize(size);
    Restyle(rmSize);
}

void TFrameRichTextEditor::SetStyleBit(int32_t bit, bool on)
{
    if (!Store)
        return;
    // A bit outside 0 to 3 changes no style and only notifies.
    if (bit < 0 || bit > 3) {
        if (Store->HasSelection() && CallbackDepth == 0)
            Notify(true);
        return;
    }
    Store->StyleFactory->SetFontStyleBit(bit, on);
    // Relies on the four style masks being consecutive bits from rmBold, in the same order as the
    // style bits.
    Restyle(rmBold << bit);
}

void TFrameRichTextEditor::SetTextColor(TColor32 rgba)
{
    if (!Store)
        return;
    // Red is in bits 16 to 23 and the top byte is dropped: 0xFF4285F4 gives 0x42, 0x85, 0xF4.
    Store->StyleFactory->SetColor(
        TextColorFromRGB(uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)));
    Restyle(rmColor);
}

}  // namespace kov
