// Fuzz target: template names from fuzzed bytes (lines of UTF-8), sorted as the template list
// sorts them. The order must be total and repeatable: sorted again, or sorted from another
// order, the list comes out the same, and every name is still there once. Names typed for a
// template must clean to a plain folder name.
#include "FuzzCommon.h"
#include "KovMainProjectTemplates.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxNames = 512;

// The bytes as text: UTF-8 when they are, else one character per byte.
kov::UnicodeString FuzzText(const uint8_t* data, size_t size)
{
    kov::UnicodeString text;
    if (kov::TryUTF8ToUnicode(std::span<const uint8_t>(data, size), 0, int32_t(size), text))
        return text;
    text.clear();
    for (size_t i = 0; i < size; ++i)
        text += char16_t(data[i]);
    return text;
}

void Exercise(const uint8_t* data, size_t size)
{
    using namespace kov;
    std::vector<UnicodeString> names;
    std::string line;
    for (size_t i = 0; i <= size && names.size() < kMaxNames; ++i) {
        if (i == size || data[i] == '\n') {
            names.push_back(FuzzText(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
            line.clear();
        } else {
            line += char(data[i]);
        }
    }
    std::vector<UnicodeString> sorted = names;
    SortTemplateNames(sorted);
    std::vector<UnicodeString> reversed(names.rbegin(), names.rend());
    SortTemplateNames(reversed);
    if (sorted != reversed)
        fuzz::FuzzFail("the order depends on the order the names came in");
    std::vector<UnicodeString> again = sorted;
    SortTemplateNames(again);
    if (again != sorted)
        fuzz::FuzzFail("sorting a sorted list changed it");
    std::vector<UnicodeString> a = names, b = sorted;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        fuzz::FuzzFail("names were lost or added");
    for (const UnicodeString& n : names) {
        const UnicodeString clean = CleanTemplateName(n);
        if (clean == u"." || clean == u".." ||
            clean.find_first_of(u"/\\:") != UnicodeString::npos)
            fuzz::FuzzFail("a cleaned template name is no plain folder name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Exercise(data, size);
    return 0;
}
