// StylePageStartup - the start-up and finishing steps of the style windows library.
#include "StylePageStartup.h"
#include "StylePageItems.h"

namespace kov {

namespace {

// Points three text hooks at LookUpStyleText, each with its own list of language sections, and
// offers this together with its reversal as a single module step.
void InitStyleTextHooks()
{
    StyleTextHook = [](const UnicodeString& key, const UnicodeString& fallback) {
        return LookUpStyleText({u"SlideStyles", u"SlideThemes", u"StyleCategory",
                                u"StyleInstall", u"StyleName", u"StyleValue", u"Themes",
                                u"Common"},
                               key, fallback);
    };
    StyleNameTextHook = [](const UnicodeString& key, const UnicodeString& fallback) {
        return LookUpStyleText({u"StyleName", u"ThemeName", u"StyleCategory"}, key, fallback);
    };
    StyleOptionTextHook = [](const UnicodeString& key, const UnicodeString& fallback) {
        return LookUpStyleText({u"StyleOptions"}, key, fallback);
    };
}

// Has to reset each hook that InitStyleTextHooks sets, so a new hook needs a line in both.
void FinishStyleTextHooks()
{
    StyleTextHook = nullptr;
    StyleNameTextHook = nullptr;
    StyleOptionTextHook = nullptr;
}

constexpr TModuleStep kStyleWindowsSteps[] = {
    {"StyleTextHooks", &InitStyleTextHooks, &FinishStyleTextHooks},
};

}  // namespace

// The span refers to a constant array with static storage, so a caller may keep it for the whole
// run.
std::span<const TModuleStep> StyleWindowsModuleSteps() { return kStyleWindowsSteps; }

}  // namespace kov
