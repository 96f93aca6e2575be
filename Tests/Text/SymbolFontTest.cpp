// Symbol font families: found by their own name only, and only with a symbol character map.
#include "KovTest.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include <cstdlib>
#include <fontconfig/fontconfig.h>

namespace kov {
namespace {

TEST(SymbolFonts, OnlyTheFamilyItselfWithASymbolMapCounts)
{
    // Fixture fonts are written into a temporary folder, one file per kind: symbol.ttf and
    // plain.ttf.
    test::TTempFolder temp;
    const std::string script = KOV_TEST_DATA "/Fonts/make_test_font.py";
    struct {
        const char* family;
        const char* kind;
    } const fonts[] = {{"Kov Test Symbols", "symbol"}, {"Kov Test Letters", "plain"}};
    for (const auto& f : fonts) {
        const std::string file = (temp.Path() / (std::string(f.kind) + ".ttf")).string();
        // The single quotes keep a family name with blanks, such as Kov Test Symbols, one shell
        // argument. A non-zero exit stops the test, since without the file the checks below would
        // say nothing.
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + f.family + "' '" + file + "' " +
                               f.kind)
                                  .c_str()),
                  0)
            << "python3-fonttools makes the fixture";
        // Adds the file to this process's current fontconfig setup without installing it, so it
        // has to come before the queries.
        ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                           reinterpret_cast<const FcChar8*>(file.c_str())));
    }
    EXPECT_TRUE(IsSymbolFontAvailable(u"Kov Test Symbols"));
    EXPECT_FALSE(IsSymbolFontAvailable(u"Kov Test Letters")) << "no symbol character map";
    // Fontconfig's matching normally answers an unknown family with a near one, so the result has
    // to be compared with the requested name.
    EXPECT_FALSE(IsSymbolFontAvailable(u"Kov Test Symbols Missing")) << "no substitute counts";
    EXPECT_FALSE(IsSymbolFontAvailable(u""));
}

}  // namespace
}  // namespace kov
