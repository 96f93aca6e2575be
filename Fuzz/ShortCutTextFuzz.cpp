// Shortcut texts and key names as settings hold them: the bytes, taken as UTF-16 units, are
// parsed as a shortcut and as a key name. Whatever parses must read back the same from the
// text the system writes for it, and nothing may raise.
#include "FuzzCommon.h"
#include "qxInputTypes.h"
#include <cstring>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UnicodeString text(size / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), data, text.size() * 2);

    TShortCut sc;
    if (TextToShortCut(text, sc)) {
        if (sc.Key == 0 || sc.Mask != kModifierBits || (sc.Modifiers & ~kModifierBits))
            fuzz::FuzzFail("a parsed shortcut out of range");
        const UnicodeString written = ShortCutToText(sc);
        TShortCut again;
        if (!TextToShortCut(written, again) || !(again == sc))
            fuzz::FuzzFail("a shortcut's own text does not read back");
        if (NormalizeShortCutText(written, u"?") != written)
            fuzz::FuzzFail("a shortcut's own text is not normal");
    } else if (sc.Key != 0) {
        fuzz::FuzzFail("a refused text left a key");
    }

    const uint16_t code = KeyNameToCode(text);
    if (code != 0) {
        if (KeyNameToCode(KeyCodeToName(code, true)) != code ||
            KeyNameToCode(KeyCodeToName(code, false)) != code)
            fuzz::FuzzFail("a key's names do not read back");
    }
    return 0;
}
