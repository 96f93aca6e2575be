// qxFrameJSONOptionsList - option panels over a JSON object.
#include "qxFrameJSONOptionsList.h"
#include "qxByteString.h"
#include "qxJSON.h"
#include "qyExceptions.h"

namespace kov {
namespace {

// Keeps the values of an options list in a JSON object. ReadValue and WriteValue reach single
// values in Data by path, and a TJSONOptionsPanel finds the node for its key prefix through the
// list. SaveTo swaps another object into Data for the length of one save, so Data must not be
// assumed to stay the same object throughout.
TJSONOptionList* CheckedJSONList(TJSONOptionList* list)
{
    KOV_ASSERT_MSG(list != nullptr, "TJSONOptionsPanel without a list");
    return list;
}

}  // namespace

TJSONOptionList::TJSONOptionList(TDrawFrame* frame) : TFrameOptionsList2(frame)
{
    Data = NewJSONObject();
}

void TJSONOptionList::Dispose()
{
    KeyList.reset();
    Data = {};
    TFrameOptionsList2::Dispose();
}

void TJSONOptionList::SetKeyListEnabled(bool on)
{
    // Switching it on again keeps the list already there; switching it off discards it.
    if (on && !KeyList)
        KeyList = std::make_unique<std::vector<UnicodeString>>();
    else if (!on)
        KeyList.reset();
}

void TJSONOptionList::Changed(const UnicodeString& value, TPanelOptionItem* item, bool repeated)
{
    // Items that show derived or normalised values follow the change.
    SaveValues();
    // The first save puts the new value into Data, or this load would bring the old one back; the
    // second save stores what the items made of it.
    LoadValues();
    SaveValues();
    TFrameOptionsList2::Changed(value, item, repeated);
}

UnicodeString TJSONOptionList::ReadValue(const UnicodeString& key)
{
    if (!Data)
        return {};
    TJSONItem* item = FindPath(Data.Get(), key);
    // A missing path and an empty string give the same result here.
    return item ? TJSONItem::GetString(item) : UnicodeString();
}

void TJSONOptionList::WriteValue(const UnicodeString& key, const UnicodeString& value,
                                 uint8_t kind)
{
    if (!Data || key.empty())
        return;
    TByteString text;
    text.SetUnicode(value);
    TRef<TJSONItem> v;
    // The value "12" becomes an integer for kinds 1 and 3, a float for 2 and a string otherwise.
    if (kind == 1 || kind == 3)
        v = NewJSONValue(text, jkInteger);
    else if (kind == 2)
        v = NewJSONValue(text, jkFloat);
    else
        v = NewJSONString(value);
    PutPath(Data.Get(), key, std::move(v));
}

void TJSONOptionList::SetData(TRef<TJSONObject> data)
{
    if (!data)
        return;
    Data = std::move(data);
    LoadValues();
    // The base version is called directly, as this class's own Changed would save and load once
    // more.
    TFrameOptionsList2::Changed({}, nullptr, false);
}

TRef<TJSONObject> TJSONOptionList::ExchangeData(TRef<TJSONObject> data)
{
    TRef<TJSONObject> old = std::move(Data);
    Data = std::move(data);
    return old;
}

TJSONItem* TJSONOptionList::GetNode(const UnicodeString& path)
{
    if (!Data)
        return nullptr;
    return path.empty() ? Data.Get() : ForcePath(Data.Get(), path);
}

void TJSONOptionList::SaveTo(TRef<TJSONObject> object)
{
    TRef<TJSONObject> previous = ExchangeData(std::move(object));
    try {
        // If saving throws, the previous object is put back before the exception goes on;
        // otherwise later edits would land in the caller's object.
        SaveValues();
    } catch (...) {
        ExchangeData(std::move(previous));
        throw;
    }
    ExchangeData(std::move(previous));
}

TRef<TJSONObject> TJSONOptionList::CreateDataCopy()
{
    TRef<TJSONObject> copy = NewJSONObject();
    SaveTo(copy);
    return copy;
}

TJSONOptionsPanel::TJSONOptionsPanel(TJSONOptionList* list, const UnicodeString& keyPrefix,
                                     int32_t group)
    : TOptionsList2Panel(CheckedJSONList(list), keyPrefix, group),
      JSONList(list)
{
}

void TJSONOptionsPanel::Dispose()
{
    JSONList = nullptr;
    TOptionsList2Panel::Dispose();
}

TJSONItem* TJSONOptionsPanel::GetNode()
{
    if (!JSONList)
        return nullptr;
    UnicodeString path = KeyPrefix;
    // One trailing dot is cut, so the prefix "a.b." leads to node "a.b"; an empty prefix leads to
    // the root object.
    if (!path.empty() && path.back() == u'.')
        path.pop_back();
    return JSONList->GetNode(path);
}

}  // namespace kov
