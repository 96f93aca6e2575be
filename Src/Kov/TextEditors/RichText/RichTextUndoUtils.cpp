/*
 * Records what each store change removes as a styled text with positions, and undoes or redoes by
 * feeding such texts back through the store's InsertText. The store's callbacks fill Pending
 * between BeginChange and EndChange. Mode decides what GetInsertText hands back: the item being
 * replayed, the text just removed, a restyled copy of it, or nothing for an ordinary edit.
 * Operations set Mode, call InsertText with an empty string and return Mode to umNormal. They call
 * Flush first, because Pending has to start empty to collect only their own text.
 */
#include "RichTextUndoUtils.h"

namespace kov {

using RichTextStore::TTextBlock;
using RichTextStore::TTextPosition;
using RichTextStore::TTextRun;
using RichTextStore::TTextStore;

void TRichUndoItem::Dispose()
{
    Linked.Reset();
    TFormatedText::Dispose();
}

// A run's StyleIndex counts into its own text's Styles, so the style itself is passed on, not the
// index. Runs whose index lies outside that list are dropped.
void AppendFormatedText(TFormatedText& dest, const TFormatedText& source)
{
    for (size_t b = 0; b < source.Blocks.size(); ++b) {
        if (b > 0)
            dest.NewBlock();
        for (const TFormatedTextRun& run : source.Blocks[b]->Runs) {
            if (run.StyleIndex >= 0 && size_t(run.StyleIndex) < source.Styles.size())
                dest.AddRun(source.Styles[size_t(run.StyleIndex)].Get(), run.Text);
        }
    }
}

namespace {

// The stack must not be empty; callers test that first.
TRef<TRichUndoItem> Pop(std::vector<TRef<TRichUndoItem>>& stack)
{
    TRef<TRichUndoItem> item = std::move(stack.back());
    stack.pop_back();
    return item;
}

}  // namespace

void TRichTextUndoHelper::Dispose()
{
    UndoStack.clear();
    RedoStack.clear();
    Pending.Reset();
    Replay.Reset();
    TTextStoreEvents::Dispose();
}

void TRichTextUndoHelper::Flush()
{
    if (Pending)
        RichAppend(UndoStack, std::move(Pending));
    Pending.Reset();
}

void TRichTextUndoHelper::BeginChange(TTextStore* store)
{
    // A new edit invalidates the undone steps. Copying, undoing and redoing leave the redo stack
    // alone.
    if (Mode == umNormal || Mode == umPasting || Mode == umRestyling)
        RedoStack.clear();
    if (Mode == umNormal) {
        Flush();
        // Without a selection nothing is removed, so the reopened item keeps its text, Anchor and
        // Caret and only EndCaret moves on. Typing at offset 5 and then at 6 leaves one item with
        // Caret 5 and EndCaret 7.
        if (!UndoStack.empty() && !store->HasSelection()) {
            TRichUndoItem* last = UndoStack.back().Get();
            // Typing on at the caret where the last step ended continues that step.
            if (!last->Closed && last->Kind == 0 && last->Store == store &&
                last->EndCaret == store->Caret)
                Pending = Pop(UndoStack);
        }
    }
    if (!Pending) {
        Pending = New<TRichUndoItem>();
        Pending->Store = store;
        Pending->Anchor = store->Anchor;
        Pending->Caret = store->Caret;
    }
}

void TRichTextUndoHelper::RunDeleting(TTextStore* store, TTextBlock*, TTextRun* run)
{
    if (!Pending) {
        Pending = New<TRichUndoItem>();
        Pending->Store = store;
    }
    Pending->AddRun(run->Style.Get(), run->Text);
}

void TRichTextUndoHelper::ParagraphBreakDeleting(TTextStore* store, TTextBlock*)
{
    if (!Pending) {
        Pending = New<TRichUndoItem>();
        Pending->Store = store;
    }
    Pending->NewBlock();
}

// Copying and restyling read Pending here, so they rely on the store reporting the removed runs
// before it asks for the text to insert.
TRef<TFormatedText> TRichTextUndoHelper::GetInsertText(TTextStore* store, const UnicodeString&)
{
    switch (Mode) {
    case umUndoing:
    case umRedoing:
    case umPasting: return Replay;
    case umCopying: return Pending;
    case umRestyling: return RestyledText(store);
    default: return nullptr;
    }
}

void TRichTextUndoHelper::EndChange(TTextStore* store)
{
    if (Pending)
        Pending->EndCaret = store->Caret;
    // Other modes keep Pending open because their callers still need it: CopySelection returns it,
    // PasteFormatted closes it and UndoStep makes it the redo item.
    if (Mode == umNormal)
        Flush();
}

TRef<TFormatedText> TRichTextUndoHelper::RestyledText(TTextStore* store)
{
    TRef<TFormatedText> out = New<TFormatedText>();
    if (!Pending)
        return out;
    TTextStyleFactory& f = *store->StyleFactory;
    // The typing style is the scratch of the combination; it is put back afterwards.
    const TTextFontParams typing = f.Params;
    const TTextColor color = f.Color, back = f.BackColor;
    const uint32_t m = RestyleMask;
    for (size_t b = 0; b < Pending->Blocks.size(); ++b) {
        if (b > 0)
            out->NewBlock();
        for (const TFormatedTextRun& run : Pending->Blocks[b]->Runs) {
            if (run.StyleIndex < 0 || size_t(run.StyleIndex) >= Pending->Styles.size())
                continue;
            const TTextStyle* s = Pending->Styles[size_t(run.StyleIndex)].Get();
            const TTextFontParams own = s->Font ? s->Font->Params : TTextFontParams{};
            uint8_t bits = 0;
            // Mask bits rmBold to rmStrikeOut line up with style bits 0 to 3. With mask rmBold,
            // typing style 1 and a run of style 2, bit 0 comes from the typing style and the rest
            // from the run, giving 3.
            for (int k = 0; k < 4; ++k) {
                const uint8_t from = (m & (rmBold << k)) ? typing.Style : own.Style;
                bits |= uint8_t(from & (1 << k));
            }
            f.SetFont((m & rmFace) ? typing.Name : own.Name, (m & rmSize) ? typing.Size : own.Size,
                      bits);
            f.SetColor((m & rmColor) ? color : s->Color);
            f.SetBackColor((m & rmBackColor) ? back : s->BackColor);
            out->AddRun(f.GetStyle(), run.Text);
        }
    }
    f.SetFontParams(typing);
    f.SetColor(color);
    f.SetBackColor(back);
    return out;
}

void TRichTextUndoHelper::MarkLastStep(uint8_t kind)
{
    Flush();
    if (UndoStack.empty())
        return;
    // Only a step that removed text and inserted nothing is a Backspace or Delete; a change
    // that removed nothing may have continued the typing before it.
    TRichUndoItem* last = UndoStack.back().Get();
    if (!(last->EndCaret == TTextStore::EarlierPosition(last->Anchor, last->Caret)) ||
        last->Blocks.empty())
        return;
    TRef<TRichUndoItem> q = Pop(UndoStack);
    // A nonzero Kind also stops BeginChange from continuing this step with later typing.
    q->Kind = kind;
    if ((kind == 1 || kind == 2) && !UndoStack.empty() && UndoStack.back()->Kind == kind) {
        TRichUndoItem* r = UndoStack.back().Get();
        // With r at Anchor 4, Caret 5 and q at Anchor 3, Caret 4, the merged step has Anchor 3,
        // Caret 5 and EndCaret 3, so undo inserts both characters at 3 and leaves the caret at 5.
        if (kind == 1 && r->Anchor == q->Caret) {
            // q removed the character just before r's: q's text comes first.
            AppendFormatedText(*q, *r);
            q->Caret = r->Caret;
            q->EndCaret = q->Anchor;
            UndoStack.pop_back();
            RichAppend(UndoStack, std::move(q));
            return;
        }
        // Later Deletes at one place remove text that stood further on, so q's text goes after
        // r's.
        if (kind == 2 && r->Caret == q->Caret) {
            AppendFormatedText(*r, *q);
            const TTextPosition p = TTextStore::EarlierPosition(r->Anchor, r->Caret);
            r->Anchor = r->Caret = r->EndCaret = p;
            return;
        }
    }
    RichAppend(UndoStack, std::move(q));
}

TRef<TFormatedText> TRichTextUndoHelper::CopySelection(TTextStore* store)
{
    Flush();
    if (!store->HasSelection())
        return nullptr;
    const TTextPosition anchor = store->Anchor, caret = store->Caret;
    Mode = umCopying;
    // The selection is taken out and handed straight back: the store collects it for us.
    store->InsertText(UnicodeString());
    store->SetSelection(anchor, caret);
    Mode = umNormal;
    TRef<TFormatedText> out = std::move(Pending);
    Pending.Reset();
    return out;
}

void TRichTextUndoHelper::PasteFormatted(TTextStore* store, const TFormatedText* text)
{
    Flush();
    if (!text)
        return;
    TRef<TFormatedText> copy = New<TFormatedText>();
    copy->Assign(*text);
    Replay = copy;
    Mode = umPasting;
    store->InsertText(UnicodeString());
    Mode = umNormal;
    // Must be set before Flush, which moves the item out of Pending.
    if (Pending)
        Pending->Closed = true;
    Flush();
    Replay.Reset();
}

void TRichTextUndoHelper::Restyle(TTextStore* store, uint32_t mask)
{
    if (mask == 0 || !store->HasSelection())
        return;
    // RestyledText rebuilds the whole of Pending, so an earlier open step has to leave it first.
    Flush();
    RestyleMask = mask;
    const TTextPosition anchor = store->Anchor, caret = store->Caret;
    Mode = umRestyling;
    store->InsertText(UnicodeString());
    store->SetSelection(anchor, caret);
    Mode = umNormal;
    RestyleMask = 0;
    // The step stays open until the next operation or change flushes it.
}

bool TRichTextUndoHelper::UndoStep(bool redo)
{
    Flush();
    std::vector<TRef<TRichUndoItem>>& stack = redo ? RedoStack : UndoStack;
    if (stack.empty())
        return false;
    // If "ab" at 3 to 5 was replaced by "xyz", the item holds "ab" and EndCaret 6. Undo selects 3
    // to 6 and inserts "ab", while Pending collects "xyz" with Anchor 3, Caret 6 and EndCaret 5,
    // which is just what redo needs.
    TRef<TRichUndoItem> item = Pop(stack);
    TTextStore* store = item->Store;
    Replay = item;
    Mode = redo ? umRedoing : umUndoing;
    // Select exactly what the step inserted and put back what it removed.
    store->SetSelection(TTextStore::EarlierPosition(item->Anchor, item->Caret), item->EndCaret);
    store->InsertText(UnicodeString());
    Mode = umNormal;
    Replay.Reset();
    TRef<TRichUndoItem> done = std::move(Pending);
    Pending.Reset();
    if (!redo) {
        // An ordinary step gets its old selection back; a Backspace or Delete step gets only a
        // caret, so the restored characters are not left selected.
        if (item->Kind == 0)
            store->SetSelection(item->Anchor, item->Caret);
        else
            store->SetSelection(item->Caret, item->Caret);
        if (done) {
            done->Linked = item;
            RichAppend(RedoStack, std::move(done));
        }
    } else {
        store->SetSelection(item->Caret, item->Caret);
        // The original undo item returns to the stack with its Kind, Closed and positions intact;
        // the item collected during the redo is dropped.
        if (item->Linked)
            RichAppend(UndoStack, std::move(item->Linked));
        item->Linked.Reset();
    }
    return true;
}

}  // namespace kov
