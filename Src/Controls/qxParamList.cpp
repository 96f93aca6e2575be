// qxParamList - parameter strings and the fade value.
#include "qxParamList.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

namespace {

constexpr int32_t kParamLinearLimit = 6;  // below this many entries no hash is built

// Gives the 0-based entry index or -1. With hashed set, list.Hash must already exist.
int32_t IndexOfName(TParamInfoList& list, const TByteString& name, bool hashed)
{
    if (!list.Entries)
        return -1;
    const TParamInfoArray& e = *list.Entries;
    if (!hashed) {
        for (int32_t i = 0; i < list.FCount; ++i)
            if (e[size_t(i)].Name.CompareText(name) == 0)
                return i;
        return -1;
    }
    const auto& h = *list.Hash;
    const uint32_t mask = uint32_t(h.size()) - 1;
    // Links are entry index + 1, so 0 ends the chain. If entries 2 and 5 share bucket 3, its head
    // is 6, slot 5 links to 3 and slot 2 to 0: entry 5 is compared first, then 2.
    for (int32_t k = h[name.HashIgnoreCase() & mask].first; k != 0; k = h[size_t(k - 1)].second)
        if (e[size_t(k - 1)].Name.CompareText(name) == 0)
            return k - 1;
    return -1;
}

int32_t LookUp(TParamInfoList& list, const TByteString& name)
{
    // A short table that already has a hash, such as a copy made by Assign, uses it.
    if (list.FCount < kParamLinearLimit && !list.Hash)
        return IndexOfName(list, name, false);
    if (!list.Hash)
        TParamInfoList::Assign(list, list);  // builds the hash in place
    return IndexOfName(list, name, true);
}

bool IsParamSpace(uint8_t b) { return b < 33; }

}  // namespace

void TParamInfoList::Add(const UnicodeString& name, int32_t id)
{
    // Copies share the array: the first addition to a shared table makes it this one's own.
    if (!Entries || Entries.use_count() > 1) {
        auto fresh = std::make_shared<TParamInfoArray>();
        size_t cap = 4;
        // Keeps the size a power of two with room for one more: 4 entries in a shared table give 8
        // slots.
        while (cap < size_t(FCount) + 1)
            cap *= 2;
        fresh->resize(cap);
        for (int32_t i = 0; i < FCount; ++i)
            (*fresh)[size_t(i)] = (*Entries)[size_t(i)];
        Entries = std::move(fresh);
    } else if (size_t(FCount) == Entries->size()) {
        Entries->resize(Entries->size() * 2);
    }
    // Taken only after any growth, since a resize would leave the reference dangling.
    TParamInfo& e = (*Entries)[size_t(FCount)];
    e.Name.SetUnicode(name);
    e.Id = id;
    ++FCount;
    // The old hash does not know the new entry, and BuildHash keeps any hash it finds. Only this
    // table's pointer is dropped; copies keep theirs.
    Hash.reset();
}

// One array serves two purposes: first is indexed by hash bucket, second by entry index. It
// therefore has as many slots as Entries, and the mask needs that size to be a power of two.
void TParamInfoList::BuildHash()
{
    if (Hash || !Entries)
        return;
    const size_t cap = Entries->size();
    KOV_ASSERT(cap >= 4 && (cap & (cap - 1)) == 0);
    auto h = std::make_shared<std::vector<std::pair<int32_t, int32_t>>>(cap);
    const uint32_t mask = uint32_t(cap) - 1;
    for (int32_t i = 0; i < FCount; ++i) {
        // Each entry goes to the head of its chain, so later additions are met first.
        auto& bucket = (*h)[(*Entries)[size_t(i)].Name.HashIgnoreCase() & mask];
        (*h)[size_t(i)].second = bucket.first;
        bucket.first = i + 1;
    }
    Hash = std::move(h);
}

void TParamInfoList::Assign(TParamInfoList& dest, TParamInfoList& source)
{
    source.BuildHash();
    if (&dest != &source)
        dest = source;
}

int32_t TParamInfoList::IndexOf(const UnicodeString& name)
{
    TByteString b;
    b.SetUnicode(name);
    return LookUp(*this, b);
}

int32_t TParamInfoList::IndexOf(std::span<const uint8_t> name)
{
    TByteString b;
    b.SetBytes(name);
    return LookUp(*this, b);
}

// An entry whose own id is -1 cannot be told from a missing name.
int32_t TParamInfoList::Find(const UnicodeString& name)
{
    const int32_t i = IndexOf(name);
    return i < 0 ? -1 : int32_t((*Entries)[size_t(i)].Id);
}

int32_t TParamInfoList::Find(std::span<const uint8_t> name)
{
    const int32_t i = IndexOf(name);
    return i < 0 ? -1 : int32_t((*Entries)[size_t(i)].Id);
}

// Scans the UTF-8 bytes from left to right, one pair per turn. "min:0; max : 10 ;" delivers "0"
// and then "10"; blank text succeeds without a callback.
bool ParseParams(TParamInfoList& table, const UnicodeString& text, TParamCallback callback,
                 void* data)
{
    TByteString s;
    s.SetUnicode(text);
    const uint8_t* p = s.Data();
    const int32_t n = s.Length();
    int32_t i = 0;
    for (;;) {
        while (i < n && IsParamSpace(p[i]))
            ++i;
        if (i >= n)
            return true;
        const int32_t nameStart = i;
        while (i < n && !IsParamSpace(p[i]) && p[i] != ':' && p[i] != ';')
            ++i;
        // Refuses an empty name, as in ";;", and a name that runs to the end without a colon.
        if (i == nameStart || i >= n)
            return false;
        const TByteString name = s.Slice(nameStart, i - nameStart);
        while (i < n && IsParamSpace(p[i]))
            ++i;
        if (i >= n || p[i] != ':')
            return false;
        ++i;
        const int32_t index = LookUp(table, name);
        if (index < 0)
            return false;
        while (i < n && IsParamSpace(p[i]))
            ++i;
        if (i >= n)
            return false;
        const int32_t valueStart = i;
        // Only ";" ends a value, so it may contain colons and inner blanks: "a:b:c" gives a the
        // value "b:c".
        while (i < n && p[i] != ';')
            ++i;
        int32_t valueEnd = i;
        while (valueEnd > valueStart && IsParamSpace(p[valueEnd - 1]))
            --valueEnd;
        if (valueEnd == valueStart)
            return false;
        if (!callback(data, int32_t((*table.Entries)[size_t(index)].Id),
                      s.Slice(valueStart, valueEnd - valueStart)))
            return false;
        if (i >= n)
            return true;
        // Back at the top, a text that ends here counts as complete, which is what permits a final
        // ";".
        ++i;  // the ";"
    }
}

// Reading also ends the fade: from Origin 0.25 at Rate 0.005, 100 ms gives 0.75, while 200 ms
// would give 1.25, so Active is cleared and exactly 1 is returned.
float TFadeValue::GetValue()
{
    if (Active) {
        const float v = Origin + float(GetTickMs64() - StartTick) * Rate;
        if (Rising ? v < 1 : v > 0)
            return v;
        Active = false;
    }
    return Rising ? 1.0f : 0.0f;
}

bool TFadeValue::Start(bool rising, int32_t duration)
{
    const bool changed = Active || rising != Rising;
    if (changed && duration > 0) {
        // Must be read while Rising still holds the old direction, because GetValue tests against
        // it. Rising is therefore updated last.
        const float cur = GetValue();
        // The time left for the remaining distance: falling from 0.25 with a duration of 200 takes
        // 50 ms. If it rounds to zero, the value is as good as there and no fade starts.
        const int64_t steps = std::llround(double(duration) * (rising ? 1.0 - cur : cur));
        if (steps <= 0) {
            Active = false;
        } else {
            StartTick = GetTickMs64();
            Origin = cur;
            // The speed is that of a full 0 to 1 fade whatever the starting point, so a reversal
            // takes proportionally less time.
            Rate = (rising ? 1.0f : -1.0f) / float(duration);
            Active = true;
        }
    } else {
        Active = false;
    }
    Rising = rising;
    return changed;
}

}  // namespace kov
