// KovFileInfoFrame - the file information dialog.
#include "KovFileInfoFrame.h"
#include "KovLangTexts.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxKovPathMacros.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qyFileUtils.h"
#include <array>

namespace kov {

// Shows facts about one media file in a modal, read-only list. ShowFileInfo expands the path,
// fetches the rows and gives up before making a window if there are none; otherwise Build turns
// the rows into group captions and caption-value lines, and HandleEvent closes the window on the
// Close button. The static Current points at the dialog only while it runs.
void TKovFileInfo::Build(const std::vector<TFileInfoRow>& rows)
{
    SetClientSize(ScaleX(385), ScaleY(647) - ScaleY(50));
    CloseButton = AddCancelButton(GetLangText(u"Common", u"BtnClose", u"Close"));
    CloseButton->SetName(u"btn_close");
    List = new TFrameOptionsList(GetClientPanel(), true);
    Free(List);  // the client panel holds it
    List->Start(true, false);
    List->GetFormat(1)->AddColumns(std::array<int32_t, 2>{0, ScaleX(180)}.data(), 2, 2);
    for (const TFileInfoRow& row : rows) {
        const UnicodeString caption = GetTranslationOrMark(u"FileInfoFormEx", row.Key);
        if (row.Group) {
            List->AddGroupCaption(caption);
            continue;
        }
        TOptionsLine* line = List->AddLine(1);
        line->AddProp(&CreateCaptionProp, caption);
        TOptionsProp* value = line->AddProp(&CreateEditProp);
        value->SetName(row.Key);
        value->SetText(row.Value);
        // The lock is put on the inner edit, so it is applied only where the prop's editor really
        // is a TFrameEdit that has one.
        if (auto* edit = dynamic_cast<TFrameEdit*>(value->Editor); edit && edit->Editor)
            edit->Editor->SetReadOnly(true);
    }
    AlignPanels();
}

void TKovFileInfo::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    // The form's own services come first; the lookup through the control is the fallback, and with
    // neither the click does nothing here.
    if (code == fcClick && sender == CloseButton)
        if (TFormServices* services = FormServices ? FormServices : FormServicesOf(this))
            services->Close(false);
}

bool ShowFileInfo(const UnicodeString& file, int32_t kind, TFormServices* owner)
{
    const UnicodeString path = ExpandPathMacros(file);
    const std::vector<TFileInfoRow> rows = FileInfoRows(path, kind);
    if (rows.empty())
        return false;
    TFormServices* services = CreateFormServices(3, false);
    // The destructor covers every way out, exceptions included. Current is cleared before the form
    // is freed, so it does not point at a dead dialog.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TKovFileInfo::Current = nullptr;
            Free(S);
        }
    } guard{services};
    services->IsMainForm = false;
    auto* dlg = CreateDialogForm<TKovFileInfo>(services->RootControl);
    dlg->Build(rows);
    services->SetCaption(GetTranslationOrMark(u"FileInfoFormEx", u"0") + u" - " +
                         ExtractFileName(path));
    services->SetClientSize(dlg->Width(), dlg->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TKovFileInfo::Current = dlg;
    // The modal result is not used: true tells the caller that the dialog was shown, not how it
    // was closed.
    services->ShowModal(owner);
    return true;
}

}  // namespace kov
