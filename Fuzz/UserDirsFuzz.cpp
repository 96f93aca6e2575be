// "user-dirs.dirs" as the user's folders are read from it: any text names an absolute folder
// for a key, or none.
#include "FuzzCommon.h"
#include "winShellFolders.h"
#include <string_view>

using namespace kov;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const char* key : {"XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR", ""}) {
        UnicodeString folder;
        const bool named = ParseUserDirsValue(text, key, u"/home/fuzz", folder);
        if (named != !folder.empty() || (named && folder[0] != u'/'))
            fuzz::FuzzFail("a folder that is not absolute, or one named without an answer");
    }
    return 0;
}
