// RichTextEdit - selection, word moves and the edits of the rich-text store.
//
// Inserted text is cut into one token per run (a word, a stretch of spaces, a punctuation
// sequence, one line break); neighbouring runs are joined again only where the joined text is
// still one token in one style, so layout can treat runs as its unbreakable pieces.
#include "RichTextStore.h"
#include <utility>

namespace kov::RichTextStore {

namespace {

// Keeps the caret and anchor of the store and carries out its edits. An edit first calls
// DeleteSelection, which cuts runs through SplitAt and hands back a block and a run index. New
// runs go in at that index, and InsertText then has MergeRunsAt join the cut ends again. Run
// pointers and indexes taken before an edit may therefore not hold after it. Caret and Anchor are
// shared state: InsertText tracks its own position and writes it back before a paragraph break and
// at the end. Word moves go by whole runs.
bool IsWordRun(const TTextRun* run)
{
    return (run->Flags & (rfLeadingSpace | rfEndsLine)) == 0;
}

// Style is a bare pointer, so the formatted text it comes from must live until the pieces are used
// up.
struct TInsertPiece {
    TTextStyle* Style;  // nothing: the factory's current style
    UnicodeString Text;
};

}  // namespace

// ---- selection

void TTextStore::SetSelection(const TTextPosition& anchor, const TTextPosition& caret)
{
    Caret = ClampPosition(caret);
    // Equal arguments share one clamped value, so the selection is surely empty and the second
    // clamp is saved.
    Anchor = anchor == caret ? Caret : ClampPosition(anchor);
}

void TTextStore::MoveCaret(const TTextPosition& pos, bool extend)
{
    SetSelection(extend ? Anchor : pos, pos);
}

bool TTextStore::HasSelection() const
{
    return !(Anchor == Caret);
}

TTextPosition TTextStore::SelectionEnd() const
{
    const TTextPosition caret = ClampPosition(Caret);
    return ComparePositions(caret, Anchor) < 0 ? ClampPosition(Anchor) : caret;
}

// For a selection from offset 3 of block 1 to offset 2 of block 3, block 1 starts at 3, block 2 is
// covered whole and block 3 gives start 0 and length 2. Blocks outside give 0 and 0.
void TTextStore::SelectedRangeInBlock(int32_t blockIndex, int32_t& start, int32_t& length) const
{
    start = 0;
    length = 0;
    const TTextBlock* block = GetBlock(blockIndex);
    if (!HasSelection() || !block)
        return;
    const TTextPosition s = EarlierPosition(Anchor, Caret);
    const TTextPosition e = ComparePositions(Anchor, Caret) > 0 ? Anchor : Caret;
    if (blockIndex < s.Block || blockIndex > e.Block)
        return;
    start = s.Block == blockIndex ? s.Offset : 0;
    const int32_t end = e.Block == blockIndex ? e.Offset : block->Length(false);
    length = end > start ? end - start : 0;
}

// ---- queries

TTextStyle* TTextStore::StyleAtPosition(const TTextPosition& pos)
{
    TTextBlock* block = GetBlock(pos.Block);
    if (!block)
        return StyleFactory->GetStyle();
    int32_t run = 0, inner = 0;
    if (!block->RunAtOffsetClamped(pos.Offset, run, inner))
        return block->BlockStyle.Get();
    // Typing continues the text before the caret, so the end of a run keeps its style.
    if (inner == 0 && pos.Offset > 0 && run > 0)
        --run;
    return block->GetRun(run)->Style.Get();
}

TTextPosition TTextStore::WordLeft(const TTextPosition& pos) const
{
    const TTextBlock* block = GetBlock(pos.Block);
    if (!block)
        return pos;
    int32_t n = -1;
    // Finds the run with the character before pos, so a run boundary counts for the left run: in
    // "ab", " ", "cd", offset 3 gives run 1. At offset 0, n stays -1 and the search moves to the
    // block before.
    if (pos.Offset > 0 && block->RunCount() > 0) {
        int32_t rest = pos.Offset;
        n = 0;
        while (n < block->RunCount() - 1 && rest > block->GetRun(n)->GetLength()) {
            rest -= block->GetRun(n)->GetLength();
            ++n;
        }
    }
    for (;;) {
        // Spaces and line ends are passed first, then the neighbouring word runs back to their
        // first one, so word runs side by side count as one stop.
        while (n >= 0 && !IsWordRun(block->GetRun(n)))
            --n;
        while (n > 0 && IsWordRun(block->GetRun(n - 1)))
            --n;
        if (n >= 0)
            return {block->OffsetOfRun(n), block->Index};
        if (block->Index == 0)
            return {0, 0};
        block = GetBlock(block->Index - 1);
        // An empty block gives -1 again, so the loop passes over empty paragraphs.
        n = block->RunCount() - 1;
    }
}

TTextPosition TTextStore::WordRight(const TTextPosition& pos) const
{
    const TTextBlock* block = GetBlock(pos.Block);
    if (!block)
        return pos;
    int32_t n = 0, inner = 0;
    block->RunAtOffset(pos.Offset < 0 ? 0 : pos.Offset, n, inner);
    // Leaves the word under pos, then passes the gap after it: offset 1 in "ab", " ", "cd" goes to
    // 3.
    while (n < block->RunCount() && IsWordRun(block->GetRun(n)))
        ++n;
    while (n < block->RunCount() && !IsWordRun(block->GetRun(n)))
        ++n;
    if (n < block->RunCount())
        return {block->OffsetOfRun(n), block->Index};
    const TTextBlock* next = GetBlock(block->Index + 1);
    if (!next)
        return {block->Length(false), block->Index};
    n = 0;
    while (n < next->RunCount() && !IsWordRun(next->GetRun(n)))
        ++n;
    return {next->OffsetOfRun(n), next->Index};
}

// ---- edits

void TTextStore::SplitAt(const TTextPosition& pos, TTextBlock*& block, int32_t& index)
{
    // Answers the run index where new runs belong, cutting a run only when pos is inside it:
    // "hello" at inner 2 becomes "he" and "llo", with index on "llo". A missing block means the
    // end of the last one.
    block = GetBlock(pos.Block);
    if (!block) {
        block = LastBlock();
        index = block->RunCount();
        return;
    }
    int32_t i = 0, inner = 0;
    if (CaretHintFits(pos)) {
        i = FCaretHint.Run;
        inner = FCaretHint.Inner;
    } else {
        block->RunAtOffset(pos.Offset < 0 ? 0 : pos.Offset, i, inner);
    }
    index = i;
    if (i >= block->RunCount() || inner < 1)
        return;
    TTextRun* run = block->GetRun(i);
    index = i + 1;
    if (inner >= run->GetLength())
        return;
    TTextRun* tail = CreateRunLike(run);
    // The tail takes its text before run is shortened; the other order would lose it.
    tail->SetText(block, run->Text.substr(size_t(inner)));
    run->SetText(block, run->Text.substr(0, size_t(inner)));
    block->InsertRun(i + 1, tail);
}

void TTextStore::DeleteRuns(TTextBlock* block, int32_t s, int32_t e)
{
    if (Listener) {
        for (int32_t k = s; k < e; ++k)
            Listener->RunDeleting(this, block, block->GetRun(k));
    }
    // Goes backwards, so the indexes still to be deleted stay valid.
    for (int32_t k = e - 1; k >= s; --k)
        block->DeleteRun(k);
}

void TTextStore::DeleteSelection(bool del, TTextBlock*& block, int32_t& index)
{
    if (!HasSelection()) {
        SplitAt(Caret, block, index);
        return;
    }
    const bool anchorFirst = ComparePositions(Anchor, Caret) < 0;
    const TTextPosition start = anchorFirst ? Anchor : Caret;
    const TTextPosition end = anchorFirst ? Caret : Anchor;
    TTextBlock* a = nullptr;
    TTextBlock* b = nullptr;
    int32_t i = 0, j = 0;
    // Start is cut before end, because its cut may add a run that j has to count. Selecting 1 to 3
    // in "hello" gives "h", "el", "lo" with i = 1 and j = 2. With del false the cuts stay and
    // nothing is removed.
    SplitAt(start, a, i);
    SplitAt(end, b, j);
    block = a;
    index = i;
    if (!del)
        return;
    if (a == b) {
        DeleteRuns(a, i, j);
    } else {
        DeleteRuns(a, i, a->RunCount());
        if (Listener)
            Listener->ParagraphBreakDeleting(this, a);
        for (;;) {
            // Each detach closes the gap, so the next block is found at the same index until b
            // itself comes out.
            TTextBlock* d = DetachBlock(a->Index + 1);
            if (!d || d == b)
                break;
            DeleteRuns(d, 0, d->RunCount());
            if (Listener)
                Listener->ParagraphBreakDeleting(this, d);
            Free(d);
        }
        DeleteRuns(b, 0, j);
        for (TTextRun* run : b->RunList)
            a->AddRun(run);
        // The runs belong to a now, so b must let go of them before it is freed.
        b->RunList.clear();
        Free(b);
        a->Touch();
    }
    // The later end pointed past the deleted text, so both ends meet at the start.
    if (anchorFirst)
        Caret = Anchor;
    else
        Anchor = Caret;
}

void TTextStore::InsertParagraphBreak()
{
    TTextBlock* p = nullptr;
    int32_t i = 0;
    DeleteSelection(true, p, i);
    const TTextBlock* after = GetBlock(p->Index + 1);
    const int32_t top = after ? after->Top : LayoutHeight;
    TTextBlock* q = InsertBlock(p->Index + 1);
    q->Top = top;
    q->SetAlignment(BlockParams ? BlockParams->Alignment : 0);
    if (i < p->RunCount()) {
        for (int32_t k = i; k < p->RunCount(); ++k)
            q->AddRun(p->RunList[size_t(k)]);
        // Only drops the pointers, since q has taken these runs over.
        p->RunList.resize(size_t(i));
        p->Touch();
    }
    MoveCaret({0, q->Index}, false);
}

// True means equal styles, not that the runs were joined, so InsertText compares run counts to
// learn that. "he" and "llo" become one run, the left one; "ab" and " " stay two but then share
// one style object.
bool TTextStore::MergeRunsAt(TTextBlock* block, int32_t index)
{
    if (!block || index <= 0 || index >= block->RunCount())
        return false;
    TTextRun* l = block->GetRun(index - 1);
    TTextRun* r = block->GetRun(index);
    if (!SameStyle(l->Style.Get(), r->Style.Get()))
        return false;
    const UnicodeString joined = l->Text + r->Text;
    int32_t length = 0, cls = 0;
    if (NextToken(joined, 1, length, cls) && length == int32_t(joined.size())) {
        l->SetText(block, joined);
        block->DeleteRun(index);
    } else if (l->Style.Get() != r->Style.Get()) {
        r->SetStyle(block, l->Style.Get());
    }
    return true;
}

TTextRun* TTextStore::InsertLineBreak()
{
    return InsertText(u"\u2028");
}

TTextRun* TTextStore::InsertText(const UnicodeString& text)
{
    // Kept in a local so that BeginChange and EndChange go to the same listener.
    TTextStoreEvents* listener = Listener;
    if (listener)
        listener->BeginChange(this);
    // From positions inside the text, the caret's run is known all the way (see below).
    const bool exact = SamePosition(ClampPosition(Caret), Caret) &&
                       SamePosition(ClampPosition(Anchor), Anchor);
    TTextBlock* block = nullptr;
    int32_t index = 0;
    DeleteSelection(true, block, index);
    TRef<TFormatedText> f = listener ? listener->GetInsertText(this, text) : TRef<TFormatedText>();
    if ((text.empty() && !f) || (f && f->Blocks.empty())) {
        // With nothing to insert the deletion still stands, and the cut it left is closed again.
        MergeRunsAt(block, index);
        if (listener)
            listener->EndChange(this);
        return nullptr;
    }
    TTextPosition pos = Caret;
    TTextBlock* const startBlock = block;
    const int32_t startIndex = index;

    std::vector<TInsertPiece> pieces;
    if (!f) {
        pieces.push_back({nullptr, text});
    } else {
        for (size_t b = 0; b < f->Blocks.size(); ++b) {
            if (b > 0)
                pieces.push_back({nullptr, u"\r"});
            for (const TFormatedTextRun& run : f->Blocks[b]->Runs) {
                TTextStyle* style = run.StyleIndex >= 0 && size_t(run.StyleIndex) < f->Styles.size()
                                        ? f->Styles[size_t(run.StyleIndex)].Get()
                                        : nullptr;
                pieces.push_back({style, run.Text});
            }
        }
    }

    TTextRun* last = nullptr;
    for (const TInsertPiece& piece : pieces) {
        int32_t at = 1, length = 0, cls = 0;
        while (NextToken(piece.Text, at, length, cls)) {
            if (cls == ccParagraphBreak) {
                // Caret lags behind pos while runs go in, so it must catch up before the break.
                // DeleteSelection then finds no selection and only answers the new block and
                // index.
                MoveCaret(pos, false);
                InsertParagraphBreak();
                DeleteSelection(true, block, index);
                pos = Caret;
            } else {
                TTextRun* run = CreateRunWithStyle(piece.Style);
                run->SetText(block, cls == ccLineBreak ? UnicodeString(u"\u2028")
                                                       : piece.Text.substr(size_t(at - 1),
                                                                           size_t(length)));
                block->InsertRun(index, run);
                // Counts the stored run's length, while at moves by the source length; the two can
                // differ, as a line break is stored as one U+2028.
                pos.Offset += run->GetLength();
                ++index;
                last = run;
            }
            at += length;
        }
    }
    f.Reset();

    // Here the runs of block before index hold pos.Offset characters: the caret is at the
    // start of run index. The joins below move it into the joined runs.
    int32_t caretRun = index, caretInner = 0;
    const int32_t runsBefore = block->RunCount();
    auto lengthOf = [](const TTextRun* run) { return run ? run->GetLength() : 0; };
    const int32_t leftLength = lengthOf(block->GetRun(index - 1));
    MergeRunsAt(block, index);
    if (block->RunCount() < runsBefore) {
        caretRun = index - 1;
        caretInner = leftLength;
    }
    // Typing "b" into "ac" at offset 1 gives "a", "b", "c" with index 2. The first join makes "bc"
    // with caretRun 1 and caretInner 1; this second one makes "abc" with caretRun 0 and caretInner
    // 2, which matches pos.Offset.
    if (block != startBlock || index != startIndex) {
        // The first inserted run may join the run before it; the caller gets the joined run.
        const bool lastIsFirst = last && startBlock->GetRun(startIndex) == last;
        const int32_t before = startBlock->RunCount();
        const int32_t left = lengthOf(startBlock->GetRun(startIndex - 1));
        MergeRunsAt(startBlock, startIndex);
        if (startBlock->RunCount() < before) {
            if (lastIsFirst)
                last = startBlock->GetRun(startIndex - 1);
            if (startBlock == block && caretRun > startIndex) {
                --caretRun;
            } else if (startBlock == block && caretRun == startIndex) {
                caretRun = startIndex - 1;
                caretInner += left;
            }
        }
    }
    if (exact) {
        // RunAtOffset passes over empty runs.
        while (caretInner == 0 && caretRun < block->RunCount() &&
               block->GetRun(caretRun)->GetLength() == 0)
            ++caretRun;
        // Taken after both joins, since they change the runs; ChangeCount records which state of
        // the block the hint belongs to. SplitAt can then find the caret's run without walking the
        // block.
        FCaretHint = {block, block->ChangeCount, pos.Offset, caretRun, caretInner};
    } else {
        FCaretHint = {};
    }
    MoveCaret(pos, false);
    if (listener)
        listener->EndChange(this);
    return last;
}

}  // namespace kov::RichTextStore
