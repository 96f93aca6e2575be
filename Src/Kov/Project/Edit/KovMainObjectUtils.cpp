// KovMainObjectUtils - the user's slide defaults on a new slide's main object.
#include "KovMainObjectUtils.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocShowKeys.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

// The main object of slideRoot when it has exactly one key point (returned in keyPoint).
TIniObject* SimpleMainObject(TIniList* slideRoot, TIniObject*& keyPoint)
{
    keyPoint = nullptr;
    TIniObject* main = FindMainObject(slideRoot);
    if (!main || CountKeyPoints(main, keyPoint) != 1)
        return nullptr;
    return main;
}

}  // namespace

int32_t CountKeyPoints(TIniList* obj, TIniObject*& first)
{
    first = nullptr;
    if (!obj)
        return 0;
    int32_t count = 0;
    for (TIniObject* o = obj->GetFirstObject(); o; o = obj->GetNextObject(o)) {
        if (!TIniItem::ValueEquals(o, u"KeyPoint", false))
            continue;
        if (!first)
            first = o;
        ++count;
    }
    return count;
}

void SetMainObjectFitMode(TIniList* slideRoot, int32_t mode)
{
    TIniObject* key = nullptr;
    if (TIniObject* main = SimpleMainObject(slideRoot, key))
        WriteFitMode(main, mode == 1 ? DocKey::kFitCover : DocKey::kFitPlaceInto);
}

void SetKeyPointScale(TIniList* slideRoot, int32_t scale)
{
    TIniObject* key = nullptr;
    if (!SimpleMainObject(slideRoot, key))
        return;
    TIniList::WriteString(key, DocKey::KeyScaleX.Name, IntToStr(scale));
    TIniList::WriteString(key, DocKey::KeyScaleY.Name, IntToStr(scale));
}

void ApplyGlobalShadow(TIniList* slideRoot, TIniList* mainSection)
{
    TIniObject* key = nullptr;
    TIniObject* main = SimpleMainObject(slideRoot, key);
    if (!main)
        return;
    // Each option of the show and the object's key it is copied to, in the order the keys are
    // made.
    struct TShadowCopy {
        const char16_t* Option;
        const char16_t* Key;
    };
    static const TShadowCopy kKeys[] = {
        {DocKey::GlobalShadowEnable.Name, DocKey::ShadowEnable.Name},
        {DocKey::GlobalShadowSize.Name, DocKey::ShadowSize.Name},
        {DocKey::GlobalShadowColor.Name, DocKey::ShadowColor.Name},
        {DocKey::GlobalShadowOpacity.Name, DocKey::ShadowOpacity.Name},
        {DocKey::GlobalShadowDistance.Name, DocKey::ShadowDistance.Name},
        {DocKey::GlobalShadowAngle.Name, DocKey::ShadowAngle.Name},
        {DocKey::GlobalShadowSpread.Name, DocKey::ShadowSpreadIndex.Name},
    };
    for (const auto& [optionName, name] : kKeys) {
        TIniItem* option = TIniList::FindKey(mainSection, optionName);
        // The option's line is copied as it stands, so its bytes arrive unchanged.
        TIniItem* copy = option ? option->Clone() : new TIniItem;
        copy->SetName(name);
        if (TIniItem* old = TIniList::FindKey(main, name)) {
            const int32_t at = old->Index();
            Free(old);
            main->Insert(at, copy);
        } else {
            main->Insert(main->KeyInsertPos(), copy);
        }
    }
}

}  // namespace kov
