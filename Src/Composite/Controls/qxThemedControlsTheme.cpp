// qxThemedControlsTheme - the shared theme lookup.
#include "qxThemedControlsTheme.h"
#include "qyExceptions.h"

namespace kov {

TFrameControlTheme* GetControlTheme(TControlStyles* styles, const UnicodeString& itemName,
                                    const TControlThemeClass& cls)
{
    KOV_ASSERT(styles && cls.Create && cls.IsInstance);
    TStyleItem* item = styles->FindStyle(itemName);
    // Style sets of one store differ only in their scale: a theme made for another set of the
    // same scale serves this one.
    for (const auto& o : item->GetObjects()) {
        if (!cls.IsInstance(o.Get()))
            continue;
        auto* t = static_cast<TFrameControlTheme*>(o.Get());
        if (t->Styles->ScaleX == styles->ScaleX && t->Styles->ScaleY == styles->ScaleY)
            return t;
    }
    TRef<TFrameControlTheme> t = cls.Create();
    item->GetObjects().push_back(t);
    t->Init(styles, item);
    return t.Get();
}

}  // namespace kov
