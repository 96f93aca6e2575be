// qxFrameToolControls - tool buttons and labels of tool bars.
#include "qxFrameToolControls.h"
#include "qxBitmapRescale.h"
#include "qxFrameEdit.h"
#include "qxStdFrameEdit.h"
#include "qxFrameToolBar.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxStyledButton.h"
#include "qxStyledSpeedButton.h"
#include "qxImage.h"
#include "qxStringUtils.h"
#include <cmath>

namespace kov {

std::function<TRef<TImage>(const UnicodeString&, int32_t)> ToolIconLoader;

namespace {

// Field index of a definition, trimmed; empty when missing.
UnicodeString DefinitionField(const UnicodeString& text, int index)
{
    size_t start = 0;
    for (int i = 0; i < index; ++i) {
        const size_t comma = text.find(u',', start);
        if (comma == UnicodeString::npos)
            return {};
        start = comma + 1;
    }
    const size_t end = text.find(u',', start);
    return Trim(text.substr(start, end == UnicodeString::npos ? end : end - start));
}

double ScaleOf(TFrameControl* c)
{
    return c->GetStyles() ? c->GetStyles()->ScaleX : 1;
}

}  // namespace

TRef<TImage> LoadToolIcon(const UnicodeString& name, int32_t size)
{
    if (name.empty() || size < 1)
        return {};
    TRef<TImage> image = ToolIconLoader ? ToolIconLoader(name, size) : TRef<TImage>();
    if (!image)
        image = LoadImageFromFile(name);
    if (image && image->Params.Width != size)
        image = RescaleImageBitmap(image.Get(), size, size, true);
    return image;
}

bool SetToolIcon(TFrameCaption* caption, const UnicodeString& name, const UnicodeString& size)
{
    if (!caption || name.empty())
        return false;
    const double s = ScaleOf(caption);
    const int32_t pixels = int32_t(std::trunc(StrToIntDef(size, 16) * s));
    TRef<TImage> icon = LoadToolIcon(name, pixels);
    if (!icon)
        return false;
    caption->AddImage(icon.Get(), true);
    TFrameControl* gap = caption->FindControl(u"spacer", false);
    if (!gap)
        gap = HandToParent(new TFrameControl(caption->CreateChildFrame()), u"spacer");
    gap->SetSize(int32_t(std::trunc(3 * s)), 1);
    gap->SetVisible(!caption->GetText().empty());
    return true;
}

TFrameControl* CreateToolSpeedButton(TToolBarHelper& helper, TDrawFrame* frame,
                                     const UnicodeString& definition)
{
    TFrameSpeedButton* button = CreateStyledSpeedButton(frame, u"");
    button->SetAutoWidth(false);
    button->SetAutoHeight(false);
    button->GetEvents()->Add(fcClick, &helper);
    SetToolIcon(button->GetCaption(), DefinitionField(definition, 0),
                DefinitionField(definition, 1));
    const double s = ScaleOf(button);
    int32_t width = StrToIntDef(DefinitionField(definition, 2), 24);
    if (width == -1) {
        button->SetAutoWidth(true);
        button->AdjustSize(kPreferredWidth);
    } else {
        if (width > 0)
            width = int32_t(std::trunc(width * s));
        button->SetSize(width, int32_t(std::trunc(25 * s)));
    }
    if (DefinitionField(definition, 3) == u"1")
        button->SetDropDown(true);
    button->SetTabStop(false);
    return button;
}

TFrameControl* CreateToolButton(TToolBarHelper& helper, TDrawFrame* frame,
                                const UnicodeString& definition)
{
    TFrameButton* button = CreateStyledButton(frame, u"");
    button->SetAutoWidth(0);
    button->SetAutoHeight(0);
    button->GetEvents()->Add(fcClick, &helper);
    SetToolIcon(button->GetCaption(), DefinitionField(definition, 0),
                DefinitionField(definition, 1));
    const int32_t width = StrToIntDef(DefinitionField(definition, 2), 24);
    if (width == -1) {
        button->SetAutoWidth(4);
        button->AdjustSize(kPreferredWidth);
    } else {
        button->AdjustSize(int32_t(std::trunc(width * ScaleOf(button))));
    }
    button->SetTabStop(false);
    return button;
}

TFrameToolComment::TFrameToolComment(TDrawFrame* frame) : TFrameControl(frame)
{
    const double s = ScaleOf(this);
    Edit = CreateFrameEdit(CreateChildFrame());
    Edit->SetButtonKind(1);
    Edit->SetSize(int32_t(std::trunc(120 * s)), Edit->Height());
    Label = CreateFrameCaption(CreateChildFrame(), u"");
    Edit->GetEvents()->Add(fcResize, this);
    Edit->GetEvents()->Add(fcClick, this);
    if (Edit->Editor)
        static_cast<TFrameControl*>(Edit->Editor)->GetEvents()->Add(fcChange, this);
    Label->GetEvents()->Add(fcResize, this);
    Label->GetEvents()->Add(fcChange, this);
}

void TFrameToolComment::Realign()
{
    const int32_t gap = int32_t(std::trunc(10 * ScaleOf(this)));
    Label->SetPosition(0, (Height() - Label->Height()) / 2);
    Edit->SetPosition(Label->Width() + gap, (Height() - Edit->Height()) / 2);
}

void TFrameToolComment::Resize()
{
    TFrameControl::Resize();
    Realign();
}

int32_t TFrameToolComment::GetPreferredWidth()
{
    return Edit->Width() + int32_t(std::trunc(10 * ScaleOf(this))) + Label->GetPreferredWidth();
}

int32_t TFrameToolComment::GetHeightForWidth(int32_t w)
{
    return std::max(Edit->Height(), Label->GetHeightForWidth(w));
}

void TFrameToolComment::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Edit && sender == static_cast<TRefObject*>(static_cast<TFrameControl*>(Edit->Editor)) &&
        code == fcChange) {
        FireEvent(fcChange, nullptr);
    } else if (sender == Label && code == fcChange) {
        Label->AdjustSize(kPreferredWidth);
        AdjustSize(kPreferredWidth);
    } else if (sender == Edit && code == fcClick) {
        FireEvent(fcClick, nullptr);
    } else if ((sender == Edit || sender == Label) && code == fcResize) {
        Realign();
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TFrameControl* CreateCommentItem(TToolBarHelper& helper, TDrawFrame* frame, const UnicodeString&)
{
    auto* comment = HandToParent(new TFrameToolComment(frame), u"");
    comment->AdjustSize(kPreferredWidth);
    comment->GetEvents()->Add(fcChange, &helper);
    comment->GetEvents()->Add(fcClick, &helper);
    return comment;
}

TFrameControl* CreateLabelItem(TToolBarHelper&, TDrawFrame* frame, const UnicodeString& definition)
{
    TFrameCaption* label = CreateFrameCaption(frame, u"");
    label->AdjustSize(StrToIntDef(Trim(definition), 0));
    return label;
}

}  // namespace kov
