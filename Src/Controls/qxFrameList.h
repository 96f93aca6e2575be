// qxFrameList - the vertical list control: a stack of item controls, each as wide as the list
// and as tall as its content, with one focused item, an optional multi-selection by Ctrl and
// Shift, keyboard navigation, hot tracking for menus, and focus and selection painted through
// the list theme.
//
// The list does not scroll: a list box hosts it in a scroll box. Items are frame controls and
// may hold any children; the plain item shows one caption, dividers a line or a gap. The list's
// children are its items; it does not own them beyond that. Main thread only.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TDivItem;
class TFrameCaption;
class TFrameListItem;
class TListTheme;

// Mouse record kind of a double click (beside fkMove, fkDown, fkUp and fkWheel).
constexpr uint8_t fkDoubleClick = 3;

// Focus change kinds of the selection: plain, range (Shift), toggle (Ctrl), extend (Ctrl+Shift).
enum : int32_t { smPlain = 0, smRange = 1, smToggle = 2, smExtend = 3 };

struct TItemPadding {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TFrameList : public TFrameControl {
public:
    // On a child frame (one a parent control gave out); the parent owns the list.
    explicit TFrameList(TDrawFrame* frame);
    void Dispose() override;

    // Nestable; the outermost EndUpdate runs the pending change or layout once.
    void BeginUpdate();
    void EndUpdate();
    // Frees every item inside one update (one change event).
    void Clear();
    int32_t GetCount() const { return int32_t(FItems.size()); }
    TFrameListItem* GetItem(int32_t index) const;  // nil out of range
    // For 0 <= index <= count: a plain item with a caption of that text; nil otherwise.
    TFrameListItem* InsertTextItem(int32_t index, const UnicodeString& text);
    TFrameListItem* AddTextItem(const UnicodeString& text);
    // The same range rule: a divider (negative height: a line; else a gap of that height).
    TDivItem* InsertDivider(int32_t index, int32_t height);
    TFrameListItem* GetSelected();  // the focused item, or nil
    int32_t GetSelectedIndex();
    void SetColor(TColor32 color);
    TColor32 GetColor() const { return FColor; }
    virtual void SelectAll();
    virtual void ClearSelection();
    // The theme's item padding at the style set's horizontal scale.
    TItemPadding GetItemPadding();
    // The tab stop asked for; the list itself is a tab stop only while no item is focused.
    bool GetListTabStop() const { return FListTabStop; }
    TListTheme* Theme() const { return FTheme.Get(); }
    int32_t ContentHeight() const { return FContentHeight; }
    // The visible item whose row holds y (list coordinates), or nil: a search by position.
    TFrameListItem* ItemAtY(int32_t y);
    // Lays the items out now (the deferred layout runs at the end of an update).
    void LayoutItems();

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void ActiveControlChanging() override;
    void ActiveControlChanged() override;
    void Change(void* obj) override;
    bool GetTabStop() override;
    void SetTabStop(bool b) override;
    void KeyEvent(TKeyboardData& key) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Switches.
    bool AlwaysActive = false;  // items painted as in a focused list
    bool OwnerDraw = false;     // items paint nothing themselves
    bool HotTrack = false;      // the mouse over an item focuses it
    bool WrapAround = false;    // Up on the first item goes to the last, and back
    bool MultiSelect = false;
    bool SelectionFollowsFocus = true;

    // Selection state, read by items and helpers.
    TFrameListItem* Anchor = nullptr;  // start of Shift ranges
    int32_t SelectMode = smPlain;      // of the focus change in progress
    bool HotTrackFocusing = false;
    int32_t SizeGeneration = 0;

    // Walks from the item after (before) start, from the first (last) when nil: the first
    // enabled item, selectable when asked.
    TFrameListItem* FindNext(TFrameListItem* start, bool selectableOnly);
    TFrameListItem* FindPrev(TFrameListItem* start, bool selectableOnly);

private:
    friend class TFrameListItem;
    void InsertItem(TFrameListItem* item, int32_t index);
    void RemoveItem(TFrameListItem* item);
    void Renumber(int32_t from, int32_t to);
    void UpdateTabStops();
    void FocusItem(TFrameListItem* item);
    bool ListActive();

    TRef<TListTheme> FTheme;
    bool FListTabStop = true;
    TColor32 FColor = 0;
    std::vector<TFrameListItem*> FItems;
    int32_t FUpdateCount = 0;
    bool FChangePending = false;
    bool FLayoutPending = false;
    int32_t FContentHeight = 0;
    bool FDestroying = false;
};

class TFrameListItem : public TFrameControl {
public:
    // Makes its own frame among the list's, before the item now at index (last when out of
    // range); a negative index leaves it outside the items. list must be given. The list owns
    // the item (hand the birth reference over, as HandToParent does).
    TFrameListItem(TFrameList* list, int32_t index);
    void Dispose() override;

    TFrameList* GetList() const { return FList; }
    int32_t GetIndex() const { return FItemIndex; }
    // -1 takes it out of the items; other values move it (or put it back) within them.
    void SetIndex(int32_t index);
    bool IsSelected() const { return FSelected; }
    // The caption, made on first call when the item has none.
    TFrameCaption* GetCaption();
    // The caption if there is one; makes none.
    TFrameCaption* FindCaption() const;
    // State bits for the theme: 1 focused, 2 selected.
    uint8_t StateBits() const;

    virtual TRect GetChildrenRect();
    virtual void SetSelectable(bool b);
    virtual void SetSelected(bool b);
    virtual bool GetSelectable();
    virtual TItemPadding GetPadding();

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void VisibleChanged() override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void ChildAdded(TFrameControl* child) override;
    void ChildRemoved(TFrameControl* child) override;
    void Change(void* obj) override;
    void KeyEvent(TKeyboardData& key) override;
    void GetFont(TFontParams& font) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

protected:
    void DropSizeCache() { FSizeValid = false, FHeightCount = 0; }
    bool FSelectable = false;

private:
    friend class TFrameList;
    void SelectByMouse(TMouseEx& mouse);
    void FontAndRepaint();

    TFrameList* FList = nullptr;
    int32_t FItemIndex = -1;
    bool FSelected = false;
    bool FClickPending = false;
    // Size cache: the preferred width and the heights of the last two widths asked.
    bool FSizeValid = false;
    int32_t FPreferredWidth = 0;
    int32_t FHeightCount = 0;
    int32_t FCachedWidths[2] = {0, 0}, FCachedHeights[2] = {0, 0};
};

// A separating line (negative height) or a blank gap; never selectable or selected.
class TDivItem : public TFrameListItem {
public:
    TDivItem(TFrameList* list, int32_t index, int32_t height);
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t GetHeightForWidth(int32_t w) override;
    void SetSelectable(bool) override {}
    void SetSelected(bool) override {}

    int32_t DivHeight = -1;
};

// A list on frame (one a parent control gave out with CreateChildFrame), named name; the parent
// control owns it.
TFrameList* CreateFrameList(TDrawFrame* frame, const UnicodeString& name);

}  // namespace kov
