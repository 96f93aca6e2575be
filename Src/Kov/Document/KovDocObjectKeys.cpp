// KovDocObjectKeys - the keys every object block has, declared once.
#include "KovDocObjectKeys.h"
#include "qxIni.h"
#include "qyTypes.h"

namespace kov {

// Makes, reads and writes the identity text of an object block. Plain reads and writes go through
// the ObjectGuid table key, while the functions that fill in a lacking identity work on the list
// item itself. Each new identity comes from NewObjectGuid.
UnicodeString NewObjectGuid()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

UnicodeString ReadObjectGuid(TIniList* obj)
{
    return ReadDoc(obj, DocKey::ObjectGuid);
}

void WriteObjectGuid(TIniList* obj, const UnicodeString& guid)
{
    WriteDoc(obj, DocKey::ObjectGuid, guid);
}

UnicodeString WriteNewObjectGuid(TIniList* obj)
{
    if (!obj)
        return {};
    // Any identity already in the block is replaced without being looked at.
    UnicodeString guid = NewObjectGuid();
    WriteObjectGuid(obj, guid);
    return guid;
}

TIniItem* EnsureObjectGuidItem(TIniList* obj)
{
    if (!obj)
        return nullptr;
    // ForceKey adds a missing key, so missing and empty become one case below.
    TIniItem* item = TIniList::ForceKey(obj, DocKey::ObjectGuid.Name);
    // Only emptiness counts: a value such as "abc" stays, since links may name it.
    if (item->Value().IsEmpty())
        TIniItem::SetValue(item, NewObjectGuid());
    return item;
}

UnicodeString EnsureObjectGuid(TIniList* obj)
{
    TIniItem* item = EnsureObjectGuidItem(obj);
    return item ? TIniItem::GetValue(item) : UnicodeString();
}

bool FillEmptyObjectGuid(TIniList* obj)
{
    // FindKey rather than ForceKey, so a block without the key doesn't gain one.
    TIniItem* item = obj ? TIniList::FindKey(obj, DocKey::ObjectGuid.Name) : nullptr;
    if (!item || !item->Value().IsEmpty())
        return false;
    TIniItem::SetValue(item, NewObjectGuid());
    return true;
}

}  // namespace kov
