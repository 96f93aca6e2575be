// qxFrameToolControls - the controls that stand in tool bar items, and their makers: tool
// buttons with an icon and an optional caption, and labels for status values.
//
// A maker is called as (tool bar helper, item frame, definition text) and returns the new
// control in that frame (the frame's parent holds it). Definitions are comma-separated: icon
// name, icon size (16), width (24; -1 fits the content), drop-down flag; a label's definition is
// its width. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include <functional>

namespace kov {

class TFrameCaption;
class TFrameEdit;
class TImage;
class TToolBarHelper;

// The comment field of a tool bar: a label (the item's caption) and an edit with a drop-down
// button. Reports code 1 when the text changes and code 13 when the button is pressed.
class TFrameToolComment : public TFrameControl {
public:
    explicit TFrameToolComment(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    TFrameEdit* Edit = nullptr;      // children
    TFrameCaption* Label = nullptr;
    void Realign();
};

// The program's own tool icons by name and size; empty until the main window installs it.
extern std::function<TRef<TImage>(const UnicodeString& name, int32_t size)> ToolIconLoader;

// The icon of that name through ToolIconLoader, else the name opened as an image file, at
// size x size; nil for an empty name or no picture.
TRef<TImage> LoadToolIcon(const UnicodeString& name, int32_t size);
// Adds the icon (size text in unscaled pixels, 16 when not a number) to caption, with the gap
// child "spacer" after it shown only while the caption has text. False when no icon was added.
bool SetToolIcon(TFrameCaption* caption, const UnicodeString& name, const UnicodeString& size);

TFrameControl* CreateToolSpeedButton(TToolBarHelper& helper, TDrawFrame* frame,
                                     const UnicodeString& definition);
TFrameControl* CreateToolButton(TToolBarHelper& helper, TDrawFrame* frame,
                                const UnicodeString& definition);
TFrameControl* CreateCommentItem(TToolBarHelper& helper, TDrawFrame* frame,
                                 const UnicodeString& definition);
TFrameControl* CreateLabelItem(TToolBarHelper& helper, TDrawFrame* frame,
                               const UnicodeString& definition);

}  // namespace kov
