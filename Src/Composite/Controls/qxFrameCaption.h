// qxFrameCaption - the one-line text label of windows, also the caption of every button, check
// box and radio button.
//
// Its font follows the parent's field by field (name, size, style, colour), the text may run
// right to left, is truncated with "…" when it does not fit, and sits beside a row of child
// controls (images) aligned on their baselines. Draws and measures only while it has a draw
// frame on a device. Main thread only; the parent owns the control.
#pragma once
#include "qxColors.h"
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameImage;
class TImage;
class TTextElement;

// Font field masks.
enum : uint8_t { ffName = 1, ffSize = 2, ffStyle = 4, ffColor = 8, ffAll = 15 };

// Text as shown: the caption passes every text through it (buttons strip accelerators).
using TCaptionTextFilter = UnicodeString (*)(const UnicodeString& text);

class TFrameCaption : public TFrameControl {
public:
    explicit TFrameCaption(TDrawFrame* frame);
    void Dispose() override;

    void SetText(const UnicodeString& text);
    const UnicodeString& GetText() const { return FText; }
    // The fields in inheritMask keep following the parent; the others become the caption's.
    void SetFont(const TFontParams& font, uint8_t inheritMask);
    void SetFontFields(const TFontParams& font, uint8_t fields);
    void SetTextColor(TColor32 color);
    void SetCentered(uint8_t alignment);    // 0 by direction, 1 centred, 2 left, 3 right
    void SetImagePosition(uint8_t position);  // 0 group, 1 left edge, 2 right edge
    void SetSpacing(int32_t pixels);
    void SetEllipsis(bool on);
    void SetMouseTransparent(bool on) { FMouseTransparent = on; }
    void SetTextFilter(TCaptionTextFilter filter) { FTextFilter = filter; }
    TCaptionTextFilter GetTextFilter() const { return FTextFilter; }
    void GetTextMetrics(TFontMetrics& metrics);
    // A child image control showing image, sized to it; owned as in TFrameImage::SetImage.
    TFrameImage* AddImage(TImage* image, bool owned);
    // Lays text and children out again (done on every change that needs it).
    void Layout();

    uint8_t InheritMask() const { return FInheritMask; }
    bool RightToLeft() const { return FRightToLeft; }
    int32_t Mode() const { return FMode; }  // 0 nothing drawn, 1 whole text, 2 truncated
    TPoint TextPos() const { return {FTextX, FTextY}; }
    int32_t HeadCount() const { return FHeadCount; }  // characters before the ellipsis
    uint8_t Alignment() const { return FAlignment; }

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void RefreshStyle() override;
    void FontChanged(bool& descend) override;
    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void Resize() override;
    void ChildAdded(TFrameControl* child) override;
    void ChildRemoved(TFrameControl* child) override;
    void GetFont(TFontParams& font) override;
    int32_t HitTest(int32_t x, int32_t y) override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

private:
    void RemakeText();
    void TakeParentFields();
    void RowSize(int32_t& width, int32_t& height, int32_t& maxBase, int32_t& maxBelow);

    bool FDestroying = false;
    TFontParams FFont;
    uint8_t FInheritMask = ffAll;
    UnicodeString FText;
    bool FRightToLeft = false;
    TRef<TTextElement> FTextElement, FHeadElement, FEllipsisElement;
    int32_t FHeadCount = 0;
    int32_t FFitWidth = -1;  // the width FHeadCount was fitted to; -1 when none
    int32_t FTextX = 0, FTextY = 0;
    int32_t FMode = 0;
    uint8_t FAlignment = 0;
    uint8_t FImagePosition = 0;
    int32_t FSpacing = 0;
    bool FEllipsis = true;
    bool FMouseTransparent = true;
    TCaptionTextFilter FTextFilter = nullptr;
};

// A caption on frame (one a parent control gave out with CreateChildFrame), named name; the
// parent control owns it.
TFrameCaption* CreateFrameCaption(TDrawFrame* frame, const UnicodeString& name);
// Alignment helper: alignment 0 becomes 3 (right) for right-to-left text and 2 (left) otherwise;
// 1 centres width in from..to, 2 starts at from, 3 ends at to. Values above 3 are a programming
// error (assertion) and give from.
int32_t AlignSpan(uint8_t alignment, bool rightToLeft, int32_t from, int32_t to, int32_t width);

}  // namespace kov
