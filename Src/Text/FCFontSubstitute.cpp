// FCFontSubstitute - font substitution over fontconfig coverage.
#include "FCFontSubstitute.h"
#include "FCFontRanges.h"
#include "FTFaces.h"
#include "SysObj.h"
#include "TextBidi.h"
#include "qxUnicodeTable.h"
#include "qxCaseFolding.h"
#include <hb.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace kov {

// Cuts text into runs by asking, cluster by cluster, whether a font's coverage holds the
// characters, and passes what is left over down an ordered fallback list. SplitIntoRuns clamps the
// range, installs the handler and hands each stretch of one bidi level to SplitRange, which
// measures with CountCovered, reports through EmitRun and calls itself with the next font for
// uncovered characters. Items are created once per folded family name and keep their coverage and
// last matched size, so later texts reuse them. The private methods take no lock themselves and
// rely on the public caller holding FLock.
TRef<TFontReplacer> FontReplacer;

namespace {

// Coverage does not depend on size: shaping for the coverage check uses one size.
constexpr int32_t kCoverageShapePixels = 32;

// Picks the slot of TFontItem::Coverage: bold adds 1 and italic adds 2, so bold italic gives 3.
// Other style bits are dropped because they must not index past the four slots.
int32_t StyleIndexOf(uint8_t style)
{
    return (style & fsBold ? 1 : 0) | (style & fsItalic ? 2 : 0);
}

UnicodeString FoldName(const UnicodeString& name)
{
    return FoldCasePart(name, 1, int32_t(name.size()));
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

void TFontItem::Dispose()
{
    for (auto& c : Coverage)
        c.Reset();
    TRefObject::Dispose();
}

// Returns 0 when pos or last is out of range, which SplitRange takes as the end of its stretch.
// With "e" and U+0301 at positions 1 and 2, last = 2 gives 2, while last = 1 gives 1.
int32_t ClusterLength(const UnicodeString& text, int32_t pos, int32_t last)
{
    if (last < 1 || pos > last || pos < 1 || pos > int32_t(text.size()))
        return 0;
    last = std::min(last, int32_t(text.size()));
    int32_t len = 1;
    if (IsHigh(text[size_t(pos - 1)]) && pos < last && IsLow(text[size_t(pos)]))
        len = 2;
    int32_t marks = 0;
    // The limit bounds a cluster at 66 units, a pair plus 64 marks. A 65th mark is not lost: it
    // becomes the first unit of the next cluster.
    while (pos + len <= last && marks < kMaxClusterMarks &&
           IsCombiningMark(text[size_t(pos + len - 1)])) {
        ++len;
        ++marks;
    }
    return len;
}

// Works on a lower-cased copy, so the case of the locale name does not matter. "zh_Hant_HK"
// matches "_hk" and gives "zh-tw"; a Chinese name without a Taiwan, Hong Kong, Macau or Hant part,
// such as "zh_SG", gives "zh-cn". The result is a string literal and needs no freeing.
const char* PreferredFallbackLanguage(const char* locale)
{
    if (!locale)
        return nullptr;
    std::string l(locale);
    for (char& c : l)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (l.rfind("zh", 0) == 0) {
        if (l.find("_tw") != std::string::npos || l.find("_hk") != std::string::npos ||
            l.find("_mo") != std::string::npos || l.find("hant") != std::string::npos)
            return "zh-tw";
        return "zh-cn";
    }
    if (l.rfind("ja", 0) == 0)
        return "ja";
    if (l.rfind("ko", 0) == 0)
        return "ko";
    return nullptr;
}

namespace {

// The language's families are added before the sans-serif order, and the first entry of a folded
// name wins. A CJK family that also stands in the order therefore moves to the front instead of
// appearing twice.
std::vector<ftfaces::TFamilyEntry> FallbackEntries(const char* locale)
{
    std::vector<ftfaces::TFamilyEntry> out;
    std::set<UnicodeString> seen;
    auto add = [&](const ftfaces::TFamilyEntry& e) {
        if (seen.insert(FoldName(e.Name)).second)
            out.push_back(e);
    };
    const std::vector<ftfaces::TFamilyEntry> order = ftfaces::SansSerifOrder();
    if (const char* lang = PreferredFallbackLanguage(locale)) {
        for (const UnicodeString& f : ftfaces::FamiliesForLanguage(lang)) {
            // These flags hold just for a family the sans-serif order lacks; otherwise the order's
            // entry replaces them, with the pitch fontconfig reported.
            ftfaces::TFamilyEntry e{f, true, false};
            for (const ftfaces::TFamilyEntry& o : order)
                if (o.Name == f)
                    e = o;
            add(e);
        }
    }
    for (const ftfaces::TFamilyEntry& e : order)
        add(e);
    return out;
}

}  // namespace

std::vector<UnicodeString> DefaultFallbackFamilies(const char* locale)
{
    std::vector<UnicodeString> out;
    for (const ftfaces::TFamilyEntry& e : FallbackEntries(locale))
        out.push_back(e.Name);
    return out;
}

TFontReplacer::TFontReplacer() : FDpi(ftfaces::ScreenDpi()) {}

void TFontReplacer::Dispose()
{
    // The list holds plain pointers to items that FItemsByName owns, so it is emptied before the
    // map releases them.
    FFallbackList.clear();
    FItemsByName.clear();
    TRefObject::Dispose();
}

void TFontReplacer::SetOnRun(const TRunHandler& handler)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    FOnRun = handler;
}

// Looks up by folded name alone: requests that differ in size, style or colour share one item.
TFontItem* TFontReplacer::FindItem(const TFontParams& font)
{
    auto it = FItemsByName.find(FoldName(font.FontName));
    return it == FItemsByName.end() ? nullptr : it->second.Get();
}

// Call it only after FindItem returned null. Overwriting an existing map entry would release an
// item that FFallbackList may still point to.
TFontItem* TFontReplacer::CreateItem(const TFontParams& font, bool addToFallback)
{
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(font.FontName, 0);
    if (!f)
        return nullptr;
    TUnlistedObjects off;  // items live as long as the replacer
    auto item = New<TFontItem>();
    item->Font = font;
    item->Proportional = !f->FixedPitch;
    TFontItem* raw = item.Get();
    FItemsByName[FoldName(font.FontName)] = std::move(item);
    if (addToFallback)
        FFallbackList.push_back(raw);
    return raw;
}

void TFontReplacer::LoadItem(TFontItem* item)
{
    if (!item || item->Loaded)
        return;
    // The missing glyph is glyph 0 in every face FreeType opens; its character is "?".
    item->DefaultChar = '?';
    item->DefaultGlyph = 0;
    item->Loaded = true;
}

TFontItem* TFontReplacer::GetItem(const TFontParams& font, bool addToFallback)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TFontItem* item = FindItem(font);
    if (!item)
        item = CreateItem(font, addToFallback);
    LoadItem(item);
    return item;
}

// An item made here joins the end of the fallback list, and LoadItem is left to SplitRange or a
// later GetItem.
TFontItem* TFontReplacer::GetItemUnloaded(const TFontParams& font)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    TFontItem* item = FindItem(font);
    return item ? item : CreateItem(font, true);
}

void TFontReplacer::EnsureFallbackList()
{
    if (FFallbackBuilt)
        return;
    FFallbackBuilt = true;
    // Items of the list take their pitch from fontconfig's answer; their faces are opened only
    // when a text reaches them.
    for (const ftfaces::TFamilyEntry& e : FallbackEntries(std::setlocale(LC_CTYPE, nullptr))) {
        // Size, style and colours are fillers: later steps take the family name from the item and
        // the rest from the base font or the style slot.
        TFontParams f = MakeFontParams(e.Name, 10.0f, 0, MakeColor3(0, 0, 0),
                                       MakeColor3(255, 255, 255), 1);
        TFontItem* item = FindItem(f);
        if (!item) {
            TUnlistedObjects off;
            auto made = New<TFontItem>();
            made->Font = f;
            made->Proportional = !e.FixedPitch;
            item = made.Get();
            FItemsByName[FoldName(e.Name)] = std::move(made);
        }
        // An item created earlier through GetItem or GetItemUnloaded may already be in the list. A
        // second entry would make the walk try the same font twice.
        if (IndexOfItem(item) < 0)
            FFallbackList.push_back(item);
    }
}

std::vector<UnicodeString> TFontReplacer::FallbackFamilies()
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    EnsureFallbackList();
    std::vector<UnicodeString> out;
    for (TFontItem* item : FFallbackList)
        out.push_back(item->Font.FontName);
    return out;
}

void TFontReplacer::SetFallbackFamilies(const std::vector<UnicodeString>& families)
{
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // Marks the list as built so that EnsureFallbackList does not append the default families
    // later. Items that leave the list stay in FItemsByName with their coverage.
    FFallbackBuilt = true;
    FFallbackList.clear();
    for (const UnicodeString& name : families) {
        TFontParams f = MakeFontParams(name, 10.0f, 0, MakeColor3(0, 0, 0),
                                       MakeColor3(255, 255, 255), 1);
        TFontItem* item = FindItem(f);
        if (!item)
            item = CreateItem(f, false);
        if (item && IndexOfItem(item) < 0)
            FFallbackList.push_back(item);
    }
}

int32_t TFontReplacer::IndexOfItem(const TFontItem* item) const
{
    auto it = std::find(FFallbackList.begin(), FFallbackList.end(), item);
    return it == FFallbackList.end() ? -1 : int32_t(it - FFallbackList.begin());
}

// Searches strictly behind index after. The -1 that IndexOfItem gives for an unlisted item
// therefore starts the search at the top of the list.
int32_t TFontReplacer::NextItem(int32_t after, bool proportional) const
{
    for (int32_t i = std::max(after + 1, 0); i < int32_t(FFallbackList.size()); ++i)
        if (FFallbackList[size_t(i)]->Proportional == proportional)
            return i;
    return -1;
}

// Returns how many leading code units of the count units at pos the item can show. The callers
// pass one cluster and treat less than its full length as uncovered, so a base letter is not
// separated from its marks.
int32_t TFontReplacer::CountCovered(TFontItem* item, int32_t styleIndex,
                                    const UnicodeString& text, int32_t pos, int32_t count)
{
    // Coverage is read once per item and style, on the first question about that style, and kept
    // with the item.
    TRef<TFontUnicodeChars>& cov = item->Coverage[styleIndex];
    if (!cov) {
        TUnlistedObjects off;
        cov = New<TFontUnicodeChars>();
        TFontParams work = item->Font;
        work.Style = uint8_t(styleIndex);
        GetFontconfigCoverage(work, cov.Get(), uint16_t(item->DefaultChar),
                              uint16_t(item->DefaultGlyph));
    }
    int32_t covered = 0;
    int32_t codePoints = 0;
    int32_t i = 0;
    while (i < count) {
        const char16_t u = text[size_t(pos - 1 + i)];
        uint32_t cp = u;
        int32_t len = 1;
        if (IsHigh(u)) {
            if (i + 1 < count && IsLow(text[size_t(pos + i)])) {
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                cp = 0x10000 + ((uint32_t(u) - 0xD800) << 10) + (text[size_t(pos + i)] - 0xDC00u);
                len = 2;
            } else {
                break;  // a lone high surrogate stops the walk
            }
        }
        ++codePoints;
        if (!cov->Contains(cp))
            break;
        covered += len;
        i += len;
    }
    if (covered >= count || count - covered < 1)
        return covered;
    // A sequence the character map lacks may still shape into glyphs the face has (a letter
    // and a mark composed into one precomposed glyph): count the units whose glyph is not the
    // missing one. A single uncovered code point cannot be rescued that way.
    int32_t totalCodePoints = 0;
    for (int32_t k = 0; k < count; ++k)
        if (!IsLow(text[size_t(pos - 1 + k)]) || k == 0)
            ++totalCodePoints;
    if (totalCodePoints < 2)
        return covered;
    TFontParams work = item->Font;
    work.Style = uint8_t(styleIndex);
    ftfaces::TSizedFace* face =
        ftfaces::AcquireFace(ftfaces::ResolveFace(work.FontName, work.Style), kCoverageShapePixels);
    if (!face)
        return covered;
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data() + pos - 1), count, 0,
                        count);
    hb_buffer_guess_segment_properties(buf);
    // Guessing the segment properties also sets a direction, so the fixed one has to come after
    // it. Glyphs then come out in text order.
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_shape(face->Font, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    if (int32_t(n) < count - covered) {
        // Each unit's glyph is the first glyph of the cluster holding it.
        std::vector<int32_t> glyphOf(size_t(count), -1);
        // Going from the last glyph to the first lets the first glyph of a cluster overwrite the
        // others. Cluster values are unit offsets from pos because the buffer was filled from
        // there.
        for (unsigned g = n; g-- > 0;)
            if (info[g].cluster < unsigned(count))
                glyphOf[info[g].cluster] = int32_t(info[g].codepoint);
        int32_t current = -1;
        int32_t again = 0;
        for (int32_t k = 0; k < count; ++k) {
            // A unit without a glyph of its own was merged into an earlier cluster and takes that
            // cluster's glyph. The count ends at the first missing glyph.
            if (glyphOf[size_t(k)] >= 0)
                current = glyphOf[size_t(k)];
            if (current < 0 || current == item->DefaultGlyph)
                break;
            ++again;
        }
        // Shaping can raise the count from the character map but not lower it.
        covered = std::max(covered, again);
    }
    hb_buffer_destroy(buf);
    return covered;
}

double TFontReplacer::MatchSize(TFontItem* item, const TFontMetrics& baseMetrics,
                                const TFontParams& base)
{
    // One result is remembered per item. Another base style or other base metrics replace it, so
    // texts that alternate between two base fonts repeat the search.
    if (item->MatchedSize > 0 && item->SizeKeyStyle == base.Style &&
        item->SizeKeyMetrics == baseMetrics)
        return item->MatchedSize;
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(item->Font.FontName, base.Style);
    const int32_t basePixels = std::max(1, ftfaces::PointsToPixels(base.Size, FDpi));
    int32_t px = basePixels;
    if (f) {
        // The largest size whose ascent does not pass the base font's: the fallback glyphs
        // stay inside the base line box.
        px = std::max(1, basePixels + 10);
        while (px > 1 && ftfaces::FaceMetrics(*f, px).Ascent > baseMetrics.Ascent)
            --px;
        while (px < ftfaces::kMaxFontPixels &&
               ftfaces::FaceMetrics(*f, px + 1).Ascent <= baseMetrics.Ascent)
            ++px;
    }
    item->SizeKeyStyle = base.Style;
    item->SizeKeyMetrics = baseMetrics;
    // Converts back to points: 16 pixels at 96 dpi are 12 points.
    item->MatchedSize = double(px) * 72.0 / FDpi;
    return item->MatchedSize;
}

void TFontReplacer::EmitRun(const UnicodeString& text, int32_t pos, int32_t count,
                            TFontItem* item, const TFontParams& base, bool& accept)
{
    accept = false;
    if (count == 0 || !FOnRun)
        return;
    TFontParams run = base;
    run.FontName = item->Font.FontName;
    // A run in the base font keeps its requested size; only a substitute is resized. Style and
    // colours come from base in both cases.
    if (run.FontName != base.FontName) {
        TFontMetrics bm;
        if (const ftfaces::TFaceFile* bf = ftfaces::ResolveFace(base.FontName, base.Style)) {
            const ftfaces::TFaceMetrics m =
                ftfaces::FaceMetrics(*bf, std::max(1, ftfaces::PointsToPixels(base.Size, FDpi)));
            bm = {m.Ascent, m.Descent, m.Height};
        }
        run.Size = float(MatchSize(item, bm, base));
    }
    accept = true;
    FOnRun(text, pos, count, run, true, accept);
}

// Each pass reports the covered prefix, then gives the uncovered stretch behind it to another
// font. For "ab漢c" in a Latin font, positions 1 to 2 are reported, position 3 goes to the
// fallback, and the next pass starts at 4. fromTop is true for the requested font and false in the
// recursion.
void TFontReplacer::SplitRange(const UnicodeString& text, int32_t from, int32_t to,
                               TFontItem* item, const TFontParams& base, bool fromTop)
{
    LoadItem(item);
    const int32_t s = StyleIndexOf(base.Style);
    int32_t p = from;
    while (p <= to) {
        int32_t c = 0;
        for (;;) {
            const int32_t len = ClusterLength(text, p + c, to);
            if (len <= 0 || CountCovered(item, s, text, p + c, len) < len)
                break;
            c += len;
        }
        bool accept = true;
        if (c > 0)
            EmitRun(text, p, c, item, base, accept);
        int32_t u = 0;
        if (accept) {
            p += c;
            for (;;) {
                const int32_t len = ClusterLength(text, p + u, to);
                if (len <= 0 || CountCovered(item, s, text, p + u, len) >= len)
                    break;
                u += len;
            }
        } else {
            // p has not moved here, so the refused characters are the ones offered to the next
            // font.
            u = c;  // refused: handled like uncovered characters
        }
        if (u > 0) {
            // The requested font searches from the top of the list, a fallback font only behind
            // itself. Each nested call thus moves further down, which bounds the recursion.
            int32_t e = fromTop ? NextItem(-1, item->Proportional)
                                : NextItem(IndexOfItem(item), item->Proportional);
            if (e >= 0 && FFallbackList[size_t(e)] == item)
                e = NextItem(e, item->Proportional);  // the font itself did not cover them
            // When the fonts of the requested pitch run out, the search changes once to the other
            // pitch. An item of that other pitch fails the comparison with own, so it cannot
            // change back.
            if (e < 0) {
                TFontItem* own = FindItem(base);
                if (own && own->Proportional == item->Proportional)
                    e = NextItem(IndexOfItem(own), !item->Proportional);
            }
            if (e >= 0 && FFallbackList[size_t(e)] != item) {
                SplitRange(text, p, p + u - 1, FFallbackList[size_t(e)], base, false);
            } else if (FOnRun) {
                bool dummy = true;
                FOnRun(text, p, u, base, false, dummy);
            }
        }
        p += u;
    }
}

void TFontReplacer::SplitIntoRuns(const UnicodeString& text, int32_t start, int32_t count,
                                  const TFontParams& base, const TRunHandler& handler)
{
    if (text.empty() || count <= 0)
        return;
    start = std::max(start, 1);
    // Adds in 64 bits, since start + count can exceed int32_t when a caller passes a huge count to
    // mean the rest of the text.
    const int32_t last = std::min<int64_t>(int64_t(start) + count - 1, int64_t(text.size()));
    if (start > last)
        return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The lock is re-entrant, so a handler may start another split. Putting the previous handler
    // back, also after an exception, lets the outer split go on with its own.
    const TRunHandler previous = FOnRun;
    FOnRun = handler;
    try {
        EnsureFallbackList();
        TFontItem* item = FindItem(base);
        // The requested font is kept out of the fallback list, so it does not become a substitute
        // for other fonts. If no face resolves, nothing is reported.
        if (!item)
            item = GetItem(base, false);
        if (item) {
            LoadItem(item);
            // Runs never cross a change of direction: each stretch of one bidi level is split
            // on its own.
            std::vector<uint8_t> levels, classes;
            textbidi::ResolveLevels(text.data() + start - 1, last - start + 1, 0, levels,
                                    classes);
            int32_t p = start;
            while (p <= last) {
                int32_t q = p;
                // levels is indexed from the start of the range: with start = 5, position 5 is
                // levels[0].
                while (q < last && levels[size_t(q + 1 - start)] == levels[size_t(p - start)])
                    ++q;
                SplitRange(text, p, q, item, base, true);
                p = q + 1;
            }
        }
    } catch (...) {
        FOnRun = previous;
        throw;
    }
    FOnRun = previous;
}

}  // namespace kov
