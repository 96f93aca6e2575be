// The GTK bookmarks file as the user's link roots are read from it: any text gives at most the
// cap of local, absolute folders; other schemes and bad escapes are skipped.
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
    const std::vector<TGtkBookmark> marks = ParseGtkBookmarks(text);
    if (marks.size() > kMaxGtkBookmarks)
        fuzz::FuzzFail("more bookmarks than the cap");
    for (const TGtkBookmark& m : marks)
        if (m.Path.empty() || m.Path[0] != u'/')
            fuzz::FuzzFail("a bookmark that is not an absolute path");
    return 0;
}
