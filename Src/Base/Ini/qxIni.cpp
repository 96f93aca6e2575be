// qxIni - the hierarchical INI document: lines, sections, object blocks, lookups and paths.
#include "qxIni.h"
#include "OsText.h"
#include "qxByteStringLists.h"
#include "qxByteStringUtils.h"
#include "qxIniParser2.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "winFileAPI.h"
#include <fmt/format.h>
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

namespace kov {

namespace {

// Keeps an INI document as a tree of lines, object blocks and sections, and finds, edits, loads
// and saves it. Lists read from text start compact, as ranges over shared text; MakeLine makes one
// child on demand and MakeItems a whole list once an edit or a longer lookup needs it. Insert and
// Extract keep positions, name hash, key position and the object or section lists in step, and
// Clear lets go of the lot. Lookups meet in LookUp, and saving walks the tree without recursion
// through TIniWriterWalk.
constexpr size_t kIniFirstItemCapacity = 16;
// Must be a power of two: BuildHash doubles it and IniBucketOf derives its shift from it.
constexpr size_t kIniFirstHashSize = 16;
constexpr size_t kIniFirstObjectListCapacity = 8;
// Compact lists up to this many lines are searched line by line, making only what is found;
// longer ones make their items and a hash table at the first lookup.
constexpr int32_t kIniScanLimit = 8;
// Spare room of a list's compact lines below this is kept when a load ends.
constexpr size_t kIniTrimMinBytes = 256;

// The value of an "end" line kept at section level.
const TByteString& IniEndBytes()
{
    static const TByteString bytes = [] {
        TByteString b;
        b.SetBuffer("end", 3);
        return b;
    }();
    return bytes;
}

std::span<const uint8_t> IniSpan(const TByteString& b)
{
    return {b.Data(), size_t(b.Length())};
}

std::span<const uint8_t> IniSpan(const TByteString& text, int32_t start, int32_t count)
{
    // A count of zero or less gives an empty span before start is looked at, so start need not be
    // meaningful then.
    if (count <= 0)
        return {};
    return {text.Data() + start, size_t(count)};
}

// Puts a new child into the list at index; the child is freed when that raises.
template <class T>
T* IniPutNew(TIniList* list, int32_t index, T* child)
{
    // The guard owns the child until Insert has taken it. Insert is called inside the assertion,
    // so KOV_ASSERT has to evaluate its argument in every build.
    auto guard = TRef<T>::Adopt(child);
    KOV_ASSERT(list->Insert(index, child));
    return guard.Detach();
}

// Whether the bytes hold a ":" (an object name that needs a closing ":" when its type is
// empty).
bool IniHasColon(std::span<const uint8_t> bytes)
{
    return std::find(bytes.begin(), bytes.end(), uint8_t(':')) != bytes.end();
}

// One line: a blank line, a text line (name empty) or a key, at level spaces.
void IniWriteLine(TTextSaver* saver, std::span<const uint8_t> name,
                  std::span<const uint8_t> value, int32_t level)
{
    if (name.empty() && value.empty()) {
        // ReservePlain may answer null. The line then goes out through WriteBytes and NewLine,
        // which a saver such as TValueTextSaver overrides for its escaping. A blank line gets no
        // indent.
        if (uint8_t* p = saver->ReservePlain(2)) {
            p[0] = 13;
            p[1] = 10;
            return;
        }
        saver->NewLine();
        return;
    }
    // Must equal the bytes written below. Level 2, name "a" and value "10" need 2 + 1 + 1 + 2 + 2
    // = 8: the indent, the name, "=", the value and CR LF.
    const int32_t n = level + int32_t(name.size()) + (name.empty() ? 0 : 1) +
                      int32_t(value.size()) + 2;
    if (uint8_t* p = saver->ReservePlain(n)) {
        std::memset(p, ' ', size_t(level));
        p += level;
        if (!name.empty()) {
            std::memcpy(p, name.data(), name.size());
            p += name.size();
            *p++ = '=';
        }
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!value.empty()) {
            std::memcpy(p, value.data(), value.size());
            p += value.size();
        }
        p[0] = 13;
        p[1] = 10;
        return;
    }
    saver->WriteIndent(level);
    if (!name.empty()) {
        saver->WriteBytes(name);
        static constexpr uint8_t kEquals[1] = {'='};
        saver->WriteBytes(kEquals);
    }
    saver->WriteBytes(value);
    saver->NewLine();
}

// The parts, then a line break.
void IniWriteLineParts(TTextSaver* saver, std::initializer_list<std::span<const uint8_t>> parts)
{
    // Starts at 2 for the CR LF that ends the line.
    int32_t n = 2;
    for (const auto& part : parts)
        n += int32_t(part.size());
    if (uint8_t* p = saver->ReservePlain(n)) {
        for (const auto& part : parts) {
            if (!part.empty())
                std::memcpy(p, part.data(), part.size());
            p += part.size();
        }
        p[0] = 13;
        p[1] = 10;
        return;
    }
    for (const auto& part : parts)
        saver->WriteBytes(part);
    saver->NewLine();
}

constexpr uint8_t kIniObjectWord[7] = {'o', 'b', 'j', 'e', 'c', 't', ' '};
constexpr uint8_t kIniEndWord[3] = {'e', 'n', 'd'};
constexpr uint8_t kIniColon[1] = {':'};
constexpr uint8_t kIniOpenBracket[1] = {'['};
constexpr uint8_t kIniCloseBracket[1] = {']'};

// "object", or "object name", "object name:type", and "object a:b:" for a name holding ":"
// without a type, so that it reads back as that name.
void IniWriteObjectHeader(TTextSaver* saver, std::span<const uint8_t> name,
                          std::span<const uint8_t> type, int32_t level)
{
    saver->WriteIndent(level);
    // With neither name nor type, the first 6 bytes of the word are written, without its trailing
    // space.
    if (name.empty() && type.empty()) {
        IniWriteLineParts(saver, {std::span(kIniObjectWord, 6)});
        return;
    }
    const bool colon = !type.empty() || IniHasColon(name);
    IniWriteLineParts(saver, {std::span<const uint8_t>(kIniObjectWord), name,
                              colon ? std::span<const uint8_t>(kIniColon)
                                    : std::span<const uint8_t>(),
                              type});
}

void IniWriteObjectHeader(TTextSaver* saver, const TIniItem* obj, int32_t level)
{
    IniWriteObjectHeader(saver, IniSpan(obj->Name()), IniSpan(obj->Value()), level);
}

void IniWriteEnd(TTextSaver* saver, int32_t level)
{
    saver->WriteIndent(level);
    IniWriteLineParts(saver, {kIniEndWord});
}

void IniWriteSectionHeader(TTextSaver* saver, const TIniItem* section)
{
    IniWriteLineParts(saver, {kIniOpenBracket, IniSpan(section->Name()), kIniCloseBracket});
}

}  // namespace

// Made when a list first needs items, a hash or its object list. A compact list can have one too:
// then Objects may be filled while Items stays empty.
struct TIniList::TTable {
    std::vector<TIniItem*> Items;    // the children (empty while the list is compact)
    std::vector<TIniItem*> Buckets;  // hash chain heads; empty, or a power of two >= 16
    TObjectList* Objects = nullptr;  // the object-block children, once asked for
};

// Walks a node's subtree without recursion: a tree built by program code may be deeper than
// the stack. Object blocks not yet made are written from their compact lines, unmade.
class TIniWriterWalk {
public:
    // drop, when given, leaves out the key lines it answers true for.
    static void WriteNode(TTextSaver* saver, TIniItem* node, int32_t level,
                          TIniKeyFilter drop = nullptr)
    {
        // The filter is asked about lines with a name. Blank and text lines, "end" lines and the
        // headers of objects and sections are written without asking it.
        auto keep = [drop](std::span<const uint8_t> name, int32_t at) {
            return !drop || name.empty() || !drop(name, at);
        };
        switch (node->Kind()) {
        case TIniItemKind::Item:
        case TIniItemKind::List:
            if (keep(IniSpan(node->Name()), level))
                IniWriteLine(saver, IniSpan(node->Name()), IniSpan(node->Value()), level);
            return;
        case TIniItemKind::Object:
        case TIniItemKind::Section:
        case TIniItemKind::File:
            break;
        }
        std::vector<TFrame> stack;
        Open(saver, stack, static_cast<TIniList*>(node), level);
        while (!stack.empty()) {
            TFrame& f = stack.back();
            if (f.Next >= f.Count) {
                // Copied out before the pop, which ends the life of the frame that f refers to.
                const int32_t endLevel = f.EndLevel;
                stack.pop_back();
                if (endLevel >= 0)
                    IniWriteEnd(saver, endLevel);
                continue;
            }
            // The position moves on before a child is opened: pushing the child's frame may move
            // the stack's memory, after which f must not be used.
            const int32_t i = f.Next++;
            const int32_t childLevel = f.Level;
            TIniItem* child;
            if (f.Raw) {
                const TIniRawLine& r = f.Raw[i];
                const TByteString& text = *f.Text;
                if (r.IsBlock()) {
                    OpenBlock(saver, stack, r.Block(), text, childLevel);  // f is stale now
                    continue;
                }
                if (!r.IsChild()) {
                    // An "end" line kept as plain text has no range of its own in the text, so the
                    // shared bytes are written as its value.
                    if (r.NameLength == TIniRawLine::kEndLine)
                        IniWriteLine(saver, {}, IniSpan(IniEndBytes()), childLevel);
                    else if (keep(IniSpan(text, int32_t(r.NameStart), r.NameLengthIn(text)),
                                  childLevel))
                        IniWriteLine(saver,
                                     IniSpan(text, int32_t(r.NameStart), r.NameLengthIn(text)),
                                     IniSpan(text, int32_t(r.ValueStart), r.ValueLengthIn(text)),
                                     childLevel);
                    continue;
                }
                child = r.Child();
            } else {
                // Reached with at least one child and no compact lines, so the table exists. An
                // empty list without a table is popped before it gets here.
                child = f.List->FTable->Items[size_t(i)];
            }
            switch (child->Kind()) {
            case TIniItemKind::Item:
            case TIniItemKind::List:
                if (keep(IniSpan(child->Name()), childLevel))
                    IniWriteLine(saver, IniSpan(child->Name()), IniSpan(child->Value()),
                                 childLevel);
                break;
            case TIniItemKind::Object:
            case TIniItemKind::Section:
            case TIniItemKind::File:
                Open(saver, stack, static_cast<TIniList*>(child), childLevel);  // f is stale now
                break;
            }
        }
    }

private:
    struct TFrame {
        TIniList* List;             // nil for a block not yet made
        const TIniRawLine* Raw;     // the compact lines; nil for a list of items
        const TByteString* Text;    // the text of the compact lines
        int32_t Count;
        int32_t Next;
        int32_t Level;     // of the children
        int32_t EndLevel;  // where "end" goes after the children; -1 for none
    };

    static void Open(TTextSaver* saver, std::vector<TFrame>& stack, TIniList* list, int32_t level)
    {
        // Raw lines are taken for compact lists alone; a null here sends the walk to the table's
        // items.
        const TIniRawLine* raw = list->IsCompact() ? list->FRaw : nullptr;
        switch (list->Kind()) {
        case TIniItemKind::Object:
            IniWriteObjectHeader(saver, list, level);
            // Children of an object at level 0 are written at level 2 and its "end" at level 0.
            // Sections and documents indent nothing and close without a line, hence their end
            // level of -1.
            stack.push_back({list, raw, &list->FRawText, list->FCount, 0, level + 2, level});
            return;
        case TIniItemKind::Section:
            IniWriteSectionHeader(saver, list);
            stack.push_back({list, raw, &list->FRawText, list->FCount, 0, level, -1});
            return;
        case TIniItemKind::File:
            stack.push_back({list, raw, &list->FRawText, list->FCount, 0, level, -1});
            return;
        case TIniItemKind::Item:
        case TIniItemKind::List:
            break;
        }
        KOV_ASSERT(false);
    }

    static void OpenBlock(TTextSaver* saver, std::vector<TFrame>& stack,
                          const TIniRawBlock* block, const TByteString& text, int32_t level)
    {
        IniWriteObjectHeader(saver,
                             IniSpan(text, int32_t(block->NameStart), int32_t(block->NameLength)),
                             IniSpan(text, int32_t(block->TypeStart), int32_t(block->TypeLength)),
                             level);
        // The text pointer leads to the FRawText of the list that holds the block, not into a
        // frame, so it survives growth of the stack. That list must stay unchanged during the
        // walk.
        stack.push_back({nullptr, block->Lines(), &text, block->Count, 0, level + 2, level});
    }
};

// ---- TIniItem -----------------------------------------------------------------------------

bool TIniItem::KindIs(TIniItemKind kind, TIniItemKind wanted)
{
    // The kinds nest as the classes do: a File counts as a Section, both and Object count as a
    // List, and everything counts as an Item. Lookups use this in place of a dynamic_cast.
    switch (wanted) {
    case TIniItemKind::Item:
        return true;
    case TIniItemKind::List:
        return kind != TIniItemKind::Item;
    case TIniItemKind::Object:
        return kind == TIniItemKind::Object;
    case TIniItemKind::Section:
        return kind == TIniItemKind::Section || kind == TIniItemKind::File;
    case TIniItemKind::File:
        return kind == TIniItemKind::File;
    }
    return false;
}

UnicodeString TIniItem::GetName() const
{
    return FName.ToUnicode();
}

void TIniItem::SetName(const UnicodeString& text)
{
    TByteString bytes;
    bytes.SetUnicode(text);
    SetNameBytes(bytes);
}

void TIniItem::SetNameBytes(const TByteString& bytes)
{
    // The hash ignores case, so "Name" to "NAME" stays in the same chain with the same tag, and
    // the list needs no update.
    if (!FName.IsEmpty() && FName.CompareText(bytes) == 0) {
        FName = bytes;  // same hash chain: only the bytes change
        return;
    }
    if (FName.IsEmpty() && bytes.IsEmpty())
        return;
    TIniList* parent = FParent;
    // Any other change takes the item out and puts it back at the same index. Extract has to run
    // while the old name is still there, since the name leads to the hash chain; Insert then
    // counts and links the item under the new one.
    const int32_t index = FIndex;
    if (parent)
        KOV_ASSERT_MSG(parent->Extract(index) == this, "TIniItem.Index mismatch");
    FName = bytes;
    if (parent)
        KOV_ASSERT(parent->Insert(index, this));
}

// The static readers accept a null item, so the result of a lookup can be passed on untested: a
// missing key reads as empty text here and as def in the typed readers.
UnicodeString TIniItem::GetValue(const TIniItem* item)
{
    return item ? item->FValue.ToUnicode() : UnicodeString();
}

void TIniItem::SetValue(TIniItem* item, const UnicodeString& text)
{
    if (item)
        item->FValue.SetUnicode(text);
}

TByteString TIniItem::GetRawValue(const TIniItem* item)
{
    return item ? item->FValue : TByteString();
}

int32_t TIniItem::GetInteger(const TIniItem* item, int32_t def)
{
    return item ? item->FValue.ToIntDef(def) : def;
}

int64_t TIniItem::GetInt64(const TIniItem* item, int64_t def)
{
    return item ? item->FValue.ToInt64Def(def) : def;
}

double TIniItem::GetFloat(const TIniItem* item, double def)
{
    return item ? item->FValue.ToFloatDef(def) : def;
}

bool TIniItem::GetBool(const TIniItem* item, bool def)
{
    return item ? item->FValue.ToBoolDef(def) : def;
}

void TIniItem::GetValueList(const TIniItem* item, TCommaList& list, uint8_t separator)
{
    if (item)
        list.Split(item->FValue, separator);
    else
        list.Clear();
}

bool TIniItem::ValueEquals(const TIniItem* item, const UnicodeString& text, bool caseSensitive)
{
    if (!item)
        return false;
    return (caseSensitive ? item->FValue.CompareUnicode(text)
                          : item->FValue.CompareUnicodeText(text)) == 0;
}

int32_t TIniItem::IndexOfValue(const TIniItem* item, std::span<const UnicodeString> values,
                               bool ignoreCase, int32_t def)
{
    // Answers the position of the first value that matches; def stands for both a missing item and
    // a value not among those given.
    if (!item)
        return def;
    for (size_t i = 0; i < values.size(); ++i) {
        const int32_t c = ignoreCase ? item->FValue.CompareUnicodeText(values[i])
                                     : item->FValue.CompareUnicode(values[i]);
        if (c == 0)
            return int32_t(i);
    }
    return def;
}

void TIniItem::SetInteger(int32_t n)
{
    FValue.SetInt(n);
}

void TIniItem::SetInt64(int64_t n)
{
    TByteStringBuilder b;
    b.InsertInt64(-1, n);
    FValue = b.Build();
}

void TIniItem::SetFloat(double x)
{
    FValue.SetFloat(x, 16);
}

void TIniItem::SetBool(bool b)
{
    FValue.SetBuffer(b ? "1" : "0", 1);
}

bool TIniItem::Detach()
{
    // False means that there was no parent to leave. After true the caller holds the item, as
    // Extract does not free it.
    if (!FParent)
        return false;
    KOV_ASSERT_MSG(FParent->Extract(FIndex) == this, "TIniItem.Index mismatch");
    return true;
}

void TIniItem::Dispose()
{
    // Leaving the parent comes first, so that no list is left pointing at a disposed child. Within
    // a parent's Clear this does nothing, since Clear has already cut the link.
    Detach();
    TTextWriter::Dispose();
}

void TIniItem::Write(TTextSaver* saver)
{
    WriteLevel(saver, 0);
}

void TIniItem::WriteLevel(TTextSaver* saver, int32_t level)
{
    IniWriteLine(saver, IniSpan(FName), IniSpan(FValue), level);
}

bool TIniItem::Encloses(const TIniList*) const
{
    return false;
}

void TIniItem::Attached(bool) {}

TIniItem* TIniItem::Clone() const
{
    auto* item = new TIniItem();
    item->FName = FName;
    item->FValue = FValue;
    return item;
}

bool TIniItem::IsKey() const
{
    // A plain item with a name is a key. Lists answer false even when named, which keeps objects
    // and sections from moving the parent's FKeyInsertPos.
    return !FName.IsEmpty();
}

// ---- TIniList: children -------------------------------------------------------------------

TIniList::~TIniList()
{
    // Normally empty by now (Dispose clears); a constructor that raised leaves them here.
    if (FTable)
        Free(FTable->Objects);
    // The list's own storage goes here, without a look at the children; they are let go by Clear,
    // which Dispose calls.
    delete FTable;
    FreeRaw();
}

TIniList::TTable& TIniList::Table() const
{
    // Const because lookups that change nothing visible, such as EnsureObjectList, may be the
    // first to need the table.
    if (!FTable)
        FTable = new TTable();
    return *FTable;
}

TIniItem* TIniList::Items(int32_t index)
{
    KOV_ASSERT(index >= 0 && index < FCount);
    // A compact list makes just the line asked for and stays compact, so a walk by index needs no
    // table.
    if (IsCompact())
        return MakeLine(index);
    return FTable->Items[size_t(index)];
}

int32_t TIniList::Add(TIniItem* item)
{
    return Insert(FCount, item) ? item->FIndex : -1;
}

bool TIniList::Insert(int32_t index, TIniItem* item)
{
    // Refuses null, an index outside 0 to FCount, and an item that is this list or holds it, which
    // would close a cycle. Refusals come before EnsureItems, so they leave a compact list as it
    // is.
    if (!item || index < 0 || index > FCount || item->Encloses(this))
        return false;
    // A section lives only in a document (it enters the document's section list).
    if (TIniItem::KindIs(item->FKind, TIniItemKind::Section) && FKind != TIniItemKind::File)
        return false;
    EnsureItems();
    if (item->FParent) {
        // A move within the list names its target in positions from before the removal. Moving B
        // of A B C D E to index 4 takes B out, lowers the index to 3 and gives A C D B E, with B
        // in front of the item that was at 4. An index equal to the item's own or one higher
        // changes nothing.
        if (item->FParent == this && item->FIndex <= index) {
            if (item->FIndex + 1 >= index)
                return true;  // already there
            --index;
        }
        KOV_ASSERT_MSG(item->FParent->Extract(item->FIndex) == item, "TIniItem.Index mismatch");
    }
    TTable& t = Table();
    // Room is made first, in doubling steps from 16, so that the insertion itself needs no memory.
    if (t.Items.size() == t.Items.capacity())
        t.Items.reserve(t.Items.empty() ? kIniFirstItemCapacity : t.Items.capacity() * 2);
    t.Items.insert(t.Items.begin() + index, item);
    // FIndex of the later items is corrected before the hash is touched, because HashLink orders a
    // chain by these positions.
    for (size_t i = size_t(index) + 1; i < t.Items.size(); ++i)
        t.Items[i]->FIndex = int32_t(i);
    ++FCount;
    item->FParent = this;
    item->FIndex = index;
    if (!item->FName.IsEmpty()) {
        if (!t.Buckets.empty()) {
            // FNamedCount does not yet include the new item. With 16 buckets the 16th named item
            // is still linked in; the 17th drops the table, and the next lookup builds one of 32.
            if (t.Buckets.size() > size_t(FNamedCount))
                HashLink(item);
            else
                t.Buckets.clear();  // full: built again, larger, at the next lookup
        }
        ++FNamedCount;
    }
    // Called once parent and index are set, because the overrides read both to find their place in
    // the object or section list.
    item->Attached(true);
    // FKeyInsertPos is where ForceKey puts a new key: just behind the last key inserted at or
    // after it. With one key and a blank line it is 1, so the next key lands ahead of the blank
    // line and the position becomes 2.
    if (index < FKeyInsertPos)
        ++FKeyInsertPos;
    else if (item->IsKey())
        FKeyInsertPos = index + 1;
    return true;
}

TIniItem* TIniList::Extract(int32_t index)
{
    // An index out of range answers null. Otherwise the item is handed over without being freed,
    // and the caller decides what becomes of it.
    if (index < 0 || index >= FCount)
        return nullptr;
    EnsureItems();
    TTable& t = *FTable;
    TIniItem* item = t.Items[size_t(index)];
    // Must come while FParent and the positions still hold, since the overrides use them to leave
    // the object or section list.
    item->Attached(false);
    if (!item->FName.IsEmpty()) {
        if (!t.Buckets.empty())
            HashUnlink(item);
        --FNamedCount;
    }
    t.Items.erase(t.Items.begin() + index);
    // The items behind the gap move down by one. Their order stays the same, so the hash chains
    // need no change.
    for (size_t i = size_t(index); i < t.Items.size(); ++i)
        t.Items[i]->FIndex = int32_t(i);
    --FCount;
    item->FParent = nullptr;
    item->FIndex = 0;
    item->FNextInHash = nullptr;
    if (index < FKeyInsertPos)
        --FKeyInsertPos;
    return item;
}

void TIniList::Clear()
{
    // Everything is taken out first, then the children are let go (the list is empty while
    // they go). Nothing here allocates, so clearing also works while an exception unwinds.
    TIniRawLine* raw = std::exchange(FRaw, nullptr);
    // Released as the very last step: the line array and the blocks not yet made may lie in its
    // memory.
    TIniLineStore* store = std::exchange(FStore, nullptr);
    // Read before the flags are cleared below. It tells whether the line array belongs to the
    // store or has to be deleted here.
    const bool rawInStore = FListFlags & kRawInStore;
    TTable* table = std::exchange(FTable, nullptr);
    const int32_t count = std::exchange(FCount, 0);
    FNamedCount = 0;
    FKeyInsertPos = 0;
    FListFlags &= uint8_t(~(kObjectsStale | kRawExact | kRawInStore));
    FRawText.Clear();
    if (table)
        FreeAndNil(table->Objects);
    // The links of all children are cut before the first one is freed. A child's Dispose then
    // finds no parent to leave, and a child that someone else still holds does not point at this
    // list.
    const auto unlink = [](TIniItem* child) {
        child->FParent = nullptr;
        child->FIndex = 0;
        child->FNextInHash = nullptr;
    };
    if (raw) {
        for (int32_t i = 0; i < count; ++i)
            if (raw[i].IsChild())
                unlink(raw[i].Child());
        for (int32_t i = 0; i < count; ++i)
            if (raw[i].IsChild())
                Free(raw[i].Child());
        if (!rawInStore)
            ::operator delete(raw);
    } else if (table) {
        for (TIniItem* child : table->Items)
            unlink(child);
        for (TIniItem* child : table->Items)
            Free(child);
    }
    delete table;
    TIniLineStore::Release(store);  // blocks not yet made go with it
}

void TIniList::Assign(TTextWriter* source)
{
    // Assigning a list to itself would clear the very children it is to copy.
    if (source == this)
        return;
    auto* list = dynamic_cast<TIniList*>(source);
    // A source inside this list must outlive the Clear.
    const TRef<TTextWriter> keep = TRef<TTextWriter>::Share(source);
    Clear();
    if (!source)
        return;
    // Another list is copied child by child. Other writers are written out as text, and that text
    // is read back.
    if (list)
        AppendClonesOf(list);
    else
        BuildFromWriter(source, false);
}

void TIniList::BuildFromWriter(TTextWriter* source, bool asDocument)
{
    const auto saver = New<TBytesTextSaver>();
    source->Write(saver.Get());
    // The saver is finished before its text is taken, here and in the other saves that use one.
    saver->Finish();
    TIniParserParams params;
    params.Start(saver->Text());
    // The cast requires this to be a TIniFile, so asDocument may be true just for calls from that
    // class.
    if (asDocument) {
        static_cast<TIniFile*>(this)->BuildDocument(saver->Text());
        return;
    }
    // The source's own header line (section header or object line) is skipped; a key is part
    // of the body; blank and comment lines before the first other line are dropped.
    while (params.Position < params.TextEnd) {
        // Scanning moves the position past the line. A key is part of the body, so the position is
        // set back for BuildIniList to read it again.
        const int32_t lineStart = params.Position;
        switch (ScanLine(params)) {
        case lkText:
            continue;
        case lkKey:
            params.Position = lineStart;
            [[fallthrough]];
        case lkSection:
        case lkObject:
            try {
                // A build that answers false or raises leaves the list empty instead of half
                // filled.
                if (BuildIniList(this, params, nullptr))
                    return;
            } catch (...) {
                Clear();
                throw;
            }
            Clear();
            return;
        case lkEnd:
            return;
        }
    }
}

void TIniList::AppendClonesOf(const TIniList* source)
{
    // A list that is not a document skips sections of the source, because Insert would refuse
    // them.
    const bool sectionsFit = FKind == TIniItemKind::File;
    // Blocks not yet made are made first: the copies are made from list objects.
    if (source->IsCompact())
        const_cast<TIniList*>(source)->MakeBlockObjects();
    if (source->IsCompact()) {
        for (int32_t i = 0; i < source->FCount; ++i) {
            const TIniRawLine& r = source->FRaw[i];
            if (!r.IsChild()) {
                // Lines that are still ranges are copied as ranges. While both lists share one
                // text, copying a key makes no item object.
                AppendRaw(r, source->FRawText);
                continue;
            }
            const TIniItem* child = r.Child();
            if (!sectionsFit && TIniItem::KindIs(child->FKind, TIniItemKind::Section))
                continue;
            // The guard frees the clone when appending raises; once the clone is in the list, the
            // list owns it.
            auto clone = TRef<TIniItem>::Adopt(child->Clone());
            AppendRawChild(clone.Get(), source->FRawText);
            clone.Detach();
        }
        return;
    }
    if (!source->FTable)
        return;
    for (const TIniItem* item : source->FTable->Items) {
        if (!sectionsFit && TIniItem::KindIs(item->FKind, TIniItemKind::Section))
            continue;
        IniPutNew(this, FCount, item->Clone());
    }
}

// ---- TIniList: compact form ---------------------------------------------------------------

// A list read from text keeps its children as ranges of the text until one of them is asked
// for: most lists of a big document are never looked into, and the objects of one line each
// would cost many times the text. The item objects share the text's bytes; a line asked for
// on its own is made on its own (MakeLine), the rest when the list needs its table.
void TIniList::MakeItems()
{
    std::vector<TIniItem*> items;
    items.reserve(size_t(FCount));
    // The table is had before any line is made, so the swap at the end cannot fail.
    Table();
    // Each line is made in place: when that raises part-way the list is still whole.
    for (int32_t i = 0; i < FCount; ++i)
        items.push_back(MakeLine(i));
    FTable->Items.swap(items);
    // Follows the swap, as the lines held the children until then. Objects made from blocks have
    // taken their own reference to the store, so their lines outlive this release.
    FreeRaw();
    FRawText.Clear();
}

TIniObject* TIniList::MakeBlockObject(const TIniRawBlock* block, TIniLineStore* store,
                                      const TByteString& text)
{
    auto* obj = new TIniObject();
    if (block->NameLength > 0)
        obj->FName = text.Slice(int32_t(block->NameStart), int32_t(block->NameLength));
    if (block->TypeLength > 0)
        obj->FValue = text.Slice(int32_t(block->TypeStart), int32_t(block->TypeLength));
    // An empty block takes no reference to the store and starts without a line array.
    if (block->Count > 0) {
        // The lines stay where they are: the store belongs to the block alone from now on.
        obj->FRaw = const_cast<TIniRawBlock*>(block)->Lines();
        TIniLineStore::AddRef(store);
        obj->FStore = store;
        obj->FRawText = text;
        // Exact means there is no spare room, so the first append copies the lines to memory of
        // their own. In-store means the array must not be deleted by itself.
        obj->FListFlags |= kRawExact | kRawInStore;
        if (block->HasBlocks)
            obj->FListFlags |= kObjectsStale;  // listed when first asked for
    }
    obj->FCount = block->Count;
    obj->FNamedCount = block->NamedCount;
    obj->FKeyInsertPos = block->KeyInsertPos;
    return obj;
}

void TIniList::MakeBlockObjects()
{
    // Turns blocks into objects where they stand. The list stays compact and its keys remain
    // ranges of the text.
    for (int32_t i = 0; i < FCount; ++i)
        if (FRaw[i].IsBlock())
            MakeLine(i);
}

TIniItem* TIniList::MakeLine(int32_t index)
{
    TIniRawLine& r = FRaw[index];
    // A line is made once. Later calls answer the same item, so pointers given out earlier stay
    // good.
    if (r.IsChild())
        return r.Child();
    TIniItem* item;
    if (r.IsBlock()) {
        // The block's lines lie in this list's store, so the new object is given that store along
        // with the text.
        item = MakeBlockObject(r.Block(), FStore, FRawText);
    } else {
        item = new TIniItem();
        if (r.NameLength == TIniRawLine::kEndLine) {
            item->FValue = IniEndBytes();
        } else {
            if (r.NameLength > 0)
                item->FName = FRawText.Slice(int32_t(r.NameStart), r.NameLengthIn(FRawText));
            if (r.ValueLength > 0)
                item->FValue = FRawText.Slice(int32_t(r.ValueStart), r.ValueLengthIn(FRawText));
        }
    }
    // Nothing here raises once the item is had: the line becomes its child at once.
    item->FParent = this;
    item->FIndex = index;
    r = TIniRawLine::ForChild(item);
    return item;
}

// ---- TIniLineStore ------------------------------------------------------------------------

namespace {

constexpr size_t kIniStoreMinPiece = size_t(1) << 10;
constexpr size_t kIniStoreMaxPiece = size_t(4) << 20;
constexpr size_t kIniLargePage = size_t(2) << 20;

}  // namespace

TIniLineStore* TIniLineStore::Create(int64_t textBytes)
{
    // Lines take about half the text's bytes: a text of some megabytes fills a few pieces, a
    // small one a single small piece.
    const size_t want = size_t(std::max<int64_t>(textBytes, 0)) / 2;
    // A text of 100,000 bytes asks for a piece of 50,000. One of 5,000,000 asks for 2,500,000,
    // which passes 2 MiB and is rounded up to 4 MiB. An empty text gets the least size, 1 KiB.
    size_t piece = std::clamp(want, kIniStoreMinPiece, kIniStoreMaxPiece);
    if (piece >= kIniLargePage)
        piece = (piece + kIniLargePage - 1) / kIniLargePage * kIniLargePage;
    return new TIniLineStore(piece);
}

void TIniLineStore::AddRef(TIniLineStore* store)
{
    // Relaxed order is enough for counting up, since the caller reaches the store through a
    // reference that already exists.
    store->FRefs.fetch_add(1, std::memory_order_relaxed);
}

void TIniLineStore::Release(TIniLineStore* store)
{
    // The last release must see what other threads wrote before theirs, hence the acquire and
    // release order. Null is accepted, for lists that have no store.
    if (store && store->FRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete store;
}

TIniLineStore::~TIniLineStore()
{
    // Blocks are not destroyed one by one; their memory goes with the piece. MappedBytes tells
    // mapped pieces from those that came from malloc.
    for (const TPiece& piece : FPieces) {
        if (piece.MappedBytes)
            munmap(piece.Memory, piece.MappedBytes);
        else
            std::free(piece.Memory);
    }
}

TIniRawBlock* TIniLineStore::NewBlock(int32_t count)
{
    // The header and its lines are one stretch of memory. Just the header is constructed below, so
    // the caller has to fill in the lines.
    const size_t bytes = sizeof(TIniRawBlock) + size_t(std::max(count, 0)) * sizeof(TIniRawLine);
    // When the rest of the current piece is too small, a new piece takes over and that rest stays
    // unused.
    if (size_t(FEnd - FNext) < bytes) {
        // A block larger than a piece gets a piece of its own.
        size_t size = std::max(bytes, FPieceBytes);
        FPieces.reserve(FPieces.size() + 1);  // nothing may fail once the piece is had
        void* piece;
        size_t mapped = 0;
        if (size >= kIniLargePage) {
            // Mapped on their own, aligned to the large page: they neither split the heap
            // nor move the allocator's own limits, and go back to the system when freed.
            size = (size + kIniLargePage - 1) / kIniLargePage * kIniLargePage;
            // One large page more than needed is mapped, so an aligned stretch of the right size
            // must lie inside. For 2 MiB, 4 MiB are mapped: from 0x300000 the aligned start is
            // 0x400000, and 1 MiB is given back at either end.
            const size_t span = size + kIniLargePage;
            void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            const auto begin = reinterpret_cast<uintptr_t>(p);
            const uintptr_t aligned = (begin + kIniLargePage - 1) & ~(kIniLargePage - 1);
            if (aligned > begin)
                munmap(p, aligned - begin);
            const uintptr_t tail = aligned + size;
            if (begin + span > tail)
                munmap(reinterpret_cast<void*>(tail), begin + span - tail);
            piece = reinterpret_cast<void*>(aligned);
            mapped = size;
            AdviseLargePages(piece, size);
        } else {
            piece = std::malloc(size);
            if (!piece)
                throw std::bad_alloc();
        }
        FPieces.push_back({piece, mapped});
        FBytes += size;
        FNext = static_cast<char*>(piece);
        FEnd = FNext + size;
    }
    auto* block = new (FNext) TIniRawBlock();
    FNext += bytes;
    return block;
}

// The room of FRaw is not kept in a field: a list that grows has the next power of two (at
// least 4), one that was trimmed exactly its count.
int32_t TIniList::RawCapacity() const
{
    if (!FRaw)
        return 0;
    // Trimmed arrays and arrays inside a store have no spare room, so the next append moves to a
    // larger array.
    if (FListFlags & kRawExact)
        return FCount;
    // Holds because GrowRaw picks the same powers of two: 5 lines sit in room for 8, and 8 lines
    // fill it, upon which GrowRaw moves to 16. The two formulas must change together.
    return std::max<int32_t>(4, int32_t(std::bit_ceil(uint32_t(FCount))));
}

void TIniList::GrowRaw()
{
    const int32_t capacity = std::max<int32_t>(4, int32_t(std::bit_ceil(uint32_t(FCount) + 1)));
    auto* raw = static_cast<TIniRawLine*>(::operator new(size_t(capacity) * sizeof(TIniRawLine)));
    // Lines are copied as plain bytes, so a child or block that a line points to is neither copied
    // nor counted anew.
    if (FRaw)
        std::memcpy(static_cast<void*>(raw), FRaw, size_t(FCount) * sizeof(TIniRawLine));
    if (!(FListFlags & kRawInStore))
        ::operator delete(FRaw);
    FRaw = raw;
    // The lines now have memory of their own. FStore is kept all the same, because blocks not yet
    // made may still lie in it.
    FListFlags &= uint8_t(~(kRawExact | kRawInStore));
}

void TIniList::FreeRaw()
{
    // Tested before the flags are cleared: an array inside the store goes with the store and must
    // not be deleted on its own.
    if (!(FListFlags & kRawInStore))
        ::operator delete(FRaw);
    FRaw = nullptr;
    FListFlags &= uint8_t(~(kRawExact | kRawInStore));
    // The lines are gone, and with them every block not yet made.
    TIniLineStore::Release(std::exchange(FStore, nullptr));
}

void TIniList::TrimRaw()
{
    if (!FRaw)
        return;
    // A little spare room costs less than copying the lines to give it back.
    const int32_t spare = RawCapacity() - FCount;
    // The exact flag stays off here, so the spare room is still known to RawCapacity and later
    // appends can use it.
    if (spare > 0 && size_t(spare) * sizeof(TIniRawLine) < kIniTrimMinBytes)
        return;
    // With no spare room just the flag is set. An array in a store is exact already, so the delete
    // below meets arrays of the list's own.
    if (spare != 0) {
        auto* raw =
            static_cast<TIniRawLine*>(::operator new(size_t(FCount) * sizeof(TIniRawLine)));
        std::memcpy(static_cast<void*>(raw), FRaw, size_t(FCount) * sizeof(TIniRawLine));
        ::operator delete(FRaw);
        FRaw = raw;
    }
    FListFlags |= kRawExact;
}

void TIniList::NoteAppended(TIniItem* item, bool named, bool key)
{
    if (item) {
        item->FParent = this;
        // The index is taken before FCount goes up. An unmade line passes null here and gets its
        // parent and index later, in MakeLine.
        item->FIndex = FCount;
    }
    ++FCount;
    if (named)
        ++FNamedCount;
    // Appending a key moves the insert position behind it. A named object counts as named but is
    // no key.
    if (key)
        FKeyInsertPos = FCount;
}

void TIniList::AppendRaw(const TIniRawLine& line, const TByteString& text)
{
    // The first line decides which text the list's ranges refer to.
    if (FCount == 0)
        FRawText = text;
    const bool named = line.IsKey();
    // Ranges are offsets into one text, so a line from another text cannot join them. It becomes
    // an item with bytes of its own, which turns a compact list into one of items.
    if ((IsCompact() || FCount == 0) && FRawText.SameArray(text)) {
        if (FCount == RawCapacity())
            GrowRaw();
        FRaw[FCount] = line;
        NoteAppended(nullptr, named, named);
        return;
    }
    // A list that already holds items (or lines of another text): a real item.
    auto* item = new TIniItem();
    if (line.NameLength == TIniRawLine::kEndLine) {
        item->FValue = IniEndBytes();
    } else {
        if (named)
            item->FName = text.Slice(int32_t(line.NameStart), line.NameLengthIn(text));
        if (line.ValueLength > 0)
            item->FValue = text.Slice(int32_t(line.ValueStart), line.ValueLengthIn(text));
    }
    IniPutNew(this, FCount, item);
}

void TIniList::AppendRawChild(TIniItem* child, const TByteString& text)
{
    if (FCount == 0)
        FRawText = text;
    if ((IsCompact() || FCount == 0) && FRawText.SameArray(text)) {
        if (FCount == RawCapacity())
            GrowRaw();
        FRaw[FCount] = TIniRawLine::ForChild(child);
        NoteAppended(child, !child->FName.IsEmpty(), child->IsKey());
        // Objects just mark the object list as stale, which keeps loading cheap. A section enters
        // the document's section list at once, after NoteAppended has set its parent and index.
        if (child->FKind == TIniItemKind::Object)
            FListFlags |= kObjectsStale;  // listed when first asked for
        else
            child->Attached(true);
        return;
    }
    // Ownership passes to the list with success; until this returns the caller's guard still holds
    // the child.
    KOV_ASSERT(Add(child) >= 0);
}

void TIniList::AppendRawBlock(TIniRawBlock* block, TIniLineStore* store, const TByteString& text)
{
    if (FCount == 0)
        FRawText = text;
    // A list holds a reference to one store at most, so a block from another store cannot be kept
    // as a line and is made into an object below.
    if ((IsCompact() || FCount == 0) && FRawText.SameArray(text) &&
        (!FStore || FStore == store)) {
        if (FCount == RawCapacity())
            GrowRaw();
        FRaw[FCount] = TIniRawLine::ForBlock(block);
        if (!FStore) {
            TIniLineStore::AddRef(store);
            FStore = store;
        }
        // The block's name counts for lookups, but a block is no key, so FKeyInsertPos stays where
        // it is.
        NoteAppended(nullptr, block->NameLength > 0, false);
        FListFlags |= kObjectsStale;  // listed when first asked for
        return;
    }
    auto obj = TRef<TIniObject>::Adopt(MakeBlockObject(block, store, text));
    KOV_ASSERT(Add(obj.Get()) >= 0);
    obj.Detach();
}

void TIniList::EnsureObjectList() const
{
    if (!(FListFlags & kObjectsStale))
        return;
    // The object list holds list objects: blocks not yet made are made now.
    if (IsCompact())
        const_cast<TIniList*>(this)->MakeBlockObjects();
    // Cleared after the blocks are made and before the entries are collected anew in the order of
    // the children.
    FListFlags &= uint8_t(~kObjectsStale);
    TTable& t = Table();
    if (!t.Objects)
        t.Objects = new TObjectList();
    std::vector<TIniList*>& entries = t.Objects->FItems;
    entries.clear();
    auto note = [&entries](TIniItem* child) {
        if (child->FKind != TIniItemKind::Object)
            return;
        auto* obj = static_cast<TIniList*>(child);
        // The position in the object list is kept in the object itself, so GetNextObject and
        // RemoveEntry need no search.
        obj->FListIndex = int32_t(entries.size());
        entries.push_back(obj);
    };
    if (IsCompact()) {
        for (int32_t i = 0; i < FCount; ++i)
            if (FRaw[i].IsChild())
                note(FRaw[i].Child());
    } else if (FTable) {
        for (TIniItem* child : FTable->Items)
            note(child);
    }
}

TObjectList* TIniList::ObjectList() const
{
    // May answer null, when the list has had no need for an object list. TObjectList's static
    // functions accept that.
    EnsureObjectList();
    return ObjectListIfAny();
}

TObjectList* TIniList::ObjectListIfAny() const
{
    return FTable ? FTable->Objects : nullptr;
}

// ---- TIniList: lookups --------------------------------------------------------------------

namespace {

// The chain of a name's hash among a power of two of buckets. The names' hashes differ little
// in their low bits (names that differ in a trailing number, as "Slide1" to "Slide5000"), so
// the bucket comes from the top bits of the hash times an odd constant.
inline size_t IniBucketOf(uint32_t hash, size_t buckets)
{
    // 16 buckets give a shift of 28, which leaves the top 4 bits, 0 to 15. The count must be a
    // power of two above 1, since a shift by 32 is undefined.
    const int shift = 32 - std::countr_zero(buckets);
    return size_t((hash * 0x9E3779B1u) >> shift);
}

// What an item keeps of its name's hash, so that a chain is walked without comparing names
// that cannot match.
inline uint16_t IniHashTag(uint32_t hash)
{
    return uint16_t(hash >> 16);
}

}  // namespace

void TIniList::BuildHash()
{
    size_t n = kIniFirstHashSize;
    // At least as many buckets as named items: 17 names get 32.
    while (n < size_t(FNamedCount))
        n *= 2;
    TTable& t = *FTable;
    t.Buckets.assign(n, nullptr);
    // Walking forward and linking at the head leaves each chain running from the highest position
    // down. For two keys "a" at 1 and 4 the chain meets 4 first, so the later one wins.
    for (TIniItem* item : t.Items) {
        if (item->FName.IsEmpty())
            continue;
        const uint32_t hash = item->FName.HashIgnoreCase();
        item->FHashTag = IniHashTag(hash);
        TIniItem*& head = t.Buckets[IniBucketOf(hash, n)];
        item->FNextInHash = head;
        head = item;
    }
}

void TIniList::HashLink(TIniItem* item)
{
    std::vector<TIniItem*>& buckets = FTable->Buckets;
    const uint32_t hash = item->FName.HashIgnoreCase();
    item->FHashTag = IniHashTag(hash);
    TIniItem** link = &buckets[IniBucketOf(hash, buckets.size())];
    // Goes past items that stand further down in the list, to keep the order that BuildHash sets
    // up.
    while (*link && (*link)->FIndex > item->FIndex)
        link = &(*link)->FNextInHash;
    item->FNextInHash = *link;
    *link = item;
}

void TIniList::HashUnlink(TIniItem* item)
{
    std::vector<TIniItem*>& buckets = FTable->Buckets;
    // The chain is found from the present name, so an item has to be unlinked before its name
    // changes in more than case.
    TIniItem** link = &buckets[IniBucketOf(item->FName.HashIgnoreCase(), buckets.size())];
    while (*link && *link != item)
        link = &(*link)->FNextInHash;
    KOV_ASSERT(*link == item);
    *link = item->FNextInHash;
    item->FNextInHash = nullptr;
}

namespace {

inline bool IniSameAsciiLetter(uint8_t x, uint8_t y)
{
    // Setting bit 0x20 turns "K" into "k". The range test keeps out pairs such as "@" and "`",
    // which differ in that bit but are no letters.
    const uint8_t lower = x | 0x20;
    return uint8_t(lower - 'a') < 26 && lower == (y | 0x20);
}

// Whether UTF-8 a[0, an) and b[0, bn) are the same name, ignoring case. While both sides are
// ASCII they are compared byte by byte (only A to Z fold there); from the first other byte on
// by code point, folded.
bool IniSameName(const uint8_t* a, int32_t an, const uint8_t* b, int32_t bn)
{
    // The lengths are not compared up front, because upper and lower case of one letter can take
    // different numbers of UTF-8 bytes.
    const int32_t n = std::min(an, bn);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t x = a[i], y = b[i];
        // The bytes before i have matched and are ASCII, so the comparison by code point can go on
        // from i on both sides.
        if ((x | y) >= 0x80)
            return CompareUTF8Text({a, size_t(an)}, {b, size_t(bn)}, i, an, i, bn) == 0;
        if (x != y && !IniSameAsciiLetter(x, y))
            return false;
    }
    return an == bn;  // the longer one has code points left
}

// The same for UTF-8 a[0, an) against the UTF-16 name s.
bool IniSameNameUnicode(const uint8_t* a, int32_t an, std::u16string_view s)
{
    const char16_t* b = s.data();
    const int32_t count = int32_t(s.size());
    const int32_t n = std::min(an, count);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t x = a[i];
        const char16_t y = b[i];
        if (x >= 0x80 || y >= 0x80)
            return CompareUTF8UnicodeText({a, size_t(an)}, i, an, s.substr(size_t(i))) == 0;
        // Both characters are below 0x80 here, so narrowing y loses nothing.
        if (x != y && !IniSameAsciiLetter(x, uint8_t(y)))
            return false;
    }
    return an == count;
}

}  // namespace

// A name as UTF-16 text, as UTF-8 bytes, or a UTF-16 prefix followed by decimal digits compared
// exactly; the kind of node wanted, and for object blocks perhaps a type. The texts are views of
// the caller's, which outlive the lookup.
struct TIniList::TNameQuery {
    TIniItemKind Kind = TIniItemKind::Item;
    bool ExactKind = false;  // the kind itself, no subclass
    bool IsText = false;     // Text, else Bytes
    std::u16string_view Text;
    const uint8_t* Bytes = nullptr;
    int32_t ByteCount = 0;
    const char* Digits = nullptr;
    int32_t DigitCount = 0;
    bool HasType = false;
    std::u16string_view Type;

    bool KindFits(TIniItemKind kind) const
    {
        // An exact Item means plain lines alone, which is how a key lookup passes over an object
        // of the same name.
        return ExactKind ? kind == Kind : TIniItem::KindIs(kind, Kind);
    }
    bool NameFits(const uint8_t* name, int32_t n) const
    {
        if (Digits) {
            // For "Slide" and 12 the name "SLIDE12" must end in exactly "12", and "SLIDE" is then
            // compared without case. "Slide012" does not fit, because "Slide0" is left over.
            if (n < DigitCount || std::memcmp(name + n - DigitCount, Digits, size_t(DigitCount)))
                return false;
            return IniSameNameUnicode(name, n - DigitCount, Text);
        }
        if (IsText)
            return IniSameNameUnicode(name, n, Text);
        return IniSameName(name, n, Bytes, ByteCount);
    }
    bool TypeFits(const uint8_t* type, int32_t n) const
    {
        // Without a wanted type any object fits; a wanted empty type fits just objects without
        // one.
        return !HasType || IniSameNameUnicode(type, n, Type);
    }
    bool Fits(const TIniItem* item) const
    {
        return KindFits(item->Kind()) && NameFits(item->Name().Data(), item->Name().Length()) &&
               TypeFits(item->Value().Data(), item->Value().Length());
    }
    // The name's hash, case folded: asked only of lists with a table (a short list is searched
    // without it).
    uint32_t Hash() const
    {
        // The three forms of a query must give the same hash as HashIgnoreCase gives for the same
        // name; otherwise LookUp would search the wrong chain.
        if (!IsText)
            return HashUTF8Text({Bytes, size_t(ByteCount)}, 0, ByteCount);
        uint32_t h = HashUnicodeText(Text);
        // A numbered name's hash goes on from the prefix's with the digits' bytes, which case
        // folding leaves alone.
        for (int32_t i = 0; i < DigitCount; ++i)
            h = HashStep(h, uint8_t(Digits[i]));
        return h;
    }
};

TIniItem* TIniList::LookUp(const TNameQuery& query)
{
    // Leaves early when no child has a name, also for an empty list that has no table.
    if (FNamedCount == 0)
        return nullptr;
    if (IsCompact()) {
        // A list of 8 lines is scanned where it lies; one of 9 gets its items and hash at the
        // first lookup.
        if (FCount <= kIniScanLimit)
            return ScanCompact(query);
        MakeItems();
    }
    std::vector<TIniItem*>& buckets = FTable->Buckets;
    if (buckets.empty())
        BuildHash();
    // Chains run from the highest position down: the first match is the last in the list.
    const uint32_t hash = query.Hash();
    const uint16_t tag = IniHashTag(hash);
    for (TIniItem* item = buckets[IniBucketOf(hash, buckets.size())]; item;
         item = item->FNextInHash)
        if (item->FHashTag == tag && query.Fits(item))
            return item;
    return nullptr;
}

TIniItem* TIniList::ScanCompact(const TNameQuery& query)
{
    // Only the line found is made.
    const int32_t i = ScanCompactIndex(query);
    return i < 0 ? nullptr : MakeLine(i);
}

int32_t TIniList::ScanCompactIndex(const TNameQuery& query) const
{
    // From the end: the first match is the last in the list. Lines are compared where they lie
    // in the text.
    const uint8_t* text = FRawText.Data();
    for (int32_t i = FCount - 1; i >= 0; --i) {
        const TIniRawLine& r = FRaw[i];
        if (r.IsChild()) {
            const TIniItem* child = r.Child();
            // A compact list may hold some children already made. Those without a name, such as
            // blank lines, are passed over.
            if (!child->FName.IsEmpty() && query.Fits(child))
                return i;
            continue;
        }
        if (r.IsBlock()) {
            const TIniRawBlock* b = r.Block();
            // A block is tested as an object from its ranges, without making it. A block without a
            // name cannot be found by one.
            if (b->NameLength == 0 || !query.KindFits(TIniItemKind::Object) ||
                !query.NameFits(text + b->NameStart, int32_t(b->NameLength)) ||
                !query.TypeFits(text + b->TypeStart, int32_t(b->TypeLength)))
                continue;
        } else if (!r.IsKey() || !query.KindFits(TIniItemKind::Item) ||
                   !query.NameFits(text + r.NameStart, r.NameLengthIn(FRawText))) {
            continue;
        }
        return i;
    }
    return -1;
}

std::u16string_view TIniList::NamePart(const UnicodeString& text, int32_t start, int32_t length)
{
    if (start < 1)
        start = 1;
    // start counts from 1. For "ab:cd", start 4 and length 9, the length becomes 2 and the part is
    // "cd". The sum is made in 64 bits so that it cannot overflow.
    length = int32_t(std::min<int64_t>(length, int64_t(text.size()) - start + 1));
    if (length < 1)
        return {};
    return std::u16string_view(text).substr(size_t(start - 1), size_t(length));
}

TIniItem* TIniList::FindItemOf(std::u16string_view name, TIniItemKind kind)
{
    // Blank and text lines have an empty name, so an empty name is not looked for.
    if (name.empty())
        return nullptr;
    TNameQuery q;
    q.Kind = kind;
    q.IsText = true;
    q.Text = name;
    return LookUp(q);
}

TIniItem* TIniList::FindItemBytesOf(const TByteString& bytes, int32_t start, int32_t count,
                                    TIniItemKind kind)
{
    count = bytes.ClampCount(start, count);
    if (count <= 0)
        return nullptr;
    start = std::max(start, 0);
    TNameQuery q;
    q.Kind = kind;
    q.Bytes = bytes.Data() + start;
    q.ByteCount = count;
    return LookUp(q);
}

TIniItem* TIniList::FindNumberedOf(std::u16string_view prefix, int32_t number,
                                   TIniItemKind kind, bool exactKind)
{
    // A 32-bit number takes at most 11 characters with its sign, so the conversion cannot run out
    // of room. The query points at this array and must not outlive the call.
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), number);
    TNameQuery q;
    q.Digits = digits;
    q.DigitCount = int32_t(end - digits);
    q.IsText = true;
    q.Text = prefix;
    q.Kind = kind;
    q.ExactKind = exactKind;
    return LookUp(q);
}

TIniItem* TIniList::FindKey(TIniList* list, std::u16string_view name)
{
    if (!list || name.empty())
        return nullptr;
    TNameQuery q;
    // Kind stays at its default, Item, so together with the exact flag this finds plain keys and
    // no lists.
    q.ExactKind = true;
    q.IsText = true;
    q.Text = name;
    return list->LookUp(q);
}

bool TIniList::FindKeyValue(TIniList* list, std::u16string_view name, TByteString& value)
{
    if (!list || name.empty() || list->FNamedCount == 0)
        return false;
    TNameQuery q;
    q.ExactKind = true;
    q.IsText = true;
    q.Text = name;
    // The same search as LookUp's; a short compact list hands out the line's bytes as they lie.
    if (list->IsCompact() && list->FCount <= kIniScanLimit) {
        const int32_t i = list->ScanCompactIndex(q);
        if (i < 0)
            return false;
        const TIniRawLine& r = list->FRaw[i];
        if (r.IsChild())
            value = r.Child()->FValue;
        else if (r.ValueLength > 0)
            value = list->FRawText.Slice(int32_t(r.ValueStart), r.ValueLengthIn(list->FRawText));
        else
            value = TByteString();
        return true;
    }
    const TIniItem* item = list->LookUp(q);
    if (!item)
        return false;
    value = item->FValue;
    return true;
}

TIniItem* TIniList::ForceKey(TIniList* list, std::u16string_view name)
{
    if (!list || name.empty())
        return nullptr;
    if (TIniItem* item = FindKey(list, name))
        return item;
    // The name is set before the item goes in, so that Insert counts it and treats it as a key. It
    // goes to FKeyInsertPos, ahead of blank or text lines that follow the last key.
    auto* item = new TIniItem();
    item->FName.SetUnicode(UnicodeString(name));
    return IniPutNew(list, list->FKeyInsertPos, item);
}

TIniItem* TIniList::FindKeyBytes(TIniList* list, const TByteString& bytes, int32_t start,
                                 int32_t count)
{
    if (!list)
        return nullptr;
    count = bytes.ClampCount(start, count);
    if (count <= 0)
        return nullptr;
    start = std::max(start, 0);
    TNameQuery q;
    q.ExactKind = true;
    q.Bytes = bytes.Data() + start;
    q.ByteCount = count;
    return list->LookUp(q);
}

TIniItem* TIniList::ForceKeyBytes(TIniList* list, const TByteString& bytes, int32_t start,
                                  int32_t count)
{
    if (!list || bytes.ClampCount(start, count) <= 0)
        return nullptr;
    // The search ignores case, so a key that differs just in case is reused and keeps its
    // spelling.
    if (TIniItem* item = FindKeyBytes(list, bytes, start, count))
        return item;
    auto* item = new TIniItem();
    item->FName = bytes.Copy(start, count);
    return IniPutNew(list, list->FKeyInsertPos, item);
}

TIniItem* TIniList::FindKeyNumbered(std::u16string_view prefix, int32_t number)
{
    return FindNumberedOf(prefix, number, TIniItemKind::Item, true);
}

TIniItem* TIniList::ForceKeyNumbered(std::u16string_view prefix, int32_t number)
{
    if (TIniItem* item = FindKeyNumbered(prefix, number))
        return item;
    // Prefix "Slide" and number 12 make the name "Slide12", which the numbered lookup above finds
    // the next time.
    TByteStringBuilder b;
    b.InsertUnicode(-1, UnicodeString(prefix));
    b.InsertInt(-1, number);
    auto* item = new TIniItem();
    item->FName = b.Build();
    return IniPutNew(this, FKeyInsertPos, item);
}

TIniObject* TIniList::FindObject(std::u16string_view name)
{
    return FindItem<TIniObject>(name);
}

TIniObject* TIniList::FindObjectOfType(std::u16string_view name, std::u16string_view typeName)
{
    if (name.empty())
        return nullptr;
    TNameQuery q;
    q.Kind = TIniItemKind::Object;
    q.ExactKind = true;
    q.IsText = true;
    q.Text = name;
    // The type is part of the search: of several objects with the name, the last one that also has
    // the type is found.
    q.HasType = true;
    q.Type = typeName;
    return static_cast<TIniObject*>(LookUp(q));
}

TIniObject* TIniList::GetFirstObject() const
{
    return TObjectList::GetObject(ObjectList(), 0);
}

TIniObject* TIniList::GetNextObject(const TIniObject* obj) const
{
    KOV_ASSERT(obj && obj->FParent == this);
    // Must be asked for before FListIndex is read: on a stale list this call sets the positions.
    // Behind the last object GetObject answers null.
    const TObjectList* objects = ObjectList();
    return TObjectList::GetObject(objects, obj->FListIndex + 1);
}

UnicodeString TIniList::ReadString(TIniList* list, const UnicodeString& key,
                                   const UnicodeString& def)
{
    const TIniItem* item = FindKey(list, key);
    // The default stands in for a missing key alone; a key with an empty value reads as empty
    // text.
    return item ? item->FValue.ToUnicode() : def;
}

bool TIniList::ReadBool(TIniList* list, const UnicodeString& key, bool def)
{
    return TIniItem::GetBool(FindKey(list, key), def);
}

void TIniList::WriteString(TIniList* list, const UnicodeString& key, const UnicodeString& value)
{
    TIniItem::SetValue(ForceKey(list, key), value);
}

TIniItem* TIniList::ResolvePath(const UnicodeString& path, char16_t separator, bool create)
{
    TIniItem* current = this;
    const int32_t length = int32_t(path.size());
    // "Sec:Obj:Key" is taken apart at positions 1, 5 and 9: with the first colon at offset 3 the
    // part has 3 + 1 - 1 = 3 characters, and the next begins at 3 + 2 = 5.
    int32_t pos = 1;  // 1-based, as the part lookups take it
    while (current && pos <= length) {
        auto* list = static_cast<TIniList*>(current);  // only containers are walked into
        const size_t sep = path.find(separator, size_t(pos - 1));
        if (sep == UnicodeString::npos) {
            const int32_t n = length - pos + 1;
            // The last part may name an item of any kind. When it is missing and create is set, a
            // plain key is made.
            TIniItem* item = list->FindItemPart<TIniItem>(path, pos, n);
            if (!item && create) {
                TByteString name;
                name.SetUnicode(path, pos, n);
                item = ForceKeyBytes(list, name);
            }
            return item;
        }
        const int32_t n = int32_t(sep) + 1 - pos;
        TIniItem* next;
        // Sections are looked for in the top document alone; elsewhere a part names an object. For
        // an empty part ForceSection answers the document itself, whereas without create the walk
        // ends in null.
        if (list->FKind == TIniItemKind::File && !list->FParent) {
            next = n > 0 ? list->FindItemPart<TIniSection>(path, pos, n) : nullptr;
            if (!next && create)
                next = static_cast<TIniFile*>(list)->ForceSection(path.substr(size_t(pos - 1),
                                                                              size_t(n)));
        } else {
            // Inside other lists an empty part stands for the first object.
            next = n > 0 ? list->FindItemPart<TIniObject>(path, pos, n) : list->GetFirstObject();
            if (!next && create)
                next = TIniObject::Create(list, path.substr(size_t(pos - 1), size_t(n)), {});
        }
        current = next;
        pos = int32_t(sep) + 2;
    }
    // Reached by an empty path, which answers this list, by a path that ends in a separator, which
    // answers the container before it, and with null when a container was not found.
    return current;
}

TIniItem* TIniList::ForcePath(const UnicodeString& path)
{
    return ResolvePath(path, u':', true);
}

// ---- TIniList: the rest -------------------------------------------------------------------

bool TIniList::LoadItemsFromStream(TStream* stream, int64_t maxBytes)
{
    Clear();
    if (!stream)
        return false;
    // Reads from the stream's present position, at most maxBytes and no further than the stream's
    // end.
    const int64_t left = stream->GetSize() - stream->GetPosition();
    const int64_t n = std::max<int64_t>(0, std::min(maxBytes, left));
    // The limit is tested before the count is cut to 32 bits below.
    if (n > kMaxIniTextBytes)
        return false;
    TByteStringBuilder b;
    if (n > 0) {
        b.InsertSpace(0, int32_t(n), -1);
        if (!ReadStreamExact(*stream, b.Data(), int32_t(n)))
            return false;
    }
    TIniParserParams params;
    params.Start(b.Build());
    try {
        // The null document marks this as the body of a plain list. Failure of either sort leaves
        // the list empty.
        if (BuildIniList(this, params, nullptr))
            return true;
    } catch (...) {
        Clear();
        throw;
    }
    Clear();
    return false;
}

bool TIniList::SaveItemsToSaver(TTextSaver* saver)
{
    try {
        // Writes the children without a header or "end" of this list itself. Lines written before
        // a failure have gone to the saver by the time false is answered.
        const int32_t n = FCount;
        for (int32_t i = 0; i < n; ++i)
            TIniWriterWalk::WriteNode(saver, Items(i), 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TIniList::MakeAllItems()
{
    std::vector<TIniList*> lists{this};  // no recursion: a tree built by code may be deep
    while (!lists.empty()) {
        TIniList* list = lists.back();
        lists.pop_back();
        // Items makes the line at each index, and lists among them are queued in turn. Afterwards
        // walks through Items make nothing new in this tree.
        for (int32_t i = 0; i < list->FCount; ++i) {
            TIniItem* item = list->Items(i);
            if (item->Is<TIniList>())
                lists.push_back(static_cast<TIniList*>(item));
        }
    }
}

// The walk of VisitKeys: made lists through their items, compact ones and blocks not yet made
// through their lines, all over the same loaded text.
struct TIniList::TKeyWalk {
    TKeyVisitor Visit;
    void* Context;
    int32_t MaxDepth;

    bool Item(const TIniItem* item, int32_t depth) const
    {
        if (item->FKind != TIniItemKind::Item)
            return List(static_cast<const TIniList*>(item), depth + 1);
        // Lines without a name are passed over with true; the visitor's false ends the whole walk.
        return item->FName.IsEmpty() || Visit(Context, IniSpan(item->FName), IniSpan(item->FValue));
    }
    bool Line(const TIniRawLine& r, const TByteString& text, int32_t depth) const
    {
        if (r.IsChild())
            return Item(r.Child(), depth);
        if (r.IsBlock())
            return Block(r.Block(), text, depth + 1);
        if (!r.IsKey())
            return true;
        return Visit(Context, IniSpan(text, int32_t(r.NameStart), r.NameLengthIn(text)),
                     IniSpan(text, int32_t(r.ValueStart), r.ValueLengthIn(text)));
    }
    bool Block(const TIniRawBlock* block, const TByteString& text, int32_t depth) const
    {
        // Too deep a nesting ends the walk with false, which also bounds the recursion. The
        // starting list has depth 0 and its objects depth 1, so with a MaxDepth of 1 an object
        // inside an object stops it.
        if (depth > MaxDepth)
            return false;
        const TIniRawLine* lines = block->Lines();
        for (int32_t i = 0; i < block->Count; ++i)
            if (!Line(lines[i], text, depth))
                return false;
        return true;
    }
    bool List(const TIniList* list, int32_t depth) const
    {
        if (depth > MaxDepth)
            return false;
        if (list->IsCompact()) {
            for (int32_t i = 0; i < list->FCount; ++i)
                if (!Line(list->FRaw[i], list->FRawText, depth))
                    return false;
        } else if (list->FTable) {
            for (const TIniItem* child : list->FTable->Items)
                if (!Item(child, depth))
                    return false;
        }
        return true;
    }
};

bool TIniList::VisitKeys(const TIniList* list, int32_t maxDepth, TKeyVisitor visit,
                         void* context)
{
    // False means either that the visitor stopped or that the depth was passed; the two cannot be
    // told apart. A null list counts as visited. No line is made into an item on the way.
    return !list || TKeyWalk{visit, context, maxDepth}.List(list, 0);
}

void TIniList::Dispose()
{
    // The children go first, while the list is still whole; then the list leaves its own parent.
    Clear();
    TIniItem::Dispose();
}

bool TIniList::Encloses(const TIniList* list) const
{
    // Starts with the list itself, so a list encloses itself and Insert refuses to put it into
    // itself.
    for (const TIniList* p = list; p; p = p->FParent)
        if (p == this)
            return true;
    return false;
}

TIniItem* TIniList::Clone() const
{
    // CreateSame makes the copy's class match the source's, and the guard frees a copy left half
    // done by an exception. The result has no parent.
    auto list = TRef<TIniList>::Adopt(CreateSame());
    list->FName = FName;
    list->FValue = FValue;
    list->AppendClonesOf(this);
    // Copied because appending can arrive at another position. With a key, a text line and a key
    // it is 3; taking out the last key leaves 2, while building the copy anew would give 1.
    list->FKeyInsertPos = FKeyInsertPos;
    return list.Detach();
}

bool TIniList::IsKey() const
{
    return false;
}

TIniList* TIniList::CreateSame() const
{
    return new TIniList();
}

// ---- TIniObject, TIniSection ----------------------------------------------------------------

TIniObject* TIniObject::Create(TIniList* parent, const UnicodeString& name,
                               const UnicodeString& typeName)
{
    auto guard = TRef<TIniObject>::Adopt(new TIniObject());
    TIniObject* obj = guard.Get();
    // The object has no parent yet, so naming it touches no list.
    obj->SetName(name);
    SetValue(obj, typeName);
    guard.Detach();
    if (parent) {
        const TObjectList* objects = parent->ObjectList();
        // A new object goes right behind the last object of the parent, or to the key position
        // when there is none. Without a parent the caller owns the object.
        const int32_t pos = TObjectList::GetCount(objects) > 0
                                ? objects->FItems.back()->Index() + 1
                                : parent->FKeyInsertPos;
        IniPutNew(parent, pos, obj);
    }
    return obj;
}

void TIniObject::WriteLevel(TTextSaver* saver, int32_t level)
{
    TIniWriterWalk::WriteNode(saver, this, level);
}

void TIniObject::Attached(bool added)
{
    TIniList* parent = Parent();
    // Objects taken in or out while the list is stale need no entry, as EnsureObjectList rebuilds
    // the entries from the children.
    if (parent->ObjectListStale())
        return;  // the list is made from the children when it is next asked for
    if (added) {
        TTable& t = parent->Table();
        if (!t.Objects)
            t.Objects = new TObjectList();
        t.Objects->AddEntry(this);
        return;
    }
    if (TObjectList* objects = parent->ObjectListIfAny())
        objects->RemoveEntry(this, "TIniObject.ObjectIndex mismatch");
}

int32_t TIniObject::ObjectIndex() const
{
    // On a stale list the stored position may be out of date, so the list is refreshed before it
    // is read.
    if (const TIniList* parent = Parent())
        parent->EnsureObjectList();
    return ListIndex();
}

TIniList* TIniObject::CreateSame() const
{
    return new TIniObject();
}

TIniSection::TIniSection(bool addBlank) : TIniList(kKind)
{
    // The blank line stays behind the keys, since the key position remains 0 and the first key
    // goes in front of it. Written out, it parts the section from the next header.
    if (addBlank)
        IniPutNew(this, 0, new TIniItem());
}

void TIniSection::WriteLevel(TTextSaver* saver, int32_t level)
{
    TIniWriterWalk::WriteNode(saver, this, level);
}

void TIniSection::Attached(bool added)
{
    KOV_ASSERT(Parent() && Parent()->Kind() == TIniItemKind::File);
    // The cast holds because Insert takes sections into documents alone. The section list is kept
    // current at each change and has no stale state.
    TSectionList* sections = static_cast<TIniFile*>(Parent())->FSectionList;
    if (added)
        sections->AddEntry(this);
    else
        sections->RemoveEntry(this, "TIniSection.SectionIndex mismatch");
}

TIniList* TIniSection::CreateSame() const
{
    // No blank line is added here, because a copy brings along the lines of its source.
    return new TIniSection(false);
}

// ---- TObjectList --------------------------------------------------------------------------

int32_t TObjectList::GetCount(const TObjectList* list)
{
    return list ? list->Count() : 0;
}

TIniObject* TObjectList::GetObject(const TObjectList* list, int32_t index)
{
    // Null stands for a missing list as well as an index outside it, which is how a walk over the
    // objects ends.
    if (!list || index < 0 || index >= list->Count())
        return nullptr;
    return static_cast<TIniObject*>(list->FItems[size_t(index)]);
}

void TObjectList::AddEntry(TIniList* entry)
{
    size_t at = FItems.size();
    // Entries stay in the order of the children. The search runs from the end, so adding behind
    // the last one takes a single comparison. The positions in the parent must be up to date by
    // now.
    while (at > 0 && FItems[at - 1]->Index() > entry->Index())
        --at;
    if (FItems.size() == FItems.capacity())
        FItems.reserve(FItems.empty() ? kIniFirstObjectListCapacity : FItems.capacity() * 2);
    FItems.insert(FItems.begin() + ptrdiff_t(at), entry);
    for (size_t i = at; i < FItems.size(); ++i)
        FItems[i]->FListIndex = int32_t(i);
}

void TObjectList::RemoveEntry(TIniList* entry, const char* mismatch)
{
    const int32_t at = entry->FListIndex;
    // The stored position is checked before it is used, so an entry out of step is reported
    // instead of removing its neighbour.
    KOV_ASSERT_MSG(at >= 0 && at < Count() && FItems[size_t(at)] == entry, mismatch);
    FItems.erase(FItems.begin() + at);
    for (size_t i = size_t(at); i < FItems.size(); ++i)
        FItems[i]->FListIndex = int32_t(i);
    entry->FListIndex = 0;
}

TIniSection* TSectionList::GetSection(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TIniSection*>(FItems[size_t(index)]);
}

// ---- TIniFile -----------------------------------------------------------------------------

TIniFile::TIniFile() : TIniSection(kKind), FSectionList(new TSectionList()) {}

TIniSection* TIniFile::FindSection(TIniFile* document, std::u16string_view name)
{
    if (!document)
        return nullptr;
    // An empty name means the document itself, whose own keys belong to no section.
    if (name.empty())
        return document;
    return document->FindItem<TIniSection>(name);
}

TIniSection* TIniFile::ForceSection(std::u16string_view name)
{
    if (TIniSection* section = FindSection(this, name))
        return section;
    // A new section goes to the end of the document and is named before it goes in, so that it is
    // counted for lookups.
    auto* section = new TIniSection(true);
    section->SetName(UnicodeString(name));
    return IniPutNew(this, FCount, section);
}

TIniSection* TIniFile::FindSectionNumbered(std::u16string_view prefix, int32_t number)
{
    return FindItemNumbered<TIniSection>(prefix, number);
}

UnicodeString TIniFile::ReadString(const UnicodeString& section, const UnicodeString& key,
                                   const UnicodeString& def)
{
    // A missing section comes as null, which the list functions accept, so the default is
    // answered. The typed readers below rely on the same chain.
    return TIniList::ReadString(FindSection(this, section), key, def);
}

int32_t TIniFile::ReadInteger(const UnicodeString& section, const UnicodeString& key,
                              int32_t def)
{
    return TIniItem::GetInteger(FindKey(FindSection(this, section), key), def);
}

double TIniFile::ReadFloat(const UnicodeString& section, const UnicodeString& key, double def)
{
    return TIniItem::GetFloat(FindKey(FindSection(this, section), key), def);
}

bool TIniFile::ReadBool(const UnicodeString& section, const UnicodeString& key, bool def)
{
    return TIniItem::GetBool(FindKey(FindSection(this, section), key), def);
}

void TIniFile::WriteString(const UnicodeString& section, const UnicodeString& key,
                           const UnicodeString& value)
{
    // Section and key are made when missing. An empty key gives no item, and the write is then
    // left out.
    TIniItem::SetValue(ForceKey(ForceSection(section), key), value);
}

void TIniFile::WriteInteger(const UnicodeString& section, const UnicodeString& key,
                            int32_t value)
{
    if (TIniItem* item = ForceKey(ForceSection(section), key))
        item->SetInteger(value);
}

void TIniFile::WriteFloat(const UnicodeString& section, const UnicodeString& key, double value)
{
    if (TIniItem* item = ForceKey(ForceSection(section), key))
        item->SetFloat(value);
}

void TIniFile::WriteBool(const UnicodeString& section, const UnicodeString& key, bool value)
{
    if (TIniItem* item = ForceKey(ForceSection(section), key))
        item->SetBool(value);
}

void TIniFile::ReadValueList(const UnicodeString& section, const UnicodeString& key,
                             TCommaList& list, uint8_t separator)
{
    TIniItem::GetValueList(FindKey(FindSection(this, section), key), list, separator);
}

bool TIniFile::BuildDocument(const TByteString& text)
{
    TIniParserParams params;
    params.Start(text);
    try {
        // The document is passed twice: as the list to fill and as the document that takes the
        // sections.
        if (BuildIniList(this, params, this))
            return true;
    } catch (...) {
        Clear();  // no partial document is kept
        throw;
    }
    Clear();
    return false;
}

bool TIniFile::LoadFromStream(TStream* stream)
{
    // The old content goes first, so after a failed load the document is empty and not a mix of
    // old and new.
    Clear();
    if (!stream)
        return false;
    TByteString text;
    if (!ReadStreamText(stream, false, text))
        return false;
    return BuildDocument(text);
}

bool TIniFile::LoadFromFile(const UnicodeString& fileName)
{
    Clear();
    const TRef<TStream> stream = ReadFile(fileName);
    if (!stream)
        return false;
    return LoadFromStream(stream.Get());
}

void WriteIniFiltered(TTextSaver* saver, TIniItem* node, TIniKeyFilter drop)
{
    if (node)
        TIniWriterWalk::WriteNode(saver, node, 0, drop);
}

bool TIniFile::SaveToStream(TStream* stream, bool withBOM)
{
    if (!stream)
        return false;
    const auto saver = New<TStreamTextSaver>(stream, false);
    try {
        if (withBOM)
            saver->WriteBOM();
        // A failure anywhere in writing becomes false. By then part of the text may be in the
        // stream, which is why SaveToFile writes to a file of its own.
        WriteLevel(saver.Get(), 0);
        saver->Finish();
        return true;
    } catch (const std::exception&) {
        try {
            saver->Finish();  // what was buffered still goes out when the stream takes it
        } catch (const std::exception&) {
        }
        return false;
    }
}

namespace {

// A name beside fileName that no other save uses at the same time.
UnicodeString IniTempNameBeside(const UnicodeString& fileName)
{
    static std::atomic<uint32_t> counter{0};
    // The process id keeps processes apart and the counter the saves within one. The name extends
    // fileName, so the file lies in the same folder and the rename stays within it.
    return fileName + FromOsText(fmt::format(".{}-{}.tmp~", uint32_t(getpid()),
                                             counter.fetch_add(1, std::memory_order_relaxed)));
}

}  // namespace

// The old file is replaced only once the new text is wholly on the disk: a failure at any
// step (a full disk, a short write, a failing flush or rename) leaves it as it was.
bool TIniFile::SaveToFile(const UnicodeString& fileName)
{
    // What could not be written over is not replaced either.
    const uint32_t attributes = FileAPI->GetFileAttributes(fileName);
    // Tested before the temporary file exists, because a rename could replace a read-only file.
    // The refusal is an exception, while later failures answer false.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        throw EFileOpenError(fileName);
    const UnicodeString temp = IniTempNameBeside(fileName);
    TRef<TStream> stream = WriteFile(temp, true);  // raises when it cannot be made
    bool ok = false;
    try {
        if (SaveToStream(stream.Get(), true)) {
            // The file ends where the text ends.
            stream->SetSize(stream->GetPosition());
            if (auto* file = dynamic_cast<TFileStream*>(stream.Get())) {
                // Flushed and closed before the rename, so that an error in either still counts as
                // a failed save while the old file stands.
                file->Flush();
                file->Close();
            }
            stream.Reset();
            ok = FileAPI->MoveFileEx(temp, fileName,
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // Covers a save that answered false, an exception and a failed rename. The stream is let go
    // before its file is deleted.
    if (!ok) {
        stream.Reset();
        FileAPI->DeleteFile(temp);
    }
    return ok;
}

bool TIniFile::SaveToEscapedText(TByteString& bytes)
{
    // This saver writes breaks as a backslash and "n" and doubles backslashes, so a whole document
    // fits into one value. A failure leaves bytes empty.
    const auto saver = New<TValueTextSaver>();
    try {
        WriteLevel(saver.Get(), 0);
        saver->Finish();
    } catch (const std::exception&) {
        bytes.Clear();
        return false;
    }
    bytes = saver->Text();
    return true;
}

bool TIniFile::LoadFromEscapedText(const TByteString& bytes)
{
    Clear();
    const TByteString text = UnescapeIniBytes(bytes);
    if (text.IsEmpty())
        return bytes.IsEmpty();  // a non-empty value unescapes to nothing only when invalid
    return BuildDocument(text);
}

void TIniFile::Dispose()
{
    // The section list is freed last, as it is still in use while the sections are let go.
    TIniSection::Dispose();
    FreeAndNil(FSectionList);
}

void TIniFile::Clear()
{
    // The base Clear unlinks children without calling Attached, so the section list has to be
    // emptied here or it would keep pointers to freed sections. The null test covers a call after
    // Dispose.
    if (FSectionList)
        FSectionList->FItems.clear();
    TIniList::Clear();
}

void TIniFile::Assign(TTextWriter* source)
{
    if (source == this)
        return;
    auto* list = dynamic_cast<TIniList*>(source);
    const TRef<TTextWriter> keep = TRef<TTextWriter>::Share(source);
    Clear();
    if (!source)
        return;
    // Differs from the list's version in reading other writers' text as a document, so its
    // sections are kept. The source is held because Clear may let go of it.
    if (list)
        AppendClonesOf(list);
    else
        BuildFromWriter(source, true);
}

void TIniFile::WriteLevel(TTextSaver* saver, int32_t level)
{
    TIniWriterWalk::WriteNode(saver, this, level);
}

TIniList* TIniFile::CreateSame() const
{
    return new TIniFile();
}

// ---- Escaped text -------------------------------------------------------------------------

namespace {

// Calls piece(start, count) for the runs between backslashes and backslash() for each one.
template <class Piece, class Backslash>
void IniSplitAtBackslashes(int32_t start, int32_t count, auto at, Piece&& piece,
                           Backslash&& backslash)
{
    // For "a\b" from 0 this calls piece(0, 1), backslash() and piece(2, 1). Positions are handed
    // back in the caller's own counting, which is from 1 for UTF-16 text and from 0 for bytes.
    // Empty runs are left out.
    int32_t runStart = start;
    const int32_t end = start + count;
    for (int32_t i = start; i < end; ++i) {
        if (at(i) != '\\')
            continue;
        if (i > runStart)
            piece(runStart, i - runStart);
        backslash();
        runStart = i + 1;
    }
    if (end > runStart)
        piece(runStart, end - runStart);
}

constexpr uint8_t kIniTwoBackslashes[2] = {'\\', '\\'};
constexpr uint8_t kIniEscapedBreak[2] = {'\\', 'n'};

}  // namespace

void TValueTextSaver::WriteText(const UnicodeString& text, int32_t start, int32_t count)
{
    if (start < 1)
        start = 1;
    // start counts from 1, so the characters left are size - start + 1; a count beyond them is
    // cut.
    count = int32_t(std::min<int64_t>(count, int64_t(text.size()) - start + 1));
    if (count <= 0)
        return;
    IniSplitAtBackslashes(
        start, count, [&](int32_t i) { return text[size_t(i - 1)]; },
        [&](int32_t s, int32_t n) { TBytesTextSaver::WriteText(text, s, n); },
        [&] { TBytesTextSaver::WriteBytes(kIniTwoBackslashes); });
}

void TValueTextSaver::NewLine()
{
    // Two characters stand for the break, so the output remains one line.
    TBytesTextSaver::WriteBytes(kIniEscapedBreak);
}

void TValueTextSaver::WriteBytes(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    if (start < 0)
        start = 0;
    count = int32_t(std::min<int64_t>(count, int64_t(data.size()) - start));
    if (count <= 0)
        return;
    // The pieces go to the base class by its full name; a plain call would come back to this
    // override.
    IniSplitAtBackslashes(
        start, count, [&](int32_t i) { return data[size_t(i)]; },
        [&](int32_t s, int32_t n) { TBytesTextSaver::WriteBytes(data, s, n); },
        [&] { TBytesTextSaver::WriteBytes(kIniTwoBackslashes); });
}

TByteString EscapeIniText(const UnicodeString& text)
{
    TByteStringBuilder b;
    const int32_t n = int32_t(text.size());
    // Characters that need no escape are gathered into runs and added in one go. The + 1 below is
    // there because InsertUnicode counts from 1.
    int32_t runStart = 0;  // 0-based
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text[size_t(i)];
        if (c >= 32 && c != u'\\')
            continue;
        if (i > runStart)
            b.InsertUnicode(-1, text, runStart + 1, i - runStart);
        runStart = i + 1;
        if (c == u'\\') {
            b.InsertRaw(-1, kIniTwoBackslashes);
        } else if (c == 13 || c == 10) {
            b.InsertRaw(-1, kIniEscapedBreak);
            // CR LF and LF CR are one break.
            if (i + 1 < n && (text[size_t(i) + 1] == 13 || text[size_t(i) + 1] == 10) &&
                text[size_t(i) + 1] != c) {
                // Skips the second half of a break: CR LF gives one escape, while LF LF gives two.
                ++i;
                runStart = i + 1;
            }
        }
        // every other control character is dropped
    }
    if (n > runStart)
        b.InsertUnicode(-1, text, runStart + 1, n - runStart);
    return b.Build();
}

TByteString UnescapeIniBytes(const TByteString& bytes, int32_t start, int32_t count)
{
    count = bytes.ClampCount(start, count);
    start = std::max(start, 0);
    if (count <= 0)
        return {};
    const uint8_t* s = bytes.Data() + start;
    // Without a backslash there is nothing to undo, and the range is copied as it is.
    if (!std::memchr(s, '\\', size_t(count)))
        return bytes.Copy(start, count);
    TByteStringBuilder b;
    // The result fits into count bytes, as an escape of two bytes yields one or two. From the 4
    // bytes of "a\\b" 3 are written, and the Delete at the end cuts off the fourth.
    const int32_t at = b.InsertSpace(0, count, -1);
    uint8_t* out = b.Data() + at;
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (s[i] != '\\') {
            out[n++] = s[i];
            continue;
        }
        // A backslash at the very end, or before anything but "n" or a backslash, makes the whole
        // text invalid, and the answer is empty.
        if (i + 1 >= count)
            return {};
        const uint8_t next = s[++i];
        if (next == '\\') {
            out[n++] = '\\';
        } else if (next == 'n') {
            out[n++] = 13;
            out[n++] = 10;
        } else {
            return {};
        }
    }
    b.Delete(n, count - n);
    return b.Build();
}

UnicodeString UnescapeIniText(const TByteString& bytes)
{
    return UnescapeIniBytes(bytes).ToUnicode();
}

UnicodeString UnescapeIniTextKeepingStrays(const UnicodeString& value)
{
    UnicodeString out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        // The zero stands for the end of the text, so a last backslash is kept. Where
        // UnescapeIniBytes refuses "c:\dir", this leaves it as it stands.
        const char16_t next = i + 1 < value.size() ? value[i + 1] : u'\0';
        if (c == u'\\' && (next == u'n' || next == u'\\')) {
            out += next == u'n' ? u"\r\n" : u"\\";
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace kov
