// Fuzz target: any bytes (UTF-8) as an object's action text. The record's command is one of
// the known ones and its text a piece of the input.
#include "FuzzCommon.h"
#include "qxActionStrings.h"
#include "qxByteString.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    TByteString bytes;
    bytes.SetBuffer(data, int32_t(size));
    const UnicodeString text = bytes.ToUnicode();
    const ObjectAction a = MakeObjectAction(text);
    if (a.Command < 0 || a.Command > 18)
        fuzz::FuzzFail("unknown command");
    if (!a.Text.empty() && text.find(a.Text) == UnicodeString::npos)
        fuzz::FuzzFail("argument not from the text");
    if (a.Command != 7 && a.Number != 0)
        fuzz::FuzzFail("a number without a slide");
    int32_t kind = 0;
    UnicodeString arg;
    ParseActionText(text, kind, arg);
    if (kind < 0 || kind > 19)
        fuzz::FuzzFail("unknown kind");
    return 0;
}
