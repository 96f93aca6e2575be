// Fuzz target: the player's argument scan: any bytes as argument words (split at zero bytes,
// not necessarily UTF-8) through the switch table, the start position, the show request, the
// headless settings and the colour choice; and the bytes as one command-line text through the
// run-show parse and the command word.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovViewerStartup.h"
#include "qxCommandWords.h"
#include "qyCommandLine.h"
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 14)
        return 0;
    std::vector<std::string> words{"KovViewerX"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(std::exchange(word, {}));
        } else {
            word += char(data[i]);
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    TRef<TCommandLine> line = TCommandLine::FromArgs(int(argv.size()), argv.data());
    if (line->Raw().size() != words.size())
        fuzz::FuzzFail("an argument got lost");
    const TStartPosition start = GetStartPositionSwitch(*line);
    if (start.Start < 0)
        fuzz::FuzzFail("a negative start");
    const TShowRequest request = ResolveShowRequest(*line, u"/nonexistent-kov-fuzz/KovViewerX");
    (void)request;
    THeadlessOptions options;
    UnicodeString error;
    if (ReadHeadlessOptions(*line, options, error)) {
        if (options.Frames < 0 || options.Frames > kMaxHeadlessFrames || !(options.Fps >= 1) ||
            options.Fps > 1000 || options.Width < 0 || options.Width > kMaxHeadlessSide)
            fuzz::FuzzFail("headless settings outside their ranges");
    } else if (error.empty()) {
        fuzz::FuzzFail("a refusal without a reason");
    }
    const TColorChoice colors = ReadColorChoice(*line, u"");
    if (colors.ProfileBytes.size() > size_t(kMaxIccProfileBytes))
        fuzz::FuzzFail("a profile beyond the cap");
    int32_t display = 0;
    SwitchInt(*line, u"display", display);

    // The same bytes as one text, Windows-1252 style: every byte one character.
    UnicodeString text;
    for (size_t i = 0; i < size; ++i)
        text += char16_t(data[i]);
    TRef<TCommandLine> parsed = TCommandLine::FromText(text);
    UnicodeString path;
    parsed->GetValue(u"", 0, path);
    const UnicodeString cw = GetCommandWord(text);
    if (cw.find_first_of(u" \t\"|@") != UnicodeString::npos)
        fuzz::FuzzFail("a command word with a separator in it");
    for (const UnicodeString& a : SplitCommandArguments(text))
        if (a.find(u'"') != UnicodeString::npos)
            fuzz::FuzzFail("a quote left in an argument");
    return 0;
}
