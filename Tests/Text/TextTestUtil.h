// Shared helpers of the text tests: fonts, the fixture faces' own tables read with FreeType,
// and a pixels-per-inch override.
#pragma once
#include "ImagingSeam.h"
#include "qxBitmap.h"
#include "qxColors.h"
#include "qxIconUtils.h"
#include "qxTextServices.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>
#include <cmath>
#include <string>

namespace kov::test {

inline TFontParams Font(const UnicodeString& name, float size, uint8_t style = 0,
                        bool transparent = true)
{
    return MakeFontParams(name, size, style, MakeColor3(0, 0, 0), MakeColor3(255, 255, 255),
                          transparent ? 1 : 0);
}

constexpr const char* kDejaVuSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kLiberationSansFile =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A face of a fixture file opened here, apart from the library's own.
class TTestFace {
public:
    explicit TTestFace(const char* path)
    {
        if (FT_Init_FreeType(&FLib) != 0 || FT_New_Face(FLib, path, 0, &FFace) != 0)
            ADD_FAILURE() << "cannot open " << path;
    }
    ~TTestFace()
    {
        if (FFace)
            FT_Done_Face(FFace);
        if (FLib)
            FT_Done_FreeType(FLib);
    }
    TTestFace(const TTestFace&) = delete;
    TTestFace& operator=(const TTestFace&) = delete;
    FT_Face Face() const { return FFace; }
    const TT_OS2& OS2() const { return *static_cast<TT_OS2*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_OS2)); }
    const TT_Postscript& Post() const
    {
        return *static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(FFace, FT_SFNT_POST));
    }
    double Scale(int32_t pixels) const { return double(pixels) / FFace->units_per_EM; }

private:
    FT_Library FLib = nullptr;
    FT_Face FFace = nullptr;
};

// Sets the pixels per inch for the life of the object.
class TDpiScope {
public:
    explicit TDpiScope(int32_t dpi)
        : FSeam(ImagingSeam(), {.IconPixelsPerInch = [dpi] { return dpi; }})
    {
    }
    TDpiScope(const TDpiScope&) = delete;
    TDpiScope& operator=(const TDpiScope&) = delete;

private:
    TSeamScope<TImagingSeam> FSeam;
};

// A pixel of a 32-bit bitmap as its four bytes in memory order (B, G, R, A from the low byte).
inline uint32_t PixelAt(const TDirectBitmap* b, int32_t x, int32_t y)
{
    const uint8_t* p = b->Row(y) + size_t(x) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace kov::test
