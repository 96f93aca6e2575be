// Generated stand-ins for the two symbol font families of the symbol grid: every code of
// U+F020..U+F0FF in a symbol character map, made once per run by python3-fonttools and added to
// the process's font configuration.
#pragma once
#include "KovTest.h"
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <string>

namespace kov::test {

inline void AddGeneratedSymbolFonts()
{
    static std::unique_ptr<TTempFolder> folder;
    if (folder)
        return;
    folder = std::make_unique<TTempFolder>();
    const std::string script = KOV_TEST_DATA "/Fonts/make_test_font.py";
    for (const char* family : {"Webdings", "Wingdings"}) {
        const std::string file = (folder->Path() / (std::string(family) + ".ttf")).string();
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + family + "' '" + file +
                               "' symbolset")
                                  .c_str()),
                  0)
            << "python3-fonttools makes the fixture";
        ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(),
                                           reinterpret_cast<const FcChar8*>(file.c_str())));
    }
}

}  // namespace kov::test
