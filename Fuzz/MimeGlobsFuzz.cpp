// Fuzz target: the MIME database's glob and icon-name readers on any bytes. Damaged lines are
// skipped, never crash; a type found for a name is one the input named.
#include "FuzzCommon.h"
#include "XdgMimeIcons.h"
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool globs2 : {true, false}) {
        TMimeGlobTable globs;
        globs.AddGlobsText(text, globs2);
        // Names from the input's first line, and a few common ones.
        const std::string_view first = text.substr(0, std::min<size_t>(text.find('\n'), 64));
        for (std::string_view name : {first, std::string_view("x.png"),
                                      std::string_view("archive.tar.gz"), std::string_view("")}) {
            const std::string type = globs.TypeOf(name);
            if (!type.empty() && text.find(type) == std::string_view::npos)
                fuzz::FuzzFail("TypeOf: a type the globs never named");
        }
    }
    std::unordered_map<std::string, std::string> names;
    ParseMimeIconNames(text, names);
    for (const auto& [type, icon] : names)
        if (type.empty() || icon.empty())
            fuzz::FuzzFail("ParseMimeIconNames: an empty type or name");
    return 0;
}
