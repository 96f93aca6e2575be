// Task lines of the file list's thumbnail loader ("key,path,width,height,thumbnail[,toFront]",
// fields escaped): any bytes must be taken or skipped without a crash, at most one waiting
// record per key, and escaping must give back any text. Input: lines separated by newlines.
#include "FuzzCommon.h"
#include "qxThreadImageLoader3.h"
#include "qxUTF8.h"
#include <string>
#include <vector>

using namespace kov;
using namespace kov::qxThreadImageLoader3;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    // Never started: the records wait until the loader goes.
    auto loader = New<TThreadImageLoader>(nullptr, 0);
    loader->AddTasks(lines);
    if (loader->QueueCount() > int32_t(lines.size()))
        fuzz::FuzzFail("more records than lines");
    loader->AddTasks(lines);  // the same keys again: replaced, not added
    if (loader->QueueCount() > int32_t(lines.size()))
        fuzz::FuzzFail("a repeated key made a second record");
    loader->Clear();
    if (!loader->IsIdle())
        fuzz::FuzzFail("Clear left records");
    UnicodeString field, back;
    if (!TryUTF8ToUnicode({data, size}, 0, int32_t(size), field))
        return 0;
    const std::string escaped = EscapeTaskField(field);
    if (escaped.find(',') != std::string::npos || !UnescapeTaskField(escaped, back) ||
        back != field)
        fuzz::FuzzFail("escaping lost the text");
    return 0;
}
