// qxFrameEdit - the framed single-line edit: a box with a one-pixel frame that lights up on
// hover and focus, the single-line editor inside, and optionally a drop-down button or a pair of
// spin buttons at its right end; its edit style, and the helper that repeats a held button.
//
// Part images are rendered into bitmaps only when their key (size, fade level, pressed,
// enabled) changes; painting only draws them. The edit owns its inner editor (a child control)
// and its part images; its parent owns the edit. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxParamList.h"
#include "qxStyledControls.h"
#include <cstdint>

namespace kov {

class TFrameEditText;
class TImage;

// Button kinds of a framed edit.
enum : int32_t { ebNone = 0, ebDropDown = 1, ebSpin = 2 };

struct TEditPartRect {
    TRect Rect{};
    int32_t FadeOutMs = 30;  // back to normal
    int32_t FadeInMs = 50;   // to hot
};

// Part 0 is the whole box, 1 the drop-down button or the lower (down) spin button, 2 the upper
// (up) spin button.
struct TEditLayout {
    TEditPartRect Parts[3];
    int32_t PartCount = 1;
    TRect TextRect{};   // the inner editor
    TRect InnerRect{};  // the box less a 2-pixel border, less the buttons
};

// The look of framed edits of one style set and scale, shared through the style item "edit".
class TEditStyle : public TCustomStyle {
public:
    TEditStyle(TStyleItem* item, float scale) : TCustomStyle(item, scale) {}
    // The size of an edit whose text rectangle is exactly textW x textH.
    virtual TSize GetOuterSize(int32_t textW, int32_t textH, int32_t kind);
    virtual void Layout(TEditLayout& l, int32_t w, int32_t h, int32_t kind);
    // Renders the part into image unless key already names that look; true when image changed.
    virtual bool RenderPart(TRef<TImage>& image, UnicodeString& key, int32_t part, int32_t w,
                            int32_t h, int32_t kind, float fade, bool pressed, bool enabled);

    // Colours taken from the style set it was made for.
    TColor32 FrameColor = 0, Fill = 0, DlgFill = 0, Light = 0, Shadow = 0, Text = 0, SelFone = 0;
};

// The edit style of the style set (made on first use, cached on the style item "edit").
TEditStyle* EditStyleOf(TControlStyles* styles);

class TFrameEdit : public TFrameControl {
public:
    explicit TFrameEdit(TDrawFrame* frame);

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t HitTestEvent(TMouseEx& mouse) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    void FocusChanged(bool focused) override;
    void Update() override;
    void GetFont(TFontParams& font) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    UnicodeString GetText() const;
    void SetText(const UnicodeString& text);
    // Kinds outside 0..2 become 0.
    void SetButtonKind(int32_t kind);
    void SetAutoHeight(bool flag);
    // Renders every part's image; true when one changed.
    bool RenderParts();
    bool FadeRunning();

    TEditStyle* Style = nullptr;  // the style item owns it
    TEditLayout Layout;
    TRef<TImage> Images[3];
    UnicodeString ImageKeys[3];
    TFadeValue Fades[3];
    bool BoxHot = false, EditorHot = false;
    int32_t PressedPart = -1;
    TFrameEditText* Editor = nullptr;  // a child control
    bool AutoHeight = true;
    TFontParams Font;
    int32_t ButtonKind = ebNone;
    int32_t HotPart = -1;

private:
    void Relayout();
    void SetFadeTarget(int32_t part, bool hot);
    void UpdateBoxFade();
};

// Repeats the Click of a held button of an edit: once on the press, after Delay, then every
// Interval while the pointer stays on the pressed part.
class TRepeatHelper : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    TFrameEdit* Edit = nullptr;  // the helper is one of the edit's tags
    int32_t Delay = 500, Interval = 100;
    uint32_t LastFire = 0;
    bool Active = false;
    int32_t Part = -1;
};

// A new edit on frame (a child frame given out by the parent control); the parent owns it.
TFrameEdit* CreateFrameEdit(TDrawFrame* frame);
// True when control is an editor; edit gets its parent when that is a framed edit, else nil.
bool EditOfEditText(TFrameControl* control, TFrameEdit*& edit);
// Finds or attaches the edit's repeat helper; 0 takes the default delay (500) or interval (100).
TRepeatHelper* EnableEditRepeat(TFrameEdit* edit, int32_t delay, int32_t interval);

}  // namespace kov
