// qxUnicodeConverter - the lenient UTF-8 decoder of the text scanners.
#include "qxUnicodeConverter.h"
#include "qyExceptions.h"

namespace kov {

namespace {

// Bytes of the sequence a first byte starts, 0 for a byte that cannot start one.
inline int32_t UCSequenceLength(uint8_t b)
{
    if (b < 0x80)
        return 1;
    if (b < 0xC0)
        return 0;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    return 0;
}

}  // namespace

void CodePointToSurrogates(uint32_t codePoint, char16_t& high, char16_t& low)
{
    KOV_ASSERT_MSG(codePoint >= 0x10000 && codePoint <= 0x10FFFF,
                   "Illegal char range for surrogates");
    const uint32_t v = codePoint - 0x10000;
    high = char16_t(0xD800 | (v >> 10));
    low = char16_t(0xDC00 | (v & 0x3FF));
}

bool DecodeUTF8Part(std::span<const uint8_t> data, int32_t& pos, int32_t end, UnicodeString& s)
{
    const int32_t size = int32_t(data.size());
    if (end > size)
        end = size;
    if (pos < 0)
        pos = 0;
    // First pass: how many units the whole sequences hold, and where they stop.
    int32_t units = 0;
    int32_t stop = pos;
    bool ok = true;
    while (stop < end) {
        const int32_t len = UCSequenceLength(data[stop]);
        if (len == 0) {
            ok = false;
            break;
        }
        if (stop + len > end)
            break;
        units += len == 4 ? 2 : 1;
        stop += len;
    }
    s.resize(size_t(units));
    // Second pass: the values.
    char16_t* out = s.data();
    int32_t n = 0;
    int32_t p = pos;
    while (p < stop) {
        const uint8_t b = data[p];
        if (b < 0x80) {
            out[n++] = b;
            ++p;
            continue;
        }
        const int32_t len = UCSequenceLength(b);
        uint32_t v = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        for (int32_t i = 1; i < len; ++i) {
            const uint8_t c = data[p + i];
            if (c < 0x80 || c > 0xBF)
                break;  // the value ends early; the sequence is still passed whole
            v = (v << 6) | (c & 0x3F);
        }
        if (v > 0x10FFFF) {
            ok = false;
            break;
        }
        if (v >= 0x10000) {
            CodePointToSurrogates(v, out[n], out[n + 1]);
            n += 2;
        } else {
            out[n++] = char16_t(v);
        }
        p += len;
    }
    s.resize(size_t(n));
    pos = p;
    return ok;
}

}  // namespace kov
