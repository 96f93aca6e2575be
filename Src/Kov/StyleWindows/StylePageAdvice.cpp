// StylePageAdvice - picture advice and apply options of the style property panel.
#include "StylePageAdvice.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameGroupPanel.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxTemplateIniUtils.h"
#include "qxTemplates.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

namespace {

// A row of the apply options: one check box a little in from the left.
class TApplyOptionRow : public TFrameListItem {
public:
    TApplyOptionRow(TFrameList* list, int32_t index, const UnicodeString& name,
                    const UnicodeString& caption)
        : TFrameListItem(list, index)
    {
        // The count is lowered only while the factory makes the check box and restored at once, so
        // controls made later are not affected.
        --GWheelEnabled;
        Check = FrameCheckBoxFactory(CreateChildFrame(), name);
        ++GWheelEnabled;
        Check->GetCaption()->SetText(caption);
        Check->SetWheelEnabled(false);
    }
    // The box starts 15 scaled units in and reaches the right edge; a row narrower than that gives
    // it zero width instead of a negative one.
    void Resize() override
    {
        TFrameListItem::Resize();
        const int32_t x = ScaleX(15);
        const int32_t w = std::max(0, Width() - x);
        Check->SetBoundsRect({x, 0, x + w, Check->GetHeightForWidth(w)});
    }
    // Uses the same inset of 15 as Resize, so the box is measured at the width it is laid out in.
    // The two must change together.
    int32_t GetHeightForWidth(int32_t w) override
    {
        return std::max(TFrameListItem::GetHeightForWidth(w),
                        Check->GetHeightForWidth(std::max(0, w - ScaleX(15))));
    }
    TFrameCheckBox* Check = nullptr;
};

UnicodeString JoinCounts(int32_t a, int32_t b, int32_t c, const UnicodeString& separator)
{
    return IntToStr(a) + separator + IntToStr(b) + separator + IntToStr(c);
}

}  // namespace

// Base 2 and step 3 give need = 5 and the list "5, 8, 11". With 8 used, (8 - 2) % 3 is 0 and no
// button shows; with 7 the remainder is 2 and it does. Base 4 and step 0 list "4,8,12", and 6 used
// shows the button since 6 % 4 is 2.
TStylePictureAdvice MakeStylePictureAdvice(int32_t base, int32_t step, int32_t used)
{
    TStylePictureAdvice a;
    const UnicodeString usedText =
        used == 0   ? GetStyleText(u"StyleImageUsed0", u"?You don't used images")
        : used == 1 ? GetStyleText(u"StyleImageUsed1", u"?You used one image")
                    : GetStyleText(u"StyleImageUsedN", u"?You used ## images");
    // The number replaces the double hash in whichever text was picked.
    a.UsedText = ReplaceDoubleHash(usedText, IntToStr(used));
    const int32_t need = base + step;
    // A style without pictures also skips the button test below, so the button stays off however
    // many pictures are chosen.
    if (need < 1) {
        a.NeedText = GetStyleText(u"ApplyStyle_NeedImage0", u"?Style doesn't used images");
    } else if (step == 1 && base == 0) {
        a.NeedText = GetStyleText(u"ApplyStyle_NeedImage1", u"?Style needs one or more images");
    } else if (step == 1) {
        a.NeedText = ReplaceDoubleHash(
            GetStyleText(u"ApplyStyle_NeedImageNPlus", u"?Style needs more than ## images"),
            IntToStr(need));
    } else {
        const UnicodeString counts = step == 0
                                         ? JoinCounts(base, 2 * base, 3 * base, u",")
                                         : JoinCounts(need, need + step, need + 2 * step, u", ");
        a.NeedText = ReplaceDoubleHash(
            GetStyleText(u"ApplyStyle_NeedImageEnum", u"?Style needs ## etc images"), counts);
    }
    if (need >= 1) {
        // Too few pictures always call for more, and exactly need leaves the button off. Above
        // that, the count must complete a whole set: a multiple of base when nothing repeats,
        // otherwise base plus whole steps. The tests for base and step above zero guard the
        // remainders against a zero divisor.
        if (used < need)
            a.ShowAddButton = true;
        else if (used > need)
            a.ShowAddButton = step == 0 ? (base > 0 && used % base != 0)
                                        : (step > 0 && (used - base) % step != 0);
    }
    return a;
}

// ---- the picture advice ----

TPropInfoListItem::TPropInfoListItem(TFrameList* list, int32_t index)
    : TFrameStylePropListItem(list, index)
{
    Group = CreateGroupPanel(this);
    Group->SetCaption(GetStyleText(u"Group_Info", u"?Style Information"));
    Group->SetInset(Gap() / 2);
    UsedLabel = CreateFrameCaption(Group->CreateChildFrame(), u"used");
    NeedLabel = CreateFrameCaption(Group->CreateChildFrame(), u"need");
    AddButton = FrameButtonFactory(Group->CreateChildFrame(), u"btn_addimages");
    AddButton->GetCaption()->SetText(GetStyleText(u"Btn_AddImages", u"?Add images?"));
    AddButton->SetTabStop(false);
    AddButton->SetVisible(false);
    // Clicks come back to HandleEvent, which passes them on as an event of this item.
    AddButton->GetEvents()->Add(fcClick, this);
    // Must come last, since it writes to both labels and the button. The counts are still zero, so
    // the item starts with the texts for no pictures.
    UpdateTexts();
}

// Without a style both needs are zero, so the advice says that none are needed and hides the
// button, whatever used is.
void TPropInfoListItem::SetCounts(TKovTemplate* style, int32_t used)
{
    BaseCount = style ? style->GetFixedImageCount() : 0;
    StepCount = style ? style->GetRepeatImageCount() : 0;
    UsedCount = used;
    UpdateTexts();
}

// Call this after changing the count fields directly. New texts and a shown or hidden button alter
// the layout, so the cached size is dropped before Resize places everything again.
void TPropInfoListItem::UpdateTexts()
{
    const TStylePictureAdvice a = MakeStylePictureAdvice(BaseCount, StepCount, UsedCount);
    UsedLabel->SetText(a.UsedText);
    NeedLabel->SetText(a.NeedText);
    AddButton->SetVisible(a.ShowAddButton);
    DropSizeCache();
    Resize();
}

// The click is fired again from the item, so listeners subscribe to the item and need not know the
// button. It is not passed to the base class.
void TPropInfoListItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == AddButton && code == fcClick) {
        FireEvent(kStyleAddPictures, nullptr);
        return;
    }
    TFrameStylePropListItem::HandleEvent(sender, code, param);
}

// Stacks the two labels inside the group and then fits the group round them. Labels and button are
// placed in the group's coordinates, the group in the item's. The base call goes straight to
// TFrameListItem, past the direct base class.
void TPropInfoListItem::Resize()
{
    TFrameListItem::Resize();
    const TItemPadding p = GetPadding();
    const int32_t g = Gap();
    const int32_t w = std::max(0, Width() - p.Left - p.Right);
    int32_t y = Group->GetCaptionHeight() + g;
    const int32_t uw = UsedLabel->GetPreferredWidth(), uh = UsedLabel->GetHeightForWidth(uw);
    UsedLabel->SetBoundsRect({2 * g, y, 2 * g + uw, y + uh});
    y += uh + g;
    const int32_t nw = NeedLabel->GetPreferredWidth(), nh = NeedLabel->GetHeightForWidth(nw);
    NeedLabel->SetBoundsRect({2 * g, y, 2 * g + nw, y + nh});
    if (AddButton->GetVisible()) {
        const int32_t bw = AddButton->GetPreferredWidth();
        const int32_t bh = AddButton->GetHeightForWidth(bw);
        // The button stands right of the wider label, one and a half gaps away.
        const int32_t bx = 2 * g + std::max(uw, nw) + g * 3 / 2;
        // Centres the button on the second label. A taller button reaches above it: with y = 50,
        // nh = 16 and bh = 24, it starts at 46.
        const int32_t by = y + (nh - bh) / 2;
        AddButton->SetBoundsRect({bx, by, bx + bw, by + bh});
    }
    Group->SetBoundsRect({p.Left, p.Top, p.Left + w, p.Top + y + nh + g * 2});
}

// Must agree with Resize, which uses one gap above the labels, one between them and two below,
// hence four. The button adds no height, and the width is ignored because the labels are measured
// at their preferred widths.
int32_t TPropInfoListItem::GetHeightForWidth(int32_t w)
{
    (void)w;
    const TItemPadding p = GetPadding();
    return Group->GetCaptionHeight() + UsedLabel->GetHeightForWidth(UsedLabel->GetPreferredWidth()) +
           NeedLabel->GetHeightForWidth(NeedLabel->GetPreferredWidth()) + 4 * Gap() + p.Top +
           p.Bottom;
}

// ---- the apply options ----

TStyleApplyOptionItem::TStyleApplyOptionItem(TFrameList* list, int32_t index)
    : List(list), Index(index)
{
    // The list can go before this object does; the event lets HandleEvent drop the pointers in
    // time.
    List->GetEvents()->Add(fcDestroy, this);
}

// The check boxes belong to rows of the list, so their pointers are dropped along with it. From
// then on SetOptions returns at once.
void TStyleApplyOptionItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == List && code == fcDestroy) {
        List = nullptr;
        OrderCheck = nullptr;
        TransitionCheck = nullptr;
        return;
    }
    TEventHandler::HandleEvent(sender, code, param);
}

// Removes the old rows and inserts new ones instead of patching them, because whether the second
// row exists changes both positions and gaps. Both flags start as false, so a first call with two
// false values does nothing.
void TStyleApplyOptionItem::SetOptions(bool keepOrder, bool keepTransition)
{
    if (!List || (keepOrder == KeepOrderShown && keepTransition == KeepTransitionShown))
        return;
    List->BeginUpdate();
    // Each existing row goes with the gap after it; the rows always start at Index.
    for (TFrameCheckBox** check : {&OrderCheck, &TransitionCheck}) {
        if (!*check)
            continue;
        // The gap goes first, while the row before it still holds Index; freeing the row first
        // would shift the gap to Index. Once the first pair is gone, the second has moved up to
        // the same place.
        Free(List->GetItem(Index + 1));
        Free(List->GetItem(Index));
        *check = nullptr;
    }
    KeepOrderShown = keepOrder;
    KeepTransitionShown = keepTransition;
    const int32_t g = List->ScaleX(10);
    int32_t at = Index;
    if (keepOrder) {
        auto* row = new TApplyOptionRow(List, at, u"CtrlID_CheckBoxOrder",
                                        GetStyleText(u"KeepSlideOrder", u"Keep slide order?"));
        Free(row);
        OrderCheck = row->Check;
        // The gap is single when another option follows and double when this is the last one. With
        // both flags set, the rows stand at Index and Index + 2 and their gaps at Index + 1 and
        // Index + 3.
        List->InsertDivider(at + 1, keepTransition ? g : 2 * g);
        at += 2;
    }
    if (keepTransition) {
        auto* row = new TApplyOptionRow(
            List, at, u"CtrlID_CheckBoxTransition",
            GetStyleText(u"KeepSlideTransition", u"Keep slide Transition?"));
        Free(row);
        TransitionCheck = row->Check;
        // Nothing reads this choice yet: the row is kept, hidden.
        TransitionCheck->SetVisible(false);
        // Added although the row is hidden, since the removal loop above expects a row and a gap
        // for each check box it finds set.
        List->InsertDivider(at + 1, 2 * g);
    }
    List->EndUpdate();
}

}  // namespace kov
