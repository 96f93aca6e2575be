// FCSymbolFonts - whether a symbol font family is installed.
#include "FTFaces.h"
#include "qxTextServices.h"
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kov {

bool IsSymbolFontAvailable(const UnicodeString& family)
{
    if (family.empty())
        return false;
    // Listing by family matches the name itself: no substitute stands in for a missing font.
    FcPattern* pat = FcPatternCreate();
    const std::string name = ftfaces::FamilyToUtf8(family);
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(FcConfigGetCurrent(), pat, os);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    std::string file;
    int index = 0;
    if (set && set->nfont > 0) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(set->fonts[0], FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternGetInteger(set->fonts[0], FC_INDEX, 0, &index);
    }
    if (set)
        FcFontSetDestroy(set);
    if (file.empty())
        return false;
    // A library of its own: the faces of the text library belong to their threads.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0)
        return false;
    bool symbol = false;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, file.c_str(), index, &face) == 0) {
        for (int i = 0; i < face->num_charmaps && !symbol; ++i)
            symbol = face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return symbol;
}

}  // namespace kov
