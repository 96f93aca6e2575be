// Fuzz target: the player's show openers over any file: the first byte chooses a packed show
// (the rest is the container) or a plain project (the rest is its document; the loader refuses
// a damaged one). An opened show's mapped names and a few entries are read through its accessor.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "KovProject.h"
#include "ImagingStartup.h"
#include "qxIni.h"
#include "qxKovShowOpen.h"
#include "qxKovPathMacros.h"
#include "qxUTF8.h"
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string GFile;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps()});
    GFile = kov::fuzz::FuzzTempFolder("kov-showopen-fuzz") + "/show";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1 || size > 1 << 18)
        return 0;
    FILE* f = std::fopen(GFile.c_str(), "wb");
    if (!f)
        fuzz::FuzzFail("cannot write the temporary file");
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    const UnicodeString file = UTF8ToUnicode(GFile);
    TRef<TKovShowLocator> show;
    if (data[0] & 1) {
        UnicodeString error;
        show = OpenPackedShow(file, error);
        if (show && !show->Ini)
            fuzz::FuzzFail("a packed show without a document");
    } else {
        try {
            show = OpenProjectShow(file);
        } catch (const EKovProjectError&) {
            return 0;  // the loader refused a damaged project before anything read it
        }
        SetPathModifiers({});
        if (show && !show->Model)
            fuzz::FuzzFail("a plain project opened without the loader's model");
    }
    if (!show)
        return 0;
    auto* source = dynamic_cast<TMappedFileSource*>(show->FileAccessor()->Source());
    if (!source)
        fuzz::FuzzFail("a show without the player's file source");
    int opened = 0;
    for (const auto& [name, paths] : source->FileMap) {
        if (++opened > 64)
            break;
        TRef<TStream> s = show->Accessor->OpenStream(name);
        if (s) {
            uint8_t buffer[256];
            s->ReadUpTo(buffer);
        }
    }
    TRef<TStream> project = show->Accessor->OpenStream(u"Project.kov");
    (void)project;
    return 0;
}
