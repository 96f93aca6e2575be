// qxCaseFolding - Unicode case folding, and comparing text without regard to case.
#include "qxCaseFolding.h"
#include "qxCaseFoldingData.h"
#include "qyExceptions.h"
#include <algorithm>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kov {

TCharPage* CharPages[kCharPageCount];

namespace {

TCharPage* gFirstCharPage = nullptr;  // the list of all pages, newest first

TCharPage* FoldingPageFor(uint32_t codePoint)
{
    KOV_ASSERT(codePoint <= 0x10FFFF);
    const int32_t index = int32_t(codePoint >> 8);
    TCharPage*& slot = CharPages[index];
    if (!slot) {
        TCharPage* page = New<TCharPage>().Detach();
        page->PageIndex = index;
        page->HighBits = codePoint & 0xFF0000;
        for (uint32_t i = 0; i < 256; ++i)
            page->Map[i] = uint16_t(((uint32_t(index) << 8) | i) & 0xFFFF);
        page->NextPage = gFirstCharPage;
        gFirstCharPage = page;
        slot = page;
    }
    return slot;
}

void FoldingSetMulti(TCharPage* page, uint32_t codePoint, const char16_t* text)
{
    if (page->Multi.empty()) {  // the foldings come in ascending order: the first is the base
        page->MultiBase = int32_t(codePoint);
        page->Multi.resize(256 - (codePoint & 0xFF));
    }
    const int64_t slot = int64_t(codePoint) - page->MultiBase;
    KOV_ASSERT(slot >= 0 && slot < int64_t(page->Multi.size()));
    page->Multi[size_t(slot)] = text;
    page->MultiCount = std::max(page->MultiCount, int32_t(slot) + 1);
}

std::u16string_view FoldingPart(const UnicodeString& s, int32_t start, int32_t count)
{
    if (start < 1)
        start = 1;
    if (count <= 0 || size_t(start) > s.size())
        return {};
    const size_t first = size_t(start) - 1;
    return std::u16string_view(s).substr(first, std::min(size_t(count), s.size() - first));
}

inline bool FoldingIsHigh(uint32_t u) { return (u & 0xFC00) == 0xD800; }
inline bool FoldingIsLow(uint32_t u) { return (u & 0xFC00) == 0xDC00; }
inline uint32_t FoldingAsciiLower(uint32_t u) { return u - 'A' < 26 ? u + 32 : u; }

// The code point at i of s[0, n), joining a surrogate pair that lies wholly inside; i moves on.
inline uint32_t FoldingTake(const char16_t* s, size_t& i, size_t n)
{
    const uint32_t u = s[i++];
    if (FoldingIsHigh(u) && i < n && FoldingIsLow(s[i]))
        return 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
    return u;
}

inline void FoldingPutPair(char16_t* out, uint32_t cp)
{
    KOV_ASSERT_MSG(cp <= 0x10FFFF, "Illegal char range for surrogates");
    cp -= 0x10000;
    out[0] = char16_t(0xD800 | (cp >> 10));
    out[1] = char16_t(0xDC00 | (cp & 0x3FF));
}

#if defined(__SSE2__)
// Eight ASCII units (none may be 0x80 or above) with A-Z made a-z.
inline __m128i FoldingLower8(__m128i v)
{
    // 'A' <= v <= 'Z' as a signed compare; the lanes are below 0x80
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('A' - 1)),
                                        _mm_cmplt_epi16(v, _mm_set1_epi16('Z' + 1)));
    return _mm_add_epi16(v, _mm_and_si128(upper, _mm_set1_epi16(32)));
}
inline bool FoldingAllAscii8(__m128i v)
{
    return _mm_movemask_epi8(
               _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80))),
                               _mm_setzero_si128())) == 0xFFFF;
}
#endif

// Folds the n units at p in place (simple folding keeps the length).
void FoldingFoldInPlace(char16_t* p, size_t n)
{
    size_t i = 0;
    size_t plainUntil = 0;  // the unit-by-unit loop's turn up to here
    while (i < n) {
#if defined(__SSE2__)
        // 8 units at a time: ASCII letters lowered together, other units (no surrogates in
        // the block) folded one by one; blocks with surrogates go unit by unit.
        while (i >= plainUntil && i + 8 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), FoldingLower8(v));
            const __m128i ascii = _mm_cmpeq_epi16(
                _mm_and_si128(v, _mm_set1_epi16(int16_t(0xFF80))), _mm_setzero_si128());
            const unsigned other = ~unsigned(_mm_movemask_epi8(ascii)) & 0xFFFF;
            if (other == 0) {
                i += 8;
                continue;
            }
            const __m128i surrogates =
                _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(int16_t(0xF800))),
                                _mm_set1_epi16(int16_t(0xD800)));
            if (_mm_movemask_epi8(surrogates) != 0) {
                plainUntil = i + 8;  // the ASCII lanes are done; folding them again is harmless
                break;
            }
            for (unsigned m = other; m != 0; m &= m - 1) {
                const size_t k = i + size_t(__builtin_ctz(m)) / 2;
                m &= m - 1;  // the lane's second bit
                p[k] = char16_t(FoldCodePoint(p[k]));
            }
            i += 8;
        }
        if (i == n)
            break;
#endif
        const uint32_t u = p[i];
        if (u < 0x80) {
            p[i++] = char16_t(FoldingAsciiLower(u));
            continue;
        }
        const size_t at = i;
        const uint32_t cp = FoldingTake(p, i, n);
        const uint32_t folded = FoldCodePoint(cp);
        if (cp > 0xFFFF)
            FoldingPutPair(p + at, folded);
        else
            p[at] = char16_t(folded);
    }
}

// Index of the first unit where a and b differ, n when none does.
size_t FoldingMismatch(const char16_t* a, const char16_t* b, size_t n)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(va, vb));
        if (mask != 0xFFFF)
            return i + size_t(__builtin_ctz(~unsigned(mask))) / 2;
    }
#endif
    for (; i < n; ++i)
        if (a[i] != b[i])
            return i;
    return n;
}

int32_t FoldingCompareViews(std::u16string_view a, std::u16string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    const char16_t* pa = a.data();
    const char16_t* pb = b.data();
    size_t i = FoldingMismatch(pa, pb, n);
    if (i < n) {
        if (i > 0 && FoldingIsHigh(pa[i - 1]))
            --i;  // compare the pair whole
        size_t ia = i, ib = i;
        size_t plainUntil = 0;  // the unit-by-unit loop's turn up to here
        while (ia < n && ib < n) {
#if defined(__SSE2__)
            // In step, 8 units at a time: lanes equal once ASCII letters are lowered pass at
            // once, the others are folded one by one. Blocks with surrogates go unit by unit.
            while (ia == ib && ia >= plainUntil && ia + 8 <= n) {
                const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + ia));
                const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + ia));
                const unsigned same = unsigned(
                    _mm_movemask_epi8(_mm_cmpeq_epi16(FoldingLower8(va), FoldingLower8(vb))));
                if (same == 0xFFFF) {
                    // a high surrogate in the last lane stays, to be joined with its low half
                    ia = ib = ia + (FoldingIsHigh(pa[ia + 7]) ? 7 : 8);
                    continue;
                }
                const __m128i kSurrogateBits = _mm_set1_epi16(int16_t(0xF800));
                const __m128i kSurrogate = _mm_set1_epi16(int16_t(0xD800));
                const __m128i surrogates =
                    _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(va, kSurrogateBits), kSurrogate),
                                 _mm_cmpeq_epi16(_mm_and_si128(vb, kSurrogateBits), kSurrogate));
                if (_mm_movemask_epi8(surrogates) != 0) {
                    plainUntil = ia + 8;
                    break;
                }
                for (unsigned differ = ~same & 0xFFFF; differ != 0; differ &= differ - 1) {
                    const size_t k = ia + size_t(__builtin_ctz(differ)) / 2;
                    differ &= differ - 1;  // the lane's second bit
                    const int32_t d = int32_t(FoldCodePoint(pa[k])) - int32_t(FoldCodePoint(pb[k]));
                    if (d != 0)
                        return d;
                }
                ia = ib = ia + 8;
            }
            if (ia >= n || ib >= n)
                break;
#endif
            const uint32_t ua = pa[ia], ub = pb[ib];
            if ((ua | ub) < 0x80) {
                const int32_t d = int32_t(FoldingAsciiLower(ua)) - int32_t(FoldingAsciiLower(ub));
                if (d != 0)
                    return d;
                ++ia;
                ++ib;
                continue;
            }
            const uint32_t ca = FoldingTake(pa, ia, n);
            const uint32_t cb = FoldingTake(pb, ib, n);
            if (ca != cb) {
                const int32_t d = int32_t(FoldCodePoint(ca)) - int32_t(FoldCodePoint(cb));
                if (d != 0)
                    return d;
            }
        }
    }
    return int32_t(int64_t(a.size()) - int64_t(b.size()));
}

}  // namespace

UnicodeString FoldCasePart(const UnicodeString& s, int32_t start, int32_t count)
{
    UnicodeString out(FoldingPart(s, start, count));
    FoldingFoldInPlace(out.data(), out.size());
    return out;
}

UnicodeString FoldCaseFull(const UnicodeString& s, int32_t start, int32_t count)
{
    const std::u16string_view part = FoldingPart(s, start, count);
    UnicodeString out;
    out.reserve(part.size());
    const char16_t* p = part.data();
    const size_t n = part.size();
    size_t i = 0;
    while (i < n) {
        const uint32_t u = p[i];
        if (u < 0x80) {
            out += char16_t(FoldingAsciiLower(u));
            ++i;
            continue;
        }
        const uint32_t cp = FoldingTake(p, i, n);
        if (const TCharPage* page = CharPages[cp >> 8]) {
            const int64_t slot = int64_t(cp) - page->MultiBase;
            if (slot >= 0 && slot < page->MultiCount && !page->Multi[size_t(slot)].empty()) {
                out += page->Multi[size_t(slot)];
                continue;
            }
        }
        const uint32_t folded = FoldCodePoint(cp);
        if (folded > 0xFFFF) {
            char16_t pair[2];
            FoldingPutPair(pair, folded);
            out.append(pair, 2);
        } else {
            out += char16_t(folded);
        }
    }
    return out;
}

bool SameText(const UnicodeString& a, const UnicodeString& b)
{
    return a.size() == b.size() && FoldingCompareViews(a, b) == 0;
}

int32_t CompareTextPart(const UnicodeString& a, const UnicodeString& b, int32_t startA,
                        int32_t startB, int32_t countA, int32_t countB)
{
    return FoldingCompareViews(FoldingPart(a, startA, countA), FoldingPart(b, startB, countB));
}

void InitCaseFoldingModule()
{
    if (gFirstCharPage)
        return;
    // The pages are the runtime's own tables for the whole run and are freed when the module
    // finishes, before the leak report: they are kept off the live-object list.
    TUnlistedObjects unlisted;
    for (int32_t i = 0; i < casedata::kSimpleFoldingCount; ++i) {
        const casedata::TCodeMapping& m = casedata::kSimpleFoldings[i];
        FoldingPageFor(m.Code)->Map[m.Code & 0xFF] = uint16_t(m.Mapped & 0xFFFF);
    }
    for (int32_t i = 0; i < casedata::kFullFoldingCount; ++i) {
        const casedata::TFullFolding& f = casedata::kFullFoldings[i];
        FoldingSetMulti(FoldingPageFor(f.Code), f.Code, f.Text);
    }
}

void FinishCaseFoldingModule()
{
    while (TCharPage* page = gFirstCharPage) {
        gFirstCharPage = page->NextPage;
        CharPages[page->PageIndex] = nullptr;
        Free(page);
    }
}

}  // namespace kov
