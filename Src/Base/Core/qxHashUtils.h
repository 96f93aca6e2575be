// qxHashUtils - the system's ELF string hash and TIntHashList, a compact string-to-integer table.
//
// TIntHashList is a value record held inline by its owner: one growable array carries both the
// entries and the bucket heads, so a table costs one allocation. Keys are 8-bit (UTF-8) texts
// compared exactly. Not thread-safe: its owner's thread or lock. The hash functions are pure
// and may run on any thread.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

// The ELF (PJW) hash over the bytes of s; 0 for the empty text.
uint32_t ElfHash(std::string_view s);
// ElfHash of the system's UTF-8 form of s (each UTF-16 unit encoded alone, in 1, 2 or 3
// bytes), computed without building that form.
uint32_t ElfHashUtf8(std::u16string_view s);
// ElfHashUtf8(s) mod n; n must not be 0 (assertion).
uint32_t ElfHashUtf8Mod(std::u16string_view s, uint32_t n);

struct TIntHashItem {
    std::string Key;
    int32_t Hash = 0;        // the key's ElfHash; 1 with an empty key marks a free entry
    int32_t Value = 0;
    int32_t Next = -1;       // next entry of the same bucket or of the free list; -1 = end
    int32_t BucketHead = 0;  // 1-based first entry of bucket number <own index>; 0 = empty
};
using TDynHashItemArray = std::vector<TIntHashItem>;

struct TIntHashList {
    TDynHashItemArray Items;
    int32_t Capacity = 0;  // length of Items: 0 or a power of two; also the number of buckets
    int32_t Count = 0;     // entries ever used, live or free
    int32_t FreeHead = 0;  // 1-based first free entry; 0 = none

    void Init();
    void Clear();
    // The entry of key, or -1.
    int32_t IndexOf(std::string_view key) const;
    int32_t GetValue(std::string_view key, int32_t defaultValue) const;
    // Replaces the value of key, or adds key.
    void SetValue(std::string_view key, int32_t value);
    // Adds an entry without looking for key first; hash must be ElfHash(key). Reuses a freed
    // entry before it grows (doubling, 16 at first). The entry's index.
    int32_t Add(std::string_view key, int32_t hash, int32_t value);
    // Frees entry index; false for an index outside 0..Count - 1 or an entry already free.
    bool DeleteAt(int32_t index);
    bool Remove(std::string_view key);
    // The same with a UTF-16 key, converted to the system's UTF-8 first.
    void SetValueW(const UnicodeString& key, int32_t value);
    int32_t GetValueW(const UnicodeString& key, int32_t defaultValue) const;

private:
    void Rehash(int32_t newCapacity);
};

}  // namespace kov
