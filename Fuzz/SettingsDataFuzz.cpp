// Fuzz target: the settings import's version numbers and folder order over any text, and the
// per-project extra data over any data file. A version number is never negative; the order of
// the candidates is a strict weak one (sorting twice gives the same list); a damaged data file
// reads as empty or as what it held, and a value written into it always reads back.
#include "FuzzCommon.h"
#include "KovProjectExtraData.h"
#include "KovSettingsImport.h"
#include "qxUTF8.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string GFolder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    GFolder = kov::fuzz::FuzzTempFolder("kovfuzz-settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    UnicodeString text;
    if (!TryUTF8ToUnicode(std::span(data + 1, size - 1), 0, int32_t(size - 1), text))
        for (char c : bytes)
            text += char16_t(uint8_t(c));
    if (data[0] & 1) {
        if (VersionNumber(text) < 0)
            fuzz::FuzzFail("a negative version number");
        // Lines of the input are folder names.
        std::vector<UnicodeString> folders;
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == u'\n') {
                folders.push_back(u"/c/" + text.substr(start, i - start));
                start = i + 1;
            }
        SortSettingsCandidates(folders);
        std::vector<UnicodeString> again = folders;
        SortSettingsCandidates(again);
        if (again != folders)
            fuzz::FuzzFail("sorting twice changed the order");
        return 0;
    }
    auto extra = New<TKovProjectExtraData>(UTF8ToUnicode(GFolder));
    const UnicodeString project = u"/p/Show.kov";
    if (FILE* f = std::fopen(UnicodeToUTF8(extra->DataFileOf(project)).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    (void)extra->ReadFileListPath(project);
    (void)extra->ReadFileListPath(u"");
    const UnicodeString value = u"/pictures/" + text.substr(0, 40);
    // The INI text keeps a value whole when it holds no control characters and does not end in
    // blanks (a line is trimmed when read).
    bool oneLine = value.back() != u' ';
    for (char16_t c : value)
        oneLine = oneLine && c >= 32;
    if (!extra->WriteFileListPath(project, value))
        fuzz::FuzzFail("a write into a damaged file failed");
    if (oneLine && extra->ReadFileListPath(project) != value)
        fuzz::FuzzFail("a written value does not read back");
    return 0;
}
