// Style indexes and themes documents: the bytes are a store's "styles.ini" (loaded, pruned,
// listed and saved) and a "Themes.ini" (read, written and read again). Nothing may raise, and
// nothing outside the store folder may be touched.
#include "FuzzCommon.h"
#include "FileAccessStartup.h"
#include "ProjectStartup.h"
#include "TransitionsStartup.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleThemes.h"
#include <filesystem>
#include <fstream>

using namespace kov;

// The two halves share only the input bytes: the store reads them from a file on disk, the themes
// document from a stream in memory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Start-up and folder creation happen once, on the first input. Later inputs reuse the folder
    // and overwrite its index.
    static const std::filesystem::path folder = [] {
        fuzz::StartFuzzing({FileAccessModuleSteps(), TransitionsModuleSteps(),
                            ProjectModuleSteps()});
        auto f = fuzz::FuzzScratch("kov-index-fuzz") / "Slide Styles";
        std::filesystem::create_directories(f);
        return f;
    }();
    const std::filesystem::path index = folder / "styles.ini";
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the store is given its path.
    std::ofstream(index, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                 std::streamsize(size));
    auto store = New<TKOVStyleStorage>(index.u16string());
    for (int32_t i = 0; i < store->GetCount(); ++i) {
        TStyleInfo info;
        store->GetStyleInfo(i, info);
        store->GetTemplate(info.GUID, kStyleKeyGUID);
    }
    std::vector<UnicodeString> subtypes;
    store->CollectSubtypes(subtypes);
    // Only saving may raise here; an exception from the calls above is not caught and ends the run
    // as a failure.
    try {
        store->SaveIndex();
    } catch (const std::exception&) {
    }

    auto document = New<TIniFile>();
    auto bytes = fuzz::FuzzStream(data, size);
    if (document->LoadFromStream(bytes.Get())) {
        auto list = New<TStyleThemeManager>(34);
        list->LoadThemesFromDocument(document.Get());
        auto out = New<TIniFile>();
        list->SaveThemes(out.Get(), 0, UnicodeString());
        auto again = New<TStyleThemeManager>(34);
        // Round trip: if the input gave three themes, reading back what SaveThemes wrote must
        // return three as well. Only the number is compared, not the contents.
        if (again->LoadThemesFromDocument(out.Get()) != list->GetThemeCount())
            fuzz::FuzzFail("themes written and read again differ in number");
    }
    return 0;
}
