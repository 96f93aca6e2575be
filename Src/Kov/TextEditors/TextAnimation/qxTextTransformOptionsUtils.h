// qxTextTransformOptionsUtils - three small controls of the text animation dialog: the glyph
// image of the preview that can outline itself, the tab panel that switches the options list
// between its "in" and "out" pages, and the two-state icon button of the order groups.
//
// Plain frame controls; their parents own them. Main thread only.
#pragma once
#include "qxCommFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameContentPanel;
class TFrameLiteTabs;
class TFrameOptionsList2;
class TImage;

// One glyph of the preview; while Framed a one-pixel opaque red outline marks its control
// rectangle.
class TGlyphImage : public TFrameImage {
public:
    using TFrameImage::TFrameImage;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    // Repaints only when the flag changes.
    void SetFramed(bool on);

    bool Framed = false;
};

// The outline colour of framed glyphs (A8R8G8B8).
inline constexpr TColor32 kGlyphFrameColor = 0xFFFF0000u;

// A panel carrying a light tab strip; a tab change shows the list's page of the same index.
class TOptionTabsPanel : public TFramePanel {
public:
    explicit TOptionTabsPanel(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    // Stores the list (borrowed: it must outlive the panel or be detached with nil) and shows
    // the page of the selected tab.
    void AttachList(TFrameOptionsList2* list);

    TFrameLiteTabs* Tabs = nullptr;  // child
    TFrameOptionsList2* List = nullptr;
};

// Made in container and added to its layout with weight 0; owned by the container.
TOptionTabsPanel* CreateOptionTabs(TFrameContentPanel* container);

// A two-state icon (normal, hot) that clicks (event 13) on a left press and release over it;
// placed by anchor fractions and margins inside its parent, and re-placed on every parent
// resize once anchored.
class TIcoImage : public TFrameControl {
public:
    explicit TIcoImage(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;

    // index 0 normal (also sizes the icon to it; 0 x 0 without one), 1 hot. owned: the
    // caller's reference passes to the icon; otherwise the icon takes one of its own. An index
    // above 1 only releases an owned image.
    void SetImage(TImage* image, bool owned, int32_t index);
    void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Fractions of the free space in the parent (0 left or top, 1 right or bottom); the first
    // call hooks the parent's resize.
    void SetAnchor(float fx, float fy);
    void Place();

    TImage* Images[2] = {};  // one reference each
    bool Hot = false;
    bool Pressed = false;
    float AnchorX = 0, AnchorY = 0;
    int32_t Margins[4] = {};
    bool AnchorHooked = false;
};

TIcoImage* CreateIcoImage(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
