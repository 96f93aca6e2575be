// qxFrameContainers - controls arranged without coordinates: a panel that keeps itself sized to
// its parent, box layouts of fixed and weighted items in a row or a column (nesting), a stack of
// such pages with one shown, and a handle by which the user drags a nested panel's size.
//
// Items own their controls' place in the layout, not the controls (those are the panel's
// children); builders fill a panel inside BeginUpdate / EndUpdate so it is laid out once. Main
// thread only; the parent owns every control here.
#pragma once
#include "qxCommFrameControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TContentItem;
class TFrameButton;
class TFrameCheckBox;
class TFrameEdit;
class TFrameSpeedButton;

class TFrameContainer : public TFramePanel {
public:
    using TFramePanel::TFramePanel;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // On: the container takes its parent's whole client area, now and after every resize.
    void SetFillParent(bool flag);

    bool FillParent = false;
    bool Subscribed = false;

private:
    void FitParent();
};

// Item flags.
enum : uint8_t { ciWeighted = 1, ciStretchAcross = 2 };

class TFrameContentPanel : public TFrameContainer {
public:
    // handler: told of the controls the Add operations make (may be nil; not owned).
    TFrameContentPanel(TDrawFrame* frame, TEventHandler* handler, bool vertical);
    void Dispose() override;
    void Resize() override;

    virtual void Layout();
    virtual TRect GetContentRect();

    TContentItem* AddItem(TFrameControl* control, float weight, uint8_t flags);
    TFrameContentPanel* AddPanel(bool vertical, float weight);
    TFrameContentPanel* AddRow(int32_t height);
    TFrameContentPanel* AddColumn(int32_t width);
    TFrameEdit* AddEdit(int32_t width);
    TFrameButton* AddButton(const UnicodeString& caption);
    TFrameCheckBox* AddCheckBox(const UnicodeString& caption);
    TFrameSpeedButton* AddSpeedButton(const UnicodeString& caption, bool toggle);
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void SetGaps(int32_t x, int32_t y);
    bool GetWeight(int32_t index, float& weight) const;
    void BeginUpdate();
    void EndUpdate();
    // Runs the layout now, or marks it pending inside an update.
    void RequestLayout();
    int32_t Count() const { return int32_t(Items.size()); }
    int32_t LayoutRuns = 0;  // how often Layout ran (for tests and the curious)

    std::vector<TContentItem*> Items;  // each holds one reference
    int32_t WeightedCount = 0;
    TContentItem* OwnItem = nullptr;
    bool LayoutPending = false;
    int32_t UpdateCount = 0;
    TEventHandler* Handler = nullptr;
    TRect Margins{};
    int32_t GapX = 0, GapY = 0;
    bool Vertical = false;

private:
    friend class TContentItem;
    void Removed(TContentItem* item);
    bool FLayingOut = false;
};

class TContentItem : public TRefObject {
public:
    // container must be given (assertion); appended to its items; only ciStretchAcross of
    // flags is taken.
    TContentItem(TFrameContentPanel* container, TFrameControl* control, float weight,
                 uint8_t flags);
    void Dispose() override;
    void SetWeight(float weight, bool relayout);
    bool Weighted() const { return (Flags & ciWeighted) != 0; }

    int32_t Index = -1;
    TFrameContentPanel* Container = nullptr;
    TFrameControl* Control = nullptr;
    TFrameContentPanel* NestedPanel = nullptr;
    uint8_t Flags = 0;
    float Weight = 0;
};

class TMultiContentPanel : public TFrameContainer {
public:
    using TFrameContainer::TFrameContainer;
    void Dispose() override;
    void Resize() override;
    void ChildRemoved(TFrameControl* child) override;

    void AssignTemplate(const TFrameContentPanel* panel);
    TFrameContentPanel* AddPage(bool vertical);
    // An index at or beyond the count shows no page.
    void SetActivePage(int32_t index);

    std::vector<TFrameContentPanel*> Pages;
    int32_t ActivePage = 0;
    TRect TemplateMargins{};
    int32_t TemplateGapX = 0, TemplateGapY = 0;
    TEventHandler* TemplateHandler = nullptr;
};

class TContentPanelResizer : public TFrameControl {
public:
    // On a new child frame of the panel's parent, over the panel's side (0 left, 1 top, 2 right,
    // 3 bottom; another side is an assertion).
    TContentPanelResizer(TFrameContentPanel* panel, uint8_t side);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Place();

    TFrameContentPanel* Panel = nullptr;  // nil once it is gone
    uint8_t Side = 0;
    int32_t Thickness = 8;
    int32_t DragStart = 0;
    int32_t MinSize = 256;
};

TFrameContentPanel* CreateContentPanel(TDrawFrame* frame, TEventHandler* handler, bool vertical);
TMultiContentPanel* CreateMultiContentPanel(TDrawFrame* frame);
TContentPanelResizer* CreateContentPanelResizer(TFrameContentPanel* panel, uint8_t side);

}  // namespace kov
