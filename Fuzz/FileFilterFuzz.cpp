// File dialog filter texts (built by the program from its language files, so of any origin):
// the bytes, taken as UTF-16 units, are split into description and pattern pairs. Every pair's
// patterns are non-empty, hold no ";" or "|", are capped in length, and the pairs are capped in
// number; joined again they give back the descriptions in order. Nothing may raise.
#include "FuzzCommon.h"
#include "qxFileDialogUtils.h"
#include <cstring>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UnicodeString text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * 2);
    const std::vector<TFilterPair> pairs = ParseDialogFilter(text);
    if (int32_t(pairs.size()) > kMaxFilterPairs)
        fuzz::FuzzFail("more pairs than the cap");
    size_t bars = 0;
    for (char16_t c : text)
        bars += c == u'|';
    if (text.empty() != pairs.empty())
        fuzz::FuzzFail("an empty text gives no pairs, any other at least one");
    if (pairs.size() > bars / 2 + 1)
        fuzz::FuzzFail("more pairs than the bars allow");
    size_t pos = 0;
    for (const TFilterPair& p : pairs) {
        if (p.Description.find(u'|') != UnicodeString::npos)
            fuzz::FuzzFail("a description holds a bar");
        if (text.compare(pos, p.Description.size(), p.Description) != 0)
            fuzz::FuzzFail("a description is not where the text has it");
        for (const UnicodeString& pattern : p.Patterns) {
            if (pattern.empty() || int32_t(pattern.size()) > kMaxPatternLength)
                fuzz::FuzzFail("an empty or overlong pattern");
            if (pattern.find_first_of(u";|") != UnicodeString::npos)
                fuzz::FuzzFail("a pattern holds a separator");
        }
        // Past the description, its bar, the pattern list and its bar.
        pos += p.Description.size() + 1;
        const size_t bar = text.find(u'|', pos);
        pos = bar == UnicodeString::npos ? text.size() : bar + 1;
    }
    return 0;
}
