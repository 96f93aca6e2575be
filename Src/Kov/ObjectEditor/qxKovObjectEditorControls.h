// qxKovObjectEditorControls - small controls the object editor's window, property list and
// slide timeline share: a panel with fractional bounds, the timeline's time cursor, resize bars,
// the clickable unit label beside number fields, a command menu answered by one callback, and
// the shortcut list the window collects from its menus.
//
// Not the control library's preset menu helper nor the rich-text editor's resize grip: the
// menu helper and the resize panel nest in namespace qxKovObjectEditorControls. Main thread
// only; every control is owned by its parent.
#pragma once
#include "Dev3DMath.h"
#include "qxFrameControls.h"
#include "qxColors.h"
#include "qxInputTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFramePanel;
class TFormServices;
class TImage;
class TMenuDesc;
class TTextElement;

// Fills a rectangle given in fractional parent pixels (antialiased edges).
class TFrameFloatPanel : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void SetColor(TColor32 color);
    // The integer bounds are the rectangle rounded outwards; the fraction is kept for painting.
    void SetFloatRect(const TRectF& rect);
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTest(int32_t x, int32_t y) override;  // never hit unless HitTestable

    TRectF FloatRect;
    TRectF LocalRect;
    TColor32 Color = 0;
    bool HitTestable = false;
};

// The slide timeline's time cursor: a line of sub-pixel position and a time label. Always 2
// pixels wide, never hit by the mouse.
class TSmartTracker : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    // x in the parent's pixels; while Smooth the line moves by fractions of a pixel.
    void SetX(double x);
    void SetSmooth(bool on);
    // The label shows ms; it goes left of the line when room (pixels right of the tracker)
    // is too small for it, and is centred vertically in a band of that height.
    void SetLabel(int64_t ms, int32_t room, int32_t band);
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;

    bool Smooth = false;
    double X = 0;
    TFramePanel* Label = nullptr;      // made on first use; a child
    TFrameFloatPanel* Line = nullptr;  // made on first use; a child
    TColor32 Color = 0xFF000000;
};

// The one-pixel edge strip of side 0 left, 1 top, 2 right, 3 bottom of a w x h control; any
// other side trips the assertion.
TRect EdgeRect(uint8_t side, int32_t w, int32_t h);

// An entry of the shortcut list: the shortcut as menus keep it and its command id.
struct TShortcutPair {
    TShortCut Shortcut;
    int32_t Id = 0;
};

// The window's shortcuts gathered from its menus.
struct TShortcutList {
    std::vector<TShortcutPair> Pairs;  // capacity starts at 16, doubles
    int32_t Count = 0;
    void Add(const TShortCut& sc, int32_t id);
};

// Adds every item of menu (submenus depth first) that has no submenu and a key: (shortcut,
// tag). With freeMenu the caller's reference to menu is released afterwards.
void CollectMenuShortcuts(TShortcutList& list, TMenuDesc* menu, bool freeMenu);
// Index of the first pair whose modifiers equal modifiers under its mask and whose key is key;
// -1 when none. A mask of 0 matches whatever modifiers are held.
int32_t FindShortcut(const TShortcutList& list, uint8_t modifiers, uint16_t key);

// The clickable unit beside a number field, " (%)": it sits right of its anchor on the
// anchor's baseline; a click steps through Units and fires fcChange, every left press fcClick.
// The wheel goes to the anchor.
class TMeasureLabel : public TFrameControl {
public:
    explicit TMeasureLabel(TDrawFrame* frame);
    void Dispose() override;
    void SetText(const UnicodeString& text);
    // Units := the first min(high + 1, max) of units (none when max < 0).
    void SetUnits(const std::vector<UnicodeString>& units, int32_t high, int32_t max);
    void ResetHover();
    // Follows anchor's destruction and resizing; nil forgets it.
    void SetAnchor(TFrameControl* anchor);
    void Place();
    void Relayout();

    void Paint(TDrawSurfaceEx* surface) override;
    void GetClientRect(TRect& r) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void Click() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    UnicodeString Text;
    TRef<TTextElement> Open, Value, Close;
    int32_t OpenX = 0, ValueX = 0, CloseX = 0;
    TRect ClientRect{};
    bool Hover = false;
    TFrameControl* Anchor = nullptr;  // not owned; forgotten when it goes
    std::vector<UnicodeString> Units;
    int32_t UnitIndex = 0;
    TFColor TextColor{}, ValueColor{};

private:
    void PickUnit(int32_t index);
};

// A measure label inside anchor showing text.
TMeasureLabel* CreateMeasureLabel(TFrameControl* anchor, const UnicodeString& text);

namespace qxKovObjectEditorControls {

// The editor's resize bars and handles: moved by dragging along the allowed axes; the owner
// listens to fcMoved and reads LastMoveByDrag.
class TResizePanel : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Dispose() override;
    void SetColor(TColor32 color);
    // Frees the old image when it was owned; owned is kept only with an image.
    void SetImage(TImage* image, bool owned);
    void MouseEvent(TMouseEx& mouse) override;
    void Moved() override;
    int32_t HitTest(int32_t x, int32_t y) override;
    void Paint(TDrawSurfaceEx* surface) override;

    TColor32 FillColor = 0;
    TImage* Image = nullptr;
    bool ImageOwned = false;
    int32_t GrabX = 0, GrabY = 0;
    bool Dragging = false;
    bool MovingByDrag = false;
    bool LastMoveByDrag = false;
    uint8_t EdgeSide = 0;
    TColor32 EdgeColor = 0;
    uint8_t Axes = 0;  // bit 0 horizontal, bit 1 vertical
    int32_t HitLeft = 0, HitTop = 0, HitRight = 0, HitBottom = 0;
};

// A context menu of commands with ids; Callback answers both the query before the popup
// (execute false: return enabled, may set the check state) and the chosen command.
class TMenuHelper : public TEventHandler {
public:
    using TCallback = bool (*)(void* data, bool execute, int32_t id, uint8_t& check);
    // With attach the helper is a tag of owner and goes with it.
    TMenuHelper(TFrameControl* owner, bool attach);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void AddCommand(const UnicodeString& caption, int32_t id);
    void AddSeparator();
    // "Ctrl+E" and the like on the last item; a text that does not parse clears it.
    void SetShortcutText(const UnicodeString& text);
    // Queries the items (with query) and shows the menu at the screen point; false, showing
    // nothing, without a callback or when no item is enabled.
    bool Popup(TPoint at, bool query);

    TFormServices* FormServices = nullptr;
    TMenuDesc* Menu = nullptr;  // owned
    TCallback Callback = nullptr;
    void* CallbackData = nullptr;
};

}  // namespace qxKovObjectEditorControls

qxKovObjectEditorControls::TResizePanel* CreateResizePanel(TFrameControl* parent);

}  // namespace kov
