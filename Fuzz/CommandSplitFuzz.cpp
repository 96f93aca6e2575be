// Fuzz target: a command list as the guarded shell takes it apart: the list into command lines,
// each line into its command word, into program and parameters and into an argument vector;
// the bytes as UTF-16 units, two each (lone surrogates included), as texts of shows reach it.
#include "FuzzCommon.h"
#include "qxCommandWords.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 14)
        return 0;
    UnicodeString text(size / 2, u'\0');
    for (size_t i = 0; i + 1 < size; i += 2)
        text[i / 2] = char16_t(data[i] | (data[i + 1] << 8));
    size_t listed = 0;
    for (const UnicodeString& line : SplitCommandList(text)) {
        listed += line.size();
        const UnicodeString word = GetCommandWord(line);
        if (word.find_first_of(u" \t\"@|") != UnicodeString::npos && word != u">")
            fuzz::FuzzFail("a command word kept a blank, a quote, an at sign or a bar");
        if (IsCommandAllowed(line) == IsProhibitedCommandWord(word))
            fuzz::FuzzFail("the filter disagrees with the command word");
        const TProgramParameters pp = SplitProgramParameters(line);
        if (pp.Program.size() + pp.Parameters.size() > line.size() + 4)
            fuzz::FuzzFail("program and parameters grew beyond their quotes");
        size_t words = 0;
        for (const UnicodeString& w : SplitCommandLine(line))
            words += w.size();
        if (words > line.size())
            fuzz::FuzzFail("the argument vector holds more than its line");
        for (const UnicodeString& w : SplitCommandArguments(line))
            if (w.find(u'"') != UnicodeString::npos)
                fuzz::FuzzFail("a quote left in an argument word");
        (void)UnquotePath(QuotePath(line));
    }
    if (listed > text.size())
        fuzz::FuzzFail("the command lines hold more than their list");
    return 0;
}
