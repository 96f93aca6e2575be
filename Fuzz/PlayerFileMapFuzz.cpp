// Fuzz target: the player's file-map and rotation readers over any show document, and opening
// every mapped name (map chains, circles included, must end). The disk is only read.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovFileSources.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::FileAccessModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    auto stream = fuzz::FuzzStream(data, size);
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(stream.Get()))
        return 0;
    auto source = New<TMappedFileSource>();
    source->LoadFileMap(TIniFile::FindSection(ini.Get(), u"FileMap"));
    source->LoadRotationState(TIniFile::FindSection(ini.Get(), u"RotationState"));
    for (const auto& [name, paths] : source->FileMap) {
        if (paths.empty())
            fuzz::FuzzFail("a mapped name without a path");
        // Relative names resolve below a folder that does not exist.
        TRef<TStream> s = source->OpenStream(name, u"/nonexistent-kov-fuzz");
        (void)s;
    }
    for (const auto& [name, code] : source->Rotations) {
        if (code != 1 && code != 3 && code != 6 && code != 8)
            fuzz::FuzzFail("a rotation code outside 1, 3, 6, 8");
        TImageParams info;
        info.FileName = name;
        info.Width = 3;
        info.Height = 5;
        const TPostLoadProc turn = source->GetRotation(info);
        const bool swapped = info.Width == 5;
        if (swapped != (code == 6 || code == 8) || (turn == nullptr) != (code == 1))
            fuzz::FuzzFail("the turn does not match the code");
    }
    return 0;
}
