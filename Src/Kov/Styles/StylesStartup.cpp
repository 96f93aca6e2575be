// StylesStartup - the start-up and finishing steps of the styles library.
#include "StylesStartup.h"
#include "KovSettingsImport.h"
#include "KovStyleMigration.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleUtilsEx.h"
#include "qxXMLTemplates.h"
#include "GetImageSizeThread.h"
#include "qxFileExts.h"

namespace kov {

namespace {

void InitStyleHooks()
{
    MigrateUserStylesAndTransitions = [](const UnicodeString& styles, const UnicodeString& effects,
                                         const UnicodeString& target) {
        return MigrateOldStyleIndex(styles, effects, target);
    };
    StyleIsImageFileHook = [](const UnicodeString& f) { return IsImageFile(f); };
    StyleIsVideoFileHook = [](const UnicodeString& f) { return IsVideoFile(f); };
    StyleImageSizeHook = [](const UnicodeString& f) {
        TStylePixelSize size;
        if (!GetImageFileSize(f, size.Width, size.Height))
            size = TStylePixelSize{};
        return size;
    };
    StyleVideoSizeHook = [](const UnicodeString& f) {
        TStylePixelSize size;
        int32_t duration = 0;
        if (!VideoFileInfoHook || !VideoFileInfoHook(f, size.Width, size.Height, duration))
            size = TStylePixelSize{};
        return size;
    };
}

void FinishStyleHooks()
{
    MigrateUserStylesAndTransitions = nullptr;
    StyleIsImageFileHook = nullptr;
    StyleIsVideoFileHook = nullptr;
    StyleImageSizeHook = nullptr;
    StyleVideoSizeHook = nullptr;
    SetDefaultStyle(nullptr);
}

constexpr TModuleStep kStylesSteps[] = {
    {"StyleHooks", &InitStyleHooks, &FinishStyleHooks},
};

}  // namespace

std::span<const TModuleStep> StylesModuleSteps() { return kStylesSteps; }

}  // namespace kov
