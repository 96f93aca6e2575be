// Fuzz target: mustache expansion of any bytes. Values are the tag's own name and sections
// switch by the name's length, so the output never grows beyond the template; nesting of any
// depth must not exhaust the stack.
#include "FuzzCommon.h"
#include "qxMustacheTemplates.h"
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

namespace {

class TEchoParser : public kov::TMustacheParser {
public:
    kov::UnicodeString GetValue(const kov::UnicodeString& name) override { return name; }
    bool IsSectionOn(const kov::UnicodeString& name) override { return name.size() % 2 == 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 20)
        return 0;
    auto p = New<TEchoParser>();
    auto s = fuzz::FuzzStream(data, size);
    if (!p->LoadFromStream(*s) || p->Template.size() != size)
        fuzz::FuzzFail("a memory stream loads whole");
    p->Execute();
    // A name that is not UTF-8 comes back with replacement characters, 3 bytes for 1.
    if (p->Output.size() > 3 * size)
        fuzz::FuzzFail("output larger than the template allows");
    (void)p->GetResult();
    return 0;
}
