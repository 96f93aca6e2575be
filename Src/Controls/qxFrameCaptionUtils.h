// qxFrameCaptionUtils - captions that look and act like links, and captions that show a file
// path as its folder followed by the file name.
//
// A link keeps the caption's own font until hovered (or always, with AlwaysColored): then the
// link colour, underlined while the mouse is over it, grey when disabled. The caption's own
// click (event 13) is what the link's user hears. A path caption puts the name into a second
// caption "fn" right after the folder text, so the name stays readable when the folder is cut.
// Main thread only; the helper is one of the caption's tags.
#pragma once
#include "qxColors.h"
#include "qxEvents.h"
#include "qxFrameCaption.h"
#include <cstdint>

namespace kov {

class THyperlinkHelper : public TEventHandler {
public:
    explicit THyperlinkHelper(TFrameCaption* caption);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetAlwaysColored(bool on);
    void SetInactive(bool on);
    void SetPassThroughWhenInactive(bool on);
    void SetNormalFont(const TFontParams& font);
    // which 0: the normal text colour; otherwise the link colour.
    void SetColor(int32_t which, const TFColor& color);
    void SetHover(bool on);
    void ApplyFont();

    TFrameCaption* Caption = nullptr;  // not owned; nil once destroyed
    bool AlwaysColored = false;
    bool Inactive = false;
    bool PassThroughWhenInactive = false;
    bool Hover = false;
    TFontParams NormalFont;
    TFColor LinkColor;
};

// The caption's link helper, made on first use; nil for nil.
THyperlinkHelper* HyperlinkHelperOf(TFrameCaption* caption);

// The name part of a path caption: its height follows the caption it sits in.
class TCaption2 : public TFrameCaption {
public:
    using TFrameCaption::TFrameCaption;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
};

// Shows path in caption as its folder followed by a child caption "fn" with a separator and
// the name; a path without folder shows as it is (and an earlier "fn" goes). "/" and "\" both
// separate.
void SetPathCaption(TFrameCaption* caption, const UnicodeString& path);

}  // namespace kov
