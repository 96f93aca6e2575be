// qxTemplates - the abstract model of a slide style.
#include "qxTemplates.h"
#include "qxCaseFolding.h"
#include "qxStrings.h"
#include <algorithm>

namespace kov {

// Makes a template's keys and properties on demand and finds them by GUID. The count getters
// trigger creation, and the index getters and searches go through them, so callers need no
// preparing call.
void TBaseTemplate::Dispose()
{
    Keys.clear();
    Props.clear();
    TRefObject::Dispose();
}

int32_t TBaseTemplate::GetKeyCount()
{
    // The flag, not the list's size, records success: true with no keys is final, while false
    // counts as 0 even if entries were added.
    if (!KeysMade)
        KeysMade = CreateKeys(Keys);
    return KeysMade ? int32_t(Keys.size()) : 0;
}

TBaseKey* TBaseTemplate::GetKey(int32_t index)
{
    // With 3 keys, 0 to 2 pass; -1 returns before anything is created.
    if (index < 0 || index >= GetKeyCount())
        return nullptr;
    return Keys[size_t(index)].Get();
}

int32_t TBaseTemplate::GetPropCount()
{
    if (!PropsMade)
        PropsMade = CreateProps(Props);
    return PropsMade ? int32_t(Props.size()) : 0;
}

TBaseProp* TBaseTemplate::GetProp(int32_t index)
{
    if (index < 0 || index >= GetPropCount())
        return nullptr;
    return Props[size_t(index)].Get();
}

TBaseKey* TBaseTemplate::FindKey(const UnicodeString& guid)
{
    const int32_t n = GetKeyCount();
    for (int32_t i = 0; i < n; ++i)
        if (TBaseKey* key = GetKey(i); key && SameText(key->GetGUID(), guid))
            return key;
    return nullptr;
}

void TRootTemplate::Dispose()
{
    // GetStrings detached this list from its TRef, so it has to be released by hand.
    FreeAndNil(Strings);
    TBaseTemplate::Dispose();
}

TStringList* TRootTemplate::GetStrings()
{
    if (!Strings)
        Strings = New<TStringList>().Detach();
    return Strings;
}

void TKovTemplate::SetFileName(const UnicodeString& fileName)
{
    // Stored names keep the form that travels with packages.
    FileName = fileName;
    // "a/b/style.xml" is stored as "a\b\style.xml".
    std::replace(FileName.begin(), FileName.end(), u'/', u'\\');
}

TBaseKey* TKovTemplate::FindKey(const UnicodeString& guid)
{
    // The style's own key list is not consulted; for a GUID in several slides, the lowest slide
    // index wins.
    const int32_t n = GetSlideCount();
    for (int32_t i = 0; i < n; ++i)
        if (TSlideTemplate* slide = GetSlide(i))
            if (TBaseKey* key = slide->FindKey(guid))
                return key;
    return nullptr;
}

int32_t TSlideTemplate::GetNextEffectTime()
{
    // A slide without an owner also gets 0.
    TSlideTemplate* next = Owner ? Owner->GetNextSlide(this) : nullptr;
    return next ? next->GetEffectTime() : 0;
}

TBaseProp* FindPropByGUID(TBaseTemplate* templ, const UnicodeString& guid)
{
    if (!templ)
        return nullptr;
    const int32_t n = templ->GetPropCount();
    for (int32_t i = 0; i < n; ++i)
        if (TBaseProp* prop = templ->GetProp(i); prop && SameText(prop->GetGUID(), guid))
            return prop;
    return nullptr;
}

}  // namespace kov
