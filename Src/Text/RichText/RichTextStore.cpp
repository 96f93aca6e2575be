// RichTextStore - the rich-text document: blocks, runs, positions, character classes, JSON form.
#include "RichTextStore.h"
#include "qxByteString.h"
#include "qxJSON.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <climits>

namespace kov::RichTextStore {

namespace {

// Counters only need to differ from the last value seen; they wrap instead of overflowing.
void BumpCount(int32_t& c)
{
    // The addition is unsigned because signed overflow is undefined; INT32_MAX steps to INT32_MIN.
    c = int32_t(uint32_t(c) + 1u);
}

uint8_t RunFlagsOf(const UnicodeString& text)
{
    // The break must be the run's whole text: a longer text containing U+2028 gets neither flag.
    if (text.size() == 1 && text[0] == u'\u2028')
        return rfEndsLine | rfInvisible;
    // Only U+0020 counts here; a tab or no-break space is ccSpace for CharClass but does not set
    // the flag.
    if (!text.empty() && text[0] == u' ')
        return rfLeadingSpace;
    return 0;
}

}  // namespace

// ---- character classes

int32_t CharClass(char16_t c)
{
    // The ranges are tested in order and the first match wins. CR, LF and tab are left out of the
    // control range so that the later tests can claim them.
    const uint32_t u = c;
    if (u <= 0x08 || u == 0x0B || u == 0x0C || (u >= 0x0E && u <= 0x1F) || (u >= 0x7F && u <= 0x9F))
        return ccControl;
    // U+2029 is classed as a space here; only CR and LF give ccParagraphBreak.
    if (u == 0x09 || u == 0x20 || u == 0xA0 || (u >= 0x2000 && u <= 0x200A) || u == 0x2029 ||
        u == 0x202A || u == 0x202F || u == 0x205F || u == 0x3000)
        return ccSpace;
    if (u == 0x0A || u == 0x0D)
        return ccParagraphBreak;
    if (u == 0x2028)
        return ccLineBreak;
    if ((u >= 0x30 && u <= 0x39) || (u >= 0xFF10 && u <= 0xFF19))
        return ccDigit;
    if ((u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
        (u >= 0x7B && u <= 0x7E) || (u >= 0x200B && u <= 0x2027) || u == 0x202E ||
        (u >= 0x2030 && u <= 0x205E) || (u >= 0x2060 && u <= 0x206F))
        return ccPunctuation;
    if ((u >= 0x2200 && u <= 0x22FF) || (u >= 0x2600 && u <= 0x27BF))
        return ccSymbol;
    // Whole blocks are taken, so the Arabic digits U+0660 to U+0669 count as right-to-left
    // letters, not as ccDigit.
    if ((u >= 0x0590 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
        (u >= 0xFB50 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF))
        return ccRTLLetter;
    // Everything not listed ends here, both halves of a surrogate pair included, so NextToken does
    // not cut a pair apart.
    return ccLetter;
}

bool NextToken(const UnicodeString& text, int32_t start, int32_t& length, int32_t& cls)
{
    length = 0;
    cls = ccNone;
    const int32_t n = int32_t(text.size());
    if (start < 1 || start > n)
        return false;
    // start is 1-based, so the token's first character is at start - 1 and text[start] is the one
    // after it.
    const char16_t c = text[size_t(start - 1)];
    cls = CharClass(c);
    length = 1;
    if (cls == ccParagraphBreak) {
        if (start < n) {
            const char16_t d = text[size_t(start)];
            // Only unlike characters pair up: CR LF is one break, LF LF is two, and CR LF CR LF is
            // two of two characters each.
            if ((c == u'\r' && d == u'\n') || (c == u'\n' && d == u'\r'))
                length = 2;
        }
        return true;
    }
    // Consecutive line breaks stay separate tokens, which RunFlagsOf needs: it marks only a run of
    // exactly one U+2028.
    if (cls == ccLineBreak)
        return true;
    // In "ab  c", start 1 gives length 2, start 3 gives the two spaces and start 5 gives length 1.
    while (start - 1 + length < n && CharClass(text[size_t(start - 1 + length)]) == cls)
        ++length;
    return true;
}

// ---- runs

TTextRun::TTextRun(TTextStyle* style) : Style(TRef<TTextStyle>::Adopt(style)) {}

void TTextRun::Dispose()
{
    Style.Reset();
    TRefObject::Dispose();
}

void TTextRun::Changed(TTextBlock* block)
{
    if (!block)
        return;
    // The block's count makes the next store layout measure this block again; the store's count
    // tells that something in the document changed.
    BumpCount(block->ChangeCount);
    if (block->Store)
        BumpCount(block->Store->ChangeCount);
}

void TTextRun::AttachedTo(TTextBlock*) {}

void TTextRun::SetPlacement(int32_t, int32_t) {}

TRunPlacement TTextRun::GetPlacement() const
{
    return {};
}

int32_t TTextRun::GetLength() const
{
    return int32_t(Text.size());
}

int32_t TTextRun::Measure(int32_t, int32_t count)
{
    return count;
}

void TTextRun::SetText(TTextBlock* block, const UnicodeString& text)
{
    // Equal text returns early, so the cached width survives and no change is counted.
    if (Text == text)
        return;
    Text = text;
    // The cached width belongs to the old text; -1 makes RunWidth measure again.
    Width = -1;
    Flags = RunFlagsOf(Text);
    Changed(block);
}

void TTextRun::SetStyle(TTextBlock* block, TTextStyle* style)
{
    if (Style.Get() == style)
        return;
    Style = TRef<TTextStyle>::Share(style);
    Changed(block);
}

int32_t TTextRun::RunWidth()
{
    // Zero is a valid cached width; only a negative value means not measured.
    if (Width >= 0)
        return Width;
    const int32_t w = Measure(1, INT32_MAX);
    // A negative result is stored as 0, since it would otherwise read as not measured and be asked
    // for on every call.
    Width = w < 0 ? 0 : w;
    return Width;
}

int32_t TTextRun::RunClass() const
{
    // The first character speaks for the whole run, so word grouping depends on runs that hold a
    // single class.
    return Text.empty() ? ccNone : CharClass(Text[0]);
}

// ---- blocks

void TTextBlock::Dispose()
{
    // Detaching finds the block by Index and clears Store, so Index has to match the block's place
    // in the list. A block that is already detached skips this.
    if (Store) {
        TTextBlock* detached = Store->DetachBlock(Index);
        KOV_ASSERT_MSG(detached == this, "TTextBlock.Dispose: Invalid Block Index");
    }
    ClearRuns();
    BlockStyle.Reset();
    TRefObject::Dispose();
}

void TTextBlock::SetTop(int32_t y)
{
    Top = y;
}

UnicodeString TTextBlock::GetEndText() const
{
    return u"\r\n";
}

TBlockParams* TTextBlock::GetParams() const
{
    // A detached block has no parameters, and Layout then returns 0 without making lines.
    return Store ? Store->BlockParams.Get() : nullptr;
}

void TTextBlock::SetAlignment(uint8_t) {}

TTextRun* TTextBlock::GetRun(int32_t index) const
{
    return index >= 0 && index < RunCount() ? RunList[size_t(index)] : nullptr;
}

TTextRun* TTextBlock::LastRun() const
{
    return RunList.empty() ? nullptr : RunList.back();
}

int32_t TTextBlock::Length(bool withEnd) const
{
    // The sum is kept in 64 bits and capped at INT32_MAX, because run lengths come from a virtual
    // method and may add up to more than the result can hold.
    int64_t n = 0;
    for (const TTextRun* run : RunList) {
        KOV_ASSERT_MSG(run, "Run not Assigned");
        n += run->GetLength();
    }
    if (withEnd)
        n += int64_t(GetEndText().size());
    return int32_t(n > INT32_MAX ? INT32_MAX : n);
}

bool TTextBlock::InsertRun(int32_t index, TTextRun* run)
{
    // On refusal the list is untouched and the run still belongs to the caller.
    if (!run || index < 0 || index > RunCount())
        return false;
    // Room is made before the insert, so growth follows RichGrowCapacity and not the vector's own
    // rule.
    if (RunList.size() == RunList.capacity())
        RunList.reserve(RichGrowCapacity(RunList.capacity(), RunList.size() + 1));
    RunList.insert(RunList.begin() + index, run);
    run->AttachedTo(this);
    Touch();
    return true;
}

int32_t TTextBlock::AddRun(TTextRun* run)
{
    const int32_t index = RunCount();
    return InsertRun(index, run) ? index : -1;
}

void TTextBlock::DeleteRun(int32_t index)
{
    if (index < 0 || index >= RunCount())
        return;
    TTextRun* run = RunList[size_t(index)];
    // The run leaves the list before it is freed, so the list never holds a dead pointer.
    RunList.erase(RunList.begin() + index);
    Free(run);
    Touch();
}

void TTextBlock::ClearRuns()
{
    // The list is emptied by the swap before the first run is freed, so nothing can reach a
    // half-cleared list. Unlike DeleteRun, this does not move the change counters.
    std::vector<TTextRun*> runs;
    runs.swap(RunList);
    for (TTextRun* run : runs)
        Free(run);
}

void TTextBlock::Touch()
{
    BumpCount(ChangeCount);
    if (Store)
        BumpCount(Store->ChangeCount);
}

// Walks the runs, taking off each length. With lengths 5, 1 and 5, offset 5 gives run 1 at 0,
// because a border belongs to the later run, and offset 11 gives (3, 0). Runs of length zero are
// passed over.
void TTextBlock::RunAtOffset(int32_t offset, int32_t& run, int32_t& inner) const
{
    int32_t i = 0;
    for (; i < RunCount(); ++i) {
        const TTextRun* r = RunList[size_t(i)];
        KOV_ASSERT_MSG(r, "TextRun not Assigned");
        const int32_t len = r->GetLength();
        if (offset < len) {
            run = i;
            inner = offset;
            return;
        }
        offset -= len;
    }
    run = i;
    inner = 0;
}

bool TTextBlock::RunAtOffsetClamped(int32_t offset, int32_t& run, int32_t& inner) const
{
    if (RunList.empty())
        return false;
    RunAtOffset(offset, run, inner);
    // With run lengths 5, 1 and 5, offset 11 or more becomes run 2 at 5, so the caller always gets
    // a real run.
    if (run >= RunCount()) {
        run = RunCount() - 1;
        inner = RunList.back()->GetLength();
    }
    return true;
}

int32_t TTextBlock::OffsetOfRun(int32_t index) const
{
    int64_t n = 0;
    // An index past the last run gives the length of the whole block.
    for (int32_t i = 0; i < index && i < RunCount(); ++i)
        n += RunList[size_t(i)]->GetLength();
    return int32_t(n > INT32_MAX ? INT32_MAX : n);
}

// ---- listener

TRef<TFormatedText> TTextStoreEvents::GetInsertText(TTextStore*, const UnicodeString&)
{
    return {};
}

// ---- the store

TTextStore::TTextStore()
{
    // The factory has to exist before any block does: InsertBlock and Clear both use it without a
    // check.
    StyleFactory = New<TTextStyleFactory>();
    StyleFactory->SetFont("Arial", 12.0f, 0);
    BlockParams = New<TBlockParams>();
}

void TTextStore::Dispose()
{
    // Clear runs first because it still calls the factory. The runs and blocks thereby let go of
    // their styles before the factory's cache is released.
    Clear();
    if (StyleFactory)
        StyleFactory->ReleaseCache();
    StyleFactory.Reset();
    BlockParams.Reset();
    TRefObject::Dispose();
}

TTextFontMetrics TTextStore::GetFontMetrics(TTextFont* font)
{
    constexpr TTextFontMetrics kUnmeasured{1, 0};
    TTextFontMetrics m;
    if (!font)
        return kUnmeasured;
    if (font->GetMetrics(m))
        return m;
    // Kept with the font: the text then saves the metrics it was laid out with, and reads back
    // to the same layout.
    font->SetMetrics(kUnmeasured);
    return kUnmeasured;
}

TTextBlock* TTextStore::CreateBlock(int32_t)
{
    // Detach passes the one reference on, so the new block is owned by whoever called.
    return New<TTextBlock>().Detach();
}

TTextRun* TTextStore::CreateRun(TTextStyle* style)
{
    return New<TTextRun>(style).Detach();
}

TTextBlock* TTextStore::DetachBlock(int32_t index)
{
    // The hint holds a bare pointer. If it outlived the block, a new block at the same address
    // with equal counts could pass CaretHintFits.
    FCaretHint = {};
    if (index < 0 || index >= BlockCount())
        return nullptr;
    TTextBlock* block = BlocksList[size_t(index)];
    block->Store = nullptr;
    BlocksList.erase(BlocksList.begin() + index);
    // Every later block moves up by one. Index must follow, since Dispose and PositionFromPoint
    // rely on it.
    for (int32_t i = index; i < BlockCount(); ++i)
        BlocksList[size_t(i)]->Index = i;
    return block;
}

TTextBlock* TTextStore::InsertBlock(int32_t index)
{
    FCaretHint = {};
    if (index < 0 || index > BlockCount())
        return nullptr;
    TTextBlock* block = CreateBlock(index);
    block->Store = this;
    block->Index = index;
    // The block keeps the style that is current now; EmptyBlockMetrics later takes the height of
    // empty lines from it.
    block->BlockStyle = TRef<TTextStyle>::Share(StyleFactory->GetStyle());
    if (BlocksList.size() == BlocksList.capacity())
        BlocksList.reserve(RichGrowCapacity(BlocksList.capacity(), BlocksList.size() + 1));
    BlocksList.insert(BlocksList.begin() + index, block);
    for (int32_t i = index + 1; i < BlockCount(); ++i)
        BlocksList[size_t(i)]->Index = i;
    return block;
}

void TTextStore::Clear()
{
    FCaretHint = {};
    std::vector<TTextBlock*> blocks;
    blocks.swap(BlocksList);
    for (TTextBlock* block : blocks) {
        // With Store cleared, Dispose does not try to detach. It would look in the list that was
        // just emptied, find nothing and fail its assertion.
        block->Store = nullptr;
        Free(block);
    }
    StyleFactory->SetFont("Arial", 12.0f, 0);
}

TTextBlock* TTextStore::GetBlock(int32_t index) const
{
    return index >= 0 && index < BlockCount() ? BlocksList[size_t(index)] : nullptr;
}

TTextBlock* TTextStore::AddBlock()
{
    return InsertBlock(BlockCount());
}

TTextBlock* TTextStore::LastBlock()
{
    // An empty store gets its first block here, so asking for the last block can change the
    // document.
    return BlocksList.empty() ? AddBlock() : BlocksList.back();
}

TTextStyle* TTextStore::CurrentStyle()
{
    TTextStyle* style = StyleFactory->GetStyle();
    // CreateRun takes over one reference, and this is the one it consumes; a caller using the
    // style otherwise has to release it.
    TRefObject::AddRef(style);
    return style;
}

TTextRun* TTextStore::CreateRunWithStyle(TTextStyle* style)
{
    if (!style)
        return CreateRun(CurrentStyle());
    // The caller keeps its own reference, so one more is added for CreateRun to take.
    TRefObject::AddRef(style);
    return CreateRun(style);
}

TTextRun* TTextStore::CreateRunLike(const TTextRun* run)
{
    if (!run)
        return nullptr;
    TRefObject::AddRef(run->Style.Get());
    return CreateRun(run->Style.Get());
}

int32_t TTextStore::ComparePositions(const TTextPosition& a, const TTextPosition& b)
{
    if (a.Block != b.Block)
        return a.Block < b.Block ? -1 : 1;
    return a.Offset < b.Offset ? -1 : a.Offset > b.Offset ? 1 : 0;
}

bool TTextStore::SamePosition(const TTextPosition& a, const TTextPosition& b)
{
    return ComparePositions(a, b) == 0;
}

TTextPosition TTextStore::EarlierPosition(const TTextPosition& a, const TTextPosition& b)
{
    // Equal positions give a.
    return ComparePositions(a, b) > 0 ? b : a;
}

TTextPosition TTextStore::ClampPosition(const TTextPosition& pos) const
{
    if (BlocksList.empty())
        return {};
    TTextPosition p = pos;
    // Only the block number is corrected here; the offset is then cut to the length of the block
    // that was chosen. With a last block of length 7, block 99 at offset 2 gives offset 2 there,
    // and at offset 50 gives 7.
    p.Block = p.Block < 0 ? 0 : p.Block >= BlockCount() ? BlockCount() - 1 : p.Block;
    // A position that matches the hint was valid in a block unchanged since, so adding up the
    // lengths of all its runs can be skipped.
    if (p.Block == pos.Block && CaretHintFits(p))
        return p;
    const int32_t len = BlocksList[size_t(p.Block)]->Length(false);
    p.Offset = p.Offset < 0 ? 0 : p.Offset > len ? len : p.Offset;
    return p;
}

bool TTextStore::CaretHintFits(const TTextPosition& pos) const
{
    const TTextBlock* b = FCaretHint.Block;
    // All parts must agree: the same block still at that index, with the same change count and the
    // same offset. Any edit that counts a change in the block retires the hint.
    return b && pos.Block >= 0 && pos.Block < BlockCount() && BlocksList[size_t(pos.Block)] == b &&
           b->ChangeCount == FCaretHint.Change && pos.Offset == FCaretHint.Offset;
}

TTextPosition TTextStore::PositionFromIndex(int32_t n) const
{
    if (BlocksList.empty())
        return {};
    if (n < 0)
        n = 0;
    // With blocks of length 5 and 3, index 5 is the end of the first, 6 the start of the second,
    // and 9 or more the end of the second.
    for (int32_t b = 0; b < BlockCount(); ++b) {
        const int32_t len = BlocksList[size_t(b)]->Length(false);
        if (n <= len)
            return {n, b};
        if (b == BlockCount() - 1)
            return {len, b};
        // The extra one is the paragraph break.
        n -= len + 1;
    }
    return {};
}

int32_t TTextStore::IndexFromPosition(const TTextPosition& pos) const
{
    int64_t n = 0;
    // The inverse of PositionFromIndex: with lengths 5 and 3, offset 0 of block 1 gives 5 + 1 = 6.
    // A negative block gives 0.
    for (int32_t b = 0; b < pos.Block && b < BlockCount(); ++b)
        n += int64_t(BlocksList[size_t(b)]->Length(false)) + 1;
    if (const TTextBlock* block = GetBlock(pos.Block)) {
        const int32_t len = block->Length(false);
        n += pos.Offset < 0 ? 0 : pos.Offset > len ? len : pos.Offset;
    }
    return int32_t(n > INT32_MAX ? INT32_MAX : n);
}

bool TTextStore::IsEmpty() const
{
    // A single block without runs still counts as empty, but a run without text in it does not.
    return BlocksList.empty() || (BlockCount() == 1 && BlocksList[0]->RunList.empty());
}

// ---- JSON form

namespace {

TJSONList* MemberList(const TJSONItem* item, const char16_t* name)
{
    // FindPath wants a mutable item; the cast only serves the lookup, and the loader does not
    // change the tree.
    return TJSONItem::AsList(FindPath(const_cast<TJSONItem*>(item), name));
}

}  // namespace

bool TTextStore::LoadFromJSON(const TJSONItem* root, bool applySize)
{
    Clear();
    if (!TJSONItem::AsList(root))
        return false;
    TJSONList* size = MemberList(root, u"size");
    TJSONList* styles = MemberList(root, u"styles");
    // Only the width is read from the stored size; the height comes out of Layout.
    const int32_t width = TJSONItem::GetInteger(TJSONList::GetItem(size, 0), 0);
    // Only the text "1" turns stored sizes on; the writer puts the integer 1.
    const TJSONItem* storeSizeItem = FindPath(const_cast<TJSONItem*>(root), u"storesize");
    const bool storeSize =
        TJSONItem::Kind(storeSizeItem) != jkBoolean && TJSONItem::GetText(storeSizeItem).IsOne();
    const int32_t styleCount = TJSONList::GetCount(styles);
    TJSONList* blocks = MemberList(root, u"blocks");
    for (int32_t b = 0; b < TJSONList::GetCount(blocks); ++b) {
        TTextBlock* block = AddBlock();
        TJSONList* runs = MemberList(TJSONList::GetItem(blocks, b), u"runs");
        for (int32_t r = 0; r < TJSONList::GetCount(runs); ++r) {
            TJSONList* a = TJSONItem::AsList(TJSONList::GetItem(runs, r));
            // With stored sizes a run's array is width, text, style number; without them it is
            // text, style number, so both move down by one.
            const int32_t first = storeSize ? 1 : 0;
            const int32_t storedWidth =
                storeSize ? TJSONItem::GetInteger(TJSONList::GetItem(a, 0), 0) : 0;
            UnicodeString text = TJSONItem::GetString(TJSONList::GetItem(a, first));
            // The writer leaves out the text of a single-space run, or puts an empty string in its
            // place, so empty text is read as one space.
            if (text.empty())
                text = u" ";
            const int32_t styleNo = TJSONItem::GetInteger(TJSONList::GetItem(a, first + 1), 0);
            // Style numbers start at 1. A missing or unknown number leaves the factory as it is,
            // so the run takes the style of the run before it.
            if (styleNo >= 1 && styleNo <= styleCount)
                StyleFromJSON(*StyleFactory, TJSONList::GetItem(styles, styleNo - 1), storeSize);
            TTextRun* run = CreateRun(CurrentStyle());
            run->SetText(block, text);
            block->AddRun(run);
            // Has to follow SetText, which resets the width to -1. A negative stored width is
            // simply measured again when needed.
            if (storeSize)
                run->Width = storedWidth;
        }
    }
    // A width of 0 differs from any width accepted below, so Layout treats every block as new.
    LayoutWidth = 0;
    LayoutHeight = 0;
    if (applySize && width >= 1)
        Layout(width);
    // Both values are cut down to the end of the last block, or to the start position when there
    // are no blocks.
    Caret = Anchor = ClampPosition({INT32_MAX, INT32_MAX});
    return true;
}

TRef<TJSONObject> TTextStore::SaveToJSON(bool withSize)
{
    TRef<TJSONObject> root = NewJSONObject();
    if (withSize) {
        TRef<TJSONObject> size = NewJSONArray();
        size->List->AddItem(NewJSONInteger(LayoutWidth));
        size->List->AddItem(NewJSONInteger(LayoutHeight));
        root->List->AddNamed(u"size", size);
        root->List->AddNamed(u"storesize", NewJSONInteger(1));
    }
    TRef<TJSONObject> styles = NewJSONArray();
    TRef<TJSONObject> blocks = NewJSONArray();
    for (const TTextBlock* block : BlocksList) {
        TRef<TJSONObject> runs = NewJSONArray();
        const TTextStyle* previous = nullptr;
        for (const TTextRun* run : block->RunList) {
            TRef<TJSONObject> a = NewJSONArray();
            // The cached value is written as it stands, so a run not yet measured stores -1 and
            // reads back as not measured.
            if (withSize)
                a->List->AddItem(NewJSONInteger(run->Width));
            const bool omitText = run->Text == u" ";
            if (!omitText)
                a->List->AddItem(NewJSONString(run->Text));
            // Compared only with the run before, so styles A, B, A make three entries. Without
            // sizes, "Hi" in A, a space in A and "you" in B become ["Hi",1], [] and ["you",2].
            if (!SameStyle(previous, run->Style.Get())) {
                TRef<TJSONObject> style = StyleToJSON(run->Style.Get(), withSize);
                // A style without a font name has no array form; an empty entry keeps the
                // numbering and reads back as "keep the style before".
                styles->List->AddItem(style ? TRef<TJSONItem>(style) : NewJSONArray());
                // The style number is found by its place after the text, so an omitted text needs
                // an empty string to hold that place: a space in a new style becomes ["",2].
                if (omitText)
                    a->List->AddItem(NewJSONString(u""));
                // The entry was just appended, so the count is its 1-based number, as the loader
                // expects.
                a->List->AddItem(NewJSONInteger(TJSONList::GetCount(styles->List)));
            }
            previous = run->Style.Get();
            runs->List->AddItem(a);
        }
        TRef<TJSONObject> b = NewJSONObject();
        b->List->AddNamed(u"runs", runs);
        blocks->List->AddItem(b);
    }
    root->List->AddNamed(u"styles", styles);
    root->List->AddNamed(u"blocks", blocks);
    return root;
}

}  // namespace kov::RichTextStore
