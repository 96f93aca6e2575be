// qxFrameTree2 - a tree of nodes shown in a frame list: each node is bound to one list item,
// puts an expand icon (indented by its depth) into the item's caption, and hides the rows of
// its descendants while collapsed or refused by a filter.
//
// The callers make the list items, bind them and keep the list in tree order. A node owns its
// children and attached objects; the bound list item stays the list's. Main thread only.
#pragma once
#include "SysObj.h"
#include "qxDrawFrames.h"
#include "qxEvents.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TFrameImage;
class TFrameListItem;
class TImage;

// Node expand states.
enum : int32_t { tsLeaf = 0, tsExpanded = 1, tsCollapsed = 2 };

class TTreeItem : public TEventHandler {
public:
    // With a parent the node is appended to its children (the parent takes a reference).
    TTreeItem(TTreeItem* parent, const UnicodeString& key);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    virtual UnicodeString GetCaption();
    virtual TFrameCaption* GetCaptionControl();
    virtual void UpdateIcon();
    virtual void SetCaption(const UnicodeString& text);

    int32_t AddChild(TTreeItem* child);
    bool DeleteChild(int32_t index);
    void ClearChildren();
    int32_t GetCount() const { return int32_t(Children.size()); }
    TTreeItem* GetChild(int32_t index) const;
    void SetIndex(int32_t index);
    int32_t GetLevel() const;
    template <class C>
    C* FindData() const
    {
        for (const auto& a : Attached)
            if (auto* c = dynamic_cast<C*>(a.Get()))
                return c;
        return nullptr;
    }
    // Takes the caller's reference of obj.
    void Attach(TRefObject* obj) { Attached.push_back(TRef<TRefObject>::Adopt(obj)); }
    int32_t AssignRowIndexes(int32_t start);
    void SetControl(TFrameListItem* item);
    void SetExpandState(int32_t state);
    void UpdateRows();

    TTreeItem* Parent = nullptr;
    std::vector<TRef<TTreeItem>> Children;
    UnicodeString Key;
    TFrameListItem* Item = nullptr;  // not owned; forgotten when it goes
    UnicodeString Name;
    int32_t State = tsLeaf;
    std::vector<TRef<TRefObject>> Attached;
    int32_t ItemHeight = 0;
    UnicodeString Caption;
    // Children made later take the parent's callbacks.
    std::function<bool(TTreeItem* node)> OnFilter;
    std::function<void(TTreeItem* node)> OnExpandChanged;
    std::function<void(TTreeItem* node, const TMouseEx& mouse)> OnContextClick;

private:
    void Toggle();
    void Unbind();
    TFrameCaption* FWatchedCaption = nullptr;
};

// A child node of parent (which owns it), or a root the caller owns when parent is nil.
TTreeItem* AddTreeNode(TTreeItem* parent, const UnicodeString& key);

class TFrameTreeIcon : public TFrameControl {
public:
    TFrameTreeIcon(TDrawFrame* frame, const UnicodeString& name, int32_t level, int32_t state);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    void Refresh();
    void SetHot(bool flag);
    void SetState(int32_t state);

    int32_t Level = 0;
    int32_t State = tsLeaf;
    TRef<TImage> Glyph;
    TFrameImage* Arrow = nullptr;
    bool Hot = false;

private:
    void PlaceArrow();
};

}  // namespace kov
