// qxTextConverter - the encodings a text reader decodes, and the test of which one a text is in.
#include "qxTextConverter.h"
#include "qxUnicodeConverter.h"
#include <atomic>
#include <bit>
#include <cstring>

namespace kov {

// ---- The UTF-16 test --------------------------------------------------------------------

namespace {

// Works out which encoding a block of bytes is in and decodes such bytes into UTF-16 units.
// DetectConverter tries the UTF-16 test first, then asks the registered classes in order, and
// prepares the converter it creates with the same sample. The converters share one buffering
// scheme: Refill moves unread bytes to the front and appends what ReadProc delivers, and ReadChars
// consumes them while advancing CharPos and BytePos. The registry is made on the first
// registration; one lock guards its creation and another its contents.
inline bool TCIsControlUnit(uint16_t u)
{
    return u == 0x000D || u == 0x000A || u == 0x0009 || u == 0x0020 || u == 0x3000;
}

}  // namespace

// Evidence for both byte orders is gathered in one pass, in le and be, and signs against UTF-16 in
// notUnicode. The range is clipped to the data first, and fewer than two bytes give 0.
uint32_t DetectUnicodeText(std::span<const uint8_t> data, int32_t start, int32_t count,
                           uint16_t tests)
{
    const int32_t size = int32_t(data.size());
    if (start < 0)
        start = 0;
    if (start > size)
        start = size;
    if (count > size - start)
        count = size - start;
    if (count < 2)
        return 0;
    const uint8_t* p = data.data() + start;
    // An odd last byte belongs to no unit: 5 bytes are tested as 2 units, and the odd length
    // counts against UTF-16.
    const int32_t units = count / 2;
    uint32_t le = 0, be = 0, notUnicode = 0;
    if (count & 1)
        notUnicode |= kTextUnicodeOddLength;
    int32_t zeroHigh = 0;  // units whose high byte alone is zero: little-endian Latin text
    int32_t zeroLow = 0;   // units whose low byte alone is zero: big-endian Latin text
    for (int32_t i = 0; i < units; ++i) {
        const uint8_t b0 = p[2 * i], b1 = p[2 * i + 1];
        // The bytes 41 00 give u = 0x0041 and r = 0x4100 and add to zeroHigh; 00 41 gives the
        // reverse and adds to zeroLow.
        const uint16_t u = uint16_t(b0 | b1 << 8);  // read little-endian
        const uint16_t r = uint16_t(b1 | b0 << 8);  // read big-endian
        if (b1 == 0 && b0 != 0)
            ++zeroHigh;
        if (b0 == 0 && b1 != 0)
            ++zeroLow;
        if (TCIsControlUnit(u))
            le |= kTextUnicodeControls;
        if (TCIsControlUnit(r))
            be |= 0x0040;
        // CR LF or LF CR bytes read as one unit, the non-character U+FFFF and a byte-swapped
        // mark inside the text say the bytes are no UTF-16.
        if (u == 0xFFFF || u == 0x0A0D || u == 0x0D0A || (u == 0xFFFE && i > 0))
            notUnicode |= kTextUnicodeIllegalChars;
    }
    // This flag needs every unit to have a zero high byte and a nonzero low byte, so a single
    // 0x0000 unit prevents it.
    if (zeroHigh == units)
        le |= kTextUnicodeASCII16;
    if (zeroLow == units)
        be |= 0x0010;
    // More than half of the units must qualify: 3 of 5 pass (6 > 5), 2 of 4 do not (4 > 4 fails).
    if (zeroHigh * 2 > units)
        le |= kTextUnicodeStatistics;
    if (zeroLow * 2 > units)
        be |= 0x0020;
    const uint16_t first = uint16_t(p[0] | p[1] << 8);
    // A byte order mark settles the matter even when notUnicode is set. Without one, any sign
    // against UTF-16 gives 0, and little-endian evidence wins when both orders have some.
    uint32_t result;
    if (first == 0xFEFF)
        result = le | kTextUnicodeSignature;
    else if (first == 0xFFFE)
        result = be | kTextUnicodeReverseSignature;
    else if (notUnicode != 0)
        result = 0;
    else
        result = le != 0 ? le : be;
    // A tests value with an empty low byte means no filtering, which is how DetectConverter gets
    // all flags by passing 0.
    if ((tests & 0xFF) != 0)
        result &= tests;
    return result;
}

// ---- Converters -------------------------------------------------------------------------

void TCommonConverter::SetState(const TReaderState& state)
{
    CharPos = state.CharPos;
    BytePos = state.BytePos;
    Pending = state.Pending;
}

TCustomConverter::TCustomConverter() : Buffer(std::make_unique_for_overwrite<uint8_t[]>(kBufferSize))
{
}

void TCustomConverter::Reset()
{
    // With ReadProc cleared as well, Refill returns 0 until a new source is set.
    BufPos = BufSize = 0;
    CharPos = BytePos = 0;
    Pending = 0;
    ReadProc = nullptr;
}

void TCustomConverter::SetState(const TReaderState& state)
{
    TCommonConverter::SetState(state);
    // Buffered bytes belong to the old position, so they are dropped and the next read starts with
    // Refill.
    BufPos = BufSize = 0;
}

// Returns the number of bytes added. Zero covers no source, a full buffer, and an end or failure
// reported by ReadProc, and callers treat them all as the end of the text.
int32_t TCustomConverter::Refill()
{
    if (!ReadProc)
        return 0;
    const int32_t tail = BufSize - BufPos;
    // The unread tail is kept because it may be the start of an unfinished unit or sequence. With
    // BufPos 99 and BufSize 100, one byte moves to the front and reading goes on at offset 1. The
    // ranges may overlap, hence memmove.
    if (tail > 0 && BufPos > 0)
        std::memmove(Buffer.get(), Buffer.get() + BufPos, size_t(tail));
    BufPos = 0;
    BufSize = tail;
    if (tail >= kBufferSize)
        return 0;
    const int32_t n = ReadProc(std::span<uint8_t>(Buffer.get(), kBufferSize), tail, kBufferSize - tail);
    if (n <= 0)
        return 0;
    BufSize += n;
    return n;
}

namespace {

int32_t TCDetectLE(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    // The mask keeps the low four flags, the little-endian ones. The answer is 2 (certain) or 0,
    // never 1 (possible).
    return (DetectUnicodeText(data, start, count, 0xFF0F) & 0xFF) != 0 ? 2 : 0;
}

int32_t TCDetectBE(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    return DetectUnicodeText(data, start, count, 0x00F0) != 0 ? 2 : 0;
}

// Returns 2 for a byte order mark or valid multi-byte sequences, 1 for plain ASCII, which would
// fit other encodings too, and 0 for anything else.
int32_t TCDetectUTF8(std::span<const uint8_t> data, int32_t start, int32_t count)
{
    const int32_t size = int32_t(data.size());
    if (start < 0)
        start = 0;
    if (start > size)
        start = size;
    if (count > size - start)
        count = size - start;
    if (count <= 0)
        return 0;
    const uint8_t* p = data.data() + start;
    if (count >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return 2;
    int32_t controls = 0;
    bool multiByte = false;
    int32_t i = 0;
    while (i < count) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            // Tab, line feed, carriage return and 0x1A are among the codes not counted; those
            // counted hint at binary data.
            if (b <= 0x08 || (b >= 0x0E && b <= 0x19) || b == 0x1B)
                ++controls;
            ++i;
            continue;
        }
        int32_t len;
        // A continuation byte cannot start a sequence, so a sample that begins in the middle of a
        // character is rejected.
        if (b < 0xC0)
            return 0;
        else if (b < 0xE0)
            len = 2;
        else if (b < 0xF0)
            len = 3;
        else if (b < 0xF8)
            len = 4;
        else
            return 0;
        for (int32_t k = 1; k < len && i + k < count; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return 0;
        multiByte = true;
        i += len;  // a sequence cut off by the end of the sample passes
    }
    // Half a percent of control characters is too many: in 1000 bytes 4 pass (800 < 1000) and 5 do
    // not. In a sample of up to 200 bytes a single one is enough to reject it. The 64-bit product
    // cannot overflow.
    if (int64_t(controls) * 200 >= count)
        return 0;
    return multiByte ? 2 : 1;
}

// Gives each class record an ordinary function to create its converter, so the registry can do so
// without knowing the type.
template <class T>
TRef<TCustomConverter> TCCreate()
{
    return New<T>();
}

}  // namespace

// The registry and DetectConverter compare these records by address, so each class needs exactly
// one.
const TConverterClass TUnicodeConverter::ClassInfo = {"TUnicodeConverter", &TCDetectLE,
                                                      &TCCreate<TUnicodeConverter>};
const TConverterClass TBEConverter::ClassInfo = {"TBEConverter", &TCDetectBE,
                                                 &TCCreate<TBEConverter>};
const TConverterClass TUTF8Converter::ClassInfo = {"TUTF8Converter", &TCDetectUTF8,
                                                   &TCCreate<TUTF8Converter>};

// count is both input and output: units are stored from dest[count] on, and max limits the total,
// not the number added. The result is true even at the end of the text, where count simply stops
// short of max.
bool TUnicodeConverter::ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max)
{
    if (max > int32_t(dest.size()))
        max = int32_t(dest.size());
    // Surrogates are copied as ordinary units here, so no character is ever left half delivered.
    Pending = 0;
    while (count < max) {
        // A lone last byte ends the loop here; it is neither delivered nor counted in BytePos.
        if (BufSize - BufPos < 2 && Refill() == 0)
            break;
        if (BufSize - BufPos < 2)
            continue;  // one byte so far: read on until the unit is whole or the text ends
        int32_t n = (BufSize - BufPos) / 2;
        if (n > max - count)
            n = max - count;
        const uint8_t* src = Buffer.get() + BufPos;
        char16_t* out = dest.data() + count;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, src, size_t(n) * 2);
        } else {
            for (int32_t i = 0; i < n; ++i)
                out[i] = char16_t(src[2 * i] | src[2 * i + 1] << 8);
        }
        BufPos += n * 2;
        count += n;
        CharPos += n;
        BytePos += int64_t(n) * 2;
    }
    return true;
}

// Works like the little-endian reader but builds each unit high byte first, whatever the machine's
// byte order: 00 41 becomes 0x0041.
bool TBEConverter::ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max)
{
    if (max > int32_t(dest.size()))
        max = int32_t(dest.size());
    Pending = 0;
    while (count < max) {
        if (BufSize - BufPos < 2 && Refill() == 0)
            break;
        if (BufSize - BufPos < 2)
            continue;
        int32_t n = (BufSize - BufPos) / 2;
        if (n > max - count)
            n = max - count;
        const uint8_t* src = Buffer.get() + BufPos;
        char16_t* out = dest.data() + count;
        for (int32_t i = 0; i < n; ++i)
            out[i] = char16_t(src[2 * i] << 8 | src[2 * i + 1]);
        BufPos += n * 2;
        count += n;
        CharPos += n;
        BytePos += int64_t(n) * 2;
    }
    return true;
}

// Returns false at a malformed sequence. The units decoded before it stay in dest and are counted,
// and BufPos still points at the bad sequence.
bool TUTF8Converter::ReadChars(std::span<char16_t> dest, int32_t& count, int32_t max)
{
    if (max > int32_t(dest.size()))
        max = int32_t(dest.size());
    char16_t* out = dest.data();
    while (count < max) {
        if (BufPos >= BufSize && Refill() == 0)
            break;
        const uint8_t* b = Buffer.get() + BufPos;
        int32_t avail = BufSize - BufPos;
        // Runs of ASCII go unit for unit without the sequence logic.
        if (b[0] < 0x80) {
            // The run ends at the room left in dest, at the buffered bytes or at the first
            // non-ASCII byte, whichever comes first.
            int32_t limit = max - count;
            if (limit > avail)
                limit = avail;
            int32_t run = 0;
            while (run < limit && b[run] < 0x80) {
                out[count + run] = b[run];
                ++run;
            }
            BufPos += run;
            count += run;
            CharPos += run;
            BytePos += run;
            continue;
        }
        const uint8_t lead = b[0];
        int32_t len;
        uint32_t v;
        if (lead < 0xC0)
            return false;
        else if (lead < 0xE0)
            len = 2, v = lead & 0x1F;
        else if (lead < 0xF0)
            len = 3, v = lead & 0x0F;
        else if (lead < 0xF8)
            len = 4, v = lead & 0x07;
        else
            return false;
        // One Refill may bring fewer bytes than the sequence needs, so it is repeated until the
        // sequence is whole or the text ends.
        while (avail < len) {
            if (Refill() == 0)
                break;
            avail = BufSize - BufPos;
        }
        // Refill moves the unread bytes to the front of the buffer, so the pointer must be taken
        // again.
        b = Buffer.get() + BufPos;
        const int32_t used = avail < len ? avail : len;  // cut off by the end of the text
        // Each continuation byte adds six bits: E2 82 AC starts with v = 0x02, then gives 0x82,
        // then 0x20AC.
        for (int32_t i = 1; i < used; ++i) {
            if (b[i] < 0x80 || b[i] > 0xBF)
                return false;
            v = (v << 6) | (b[i] & 0x3F);
        }
        // Four-byte sequences can encode values above the last Unicode code point, which have no
        // surrogate pair.
        if (v > 0x10FFFF)
            return false;
        if (v <= 0xFFFF) {
            out[count++] = char16_t(v);
            Pending = 0;
            CharPos += 1;
        } else {
            char16_t high, low;
            CodePointToSurrogates(v, high, low);
            // The high surrogate went out in the previous call and the same sequence has just been
            // decoded again, so only the low one is due.
            if (Pending == 1) {
                out[count++] = low;
                Pending = 0;
            } else if (count + 1 < max) {
                out[count++] = high;
                out[count++] = low;
            } else {
                // One place left: the high surrogate now, the sequence again next time.
                out[count++] = high;
                // Leaving the loop here skips the position updates, so BufPos, BytePos and CharPos
                // stay at the start of the sequence until the low surrogate is out. A state saved
                // in between can therefore resume by decoding the sequence again, with Pending
                // telling which half is due.
                Pending = 1;
                break;
            }
            CharPos += 2;
        }
        BufPos += used;
        BytePos += used;
    }
    return true;
}

// ---- The registry -----------------------------------------------------------------------

int32_t TRegisterConverter::IndexOfLocked(const TConverterClass& cls) const
{
    // The caller must hold FLock. An excluded class counts as absent, so Add may append it a
    // second time; searching from the end lets the latest entry decide.
    for (int32_t i = int32_t(FItems.size()) - 1; i >= 0; --i)
        if (FItems[size_t(i)] == &cls)
            return FExcluded[size_t(i)] ? -1 : i;
    return -1;
}

int32_t TRegisterConverter::Exclude(const TConverterClass& cls)
{
    std::lock_guard lock(FLock);
    const int32_t i = IndexOfLocked(cls);
    // The entry is only marked, so it keeps its place in the detection order if it is included
    // again.
    if (i >= 0)
        FExcluded[size_t(i)] = 1;
    return i;
}

int32_t TRegisterConverter::Include(const TConverterClass& cls)
{
    std::lock_guard lock(FLock);
    // IndexOfLocked hides excluded entries, which are the ones wanted here, so the search is done
    // directly.
    for (int32_t i = int32_t(FItems.size()) - 1; i >= 0; --i)
        if (FItems[size_t(i)] == &cls) {
            FExcluded[size_t(i)] = 0;
            return i;
        }
    return -1;
}

void TRegisterConverter::IncludeAll()
{
    std::lock_guard lock(FLock);
    for (uint8_t& e : FExcluded)
        e = 0;
}

int32_t TRegisterConverter::IndexOf(const TConverterClass& cls) const
{
    std::lock_guard lock(FLock);
    return IndexOfLocked(cls);
}

int32_t TRegisterConverter::Add(const TConverterClass& cls)
{
    std::lock_guard lock(FLock);
    if (IndexOfLocked(cls) >= 0)
        return -1;
    // FItems and FExcluded run in parallel and must grow together under the lock.
    FItems.push_back(&cls);
    FExcluded.push_back(0);
    return int32_t(FItems.size()) - 1;
}

int32_t TRegisterConverter::Count() const
{
    std::lock_guard lock(FLock);
    // Excluded entries are counted too.
    return int32_t(FItems.size());
}

std::vector<const TConverterClass*> TRegisterConverter::Included(const TConverterClass* skip) const
{
    std::lock_guard lock(FLock);
    // Callers get a copy, so the Detect functions run without the lock being held.
    std::vector<const TConverterClass*> out;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!FExcluded[i] && FItems[i] != skip)
            out.push_back(FItems[i]);
    return out;
}

namespace {

// The release store and acquire load let readers see a fully built registry without taking the
// mutex, which only serialises creation and removal.
std::atomic<TRegisterConverter*> GTextConverterRegistry{nullptr};
std::mutex GTextConverterRegistryLock;

}  // namespace

TRegisterConverter* TextConverterRegistry()
{
    return GTextConverterRegistry.load(std::memory_order_acquire);
}

int32_t RegisterTextConverter(const TConverterClass& cls)
{
    TRegisterConverter* reg;
    {
        std::lock_guard lock(GTextConverterRegistryLock);
        // Checking again under the lock makes two threads that register first share one registry.
        // Add runs after this lock is released and takes the registry's own.
        reg = GTextConverterRegistry.load(std::memory_order_acquire);
        if (!reg) {
            reg = New<TRegisterConverter>().Detach();
            GTextConverterRegistry.store(reg, std::memory_order_release);
        }
    }
    return reg->Add(cls);
}

TRef<TCustomConverter> DetectConverter(std::span<const uint8_t> data, int32_t start,
                                       int32_t count, const TConverterClass* skip)
{
    const TConverterClass* chosen = nullptr;
    const uint32_t u = DetectUnicodeText(data, start, count, 0);
    if ((u & kTextUnicodeLEMask) != 0)
        chosen = &TUnicodeConverter::ClassInfo;
    else if ((u & kTextUnicodeBEMask) != 0)
        chosen = &TBEConverter::ClassInfo;
    // skip lets a caller ask for the best choice other than one class; a UTF-16 result equal to it
    // falls through to the registry.
    if (chosen == skip)
        chosen = nullptr;
    if (!chosen) {
        if (TRegisterConverter* reg = TextConverterRegistry()) {
            const TConverterClass* possible = nullptr;
            for (const TConverterClass* cls : reg->Included(skip)) {
                const int32_t answer = cls->Detect(data, start, count);
                if (answer == 2) {
                    chosen = cls;
                    break;
                }
                // The first possible class is only remembered, since a later one may be certain.
                // For plain ASCII, the UTF-8 class answers 1 and is used if no other class answers
                // 2.
                if (answer == 1 && !possible)
                    possible = cls;
            }
            if (!chosen)
                chosen = possible;
        }
    }
    if (!chosen)
        return {};
    TRef<TCustomConverter> conv = chosen->Create();
    conv->Prepare(data, start, count);
    return conv;
}

void InitTextConverterModule()
{
    // The registry lives for the whole run and goes before the leak report: it stays off the
    // live-object list.
    TUnlistedObjects unlisted;
    RegisterTextConverter(TUTF8Converter::ClassInfo);
}

void FinishTextConverterModule()
{
    std::lock_guard lock(GTextConverterRegistryLock);
    // The pointer is cleared before the registry is freed, so later detection finds none and
    // relies on the UTF-16 test alone. TextConverterRegistry hands out a bare pointer, so no
    // thread may still be using one at this point.
    Free(GTextConverterRegistry.exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace kov
