// qxPublishMenu2 - the drop-down of the tool bar's Publish button: one row per way to publish
// (a caption in a larger blue bold font over a one-line comment), plain lines between groups.
//
// The row under the mouse or chosen by the arrow keys is the hot row; Up and Down step over
// lines and wrap around at both ends. Choosing a row closes the menu; the choice (or -1 when it
// closed without one) reaches OnChoice a moment later through the posted calls, once the menu
// has gone from the screen. Opened upward it lists its rows in reverse, so the first stays next
// to the button. Made once and shown again on each use; main thread only; its form services
// own it.
#pragma once
#include "qxPopupForm.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TPublishMenu;

class TPublishItem : public TFrameControl {
public:
    TPublishItem(TDrawFrame* frame, TPublishMenu* menu);
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void Resize() override;
    void ActiveChanged(bool active) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    bool IsSeparator() const;

    TPublishMenu* Menu;            // not owned
    int32_t Order = 0;             // the order of addition
    int32_t Id = -1;               // the action; -1 for a line
    TFrameCaption* Caption = nullptr;  // children
    TFrameCaption* Comment = nullptr;
};

class TPublishMenu : public TPopupForm {
public:
    explicit TPublishMenu(TFormServices* services);
    // A new empty menu on its own popup form services (free Menu->FormServices to free it).
    static TPublishMenu* Create();
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;  // over no row: none is hot
    void BubbleKey(TKeyboardData& key) override;
    void DoClose() override;

    TPublishItem* AddItem(const UnicodeString& caption, const UnicodeString& comment, int32_t id);
    TPublishItem* AddSeparator() { return AddItem({}, {}, -1); }
    // Reversed: the rows in reverse order of addition. Setting the same value changes nothing.
    void SetReversed(bool reversed);
    bool Reversed() const { return FReversed; }
    // Milliseconds since the menu last closed (32-bit ticks).
    uint32_t TimeSinceClose() const;
    // The hot row's place in Items, -1 for none; stepping keeps to rows that are not lines.
    int32_t HotIndex() const;
    void SetHot(int32_t index);
    void StepHot(bool down);
    // Chooses row index (a line or -1: none) and closes.
    void Confirm(int32_t index);
    void Realign();

    std::vector<TPublishItem*> Items;  // in display order; children, not owned
    std::function<void(int32_t id)> OnChoice;
    float CaptionSize = 0;  // the caption font's size; 0: the form's size + 2
    TPublishItem* Chosen = nullptr;

private:
    bool FReversed = false;
    int32_t FNextOrder = 0;
    uint32_t FClosedAt = 0;
    bool FEverClosed = false;
};

// The next row from index in a list of rows where separator[i] marks a line: down (or up), over
// lines, wrapping past either end; from -1 down gives the first row and up the last. -1 when the
// list has no row that is not a line.
int32_t StepOverSeparators(const std::vector<bool>& separator, int32_t index, bool down);

}  // namespace kov
