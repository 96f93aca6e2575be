// qxThemedControlsTheme - the shared theme lookup.
#include "qxThemedControlsTheme.h"
#include "qyExceptions.h"

namespace kov {

TFrameControlTheme* GetControlTheme(TControlStyles* styles, const UnicodeString& itemName,
                                    const TControlThemeClass& cls)
{
    KOV_ASSERT(styles && cls.Create && cls.IsInstance);
    TStyleItem* item = styles->FindStyle(itemName);
    for (const auto& o : item->GetObjects())
        if (cls.IsInstance(o.Get()))
            return static_cast<TFrameControlTheme*>(o.Get());
    TRef<TFrameControlTheme> t = cls.Create();
    item->GetObjects().push_back(t);
    t->Init(styles, item);
    return t.Get();
}

}  // namespace kov
