// FTVectorizer - glyph outlines from FreeType.
#include "FTVectorizer.h"
#include "FTFaces.h"
#include "HBTextElement.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <algorithm>
#include <cmath>

namespace kov {

namespace {

// Builds shaped lines and turns their glyphs into path points. CreateLine lays text out in a
// THBTextElement while a temporary handler refuses fonts without outlines. For one glyph
// description, GetGlyphOutline finds the sized face, lets FreeType walk the outline through the
// four callbacks below, which append to the caller's path, and then fits the points into the
// glyph's ABC box. Outlines and metrics derive the pixel size by the same steps, so they agree
// with the layout. The init function must run before this back end is in use, and the finish
// function puts the null one back.
struct TDecomposeTarget {
    TPath* Path = nullptr;
};

// FreeType positions are 26.6 fixed point, so 96 becomes 1.5 pixels.
float FromPos(FT_Pos v)
{
    return float(double(v) / 64.0);
}

// A nonzero return would make FT_Outline_Decompose stop, so the callbacks return 0. Y changes sign
// because FreeType's axis points up.
int OutlineMoveTo(const FT_Vector* to, void* user)
{
    auto* t = static_cast<TDecomposeTarget*>(user);
    AddPathPoint(*t->Path, FromPos(to->x), -FromPos(to->y), pkMoveTo);
    return 0;
}

int OutlineLineTo(const FT_Vector* to, void* user)
{
    auto* t = static_cast<TDecomposeTarget*>(user);
    AddPathPoint(*t->Path, FromPos(to->x), -FromPos(to->y), pkLineTo);
    return 0;
}

// Both points carry the quadratic kind, control first; the curve starts at the point already last
// in the path. FreeType itself supplies the midpoints implied between neighbouring control points.
int OutlineConicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    auto* t = static_cast<TDecomposeTarget*>(user);
    AddPathPoint(*t->Path, FromPos(control->x), -FromPos(control->y), pkQuadratic);
    AddPathPoint(*t->Path, FromPos(to->x), -FromPos(to->y), pkQuadratic);
    return 0;
}

int OutlineCubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
{
    auto* t = static_cast<TDecomposeTarget*>(user);
    AddPathPoint(*t->Path, FromPos(c1->x), -FromPos(c1->y), pkCubic);
    AddPathPoint(*t->Path, FromPos(c2->x), -FromPos(c2->y), pkCubic);
    AddPathPoint(*t->Path, FromPos(to->x), -FromPos(to->y), pkCubic);
    return 0;
}

TRef<TVectorizer> MakeFTVectorizer()
{
    return New<TFTVectorizer>();
}

// The size is made usable before the conversion, and a tiny one that rounds to 0 pixels is raised
// to 1. The result can be null, which the caller tests.
ftfaces::TSizedFace* FaceOfFont(const UnicodeString& name, uint8_t style, float size)
{
    const int32_t dpi = ftfaces::ScreenDpi();
    return ftfaces::AcquireFace(
        ftfaces::ResolveFace(name, style),
        std::max(1, ftfaces::PointsToPixels(ftfaces::UsableFontSize(size, dpi), dpi)));
}

}  // namespace

const TTextBackEnd kFreeTypeBackEnd = {"freetype", &MakeFTVectorizer, &TFCFontThread::Create};

void InitFTVectorizerModule()
{
    SelectTextBackEnd(kFreeTypeBackEnd);
}

void FinishFTVectorizerModule()
{
    // The comparison is by address, so a back end selected in the meantime stays in place.
    if (&CurrentTextBackEnd() == &kFreeTypeBackEnd)
        SelectTextBackEnd(kNoTextBackEnd);
}

TRef<TTextElementEx> TFTVectorizer::CreateLine(const TFontParams& font, const UnicodeString& text)
{
    // The element starts empty, so the handler can be installed before the first layout, which
    // InsertText triggers.
    auto e = New<THBTextElement>(font, 0);
    // A fallback face without outlines (colour emoji) gives way to the next one.
    auto onlyOutlines = [this](const UnicodeString&, int32_t, int32_t, const TFontParams& f,
                               bool found, bool& accept) {
        accept = !found || IsOutlineFont(f);
    };
    const TRunHandler previous = e->OnAddRun;
    e->OnAddRun = TRunHandler::Of(onlyOutlines);
    e->InsertText(1, text, 1, int32_t(std::min<size_t>(text.size(), 0x7FFFFFFF)));
    // The handler rests on a local lambda, so it must be gone before the element is returned. Text
    // inserted later is therefore not filtered for outlines.
    e->OnAddRun = previous;
    return e;
}

// Returns true on all paths; a glyph with nothing to draw is reported by a Count of 0.
bool TFTVectorizer::GetGlyphOutline(const TGlyphInfo& info, TPath& path)
{
    path.Count = 0;
    // Glyphs come in long runs of one font: the last key's face is looked up once.
    thread_local UnicodeString lastKey;
    thread_local float lastSize = -1;
    thread_local ftfaces::TSizedFace* lastFace = nullptr;
    thread_local int32_t lastDpi = 0;
    thread_local uint64_t lastGeneration = 0;
    ftfaces::TSizedFace* face = nullptr;
    const int32_t dpi = ftfaces::ScreenDpi();
    // A null face does not count as a hit and is looked up again. A change of screen resolution or
    // face generation also discards the remembered pointer.
    if (lastFace && info.Size == lastSize && dpi == lastDpi && info.FontKey == lastKey &&
        lastGeneration == ftfaces::FaceGeneration()) {
        face = lastFace;
    } else {
        UnicodeString name;
        uint8_t style = 0;
        ParseFontKey(info.FontKey, name, style);
        face = FaceOfFont(name, style, info.Size);
        lastKey = info.FontKey;
        lastSize = info.Size;
        lastDpi = dpi;
        lastFace = face;
        // Read after the face is acquired, so a generation change caused by acquiring it does not
        // spoil the next lookup.
        lastGeneration = ftfaces::FaceGeneration();
    }
    if (!face || !face->File->Outline)
        return true;
    // Skipping bitmaps keeps an embedded strike from being loaded in place of the outline; the
    // format test catches glyphs that still are not outlines.
    if (FT_Load_Glyph(face->Face, info.GlyphId, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return true;
    // Zeroing the struct also sets its shift and delta to 0, so the callbacks get plain 26.6
    // coordinates.
    FT_Outline_Funcs funcs{};
    funcs.move_to = &OutlineMoveTo;
    funcs.line_to = &OutlineLineTo;
    funcs.conic_to = &OutlineConicTo;
    funcs.cubic_to = &OutlineCubicTo;
    TDecomposeTarget target{&path};
    // A failed walk may already have added points, so the partial outline is dropped.
    if (FT_Outline_Decompose(&face->Face->glyph->outline, &funcs, &target) != 0) {
        path.Count = 0;
        return true;
    }
    if (path.Count == 0)
        return true;
    // The outline never starts left of A nor ends right of A + B.
    const ftfaces::TGlyphABC abc = ftfaces::GlyphABC(face, info.GlyphId);
    // Reads the first point, so the path must not be empty. Control points count too, so the range
    // can be wider than the curve itself.
    auto bounds = [&path](float& lo, float& hi) {
        lo = hi = path.Points[0].X;
        for (int32_t i = 1; i < path.Count; ++i) {
            lo = std::min(lo, path.Points[size_t(i)].X);
            hi = std::max(hi, path.Points[size_t(i)].X);
        }
    };
    float minX = 0, maxX = 0;
    bounds(minX, maxX);
    // The whole outline moves, which keeps its shape: with A = 1 and minX = 0.6, all points shift
    // by 0.4. An outline of zero width is left alone.
    if (float(abc.A) - minX > 0 && minX < maxX) {
        const float shift = float(abc.A) - minX;
        for (int32_t i = 0; i < path.Count; ++i)
            path.Points[size_t(i)].X += shift;
        bounds(minX, maxX);
    }
    const float right = float(abc.A + abc.B);
    // Squeezes about the left edge, which stays put. With A = 1, B = 8 and points from 1 to 9.5,
    // the scale is 8 / 8.5 and the right edge lands on 9.
    if (maxX - right > 0 && maxX > minX) {
        const float scale = (right - minX) / (maxX - minX);
        for (int32_t i = 0; i < path.Count; ++i)
            path.Points[size_t(i)].X = minX + (path.Points[size_t(i)].X - minX) * scale;
    }
    return true;
}

// A font that resolves to no face yields the default metrics.
TOutlineMetrics TFTVectorizer::GetOutlineMetrics(const TFontParams& font)
{
    TOutlineMetrics m;
    const int32_t dpi = ftfaces::ScreenDpi();
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(font.FontName, font.Style);
    if (!f)
        return m;
    const ftfaces::TFaceMetrics fm = ftfaces::FaceMetrics(
        *f, std::max(1, ftfaces::PointsToPixels(ftfaces::UsableFontSize(font.Size, dpi), dpi)));
    m.Ascent = fm.Ascent;
    m.Descent = fm.Descent;
    m.UnderlinePosition = float(fm.UnderlinePosition);
    m.UnderlineThickness = float(fm.UnderlineThickness);
    m.StrikeOutPosition = fm.StrikeOutPosition;
    m.StrikeOutThickness = fm.StrikeOutThickness;
    return m;
}

bool TFTVectorizer::IsOutlineFont(const TFontParams& font)
{
    const ftfaces::TFaceFile* f = ftfaces::ResolveFace(font.FontName, font.Style);
    return f && f->Outline;
}

}  // namespace kov
