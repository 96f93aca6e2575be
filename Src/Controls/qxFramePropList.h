// qxFramePropList - the property list: a scrolling column of property rows, each a caption, a
// radio button or a check box in the left part and an optional editor in the right part, with
// radio groups across rows and one change notification for the whole list.
//
// Main thread only. Rows are frame controls in the list's content (the list owns them through
// the control tree); Items only orders them.
#pragma once
#include "qxFrameScrollBox.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TFramePropItem;

// Row kinds.
enum : int32_t { pkCaption = 0, pkRadio = 1, pkCheck = 2 };

class TFramePropList : public TFrameScrollBox {
public:
    explicit TFramePropList(TDrawFrame* frame);
    void Dispose() override;
    void Resize() override;

    int32_t Count() const { return int32_t(Items.size()); }
    TFramePropItem* GetItem(int32_t index) const;
    // Appends the row (or moves it to the end); its index. row must not be nil.
    int32_t Add(TFramePropItem* row);
    // Moves a row of this list, or takes a row in (index = count appends); false for an index
    // out of range.
    bool Insert(int32_t index, TFramePropItem* row);
    TFramePropItem* Remove(int32_t index);  // nil out of range
    void Clear();  // frees every row
    int32_t GetCaptionWidth();
    // Lays the rows out (as a resize does).
    void LayoutRows();
    // A row on a new frame of the list's content, added at the end.
    TFramePropItem* AddRow(int32_t kind, const UnicodeString& text);

    std::vector<TFramePropItem*> Items;  // not owned
    std::function<void(TFramePropList* list, TFramePropItem* row)> OnItemChange;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    float CaptionFraction = 0.6f;
    int32_t CaptionGap = 8, RowGap = 8;

private:
    friend class TFramePropItem;
    void Renumber(int32_t from, int32_t to);
    int32_t FNotifying = 0;  // a report of any row is running
};

class TFramePropItem : public TFrameControl {
public:
    TFramePropItem(TDrawFrame* frame, int32_t kind);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    virtual void SetChecked(bool flag);
    virtual bool GetChecked();
    virtual bool SetValue(const UnicodeString& text);
    virtual void GetValue(UnicodeString& text, const UnicodeString& def);
    virtual void SetLink(const UnicodeString& value);
    virtual void Layout();

    void SetEditor(TFrameControl* editor);
    TFrameControl* GetEditor() const { return Editor; }
    // Reports a change to the list, unless a report is running already.
    void Notify();

    TFramePropList* List = nullptr;
    int32_t Index = -1;
    TFrameCaption* CaptionControl = nullptr;  // descendants, not owned
    TFrameControl* MainControl = nullptr;
    TFrameControl* Editor = nullptr;
    UnicodeString LinkValue;
    int32_t Group = 0;
    int32_t NotifyLock = 0;
    std::function<bool(TFramePropItem* row, const UnicodeString& text)> ValueSetter;
    std::function<void(UnicodeString& text, TFramePropItem* row, const UnicodeString& def)>
        ValueGetter;
    bool NotifyOnCheck = false;

private:
    bool FLinked = false;
};

TFramePropList* CreateFramePropList(TFrameControl* owner, const UnicodeString& name);

}  // namespace kov
