// FTFaces - font files resolved through fontconfig and FreeType faces per thread.
#include "FTFaces.h"
#include "ImagingSeam.h"
#include "qxIconUtils.h"
#include "qxCaseFolding.h"
#include "qyExceptions.h"
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace kov::ftfaces {

namespace {

// Turns a family name and style into a font file, and a file and pixel size into an open face that
// can be shaped and measured. ResolveFace looks in the thread's own map, then in the shared maps
// under ConfigLock, and asks fontconfig only for a new request. The TFaceFile it returns is shared
// by the threads and is the key with which AcquireFace finds or opens the calling thread's
// FreeType face and HarfBuzz font. FaceMetrics needs just the file's tables, read once, while
// GlyphABC works on an acquired face. Pointers to sized faces last until that thread closes them,
// which FaceGeneration makes visible.
constexpr int32_t kDefaultDpi = 96;
// Faces one thread keeps open; beyond, the least recently used one is closed (a page of text
// rarely needs a dozen; text in every script may need a hundred fallback faces).
constexpr size_t kMaxThreadFaces = 256;

// Fontconfig is called under one lock: its configuration is shared and its caches are not
// documented as safe for concurrent callers.
std::mutex& ConfigLock()
{
    // This mutex is not re-entrant: code that holds it must not call ResolveFace or the family
    // listings, which lock it themselves.
    static std::mutex lock;
    return lock;
}

// Owned keeps each record at a fixed address while the vector grows, so the maps and the threads
// can hold plain pointers. Several requests may lead to one record, for example when bold is asked
// of a family that has a single file.
struct TResolvedFaces {
    std::vector<std::unique_ptr<TFaceFile>> Owned;
    std::map<std::string, const TFaceFile*> ByRequest;  // null: nothing matched
    std::map<std::pair<std::string, int32_t>, const TFaceFile*> ByFile;
    ~TResolvedFaces()
    {
        // Gives back the reference that ResolveFaceShared took with FcCharSetCopy.
        for (auto& f : Owned)
            if (f->Charset)
                FcCharSetDestroy(f->Charset);
    }
};

TResolvedFaces& Resolved()
{
    static TResolvedFaces faces;
    return faces;
}

FcConfig* Config()
{
    // Initialized on first use; the pointer is then kept, so the queries that use it see the same
    // configuration.
    static FcConfig* config = [] {
        FcInit();
        return FcConfigGetCurrent();
    }();
    return config;
}

// Decodes leniently: the lead byte sets how many continuation bytes may follow, and a sequence cut
// short yields what was gathered so far. E6 BC A2 gives 6, then 0x1BC, then 0x6F22. Null gives an
// empty string.
UnicodeString FromUtf8(const char* s)
{
    UnicodeString out;
    if (!s)
        return out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        uint32_t c = *p++;
        int extra = 0;
        if (c >= 0xF0) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        }
        // The terminating zero is not a continuation byte, so a truncated sequence cannot carry
        // the read past the end.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*p++ & 0x3F);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

// Reads the tables the metrics come from; the defaults stay when FreeType cannot open the
// file.
void ReadFaceTables(const TFaceFile& f)
{
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, f.Path.c_str(), f.Index, &face) != 0) {
        FT_Done_FreeType(lib);
        // Splits the em 4 to 1 between ascent and descent: an em of 1000 units gives 800 and 200.
        f.WinAscent = f.UnitsPerEm * 4 / 5;
        f.WinDescent = f.UnitsPerEm / 5;
        return;
    }
    // Faces that are not scalable report 0 units per em, and FaceMetrics divides by this value.
    f.UnitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    // FreeType marks an absent OS/2 table with version 0xFFFF. A table whose two Windows values
    // are both zero is passed over as well, since the line would have no height.
    if (os2 && os2->version != 0xFFFF && (os2->usWinAscent || os2->usWinDescent)) {
        f.WinAscent = os2->usWinAscent;
        f.WinDescent = os2->usWinDescent;
    } else if (hhea) {
        f.WinAscent = hhea->Ascender;
        // The descender is negative below the baseline, while WinDescent is a positive distance:
        // -200 becomes 200.
        f.WinDescent = -hhea->Descender;
    } else {
        f.WinAscent = face->ascender;
        f.WinDescent = -face->descender;
    }
    if (post) {
        f.UnderlinePosition = post->underlinePosition;
        f.UnderlineThickness = post->underlineThickness;
    } else {
        f.UnderlinePosition = -f.UnitsPerEm / 10;
        f.UnderlineThickness = f.UnitsPerEm / 20;
    }
    if (os2 && os2->version != 0xFFFF) {
        f.StrikeoutPosition = os2->yStrikeoutPosition;
        f.StrikeoutSize = os2->yStrikeoutSize;
    } else {
        // These two defaults build on WinAscent and UnderlineThickness, so they have to come after
        // both are set.
        f.StrikeoutPosition = f.WinAscent / 3;
        f.StrikeoutSize = f.UnderlineThickness;
    }
    // The table pointers belong to the face; the values must be copied out before this call.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

// Keeps the order of set and the first spelling of each folded name. A null set gives an empty
// list, and the caller still has to destroy the set.
std::vector<UnicodeString> FamiliesOf(FcFontSet* set)
{
    std::vector<UnicodeString> out;
    std::set<UnicodeString> seen;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch)
            continue;
        UnicodeString name = FromUtf8(reinterpret_cast<const char*>(fam));
        if (name.empty() || !seen.insert(FoldCasePart(name, 1, int32_t(name.size()))).second)
            continue;
        out.push_back(name);
    }
    return out;
}

}  // namespace

std::string FamilyToUtf8(const UnicodeString& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // An unpaired surrogate has no UTF-8 form and becomes U+FFFD.
            c = 0xFFFD;
        }
        // Zero characters are dropped because the result is passed on as a C string, and because
        // ResolveFaceShared uses a zero byte as the separator in its key.
        if (c == 0)
            continue;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            // U+1F600 gives F0 9F 98 80.
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

namespace {

struct TRequestHash {
    size_t operator()(const std::pair<UnicodeString, uint8_t>& k) const
    {
        return std::hash<UnicodeString>()(k.first) * 31 + k.second;
    }
};

// Each thread remembers its answers: the shared map needs the lock and a UTF-8 key.
thread_local std::unordered_map<std::pair<UnicodeString, uint8_t>, const TFaceFile*,
                                TRequestHash>
    ThreadResolved;

const TFaceFile* ResolveFaceShared(const UnicodeString& family, uint8_t style);

}  // namespace

// A repeated request is answered without the lock or a conversion to UTF-8. Null answers are
// remembered too, so a failed match is not retried.
const TFaceFile* ResolveFace(const UnicodeString& family, uint8_t style)
{
    // Masked before the lookup, so that styles differing only in other bits share one entry: 5 is
    // looked up as 1.
    style &= 3;
    auto it = ThreadResolved.find({family, style});
    if (it != ThreadResolved.end())
        return it->second;
    const TFaceFile* f = ResolveFaceShared(family, style);
    if (ThreadResolved.size() > 4096)
        ThreadResolved.clear();
    ThreadResolved.emplace(std::make_pair(family, style), f);
    return f;
}

namespace {

const TFaceFile* ResolveFaceShared(const UnicodeString& family, uint8_t style)
{
    std::string name = FamilyToUtf8(family);
    if (name.empty())
        name = "sans-serif";
    std::string key = name;
    key.push_back('\0');
    key.push_back(char('0' + (style & 3)));
    // Held from the lookup to the store, so two threads with the same new request cannot create
    // two records for one file.
    std::lock_guard<std::mutex> guard(ConfigLock());
    TResolvedFaces& r = Resolved();
    auto it = r.ByRequest.find(key);
    if (it != r.ByRequest.end())
        return it->second;

    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, (style & 1) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, (style & 2) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects both substitutions to have been applied: the configuration's aliases and
    // rules first, then defaults for what is still unset.
    FcConfigSubstitute(Config(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(Config(), pat, &res);
    FcPatternDestroy(pat);
    const TFaceFile* result = nullptr;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // Strings read from match belong to it, so the path is copied here and the family below,
        // before match is destroyed.
        const std::pair<std::string, int32_t> fileKey{reinterpret_cast<const char*>(file), index};
        auto known = r.ByFile.find(fileKey);
        if (known != r.ByFile.end()) {
            result = known->second;
        } else {
            auto f = std::make_unique<TFaceFile>();
            f->Path = fileKey.first;
            f->Index = index;
            FcChar8* fam = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch)
                f->Family = FromUtf8(reinterpret_cast<const char*>(fam));
            // Many fonts state no spacing; they keep this value and count as proportional.
            int spacing = FC_PROPORTIONAL;
            if (FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch)
                f->FixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
            FcCharSet* cs = nullptr;
            // The copy adds a reference, so the set outlives match.
            if (FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch && cs)
                f->Charset = FcCharSetCopy(cs);
            FcBool outline = FcFalse;
            FcPatternGetBool(match, FC_OUTLINE, 0, &outline);
            f->Outline = outline;
            result = f.get();
            r.ByFile[fileKey] = result;
            // Moving the unique_ptr does not move the record, so the pointer taken above stays
            // valid.
            r.Owned.push_back(std::move(f));
        }
    }
    if (match)
        FcPatternDestroy(match);
    // A null result is stored as well and answers later requests for the same name and style.
    r.ByRequest[key] = result;
    return result;
}

}  // namespace

// An empty name is resolved as "sans-serif"; the result is the family fontconfig matched, not that
// alias.
UnicodeString DefaultFamily()
{
    const TFaceFile* f = ResolveFace(u"", 0);
    return f ? f->Family : UnicodeString();
}

std::vector<TFamilyEntry> SansSerifOrder()
{
    std::lock_guard<std::mutex> guard(ConfigLock());
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(Config(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    // FcFalse turns trimming off, so fonts that add no new characters stay in the order.
    FcFontSet* set = FcFontSort(Config(), pat, FcFalse, nullptr, &res);
    FcPatternDestroy(pat);
    std::vector<TFamilyEntry> out;
    std::set<UnicodeString> seen;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch)
            continue;
        TFamilyEntry e;
        e.Name = FromUtf8(reinterpret_cast<const char*>(fam));
        // Several faces of a family turn up here; the best-ranked one sets the family's place,
        // pitch and scalability.
        if (e.Name.empty() || !seen.insert(FoldCasePart(e.Name, 1, int32_t(e.Name.size()))).second)
            continue;
        FcBool scalable = FcFalse;
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        e.Scalable = scalable;
        e.FixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
        out.push_back(e);
    }
    if (set)
        FcFontSetDestroy(set);
    return out;
}

// Lists the families with a face that supports lang, a fontconfig language name such as "zh-tw".
std::vector<UnicodeString> FamiliesForLanguage(const char* lang)
{
    std::lock_guard<std::mutex> guard(ConfigLock());
    FcPattern* pat = FcPatternCreate();
    FcLangSet* ls = FcLangSetCreate();
    FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>(lang));
    FcPatternAddLangSet(pat, FC_LANG, ls);
    FcLangSetDestroy(ls);
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(Config(), pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::vector<UnicodeString> out = FamiliesOf(set);
    if (set)
        FcFontSetDestroy(set);
    // FcFontList promises no order. Sorting by code unit keeps the result, and with it the
    // fallback list, the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<TFamilyEntry> InstalledFamilies()
{
    std::lock_guard<std::mutex> guard(ConfigLock());
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, FC_SPACING, nullptr);
    FcFontSet* set = FcFontList(Config(), pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::vector<TFamilyEntry> out;
    // Maps a name to its index in out, not to a pointer, because out reallocates as it grows.
    // Names are compared exactly here, without case folding.
    std::map<UnicodeString, size_t> seen;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) != FcResultMatch)
            continue;
        TFamilyEntry e;
        e.Name = FromUtf8(reinterpret_cast<const char*>(fam));
        if (e.Name.empty())
            continue;
        FcBool scalable = FcFalse;
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        int spacing = FC_PROPORTIONAL;
        FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
        e.Scalable = scalable;
        e.FixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
        auto [at, added] = seen.emplace(e.Name, out.size());
        if (added)
            out.push_back(e);
        else
            out[at->second].Scalable = out[at->second].Scalable || e.Scalable;
    }
    if (set)
        FcFontSetDestroy(set);
    return out;
}

int32_t ScreenDpi()
{
    const int32_t dpi = IconPixelsPerInch();
    return dpi > 0 ? dpi : kDefaultDpi;
}

// Zero means the size cannot be used: not finite, not positive, or above kMaxFontPixels. At 96
// dpi, 10 points are 13.33 and give 13, while 0.3 points are 0.4 and are raised to 1.
int32_t PointsToPixels(double size, int32_t dpi)
{
    const double v = double(dpi) * size / 72.0;
    if (!std::isfinite(v) || v <= 0)
        return 0;
    const double r = std::max(1.0, std::nearbyint(v));  // halves to even
    return r > kMaxFontPixels ? 0 : int32_t(r);
}

float UsableFontSize(float size, int32_t dpi)
{
    return PointsToPixels(size, dpi) > 0 ? size : kFallbackFontSize;
}

const TFaceFile& FaceTables(const TFaceFile& file)
{
    // Concurrent first callers wait until one of them has filled the fields; afterwards they are
    // only read.
    std::call_once(file.TablesOnce, [&file] { ReadFaceTables(file); });
    return file;
}

// Ascent and descent are rounded up so that glyphs are not cut off. With 2048 units per em, an
// ascent of 1900 and a descent of 500, 16 pixels give 14.84 and 3.91, so 15, 4 and a height of 19.
TFaceMetrics FaceMetrics(const TFaceFile& file, int32_t pixels)
{
    const TFaceFile& f = FaceTables(file);
    TFaceMetrics m;
    const double scale = double(pixels) / f.UnitsPerEm;
    m.Ascent = int32_t(std::ceil(f.WinAscent * scale));
    m.Descent = int32_t(std::ceil(f.WinDescent * scale));
    m.Height = m.Ascent + m.Descent;
    m.ExactUnderlinePosition = float(f.UnderlinePosition * scale);
    m.ExactUnderlineThickness = float(f.UnderlineThickness * scale);
    m.UnderlinePosition = int32_t(std::lround(f.UnderlinePosition * scale));
    // At least one pixel, otherwise the line would vanish at small sizes.
    m.UnderlineThickness = std::max(1, int32_t(std::lround(f.UnderlineThickness * scale)));
    m.StrikeOutPosition = float(std::lround(f.StrikeoutPosition * scale));
    m.StrikeOutThickness = float(std::max(1L, std::lround(f.StrikeoutSize * scale)));
    return m;
}

namespace {

// Generation rises whenever faces are closed, and Clock stamps each acquisition for the choice of
// the oldest. Being thread-local, it needs no lock.
struct TThreadFaces {
    FT_Library Library = nullptr;
    std::map<std::pair<const TFaceFile*, int32_t>, std::unique_ptr<TSizedFace>> Faces;
    uint64_t Generation = 0;
    uint64_t Clock = 0;
    static void Close(TSizedFace& f)
    {
        // The HarfBuzz font of a scalable face holds its own reference to the FreeType face; both
        // references must go for the face to close.
        if (f.Font)
            hb_font_destroy(f.Font);
        if (f.Face)
            FT_Done_Face(f.Face);
    }
    void Clear()
    {
        ++Generation;
        for (auto& [key, f] : Faces)
            Close(*f);
        Faces.clear();
    }
    void EvictOldest()
    {
        ++Generation;
        auto oldest = Faces.begin();
        for (auto it = Faces.begin(); it != Faces.end(); ++it)
            if (it->second->LastUse < oldest->second->LastUse)
                oldest = it;
        if (oldest != Faces.end()) {
            Close(*oldest->second);
            Faces.erase(oldest);
        }
    }
    ~TThreadFaces()
    {
        // Faces go before the library they were opened from, as FT_Done_FreeType would destroy
        // them itself.
        Clear();
        if (Library)
            FT_Done_FreeType(Library);
    }
};

thread_local TThreadFaces ThreadFaces;

}  // namespace

// Counts for the calling thread alone. While the value is unchanged, sized faces obtained earlier
// on this thread are still open.
uint64_t FaceGeneration()
{
    return ThreadFaces.Generation;
}

// Each pair of file and pixel size has its own face, so a face's size is set once and never
// switched under a user. The result belongs to the cache and to this thread, and a later call that
// opens another face may close it. Null stands for a missing file, a size below 1 or a failed
// open.
TSizedFace* AcquireFace(const TFaceFile* file, int32_t pixels)
{
    if (!file || pixels < 1)
        return nullptr;
    TThreadFaces& t = ThreadFaces;
    auto it = t.Faces.find({file, pixels});
    if (it != t.Faces.end()) {
        it->second->LastUse = ++t.Clock;
        return it->second.get();
    }
    if (!t.Library && FT_Init_FreeType(&t.Library) != 0)
        return nullptr;
    // Makes room before the new face is inserted, so the new one cannot be the one evicted.
    if (t.Faces.size() >= kMaxThreadFaces)
        t.EvictOldest();
    FT_Face face = nullptr;
    if (FT_New_Face(t.Library, file->Path.c_str(), file->Index, &face) != 0)
        return nullptr;
    // A symbol font has no Unicode map, so FreeType selects none: use its symbol map, whose
    // codes (U+F020..U+F0FF) are the ones its text uses.
    if (!face->charmap)
        FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL);
    auto sized = std::make_unique<TSizedFace>();
    sized->Face = face;
    sized->File = file;
    sized->Pixels = pixels;
    sized->LastUse = ++t.Clock;
    if (FT_IS_SCALABLE(face)) {
        // The size must be set first: the HarfBuzz font takes its scale from the face when it is
        // created.
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
        sized->Font = hb_ft_font_create_referenced(face);
        // The same flags as in MeasureGlyphABC, so that advances and outlines both come unhinted.
        hb_ft_font_set_load_flags(sized->Font, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    } else {
        // A bitmap-only face (colour emoji): its strikes have one size; HarfBuzz scales the
        // font's own advances to the wanted pixels.
        if (face->num_fixed_sizes > 0)
            FT_Select_Size(face, 0);
        hb_blob_t* blob = hb_blob_create_from_file(file->Path.c_str());
        hb_face_t* hbFace = hb_face_create(blob, unsigned(file->Index));
        // The face keeps its own reference to the blob, and the font one to the face, so the local
        // references can be dropped at once.
        hb_blob_destroy(blob);
        sized->Font = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        // HarfBuzz positions are in 1/64 pixel here, as for scalable faces: 16 pixels give a scale
        // of 1024.
        hb_font_set_scale(sized->Font, pixels * 64, pixels * 64);
    }
    TSizedFace* out = sized.get();
    t.Faces[{file, pixels}] = std::move(sized);
    return out;
}

namespace {
TGlyphABC MeasureGlyphABC(TSizedFace* face, uint32_t glyph);
}

// Results are kept in the sized face, so they hold for one pixel size and disappear when the face
// is closed.
TGlyphABC GlyphABC(TSizedFace* face, uint32_t glyph)
{
    TGlyphABC abc;
    if (!face)
        return abc;
    auto known = face->Widths.find(glyph);
    if (known != face->Widths.end())
        return known->second;
    abc = MeasureGlyphABC(face, glyph);
    face->Widths.emplace(glyph, abc);
    return abc;
}

namespace {

// Whatever the branch, the whole advance is shared out among A, B and C. With an advance of 640,
// xMin of -20 and xMax of 550 (in 1/64 pixel), the advance is 10, A is -1, B is 9 + 1 = 10 and C
// is 1.
TGlyphABC MeasureGlyphABC(TSizedFace* face, uint32_t glyph)
{
    TGlyphABC abc;
    const int32_t advance = int32_t(std::lround(
        hb_font_get_glyph_h_advance(face->Font, glyph) / 64.0));
    if (!face->File->Outline) {
        // Without an outline there is no box to measure, so the whole advance counts as ink.
        abc.B = advance;
        return abc;
    }
    if (FT_Load_Glyph(face->Face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
        face->Face->glyph->outline.n_points == 0) {
        // A glyph without points, such as a space, has no ink: its advance goes to C. A glyph that
        // fails to load is treated alike.
        abc.C = advance;
        return abc;
    }
    FT_BBox box;
    FT_Outline_Get_BBox(&face->Face->glyph->outline, &box);
    abc.A = int32_t(std::floor(box.xMin / 64.0));
    // Left rounds down and right rounds up, so the box covers partly touched pixels. C turns
    // negative when the ink passes the advance.
    abc.B = int32_t(std::ceil(box.xMax / 64.0)) - abc.A;
    abc.C = advance - abc.A - abc.B;
    return abc;
}

}  // namespace

}  // namespace kov::ftfaces
