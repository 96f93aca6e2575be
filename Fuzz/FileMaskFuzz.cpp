// File masks typed by users or read from settings: the parser must raise its own exception or
// build a mask, and the matcher must answer long hostile masks without exponential backtracking
// (libFuzzer's timeout catches a slow one). On short inputs the remembered failures must not
// change an answer: a plain recursive walk of the same chain is the reference. Input: a byte
// giving the mask's length in units, then the mask and the name as UTF-16 units.
#include "FuzzCommon.h"
#include "qxFileMasks.h"
#include "qyStringUtils.h"
#include <cstring>

using namespace kov;

namespace {

bool Walk(const TMaskPart* part, const UnicodeString& name, const UnicodeString& lower, int32_t p,
          int32_t d)
{
    const int32_t n = int32_t(name.size());
    if (auto* e = dynamic_cast<const TEqualPart*>(part)) {
        if (n - p < e->Len || lower.compare(size_t(p), size_t(e->Len), e->Text) != 0)
            return false;
        return e->Next ? Walk(e->Next, name, lower, p + e->Len, d) : p + e->Len == n;
    }
    if (dynamic_cast<const TAnyChars*>(part)) {
        if (!part->Next)
            return true;
        for (int32_t q = p; q <= n; ++q) {
            if (q > p && name[size_t(q - 1)] == u'.')
                ++d;
            if (Walk(part->Next, name, lower, q, d))
                return true;
        }
        return false;
    }
    if (dynamic_cast<const TSingleChar*>(part)) {
        if (p >= n)
            return false;
        return part->Next ? Walk(part->Next, name, lower, p + 1, d + (name[size_t(p)] == u'.'))
                          : p == n - 1;
    }
    auto* dot = static_cast<const TDotChar*>(part);
    if (p == n) {
        if (dot->DotIndex == 0 && d > 0)
            return false;
        if (!dot->Next)
            return true;
        return dot->DotIndex == 0 && Walk(dot->Next, name, lower, p + 1, d + 1);
    }
    if (p > n || name[size_t(p)] != u'.')
        return false;
    return dot->Next ? Walk(dot->Next, name, lower, p + 1, d + 1) : p == n - 1;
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
    const size_t mlen = std::min<size_t>(data[0], units);
    const UnicodeString text = all.substr(0, mlen), name = all.substr(mlen);
    auto compound = New<TCompoundFileMask>();
    try {
        compound->SetMask(text);
    } catch (const EFileMaskParsing&) {
    }
    compound->Matches(name);  // what a fault left built must still match safely
    auto single = New<TSingleFileMask>();
    try {
        single->SetMask(text);
    } catch (const EFileMaskParsing&) {
    }
    const bool got = single->Matches(name);
    if (single->FirstPart && single->PartCount <= 10 && name.size() <= 12) {
        const UnicodeString lower = LowerCase(name);
        if (got != Walk(single->FirstPart, name, lower, 0, 0))
            fuzz::FuzzFail("remembered failures changed an answer");
    }
    return 0;
}
