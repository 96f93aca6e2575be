// qxFrameCaption - the one-line label: layout, truncation, the row of child images.
#include "qxFrameCaption.h"
#include "qxBiDiUtils.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qyExceptions.h"
#include <algorithm>

namespace kov {

namespace {

// Measures, places and paints one line of text beside a row of child controls. Text and font
// changes pass through RemakeText, which rebuilds the text element and then calls Layout; size,
// child and alignment changes call Layout directly. Layout settles the mode, the text position and
// the baseline, and Paint, HitTest and GetClientRect read those stored results without measuring
// the row again. So whatever alters an input of the layout has to run Layout before the next
// paint.
constexpr char16_t kEllipsisChar = u'\u2026';
// Metrics of a caption that has no device to ask.
constexpr TFontMetrics kDefaultCaptionMetrics{12, 3, 15};

// Decides whether a font change is worth a new text element. A font field left out of this
// comparison would be dropped silently when it is the only one to change.
bool SameFont(const TFontParams& a, const TFontParams& b)
{
    return a.FontName == b.FontName && a.Size == b.Size && a.Style == b.Style &&
           SameColor3(a.Colors.Color, b.Colors.Color) &&
           SameColor3(a.Colors.Color2, b.Colors.Color2) && a.Colors.Mode == b.Colors.Mode;
}

// font's fields in mask replaced by from's.
void CopyFontFields(TFontParams& font, const TFontParams& from, uint8_t mask)
{
    if (mask & ffName)
        font.FontName = from.FontName;
    if (mask & ffSize)
        font.Size = from.Size;
    if (mask & ffStyle)
        font.Style = from.Style;
    // Both colours and the colour mode travel together under the one bit.
    if (mask & ffColor)
        font.Colors = from.Colors;
}

bool IsHighSurrogate(char16_t c)
{
    // Range of the first half of a UTF-16 pair; the second half lies in 0xDC00..0xDFFF.
    return c >= 0xD800 && c <= 0xDBFF;
}

// A caption reads right to left when its first strong character does.
bool CaptionIsRightToLeft(const UnicodeString& text)
{
    return IsRightToLeftText(text, 1, int(text.size()));
}

}  // namespace

// The result is not clamped: 40 wide in 0..100 centres at 30, but 130 wide starts at -15 centred
// and at -30 when right aligned.
int32_t AlignSpan(uint8_t alignment, bool rightToLeft, int32_t from, int32_t to, int32_t width)
{
    if (alignment == 0)
        alignment = rightToLeft ? 3 : 2;
    switch (alignment) {
    case 1: return (to - from - width) / 2 + from;
    case 2: return from;
    case 3: return to - width;
    default: return from;
    }
}

TFrameCaption* CreateFrameCaption(TDrawFrame* frame, const UnicodeString& name)
{
    return HandToParent(new TFrameCaption(frame), name);
}

TFrameCaption::TFrameCaption(TDrawFrame* frame) : TFrameControl(frame)
{
    // The inherit mask starts as ffAll, so the parent's font is taken at once and the first text
    // is already made with it.
    if (Parent())
        Parent()->GetFont(FFont);
}

void TFrameCaption::Dispose()
{
    // Set before anything is released: from here on ChildAdded and ChildRemoved stop after their
    // inherited call and start no layout or notification.
    FDestroying = true;
    FTextElement.Reset();
    FHeadElement.Reset();
    FEllipsisElement.Reset();
    TFrameControl::Dispose();
}

void TFrameCaption::SetText(const UnicodeString& text)
{
    // The comparison and GetText both see the filtered text. A filter is not applied to text
    // already set, so install it before the first SetText.
    const UnicodeString shown = FTextFilter ? FTextFilter(text) : text;
    if (shown == FText)
        return;
    FText = shown;
    FRightToLeft = CaptionIsRightToLeft(FText);
    RemakeText();
    Change(nullptr);
}

void TFrameCaption::RemakeText()
{
    // All three elements carry the font, so a font change makes each of them stale, the ellipsis
    // included.
    FTextElement.Reset();
    FHeadElement.Reset();
    FEllipsisElement.Reset();
    FHeadCount = 0;
    // The fitted head is remembered by width alone; without this reset new text in the same width
    // would keep the old character count.
    FFitWidth = -1;
    if (Frame() && !FText.empty())
        FTextElement = Frame()->CreateTextElement(FText, 1, int32_t(FText.size()), FFont,
                                                  FRightToLeft ? tdRTLEmbed : tdNone);
    Layout();
    Invalidate();
}

void TFrameCaption::SetFont(const TFontParams& font, uint8_t inheritMask)
{
    inheritMask &= ffAll;
    TFontParams f = font;
    // Fields in the mask ignore the font argument and keep the caption's present value until
    // FontChanged or RefreshStyle next copies the parent's.
    CopyFontFields(f, FFont, inheritMask);
    FInheritMask = inheritMask;
    if (!SameFont(f, FFont)) {
        FFont = f;
        RemakeText();
        Change(nullptr);
    }
    BroadcastFontChanged();
}

void TFrameCaption::SetFontFields(const TFontParams& font, uint8_t fields)
{
    // Fields not named go back to following the parent: fields = ffSize (2) gives an inherit mask
    // of 13, which is name, style and colour.
    SetFont(font, uint8_t(~fields & ffAll));
}

void TFrameCaption::SetTextColor(TColor32 color)
{
    TFontParams f = FFont;
    f.Colors.Color = Color32ToColor3(color);
    // Passing only ffColor would hand the caption's other own fields back to the parent. With an
    // inherit mask of 13 (own size) the fields become 8 | 2 = 10, so the new mask is 5 and the
    // size stays its own.
    SetFontFields(f, uint8_t(ffColor | (~FInheritMask & ffAll)));
}

void TFrameCaption::SetCentered(uint8_t alignment)
{
    KOV_ASSERT_MSG(alignment <= 3, "Caption alignment out of range");
    if (alignment == FAlignment)
        return;
    FAlignment = alignment;
    Layout();
    Invalidate();
}

// Beside 0, 1 and 2 (group, left edge, right edge), 3 places the children right after the text
// in reading order (a path caption's name after its folder).
void TFrameCaption::SetImagePosition(uint8_t position)
{
    // Values are not checked here; Layout treats anything but 1, 2 and 3 as a group.
    if (position == FImagePosition)
        return;
    FImagePosition = position;
    Layout();
    Invalidate();
}

void TFrameCaption::SetSpacing(int32_t pixels)
{
    if (pixels == FSpacing)
        return;
    FSpacing = pixels;
    Layout();
    Invalidate();
}

void TFrameCaption::SetEllipsis(bool on)
{
    if (on == FEllipsis)
        return;
    FEllipsis = on;
    Layout();
    Invalidate();
}

void TFrameCaption::GetTextMetrics(TFontMetrics& metrics)
{
    // The existing element comes first, so the vertical placement matches the line that is drawn;
    // the fixed metrics let Layout run without a device.
    if (FTextElement)
        metrics = FTextElement->GetMetrics();
    else if (Frame() && Frame()->Device())
        Frame()->GetFontMetrics(metrics, FFont);
    else
        metrics = kDefaultCaptionMetrics;
}

TFrameImage* TFrameCaption::AddImage(TImage* image, bool owned)
{
    TFrameImage* img = CreateFrameImage(CreateChildFrame(), u"");
    img->SetImage(image, owned, 0);
    return img;
}

void TFrameCaption::TakeParentFields()
{
    if (!Parent())
        return;
    TFontParams pf;
    Parent()->GetFont(pf);
    TFontParams f = FFont;
    CopyFontFields(f, pf, FInheritMask);
    // An unchanged result ends here, which spares a rebuild and a change notice each time the
    // styles are refreshed.
    if (!SameFont(f, FFont)) {
        FFont = f;
        RemakeText();
        Change(nullptr);
    }
}

void TFrameCaption::RefreshStyle()
{
    if (FInheritMask != 0)
        TakeParentFields();
    TFrameControl::RefreshStyle();
}

void TFrameCaption::FontChanged(bool& descend)
{
    if (FInheritMask == 0) {
        // With no inherited field the caption's font cannot change with the parent's, so the
        // notice need not go further down.
        descend = false;
        return;
    }
    TakeParentFields();
}

void TFrameCaption::GetFont(TFontParams& font)
{
    font = FFont;
}

void TFrameCaption::RowSize(int32_t& width, int32_t& height, int32_t& maxBase, int32_t& maxBelow)
{
    width = height = 0;
    maxBase = maxBelow = -1;
    for (int32_t i = 0; i < ChildCount(); ++i) {
        TFrameControl* c = GetChild(i);
        if (!c->GetVisible())
            continue;
        width += c->Width();
        height = std::max(height, c->Height());
        if (c->Baseline >= 0) {
            // Heights above and below the baseline are gathered apart, as they may come from
            // different children: 16 high with baseline 12 and 20 high with baseline 10 give 12 +
            // 10 = 22, more than either. Both stay -1 when no visible child has a baseline.
            maxBase = std::max(maxBase, c->Baseline);
            maxBelow = std::max(maxBelow, c->Height() - c->Baseline);
        }
    }
    if (maxBase >= 0)
        height = std::max(height, maxBase + maxBelow);
}

void TFrameCaption::Layout()
{
    // Without a frame the earlier results stay as they were.
    if (!Frame())
        return;
    int32_t rowW, rowH, maxBase, maxBelow;
    RowSize(rowW, rowH, maxBase, maxBelow);
    TFontMetrics m;
    GetTextMetrics(m);
    FTextY = (Height() - m.Height) / 2;
    Baseline = FTextY + m.Ascent;

    const int32_t avail = Width() - rowW;
    int32_t drawn = 0;
    if (!FTextElement || avail <= 0) {
        FMode = 0;
    } else if (FEllipsis && FTextElement->GetWidth() > avail) {
        FMode = 2;
        if (!FEllipsisElement)
            FEllipsisElement = Frame()->CreateTextElement(UnicodeString(1, kEllipsisChar), 1, 1,
                                                          FFont, tdNone);
        const int32_t ew = FEllipsisElement ? FEllipsisElement->GetWidth() : 0;
        int32_t count = 0;
        // FFitWidth is the room left for the head: 100 available and an ellipsis of 10 give 90. A
        // repeated layout at that width skips the measuring.
        if (ew < avail && avail - ew == FFitWidth) {
            count = FHeadCount;  // the same text in the same width: the same head
        } else if (ew < avail) {
            count = FTextElement->FitCount(1, avail - ew, nullptr);
            // Never end the head between the two halves of a surrogate pair.
            if (count > 0 && size_t(count) <= FText.size() && IsHighSurrogate(FText[size_t(count) - 1]))
                --count;
        }
        // A real fit width is at least 1, so -1 never matches and the next wide enough layout
        // measures again. In the narrow case the count is 0 and the ellipsis stands alone.
        FFitWidth = ew < avail ? avail - ew : -1;
        // Comparing counts is enough because RemakeText zeroes FHeadCount whenever the text or
        // font changes. The second test tries again when an earlier attempt gave no element.
        if (count != FHeadCount || (count > 0 && !FHeadElement)) {
            FHeadCount = count;
            FHeadElement.Reset();
            if (count > 0)
                FHeadElement = Frame()->CreateTextElement(FText, 1, count, FFont,
                                                          FRightToLeft ? tdRTLEmbed : tdNone);
        }
        drawn = ew + (FHeadElement ? FHeadElement->GetWidth() : 0);
    } else {
        FMode = 1;
        drawn = FTextElement->GetWidth();
    }

    // Spacing counts only when some visible child has width; a caption without images gets no
    // stray gap.
    const int32_t r = rowW > 0 ? rowW + FSpacing : 0;
    int32_t x = 0;
    if (FImagePosition == 1) {
        FTextX = AlignSpan(FAlignment, FRightToLeft, r, Width(), drawn);
        x = 0;
    } else if (FImagePosition == 2) {
        FTextX = AlignSpan(FAlignment, FRightToLeft, 0, Width() - r, drawn);
        x = Width() - rowW;
    } else {
        // Text and row are aligned as one block. In a width of 100, centred, with text 50, row 16
        // and spacing 4, g is (100 - 70) / 2 = 15: the children start at 15 and the text at 35.
        // Right to left, the text starts at 15 and the children at 69.
        const int32_t g = AlignSpan(FAlignment, FRightToLeft, 0, Width(), drawn + r);
        // Group: the children lead in reading order; 3: they follow the text.
        const bool imagesAfter = FImagePosition == 3 ? !FRightToLeft : FRightToLeft;
        if (imagesAfter) {
            FTextX = g;
            x = g + drawn + FSpacing;
        } else {
            x = g;
            FTextX = g + r;
        }
    }
    int32_t a = m.Ascent, b = m.Height - m.Ascent;
    if (maxBase >= 0) {
        a = std::max(a, maxBase);
        b = std::max(b, maxBelow);
    }
    const int32_t h = std::max(a + b, rowH);
    for (int32_t i = 0; i < ChildCount(); ++i) {
        TFrameControl* c = GetChild(i);
        if (!c->GetVisible())
            continue;
        const int32_t y = c->Baseline >= 0 ? (Height() - h) / 2 + Baseline - c->Baseline
                                           : (Height() - c->Height()) / 2;
        // Children are only moved here. Resizing one would return through HandleEvent as fcResize
        // and start Layout again.
        c->SetPosition(x, y);
        x += c->Width();
    }
}

void TFrameCaption::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // A child's resize is handled completely here and not passed on; the caption's own goes to the
    // inherited handler, since Resize does its layout.
    if (code == fcResize && sender != this) {
        Layout();
        Invalidate();
        Change(nullptr);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

void TFrameCaption::GetClientRect(TRect& r)
{
    // The text's area is added to what r already holds. Truncated text counts as the whole
    // caption, the area Paint clips it to.
    if (FMode == 1 && FTextElement)
        r = UnionRect(r, FTextElement->GetLineRect({FTextX, FTextY}));
    else if (FMode == 2)
        r = UnionRect(r, {0, 0, Width(), Height()});
}

void TFrameCaption::Paint(TDrawSurfaceEx* surface)
{
    if (FMode == 1) {
        surface->DrawText(FTextElement.Get(), {FTextX, FTextY}, kNoClipRect);
        return;
    }
    if (FMode != 2)
        return;
    // The clip matters when the ellipsis is wider than the room left, as it is drawn even then.
    const TRect clip{0, 0, Width(), Height()};
    const int32_t hw = FHeadElement ? FHeadElement->GetWidth() : 0;
    // The ellipsis marks the end of reading, so it goes left of the head here: at FTextX 5 with an
    // ellipsis of 10, the head starts at 15.
    if (FRightToLeft) {
        surface->DrawText(FEllipsisElement.Get(), {FTextX, FTextY}, clip);
        const int32_t ew = FEllipsisElement ? FEllipsisElement->GetWidth() : 0;
        surface->DrawText(FHeadElement.Get(), {FTextX + ew, FTextY}, clip);
    } else {
        surface->DrawText(FHeadElement.Get(), {FTextX, FTextY}, clip);
        surface->DrawText(FEllipsisElement.Get(), {FTextX + hw, FTextY}, clip);
    }
}

void TFrameCaption::MouseEvent(TMouseEx& mouse)
{
    // The click fires on the press, not on the release, and the event still goes on to the
    // inherited handler.
    if (IsLeftPressAlone(mouse))
        Click();
    TFrameControl::MouseEvent(mouse);
}

void TFrameCaption::Resize()
{
    Layout();
    if (Frame())
        Frame()->SetClipRect({0, 0, Width(), Height()});
    TFrameControl::Resize();
}

void TFrameCaption::ChildAdded(TFrameControl* child)
{
    TFrameControl::ChildAdded(child);
    if (FDestroying)
        return;
    // This subscription brings the child's size changes to HandleEvent; ChildRemoved takes it back
    // so that a child that has left no longer triggers a layout.
    child->GetEvents()->Add(fcResize, this);
    Layout();
    Invalidate();
    Change(nullptr);
}

void TFrameCaption::ChildRemoved(TFrameControl* child)
{
    TFrameControl::ChildRemoved(child);
    if (FDestroying)
        return;
    child->GetEvents()->Remove(fcResize, this);
    Layout();
    Invalidate();
    Change(nullptr);
}

int32_t TFrameCaption::HitTest(int32_t x, int32_t y)
{
    // Captions start out transparent, so hits are reported only after SetMouseTransparent(false).
    if (FMouseTransparent)
        return 0;
    if (FMode == 1 && FTextElement)
        return PointInRect(FTextElement->GetLineRect({FTextX, FTextY}), x, y) ? 1 : 0;
    if (FMode == 2) {
        const int32_t ew = FEllipsisElement ? FEllipsisElement->GetWidth() : 0;
        const int32_t hw = FHeadElement ? FHeadElement->GetWidth() : 0;
        TFontMetrics m;
        GetTextMetrics(m);
        // Only the drawn head and ellipsis count, not the empty space beside them.
        return PointInRect({FTextX, FTextY, FTextX + ew + hw, FTextY + m.Height}, x, y) ? 1 : 0;
    }
    return 0;
}

int32_t TFrameCaption::GetPreferredWidth()
{
    int32_t rowW, rowH, maxBase, maxBelow;
    RowSize(rowW, rowH, maxBase, maxBelow);
    // Uses the whole text even while it is shown truncated: row 16, spacing 4 and text 120 ask for
    // 140.
    int32_t w = rowW > 0 ? rowW + FSpacing : 0;
    if (FTextElement)
        w += FTextElement->GetWidth();
    return w;
}

int32_t TFrameCaption::GetHeightForWidth(int32_t)
{
    // The width argument is ignored because the single line never wraps. Without a device the
    // answer is 0, not the default metrics.
    if (!Frame() || !Frame()->Device())
        return 0;
    int32_t rowW, rowH, maxBase, maxBelow;
    RowSize(rowW, rowH, maxBase, maxBelow);
    TFontMetrics m;
    GetTextMetrics(m);
    return std::max(m.Height, rowH);
}

}  // namespace kov
