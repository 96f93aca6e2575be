// FTFaces - font files resolved through fontconfig and FreeType faces per thread (private to
// the text library).
//
// Fontconfig turns a family name and style into a font file once per process; the file's
// table values (units per em, Windows ascent and descent, underline and strike-out) are read
// then and kept for the run. FreeType faces and their HarfBuzz fonts are made per thread and
// per pixel size, so any thread may lay out, measure and outline text without a lock; a face
// pointer stays valid until the same thread acquires another face.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;
typedef struct hb_font_t hb_font_t;
typedef struct _FcCharSet FcCharSet;

namespace kov::ftfaces {

// Pixel sizes beyond this are refused as font sizes (they count as no size at all).
constexpr int32_t kMaxFontPixels = 4096;
// The size an unusable one (not finite, 0 or less, beyond the pixel cap) becomes, in points.
constexpr float kFallbackFontSize = 8.0f;

// One face of a font file, as fontconfig resolved it; lives for the whole run.
struct TFaceFile {
    std::string Path;
    int32_t Index = 0;
    UnicodeString Family;  // the family fontconfig chose
    bool Outline = false;  // has scalable outlines (false for bitmap-only faces)
    bool FixedPitch = false;
    FcCharSet* Charset = nullptr;  // owned; the code points the face covers
    // The table values below are read from the file on first use (FaceTables).
    mutable std::once_flag TablesOnce;
    mutable int32_t UnitsPerEm = 2048;
    mutable int32_t WinAscent = 0, WinDescent = 0;                 // font units, descent positive
    mutable int32_t UnderlinePosition = 0, UnderlineThickness = 0;  // post, font units
    mutable int32_t StrikeoutPosition = 0, StrikeoutSize = 0;       // OS/2, font units
};
// The file with its table values read (once, by whichever thread asks first).
const TFaceFile& FaceTables(const TFaceFile& file);

// The file for a family name and style bits (bold 1, italic 2); an empty name is fontconfig's
// "sans-serif". Null only when fontconfig knows no font at all.
const TFaceFile* ResolveFace(const UnicodeString& family, uint8_t style);
// The family fontconfig gives for "sans-serif".
UnicodeString DefaultFamily();
struct TFamilyEntry {
    UnicodeString Name;
    bool Scalable = false;
    bool FixedPitch = false;
};
// The families of fontconfig's order for "sans-serif", each once.
std::vector<TFamilyEntry> SansSerifOrder();
// The first family of each installed font whose language list holds lang ("zh-cn", "ja").
std::vector<UnicodeString> FamiliesForLanguage(const char* lang);
// Every installed family once (the first name of each font), unsorted.
std::vector<TFamilyEntry> InstalledFamilies();

// The pixels per inch text is sized at: the imaging library's hook, 96 without one.
int32_t ScreenDpi();
// round(dpi x size / 72), halves to even; 0 for a size that is not finite or not above 0, or
// whose pixel size passes kMaxFontPixels.
int32_t PointsToPixels(double size, int32_t dpi);
// The size itself when it gives pixels at dpi, else kFallbackFontSize.
float UsableFontSize(float size, int32_t dpi);

struct TFaceMetrics {
    int32_t Ascent = 0, Descent = 0, Height = 0;
    int32_t UnderlinePosition = 0, UnderlineThickness = 0;  // above the baseline, pixels
    float StrikeOutPosition = 0, StrikeOutThickness = 0;
    float ExactUnderlinePosition = 0, ExactUnderlineThickness = 0;
};
// Ascent and descent are the Windows values scaled and rounded up (ink never leaves the line
// box); underline and strike-out rounded to nearest, thickness at least 1.
TFaceMetrics FaceMetrics(const TFaceFile& file, int32_t pixels);

struct TGlyphABC {
    int32_t A = 0, B = 0, C = 0;
};

// An outline glyph's antialiased coverage, rendered once: Width x Height cells, the first
// column at Left pixels right of the pen, the first row Top rows below the baseline's row.
struct TGlyphCoverage {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint8_t> Cells;
};

struct TSizedFace {
    FT_Face Face = nullptr;
    hb_font_t* Font = nullptr;  // positions in 1/64 pixel
    const TFaceFile* File = nullptr;
    int32_t Pixels = 0;
    std::unordered_map<uint32_t, TGlyphABC> Widths;  // GlyphABC's results
    std::unordered_map<uint32_t, TGlyphCoverage> Coverage;  // text images' glyphs
    uint64_t LastUse = 0;
};
// Counts the times this thread closed its faces: a face pointer taken under one value stays
// valid while the value is unchanged.
uint64_t FaceGeneration();
// This thread's face of file at pixels (made on first use). Valid until this thread's next
// AcquireFace. Null when FreeType cannot open the file.
TSizedFace* AcquireFace(const TFaceFile* file, int32_t pixels);

// From the unhinted ink box: A = floor(xMin), B = ceil(xMax) - A, C = round(advance) - A - B;
// a glyph without ink is (0, 0, advance).
TGlyphABC GlyphABC(TSizedFace* face, uint32_t glyph);

// UTF-16 to UTF-8 for fontconfig: lone surrogates become U+FFFD, NULs are dropped.
std::string FamilyToUtf8(const UnicodeString& name);

}  // namespace kov::ftfaces
