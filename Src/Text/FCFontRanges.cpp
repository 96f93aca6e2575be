// FCFontRanges - font coverage from fontconfig, ABC widths and the installed families.
#include "FCFontRanges.h"
#include "FTFaces.h"
#include "qxStrings.h"
#include "qyExceptions.h"
#include <fontconfig/fontconfig.h>
#include <algorithm>
#include <mutex>

namespace kov {

namespace fcranges {

// Character coverage is a table of pages, each a bit set for 256 code points, and a missing page
// means that none of them is covered. GetFontconfigCoverage walks the character set of a resolved
// face and hands its runs to AddRange, which creates pages on demand; Contains then looks up
// single code points. Pages added whole point to one shared full page, which must not be written
// to. The remaining functions fill in ABC widths through a sized face and list the installed
// families without duplicates.
TBitSet::TBitSet(bool full)
{
    if (full)
        std::fill(std::begin(FBits), std::end(FBits), uint8_t(0xFF));
}

bool TBitSet::GetBit(int32_t index) const
{
    // The mask keeps any index inside the table. Index 77 is bit 5 of byte 9.
    return (FBits[(index >> 3) & 31] >> (index & 7)) & 1;
}

void TBitSet::SetBits(int32_t low, int32_t high)
{
    for (int32_t i = std::max(low, 0); i <= std::min(high, 255); ++i)
        FBits[i >> 3] = uint8_t(FBits[i >> 3] | (1 << (i & 7)));
}

TFullBitSet* SharedFullPage()
{
    // The language runs this initializer once, even when several threads arrive together.
    static TFullBitSet* page = [] {
        TUnlistedObjects off;  // a table of the whole run, not a leak
        return New<TFullBitSet>().Detach();
    }();
    return page;
}

}  // namespace fcranges

void TFontUnicodeChars::Dispose()
{
    FPages.clear();
    TRefObject::Dispose();
}

void TFontUnicodeChars::AddRange(uint32_t first, uint32_t last)
{
    if (last < first || first > 0x10FFFF)
        return;
    // Besides dropping code points beyond Unicode, the limit bounds the growth of the page table
    // below.
    last = std::min<uint32_t>(last, 0x10FFFF);
    for (uint32_t p = first >> 8; p <= last >> 8; ++p) {
        // Only the first and last page can be partial: 0x1F0 .. 0x310 sets bits 240 .. 255 of page
        // 1, all of page 2 and bits 0 .. 16 of page 3.
        const int32_t low = p == first >> 8 ? int32_t(first & 255) : 0;
        const int32_t high = p == last >> 8 ? int32_t(last & 255) : 255;
        if (p >= FPages.size()) {
            size_t n = FPages.empty() ? 4 : FPages.size();
            while (n <= p)
                n *= 2;
            FPages.resize(n);
        }
        TRef<fcranges::TBitSet>& slot = FPages[p];
        if (!slot) {
            if (low == 0 && high == 255) {
                slot = TRef<fcranges::TBitSet>::Share(fcranges::SharedFullPage());
                continue;
            }
            slot = New<fcranges::TBitSet>();
        }
        // The full page already has every bit and may serve other tables too, so it is left alone.
        if (dynamic_cast<fcranges::TFullBitSet*>(slot.Get()))
            continue;
        slot->SetBits(low, high);
    }
}

bool TFontUnicodeChars::Contains(uint32_t codePoint) const
{
    const uint32_t p = codePoint >> 8;
    if (p >= FPages.size() || !FPages[p])
        return false;
    return FPages[p]->GetBit(int32_t(codePoint & 255));
}

bool GetFontconfigCoverage(const TFontParams& font, TFontUnicodeChars* chars,
                           uint16_t defaultChar, uint16_t defaultGlyph)
{
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(font.FontName, font.Style);
    if (!f || !f->Charset || !chars)
        return false;
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(f->Charset, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(f->Charset, map, &next)) {
        bool full = true;
        for (FcChar32 w : map)
            full = full && w == 0xFFFFFFFFu;
        if (full) {
            chars->AddRange(base, base + 255);
            continue;
        }
        // Runs of set bits become ranges.
        int32_t runStart = -1;
        // The extra step at 256 counts as unset and closes a run that reaches bit 255.
        for (int32_t i = 0; i <= 256; ++i) {
            const bool set = i < 256 && ((map[i >> 5] >> (i & 31)) & 1);
            if (set && runStart < 0)
                runStart = i;
            if (!set && runStart >= 0) {
                chars->AddRange(base + uint32_t(runStart), base + uint32_t(i - 1));
                runStart = -1;
            }
        }
    }
    return true;
}

bool IsDirectWriteUsable()
{
    return false;
}

bool GetGlyphABCWidths(const TFontParams& font, std::span<const TGlyphID> glyphs, int32_t start,
                       int32_t count, TABCWidths* out)
{
    // The sum is formed in size_t, where two large int32_t values can't overflow. out needs room
    // for count entries; it stays untouched when no face is found.
    KOV_ASSERT(count >= 0 && start >= 0 && size_t(start) + size_t(count) <= glyphs.size());
    const int32_t dpi = ftfaces::ScreenDpi();
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(font.FontName, font.Style);
    ftfaces::TSizedFace* face =
        ftfaces::AcquireFace(f, ftfaces::PointsToPixels(ftfaces::UsableFontSize(font.Size, dpi), dpi));
    if (!face)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        const ftfaces::TGlyphABC abc = ftfaces::GlyphABC(face, glyphs[size_t(start + i)]);
        out[i] = {abc.A, abc.B, abc.C};
    }
    return true;
}

void GetInstalledFamilies(TStringList* list, bool useFamilyNames)
{
    KOV_ASSERT(list);
    auto names = New<TStringList>();
    for (const ftfaces::TFamilyEntry& e : ftfaces::InstalledFamilies())
        names->Add(e.Name);
    // Sorting brings equal names together, which the comparison with the previous name depends on.
    names->SetSorted(true);
    for (int32_t i = 0; i < names->GetCount(); ++i)
        if (i == 0 || names->GetString(i) != names->GetString(i - 1))
            list->Add(names->GetString(i));
}

}  // namespace kov
