// qxJSON - the system's JSON document model, its writer and the builder of parsed text.
#include "qxJSON.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>

namespace kov {

// ---- Items ------------------------------------------------------------------------------

TRef<TJSONItem> TJSONItem::Clone() const
{
    // A null carries no state, so a fresh one is a full copy. A subclass that holds data must
    // override this, or its clones turn into nulls.
    return NewJSONNull();
}

// Relies on Owner and Index agreeing with the list's array, which TJSONList keeps in step on each
// store, shift and removal. The handle adopts the reference the list held, so no count changes on
// the way out.
TRef<TJSONItem> TJSONItem::Detach()
{
    if (!Owner)
        return {};
    KOV_ASSERT_MSG(Index >= 0 && Index < Owner->Count && Owner->Items[size_t(Index)] == this,
                   "Invalid Item at JSONList");
    return TRef<TJSONItem>::Adopt(Owner->ExtractRaw(Index));
}

void TJSONItem::Dispose()
{
    if (Owner) {
        // Freed by a holder of the list's reference: leave the list without touching the
        // count again.
        KOV_ASSERT_MSG(Index >= 0 && Index < Owner->Count && Owner->Items[size_t(Index)] == this,
                       "Invalid Item at JSONList");
        Owner->ExtractRaw(Index);
    }
    Text.Clear();
    TRefObject::Dispose();
}

TJSONKind TJSONItem::Kind(const TJSONItem* item)
{
    return item ? item->GetKind() : jkNull;
}

TJSONList* TJSONItem::AsList(const TJSONItem* item)
{
    return item ? item->GetList() : nullptr;
}

// The name lives in the owner's table, not in the item, so it is found through Index and is lost
// once the item leaves its list.
TByteString TJSONItem::GetName(const TJSONItem* item)
{
    if (!item || !item->Owner)
        return {};
    return TJSONList::GetNameAt(item->Owner, item->Index);
}

TByteString TJSONItem::GetText(const TJSONItem* item)
{
    return item ? item->Text : TByteString();
}

UnicodeString TJSONItem::GetString(const TJSONItem* item)
{
    return item ? item->Text.ToUnicode() : UnicodeString();
}

int32_t TJSONItem::GetInteger(const TJSONItem* item, int32_t def)
{
    if (!item)
        return def;
    // INT64_MIN never parses (one sign, at most INT64_MAX digits), so it marks "no integer".
    const int64_t v = item->Text.ToInt64Def(INT64_MIN);
    if (v == INT64_MIN)
        return def;
    // Wider values are clamped, not truncated: the text "3000000000" reads as 2147483647.
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

double TJSONItem::GetFloat(const TJSONItem* item, double def)
{
    return item ? item->Text.ToFloatDef(def) : def;
}

bool TJSONItem::GetBoolean(const TJSONItem* item, bool def)
{
    return item ? item->Text.ToBoolDef(def) : def;
}

bool TJSONItem::IsArray(const TJSONItem* item)
{
    const TJSONKind k = Kind(item);
    // The member count is looked at only for the opposite kind, so an empty container passes both
    // this test and IsObject.
    return k == jkArray || (k == jkObject && TJSONList::GetCount(item->GetList()) == 0);
}

bool TJSONItem::IsObject(const TJSONItem* item)
{
    const TJSONKind k = Kind(item);
    return k == jkObject || (k == jkArray && TJSONList::GetCount(item->GetList()) == 0);
}

TRef<TJSONItem> TJSONItem::Clone(const TJSONItem* item)
{
    return item ? item->Clone() : TRef<TJSONItem>();
}

TJSONValue::TJSONValue(const TByteString& text, TJSONKind kind) : FKind(kind)
{
    // The comparison depends on the enum order, with the scalar kinds numbered below jkArray. A
    // new scalar kind has to keep that order.
    KOV_ASSERT_MSG(kind <= jkFloat, "TJSONValue: no container kind");
    Text = text;
}

TRef<TJSONItem> TJSONValue::Clone() const
{
    return NewJSONValue(Text, FKind);
}

// The object keeps the list's first reference as a raw pointer and gives it up in Dispose. The
// back pointer set here lets TJSONBuilder::EndContainer climb from a list to its container.
TJSONObject::TJSONObject() : List(New<TJSONList>().Detach())
{
    List->Owner = this;
}

TJSONKind TJSONObject::GetKind() const
{
    // The kind is derived on each call from the name table, not stored. Adding one named member to
    // a list of unnamed ones turns the whole container into an object. List is tested because
    // Dispose sets it to null.
    return List && List->Names.GetCount() > 0 ? jkObject : jkArray;
}

// Copies depth first: each member's own Clone runs before the copy is added. Array elements have
// an empty name, which makes Add append them, so positions are preserved.
TRef<TJSONItem> TJSONObject::Clone() const
{
    TRef<TJSONObject> copy = NewJSONObject();
    for (int32_t i = 0; i < List->Count; ++i)
        copy->List->Add(TJSONList::GetNameAt(List, i), List->Items[size_t(i)]->Clone());
    return copy;
}

void TJSONObject::CopyFrom(const TJSONItem* source)
{
    List->Clear();
    TJSONList* src = AsList(source);
    if (!src || src == List)
        return;
    const bool byName = source->GetKind() == jkObject;
    for (int32_t i = 0; i < src->Count; ++i) {
        TRef<TJSONItem> c = src->Items[size_t(i)]->Clone();
        if (byName)
            List->Add(TJSONList::GetNameAt(src, i), std::move(c));
        else
            List->AddItem(std::move(c));
    }
}

// The base part goes first, so that the object leaves the list holding it. The back pointer is
// then cut before the reference is dropped, because another holder could keep the list alive after
// this object is gone.
void TJSONObject::Dispose()
{
    TJSONItem::Dispose();
    if (List) {
        List->Owner = nullptr;
        FreeAndNil(List);
    }
}

// ---- Lists ------------------------------------------------------------------------------

namespace {

constexpr int32_t kJSONScanNames = 8;  // name tables up to this long are scanned
// The most members a list holds; its array's size must stay countable.
constexpr int32_t kMaxJSONMembers = 0x3FFFFFFF;

}  // namespace

int32_t TJSONList::GetCount(const TJSONList* list)
{
    return list ? list->Count : 0;
}

TJSONItem* TJSONList::GetItem(const TJSONList* list, int32_t i)
{
    if (!list || i < 0 || i >= list->Count)
        return nullptr;
    return list->Items[size_t(i)];
}

// The table may be shorter than the member list, since names are stored only as far as a named
// member needs them. An index past its end is an unnamed member, not an error.
TByteString TJSONList::GetNameAt(const TJSONList* list, int32_t i)
{
    if (!list || i < 0 || i >= list->Names.GetCount())
        return {};
    return list->Names.Names[size_t(i)];
}

// Names are stored as UTF-8, so the wide name is converted once and then compared as bytes.
int32_t TJSONList::IndexOf(TJSONList* list, const UnicodeString& name)
{
    if (!list || name.empty())
        return -1;
    TByteString n;
    n.SetUnicode(name);
    return IndexOfBytes(list, n);
}

// Finds a name by one of two routes, chosen by the length of the name table and not by the number
// of members: up to 8 entries are scanned, longer tables go to the table's own lookup. An empty
// name never matches, so unnamed members can't be found this way.
int32_t TJSONList::IndexOfBytes(TJSONList* list, const TByteString& name)
{
    if (!list || name.IsEmpty())
        return -1;
    const int32_t n = list->Names.GetCount();
    if (n <= kJSONScanNames) {
        // A few names compare faster than a hash index is built (and need no memory).
        const int32_t len = name.Length();
        const uint8_t* bytes = name.Data();
        for (int32_t i = 0; i < n; ++i) {
            const TByteString& other = list->Names.Names[size_t(i)];
            if (other.Length() == len && std::memcmp(other.Data(), bytes, size_t(len)) == 0)
                return i < list->Count ? i : -1;
        }
        return -1;
    }
    const int32_t i = list->Names.IndexOf(name, false, false);
    // A miss comes back as -1, which is below Count and so passes through unchanged.
    return i < list->Count ? i : -1;
}

TJSONItem* TJSONList::FindByName(TJSONList* list, const UnicodeString& name)
{
    return GetItem(list, IndexOf(list, name));
}

// Makes room for one more member and leaves Count alone; callers must run it before they write at
// Items[Count]. Capacity starts at 8 and doubles, so the ninth member moves the list from its
// inline array to a heap array of 16.
void TJSONList::GrowForOne()
{
    if (Count < Capacity)
        return;
    // Capacities are powers of two, so the last doubling allowed is from 0x20000000 to 0x40000000.
    // A further one would overflow int32_t.
    KOV_ASSERT_MSG(Count < kMaxJSONMembers, "TJSONList: too many members");
    const int32_t capacity = Count < 4 ? 8 : Count * 2;
    auto** items = new TJSONItem*[size_t(capacity)]();
    std::memcpy(items, Items, size_t(Count) * sizeof(TJSONItem*));
    // The first array is part of the list object itself and must not be deleted.
    if (Items != FInline)
        delete[] Items;
    Items = items;
    Capacity = capacity;
}

// Writes the slot and both back links together. It neither frees the slot's former occupant nor
// takes a reference, so callers deal with both beforehand.
void TJSONList::Store(int32_t i, TJSONItem* item)
{
    Items[size_t(i)] = item;
    item->Owner = this;
    item->Index = i;
}

// The caller must pass a valid index and takes over the list's reference. Later members move down
// one place and have their Index corrected, so removal costs time in proportion to the members
// behind i.
TJSONItem* TJSONList::ExtractRaw(int32_t i)
{
    TJSONItem* item = Items[size_t(i)];
    for (int32_t j = i; j + 1 < Count; ++j) {
        Items[size_t(j)] = Items[size_t(j + 1)];
        Items[size_t(j)]->Index = j;
    }
    --Count;
    Items[size_t(Count)] = nullptr;
    // Names must shift together with the members, or each later member would take on its
    // neighbour's name.
    if (i < Names.GetCount())
        Names.Delete(i);
    item->Owner = nullptr;
    return item;
}

int32_t TJSONList::Add(const TByteString& name, TRef<TJSONItem> item)
{
    KOV_ASSERT_MSG(item, "TJSONList.Add{ID}: Item not Assigned");
    TJSONItem* it = item.Detach();  // the caller's reference is now the list's
    // An item already in a list has two references at this point, the caller's and the old list's.
    // Only the old list's is released, so the item survives the move, even within the same list.
    if (it->Owner)
        Free(it->Owner->ExtractRaw(it->Index));  // the old list lets go of its reference
    if (!name.IsEmpty()) {
        // The search comes after the item has left its old list, because that removal can shift
        // positions in this one.
        const int32_t i = IndexOfBytes(this, name);
        if (i >= 0) {
            TJSONItem* old = Items[size_t(i)];
            // With Owner cleared, the old member's Dispose doesn't try to extract itself from a
            // slot that now belongs to the new item. The name table stays untouched, as the slot
            // keeps its name.
            old->Owner = nullptr;
            Store(i, it);
            Free(old);
            return i;
        }
    }
    GrowForOne();
    const int32_t i = Count++;
    Store(i, it);
    if (!name.IsEmpty()) {
        // Pads the table so that the name lands at the member's own index. After three unnamed
        // members, adding "k" stores three empty names and then "k" at index 3.
        while (Names.GetCount() < i)
            Names.Add(EmptyByteString);
        Names.Add(name);
    }
    return i;
}

int32_t TJSONList::AddNamed(const UnicodeString& name, TRef<TJSONItem> item)
{
    TByteString n;
    n.SetUnicode(name);
    return Add(n, std::move(item));
}

int32_t TJSONList::AddItem(TRef<TJSONItem> item)
{
    KOV_ASSERT_MSG(item, "TJSONList.AddItem: Item not Assigned");
    return Add(EmptyByteString, std::move(item));
}

bool TJSONList::InsertItem(int32_t i, TRef<TJSONItem> item)
{
    KOV_ASSERT_MSG(item, "TJSONList.InsertItem: Item not Assigned");
    TJSONItem* it = item.Get();
    // The item leaves any list first, so a member moved within this list counts once.
    if (i < 0 || i > Count - (it->Owner == this ? 1 : 0))
        return false;
    // The reference is taken out of the handle only after the range check, so on a refusal the
    // handle still owns the item and releases it.
    item.Detach();
    if (it->Owner)
        Free(it->Owner->ExtractRaw(it->Index));
    // Runs after the extraction, which may have lowered Count. Moving member 0 of 3 to i = 2
    // leaves Count at 2, and the item is then placed at the end.
    GrowForOne();
    for (int32_t j = Count; j > i; --j) {
        Items[size_t(j)] = Items[size_t(j - 1)];
        Items[size_t(j)]->Index = j;
    }
    ++Count;
    Store(i, it);
    // The empty entry pushes later names along with their members. Past the end of the table there
    // is nothing to shift, and a missing entry already means no name.
    if (i < Names.GetCount())
        Names.Insert(i, EmptyByteString);
    return true;
}

TRef<TJSONItem> TJSONList::Extract(int32_t i)
{
    if (i < 0 || i >= Count)
        return {};
    return TRef<TJSONItem>::Adopt(ExtractRaw(i));
}

// Building block of ForcePath. An existing container is returned with its members intact, while a
// scalar is freed and its replacement goes to the end, so positions can change. An empty name
// finds nothing and therefore adds a new unnamed container.
TJSONObject* TJSONList::ForceMember(const UnicodeString& name)
{
    TByteString n;
    n.SetUnicode(name);
    const int32_t i = IndexOfBytes(this, n);
    if (i >= 0) {
        TJSONItem* m = Items[size_t(i)];
        // The cast relies on TJSONObject being the class whose GetList returns a list. Another
        // container class would need a different test here.
        if (m->GetList())
            return static_cast<TJSONObject*>(m);
        Free(ExtractRaw(i));
    }
    TRef<TJSONObject> obj = NewJSONObject();
    // Taken before the handle is moved into the list, which then keeps the object alive for the
    // caller.
    TJSONObject* raw = obj.Get();
    Add(n, std::move(obj));
    return raw;
}

void TJSONList::Clear()
{
    // Every member leaves before it is freed, so its Dispose finds no list to leave.
    TJSONItem** items = Items;
    const int32_t count = Count;
    TJSONItem* small[kInlineItems];
    // The inline slots are about to be zeroed for reuse, so their pointers are copied aside first.
    // A heap array is simply taken over and deleted at the end.
    if (items == FInline) {
        std::memcpy(small, FInline, sizeof small);
        items = small;
    }
    Items = FInline;
    Capacity = kInlineItems;
    std::memset(FInline, 0, sizeof FInline);
    Count = 0;
    Names.Clear();
    // Owners are cleared in a separate pass before anything is freed, so that while one member is
    // being disposed none of the others still points at this list.
    for (int32_t i = 0; i < count; ++i)
        items[i]->Owner = nullptr;
    for (int32_t i = count - 1; i >= 0; --i)
        Free(items[i]);
    if (items != small)
        delete[] items;
}

// Clear also deletes a heap array and returns to the inline one, so no separate release of Items
// is needed.
void TJSONList::Dispose()
{
    Clear();
    TRefObject::Dispose();
}

// ---- Creation ---------------------------------------------------------------------------

TRef<TJSONObject> NewJSONObject()
{
    return New<TJSONObject>();
}

// No array mark is stored: the result reads as an array only until a member with a name is added.
TRef<TJSONObject> NewJSONArray()
{
    return New<TJSONObject>();
}

TRef<TJSONItem> NewJSONNull()
{
    return New<TJSONItem>();
}

TRef<TJSONValue> NewJSONString(const UnicodeString& s)
{
    TByteString text;
    text.SetUnicode(s);
    return New<TJSONValue>(text, jkString);
}

TRef<TJSONValue> NewJSONInteger(int32_t v)
{
    TByteString text;
    text.SetInt(v);
    return New<TJSONValue>(text, jkInteger);
}

namespace {

// An integer literal as read: 32-bit values as NewJSONInteger stores them, wider ones keep all
// 64 bits, and longer ones become a float of their magnitude rather than a wrong small number.
// The getters clamp to what their callers can hold.
TRef<TJSONValue> NewJSONIntegerText(const TByteString& text)
{
    // INT64_MIN never parses, so it marks a literal past 64 bits.
    const int64_t v = text.ToInt64Def(INT64_MIN);
    // Goes through the number instead of keeping the literal, so the stored text is always the one
    // NewJSONInteger produces.
    if (v != INT64_MIN && v >= INT32_MIN && v <= INT32_MAX)
        return NewJSONInteger(int32_t(v));
    // A literal such as 3000000000 keeps all its digits and stays an integer, so the writer puts
    // it out unchanged although GetInteger clamps it.
    if (v != INT64_MIN) {
        const std::string digits = std::to_string(v);
        TByteString wide;
        wide.SetBuffer(digits.data(), int32_t(digits.size()));
        return New<TJSONValue>(wide, jkInteger);
    }
    return NewJSONFloat(text.ToFloat(), 8);
}

}  // namespace

TRef<TJSONValue> NewJSONFloat(double v, int32_t decimals)
{
    TByteString text;
    text.SetFloat(v, decimals);
    return New<TJSONValue>(text, jkFloat);
}

TRef<TJSONValue> NewJSONBoolean(bool b)
{
    TByteString text;
    text.SetBuffer(b ? "1" : "0", 1);
    return New<TJSONValue>(text, jkBoolean);
}

TRef<TJSONValue> NewJSONValue(const TByteString& text, TJSONKind kind)
{
    return New<TJSONValue>(text, kind);
}

// ---- Key paths --------------------------------------------------------------------------

namespace {

// Calls step for every non-empty component of path; stops when it returns false.
template <class F>
bool JSONForEachComponent(const UnicodeString& path, F step)
{
    size_t start = 0;
    // Running up to and including path.size() lets an empty path or a trailing dot end the loop
    // normally. For "a..b" the components start at 0, 2 and 3; the one at 2 is empty and skipped,
    // so step sees "a" and "b".
    while (start <= path.size()) {
        size_t end = path.find(u'.', start);
        if (end == UnicodeString::npos)
            end = path.size();
        if (end > start && !step(path.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// Walks down one name at a time and stops at the first miss. A scalar in the middle of the path
// has no list, so the lookup below it finds nothing.
TJSONItem* FindPath(TJSONItem* item, const UnicodeString& path)
{
    TJSONItem* current = item;
    if (!JSONForEachComponent(path, [&](const UnicodeString& name) {
            current = TJSONList::FindByName(TJSONItem::AsList(current), name);
            return current != nullptr;
        }))
        return nullptr;
    return current;
}

// After the check on item, current is always a container, because ForceMember returns nothing
// else. With "a.b" where a holds 5, the 5 is replaced by an empty container and b is made inside
// it.
TJSONItem* ForcePath(TJSONItem* item, const UnicodeString& path)
{
    if (!item || !item->GetList())
        return nullptr;
    TJSONItem* current = item;
    JSONForEachComponent(path, [&](const UnicodeString& name) {
        current = current->GetList()->ForceMember(name);
        return true;
    });
    return current;
}

// For "a.b.c" it forces "a.b" and leaves "c" in path. The path is cut even when item is no
// container and nothing is returned. Without a dot item comes back unchecked, so the caller has to
// test that it has a list.
TJSONItem* ResolvePath(TJSONItem* item, UnicodeString& path)
{
    const size_t dot = path.rfind(u'.');
    if (dot == UnicodeString::npos)
        return item;
    const UnicodeString before = path.substr(0, dot);
    path.erase(0, dot + 1);
    return ForcePath(item, before);
}

// A path ending in a dot, such as "a.", leaves an empty name and is refused, but the container a
// has been made by then.
TJSONItem* PutPath(TJSONItem* item, const UnicodeString& path, TRef<TJSONItem> value)
{
    UnicodeString name = path;
    TJSONItem* container = ResolvePath(item, name);
    if (!container || !container->GetList() || name.empty())
        return nullptr;  // value is freed with its handle
    TJSONItem* raw = value.Get();
    container->GetList()->AddNamed(name, std::move(value));
    return raw;
}

// ---- Writer -----------------------------------------------------------------------------

namespace {

constexpr int32_t kJSONStreamBuffer = 4096;

// Bytes from 128 up belong to multi-byte UTF-8 characters and are accepted whole, with no
// decoding.
inline bool JSONIsIdentStart(uint8_t b)
{
    return b == '$' || b == '_' || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 128;
}

// A name the tokenizer reads back without quotation marks.
bool JSONIsBareName(const TByteString& name)
{
    const uint8_t* p = name.Data();
    const int32_t n = name.Length();
    // An empty name needs its quotation marks, and a leading digit would read as a number: "x2"
    // may go bare, "2x" may not.
    if (n == 0 || !JSONIsIdentStart(p[0]))
        return false;
    for (int32_t i = 1; i < n; ++i)
        if (!JSONIsIdentStart(p[i]) && !(p[i] >= '0' && p[i] <= '9'))
            return false;
    return true;
}

// The whole text reads back as one number of the tokenizer: sign, digits with an optional
// "." (at least one digit), an optional exponent.
bool JSONIsNumberText(const TByteString& text)
{
    const uint8_t* p = text.Data();
    const int32_t n = text.Length();
    int32_t i = 0, digits = 0;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        ++i;
    while (i < n && p[i] >= '0' && p[i] <= '9')
        ++i, ++digits;
    if (i < n && p[i] == '.')
        for (++i; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
            ++digits;
    // At least one digit is needed on either side of the point, so "1." and ".5" pass while "."
    // and "INF" do not.
    if (digits == 0)
        return false;
    if (i < n && (p[i] == 'E' || p[i] == 'e')) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            ++i;
        int32_t exponent = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9')
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    // Leftover characters disqualify the text: "12abc" stops at position 2 of 5 and is rejected.
    return i == n;
}

// Writes a tree by recursion to one of two targets. Without a stream the text collects in FOut and
// is fetched with Build; with one it passes through FBuffer, and the user must call Flush at the
// end and then ask Short.
class TJSONWriter {
public:
    TJSONWriter(TStream* stream, uint8_t flags) : FStream(stream), FFlags(flags) {}

    void Put(const uint8_t* p, int32_t n)
    {
        if (n <= 0)
            return;
        if (!FStream) {
            if (FOut.GetCount() == 0 && FOut.Capacity() == 0)
                FOut.Reset(n > 64 ? n : 64);
            FOut.InsertRaw(-1, std::span<const uint8_t>(p, size_t(n)));
            return;
        }
        // Copies in pieces that fit the free space and flushes whenever the buffer is full. With
        // an empty buffer, 5000 bytes become one write of 4096 and 904 bytes that wait.
        while (n > 0) {
            int32_t k = kJSONStreamBuffer - FCount;
            if (k > n)
                k = n;
            std::memcpy(FBuffer + FCount, p, size_t(k));
            FCount += k;
            p += k;
            n -= k;
            if (FCount == kJSONStreamBuffer)
                Flush();
        }
    }
    void Put(const char* s) { Put(reinterpret_cast<const uint8_t*>(s), int32_t(std::strlen(s))); }
    void PutByte(uint8_t b) { Put(&b, 1); }

    // Does nothing in memory mode. The buffer is emptied even after a short write, so output goes
    // on and the failure is remembered in FShort, which is never reset.
    void Flush()
    {
        if (FStream && FCount > 0) {
            if (FStream->Write(std::span<const uint8_t>(FBuffer, size_t(FCount)), 0, FCount) != FCount)
                FShort = true;
            FCount = 0;
        }
    }

    // Ordinary bytes are passed on in runs, with run marking the first byte not yet written. For
    // a"b the quote at index 1 sends out a, then the escape, and sets run to 2; the final Put
    // sends b. Empty runs are dropped by Put.
    void PutEscaped(const TByteString& text)
    {
        const uint8_t* p = text.Data();
        const int32_t n = text.Length();
        int32_t run = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            if (b >= 32 && b != '"' && b != '\\')
                continue;
            Put(p + run, i - run);
            run = i + 1;
            switch (b) {
            case '"': Put("\\\""); break;
            case '\\': Put("\\\\"); break;
            case 0: Put("\\0"); break;
            case 7: Put("\\a"); break;
            case 8: Put("\\b"); break;
            case 9: Put("\\t"); break;
            case 10: Put("\\n"); break;
            case 11: Put("\\v"); break;
            case 12: Put("\\f"); break;
            case 13: Put("\\r"); break;
            case 27: Put("\\e"); break;
            default: {
                // Any other control byte as a \u escape: raw control bytes do not read back
                // in other JSON readers.
                static const char kHex[] = "0123456789ABCDEF";
                const char esc[7] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 15], 0};
                Put(esc);
                break;
            }
            }
        }
        Put(p + run, n - run);  // a text without escapes goes out uncopied
    }

    void Indent()
    {
        if (FFlags & jwIndent)
            for (int32_t i = 0; i < FDepth; ++i)
                Put("  ");
    }
    void LineBreak()
    {
        if (FFlags & jwIndent)
            PutByte('\n');
    }

    // Writes one value and calls itself for members, so stack use grows with nesting. The item
    // must not be null; the public writers check that before the first call.
    void Item(const TJSONItem* item)
    {
        const TJSONKind kind = item->GetKind();
        switch (kind) {
        case jkNull: Put("null"); return;
        case jkBoolean: Put(TJSONItem::GetBoolean(item, false) ? "true" : "false"); return;
        case jkInteger:
        case jkFloat:
            // JSON has no infinite numbers: a float too large for a double ("INF") and other
            // texts that read back as no number go out as null.
            if (JSONIsNumberText(item->Text))
                Put(item->Text.Data(), item->Text.Length());
            else
                Put("null");
            return;
        case jkString:
            PutByte('"');
            PutEscaped(item->Text);
            PutByte('"');
            return;
        case jkArray:
        case jkObject: break;
        }
        const TJSONList* list = item->GetList();
        // An empty container is written as {} however it was created, since the model can't tell
        // the two kinds apart without members.
        if (TJSONList::GetCount(list) == 0) {
            Put("{}");
            return;
        }
        const bool isObject = kind == jkObject;
        PutByte(isObject ? '{' : '[');
        ++FDepth;
        LineBreak();
        for (int32_t i = 0; i < list->Count; ++i) {
            if (i > 0) {
                PutByte(',');
                LineBreak();
            }
            Indent();
            // The kind applies to the whole container, so an unnamed member of an object is
            // written under the quoted empty name.
            if (isObject) {
                const TByteString name = TJSONList::GetNameAt(list, i);
                if ((FFlags & jwBareNames) && JSONIsBareName(name)) {
                    Put(name.Data(), name.Length());
                } else {
                    PutByte('"');
                    PutEscaped(name);
                    PutByte('"');
                }
                PutByte(':');
            }
            Item(list->Items[size_t(i)]);
        }
        LineBreak();
        // The depth drops before the last Indent so that the closing bracket lines up with the
        // line that opened the container.
        --FDepth;
        Indent();
        PutByte(isObject ? '}' : ']');
    }

    TByteString Build() { return FOut.Build(); }
    bool Short() const { return FShort; }

private:
    TStream* FStream;
    uint8_t FFlags;
    int32_t FDepth = 0;
    TByteStringBuilder FOut;
    uint8_t FBuffer[kJSONStreamBuffer];
    int32_t FCount = 0;
    bool FShort = false;
};

}  // namespace

void JSONToBytes(TByteString& out, const TJSONItem* item, uint8_t flags)
{
    // Cleared before the test, so a missing item leaves an empty text and not the previous
    // contents.
    out.Clear();
    if (!item)
        return;
    TJSONWriter w(nullptr, flags);
    w.Item(item);
    out = w.Build();
}

void JSONToString(std::string& out, const TJSONItem* item)
{
    TByteString bytes;
    JSONToBytes(bytes, item, jwBareNames);
    out.assign(reinterpret_cast<const char*>(bytes.Data()), size_t(bytes.Length()));
}

bool WriteJSONToStream(TStream* stream, const TJSONItem* item, uint8_t flags)
{
    if (!stream)
        return false;
    TJSONWriter w(stream, flags);
    if (item)
        w.Item(item);
    // Sends the last, partly filled buffer. Without it up to 4095 bytes would be lost, and a short
    // write there would go unreported.
    w.Flush();
    return !w.Short();
}

// The file is opened before item is looked at, so a missing item still goes through WriteFile and
// then writes nothing. An empty handle from the hook gives false.
bool SaveJSONToFile(const UnicodeString& fileName, const TJSONItem* item, uint8_t flags)
{
    TRef<TStream> stream = WriteFile(fileName, true);
    return WriteJSONToStream(stream.Get(), item, flags);
}

// ---- Builder ----------------------------------------------------------------------------

int32_t TJSONBuilder::BeginContainer(const TByteString& name, bool isObject)
{
    // At depth 0 a root means the single top-level value already exists. The isObject argument
    // isn't used, because the names of the members added later decide the kind.
    KOV_ASSERT_MSG(!(Depth == 0 && Root), "Duplicate JSON List Item");
    TRef<TJSONObject> obj = NewJSONObject();
    TJSONObject* raw = obj.Get();
    // The new container is attached to the tree at once, before it has members. A partly built
    // tree therefore hangs entirely from Root, and Abort can free it in one step. A repeated name
    // replaces the earlier member through Add.
    if (Current)
        Current->Add(name, std::move(obj));
    else
        Root = obj.Detach();
    Current = raw->List;
    return Depth++;
}

// No stack is kept: the parent is found through the back links, from the list to its container and
// from there to the list that holds it. For {"a":[1]} closing the array leads back to the outer
// list, and closing that one gives null.
void TJSONBuilder::EndContainer()
{
    KOV_ASSERT(Depth >= 1 && Current);
    TJSONObject* container = Current->Owner;
    Current = container ? container->Owner : nullptr;
    --Depth;
}

// Scalars are stored in the same text form as those made through the creation functions. With no
// list open the value itself becomes the root, so a text consisting of a lone number is accepted.
void TJSONBuilder::AddValue(const TByteString& name, const TByteString& text, uint8_t kind)
{
    KOV_ASSERT_MSG(!(Depth == 0 && Root), "Duplicate JSON Item");
    TRef<TJSONItem> item;
    switch (kind) {
    case jkNull: item = NewJSONNull(); break;
    case jkBoolean: item = NewJSONBoolean(text.IsOne()); break;
    case jkString: item = NewJSONValue(text, jkString); break;
    case jkInteger: item = NewJSONIntegerText(text); break;
    case jkFloat: item = NewJSONFloat(text.ToFloat(), 8); break;
    default: KOV_ASSERT_MSG(false, "TJSONBuilder.AddValue: unknown kind");
    }
    if (Current)
        Current->Add(name, std::move(item));
    else
        Root = item.Detach();
}

// The fields are reset before the tree is freed, so the builder never points at items being
// disposed and can be used again afterwards.
void TJSONBuilder::Abort()
{
    TJSONItem* root = Root;
    Root = nullptr;
    Current = nullptr;
    Depth = 0;
    Free(root);
}

// Clearing Root passes the builder's reference on, so the later Dispose doesn't free the tree the
// caller now holds.
TRef<TJSONItem> TJSONBuilder::TakeRoot()
{
    TJSONItem* root = Root;
    Root = nullptr;
    Current = nullptr;
    Depth = 0;
    return TRef<TJSONItem>::Adopt(root);
}

void TJSONBuilder::Dispose()
{
    Abort();
    TCustomJSONBuilder::Dispose();
}

TRef<TJSONItem> ParseJSON(const TByteString& text)
{
    if (text.IsEmpty())
        return {};
    TJSONParser parser;
    parser.Init(text);
    TRef<TJSONBuilder> builder = New<TJSONBuilder>();
    if (parser.Parse(builder.Get()))
        return builder->TakeRoot();
    // Drops the members read before the error, so callers get a complete tree or nothing.
    builder->Abort();
    return {};
}

TRef<TJSONItem> ParseJSONString(std::string_view s8)
{
    if (s8.empty())
        return {};
    TByteString text;
    text.SetBuffer(s8.data(), int32_t(s8.size()));
    return ParseJSON(text);
}

}  // namespace kov
