// File name patterns ("*" and "?", typed by the user or read from filter texts) against names:
// the matcher must agree with a plain dynamic-programming matcher on short inputs, and answer
// long hostile patterns without backtracking (libFuzzer's timeout catches a slow one). Input: a
// byte giving the pattern's length in units, then the pattern and the name as UTF-16 units.
#include "FuzzCommon.h"
#include "qxCaseFolding.h"
#include "qxFileDialogUtils.h"
#include <cstring>
#include <vector>

using namespace kov;

namespace {

char16_t FoldForCheck(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF ? c : char16_t(FoldCodePoint(c));
}

// The reference: every prefix pair, quadratic, only for short inputs.
bool ReferenceMatch(const UnicodeString& p, const UnicodeString& n)
{
    std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(n.size() + 1, 0));
    m[0][0] = 1;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (p[i - 1] == u'*')
            m[i][0] = m[i - 1][0];
        for (size_t j = 1; j <= n.size(); ++j) {
            if (p[i - 1] == u'*')
                m[i][j] = m[i - 1][j] || m[i][j - 1];
            else if (p[i - 1] == u'?' || FoldForCheck(p[i - 1]) == FoldForCheck(n[j - 1]))
                m[i][j] = m[i - 1][j - 1];
        }
    }
    return m[p.size()][n.size()] != 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t units = (size - 1) / 2;
    UnicodeString all(units, u'\0');
    std::memcpy(all.data(), data + 1, units * 2);
    const size_t plen = std::min<size_t>(data[0], units);
    const UnicodeString pattern = all.substr(0, plen), name = all.substr(plen);
    const bool got = MatchFilePattern(pattern, name);
    // "*" and "*.*" match every name by rule; the reference knows only the general rule.
    if (pattern == u"*" || pattern == u"*.*") {
        if (!got)
            fuzz::FuzzFail("\"*\" or \"*.*\" refused a name");
        return 0;
    }
    if (pattern.size() * name.size() <= 200000 && got != ReferenceMatch(pattern, name))
        fuzz::FuzzFail("the matcher and the reference disagree");
    return 0;
}
