// qxIniUndoUtils - the small parts of the undo state file.
#include "qxIniUndoUtils.h"
#include <algorithm>
#include <string>

namespace kov {

namespace {

// Reads groups of seven bits, lowest first, until a byte without the 0x80 flag ends the number:
// 0xAC 0x02 gives 0x2C + (2 << 7) = 300. It returns false when limit is reached or maxBytes bytes
// all carry the flag; pos and value are then unchanged, which lets DecodeSectionNames judge from
// pos why a read failed.
template <class T>
bool DecodeVarintLimited(const uint8_t* buffer, int32_t& pos, int32_t limit, int32_t maxBytes,
                         T& value)
{
    uint64_t v = 0;
    int32_t p = pos;
    for (int32_t i = 0; i < maxBytes; ++i, ++p) {
        if (p >= limit)
            return false;
        const uint8_t b = buffer[p];
        v |= uint64_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) {
            value = T(v);
            pos = p + 1;
            return true;
        }
    }
    return false;
}

// Reads up to maxBytes ahead in one go, since the length of the number is known only once it is
// decoded. Near the end of the stream fewer bytes may arrive, which is fine as long as the number
// ends within them.
int64_t ReadVarintFrom(TStream& stream, int32_t maxBytes)
{
    uint8_t b[kMaxVarint64Bytes];
    const int64_t start = stream.GetPosition();
    const int32_t got = int32_t(stream.ReadUpTo({b, size_t(maxBytes)}));
    int32_t pos = 0;
    int64_t value = 0;
    if (!DecodeVarintLimited(b, pos, got, maxBytes, value))
        throw EIniUndoError(std::string("The undo history holds a number at offset ") +
                            std::to_string(start) + " that does not end within " +
                            std::to_string(maxBytes) + " bytes.");
    // Steps back over the bytes read too far, so the next read starts right behind this number.
    stream.SetPosition(start + pos);
    return value;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Works on a copy of pos, so a negative value or a full buffer leaves pos where it was, though
// bytes behind it may already be overwritten. The do loop makes zero take one byte.
bool EncodeVarint(uint8_t* buffer, int32_t& pos, int32_t limit, int64_t value)
{
    if (value < 0)
        return false;
    uint64_t v = uint64_t(value);
    int32_t p = pos;
    do {
        if (p >= limit)
            return false;
        const uint8_t low = uint8_t(v & 0x7F);
        v >>= 7;
        buffer[p++] = v ? uint8_t(low | 0x80) : low;
    } while (v);
    pos = p;
    return true;
}

void AppendVarint(std::vector<uint8_t>& out, int64_t value)
{
    KOV_ASSERT(value >= 0);
    uint64_t v = uint64_t(value);
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

bool DecodeVarint32(const uint8_t* buffer, int32_t& pos, int32_t limit, int32_t& value)
{
    return DecodeVarintLimited(buffer, pos, limit, kMaxVarint32Bytes, value);
}

bool DecodeVarint64(const uint8_t* buffer, int32_t& pos, int32_t limit, int64_t& value)
{
    return DecodeVarintLimited(buffer, pos, limit, kMaxVarint64Bytes, value);
}

void WriteVarint(TStream& stream, int64_t value)
{
    uint8_t b[kMaxVarint64Bytes];
    int32_t n = 0;
    KOV_ASSERT_MSG(EncodeVarint(b, n, kMaxVarint64Bytes, value), "negative undo varint");
    if (stream.Write({b, size_t(n)}, n) != n)
        throw EStreamWriteError("The undo history file took fewer bytes than were written.");
}

int32_t ReadVarint32(TStream& stream)
{
    return int32_t(ReadVarintFrom(stream, kMaxVarint32Bytes));
}

int64_t ReadVarint64(TStream& stream)
{
    return ReadVarintFrom(stream, kMaxVarint64Bytes);
}

// Adds one to the decimal number at the end of name and drops its leading zeros: "Slide9" gives
// "Slide10", "Slide007" gives "Slide8". Without trailing digits it returns false and leaves next
// alone.
bool NextNumberedName(const TByteString& name, TByteString& next)
{
    const uint8_t* s = name.Data();
    const int32_t n = name.Length();
    int32_t digits = n;
    while (digits > 0 && IsDigit(s[digits - 1]))
        --digits;
    if (digits == n)
        return false;
    // The number as text without leading zeros, then plus one by hand: any length works.
    int32_t first = digits;
    // Stops before the last digit, so "Slide0" keeps its zero and becomes "Slide1".
    while (first < n - 1 && s[first] == '0')
        ++first;
    std::string number(reinterpret_cast<const char*>(s + first), size_t(n - first));
    int32_t i = int32_t(number.size()) - 1;
    while (i >= 0 && number[size_t(i)] == '9')
        number[size_t(i--)] = '0';
    // Every digit was a nine and is now a zero, so the carry needs a new front digit: "99" became
    // "00" and turns into "100".
    if (i < 0)
        number.insert(number.begin(), '1');
    else
        ++number[size_t(i)];
    std::string text(reinterpret_cast<const char*>(s), size_t(digits));
    text += number;
    next.SetBuffer(text.data(), int32_t(text.size()));
    return true;
}

// Writes the count, then each name as length and bytes, or a zero and a run length for names that
// NextNumberedName can derive from their predecessor. "Slide1", "Slide2", "Slide3" become 3, 6,
// "Slide1", 0, 2.
void EncodeSectionNames(std::span<const TByteString> names, std::vector<uint8_t>& out)
{
    AppendVarint(out, int64_t(names.size()));
    TByteString previous;
    TByteString generated;
    int64_t run = 0;
    auto flush = [&] {
        // A run of zero must not be written, because the pair 0, 0 stands for an empty name.
        if (run == 0)
            return;
        out.push_back(0);
        AppendVarint(out, run);
        run = 0;
    };
    for (const TByteString& name : names) {
        // The bytes must match exactly: "Slide02" after "Slide01" is written in full, as the
        // generated name is "Slide2".
        if (!previous.IsEmpty() && NextNumberedName(previous, generated) &&
            generated.SameBytes(name) && run < kMaxVarint32Value) {
            ++run;
        } else {
            // The pending run belongs before this name, so it has to go out first to keep the
            // order.
            flush();
            if (name.IsEmpty()) {
                out.push_back(0);
                out.push_back(0);
            } else {
                AppendVarint(out, name.Length());
                out.insert(out.end(), name.Data(), name.Data() + name.Length());
            }
        }
        previous = name;
    }
    flush();
}

// Reverses EncodeSectionNames. NeedMore means the bytes end too early, so a caller can retry from
// the start with a longer span; consumed is set only with Done, and names may be partly filled
// otherwise.
TNameListResult DecodeSectionNames(std::span<const uint8_t> bytes, int32_t maxCount,
                                   std::vector<TByteString>& names, int32_t& consumed)
{
    names.clear();
    const uint8_t* b = bytes.data();
    const int32_t limit = int32_t(std::min<size_t>(bytes.size(), size_t(INT32_MAX)));
    int32_t pos = 0;
    int32_t count = 0;
    auto more = [&](int32_t need) { return limit - pos < need; };
    if (!DecodeVarint32(b, pos, limit, count))
        return limit - pos < kMaxVarint32Bytes ? TNameListResult::NeedMore
                                                : TNameListResult::Damaged;
    // Checked before the reserve, so a damaged count cannot ask for memory beyond maxCount names.
    if (count > maxCount)
        return TNameListResult::Damaged;
    names.reserve(size_t(count));
    while (int32_t(names.size()) < count) {
        int32_t length = 0;
        if (!DecodeVarint32(b, pos, limit, length))
            return limit - pos < kMaxVarint32Bytes ? TNameListResult::NeedMore
                                                    : TNameListResult::Damaged;
        if (length > 0) {
            if (more(length))
                return TNameListResult::NeedMore;
            TByteString name;
            name.SetBuffer(b + pos, length);
            names.push_back(std::move(name));
            pos += length;
            continue;
        }
        int32_t run = 0;
        if (!DecodeVarint32(b, pos, limit, run))
            return limit - pos < kMaxVarint32Bytes ? TNameListResult::NeedMore
                                                    : TNameListResult::Damaged;
        if (run == 0) {
            names.emplace_back();  // 0x00 0x00: an empty name
            continue;
        }
        // A run needs a name to count from and must not exceed the names still due.
        if (names.empty() || run > count - int32_t(names.size()))
            return TNameListResult::Damaged;
        for (int32_t k = 0; k < run; ++k) {
            TByteString next;
            // Each generated name is the base of the next, so a run of 2 after "Slide1" gives
            // "Slide2" and "Slide3".
            if (!NextNumberedName(names.back(), next))
                return TNameListResult::Damaged;
            names.push_back(std::move(next));
        }
    }
    consumed = pos;
    return TNameListResult::Done;
}

}  // namespace kov
