// Fuzz target: a language file of any bytes loaded as the current language, looked up, and its
// texts used as placeholder templates. The first bytes choose the placeholder values; a filled
// text never grows beyond the template plus the values (each is inserted once at most).
#include "FuzzCommon.h"
#include "KovLangTexts.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    Folder() = kov::fuzz::FuzzTempFolder("kovlangfuzz");
    std::ofstream(Folder() + "/English.ini") << "[Messages]\nBoth=%1 and %2\nEnglishOnly=english\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 18)
        return 0;
    std::ofstream(Folder() + "/Fuzzed.ini", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const UnicodeString folder = UTF8ToUnicode(Folder());
    if (LoadLanguageFiles(folder, u"Fuzzed") != u"Fuzzed")
        fuzz::FuzzFail("the fuzzed language was not taken");
    // A key the fuzzed file does not name comes from English.
    std::string lower(reinterpret_cast<const char*>(data), size);
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("englishonly") == std::string::npos &&
        GetLangText(u"Messages", u"EnglishOnly", u"d") != u"english")
        fuzz::FuzzFail("English's text lost");
    const UnicodeString values[12] = {u"a", u"%2", u"%1", u"", u"%10", u"x", u"y", u"z",
                                      u"%", u"%12", u"w", u"v"};
    size_t valueChars = 0;
    for (const UnicodeString& v : values)
        valueChars += v.size();
    // The bytes as UTF-16 units two at a time: "%", digits and surrogates all occur.
    UnicodeString whole(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        whole[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
    const UnicodeString filled = FormatLangText(whole, values, 12);
    if (filled.size() > whole.size() + valueChars)
        fuzz::FuzzFail("a filled text grew past its values");
    for (const char16_t* key : {u"Both", u"EnglishOnly", u"X"}) {
        const UnicodeString t = GetLangText(u"Messages", key, u"");
        const UnicodeString f = FormatLangText(t, values, 12);
        if (f.size() > t.size() + valueChars)
            fuzz::FuzzFail("a filled text grew past its values");
    }
    FindLangSection(u"Messages");
    FreeLanguageFiles();
    return 0;
}
