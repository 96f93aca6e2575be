// qxGroupCheckListBox - a framed list box whose rows are grouped under header rows: headers (a
// caption and a thin line), check rows (a check box and a caption) and button rows (a caption
// and a small delete button). Rows are reordered by dragging, and in a grouped list a row can
// only land inside its own group.
//
// The rows live in the list (the box's control tree owns them); the callbacks are the owner's.
// Main thread only.
#pragma once
#include "qxFrameList.h"
#include "qxFrameListBox.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameAnchor;
class TFrameCheckBox;
class TFrameImage;
class TFramePanel;
class TGroupCheckListkBox;
class TImage;

// Row kinds.
enum : uint8_t { ckHeader = 0, ckCheck = 1, ckButton = 2, ckNone = 3 };

class TGroupFrame : public TListBoxFrame {
public:
    TGroupFrame(TDrawFrame* frame, TListTheme* theme, TGroupCheckListkBox* box);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Space toggles the focused row's check box (also on a header, which has none).
    void BubbleKey(TKeyboardData& key) override;

    TGroupCheckListkBox* Box = nullptr;  // the owner
};

class TCheckListItem : public TFrameListItem {
public:
    TCheckListItem(TFrameList* list, int32_t index);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    // Empty: the row's children never make it taller.
    TRect GetChildrenRect() override;
    TItemPadding GetPadding() override;

    // True for a button row, else the check box's state.
    bool IsChecked();
    void SetChecked(bool flag);
    // TopMargin 8 and a line in the header colour.
    void MakeHeaderLine();
    void SetLineColor(TColor32 color);
    uint8_t GetKind() const { return Kind; }
    bool IsSelectable() { return GetSelectable(); }
    // Shows the button image of state (0 normal, 1 hot, 2 pressed).
    void SetButtonState(int32_t state);

    TGroupCheckListkBox* Box = nullptr;
    uint8_t Kind = ckNone;
    TFrameCheckBox* CheckBox = nullptr;  // children: not owned
    TRef<TImage> Images[3];
    int32_t ButtonState = 0;
    TFrameImage* Button = nullptr;
    TFramePanel* Line = nullptr;
    int32_t Group = 0;
    int32_t TopMargin = 0, BottomMargin = 0;

private:
    void LayoutParts();
};

class TGroupCheckListkBox : public TFrameControl {
public:
    // On a new child frame of parent; with fillParent it is anchored to all of parent's sides.
    TGroupCheckListkBox(TFrameControl* parent, bool fillParent);
    void Dispose() override;
    void Resize() override;

    // Nil for an index outside 0..count. Another kind than 0..2 is an assertion failure.
    TCheckListItem* InsertRow(int32_t index, uint8_t kind, const UnicodeString& caption);
    TCheckListItem* AddHeader(const UnicodeString& caption);
    TCheckListItem* AddButtonRow(const UnicodeString& caption);
    // Checked without OnChange hearing it.
    TCheckListItem* AddCheck(const UnicodeString& caption, bool checked);
    void Clear();
    TCheckListItem* GetRow(int32_t index);  // nil out of range or not a check-list row
    int32_t GetRowGroup(int32_t index);     // -1 when there is no such row
    int32_t GetRowCount();
    int32_t GetFocusedIndex();
    // The drop rule: rows never move above the first header, and a row stays in its group.
    bool CanDropAt(TFrameListItem* dragged, int32_t index);
    // Asks OnDeleteRow; frees the row when still allowed. True when it was freed.
    bool DeleteRow(TCheckListItem* row);

    TGroupFrame* GroupFrame = nullptr;  // children: not owned
    TFrameListBox* ListBox = nullptr;
    int32_t CheckSize = 12;
    std::function<void(TGroupCheckListkBox* box)> OnFocusChanged;
    std::function<void(TGroupCheckListkBox* box, int32_t code, void* param)> OnChange;
    std::function<void(TGroupCheckListkBox* box, TCheckListItem* row, bool& allow)> OnDeleteRow;
    // Set while AddCheck checks a new row: the group frame does not report it.
    bool Quiet = false;

private:
    TRef<TFrameAnchor> FAnchor;
};

}  // namespace kov
