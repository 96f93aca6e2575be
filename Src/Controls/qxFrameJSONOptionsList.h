// qxFrameJSONOptionsList - the second options list bound to a JSON object: every option item
// reads and writes the value at the dotted path of its panel's key prefix and its name. The
// list owns its JSON object; a change saves, reloads and saves all panels so that derived values
// follow. Main thread only.
#pragma once
#include "qxFrameOptionsList2.h"
#include <memory>
#include <vector>

namespace kov {

class TJSONItem;
class TJSONObject;

class TJSONOptionList : public TFrameOptionsList2 {
public:
    explicit TJSONOptionList(TDrawFrame* frame);
    void Dispose() override;
    void Changed(const UnicodeString& value, TPanelOptionItem* item, bool repeated) override;
    UnicodeString ReadValue(const UnicodeString& key) override;
    // Integer kinds (1, 3) as JSON integers, decimals (2) as floats, anything else as strings.
    void WriteValue(const UnicodeString& key, const UnicodeString& value, uint8_t kind) override;

    // Takes the object over (the previous one is freed), loads every panel and reports one
    // change; nil changes nothing.
    void SetData(TRef<TJSONObject> data);
    // Swaps Data without loading or freeing; the caller owns the previous one.
    TRef<TJSONObject> ExchangeData(TRef<TJSONObject> data);
    // Data for an empty path, else the container at the path (made when missing); nil without
    // Data.
    TJSONItem* GetNode(const UnicodeString& path);
    // Every panel saves into object (Data is put back afterwards).
    void SaveTo(TRef<TJSONObject> object);
    // A new object holding every item's current value; the caller owns it.
    TRef<TJSONObject> CreateDataCopy();
    void Reload() { LoadValues(); }
    void SetKeyListEnabled(bool on);

    std::unique_ptr<std::vector<UnicodeString>> KeyList;  // made on request; nothing here reads it
    TRef<TJSONObject> Data;
};

class TJSONOptionsPanel : public TOptionsList2Panel {
public:
    // list must not be nil.
    TJSONOptionsPanel(TJSONOptionList* list, const UnicodeString& keyPrefix, int32_t group);
    void Dispose() override;
    // The panel's container: the list's node of the key prefix without one trailing ".".
    TJSONItem* GetNode();
    TJSONOptionList* JSONList = nullptr;
};

}  // namespace kov
