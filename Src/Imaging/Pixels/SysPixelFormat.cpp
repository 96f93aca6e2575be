// SysPixelFormat - named pixel formats and the process-wide format registry.
#include "SysPixelFormat.h"
#include "SysPixelConvert.h"
#include "qxUTF8.h"
#include <fmt/format.h>
#include <algorithm>
#include <string>

namespace kov {


// Turns format names such as "B5G6R5" into shared format objects and keeps one object per name for
// the whole process. A lookup hashes the name to a bucket and walks that bucket's chain without a
// lock; on a miss it parses the name, which throws for malformed names, and puts the new format in
// front of the chain. Each format owns its converters and the rest of its bucket's chain, so
// freeing the bucket heads releases everything. The shared pointers are borrowed from this
// registry: null until the init step has run, and null again after the formats are freed.
TPixelFormat* Y8 = nullptr;
TPixelFormat* A8 = nullptr;
TPixelFormat* Y16 = nullptr;
TPixelFormat* R8G8B8 = nullptr;
TPixelFormat* A8R8G8B8 = nullptr;
TPixelFormat* A16R16G16B16 = nullptr;
TPixelFormat* B8G8R8 = nullptr;
TPixelFormat* A8B8G8R8 = nullptr;
TPixelFormat* B5G6R5 = nullptr;
TPixelFormat* B5G5R5X1 = nullptr;
TPixelFormat* X8B8G8R8 = nullptr;
TPixelFormat* A8r8g8b8 = nullptr;
TPixelFormat* A8b8g8r8 = nullptr;

namespace {

constexpr int32_t kPixelFormatBuckets = 16;
// Wider channels or pixels are no format any converter could handle.
constexpr int32_t kMaxChannelBits = 32;
constexpr int32_t kMaxPixelBits = 128;

// Each bucket holds the newest format first. Entries are only ever added at the front, which the
// second walk in GetPixelFormat relies on.
std::atomic<TCommonPixelFormat*> FormatBuckets[kPixelFormatBuckets];
std::atomic<int32_t> FormatLongestChain{0};
std::atomic<int32_t> FormatCount{0};

[[noreturn]] void RaiseBadFormatName(const TByteString& name, const char* why)
{
    throw EPixelFormatError(fmt::format("Invalid pixel format name \"{}\": {}",
                                        std::string(reinterpret_cast<const char*>(name.Data()),
                                                    size_t(name.Length())),
                                        why));
}

// Searches from "from" up to but not including "to"; a null "to" means the whole chain. Names
// compare byte for byte, so "A8R8G8B8" and "A8r8g8b8" are separate formats.
TCommonPixelFormat* FindFormatInChain(TCommonPixelFormat* from, TCommonPixelFormat* to,
                                      const TByteString& name)
{
    for (TCommonPixelFormat* f = from; f && f != to; f = f->NextInBucket)
        if (f->Name.Length() == name.Length() && f->Name.SameBytes(name))
            return f;
    return nullptr;
}

}  // namespace

namespace pixelformat_detail {
std::mutex& RegistryLock()
{
    // A function-local static is built on first use, thread-safely, so the lock works even for a
    // caller that runs during static initialisation.
    static std::mutex lock;
    return lock;
}
}  // namespace pixelformat_detail

// Parses letter and width pairs from left to right, then derives the flags and sizes from the
// channels. A failed parse throws before FormatCount is raised, so only finished formats are
// counted.
TCommonPixelFormat::TCommonPixelFormat(const TByteString& name)
{
    Name = name;
    std::vector<TPixValue> read;
    TPixValue cur;
    bool hasLetter = false;
    const uint8_t* p = name.Data();
    const int32_t n = name.Length();
    for (int32_t i = 0; i < n;) {
        const uint8_t c = p[i];
        if (c < '0' || c > '9') {
            uint8_t up = c;
            cur.LowerCase = false;
            if (c == 'b' || c == 'g' || c == 'r' || c == 'y') {
                cur.LowerCase = true;
                up = uint8_t(c - 'a' + 'A');
            }
            switch (up) {
            case 'A':
            case 'Y':
                cur.Kind = pkAY;
                break;
            case 'B':
                cur.Kind = pkB;
                break;
            case 'G':
                cur.Kind = pkG;
                break;
            case 'R':
                cur.Kind = pkR;
                break;
            case 'X':
                cur.Kind = pkX;
                break;
            default:
                RaiseBadFormatName(name, "not a channel letter");
            }
            // Keeps the original letter because A and Y share the kind pkAY; the flags below need
            // it to tell alpha from luma.
            cur.Letter = c;
            hasLetter = true;
            ++i;
            continue;
        }
        if (!hasLetter)
            RaiseBadFormatName(name, "a width without a channel letter");
        int64_t bits = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            bits = bits * 10 + (p[i] - '0');
            // Checking after every digit keeps the number small however long the digit run is: at
            // most 32 enters the next step, so it can't pass 329.
            if (bits > kMaxChannelBits)
                RaiseBadFormatName(name, "a channel wider than 32 bits");
            ++i;
        }
        if (bits == 0)
            RaiseBadFormatName(name, "a channel of width 0");
        cur.Bits = int32_t(bits);
        read.push_back(cur);
        // Starts the next channel clean, so its digits need a letter of their own.
        cur = TPixValue();
        hasLetter = false;
    }
    if (read.empty())
        RaiseBadFormatName(name, "no channel");
    // The last channel named becomes item 0: "B5G6R5" is stored as R5, G6, B5.
    std::reverse(read.begin(), read.end());
    for (const TPixValue& ch : read) {
        if (ch.LowerCase)
            Premultiplied = true;
        if (ch.Bits % 8 != 0)
            HasBitFields = true;
        // The range test needs pkG to lie between pkR and pkB in the enum.
        if (ch.Kind >= pkR && ch.Kind <= pkB)
            HasColor = true;
        if (ch.Kind == pkAY) {
            if (ch.Letter == 'A')
                HasAlpha = true;
            else
                HasLuma = true;
        }
        BitsPerPixel += ch.Bits;
    }
    if (BitsPerPixel > kMaxPixelBits)
        RaiseBadFormatName(name, "a pixel wider than 128 bits");
    // Rounds up to whole bytes: 16 bits give 15 / 8 + 1 = 2, and 17 bits give 3.
    BytesPerPixel = (BitsPerPixel - 1) / 8 + 1;
    Channels.Count = int32_t(read.size());
    Channels.Items = std::move(read);
    FormatCount.fetch_add(1, std::memory_order_relaxed);
}

void TCommonPixelFormat::Dispose()
{
    TConvertOperator* c = Converters.exchange(nullptr, std::memory_order_acquire);
    while (c) {
        // Read before Free, which may destroy the converter along with its link.
        TConvertOperator* next = c->Next;
        Free(c);
        c = next;
    }
    // A bucket's chain is short (a handful of names), so the recursion stays shallow.
    TCommonPixelFormat* next = NextInBucket;
    NextInBucket = nullptr;
    Free(next);
    FormatCount.fetch_sub(1, std::memory_order_relaxed);
    TPixelFormat::Dispose();
}

TPixelFormat* GetPixelFormat(const TByteString& name)
{
    // The mask 15 must stay kPixelFormatBuckets - 1.
    std::atomic<TCommonPixelFormat*>& bucket = FormatBuckets[name.Hash() & 15];
    TCommonPixelFormat* head = bucket.load(std::memory_order_acquire);
    if (TCommonPixelFormat* f = FindFormatInChain(head, nullptr, name))
        return f;
    return MakeRegistryObject([&]() -> TPixelFormat* {
        TCommonPixelFormat* now = bucket.load(std::memory_order_acquire);
        // Another thread may have added the name since the walk above.
        if (TCommonPixelFormat* f = FindFormatInChain(now, head, name))
            return f;
        auto* f = new TCommonPixelFormat(name);
        AfterConstruction(f);
        // The link and depth must be set before the release store below, since lock-free readers
        // can follow the format as soon as it is the bucket's head.
        f->NextInBucket = now;
        f->ChainDepth = now ? now->ChainDepth + 1 : 0;
        if (f->ChainDepth + 1 > FormatLongestChain.load(std::memory_order_relaxed))
            FormatLongestChain.store(f->ChainDepth + 1, std::memory_order_relaxed);
        bucket.store(f, std::memory_order_release);
        return f;
    });
}

TPixelFormat* GetPixelFormatByText(const UnicodeString& name)
{
    TByteString b;
    b.SetUnicode(name);
    return GetPixelFormat(b);
}

// Returns the format itself when it already has the common type, otherwise the registry's format
// of the same name, which may be created here. The static_cast holds because GetPixelFormat
// returns nothing but TCommonPixelFormat objects. Null gives null.
TCommonPixelFormat* AsCommonPixelFormat(TPixelFormat* format)
{
    if (!format)
        return nullptr;
    if (auto* c = dynamic_cast<TCommonPixelFormat*>(format))
        return c;
    return static_cast<TCommonPixelFormat*>(GetPixelFormat(format->Name));
}

void InitSharedPixelFormats()
{
    const auto get = [](const char16_t* name) { return GetPixelFormatByText(name); };
    Y8 = get(u"Y8");
    A8 = get(u"A8");
    Y16 = get(u"Y16");
    R8G8B8 = get(u"R8G8B8");
    A8R8G8B8 = get(u"A8R8G8B8");
    A16R16G16B16 = get(u"A16R16G16B16");
    B8G8R8 = get(u"B8G8R8");
    A8B8G8R8 = get(u"A8B8G8R8");
    B5G6R5 = get(u"B5G6R5");
    B5G5R5X1 = get(u"B5G5R5X1");
    X8B8G8R8 = get(u"X8B8G8R8");
    A8r8g8b8 = get(u"A8r8g8b8");
    A8b8g8r8 = get(u"A8b8g8r8");
    A8r8g8b8->Premultiplied = true;
    A8b8g8r8->Premultiplied = true;
}

// Lookups hold no reference while they walk a chain, so no thread may still be looking up or using
// formats when this runs.
void FreePixelFormats()
{
    Y8 = A8 = Y16 = R8G8B8 = A8R8G8B8 = A16R16G16B16 = B8G8R8 = A8B8G8R8 = B5G6R5 = B5G5R5X1 =
        X8B8G8R8 = A8r8g8b8 = A8b8g8r8 = nullptr;
    // The longest chain is at least 1 once a format has been registered, so 0 means there is
    // nothing to free.
    if (FormatLongestChain.load(std::memory_order_relaxed) <= 0)
        return;
    for (auto& bucket : FormatBuckets)
        Free(bucket.exchange(nullptr, std::memory_order_acq_rel));
    FormatLongestChain.store(0, std::memory_order_relaxed);
}

int32_t PixelFormatCount()
{
    return FormatCount.load(std::memory_order_relaxed);
}

}  // namespace kov
