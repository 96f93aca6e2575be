// Fuzz target: slide texts through the macro parser with a host that answers every macro with
// the macro's own text (and the image number). Nothing crashes and nothing loops: values are
// never searched again, so the result is never longer than what the answers can add.
//
// Bytes: the text as UTF-16 units.
#include "FuzzCommon.h"
#include "Kov_MacrosToTextParser.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    UnicodeString text;
    for (size_t at = 0; at + 1 < size; at += 2)
        text += char16_t(data[at] | data[at + 1] << 8);
    auto parser = New<TMTParser>();
    size_t answered = 0;
    parser->OnGetValue = [&](const UnicodeString& macro, int32_t number, UnicodeString& value) {
        value = macro + u"<%MainImg" + (number % 2 ? u"1" : u"") + u".Width%>";
        answered += value.size();
    };
    const UnicodeString out = parser->Parse(text);
    if (out.size() > text.size() + answered + 1)
        fuzz::FuzzFail("Parse: the result grew beyond its answers");
    return 0;
}
