// qxKOVDialogTheme - the splitter bar of the editor's dialogs and panes, and the vertical
// centring rule of dialog rows.
//
// TSplitterPanel is a thin bar with a one-pixel accent line at one edge and a grab area that
// may reach beyond the bar; its split helper drags it, clamps it and remembers where the user
// left it. Its user lays the panes out on the bar's move events. Main thread only; the parent
// owns the bar.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFramePanel;
class TSplitHelper_;

class TSplitterPanel : public TFrameControl {
public:
    // orientation 0: moves horizontally (a vertical bar); 1: moves vertically.
    TSplitterPanel(TDrawFrame* frame, uint8_t orientation);

    void SetColor(TColor32 color);
    TColor32 GetColor() const { return FColor; }
    // Where the line lies: the left or top edge (true, the default) or the right or bottom.
    void SetLineAtStart(bool atStart);

    void Resize() override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;

    uint8_t Orientation = 0;
    TFramePanel* Line = nullptr;  // a child: not owned
    TSplitHelper_* SplitHelper = nullptr;  // one of the bar's tags
    // The hit area: (left, top) to (width + right, height + bottom).
    int32_t GrabLeft = 0, GrabTop = 0, GrabRight = 0, GrabBottom = 0;

private:
    void PlaceLine();
    TColor32 FColor = 0;
    bool FLineAtStart = true;
};

// A splitter bar on frame (given out by the parent), owned by the parent.
TSplitterPanel* CreateSplitterPanel(TDrawFrame* frame, uint8_t orientation,
                                    const UnicodeString& name);

// (panel height - control height) / 2, or 0 when the control is not shorter.
int32_t VCenterIn(TFrameControl* panel, TFrameControl* control);

}  // namespace kov
