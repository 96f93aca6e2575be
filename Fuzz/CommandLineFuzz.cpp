// Fuzz target: the encoder option tokenizer on any text. Every command knows its index, every
// token is non-empty and holds no blank outside double quotes, and there are never more
// commands than tokens.
#include "FuzzCommon.h"
#include "qxCommandLine.h"
#include "qxUTF8.h"
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    using namespace kov::qxCommandLine;
    if (size > 1 << 16)
        return 0;
    // Bytes as UTF-16 units two at a time: control characters, quotes and surrogates all occur.
    UnicodeString text(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        text[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
    auto line = New<TCommandLine>(text, size ? char16_t(data[0] % 2 ? u'-' : u'/') : u'-');
    if (size_t(line->GetCount()) > line->Tokens.size())
        fuzz::FuzzFail("more commands than tokens");
    for (const UnicodeString& t : line->Tokens) {
        if (t.empty())
            fuzz::FuzzFail("empty token");
        bool quoted = false;
        for (char16_t c : t) {
            if (c == u'"')
                quoted = !quoted;
            else if (c <= 32 && !quoted)
                fuzz::FuzzFail("blank outside quotes inside a token");
        }
    }
    for (int32_t i = 0; i < line->GetCount(); ++i) {
        TCommand* c = line->GetCommand(i);
        if (c->Index != i)
            fuzz::FuzzFail("command index");
        (void)c->GetName();
        (void)c->GetValuesText();
    }
    return 0;
}
