// qxFrameOptionsList2 - a scrolling column of option panels whose items are bound to keys of a
// key-value store that a subclass supplies (read a value for a key, write a value of a kind).
// Only the panels of the current group show (group -1 always); loading rebuilds every panel
// and reads its items, saving writes them; every change of an item's value is reported with
// whether the same option changed last time. Main thread only; panels are child controls.
#pragma once
#include "qxFrameOptionsPanel2.h"
#include <functional>
#include <vector>

namespace kov {

class TFrameOptionsList2;
class TFrameScrollBar;

class TOptionsList2Panel : public TFrameOptionsPanel {
public:
    // Made on a new child frame of the list, appended to its panels.
    TOptionsList2Panel(TFrameOptionsList2* list, const UnicodeString& keyPrefix, int32_t group);
    void Dispose() override;
    UnicodeString TranslateCaption(const UnicodeString& text) override;
    void ContentHeightChanged() override;
    void ValueChanged(TPanelOptionItem* item, const UnicodeString& value) override;

    virtual UnicodeString ReadOption(const UnicodeString& name, bool bare);
    virtual void WriteOption(const UnicodeString& name, const UnicodeString& value,
                             uint8_t kind, bool bare);
    virtual void Load();
    virtual void Save();
    virtual void BuildItems() = 0;
    virtual bool IsShownFor(int32_t group) const { return Group == group || Group < 0; }

    TFrameOptionsList2* List = nullptr;  // nil once the list is gone
    int32_t Group = 0;
    int32_t ListIndex = -1;
    UnicodeString KeyPrefix;
    UnicodeString LastChangedName;
    int32_t ReportedHeight = 0;
};

class TFrameOptionsList2 : public TFramePanel {
public:
    explicit TFrameOptionsList2(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t) override { return TotalHeight; }

    virtual void Changed(const UnicodeString& value, TPanelOptionItem* item, bool repeated);
    virtual UnicodeString TranslateCaption(const UnicodeString& text) { return text; }
    virtual void LoadValues();
    virtual void SaveValues();
    virtual bool IsOptionKey(const UnicodeString& name);
    virtual UnicodeString ReadValue(const UnicodeString& key) = 0;
    virtual void WriteValue(const UnicodeString& key, const UnicodeString& value,
                            uint8_t kind) = 0;

    void SetGroup(int32_t group);
    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate();
    void Relayout(bool recount);
    void Recount();
    void PlacePanels();

    std::vector<TOptionsList2Panel*> Panels;
    int32_t Gap = 8;
    int32_t Group = 0;
    TFrameScrollBar* ScrollBar = nullptr;
    int32_t TotalHeight = 0;
    int32_t UpdateCount = 0;
    bool LayoutPending = false;
    std::function<void(TFrameOptionsList2* sender, TPanelOptionItem* item, bool repeated)>
        OnChange;
};

}  // namespace kov
