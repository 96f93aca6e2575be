// Parameter strings as row descriptions hold them: the bytes, taken as UTF-16 units, are parsed
// against a small table (linear lookup) and a larger one (hashed lookup). Every delivered value
// must be non-empty, hold no ";" and end in no space; both tables must agree on the result.
#include "FuzzCommon.h"
#include "qxParamList.h"

using namespace kov;

namespace {

TParamInfoList GSmall, GBig;

struct TCheck {
    int32_t Calls = 0;
    static bool Take(void* data, int32_t id, const TByteString& v)
    {
        auto* c = static_cast<TCheck*>(data);
        if (id < 0 || v.IsEmpty() || v.GetByte(v.Length() - 1) < 33)
            fuzz::FuzzFail("a pair with a bad id or an untrimmed value");
        for (int32_t i = 0; i < v.Length(); ++i)
            if (v.GetByte(i) == ';')
                fuzz::FuzzFail("a value that runs over a semicolon");
        ++c->Calls;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartFuzzing();
    for (const char16_t* n : {u"min", u"max", u"dec", u"def"})
        GSmall.Add(n, GSmall.Count());
    for (const char16_t* n : {u"min", u"max", u"dec", u"def", u"step", u"unit", u"w", u"h"})
        GBig.Add(n, GBig.Count());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    UnicodeString text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += char16_t(data[i] | data[i + 1] << 8);
    TCheck small, big;
    const bool a = ParseParams(GSmall, text, &TCheck::Take, &small);
    const bool b = ParseParams(GBig, text, &TCheck::Take, &big);
    if (a && (!b || small.Calls != big.Calls))
        fuzz::FuzzFail("a text the small table takes must parse alike with the big one");
    return 0;
}
