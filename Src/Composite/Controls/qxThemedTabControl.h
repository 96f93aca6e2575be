// qxThemedTabControl - the program's tab control: a strip of tabs (scrolled by two arrows, or
// stretched to fit), one page per tab and a page area shared by all pages, every size and image
// coming from a tab theme attached to the style item "tabctrl".
//
// Also the parts it is built from: the theme contract, the push control (one cached image per
// state, button behaviour), the tab button and the scroll arrows with press-and-hold repeat.
// Main thread only; pages, tabs and arrows live in the control's frame tree.
#pragma once
#include "qxStdTabControl.h"
#include "qxThemedControlsTheme.h"
#include <cstdint>
#include <vector>

namespace kov {

// Splits a tab control into a theme that measures and renders, push controls that keep what was
// rendered, and a control that ties pages, tabs and arrows together. A tab or an arrow supplies
// its picture by overriding RenderImage, while the shared base holds the image, its offset and the
// hot and down state. A page and its tab button point at each other, and the control keeps the
// page list, the active page and the scroll offset. These links are raw pointers; counted
// references hold only the images.
class TFrameCaption;
class TImage;
class TThemedPage;
class TThemedTabControl;

// State flags of tab images.
enum : uint8_t { tsHot = 2, tsActive = 4 };
// Edge modes of tabs.
enum : uint8_t { teFirst = 0, teMiddle = 1, teLast = 2, teOnly = 3, teFirstAtEdge = 4,
                 // The modes are consecutive values, not bits, so compare them with ==. teOnly is
                 // 3, which a bit test would take for teMiddle and teLast together. The state
                 // flags and cut edges, by contrast, do combine: hot and active give 6.
                 teLastAtEdge = 5 };
// Cut edges.
enum : uint8_t { tcLeft = 1, tcRight = 2 };

// A theme must supply every pure method. The few with bodies are defaults that an override may
// replace.
class TFrameTabControlTheme : public TFrameControlTheme {
public:
    virtual int32_t GetDefaultAlignment() = 0;
    virtual int32_t GetSecondaryValue() = 0;
    virtual void GetFont(TFontParams& font) = 0;
    virtual int32_t GetRepeatInterval() { return 120; }
    virtual bool TouchesStripEdge(const TRect& tab, const TRect& strip)
    {
        // Only exact equality on either side counts. In a strip from 0 to 300, tabs at 0..80 and
        // 220..300 touch an edge, but one at -10..70 does not, although it crosses the left side.
        return tab.Left == strip.Left || tab.Right == strip.Right;
    }
    virtual int32_t GetTabHeight(TDrawFrame* frame) = 0;
    virtual int32_t GetTabContentRect(TRect& r, TSize tabSize) = 0;
    virtual void GetCaptionOffset(uint8_t flags, int32_t& dx, int32_t& dy) = 0;
    virtual void GetPageRect(TRect& r, TSize size, int32_t position) = 0;
    virtual void GetArrowRect(TRect& r, TDrawFrame* frame, TSize size, int32_t index,
                              int32_t position) = 0;
    // The caller passes arrows in, so the strip can be measured for either case, whatever is on
    // screen at that moment.
    virtual int32_t GetStripRect(TRect& r, TDrawFrame* frame, TSize size, bool arrows,
                                 int32_t position) = 0;
    virtual int32_t GetTabWidth(int32_t captionWidth) = 0;
    virtual void GetStripMargins(int32_t& left, int32_t& right)
    {
        // Both outputs are written even when there are no margins, so callers may pass
        // uninitialised variables; an override has to keep to that.
        left = 0;
        right = 0;
    }
    // The resulting string is what the render methods below take as their state, so the names
    // built here must be ones that the same theme's renderers understand.
    virtual UnicodeString BuildStateName(uint8_t flags, int32_t position) = 0;
    // Each render returns a new image (the caller's) and where to draw it relative to the part.
    virtual TRef<TImage> RenderBackground(const UnicodeString& state, int32_t stripHeight,
                                          TSize size, TPoint& offset) = 0;
    virtual TRef<TImage> RenderArrow(const UnicodeString& state, int32_t index, TSize size,
                                     TPoint& offset) = 0;
    virtual TRef<TImage> RenderTab(const UnicodeString& state, uint8_t edgeMode, uint8_t cutEdges,
                                   TSize size, TPoint& offset) = 0;
    virtual int32_t GetReserved() = 0;
    // The default ignores the alignment; a theme that draws a lone tab differently against one
    // side overrides this.
    virtual uint8_t GetSingleTabEdge(int32_t alignment) { return teOnly; }
};

// The theme class every themed tab control uses; the simple theme's start-up sets it.
extern TControlThemeClass TabThemeClass;

class TPushControl : public TFrameControl {
public:
    explicit TPushControl(TDrawFrame* frame);
    void Dispose() override;

    // Yields the picture and its offset together, because the offset has meaning only for the
    // image returned with it.
    virtual TRef<TImage> RenderImage(TPoint& offset) = 0;
    virtual bool GetVisibleImageRect(TRect& r);
    virtual void SetDown(bool on);

    void EnsureImage(bool invalidate);
    void DropImage(bool invalidate);
    void RefreshImage();
    bool GetImageRect(TRect& r);
    void SetShown(bool on);
    void SetHot(bool on);
    // The pointer is borrowed from FImage and is null while no image is held. Don't keep it across
    // a call that may replace or drop the image.
    TImage* Image() const { return FImage.Get(); }
    TPoint ImageOffset() const { return FImageOffset; }
    bool Shown() const { return FShown; }
    bool Hot() const { return FHot; }
    bool Down() const { return FDown; }

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    int32_t HitTest(int32_t x, int32_t y) override;

protected:
    TRef<TImage> FImage;
    // Belongs to the image in FImage, so the two have to change together; a stale offset would
    // draw a new image in the wrong place.
    TPoint FImageOffset;
    bool FShown = true, FHot = false, FDown = false;
};

class TThemedTabButton : public TPushControl {
public:
    TThemedTabButton(TDrawFrame* frame, TThemedPage* page);

    TRef<TImage> RenderImage(TPoint& offset) override;
    // The base method is virtual, so a call through a TPushControl pointer also arrives here for a
    // tab.
    void SetDown(bool on) override;
    void SetEdgeMode(uint8_t mode);
    // Replaces the whole set rather than adding to it: 3 cuts both sides, 0 neither. It only
    // stores the bits, so an image already held stays as it was rendered, although cut edges are
    // an input to the theme's RenderTab.
    void SetCutEdges(uint8_t bits) { FCutEdges = bits; }
    void PositionCaption();
    uint8_t EdgeMode() const { return FEdgeMode; }
    uint8_t CutEdges() const { return FCutEdges; }
    TFrameCaption* Caption() const { return FCaption; }
    TThemedPage* Page() const { return FPage; }
    // A plain field: assigning it neither resizes the tab nor starts a layout.
    int32_t FitWidth = 0;

    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;

private:
    TFrameTabControlTheme* FTheme;
    // The other half of the link is the page's FTabButton. Both are raw pointers, so neither keeps
    // the other alive.
    TThemedPage* FPage;
    uint8_t FEdgeMode = teFirst;
    TFrameCaption* FCaption = nullptr;
    uint8_t FCutEdges = 0;
};

class TThemedTabArrow : public TPushControl {
public:
    TThemedTabArrow(TDrawFrame* frame, TThemedTabControl* control, uint8_t direction);

    TRef<TImage> RenderImage(TPoint& offset) override;
    uint8_t Direction() const { return FDirection; }
    bool Holding() const { return FHolding; }

    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Update() override;
    void Click() override;

private:
    TFrameTabControlTheme* FTheme;
    TThemedTabControl* FTabControl;
    uint8_t FDirection;
    // The limit follows from a signed 32-bit count of milliseconds: 2^31 / 86,400,000 is about
    // 24.86 days. Keep any time compared with this field in 64 bits too.
    int64_t FLastRepeat = 0;  // the program's 64-bit clock: 32 bits would wrap after 24.8 days
    bool FHolding = false;
};

class TThemedPage : public TFramePage {
public:
    // The page and its tab button get separate frames, so the button need not sit inside the
    // page's own frame.
    TThemedPage(TDrawFrame* frame, TThemedTabControl* control, TDrawFrame* buttonFrame);

    TFrameControl* GetTabButton() override;
    TFrameCaption* GetCaption() override;
    // Reports the stored flag alone. OutOfView plays no part, so true does not mean that the tab
    // can be seen in the strip at present.
    bool GetTabVisible() override { return FTabVisible; }
    void SetTabVisible(bool visible) override;
    void SetActive(bool on);
    void UpdateTabFrame();
    void RefreshVisibility();

    TThemedTabButton* TabButton() const { return FTabButton; }
    bool Active() const { return FActive; }
    // Written directly from outside, so setting it does not by itself run RefreshVisibility.
    bool OutOfView = false;
    TRect ContentRect;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ChildAdded(TFrameControl* child) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;

private:
    TThemedTabControl* FTabControl;
    TThemedTabButton* FTabButton = nullptr;
    bool FTabVisible = true;
    // The control records the active page in FActivePage as well, so the two records must agree;
    // changing just one would leave page and control with different answers.
    bool FActive = false;
};

// The page area: below every page, seen whatever page is active.
class TCommonThemedPage : public TFramePage {
public:
    TCommonThemedPage(TDrawFrame* frame, TThemedTabControl* control);
    // The page area has no tab, so code that works through TFramePage must expect null here and
    // from GetCaption.
    TFrameControl* GetTabButton() override { return nullptr; }
    TFrameCaption* GetCaption() override { return nullptr; }
    bool GetTabVisible() override { return true; }
    // The request is dropped without an error, and GetTabVisible goes on returning true.
    void SetTabVisible(bool) override {}
    TRect ContentRect;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void ChildAdded(TFrameControl* child) override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;

private:
    TThemedTabControl* FTabControl;
};

class TThemedTabControl : public TFrameTabControl {
public:
    explicit TThemedTabControl(TDrawFrame* frame);
    void Dispose() override;

    TFramePage* GetPage(int32_t index) override;
    // Counts every entry in FPages, including pages whose tab is hidden. The page area is held
    // apart in FPageArea and is not counted.
    int32_t GetPageCount() override { return int32_t(FPages.size()); }
    void SetTabPosition(int32_t position) override;
    int32_t GetTabPosition() override { return FTabPosition; }
    // Only stores the value; no layout is started from here.
    void SetTabAlignment(int32_t alignment) override { FTabAlignment = alignment; }
    int32_t GetTabAlignment() override { return FTabAlignment; }
    TFramePage* GetActivePage() override;
    void SetActivePage(TFramePage* page) override;
    int32_t GetTabMode() override { return FMode; }
    void SetTabMode(int32_t mode) override;
    int32_t GetFixedTabWidth() override { return FFixedTabWidth; }
    void SetFixedTabWidth(int32_t width) override;
    int32_t GetAutoSize() override { return FAutoSizeFlags; }
    void SetAutoSize(int32_t flags) override;
    TFramePage* GetPageArea() override;
    TFramePage* AddPage() override;

    static bool IsSwitchKey(const TKeyboardData& key, bool& forward);
    void ActivatePage(TThemedPage* page);
    TThemedPage* FindNextPage(bool forward, TThemedPage* from);
    // Starts from the active page, which is null until one has been set, so the two-argument form
    // can receive a null from.
    TThemedPage* FindNextPage(bool forward) { return FindNextPage(forward, FActivePage); }
    void ScrollToNext();
    void ScrollToPrevious();
    void ScrollIntoView(TThemedPage* page);
    void GetTabSize(TThemedTabButton* button, int32_t& w, int32_t& h);
    void Relayout();
    void AutoSize();
    TRect StripRect();  // arrows as shown
    int32_t TabTop();

    TFrameTabControlTheme* Theme() const { return FTheme; }
    // The mask keeps any index inside the two-element array: 2 gives arrow 0, and 3 gives arrow 1.
    // The slots start out null.
    TThemedTabArrow* Arrow(int32_t i) const { return FArrows[i & 1]; }
    bool InLayout() const { return FInLayout; }
    int32_t ScrollOffset() const { return FScrollOffset; }
    bool ScrollLayoutFlag() const { return FScrollLayoutFlag; }
    TThemedPage* ActiveThemedPage() const { return FActivePage; }
    // This is the live list, not a copy: adding or removing a page during a loop over it can
    // invalidate the loop's iterators.
    const std::vector<TThemedPage*>& Pages() const { return FPages; }

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

private:
    TRect StripRectWith(bool arrows);
    void ScrollLayout();
    void FitLayout();
    void AssignEdges();
    bool ArrowsShown() const;
    void ShowArrows(bool on);

    int32_t FMode = 0;
    TFrameTabControlTheme* FTheme = nullptr;
    std::vector<TThemedPage*> FPages;  // not owned: the tree owns them
    int32_t FTabPosition = 0;
    TRef<TImage> FStripImage;
    // Goes with FStripImage in the same way as a push control's offset goes with its image.
    TPoint FStripImageOffset;
    TThemedTabArrow* FArrows[2] = {};
    bool FInLayout = false;
    int32_t FTabAlignment = 0;
    int32_t FAutoSizeFlags = 0;
    int32_t FFixedTabWidth = 0;
    int32_t FScrollOffset = 0;
    TThemedPage* FActivePage = nullptr;
    TCommonThemedPage* FPageArea = nullptr;
    bool FScrollLayoutFlag = true;
};

// Hands the control back as its base type, so callers can use it without depending on the themed
// class.
TFrameTabControl* CreateThemedTabControl(TDrawFrame* frame);

}  // namespace kov
