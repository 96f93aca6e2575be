// qxFrameCaptionUtils - link captions and path captions.
#include "qxFrameCaptionUtils.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxTextElement.h"

namespace kov {

namespace {

// Underline only.
constexpr uint8_t kUnderlineStyle = 4;

bool IsPathSeparator(char16_t c)
{
    return c == u'/' || c == u'\\';
}

}  // namespace

// The caption's font is captured before the first ApplyFont, because every later look is rebuilt
// from NormalFont. The tag added here is what HyperlinkHelperOf finds on the next call, so a
// caption asked for through it gets one helper.
THyperlinkHelper::THyperlinkHelper(TFrameCaption* caption) : Caption(caption)
{
    caption->SetMouseTransparent(false);
    for (int32_t code : {fcDestroy, fcMouseEvent, fcMouseLeave, fcEnabledChanged})
        caption->GetEvents()->Add(code, this);
    caption->AddTag(this);
    caption->GetFont(NormalFont);
    TControlStyles* s = caption->GetStyles();
    LinkColor = s ? s->HiliteFont.Colors.Color : MakeColor3(0, 102, 204);
    ApplyFont();
}

void THyperlinkHelper::Dispose()
{
    // Clearing Caption after unsubscribing turns later calls of ApplyFont into no-ops.
    if (Caption) {
        Caption->GetEvents()->RemoveHandler(this);
        Caption = nullptr;
    }
    TEventHandler::Dispose();
}

void THyperlinkHelper::ApplyFont()
{
    if (!Caption)
        return;
    // Starting from a copy of NormalFont each time lets the link colour and underline vanish by
    // themselves when hover ends; nothing has to be undone.
    TFontParams f = NormalFont;
    if (Caption->IsEnabled()) {
        if (Hover || AlwaysColored)
            f.Colors.Color = LinkColor;
        if (Hover)
            f.Style = kUnderlineStyle;
    } else {
        TControlStyles* s = Caption->GetStyles();
        f.Colors.Color = Color32ToColor3(s ? s->Shadow3D : 0xFF808080u);
    }
    Caption->SetFont(f, 0);
}

void THyperlinkHelper::SetAlwaysColored(bool on)
{
    AlwaysColored = on;
    ApplyFont();
}

void THyperlinkHelper::SetInactive(bool on)
{
    if (on == Inactive)
        return;
    // The flag is set before RefreshMouse, so mouse events arriving from then on no longer change
    // the hover state.
    Inactive = on;
    if (!Caption)
        return;
    if (on) {
        // Transparency must be in place before the frame looks again for the control under the
        // mouse, otherwise this caption would still be found.
        if (PassThroughWhenInactive)
            Caption->SetMouseTransparent(true);
        if (Caption->Frame())
            Caption->Frame()->RefreshMouse();
    } else {
        Caption->SetMouseTransparent(false);
        ApplyFont();
    }
}

void THyperlinkHelper::SetPassThroughWhenInactive(bool on)
{
    if (on == PassThroughWhenInactive)
        return;
    PassThroughWhenInactive = on;
    // SetInactive returns early when its value is unchanged, so the link is briefly made active
    // and then inactive again to apply the transparency.
    if (on && Inactive) {
        SetInactive(false);
        SetInactive(true);
    }
}

void THyperlinkHelper::SetNormalFont(const TFontParams& font)
{
    NormalFont = font;
    ApplyFont();
}

void THyperlinkHelper::SetColor(int32_t which, const TFColor& color)
{
    if (which == 0)
        NormalFont.Colors.Color = color;
    else
        LinkColor = color;
    ApplyFont();
}

void THyperlinkHelper::SetHover(bool on)
{
    Hover = on;
    ApplyFont();
}

void THyperlinkHelper::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TEventHandler::HandleEvent(sender, code, param);
    if (sender != Caption || !Caption)
        return;
    switch (code) {
    case fcDestroy:
        // Only the pointer is dropped; the colour, font and state setters still store their values
        // afterwards, but no longer reach a caption.
        Caption = nullptr;
        break;
    case fcEnabledChanged:
        ApplyFont();
        break;
    case fcMouseEvent:
        if (!Inactive && param) {
            const auto& m = *static_cast<TMouseEx*>(param);
            // Hover depends on the hit test rather than on the event's arrival, so a position the
            // caption doesn't claim ends it. SetHover runs only on a change, which avoids setting
            // the font again at each mouse move.
            const bool over = Caption->HitTest(m.Pos.X, m.Pos.Y) != 0;
            if (over != Hover)
                SetHover(over);
        }
        break;
    case fcMouseLeave:
        if (!Inactive && Hover)
            SetHover(false);
        break;
    default:
        break;
    }
}

THyperlinkHelper* HyperlinkHelperOf(TFrameCaption* caption)
{
    if (!caption)
        return nullptr;
    if (auto* h = caption->FindTag<THyperlinkHelper>())
        return h;
    auto h = New<THyperlinkHelper>(caption);  // the caption's tags hold it
    return h.Get();
}

void TCaption2::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameCaption::HandleEvent(sender, code, param);
    // The parent's resize arrives here because SetPathCaption subscribes this control to it. Only
    // the height follows; the width stays fitted to the name.
    if (code == fcResize && sender == Parent())
        SetSize(Width(), Parent()->Height());
}

void SetPathCaption(TFrameCaption* caption, const UnicodeString& path)
{
    if (!caption)
        return;
    // The folder part: up to and including the last separator, the path's last character not
    // counted as one.
    size_t folderLen = 0;
    // i is the folder length being tried. For "a/b.txt" it falls from 6 to 2, where path[1] is the
    // separator, so the folder is "a/". For "dir/" the final separator is never tested and the
    // length stays 0. The size check keeps an empty path from wrapping the unsigned subtraction.
    for (size_t i = path.size() > 0 ? path.size() - 1 : 0; i > 0; --i)
        if (IsPathSeparator(path[i - 1])) {
            folderLen = i;
            break;
        }
    // Only the first child is examined, and both its type and its name must match before it is
    // reused as the name part.
    auto* first = dynamic_cast<TFrameCaption*>(caption->GetFirstChild());
    TFrameCaption* fn = first && first->GetName() == u"fn" ? first : nullptr;
    if (folderLen == 0) {
        if (fn)
            Free(fn);
        caption->SetText(path);
        return;
    }
    if (!fn) {
        // The child is made and subscribed once; later calls with another path reuse it, so resize
        // handlers don't pile up.
        fn = HandToParent(new TCaption2(caption->CreateChildFrame()), u"fn");
        caption->GetEvents()->Add(fcResize, fn);
        caption->SetImagePosition(3);  // the name follows the folder
    }
    UnicodeString folder = path.substr(0, folderLen);
    const UnicodeString name = path.substr(folderLen);
    // The separator moves over to the name: "folder" then "/name".
    const char16_t sep = folder.back();
    folder.pop_back();
    fn->SetText(UnicodeString(1, sep) + name);
    // The text is set first because the preferred width is measured from it.
    fn->SetSize(fn->GetPreferredWidth(), caption->Height());
    caption->SetText(folder);
    if (caption->Frame())
        caption->Frame()->SetClip({0, 0, caption->Width(), caption->Height()}, true);
}

}  // namespace kov
