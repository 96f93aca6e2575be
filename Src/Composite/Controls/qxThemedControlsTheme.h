// qxThemedControlsTheme - the base of theme objects: made once per style item, class and scale,
// kept in the item's cache list and shared by every control of that item at that scale.
//
// Main thread only; the style item owns its themes.
#pragma once
#include "SysObj.h"
#include "qxControlStyles.h"
#include "qxFrameControlStyles.h"
#include <type_traits>

namespace kov {

class TFrameControlTheme : public TRefObject {
public:
    // Stores both; subclasses read the item's keys.
    virtual void Init(TControlStyles* styles, TStyleItem* item)
    {
        Styles = TRef<TControlStyles>::Share(styles);
        Item = item;
    }

    // Held: the theme lives in the store's item, which outlives any one style set (and the
    // store does not own its style sets, so this makes no cycle).
    TRef<TControlStyles> Styles;
    TStyleItem* Item = nullptr;  // not owned: it owns the theme
};

// A theme class: how to make one, and whether an object is one.
struct TControlThemeClass {
    TRef<TFrameControlTheme> (*Create)() = nullptr;
    bool (*IsInstance)(TRefObject* object) = nullptr;
};

template <class T>
TControlThemeClass ThemeClassOf()
{
    static_assert(std::is_base_of_v<TFrameControlTheme, T>);
    return {[]() -> TRef<TFrameControlTheme> { return New<T>(); },
            [](TRefObject* o) { return dynamic_cast<T*>(o) != nullptr; }};
}

// The theme of class cls attached to the item itemName of styles at the style set's scale:
// found in the item's cache list, else made, appended and initialised.
TFrameControlTheme* GetControlTheme(TControlStyles* styles, const UnicodeString& itemName,
                                    const TControlThemeClass& cls);

}  // namespace kov
