// FCFontSubstitute - font substitution: a text in one font cut into runs of fonts that cover
// it.
//
// The font replacer gives each run the requested font where it covers the run, otherwise the
// next suitable family of an ordered fallback list (the locale's CJK families first, then
// fontconfig's order for "sans-serif"), sized so that its ascent matches the requested font's.
// Runs no font covers are reported with found = false. One process-wide replacer; every public
// operation takes its lock, which is re-entrant, and the run handler is called under it.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxColors.h"
#include "qxTextServices.h"
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kov {

class TFontUnicodeChars;

// (text, 1-based start, count, run font, found, accept): may clear accept to refuse a run.
using TRunHandler = TMethod<void(const UnicodeString& text, int32_t start, int32_t count,
                                 const TFontParams& font, bool found, bool& accept)>;

class TFontItem : public TRefObject {
public:
    void Dispose() override;

    TRef<TFontUnicodeChars> Coverage[4];  // regular, bold, italic, bold italic
    TFontParams Font;                     // the family's font as first asked for
    bool Proportional = true;
    int32_t DefaultChar = 0;
    int32_t DefaultGlyph = 0;  // the missing glyph: 0 in every font here
    uint8_t SizeKeyStyle = 0;
    TFontMetrics SizeKeyMetrics;
    double MatchedSize = 0;
    bool Loaded = false;
};

class TFontReplacer : public TRefObject {
public:
    TFontReplacer();
    void Dispose() override;

    // The item of font's name, made (and loaded) when unknown; null when no face exists.
    TFontItem* GetItem(const TFontParams& font, bool addToFallback);
    TFontItem* GetItemUnloaded(const TFontParams& font);
    // Reports the runs of characters start .. start + count - 1 (1-based) to handler.
    void SplitIntoRuns(const UnicodeString& text, int32_t start, int32_t count,
                       const TFontParams& base, const TRunHandler& handler);
    void SetOnRun(const TRunHandler& handler);

    // The families of the fallback list, in order (builds it when needed).
    std::vector<UnicodeString> FallbackFamilies();
    // Replaces the fallback list's families (tests; the default list is built on first use).
    void SetFallbackFamilies(const std::vector<UnicodeString>& families);

    int32_t Dpi() const { return FDpi; }

private:
    struct TSplitState;
    TFontItem* FindItem(const TFontParams& font);
    TFontItem* CreateItem(const TFontParams& font, bool addToFallback);
    void LoadItem(TFontItem* item);
    void EnsureFallbackList();
    int32_t CountCovered(TFontItem* item, int32_t styleIndex, const UnicodeString& text,
                         int32_t pos, int32_t count);
    double MatchSize(TFontItem* item, const TFontMetrics& baseMetrics, const TFontParams& base);
    void EmitRun(const UnicodeString& text, int32_t pos, int32_t count, TFontItem* item,
                 const TFontParams& base, bool& accept);
    int32_t NextItem(int32_t after, bool proportional) const;
    int32_t IndexOfItem(const TFontItem* item) const;
    void SplitRange(const UnicodeString& text, int32_t from, int32_t to, TFontItem* item,
                    const TFontParams& base, bool fromTop);

    std::map<UnicodeString, TRef<TFontItem>> FItemsByName;  // case-folded name
    std::vector<TFontItem*> FFallbackList;                  // items of FItemsByName
    bool FFallbackBuilt = false;
    std::recursive_mutex FLock;
    TRunHandler FOnRun;
    int32_t FDpi = 96;
};

// The process-wide replacer; made at the text library's start-up.
extern TRef<TFontReplacer> FontReplacer;

// The code units from pos (1-based) that belong together, never past last: a surrogate pair
// and the combining marks after it (at most kMaxClusterMarks of them).
int32_t ClusterLength(const UnicodeString& text, int32_t pos, int32_t last);
constexpr int32_t kMaxClusterMarks = 64;

// The fontconfig language whose families go first for a locale name ("zh_CN.UTF-8" gives
// "zh-cn", "zh_TW" "zh-tw", "ja_JP" "ja", "ko_KR" "ko"); null for other locales.
const char* PreferredFallbackLanguage(const char* locale);
// The default fallback families for a locale: its CJK families, then "sans-serif"'s order.
std::vector<UnicodeString> DefaultFallbackFamilies(const char* locale);

}  // namespace kov
