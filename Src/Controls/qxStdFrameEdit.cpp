// qxStdFrameEdit - the bare single-line text editor, its store, input client and undo.
#include "qxStdFrameEdit.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxMenuServices.h"
#include "qxClipbrd.h"
#include "qxImageTextElement.h"
#include "qxTextElement.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// The visible part of a blink cycle; the cycle itself is the 1000 ms in Update.
constexpr int32_t kCaretBlinkMs = 500;
constexpr int32_t kScrollStep = 64;
constexpr int32_t kIBeamCursor = 3;
// Texts up to this length are drawn whole.
constexpr int32_t kWholeDrawLength = 256;

// Menu tags of the context menu.
enum : int32_t {
    // The tags tie the items made in InitStdFrameEditModule to their cases in MenuItemEnabled and
    // MenuCommand.
    kTagUndo = 1, kTagRedo = 2, kTagCut = 3, kTagCopy = 4, kTagPaste = 5, kTagDelete = 6,
    kTagSelectAll = 7,
};

// Null until InitStdFrameEditModule has run; editors show no context menu while it is.
TMenuDesc* GEditMenuTemplate = nullptr;

uint32_t NowTick()
{
    return uint32_t(GetTickMs64());
}

// Takes the three low bytes, lowest first, and drops the alpha: 0xFF112233 gives 0x33, 0x22, 0x11.
TFColor ColorBytes(TColor32 c)
{
    return {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
}

}  // namespace

// --- undo --------------------------------------------------------------------------------------

TEditTextUndo::TEditTextUndo(TFrameEditText* editor) : Editor(editor)
{
    KOV_ASSERT_MSG(editor != nullptr, "Undo object without an editor");
}

TStdUndo* CreateStdUndo(TFrameEditText* editor)
{
    auto* undo = new TStdUndo(editor);
    editor->SetUndo(undo);  // the editor takes the birth reference; the old one goes
    Free(undo);
    return undo;
}

// The last RedoCount of the Count steps are the undone ones. A new edit cuts them off: 5 steps
// with 2 undone become 3. The entries stay in Steps and are overwritten later.
void TStdUndo::DropRedo()
{
    if (RedoCount > 0) {
        Count -= RedoCount;
        RedoCount = 0;
    }
}

// Called before the editor takes the new selection, so Editor still has the old one. A change of
// selection ends a run of merged typing (Merge 0), except for the one character before a bare
// caret, which is what DeleteBack selects: Merge 2 lets that deletion join the step before it.
void TStdUndo::SelectionChanging(int32_t caret, int32_t anchor)
{
    if (Lock > 0 || !Editor)
        return;
    DropRedo();
    Merge = (caret - 1 == anchor && caret == Editor->Caret && caret == Editor->Anchor) ? 2 : 0;
}

// Runs before the text changes, so GetSelText is the text about to go. A step keeps that text, its
// place and the length of what replaces it; the new text itself is not stored, as Undo reads it
// back from the editor.
bool TStdUndo::BeforeReplace(const UnicodeString& text)
{
    if (Lock > 0 || !Editor)
        return true;
    DropRedo();
    TFrameEditText* e = Editor;
    const int32_t s = std::min(e->Anchor, e->Caret);
    TStep* top = Count > 0 ? &Steps[size_t(Count - 1)] : nullptr;
    // Typing on at the end of the last step makes it longer: a step at 5 with Length 1 takes the
    // next character at 6 and gets Length 2, so one undo removes both.
    if (Merge == 1 && e->Anchor == e->Caret && top && s == std::abs(top->Start) + top->Length) {
        top->Length += int32_t(text.size());
        return true;
    }
    // Repeated Backspace grows one step to the left. Deleting from caret 5 stores Start -4; the
    // next one, from caret 4, matches it, puts its character in front of Text and makes Start -3.
    if (Merge == 2 && text.empty() && top && top->Length == 0 && top->Start == -e->Caret) {
        top->Text.insert(0, e->GetSelText());
        top->Start += 1;
        Merge = 1;
        return true;
    }
    if (Count >= int32_t(Steps.size())) {
        const size_t grown = Steps.empty() ? 4 : Steps.size() * 2;
        KOV_ASSERT(grown > size_t(Count));
        Steps.resize(grown);
    }
    TStep& st = Steps[size_t(Count++)];
    st.Text = e->GetSelText();
    // After remembers that the caret stood at the end of the selection. Start carries the same as
    // a minus sign, so its place is read with abs.
    st.After = e->Caret > e->Anchor;
    st.Start = st.After ? -s : s;
    st.Length = int32_t(text.size());
    Merge = 1;
    return true;
}

// Undo and redo are one swap: the stored text goes in, the text it replaces is stored instead, and
// the step then works the other way. For "ab" typed at 5, undo removes 2 characters and keeps
// "ab"; redo puts them back.
bool TStdUndo::Undo(bool redo)
{
    if (Lock > 0 || !Editor)
        return false;
    if (redo) {
        if (RedoCount < 1)
            return false;
        --RedoCount;
    }
    // With 3 steps and none undone, undo takes index 2 and leaves RedoCount 1. Redo lowers
    // RedoCount first and so comes to index 2 again.
    const int32_t i = Count - RedoCount - 1;
    if (i < 0)
        return false;
    // ReplaceRange calls back into SelectionChanging and BeforeReplace. The lock keeps them from
    // recording this edit, and from growing Steps while st refers into it.
    ++Lock;
    try {
        TStep& st = Steps[size_t(i)];
        const int32_t p = std::abs(st.Start);
        const UnicodeString restored = st.Text;
        const UnicodeString replaced = Editor->ReplaceRange(p, st.Length, restored);
        const int32_t n = int32_t(restored.size());
        if (st.Start < 0 || st.After)
            Editor->Select(p + n, p);
        else
            Editor->Select(p, p + n);
        st.Text = replaced;
        st.Length = n;
    } catch (...) {
        --Lock;
        throw;
    }
    --Lock;
    if (!redo)
        ++RedoCount;
    // The next typed character starts a step of its own.
    Merge = 0;
    return true;
}

bool TStdUndo::CanUndo(bool redo)
{
    if (redo)
        return RedoCount > 0;
    return Count - RedoCount - 1 >= 0;
}

// --- store -------------------------------------------------------------------------------------

namespace qxStdFrameEdit {

TTextStore::TTextStore(TDrawFrame* frame, const TFontParams& font) : Frame(frame), Font(font)
{
    KOV_ASSERT_MSG(frame != nullptr, "Text store without a frame");
    Frame->GetFontMetrics(Metrics, Font);
}

// Both elements are built from Text, Font and PasswordChar, so a change that alters the layout
// must drop them.
void TTextStore::DropElements()
{
    FElement.Reset();
    FDrawElement.Reset();
}

// Made when first needed after a change and then kept. The test for right-to-left characters and
// direction marks is done at the same time, because Draw may search by position only when edges
// grow with the index.
TTextElement* TTextStore::Element()
{
    if (!FElement && Frame) {
        FRightToLeft = std::any_of(Text.begin(), Text.end(), [](char16_t c) {
            return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
                   (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x200E && c <= 0x200F) ||
                   (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        });
        const int32_t n = int32_t(Text.size());
        if (PasswordChar != 0) {
            // The mask has one character for each one of Text, so caret and selection indexes fit
            // both.
            const UnicodeString mask(size_t(n), PasswordChar);
            FElement = Frame->CreateTextElement(mask, 1, n, Font, tdNone);
        } else {
            FElement = Frame->CreateTextElement(Text, 1, n, Font, tdNone);
        }
    }
    return FElement.Get();
}

void TTextStore::Draw(TDrawSurfaceEx* surface, TPoint p, const TRect& clip, const TRect& visible)
{
    if (Text.empty())
        return;
    TTextElement* e = Element();
    if (!e)
        return;
    const int32_t n = e->Length();
    // A long text drawn whole makes an image of its full width at every keystroke: only the
    // characters in view (and one more on each side, for overhanging glyphs) are drawn.
    if (n <= kWholeDrawLength || FRightToLeft) {
        surface->DrawText(e, p, clip);
        return;
    }
    // The view in the text's own coordinates. With characters 10 wide, p.X -1000 and a view from 0
    // to 200, xl is 1000 and xr 1200: the searches find 100 and 120, and with one more on each
    // side the range is 99 up to but not including 121.
    const int32_t xl = visible.Left - p.X, xr = visible.Right - p.X;
    // First character whose right edge passes xl, first whose left edge reaches xr.
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (e->GetCharEdges(mid + 1).Second > xl)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int32_t first = std::max(0, lo - 1);
    lo = first;
    hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (e->GetCharEdges(mid + 1).First >= xr)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int32_t last = std::min(n, lo + 1);
    if (last <= first)
        return;
    // The cut-out element is kept while the same characters are in view, so a repaint for the
    // blinking caret builds nothing new.
    if (!FDrawElement || FDrawStart != first || FDrawCount != last - first) {
        FDrawElement = e->CreateRange(first + 1, last - first);
        FDrawStart = first;
        FDrawCount = last - first;
    }
    if (!FDrawElement)
        return;
    // Character numbers in GetCharEdges start at 1, so number first is the one just before the
    // range, and its right edge is where the range begins.
    const int32_t x0 = first == 0 ? 0 : e->GetCharEdges(first).Second;
    surface->DrawText(FDrawElement.Get(), {p.X + x0, p.Y}, clip);
}

// k is a caret index plus 1: the result is the right edge of character k - 1, the one before the
// caret. A k past the end is held at the last character.
int32_t TTextStore::CaretX(int32_t k)
{
    if (Text.empty() || k < 1)
        return 0;
    TTextElement* e = Element();
    if (!e)
        return 0;
    const int32_t i = std::min(k - 1, int32_t(Text.size()));
    return e->GetCharEdges(i).Second;
}

int32_t TTextStore::GetWidth()
{
    if (Text.empty())
        return 0;
    TTextElement* e = Element();
    return e ? e->GetWidth() : 0;
}

// Paint calls this several times in one pass, so an element that can take new colours keeps its
// layout.
void TTextStore::SetColors(const TFontColors& colors)
{
    Font.Colors = colors;
    if (auto* e = dynamic_cast<TImageTextElement*>(FElement.Get()))
        e->SetFontColors(colors);
    else
        FElement.Reset();  // an element that cannot take new colours is remade
    if (auto* d = dynamic_cast<TImageTextElement*>(FDrawElement.Get()))
        d->SetFontColors(colors);
    else
        FDrawElement.Reset();
}

// When only the colours differ, the measured text and the metrics are kept.
void TTextStore::SetFont(const TFontParams& font)
{
    if (font.FontName == Font.FontName && font.Size == Font.Size && font.Style == Font.Style) {
        SetColors(font.Colors);
        return;
    }
    DropElements();
    Font = font;
    Frame->GetFontMetrics(Metrics, Font);
}

void TTextStore::SetPasswordChar(char16_t c)
{
    if (c == PasswordChar)
        return;
    PasswordChar = c;
    DropElements();
}

// A negative count reaches back from start: 5 and -2 become 3 and 2. Both are then held inside the
// text. The result is the index just after the inserted text, where the caret goes.
int32_t TTextStore::Replace(int32_t start, int32_t count, const UnicodeString& text)
{
    if (count < 0) {
        start += count;
        count = -count;
    }
    const int32_t n = int32_t(Text.size());
    start = std::clamp(start, 0, n);
    count = std::clamp(count, 0, n - start);
    Text.replace(size_t(start), size_t(count), text);
    DropElements();
    return start + int32_t(text.size());
}

// --- input client ------------------------------------------------------------------------------

bool TEditInputClient::SetSelection(const TTextRange& range)
{
    if (Editor)
        Editor->SetSelection(range.Active, range.Anchor);
    return TTextInputClient::SetSelection(range);
}

bool TEditInputClient::ReplaceText(const UnicodeString& text, int32_t start, int32_t length)
{
    // The input client changes text without passing the key handlers, so ReadOnly has to be tested
    // here too.
    if (!Editor || Editor->ReadOnly)
        return false;
    Editor->ReplaceRange(start, length, text);
    return true;
}

UnicodeString TEditInputClient::GetText(int32_t start, int32_t count)
{
    if (!Editor)
        return {};
    const UnicodeString& t = Editor->GetText();
    const int32_t n = int32_t(t.size());
    // Held inside the text, so a range past the end gives a shorter or empty result where substr
    // would throw.
    start = std::clamp(start, 0, n);
    count = std::clamp(count, 0, n - start);
    return t.substr(size_t(start), size_t(count));
}

int32_t TEditInputClient::GetTextLength()
{
    return Editor ? int32_t(Editor->GetText().size()) : 0;
}

}  // namespace qxStdFrameEdit

// --- words -------------------------------------------------------------------------------------

bool IsWordDelimiter(char16_t c)
{
    // Below 0x80 only digits and letters belong to words, so an underscore parts them. From 0x80
    // on every character counts as part of a word.
    if (c >= 0x80)
        return false;
    return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || c >= 123;
}

// In "foo bar" 7 gives 4, and 4 gives 0: delimiters just before k are passed first, then the word.
int32_t PrevWordStart(const UnicodeString& s, int32_t k)
{
    int32_t i = std::clamp(k, 0, int32_t(s.size()));
    while (i > 0 && IsWordDelimiter(s[size_t(i - 1)]))
        --i;
    while (i > 0 && !IsWordDelimiter(s[size_t(i - 1)]))
        --i;
    return i;
}

// Stops at the start of a word or at the end of the text: in "foo  bar" 0 gives 5. From a
// delimiter, such as 3, the next word is passed as well, which gives 8.
int32_t NextWordStart(const UnicodeString& s, int32_t k)
{
    const int32_t n = int32_t(s.size());
    int32_t i = std::clamp(k, 0, n);
    while (i < n && IsWordDelimiter(s[size_t(i)]))
        ++i;
    while (i < n && !IsWordDelimiter(s[size_t(i)]))
        ++i;
    while (i < n && IsWordDelimiter(s[size_t(i)]))
        ++i;
    return i;
}

// --- editor ------------------------------------------------------------------------------------

TFrameEditText::TFrameEditText(TDrawFrame* frame) : TFrameControl(frame)
{
    TFontParams font;
    GetFont(font);
    Store = New<qxStdFrameEdit::TTextStore>(frame, font);
    Baseline = Store->Metrics.Ascent;
    // With alpha 0 Paint fills no background, but the colour bytes still serve to work out the
    // caret's colour.
    if (TControlStyles* s = GetStyles())
        Color = SetColor32Alpha(s->TxtFone, 0);
    SetTabStop(true);
    InputClient = New<qxStdFrameEdit::TEditInputClient>();
    InputClient->Editor = this;
}

// The input client is taken off the form and loses its Editor pointer before it is let go, because
// others may hold it longer. Store goes after the base, so that it is still there for anything the
// base calls in this editor.
void TFrameEditText::Dispose()
{
    if (UpdateLoops > 0)
        --UpdateLoops;
    Undo.Reset();
    if (InputClient) {
        if (TFormServices* fs = FormServicesOf(this))
            if (fs->GetTextInputClient() == InputClient.Get())
                fs->SetTextInputClient(nullptr);
        InputClient->Editor = nullptr;
        InputClient.Reset();
    }
    TFrameControl::Dispose();
    Store.Reset();
}

const UnicodeString& TFrameEditText::GetText() const
{
    return Store->Text;
}

// The text goes in through ReplaceRange, so the change is reported, and it can be undone unless
// UndoSuspended is set.
void TFrameEditText::SetText(const UnicodeString& text)
{
    ScrollX = 0;
    ReplaceRange(0, int32_t(Store->Text.size()), text);
    UpdateCaret();
}

void TFrameEditText::SelectAll()
{
    Select(int32_t(Store->Text.size()), 0);
}

void TFrameEditText::SetPasswordChar(char16_t c)
{
    // Control characters cannot serve as a mask and mean no mask.
    if (c < 0x20)
        c = 0;
    PasswordChar = c;
    Store->SetPasswordChar(c);
    UpdateCaret();
}

TEditTextUndo* TFrameEditText::GetUndo()
{
    if (!Undo)
        CreateStdUndo(this);
    return Undo.Get();
}

// The old undo object is handed back, so a caller can keep it; if the result is dropped, its
// reference goes.
TRef<TEditTextUndo> TFrameEditText::SetUndo(TEditTextUndo* undo)
{
    TRef<TEditTextUndo> old = std::move(Undo);
    Undo = TRef<TEditTextUndo>::Share(undo);
    return old;
}

// Changes the state without repainting or reporting; that is left to callers. Undo hears of it
// before the fields change, since it compares the old selection with the new. The input client's
// copy must stay equal to Caret and Anchor.
bool TFrameEditText::SetSelection(int32_t caret, int32_t anchor)
{
    const int32_t n = int32_t(Store->Text.size());
    caret = std::clamp(caret, 0, n);
    anchor = std::clamp(anchor, 0, n);
    if (caret == Caret && anchor == Anchor)
        return false;
    if (!UndoSuspended && Undo)
        Undo->SelectionChanging(caret, anchor);
    Caret = caret;
    Anchor = anchor;
    if (InputClient)
        InputClient->Selection = {anchor, caret};
    return true;
}

// count is the anchor's distance from the caret and may be negative; 0 leaves no selection.
void TFrameEditText::MoveCaret(int32_t index, int32_t count)
{
    const bool changed = SetSelection(index, index + count);
    UpdateCaret();
    if (changed && NotifySelection)
        Change(nullptr);
}

void TFrameEditText::Select(int32_t caret, int32_t anchor)
{
    const bool changed = SetSelection(caret, anchor);
    UpdateCaret();
    if (changed || NotifySelection)
        Change(nullptr);
}

// With Shift the anchor stays: from anchor 3 to index 7 the count is -4, which gives 3 again. The
// index is clamped first, so callers may pass Caret - 1 at the start of the text.
void TFrameEditText::MoveTo(TShiftState shift, int32_t index)
{
    const int32_t n = int32_t(Store->Text.size());
    index = std::clamp(index, 0, n);
    MoveCaret(index, (shift & ssShift) ? Anchor - index : 0);
}

// Typing, pasting, deleting and undo all end here. Undo must see the edit before the store
// changes, and may refuse it. ReadOnly is not tested: the key, menu and input client paths do that
// themselves.
void TFrameEditText::ReplaceSelection(const UnicodeString& text)
{
    if (!UndoSuspended && !GetUndo()->BeforeReplace(text))
        return;
    const int32_t at = Store->Replace(Caret, Anchor - Caret, text);
    // Set directly and not through SetSelection, which would tell Undo of a moved selection and
    // end the run of merged typing.
    Caret = Anchor = at;
    if (InputClient)
        InputClient->Selection = {at, at};
    UpdateCaret();
    Change(nullptr);
}

// Returns the text that was replaced, which TStdUndo::Undo stores for the way back.
UnicodeString TFrameEditText::ReplaceRange(int32_t start, int32_t count, const UnicodeString& text)
{
    SetSelection(start, start + count);
    const UnicodeString old = GetSelText();
    ReplaceSelection(text);
    return old;
}

UnicodeString TFrameEditText::GetSelText() const
{
    const int32_t a = std::min(Anchor, Caret), b = std::max(Anchor, Caret);
    return Store->Text.substr(size_t(a), size_t(b - a));
}

UnicodeString TFrameEditText::GetCopyText() const
{
    return PasswordChar != 0 ? UnicodeString() : GetSelText();
}

// Reaches past the control by half a caret width or the margin, whichever is larger, so a caret at
// either end is not cut. A caret 2 wide needs 1 on each side.
TRect TFrameEditText::PaintRect()
{
    const int32_t w = ScaleX(1), h = w / 2;
    return {-std::max(h, Margins.Left), -Margins.Top, Width() + std::max(w - h, Margins.Right),
            Height() + Margins.Bottom};
}

int32_t TFrameEditText::AlignmentOffset()
{
    if (Alignment == 0 || ScrollX != 0 || !Store)
        return 0;
    // A paint width of 100 and a text of 59 leave 40, as one pixel is kept back: Alignment 1
    // shifts by all of it, other non-zero values by 20. A scrolled text is not shifted.
    const int32_t slack = std::max(0, PaintRect().Width() - Store->GetWidth() - 1);
    return Alignment == 1 ? slack : slack / 2;
}

// Walks the caret places to the first one at or past x and takes the nearer of it and the one
// before. With places 0, 10 and 20, x 14 gives 1. The result can be -1 or one past the end, so
// MouseEvent clamps it.
int32_t TFrameEditText::CaretIndexAt(int32_t x)
{
    const int32_t xr = x + ScrollX - AlignmentOffset();
    const int32_t n = int32_t(Store->Text.size());
    for (int32_t i = 0;; ++i) {
        if (i > n)
            return i;
        const int32_t d = Store->CaretX(i + 1) - xr;
        if (d >= 0)
            return xr - Store->CaretX(i) <= d ? i - 1 : i;
    }
}

// Brings the caret into view, places it and restarts its blinking. It has to follow each change of
// text, selection, size, font or focus.
void TFrameEditText::UpdateCaret()
{
    if (Focused()) {
        const int32_t cx = std::max(0, Store->CaretX(Caret + 1));
        int32_t v = Width() - 1;
        if (v <= 0)
            v = 0x7FFFFFF;
        const int32_t over = Store->GetWidth() - v;
        if (over < 1) {
            ScrollX = 0;
        } else {
            // A text that became shorter must not stay scrolled past its end.
            ScrollX = std::min(ScrollX, over);
            // Scrolling goes in steps, so the view does not move with each typed character. With v
            // 200, a text of 500 and the caret at 230, ScrollX goes from 0 to 64 although 30 would
            // do.
            const int32_t step = std::min(kScrollStep, v);
            while (ScrollX > std::min(cx, over))
                ScrollX = std::max(0, ScrollX - step);
            while (ScrollX < std::min(over, cx - v))
                ScrollX = std::min(over, ScrollX + step);
        }
        CaretPixel = cx - ScrollX;
        CaretResetTime = NowTick();
        CaretVisible = true;
    } else {
        CaretVisible = false;
    }
    if (TFormServices* fs = FormServicesOf(this)) {
        // After the focus is lost the parameters are sent once more, with Active false, and then
        // no longer.
        if (Focused() || ImeCaret.Active) {
            ImeCaret.Active = Focused();
            if (Focused()) {
                const TPoint p = ClientToScreen(CaretPixel, 0);
                ImeCaret.X = p.X;
                ImeCaret.Y = p.Y;
                GetFont(ImeCaret.Font);
            }
            fs->SetImeParams(ImeCaret);
        }
    }
    Invalidate();
}

void TFrameEditText::GetClientRect(TRect& r)
{
    r = UnionRect(r, PaintRect());
}

// The layers go on in order: background, the text in normal colours, the selection over it, the
// caret last.
void TFrameEditText::Paint(TDrawSurfaceEx* surface)
{
    if (!Frame())
        return;
    if ((Color >> 24) != 0)
        surface->FillRect({0, 0, Width(), Height()}, Color);
    const int32_t lineH = Store->Metrics.Height != 0 ? Store->Metrics.Height : Height();
    const TRect paint = PaintRect();
    TFontParams font;
    GetFont(font);
    Store->SetColors(font.Colors);
    const int32_t ox = AlignmentOffset() - ScrollX;
    Store->Draw(surface, {ox, 0}, paint, paint);
    if (!Focused())
        return;
    TControlStyles* styles = GetStyles();
    if (Anchor != Caret && styles) {
        const int32_t xa = Store->CaretX(Anchor + 1), xb = Store->CaretX(Caret + 1);
        const TRect sel = IntersectRects(
            {ox + std::min(xa, xb), 0, ox + std::max(xa, xb), lineH}, paint);
        if (!sel.IsEmpty()) {
            TFontColors c;
            c.Color = styles->SelFont.Colors.Color;
            c.Color2 = ColorBytes(styles->SelFone);
            c.Mode = 0;
            // The whole text is drawn again in the selection's colours but clipped to sel, so its
            // place does not shift and a glyph crossing the edge shows both colours. The normal
            // colours are put back afterwards.
            surface->FillRect(sel, SetColor32Alpha(styles->SelFone, 255));
            Store->SetColors(c);
            Store->Draw(surface, {ox, 0}, sel, paint);
            Store->SetColors(font.Colors);
        }
    }
    if (CaretVisible) {
        const int32_t w = ScaleX(1);
        // CaretPixel has the scroll taken off already; only the alignment shift is added. Half the
        // width goes to the left, so the caret is centred on the gap between characters.
        const int32_t left = CaretPixel + AlignmentOffset() - w / 2;
        const TRect cr = IntersectRects({left, 0, left + w, lineH}, paint);
        if (!cr.IsEmpty()) {
            // The caret inverts what it covers: every colour byte of the background flips.
            const TColor32 c = (~Color & 0x00FFFFFF) | 0xFF000000;
            surface->FillRect(cr, c);
            TFontColors fc;
            fc.Color = ColorBytes(Color);
            fc.Color2 = ColorBytes(c);
            fc.Mode = 0;
            Store->SetColors(fc);
            Store->Draw(surface, {ox, 0}, cr, paint);
            Store->SetColors(font.Colors);
        }
    }
}

int32_t TFrameEditText::HitTestEvent(TMouseEx& mouse)
{
    // Without the focus the editor reports no hit for the wheel.
    if (mouse.Kind == fkWheel && !Focused())
        return 0;
    return TFrameControl::HitTestEvent(mouse);
}

void TFrameEditText::MouseEvent(TMouseEx& mouse)
{
    // Focus changes, change reports and the menu run other code that may free the editor; this
    // reference keeps it until the method returns.
    auto keep = TRef<TFrameEditText>::Share(this);
    TFrameControl::MouseEvent(mouse);
    if (!IsEnabled())
        return;
    const int32_t n = int32_t(Store->Text.size());
    auto indexAt = [&] { return std::clamp(CaretIndexAt(mouse.Pos.X), 0, n); };
    switch (mouse.Kind) {
    case fkDown:
        if (Focused()) {
            if (mouse.Button == fbLeft)
                MoveTo(mouse.Shift, indexAt());
        } else if (mouse.Button == fbLeft && (mouse.Shift & (ssShift | ssCtrl)) == 0) {
            // Taking the focus selects the whole text in FocusChanged. FocusClickPending keeps
            // small moves of the same press from replacing that selection; the release clears it.
            MoveTo(0, indexAt());
            FocusClickPending = mouse.Captured == 0;
            SetFocus();
        } else {
            SetFocus();
        }
        break;
    case fkMove:
        // Dragging works like a move with Shift: the anchor stays where the press put it.
        if (mouse.Captured && mouse.CaptureHit == 1 && !FocusClickPending)
            MoveTo(ssShift, indexAt());
        break;
    case fkUp:
        if (mouse.Captured && mouse.Button == mouse.CaptureButton) {
            FocusClickPending = false;
            if (mouse.Button == fbRight)
                ShowContextMenu(mouse.ScreenPos);
        }
        break;
    // Starts from the caret that the first click placed. In "foo bar" a double click inside the
    // first word selects "foo " with its blank, because NextWordStart passes the delimiters after
    // a word.
    case 3: {  // double click
        const int32_t a = PrevWordStart(Store->Text, Caret);
        MoveTo(0, a);
        MoveTo(ssShift, NextWordStart(Store->Text, a));
        break;
    }
    default:
        break;
    }
    mouse.Cursor = kIBeamCursor;
}

void TFrameEditText::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    if (w < 4)
        w = 4;
}

void TFrameEditText::Resize()
{
    UpdateCaret();
    TFrameControl::Resize();
}

// The form has one text input client. On losing the focus it is cleared only if it is still this
// editor's, since another control may have set its own by then.
void TFrameEditText::FocusChanged(bool focused)
{
    TFrameControl::FocusChanged(focused);
    if (TFormServices* fs = FormServicesOf(this)) {
        if (focused)
            fs->SetTextInputClient(InputClient.Get());
        else if (fs->GetTextInputClient() == InputClient.Get())
            fs->SetTextInputClient(nullptr);
    }
    // A repeated notice of the same state must not count UpdateLoops twice or select the text
    // again.
    if (focused != LastFocused) {
        if (focused) {
            // Inside Update nothing is queued here, because Update queues the next round itself
            // after seeing UpdateLoops above 0.
            if (UpdateLoops++ == 0 && UpdateDepth == 0)
                QueueUpdate();
            SelectAll();
        } else {
            --UpdateLoops;
        }
    }
    LastFocused = focused;
    UpdateCaret();
}

void TFrameEditText::Update()
{
    ++UpdateDepth;
    if (UpdateLoops != 0) {
        // The caret shows in the first half of each second since CaretResetTime: 1250 ms gives
        // 250, visible; 700 is hidden. Only a change repaints.
        const bool v = ((NowTick() - CaretResetTime) % 1000) < uint32_t(kCaretBlinkMs);
        if (v != CaretVisible) {
            CaretVisible = v;
            Invalidate();
        }
        // The loop feeds itself while the editor has the focus and ends once FocusChanged has
        // lowered the count.
        if (UpdateLoops > 0)
            QueueUpdate();
    }
    --UpdateDepth;
    TFrameControl::Update();
}

void TFrameEditText::FontChanged(bool& descend)
{
    TFrameControl::FontChanged(descend);
    TFontParams font;
    GetFont(font);
    Store->SetFont(font);
    Baseline = Store->Metrics.Ascent;
    // Character widths differ in the new font, so scroll and caret place are worked out again.
    UpdateCaret();
}

int32_t TFrameEditText::GetPreferredWidth()
{
    return Frame() ? Store->GetWidth() : Width();
}

int32_t TFrameEditText::GetHeightForWidth(int32_t)
{
    return Frame() ? Store->Metrics.Height : 0;
}

// The count of -1 leaves the caret in place and the anchor one before it, the form
// SelectionChanging looks for to merge repeated Backspace.
void TFrameEditText::DeleteBack()
{
    if (Caret > 0)
        ReplaceRange(Caret, -1, u"");
}

void TFrameEditText::CopyToClipboard()
{
    // A masked field never reaches the clipboard, not even as an empty text.
    if (PasswordChar != 0 || Anchor == Caret)
        return;
    if (TClipbrd* clip = Clipbrd())
        clip->SetData(GetCopyText());
}

void TFrameEditText::Paste()
{
    if (TClipbrd* clip = Clipbrd())
        ReplaceSelection(clip->GetText());
}

bool TFrameEditText::KeyChar(TKeyboardData& key)
{
    const uint8_t mods = key.Shift & (ssShift | ssAlt | ssCtrl);
    // The comparison is exact: characters typed with Ctrl and Alt together, as AltGr gives them on
    // Windows, go on to be inserted. Those with Alt alone are swallowed.
    if (mods == ssAlt) {
        // The Undo field is used and not GetUndo: without an undo object there is nothing to take
        // back, so none is made.
        if (key.Key == vkBack && !ReadOnly && Undo && !UndoSuspended)
            Undo->Undo(false);
        return true;
    }
    if (mods == ssCtrl) {
        if (key.Key != vkBack)
            return false;
        // Ctrl+H: a read-only editor refuses it like every other change.
        if (!ReadOnly && Anchor == Caret)
            DeleteBack();
        return true;
    }
    if (key.Key >= 32 && !ReadOnly) {
        ReplaceSelection(UnicodeString(1, char16_t(key.Key)));
        return true;
    }
    return false;
}

// True means the key is used up; on false KeyEvent offers it to the input client.
bool TFrameEditText::KeyDown(TKeyboardData& key)
{
    const uint8_t mods = key.Shift & (ssShift | ssAlt | ssCtrl);
    const bool sel = Anchor != Caret;
    const int32_t n = int32_t(Store->Text.size());
    // No character follows Alt+Backspace or Ctrl+H here: their key-down does the character's
    // work.
    if (key.Key == vkBack && mods == ssAlt) {
        TKeyboardData c{vkBack, key.Shift, kdChar, false};
        return KeyChar(c);
    }
    if (key.Key == 'H' && mods == ssCtrl) {
        TKeyboardData c{vkBack, key.Shift, kdChar, false};
        return KeyChar(c);
    }
    if (mods & ssAlt)
        return false;
    const bool ctrl = mods & ssCtrl, shift = mods & ssShift;
    switch (key.Key) {
    case vkApps:
        if (!Focused())
            return false;
        return ShowContextMenu(ClientToScreen(Width() / 2, Height() / 2));
    case vkBack:
    case vkDelete:
        if (ReadOnly)
            return false;
        if (!ctrl) {
            if (!sel) {
                if (key.Key == vkBack || shift)
                    DeleteBack();
                else if (Caret < n)
                    ReplaceRange(Caret, 1, u"");
            } else {
                // Deleting only deletes; Shift+Delete cuts.
                if (key.Key == vkDelete && shift)
                    CopyToClipboard();
                ReplaceSelection(u"");
            }
            return true;
        }
        // Ctrl+Shift with Backspace or Delete is used up without changing the text.
        if (shift)
            return true;
        if (key.Key == vkBack) {
            // The count is negative: in "foo bar" with the caret at 7 it is 4 - 7 = -3, which
            // deletes "bar".
            if (!sel)
                ReplaceRange(Caret, PrevWordStart(Store->Text, Caret) - Caret, u"");
        } else if (!sel) {
            ReplaceRange(Caret, NextWordStart(Store->Text, Caret) - Caret, u"");
        } else {
            ReplaceSelection(u"");
        }
        return true;
    case 'A':
        if (mods != ssCtrl)
            return false;
        SelectAll();
        return true;
    case 'Z':
        if (mods != ssCtrl && mods != (ssCtrl | ssShift))
            return false;
        // Shift turns undo into redo. With nothing to undo the result is false and the key is
        // offered further.
        return !ReadOnly && !UndoSuspended && GetUndo()->Undo(shift);
    case 'Y':
        if (mods != ssCtrl)
            return false;
        return !ReadOnly && !UndoSuspended && GetUndo()->Undo(true);
    case 'C':
    case vkInsert:
        if (mods == ssCtrl) {
            if (!Clipbrd())
                return false;
            CopyToClipboard();
            return true;
        }
        if (key.Key == vkInsert && mods == ssShift) {
            if (!Clipbrd() || ReadOnly)
                return false;
            Paste();
            return true;
        }
        return false;
    case 'V':
        if (mods != ssCtrl || !Clipbrd() || ReadOnly)
            return false;
        Paste();
        return true;
    case vkLeft:
        MoveTo(key.Shift, ctrl ? PrevWordStart(Store->Text, Caret) : Caret - 1);
        return true;
    case vkRight:
        MoveTo(key.Shift, ctrl ? NextWordStart(Store->Text, Caret) : Caret + 1);
        return true;
    case vkHome:
        MoveTo(key.Shift, 0);
        return true;
    case vkEnd:
        MoveTo(key.Shift, n);
        return true;
    default:
        return false;
    }
}

void TFrameEditText::KeyEvent(TKeyboardData& key)
{
    // Change reports made while a key is handled may free the editor; the reference holds it to
    // the end.
    auto keep = TRef<TFrameEditText>::Share(this);
    TFrameControl::KeyEvent(key);
    if (key.Handled)
        return;
    const uint8_t mods = key.Shift & (ssShift | ssAlt | ssCtrl);
    switch (key.Kind) {
    case kdKeyUp:
        // The release of Alt+Backspace is used up too, as its press was taken for undo.
        if (key.Key == vkBack && mods == ssAlt)
            key.Handled = true;
        return;
    case kdChar:
        key.Handled = KeyChar(key);
        return;
    case kdKeyDown:
        key.Handled = KeyDown(key);
        if (!key.Handled)
            key.Handled = TTextInputClient::OfferKey(InputClient.Get(), key.Key, key.Shift);
        return;
    default:
        return;
    }
}

// Used twice: to grey the items when the menu opens and to check a command before it runs.
bool TFrameEditText::MenuItemEnabled(int32_t tag)
{
    const bool sel = Anchor != Caret;
    switch (tag) {
    case kTagUndo:
    case kTagRedo:
        // Looks at the Undo field, so asking does not create an undo object.
        return !ReadOnly && Undo && Undo->CanUndo(tag == kTagRedo);
    case kTagCut:
        return sel && !ReadOnly && Clipbrd() != nullptr;
    case kTagCopy:
        return sel && Clipbrd() != nullptr;
    case kTagPaste:
        return !ReadOnly && Clipbrd() != nullptr && !Clipbrd()->GetText().empty();
    case kTagDelete:
        return sel && !ReadOnly;
    case kTagSelectAll:
        // Off when everything is selected already, which an empty text also counts as.
        return !(std::min(Anchor, Caret) == 0 &&
                 std::max(Anchor, Caret) == int32_t(Store->Text.size()));
    default:
        return true;
    }
}

void TFrameEditText::MenuCommand(int32_t tag)
{
    // The text, selection or clipboard may have changed while the menu was open, so the command is
    // tested again.
    if (!MenuItemEnabled(tag))
        return;
    switch (tag) {
    case kTagUndo:
    case kTagRedo:
        if (Undo && !UndoSuspended)
            Undo->Undo(tag == kTagRedo);
        break;
    case kTagCut:
        CopyToClipboard();
        ReplaceSelection(u"");
        break;
    case kTagCopy:
        CopyToClipboard();
        break;
    case kTagPaste:
        Paste();
        break;
    case kTagDelete:
        ReplaceSelection(u"");
        break;
    case kTagSelectAll:
        SelectAll();
        break;
    default:
        break;
    }
}

// Each showing works on a copy of the template, so the Disabled marks of one editor do not reach
// another. The choice comes back as kEditMenuClick in HandleEvent.
bool TFrameEditText::ShowContextMenu(TPoint screen)
{
    TFormServices* fs = FormServicesOf(this);
    if (!fs || !GEditMenuTemplate)
        return false;
    auto* menu = new TMenuDesc(GEditMenuTemplate->Title);
    menu->Assign(GEditMenuTemplate);
    for (TMenuItemDesc& it : menu->Items)
        if (!it.IsSeparator())
            it.Disabled = MenuItemEnabled(it.Tag) ? 0 : 1;
    menu->AddClickHandler(this, false, kEditMenuClick);
    return PopupMenu(fs, menu, screen.X, screen.Y, true);
}

void TFrameEditText::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == kEditMenuClick) {
        if (auto* menu = dynamic_cast<TMenuDesc*>(sender))
            MenuCommand(menu->GetSelectedTag());
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TFrameEditText* CreateEditText(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameEditText(frame), name);
}

const TMenuDesc* EditContextMenuTemplate()
{
    return GEditMenuTemplate;
}

// A second call does nothing. The template is published only after all items are in.
void InitStdFrameEditModule()
{
    if (GEditMenuTemplate)
        return;
    auto* m = new TMenuDesc(u"EditContextMenu");
    m->AddTagItem(u"Undo", kTagUndo);
    m->AddTagItem(u"Redo", kTagRedo);
    m->AddSeparator();
    m->AddTagItem(u"Cut", kTagCut);
    m->AddTagItem(u"Copy", kTagCopy);
    m->AddTagItem(u"Paste", kTagPaste);
    m->AddTagItem(u"Delete", kTagDelete);
    m->AddSeparator();
    m->AddTagItem(u"Select All", kTagSelectAll);
    GEditMenuTemplate = m;
}

void FinishStdFrameEditModule()
{
    Free(GEditMenuTemplate);
    // Set to null so that editors stop offering the menu and a later init can build it again.
    GEditMenuTemplate = nullptr;
}

}  // namespace kov
