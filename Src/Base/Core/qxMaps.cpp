// qxMaps - name maps (TObjMap) and name lists (TIDList) hashed on byte-string names.
#include "qxMaps.h"
#include "SysObj.h"
#include "qxByteStringUtils.h"
#include "qyExceptions.h"

namespace kov {

namespace {

// Finds names through bucket chains stored as 1-based indexes in vectors, where 0 ends a chain.
// TObjMap keeps entries and bucket heads in one array, with the count in entry 0, and grows it
// before each append. TIDList keeps its names in order beside a separate index: edits that shift
// linked names or enlarge the storage empty it, and the next lookup rebuilds it through
// EnsureHash. Both pick a bucket by masking a caseless hash, so the number of buckets must stay a
// power of two.
constexpr int32_t kObjMapFirstLength = 33;  // header + 32 buckets
constexpr int32_t kIDListFirstCapacity = 8;

// Names that differ only in case share a bucket, so an exact lookup has to tell them apart here.
inline bool SameMapName(const TByteString& a, const TByteString& b, bool ignoreCase)
{
    return ignoreCase ? a.CompareText(b) == 0 : a.SameBytes(b);
}

}  // namespace

// TObjMap

void TObjMap::GrowForAdd()
{
    if (FItems.empty()) {
        FItems.resize(size_t(kObjMapFirstLength));
        return;
    }
    const int32_t length = int32_t(FItems.size());
    const int32_t count = FItems[0].Head;
    // Entry 0 holds no name, so a length of 33 is full at 32 entries.
    if (count < length - 1)
        return;
    // Twice the buckets: entries keep their indexes and are relinked in ascending order, so
    // every chain stays newest first.
    TObjMapItemArray items(size_t(2 * length - 1));
    // With b buckets the length is b + 1, so length - 2 is the mask: 33 entries grow to 65, which
    // gives 64 buckets and mask 63.
    const uint32_t mask = uint32_t(items.size()) - 2;
    items[0].Head = count;
    for (int32_t j = 1; j <= count; ++j) {
        TObjMapItem& e = items[size_t(j)];
        e.Name = std::move(FItems[size_t(j)].Name);
        e.Obj = FItems[size_t(j)].Obj;
        TObjMapItem& head = items[(e.Name.HashIgnoreCase() & mask) + 1];
        e.Next = head.Head;
        head.Head = j;
    }
    FItems.swap(items);
}

int32_t TObjMap::Add(const TByteString& name, TRefObject* obj)
{
    // Growing may replace the whole array, so it must come before any reference into FItems is
    // taken.
    GrowForAdd();
    const int32_t index = ++FItems[0].Head;
    TObjMapItem& e = FItems[size_t(index)];
    e.Name = name;
    e.Obj = obj;
    // With 33 entries the mask is 31: hash 70 gives bucket 6, whose head is in entry 7. That can
    // be the very entry being added, which is harmless because chain link and bucket head are
    // separate fields.
    TObjMapItem& head = FItems[(name.HashIgnoreCase() & (uint32_t(FItems.size()) - 2)) + 1];
    const int32_t previous = head.Head;
    e.Next = previous;
    head.Head = index;
    return previous;
}

int32_t TObjMap::IndexOf(const TByteString& name, bool ignoreCase) const
{
    // An empty array has no bucket to read, and the mask below would wrap around.
    if (FItems.empty())
        return 0;
    const uint32_t mask = uint32_t(FItems.size()) - 2;
    int32_t i = FItems[(name.HashIgnoreCase() & mask) + 1].Head;
    while (i > 0) {
        const TObjMapItem& e = FItems[size_t(i)];
        if (SameMapName(e.Name, name, ignoreCase))
            return i;
        i = e.Next;
    }
    return 0;
}

TRefObject* TObjMap::Find(const TByteString& name, bool ignoreCase) const
{
    const int32_t i = IndexOf(name, ignoreCase);
    return i > 0 ? FItems[size_t(i)].Obj : nullptr;
}

TRefObject* TObjMap::FindUnicode(const UnicodeString& name, bool ignoreCase) const
{
    if (FItems.empty())
        return nullptr;
    // The UTF-16 name hashes as its UTF-8 form would.
    const uint32_t h = HashUnicodeTextPart(name, 1, int32_t(name.size()));
    const uint32_t mask = uint32_t(FItems.size()) - 2;
    int32_t i = FItems[(h & mask) + 1].Head;
    while (i > 0) {
        const TObjMapItem& e = FItems[size_t(i)];
        if ((ignoreCase ? e.Name.CompareUnicodeText(name) : e.Name.CompareUnicode(name)) == 0)
            return e.Obj;
        i = e.Next;
    }
    return nullptr;
}

TRefObject* TObjMap::Put(const TByteString& name, TRefObject* obj, bool ignoreCase)
{
    const int32_t i = IndexOf(name, ignoreCase);
    if (i > 0) {
        TRefObject* old = FItems[size_t(i)].Obj;
        // Only the object changes: the entry keeps its stored spelling, and the old object is
        // handed back without being freed.
        FItems[size_t(i)].Obj = obj;
        return old;
    }
    Add(name, obj);
    return nullptr;
}

void TObjMap::Clear()
{
    // Swapping with a temporary releases the storage, which clear() would keep.
    TObjMapItemArray().swap(FItems);
}

void TObjMap::FreeAll()
{
    const int32_t count = Count();
    for (int32_t i = 1; i <= count; ++i) {
        TRefObject* obj = FItems[size_t(i)].Obj;
        // The entry is emptied before the Free, so a lookup made while the object is being
        // disposed of does not return it.
        FItems[size_t(i)].Obj = nullptr;
        Free(obj);
    }
    Clear();
}

// TIDList

int32_t TIDList::NewSlot()
{
    if (Names.empty()) {
        Names.resize(size_t(kIDListFirstCapacity));
        Count = 0;
    } else if (size_t(Count) >= Names.size()) {
        Names.resize(Names.size() * 2);
        FHashIndex.clear();  // sized for the old capacity: rebuilt at the next lookup
    }
    return Count++;
}

int32_t TIDList::Add(const TByteString& name)
{
    const int32_t i = NewSlot();
    Names[size_t(i)] = name;
    return i;
}

bool TIDList::Insert(int32_t index, const TByteString& name)
{
    if (index < 0 || index > GetCount())
        return false;
    const int32_t last = NewSlot();
    // Runs from the end down, so each name is moved on before its slot is overwritten.
    for (int32_t i = last; i > index; --i)
        Names[size_t(i)] = std::move(Names[size_t(i - 1)]);
    Names[size_t(index)] = name;
    // Names from index on have shifted, so links to them are wrong. Names not yet linked can move
    // without harm.
    if (index < FIndexedCount)
        FHashIndex.clear();
    return true;
}

void TIDList::Delete(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return;
    for (int32_t i = index; i < Count - 1; ++i)
        Names[size_t(i)] = std::move(Names[size_t(i + 1)]);
    Names[size_t(Count - 1)].Clear();
    --Count;
    if (index < FIndexedCount)
        FHashIndex.clear();
}

void TIDList::Clear()
{
    Count = 0;
    std::vector<TByteString>().swap(Names);
    std::vector<int32_t>().swap(FHashIndex);
    FIndexedCount = 0;
}

// Puts name i at the front of its bucket. With capacity 8, hash 21 gives bucket 5, whose head is
// at 8 + 5 = 13; for i = 2 the old head goes to slot 2 and the head becomes 3.
void TIDList::LinkName(int32_t i)
{
    const TByteString& name = Names[size_t(i)];
    // IndexOf turns empty names away before it reads a chain, so they need no link.
    if (name.IsEmpty())
        return;
    const size_t capacity = Names.size();
    int32_t& head = FHashIndex[capacity + (name.HashIgnoreCase() & (capacity - 1))];
    FHashIndex[size_t(i)] = head;
    head = i + 1;
}

bool TIDList::EnsureHash()
{
    if (Names.empty())
        return false;
    const size_t capacity = Names.size();
    // An emptied index is too short and is rebuilt from name 0; otherwise only names added since
    // the last lookup are linked.
    if (FHashIndex.size() < 2 * capacity) {
        FHashIndex.assign(2 * capacity, 0);
        FIndexedCount = 0;
    }
    for (int32_t i = FIndexedCount; i < Count; ++i)
        LinkName(i);
    FIndexedCount = Count;
    return true;
}

int32_t TIDList::IndexOf(const TByteString& name, bool ignoreCase, bool addIfMissing)
{
    if (name.IsEmpty())
        return -1;
    if (!EnsureHash())
        return addIfMissing ? Add(name) : -1;
    const size_t capacity = Names.size();
    int32_t link = FHashIndex[capacity + (name.HashIgnoreCase() & (capacity - 1))];
    // Names are linked in ascending order, so among duplicates the one with the highest index is
    // found first.
    while (link > 0) {
        const int32_t i = link - 1;
        KOV_ASSERT(i < Count);
        if (SameMapName(Names[size_t(i)], name, ignoreCase))
            return i;
        link = FHashIndex[size_t(i)];
    }
    if (!addIfMissing)
        return -1;
    const int32_t i = Add(name);
    // Keep the index current when it still fits the capacity.
    if (FHashIndex.size() == 2 * Names.size() && FIndexedCount == i) {
        LinkName(i);
        FIndexedCount = Count;
    }
    return i;
}

}  // namespace kov
