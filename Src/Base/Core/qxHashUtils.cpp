// qxHashUtils - the system's ELF string hash and TIntHashList, a compact string-to-integer table.
#include "qxHashUtils.h"
#include "qxUTF8.h"
#include "qyExceptions.h"

namespace kov {

namespace {

inline uint32_t ElfHashStep(uint32_t h, uint8_t b)
{
    h = (h << 4) + b;
    const uint32_t g = h & 0xF0000000u;
    // Folds the top four bits back in and clears them, so h stays below 2^28. From 0x01234567 and
    // byte 0x41 comes 0x123456B1, then 0x023456A1.
    if (g)
        h ^= g ^ (g >> 24);
    return h;
}

// Tables larger than this cannot be indexed by the record's 32-bit fields.
constexpr int32_t kIntHashMaxCapacity = 0x40000000;

}  // namespace

uint32_t ElfHash(std::string_view s)
{
    uint32_t h = 0;
    for (char c : s)
        h = ElfHashStep(h, uint8_t(c));
    return h;
}

uint32_t ElfHashUtf8(std::u16string_view s)
{
    uint32_t h = 0;
    // Feeds the UTF-8 bytes to the hash without building a string: U+00E9 gives 0xC3, 0xA9. Units
    // are encoded singly, so a surrogate pair feeds six bytes.
    for (char16_t u : s) {
        if (u < 0x80) {
            h = ElfHashStep(h, uint8_t(u));
        } else if (u < 0x800) {
            h = ElfHashStep(h, uint8_t(0xC0 | (u >> 6)));
            h = ElfHashStep(h, uint8_t(0x80 | (u & 0x3F)));
        } else {
            h = ElfHashStep(h, uint8_t(0xE0 | (u >> 12)));
            h = ElfHashStep(h, uint8_t(0x80 | ((u >> 6) & 0x3F)));
            h = ElfHashStep(h, uint8_t(0x80 | (u & 0x3F)));
        }
    }
    return h;
}

uint32_t ElfHashUtf8Mod(std::u16string_view s, uint32_t n)
{
    KOV_ASSERT(n != 0);
    return ElfHashUtf8(s) % n;
}

void TIntHashList::Init()
{
    Clear();
}

void TIntHashList::Clear()
{
    Capacity = 0;
    Count = 0;
    FreeHead = 0;
    Items.clear();
    Items.shrink_to_fit();
}

int32_t TIntHashList::IndexOf(std::string_view key) const
{
    if (Capacity <= 0)
        return -1;
    // Capacity is a power of two, so the mask acts as a modulo: hash 0x452 with 16 slots gives 2.
    // BucketHead holds index + 1 with 0 for empty, while Next holds a plain index with -1 for the
    // end.
    const uint32_t b = ElfHash(key) & uint32_t(Capacity - 1);
    for (int32_t i = Items[b].BucketHead - 1; i >= 0; i = Items[size_t(i)].Next)
        if (Items[size_t(i)].Key == key)
            return i;
    return -1;
}

int32_t TIntHashList::GetValue(std::string_view key, int32_t defaultValue) const
{
    const int32_t i = IndexOf(key);
    return i >= 0 ? Items[size_t(i)].Value : defaultValue;
}

void TIntHashList::SetValue(std::string_view key, int32_t value)
{
    const int32_t i = IndexOf(key);
    if (i >= 0)
        Items[size_t(i)].Value = value;
    else
        Add(key, int32_t(ElfHash(key)), value);
}

// Does not look for an existing key; SetValue does that first. The hash must be ElfHash of the
// key, or IndexOf searches another bucket.
int32_t TIntHashList::Add(std::string_view key, int32_t hash, int32_t value)
{
    int32_t entry;
    if (FreeHead == 0) {
        if (Count >= Capacity)
            Rehash(Capacity == 0 ? 16 : Capacity * 2);
        entry = Count++;
    } else {
        entry = FreeHead - 1;
        FreeHead = Items[size_t(entry)].Next + 1;
    }
    // Computed after any Rehash, which changes Capacity and may move Items.
    const uint32_t b = uint32_t(hash) & uint32_t(Capacity - 1);
    TIntHashItem& e = Items[size_t(entry)];
    e.Key = key;
    e.Hash = hash;
    e.Value = value;
    e.Next = Items[b].BucketHead - 1;
    // BucketHead belongs to bucket number b, not to the entry stored in that slot, so the entry's
    // own BucketHead is left alone here and in DeleteAt.
    Items[b].BucketHead = entry + 1;
    return entry;
}

bool TIntHashList::DeleteAt(int32_t index)
{
    if (index < 0 || index >= Count)
        return false;
    TIntHashItem& e = Items[size_t(index)];
    // An empty key with hash 1 marks a freed slot; freeing it again would put it on the free list
    // twice.
    if (e.Key.empty() && e.Hash == 1)
        return false;
    const uint32_t b = uint32_t(e.Hash) & uint32_t(Capacity - 1);
    if (Items[b].BucketHead - 1 == index) {
        Items[b].BucketHead = e.Next + 1;
    } else {
        int32_t prev = Items[b].BucketHead - 1;
        while (prev >= 0 && Items[size_t(prev)].Next != index)
            prev = Items[size_t(prev)].Next;
        KOV_ASSERT(prev >= 0);
        Items[size_t(prev)].Next = e.Next;
    }
    e.Key.clear();
    e.Key.shrink_to_fit();
    e.Hash = 1;
    // Freed slots form a stack through Next, and Count does not drop. Deleting 5 and then 2 leaves
    // FreeHead at 3 and slot 2 pointing to 5, so Add reuses 2 first.
    e.Next = FreeHead - 1;
    FreeHead = index + 1;
    return true;
}

bool TIntHashList::Remove(std::string_view key)
{
    const int32_t i = IndexOf(key);
    if (i < 0)
        return false;
    const bool deleted = DeleteAt(i);
    KOV_ASSERT(deleted);
    return true;
}

void TIntHashList::SetValueW(const UnicodeString& key, int32_t value)
{
    // Keys are stored as UTF-8, so both forms of the call reach the same entries.
    SetValue(UnicodeToUTF8(key), value);
}

int32_t TIntHashList::GetValueW(const UnicodeString& key, int32_t defaultValue) const
{
    return GetValue(UnicodeToUTF8(key), defaultValue);
}

void TIntHashList::Rehash(int32_t newCapacity)
{
    KOV_ASSERT(newCapacity > 0 && newCapacity <= kIntHashMaxCapacity &&
               (newCapacity & (newCapacity - 1)) == 0);
    // The mask changes with the capacity, so the old chains are dropped and rebuilt from the
    // stored hashes.
    for (TIntHashItem& e : Items)
        e.BucketHead = 0;
    Items.resize(size_t(newCapacity));
    const uint32_t mask = uint32_t(newCapacity - 1);
    // Add grows the table only when the free list is empty, so each slot below Count is live and
    // can be relinked unchecked.
    for (int32_t i = 0; i < Count; ++i) {
        const uint32_t b = uint32_t(Items[size_t(i)].Hash) & mask;
        Items[size_t(i)].Next = Items[b].BucketHead - 1;
        Items[b].BucketHead = i + 1;
    }
    Capacity = newCapacity;
}

}  // namespace kov
