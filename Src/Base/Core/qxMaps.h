// qxMaps - name maps (TObjMap) and name lists (TIDList) hashed on byte-string names.
//
// Both are plain values embedded in their owner (no reference counting), for one thread at a
// time. Names hash without regard to case, so one table serves case-insensitive and exact
// lookups alike. Storage grows by doubling and shrinks only by clearing.
#pragma once
#include "SysDefs.h"
#include "qxByteString.h"
#include <cstdint>
#include <vector>

namespace kov {

class TRefObject;

struct TObjMapItem {
    TByteString Name;
    TRefObject* Obj = nullptr;  // not owned unless TObjMap::FreeAll is used
    int32_t Next = 0;           // next entry of the same bucket; 0 ends the chain
    int32_t Head = 0;           // entry 0: the count; entry b + 1: newest entry of bucket b
};
using TObjMapItemArray = std::vector<TObjMapItem>;

// A map from names to objects. Entries keep their insertion order; a later entry of a name
// shadows an earlier one.
class TObjMap {
public:
    // Appends an entry (no duplicate check); returns the previous head of its bucket.
    int32_t Add(const TByteString& name, TRefObject* obj);
    // The object of the newest entry of the name; nil when none.
    TRefObject* Find(const TByteString& name, bool ignoreCase) const;
    TRefObject* FindUnicode(const UnicodeString& name, bool ignoreCase) const;
    // The index (>= 1) of the newest entry of the name; 0 when none.
    int32_t IndexOf(const TByteString& name, bool ignoreCase) const;
    // Replaces the object of a present name and returns the old one; otherwise adds the pair
    // and returns nil.
    TRefObject* Put(const TByteString& name, TRefObject* obj, bool ignoreCase);
    int32_t Count() const { return FItems.empty() ? 0 : FItems[0].Head; }
    void Clear();    // objects are not freed
    void FreeAll();  // frees one reference of every entry's object, then clears

private:
    void GrowForAdd();
    TObjMapItemArray FItems;  // empty, or 2^k + 1 entries
};

// An ordered list of names whose index is each name's identity, with lookup by name.
// Count and Names may be read directly (Names[i] for i < Count); change them only through the
// operations.
struct TIDList {
    int32_t Count = 0;
    std::vector<TByteString> Names;  // size = capacity: 0, then 8, 16, 32, ...

    int32_t GetCount() const { return Names.empty() ? 0 : Count; }
    int32_t Add(const TByteString& name);  // returns the new index
    // Inserts before index (0..Count; Count appends); false for any other index.
    bool Insert(int32_t index, const TByteString& name);
    void Delete(int32_t index);  // ignored when out of range
    // The index of the name, or -1; appends it when missing and addIfMissing is set. An empty
    // name always gives -1.
    int32_t IndexOf(const TByteString& name, bool ignoreCase, bool addIfMissing = false);
    void Clear();

private:
    int32_t NewSlot();
    void LinkName(int32_t i);
    bool EnsureHash();

    // Bucket chains, built lazily: the first capacity entries link each name to the next of
    // its bucket, the rest hold the bucket heads; every entry is index + 1, 0 for none.
    std::vector<int32_t> FHashIndex;
    int32_t FIndexedCount = 0;  // names already linked into FHashIndex
};

}  // namespace kov
