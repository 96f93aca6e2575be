// qxFrameScrollBox - the scrolling container: a viewport that clips a content panel, scroll
// bars that appear when the content does not fit (or stand in a fixed arrangement), scroll steps
// in pixels and an optional top panel that stays above the scrolled area (column headers).
//
// Children made on the box land in its content. The content's position is the scroll offset (0
// or negative). The bars come from the program's scroll-bar factory. Main thread only; the
// parent owns the box, the box its viewport, content, bars and top panel.
#pragma once
#include "qxCommFrameControls.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameScrollBar;
class TFrameScrollBox;

// Bits of TFrameScrollBox::ScrollBars.
enum : int32_t { sbHorizontal = 1, sbVertical = 2 };

// The bars never get shorter than this (unscaled).
constexpr int32_t kMinScrollBarLength = 48;

inline TPoint MakePoint(int32_t x, int32_t y)
{
    return {x, y};
}

// The panel above the scrolled area; always as wide as the viewport.
class TTopPanel : public TFramePanel {
public:
    TTopPanel(TDrawFrame* frame, TFrameScrollBox* box);
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    TFrameScrollBox* ScrollBox;  // not owned: the box owns the panel
};

class TFrameScrollBox : public TFrameControl {
public:
    explicit TFrameScrollBox(TDrawFrame* frame);
    void Dispose() override;

    void SetAutoScroll(bool on);
    // The fixed arrangement (sbHorizontal, sbVertical); ignored while AutoScroll is on.
    void SetScrollBars(int32_t bits);
    // Line and page steps in pixels, vertical and horizontal.
    void SetScrollSteps(int32_t line, int32_t page);
    void SetHorzScrollSteps(int32_t line, int32_t page);
    // Made on first use; the bars follow its height.
    TTopPanel* GetTopPanel();
    // Lays out bars, viewport and top panel for the content's size and clamps the offset.
    virtual void UpdateScrollBars();

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    TDrawFrame* CreateChildFrame() override;  // a child frame of the content
    int32_t HitTest(int32_t x, int32_t y) override;  // 0: the mouse goes to the children

    int32_t ScrollBars = 0;
    TFrameScrollBar* HorzBar = nullptr;  // children; nil while hidden
    TFrameScrollBar* VertBar = nullptr;
    bool AutoScroll = true;
    TFramePanel* Viewport = nullptr;  // children
    TFramePanel* Content = nullptr;
    TTopPanel* TopPanel = nullptr;
    TPoint HorzSteps{8, 64}, VertSteps{8, 64};

protected:
    // A child frame of the box itself (not of the content).
    TDrawFrame* OwnChildFrame();

private:
    TFrameScrollBar* EnsureBar(bool vertical);
    void DropBar(bool vertical);
    void UpdateDirection(bool vertical);
    void PassSteps(bool vertical);
    int32_t FUpdating = 0;
};

// A new scroll box on parent's next child frame, owned by parent.
TFrameScrollBox* CreateFrameScrollBox(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
