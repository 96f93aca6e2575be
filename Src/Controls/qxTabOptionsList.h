// qxTabOptionsList - the scroll panel: a viewport that scrolls one content control vertically,
// with a narrow bar at its right edge whose thumb the user drags or clicks and whose colour fades
// in and out as the pointer enters and leaves it.
//
// Controls made on the panel go into an inner container that grows to the union of its
// children, so the content height follows what is put in. Fading runs on the program clock
// through deferred updates. Main thread only; the parent owns the panel, the panel its parts.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TBitmap;
class TControlStyles;
class TFrameCaption;
class TFrameTabList;
class TImage;
class TVerticalScroll;

// Sizes of tab strips at 96 dots per inch (other windows size themselves by them too).
constexpr int32_t TabWidth = 110, TabHeight = 29;
constexpr int32_t kTabCaptionLeft = 16, kTabCaptionTop = 8, kTabCaptionRight = 8,
                  kTabCaptionBottom = 8;
constexpr int32_t DividerInset = 10;
constexpr TColor32 DividerLineColor = 0xFFD5DFE5;
// The list's event after its orientation changed.
constexpr int32_t kTabListOrientationChanged = 116;

// Tab state bits.
enum : uint8_t { tsHot = 1, tsSelected = 2 };

class TFrameTab : public TFrameControl {
public:
    TFrameTab(TDrawFrame* frame, TFrameTabList* list);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    virtual void LayoutCaption();
    virtual void UpdateBitmaps();
    virtual bool CanActivate() { return true; }

    TFrameCaption* SetCaption(const UnicodeString& text);
    void SetAlignment(uint8_t mode);
    void SetState(uint8_t state);
    int32_t GetIndex() const;
    // The caption's natural width and height for w, measured bold and italic.
    int32_t CaptionWidth();

    uint8_t State = 0;
    TColor32 SelectedColor = 0xFFFFFFFF;
    uint8_t CaptionAlignment = 0;
    TRef<TImage> NormalBitmap, HotBitmap, SelectedHotBitmap, SelectedBitmap;
    TFrameCaption* Caption = nullptr;
    TFrameTabList* TabList = nullptr;
    bool BoldWhenSelected = true;
};

class TFrameTabDivider : public TFrameTab {
public:
    TFrameTabDivider(TDrawFrame* frame, TFrameTabList* list);
    void Paint(TDrawSurfaceEx* surface) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void LayoutCaption() override;
    bool CanActivate() override { return false; }
    void SetDividerSize(int32_t size);

    int32_t DividerSize = 5;
};

// Above every entry, repeating the active tab's overlay; lets the mouse through.
class TShadowLayer : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }
};

class TFrameTabList : public TFrameControl {
public:
    explicit TFrameTabList(TDrawFrame* frame);
    void Dispose() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void ActiveControlChanging() override;
    void ActiveControlChanged() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // The most entries a list holds: laying the list out walks every entry, once per insert,
    // so thousands made a long run quadratic. Inserting past it makes nothing and gives nil.
    static constexpr int32_t kMaxEntries = 256;
    TFrameTab* InsertTab(int32_t index, const UnicodeString& caption);
    TFrameTabDivider* InsertDivider(int32_t index);
    bool DeleteTab(int32_t index);
    int32_t GetCount() const { return int32_t(Entries.size()); }
    TFrameTab* GetTab(int32_t index) const;
    int32_t IndexOf(const TFrameTab* entry) const;
    TFrameTab* GetActiveTab() const;
    bool SelectNext(bool wrap);
    bool SelectPrevious(bool wrap);
    void SetOrientation(uint8_t orientation);
    void BeginUpdate();
    void EndUpdate();
    void Relayout();
    bool IsSelectable(TFrameTab* tab) const;

    uint8_t Orientation = 0;
    std::vector<TFrameTab*> Entries;  // children
    TShadowLayer* ShadowLayer = nullptr;
    int32_t UpdateCount = 0;
    bool CompactTabs = false;

private:
    void Inserted(TFrameTab* entry, int32_t index);
    void NewShadowLayer();
    TFrameTab* FGrown = nullptr;  // the active tab made a pixel taller
};

namespace qxTabOptionsList {

// Grows to the union of its children's rectangles (its position stays).
class TFrameContainer : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ChildAdded(TFrameControl* child) override;
    void ChildRemoved(TFrameControl* child) override;
    void FitChildren();
};

}  // namespace qxTabOptionsList

// The scroll model: Position and PageSize in 0..1; Change (1) on every SetParams.
class TFrameVTabScrollBar : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // A page size outside 0..1 (or NaN) gives position 0 and page size 1; else the position is
    // clamped to 0..1.
    void SetParams(double position, double pageSize);
    void SetPageStep(double step);

    double Reserved = 0;
    double PageStep = 0;
    double Position = 0;
    double PageSize = 1;
};

class TVerticalScroll : public TFrameControl {
public:
    TVerticalScroll(TDrawFrame* frame, TFrameVTabScrollBar* model);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Update() override;

    void SetHot(bool hot);
    // The thumb's top and height in the control.
    int32_t ThumbTop() const;
    int32_t ThumbHeight() const;
    // The colour painted now (the fade's point when fading).
    TColor32 CurrentColor();

    TFrameVTabScrollBar* Model = nullptr;
    int64_t FadeStart = 0;
    bool Hot = false;
    TColor32 NormalColor = 0x40808080, HotColor = 0xFF808080;
    TPoint DragStartPoint{};
    double DragStartPosition = 0;
    bool Dragging = false;
    int32_t ContentHeight = 0, ViewHeight = 0;
    bool Fading = false;
    static constexpr int32_t FadeTime = 300;
};

class TFrameScrollPanel : public TFrameControl {
public:
    explicit TFrameScrollPanel(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void MouseEvent(TMouseEx& mouse) override;
    // Child frames are made inside Content (made on the first request).
    TDrawFrame* CreateChildFrame() override;

    void SetColor(TColor32 color);
    void SetBackground(TImage* image, bool owned);
    // Scrolls the least that shows the screen rectangle (only while scrolling is needed).
    void ScrollIntoView(const TRect& screenRect);
    bool ScrollingNeeded() const;
    int32_t GutterWidth();
    // Scrolls by whole wheel notches (positive: towards the top).
    void Wheel(int32_t notches);

    TFrameVTabScrollBar* Model = nullptr;
    TVerticalScroll* Thumb = nullptr;
    qxTabOptionsList::TFrameContainer* Content = nullptr;
    TImage* Background = nullptr;
    bool OwnsBackground = false;
    TColor32 Color = 0;
    int32_t WheelStep = 0;
    bool ShowGutter = true;

private:
    void LayoutContent();
    void UpdateBar();
    void ApplyOffset();
    void Clip();
    bool FHearModel = true;
};

TFrameScrollPanel* CreateScrollPanel(TDrawFrame* frame, const UnicodeString& name);
TFrameTabList* CreateTabList(TDrawFrame* frame, const UnicodeString& name);
// The four tab pictures of a style store's theme as nine-patch records (made on first use):
// 0 normal, 1 hot, 2 selected overlay, 3 selected-and-hot overlay. Nil for another index.
const struct TNinePatch* TabNinePatch(TControlStyles* styles, int32_t state);
void FinishTabPictures();

}  // namespace kov
