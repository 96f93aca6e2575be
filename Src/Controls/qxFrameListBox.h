// qxFrameListBox - the list box (a scroll box hosting one frame list, keeping the focused item in
// view, with Page Up, Page Down, Ctrl+A and wheel scrolling) and the list-box frame (a thin
// bordered frame around one child, with its own background and border colours).
//
// The box owns its list (a child of its content); the frame's child is whatever the caller
// makes on it. Main thread only; parents own both controls.
#pragma once
#include "qxColors.h"
#include "qxFrameScrollBox.h"
#include <cstdint>

namespace kov {

class TFrameList;
class TListTheme;

// Bits of TFrameListBox::Options.
enum : int32_t {
    lboStepsFollowItems = 1,  // line step = mean item height, page step = visible height
    lboWheelByLineStep = 2,   // the wheel scrolls by the vertical line step, not an item height
};

class TFrameListBox : public TFrameScrollBox {
public:
    explicit TFrameListBox(TDrawFrame* frame);
    // The second step of creation: makes the list through CreateList (see CreateFrameListBox).
    void Start();
    // Makes the list on the content; subclasses give their own list classes.
    virtual TFrameList* CreateList();

    // Sizes content and list for the list's items and the viewport.
    void AlignList();
    void ScrollFocusedIntoView();
    void ScrollControlIntoView(TFrameControl* control);
    // r in content coordinates; vertically only, and only as far as needed.
    void ScrollRectIntoView(const TRect& r);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;

    TFrameList* List = nullptr;  // a child of the content
    int32_t Options = 0;
    bool ClickFocusesList = false;
    bool ListFillsContent = false;
    bool FitWidth = false;
    bool ClipContentWidth = false;

private:
    bool PageKey(bool down);
    void Wheel(TMouseEx& mouse);
    int32_t FAligning = 0;
};

// A list box on parent's next child frame with its list named "list"; owned by parent.
TFrameListBox* CreateFrameListBox(TFrameControl* parent, const UnicodeString& name);

class TListBoxFrame : public TFrameControl {
public:
    // theme nil: the theme of the frame's style set.
    TListBoxFrame(TDrawFrame* frame, TListTheme* theme);

    void SetBackground(TColor32 color);
    // From then on used instead of the theme's border colour.
    void SetBorderColor(TColor32 color);
    TColor32 BorderColor() const;
    void RefreshStyle() override;

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    void ChildAdded(TFrameControl* child) override;

    TRef<TListTheme> Theme;
    TColor32 Background = 0;
    TColor32 ExplicitBorderColor = 0;
    bool HasBorderColor = false;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

private:
    void AlignChild();
};

// A list-box frame with the style set's theme on parent's next child frame; owned by parent.
TListBoxFrame* CreateListBoxFrame(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
