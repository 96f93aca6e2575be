// Style and theme packages: the bytes are installed as a ".kovstyle" into a temporary store and
// as a ".kovtheme" into a temporary themes folder. Hostile archives are refused or install what
// is sound; nothing may raise, and nothing may be written beside the temporary folder.
#include "FuzzCommon.h"
#include "FileAccessStartup.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleThemes.h"
#include "qxVirtFileResSys.h"
#include <filesystem>
#include <fstream>

using namespace kov;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path root = [] {
        fuzz::StartFuzzing({FileAccessModuleSteps(), TransitionsModuleSteps(),
                            ProjectModuleSteps()});
        // The store sits one level down: its parent must never hold anything else.
        const fs::path r = fuzz::FuzzScratch("kov-package-fuzz") / "root";
        fs::create_directories(r / "Slide Styles");
        SetResourceRoots(r.u16string(), 0);
        return r;
    }();
    const fs::path package = root / "in.kovstyle";
    std::ofstream(package, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                   std::streamsize(size));
    auto store = New<TKOVStyleStorage>((root / "Slide Styles/styles.ini").u16string());
    store->OnInstallConflict = [](TKOVStyleStorage&, int32_t, int32_t position, int32_t,
                                  const UnicodeString&) { return position % 3; };
    UnicodeString keys;
    try {
        store->ImportPackage(keys, package.u16string());
    } catch (const std::exception&) {
        // A store that cannot write its index raises; that is a report, not a crash.
    }
    auto list = New<TStyleThemeManager>(34);
    UnicodeString first;
    ImportThemePackage(first, package.u16string(), *list, root.u16string(), nullptr, nullptr);
    for (const auto& entry : fs::directory_iterator(root.parent_path()))
        if (entry.path().filename() != "root")
            fuzz::FuzzFail("a package wrote beside its folder");
    return 0;
}
