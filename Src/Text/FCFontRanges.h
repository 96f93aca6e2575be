// FCFontRanges - which code points a font covers, glyph ABC widths, and the installed
// families, from fontconfig and FreeType.
//
// Coverage is kept as a sparse set of 256-code-point pages per font (TFontUnicodeChars); a page
// a font covers completely is one shared full page. The sets are filled from the face's
// fontconfig character set. Any thread may call the functions; a TFontUnicodeChars is filled
// by one thread and then only read.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxTextElementEx.h"
#include <cstdint>
#include <span>
#include <vector>

namespace kov {

class TStringList;

namespace fcranges {

// One page of 256 code points. A page made by the plain constructor starts empty.
class TBitSet : public TRefObject {
public:
    TBitSet() = default;
    // All 256 bits set.
    explicit TBitSet(bool full);
    virtual bool GetBit(int32_t index) const;
    void SetBits(int32_t low, int32_t high);

private:
    uint8_t FBits[32] = {};
};

// Answers true for every index; one shared instance stands for every full page.
class TFullBitSet : public TBitSet {
public:
    TFullBitSet() : TBitSet(true) {}
    bool GetBit(int32_t) const override { return true; }
};

// The shared full page (made on first use, kept for the run).
TFullBitSet* SharedFullPage();

}  // namespace fcranges

class TFontUnicodeChars : public TRefObject {
public:
    void Dispose() override;
    // Marks first .. last, both included.
    void AddRange(uint32_t first, uint32_t last);
    bool Contains(uint32_t codePoint) const;
    int32_t PageCount() const { return int32_t(FPages.size()); }
    const fcranges::TBitSet* Page(int32_t index) const { return FPages[size_t(index)].Get(); }

private:
    std::vector<TRef<fcranges::TBitSet>> FPages;  // index = code point shr 8
};

// Fills chars with what font's face (by name and style) covers; false when no face was found.
// defaultChar and defaultGlyph are not read. The substitution's coverage.
bool GetFontconfigCoverage(const TFontParams& font, TFontUnicodeChars* chars,
                           uint16_t defaultChar, uint16_t defaultGlyph);

// There is no DirectWrite here: always false.
bool IsDirectWriteUsable();

struct TABCWidths {
    int32_t A = 0, B = 0, C = 0;
};
// The ABC widths of count glyphs from start of glyphs, in font, into out (count entries).
// start must lie inside glyphs and count must fit (assertion). False when the face is missing.
bool GetGlyphABCWidths(const TFontParams& font, std::span<const TGlyphID> glyphs, int32_t start,
                       int32_t count, TABCWidths* out);

// Appends the installed family names to list, sorted and each once. With useFamilyNames the
// family names; without, every name a font carries.
void GetInstalledFamilies(TStringList* list, bool useFamilyNames);

}  // namespace kov
