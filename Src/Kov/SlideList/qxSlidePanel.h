// qxSlidePanel - the lower part of the editor window: the panel that hosts the slide views of
// the current project (thumbnails, timeline, table; one shown at a time), keeps them in step
// with the project's change events, shows a hint over an empty project and turns files dropped
// on the window from outside the program into an in-program drop at the pointer.
//
// Not a view itself. Main thread only; the parent owns the panel, the panel its views. The
// project is the program's current one (it follows kProjectBecameCurrent and kProjectOpened).
// What the views ask of the owner goes through Requests, which the owner fills.
#pragma once
#include "qxCommFrameControls.h"
#include "qxKovSlideView.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TKOVTableView;
class TKovProject;
class TKovTimeline;

// Which view the panel shows.
enum : int32_t { spmThumbnails = 0, spmTimeline = 1, spmTable = 2 };

// The names of files whose extension is an image, video or sound one, in order; folders and
// everything else are left out.
std::vector<UnicodeString> FilterMediaFiles(const std::vector<UnicodeString>& files);

class TSlidePanel : public TFramePanel {
public:
    // Made on a new child frame of parent and kept covering it (fillParent), or along its bottom
    // edge, HeightPercent of its height within 120 to 210 pixels (scaled).
    TSlidePanel(TFrameControl* parent, TThumbnailerFactory factory = {}, bool fillParent = false);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    // Ctrl+Tab and Ctrl+Shift+Tab from inside the panel step the mode while ModeKeyAllowed
    // answers true (one press, one step; the key then goes no further).
    void BubbleKey(TKeyboardData& key) override;

    // Shows project (nil: none).
    void SetProject(TKovProject* project);
    // Lays the panel out along the parent's bottom edge.
    void FollowParent();

    int32_t GetMode() const { return FMode; }
    // Shows the view of mode (spm...); nothing when unchanged or out of range.
    void SetMode(int32_t mode);
    // One step of the mode key: thumbnails, timeline, table and round again (backwards: the
    // other way).
    void CycleMode(bool backwards);
    // Whether the keyboard focus is inside the panel.
    bool HasFocus();

    // Files dropped on the window from outside the program at a screen point: those of a media
    // kind are dragged inside the program to the point and dropped there. True when a view
    // under the point took them.
    bool DropSystemFiles(const std::vector<UnicodeString>& files, TPoint screen);

    TKovSlideView* SlideView = nullptr;   // children: the panel owns them
    TKOVTableView* TableView = nullptr;
    TKovTimeline* Timeline = nullptr;
    TFrameCaption* HintAll = nullptr;
    // The border's one-pixel line along the top, over the views; the window hides it while the
    // area above is collapsed.
    TFramePanel* TopLine = nullptr;
    void SetTopLineShown(bool shown);
    TSlideViewRequests Requests;
    std::function<void(int32_t mode)> OnModeChanged;
    std::function<bool()> ModeKeyAllowed;
    // The keyboard focus came into the panel (true) or left it.
    std::function<void(bool focused)> OnFocusChanged;
    int32_t HeightPercent = 25;

private:
    void LayoutViews();
    void UpdateHints();
    TFrameControl* FParentControl = nullptr;
    TKovProject* FProject = nullptr;
    bool FListening = false;
    bool FFillParent = false;
    int32_t FMode = spmThumbnails;
};

// The panel on a new child frame of parent (parent owns it).
TSlidePanel* CreateSlidePanel(TFrameControl* parent, TThumbnailerFactory factory = {},
                              bool fillParent = false);

}  // namespace kov
