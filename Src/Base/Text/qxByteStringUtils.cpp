// qxByteStringUtils - code points of UTF-8 bytes, their comparison and hash, and a sort
// driven by callbacks.
#include "qxByteStringUtils.h"
#include "qxCaseFolding.h"
#include <algorithm>
#include <cstring>
#include <string_view>

namespace kov {

namespace {

// data[pos, end) cut to the data: the bytes up to end, and pos within them.
std::span<const uint8_t> ByteRangeOf(std::span<const uint8_t> data, int32_t& pos, int32_t end)
{
    // The clamp runs in 64 bits and also turns a negative end into an empty range. pos is
    // corrected in the caller's own variable but may still lie beyond the returned bytes, so
    // callers must test it against the size before reading. With 5 bytes, pos -2 and end 9 give
    // pos 0 and all 5 bytes.
    const int64_t e = std::clamp<int64_t>(end, 0, int64_t(data.size()));
    if (pos < 0)
        pos = 0;
    return data.first(size_t(e));
}

std::u16string_view ByteUnitPart(const UnicodeString& s, int32_t start, int32_t count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || size_t(start) > s.size())
        return {};
    // count is compared with what is left after first, so no start + count sum can overflow. For
    // "abcdef", start 5 and count 10 give "ef".
    const size_t first = size_t(start) - 1;
    return std::u16string_view(s).substr(first, std::min(size_t(count), s.size() - first));
}

// One unsigned compare tests both bounds: a value below 'A' wraps to a huge number, so '@' gives
// 0xFFFFFFFF and stays as it is.
inline uint32_t ByteAsciiLower(uint32_t c) { return c - 'A' < 26 ? c + 32 : c; }

// The next code point of a UTF-8 side as comparisons see it: an invalid sequence, one that ran
// past the side's end or a value beyond U+10FFFF count as -1.
inline int32_t ByteNextUTF8(std::span<const uint8_t> side, int32_t& pos)
{
    // pos must lie inside side; the callers' loop conditions see to that.
    const uint8_t b = side[size_t(pos)];
    if (b < 0x80) {
        ++pos;
        return b;
    }
    const uint32_t cp = DecodeUTF8Char(side, pos);
    return cp > 0x10FFFF ? -1 : int32_t(cp);
}

inline int32_t ByteNextUnicode(std::u16string_view s, size_t& i)
{
    const uint32_t u = s[i++];
    // A surrogate without its partner, or one cut off by the end of the part, is returned as its
    // own value rather than as an error.
    if ((u & 0xFC00) == 0xD800 && i < s.size() && (s[i] & 0xFC00) == 0xDC00)
        return int32_t(0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00));
    return int32_t(u);
}

inline int32_t ByteFold(int32_t cp)
{
    // The -1 of an invalid sequence must bypass the folding, where the cast would make it
    // 0xFFFFFFFF, far outside the code point range.
    if (cp < 0)
        return cp;
    return cp < 0x80 ? int32_t(ByteAsciiLower(uint32_t(cp))) : int32_t(FoldCodePoint(uint32_t(cp)));
}

// Eight bytes at p and q, equal and all ASCII: both sides may step over them whole.
inline bool ByteSameAscii8(const uint8_t* p, const uint8_t* q)
{
    uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    // Equality alone is not enough: eight equal bytes could end inside a multi-byte sequence, and
    // the next decode would then start on a continuation byte. All-ASCII blocks end on a character
    // boundary.
    return x == y && (x & 0x8080808080808080ull) == 0;
}

template <bool Fold>
int32_t ByteCompareUTF8(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t aPos,
                        int32_t aEnd, int32_t bPos, int32_t bEnd)
{
    const std::span<const uint8_t> sa = ByteRangeOf(a, aPos, aEnd);
    const std::span<const uint8_t> sb = ByteRangeOf(b, bPos, bEnd);
    const int32_t na = int32_t(sa.size()), nb = int32_t(sb.size());
    while (aPos < na && bPos < nb) {
        if (aPos + 8 <= na && bPos + 8 <= nb && ByteSameAscii8(&sa[size_t(aPos)], &sb[size_t(bPos)])) {
            aPos += 8;
            bPos += 8;
            continue;
        }
        int32_t ca = ByteNextUTF8(sa, aPos);
        int32_t cb = ByteNextUTF8(sb, bPos);
        // Code points are compared, not bytes, so two different invalid sequences count as equal
        // here and the walk goes on, even when they differ in length.
        if (ca == cb)
            continue;
        if constexpr (Fold) {
            ca = ByteFold(ca);
            cb = ByteFold(cb);
            if (ca == cb)
                continue;
        }
        // Both values lie between -1 and 0x10FFFF, so the difference cannot overflow.
        return ca - cb;
    }
    return aPos < na ? 1 : bPos < nb ? -1 : 0;
}

template <bool Fold>
int32_t ByteCompareUTF8Unicode(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                               std::u16string_view sb)
{
    const std::span<const uint8_t> sa = ByteRangeOf(a, aPos, aEnd);
    const int32_t na = int32_t(sa.size());
    size_t i = 0;
    while (aPos < na && i < sb.size()) {
        // Each side advances by its own width: U+20AC takes three bytes here and one unit in sb.
        // That is why this loop has no eight-byte shortcut.
        int32_t ca = ByteNextUTF8(sa, aPos);
        int32_t cb = ByteNextUnicode(sb, i);
        if (ca == cb)
            continue;
        if constexpr (Fold) {
            ca = ByteFold(ca);
            cb = ByteFold(cb);
            if (ca == cb)
                continue;
        }
        return ca - cb;
    }
    return aPos < na ? 1 : i < sb.size() ? -1 : 0;
}

// Every code point of the range, folded or not, through HashCodePoint.
template <bool Fold>
uint32_t ByteHashUTF8(std::span<const uint8_t> data, int32_t pos, int32_t end)
{
    const std::span<const uint8_t> s = ByteRangeOf(data, pos, end);
    const int32_t n = int32_t(s.size());
    uint32_t h = 0;
    while (pos < n) {
        const uint8_t b = s[size_t(pos)];
        if (b < 0x80) {
            // Gives the same result as HashCodePoint for a value below 0x80, without the decoding.
            h = HashStep(h, uint8_t(Fold ? ByteAsciiLower(b) : b));
            ++pos;
            continue;
        }
        uint32_t cp = DecodeUTF8Char(s, pos);
        // Values above U+10FFFF, the invalid marker among them, skip the folding; HashCodePoint
        // then returns h unchanged for them.
        if (Fold && cp <= 0x10FFFF)
            cp = FoldCodePoint(cp);
        h = HashCodePoint(h, cp);
    }
    return h;
}

}  // namespace

int32_t IntToBuffer(int32_t value, std::span<uint8_t> buffer, int32_t pos, int32_t limit)
{
    if (pos < 0)
        pos = 0;
    char text[12];
    int32_t len = 0;
    // Negating in unsigned arithmetic is defined even for -2147483648, whose positive value does
    // not fit int32_t. Its 11 characters still fit in text.
    uint32_t v = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        // Digits are produced lowest first and stored from the right end, so the text needs no
        // reversing. The do loop runs at least once, which writes "0" for zero.
        text[11 - len++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0)
        text[11 - len++] = '-';
    // The sum below is taken in 64 bits so a large pos cannot wrap. For -42 at pos 8 with limit
    // 10, 8 + 3 passes 10 and the result is -3.
    const int64_t end = std::min<int64_t>(limit, int64_t(buffer.size()));
    if (int64_t(pos) + len > end)
        return -len;
    std::memcpy(buffer.data() + pos, text + 12 - len, size_t(len));
    return len;
}

uint32_t DecodeUTF8Char(std::span<const uint8_t> data, int32_t& pos)
{
    const int64_t size = int64_t(data.size());
    const int64_t s = pos;
    // pos is left unmoved here, so a loop has to end on its own position test and not count on
    // progress.
    if (s < 0 || s >= size)
        return kInvalidCodePoint;
    const uint8_t b = data[size_t(s)];
    pos = int32_t(s + 1);
    if (b < 0x80)
        return b;
    if (b < 0xC0 || b >= 0xFE) {
        // The continuation bytes that follow are swallowed too, so the whole run counts as one
        // invalid sequence: 80 80 41 gives one invalid result with pos on the 41.
        while (pos < size && (data[size_t(pos)] & 0xC0) == 0x80)
            ++pos;
        return kInvalidCodePoint;
    }
    // the sequence at q of length len with its payload; false when cut or broken
    const auto decode = [&](int64_t q, int32_t& at, uint32_t& value) -> int {
        const uint8_t lead = data[size_t(q)];
        int len;
        if (lead < 0xE0) {
            len = 2;
            value = lead ^ 0xC0;
        } else if (lead < 0xF0) {
            len = 3;
            value = lead ^ 0xE0;
        } else if (lead < 0xF8) {
            len = 4;
            value = lead ^ 0xF0;
        } else if (lead < 0xFC) {
            len = 5;
            value = lead ^ 0xF8;
        } else {
            len = 6;
            value = lead ^ 0xFC;
        }
        // The length is checked before the continuation bytes. A sequence cut by the end leaves at
        // beyond the data: E2 82 as the last two of two bytes gives 3. Callers must therefore test
        // pos < size, not pos != size.
        if (q + len > size) {
            at = int32_t(q + len);
            return -len;
        }
        at = int32_t(q + 1);
        for (int k = 1; k < len; ++k) {
            const uint8_t c = data[size_t(q + k)];
            if ((c & 0xC0) != 0x80)
                return -len;  // at stays on the byte that broke it
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            value = (value << 6) | (c & 0x3F);
            ++at;
        }
        return len;
    };
    uint32_t value = 0;
    int32_t at = 0;
    const int len = decode(s, at, value);
    pos = at;
    if (len < 0)
        return kInvalidCodePoint;
    // Just the high surrogates go on to look for a partner; a low surrogate standing alone is
    // returned as its own value.
    if (value < 0xD800 || value > 0xDBFF)
        return value;
    // A character beyond the BMP stored as two sequences: join the low surrogate that follows.
    const int64_t next = s + len;
    if (next < size && data[size_t(next)] >= 0xE0 && data[size_t(next)] <= 0xFD) {
        uint32_t low = 0;
        int32_t lowAt = 0;
        // If the second sequence is broken or no low surrogate, pos stays behind the first one and
        // the next call decodes the second by itself. ED A0 BD ED B8 80 holds D83D and DE00 and
        // gives 0x1F600.
        if (decode(next, lowAt, low) > 0 && low >= 0xDC00 && low <= 0xDFFF) {
            pos = lowAt;
            return 0x10000 + ((value & 0x3FF) << 10) + (low & 0x3FF);
        }
    }
    pos = int32_t(next);
    return value;
}

int32_t CompareUTF8(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t aPos,
                    int32_t aEnd, int32_t bPos, int32_t bEnd)
{
    return ByteCompareUTF8<false>(a, b, aPos, aEnd, bPos, bEnd);
}

int32_t CompareUTF8Text(std::span<const uint8_t> a, std::span<const uint8_t> b, int32_t aPos,
                        int32_t aEnd, int32_t bPos, int32_t bEnd)
{
    return ByteCompareUTF8<true>(a, b, aPos, aEnd, bPos, bEnd);
}

int32_t CompareUTF8Unicode(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                           const UnicodeString& s, int32_t start, int32_t count)
{
    return ByteCompareUTF8Unicode<false>(a, aPos, aEnd, ByteUnitPart(s, start, count));
}

int32_t CompareUTF8UnicodeText(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                               const UnicodeString& s, int32_t start, int32_t count)
{
    return ByteCompareUTF8Unicode<true>(a, aPos, aEnd, ByteUnitPart(s, start, count));
}

int32_t CompareUTF8UnicodeText(std::span<const uint8_t> a, int32_t aPos, int32_t aEnd,
                               std::u16string_view s)
{
    return ByteCompareUTF8Unicode<true>(a, aPos, aEnd, s);
}

uint32_t HashBytes(uint32_t seed, std::span<const uint8_t> data, int32_t pos, int32_t end)
{
    const std::span<const uint8_t> s = ByteRangeOf(data, pos, end);
    uint32_t h = seed;
    // The cast relies on ByteRangeOf having raised a negative pos to 0. An empty range returns the
    // seed.
    for (size_t i = size_t(pos); i < s.size(); ++i)
        h = HashStep(h, s[i]);
    return h;
}

uint32_t HashCodePoint(uint32_t h, uint32_t c)
{
    if (c < 0x80)
        return HashStep(h, uint8_t(c));
    if (c < 0x800) {
        h = HashStep(h, uint8_t(0xC0 | (c >> 6)));
        return HashStep(h, uint8_t(0x80 | (c & 0x3F)));
    }
    if (c <= 0xFFFF) {
        h = HashStep(h, uint8_t(0xE0 | (c >> 12)));
        h = HashStep(h, uint8_t(0x80 | ((c >> 6) & 0x3F)));
        return HashStep(h, uint8_t(0x80 | (c & 0x3F)));
    }
    if (c <= 0x10FFFF) {
        // The recursion is one level deep, since both halves take the three-byte branch. U+1F600
        // is hashed as D83D and DE00, six bytes. The low half can use c directly because
        // subtracting 0x10000 leaves the lowest ten bits alone.
        h = HashCodePoint(h, 0xD800 | ((c - 0x10000) >> 10));
        return HashCodePoint(h, 0xDC00 | (c & 0x3FF));
    }
    return h;
}

uint32_t HashUTF8(std::span<const uint8_t> data, int32_t pos, int32_t end)
{
    return ByteHashUTF8<false>(data, pos, end);
}

uint32_t HashUTF8Text(std::span<const uint8_t> data, int32_t pos, int32_t end)
{
    return ByteHashUTF8<true>(data, pos, end);
}

uint32_t HashUnicode(const UnicodeString& s, int32_t start, int32_t count)
{
    uint32_t h = 0;
    // Surrogate pairs need no joining here: hashing the halves one after the other is what
    // HashCodePoint does with the joined character.
    for (const char16_t u : ByteUnitPart(s, start, count))
        h = HashCodePoint(h, u);
    return h;
}

uint32_t HashUnicodeTextPart(const UnicodeString& s, int32_t start, int32_t count)
{
    return HashUnicodeText(ByteUnitPart(s, start, count));
}

uint32_t HashUnicodeText(std::u16string_view part)
{
    uint32_t h = 0;
    size_t i = 0;
    while (i < part.size()) {
        const uint32_t u = part[i];
        if (u < 0x80) {
            h = HashStep(h, uint8_t(ByteAsciiLower(u)));
            ++i;
            continue;
        }
        // The pair must be joined before folding, which works on whole code points; HashCodePoint
        // splits the result again. ByteNextUnicode also moves i on.
        h = HashCodePoint(h, FoldCodePoint(uint32_t(ByteNextUnicode(part, i))));
    }
    return h;
}

void SelectionSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi)
{
    while (hi > lo) {
        // Each round brings the largest item of lo..hi to hi and then shrinks the range from the
        // top. An empty or one-item range does nothing.
        int32_t candidate = hi;
        for (int32_t i = lo; i < hi; ++i)
            if (cb.Compare(candidate, i) < 0)
                candidate = i;
        if (candidate != hi)
            cb.Swap(candidate, hi);
        --hi;
    }
}

void HeapSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi)
{
    const auto siftDown = [&](int64_t n, int64_t last) {
        for (;;) {
            // Heap children, with the root at lo instead of 0: for lo 10, item 10 has children 11
            // and 12, item 11 has 13 and 14. The 64-bit type keeps the doubling from overflowing.
            int64_t c = 2 * n - lo + 1;
            if (c > last)
                return;
            if (c < last && cb.Compare(int32_t(c), int32_t(c + 1)) < 0)
                ++c;
            if (cb.Compare(int32_t(n), int32_t(c)) >= 0)
                return;
            cb.Swap(int32_t(n), int32_t(c));
            n = c;
        }
    };
    if (hi <= lo)
        return;
    // Starts at the last item that has a child and works back to the root, so both subtrees are
    // already heaps when their parent is sifted. n is signed and 64 bits wide so that it can step
    // below lo and end the loop.
    for (int64_t n = lo + (int64_t(hi) - lo - 1) / 2; n >= lo; --n)
        siftDown(n, hi);
    while (hi > lo) {
        // The root is the largest item left; it moves to its final place and the heap shrinks
        // before the new root is sifted down.
        cb.Swap(lo, hi);
        --hi;
        siftDown(lo, hi);
    }
}

void QuickSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi, int32_t depthLimit)
{
    while (lo < hi) {
        int32_t p = lo + (hi - lo) / 2;
        int32_t i = lo, j = hi;
        do {
            // Compare must give 0 for an item against itself, or the scan would run past the
            // pivot.
            while (cb.Compare(i, p) < 0)
                ++i;
            while (cb.Compare(j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    cb.Swap(i, j);
                    // the pivot is followed by its index, never copied
                    if (p == i)
                        p = j;
                    else if (p == j)
                        p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // The left part lo..j is finished by a call and the right part by the outer loop, so
        // depthLimit counts nested calls and not rounds of this loop. j may be below lo, which the
        // selection sort accepts.
        if (j - lo < 16)
            SelectionSortByCallbacks(cb, lo, j);
        else if (depthLimit > 0)
            QuickSortByCallbacks(cb, lo, j, depthLimit - 1);
        else
            HeapSortByCallbacks(cb, lo, j);
        // An item left between j and i equals the pivot and is already in place.
        lo = i;
    }
}

void SortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi)
{
    if (hi - lo < 16)
        SelectionSortByCallbacks(cb, lo, hi);
    else
        QuickSortByCallbacks(cb, lo, hi, 32);
}

int32_t ShakerSortByCallbacks(const TSortCallbacks& cb, int32_t lo, int32_t hi)
{
    // low is the upper index of the first pair still to check, and last remembers where the latest
    // swap happened. Sorted input makes no swap, so last stays at hi and the loop ends after one
    // downward pass.
    int32_t low = lo + 1, last = hi, swaps = 0;
    while (hi >= low) {
        for (int32_t k = hi; k >= low; --k) {
            // The strict test leaves equal items in their order; with >= the sort would lose its
            // stability and could swap equal neighbours for nothing.
            if (cb.Compare(k - 1, k) > 0) {
                cb.Swap(k - 1, k);
                last = k;
                ++swaps;
            }
        }
        // Pairs below the last swap were found in order, so both ends shrink to the swap position
        // and not by just one. For 2, 1, 3 the downward pass swaps at 1, low becomes 2, the upward
        // pass finds nothing, hi drops to 0 and the result is 1.
        low = last + 1;
        for (int32_t k = last; k <= hi - 1; ++k) {
            if (cb.Compare(k, k + 1) > 0) {
                cb.Swap(k, k + 1);
                last = k + 1;
                ++swaps;
            }
        }
        hi = last - 1;
    }
    return swaps;
}

}  // namespace kov
