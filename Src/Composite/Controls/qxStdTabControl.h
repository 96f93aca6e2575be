// qxStdTabControl - the abstract tab control and tab page every window's tabs are made as, and
// the hook that makes them.
//
// The themed tab control implements them. Main thread only; pages live in the control's tree.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameCaption;
class TFrameTabControl;

class TFramePage : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // Pages never take the mouse themselves; their children do.
    int32_t HitTest(int32_t, int32_t) override { return 0; }

    virtual TFrameControl* GetTabButton() = 0;
    // The tab's caption control (its text is the tab's title).
    virtual TFrameCaption* GetCaption() = 0;
    virtual bool GetTabVisible() = 0;
    virtual void SetTabVisible(bool visible) = 0;
};

class TFrameTabControl : public TFrameControl {
public:
    using TFrameControl::TFrameControl;

    virtual TFramePage* GetPage(int32_t index) = 0;
    virtual int32_t GetPageCount() = 0;
    virtual void SetTabPosition(int32_t position) = 0;  // 0 above the pages, 1 below
    virtual int32_t GetTabPosition() = 0;
    virtual void SetTabAlignment(int32_t alignment) = 0;
    virtual int32_t GetTabAlignment() = 0;
    virtual TFramePage* GetActivePage() = 0;
    virtual void SetActivePage(TFramePage* page) = 0;
    virtual int32_t GetTabMode() = 0;  // 0 scroll, 1 fit
    virtual void SetTabMode(int32_t mode) = 0;
    virtual int32_t GetFixedTabWidth() = 0;
    virtual void SetFixedTabWidth(int32_t width) = 0;
    virtual int32_t GetAutoSize() = 0;  // bit 1 width, bit 2 height
    virtual void SetAutoSize(int32_t flags) = 0;
    virtual TFramePage* GetPageArea() = 0;
    // A new page at the end (the tab control's tree owns it).
    virtual TFramePage* AddPage() = 0;
};

// Makes every tab control of the program (frame given out by the parent; the parent owns it)
// by the frame controls' table in use (FrameControls.h); without one it raises.
TFrameTabControl* TabControlFactory(TDrawFrame* frame);

}  // namespace kov
