// qxThemeWizardBuilder - a whole theme and the user's pictures built into one project.
//
// When made, the builder chooses which of a theme's styles to use, in which order and how
// many times each, for a number of pictures: opening styles, closing styles while pictures
// remain, then the middle styles walked until every picture has a place. The choice is drawn
// from a generator seeded by the caller, so the same theme, count, seed and store give the
// same list. Build then builds each chosen style with its share of the pictures and joins the
// slides into one project, recording in "ThemeTimes" where each style's slides begin. Styles
// are read from the store when the builder is made; afterwards it touches only its own
// objects, so a worker may build it. One thread at a time.
#pragma once
#include "qxWizardBuilder.h"

namespace kov {

class TIniSection;
class TRandomGenerator;
class TStyleThemeItem;
class TThemeItemEx;

class TThemeWizardBuilder : public TWizardBuilder {
public:
    // Chooses the theme's styles for pictureCount pictures (negative: one walk over the
    // middle styles; 0: none of them). With fill, as many "EffectResource:" pictures as the
    // chosen styles take are added. A nil theme is a programming error (assertion).
    TThemeWizardBuilder(TThemeItemEx* theme, int32_t pictureCount, bool fill, int32_t seed);
    void Dispose() override;

    TRef<TThemeItemEx> Theme;
    TRef<TIniSection> ThemeProps;  // one key per style property, by property GUID; nil: none

    // Replaces the theme's property values with copies of list's items.
    void SetThemeProps(TIniList* list);
    void Prepare(int32_t tailTime) override {}  // nothing to lay out
    // Builds every chosen style while pictures remain (and a closing last entry always) and
    // joins their slides into target; a style the pictures run out in leaves out its slides
    // that got none. False, target unchanged, when no style was built.
    bool Build(TIniFile* target) override;

    // Where a theme's style is read from: the theme's own copy, the user's store, the
    // program's styles; nil when none holds it or a name cannot be a folder. The caller owns
    // the result.
    static TRef<TKovTemplate> LoadThemeStyle(TThemeItemEx* theme, const UnicodeString& key);

private:
    TRandomGenerator* Random();
    TRef<TRandomGenerator> Generator;
    int32_t Seed = 0;
};

}  // namespace kov
