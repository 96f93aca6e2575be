// qxKovResourceManager - the resource files of a project's transitions.
#include "qxKovResourceManager.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffects.h"
#include "qyTypes.h"

namespace kov {

void TKOVResourceManager::FilesMoved(const UnicodeString& from, const UnicodeString& to)
{
    for (UnicodeString& f : FFiles)
        if (f.size() >= from.size() && SameText(f.substr(0, from.size()), from))
            f = to + f.substr(from.size());
}

void TKOVResourceManager::RegisterEntry(TEffectProp* entry, int32_t value,
                                        const UnicodeString& folder)
{
    if (entry)
        FRegistered.push_back(entry->GetName() + u"|" + IntToStr(value) + u"|" + folder);
}

int32_t TKOVResourceManager::RewritePaths(TIniList* list, const UnicodeString& folder,
                                          const UnicodeString& macro)
{
    if (!list || folder.empty())
        return 0;
    int32_t changed = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TIniItem* item = list->Items(i);
        if (item->Is<TIniList>()) {
            changed += RewritePaths(static_cast<TIniList*>(item), folder, macro);
            continue;
        }
        if (!item->IsKey())
            continue;
        const UnicodeString v = TIniItem::GetValue(item);
        if (v.size() >= folder.size() && SameText(v.substr(0, folder.size()), folder)) {
            TIniItem::SetValue(item, macro + v.substr(folder.size()));
            ++changed;
        }
    }
    return changed;
}

}  // namespace kov
