// Fuzz target: the authoring program's command line on any text (bad UTF-8 read as UTF-16 units,
// unmatched quotes, control characters). No item holds a double quote, and every value filed in
// the switch table is a non-empty item of the list.
#include "FuzzCommon.h"
#include "qyStudioCommandLine.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    using namespace kov::qyCommandLine;
    if (size > 1 << 16)
        return 0;
    UnicodeString text(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        text[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
    std::vector<UnicodeString> list;
    auto table = New<TCommandsStorage>(251);
    ParseCommandLine(text, list, *table);
    size_t values = 0;
    for (const UnicodeString& item : list) {
        if (item.find(u'"') != UnicodeString::npos)
            fuzz::FuzzFail("a quote left in an item");
        if (!item.empty() && item[0] != u'-')
            ++values;
    }
    size_t filed = 0;
    table->ForEach([&](THashList*, TKeyItem* key, bool&) {
        auto* c = static_cast<TCommand*>(key);
        for (int32_t i = 0; i < c->ValueCount(); ++i)
            if (c->Value(i).empty())
                fuzz::FuzzFail("an empty value filed");
        filed += size_t(c->ValueCount());
    });
    if (filed != values)
        fuzz::FuzzFail("values lost or made up");
    return 0;
}
