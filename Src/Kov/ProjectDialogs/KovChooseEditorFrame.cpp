// KovChooseEditorFrame - the outside editor chooser.
#include "KovChooseEditorFrame.h"
#include "KovDialogFilters.h"
#include "KovLangTexts.h"
#include "qxFormServices.h"
#include "winDialogs.h"
#include "qxFrameMessageBox.h"
#include "qxIconUtils.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>

namespace kov {

namespace {

// Indexed by kind, so the order must follow cekPicture 0, cekSound 1, cekVideo 2. Build does not
// check the index; ChooseEditor turns a kind outside 0 to 2 into cekPicture first.
const char16_t* const kEditorCaptions[] = {u"PictureCaption", u"SoundCaption", u"VideoCaption"};

UnicodeString EditorText(const char16_t* key)
{
    return GetTranslationOrMark(u"ChooseEditor", key);
}

}  // namespace

// stat follows symbolic links, so a link to a program passes. The S_ISREG test is needed because
// directories usually carry execute bits too and would pass access alone.
bool IsRunnableProgram(const UnicodeString& file)
{
    if (file.empty())
        return false;
    const std::string path = UnicodeToUTF8(file);
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Creates the rows and sets the starting choice from path: empty checks the default program,
// anything else the user's own. The fields it fills are null until then, which is why Resize,
// OwnProgram and UpdateEnabled test them.
void TChooseEditorFrame::Build(int32_t kind, const UnicodeString& path, bool showHint)
{
    SetClientSize(ScaleX(381), ScaleY(170) - ScaleY(50));
    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    List = new TFrameOptionsList(GetClientPanel(), true);
    Free(List);  // the client panel holds it
    List->Start(true, false);
    // Line format 1 has two columns, the edit at 0 and the browse button at a provisional 300;
    // Resize moves the second one to suit the list's width.
    List->GetFormat(1)->AddColumns(std::array<int32_t, 2>{0, ScaleX(300)}.data(), 2, 2);
    TOptionsLine* hintLine = List->AddLine(0);
    Hint = hintLine->AddProp(&CreateCaptionProp, EditorText(u"ConfigLabel"));
    // The hint line is created in either case and merely hidden, so Hint is set even when showHint
    // is false.
    hintLine->SetVisible(showHint);
    // Both radio rows get this one group number, which makes them alternatives to each other.
    const int32_t group = List->NewGroup();
    DefaultRadio = List->AddLine(0)->AddProp(&CreateRadioProp, EditorText(u"ProgDefault"));
    DefaultRadio->SetEditorName(u"rad_default");
    DefaultRadio->Group = group;
    OwnRadio = List->AddLine(0)->AddProp(&CreateRadioProp, EditorText(u"ProgCustom"));
    OwnRadio->SetEditorName(u"rad_custom");
    OwnRadio->Group = group;
    TOptionsLine* line = List->AddLine(1);
    PathEdit = line->AddProp(&CreateEditProp);
    PathEdit->SetEditorName(u"edit_path");
    PathEdit->SetText(path);
    BrowseButton = line->AddProp(&CreateButtonProp, u"...");
    BrowseButton->SetEditorName(u"btn_browse");
    (path.empty() ? DefaultRadio : OwnRadio)->SetText(u"1");
    (path.empty() ? OwnRadio : DefaultRadio)->SetText(u"0");
    // Events are taken from the editor controls, not from the rows, so HandleEvent compares the
    // sender with each row's Editor.
    for (TOptionsProp* p : {DefaultRadio, OwnRadio, BrowseButton})
        if (p->Editor) {
            p->Editor->GetEvents()->Add(fcClick, this);
            p->Editor->GetEvents()->Add(fcChange, this);
        }
    if (FormServices)
        FormServices->SetCaption(EditorText(kEditorCaptions[kind]));
    // Has to come after the radio texts are set, because OwnProgram reads the choice from them.
    UpdateEnabled();
    AlignPanels();
}

// May run before Build has created the list, hence the null test after the base call.
void TChooseEditorFrame::Resize()
{
    TFrameDialogForm::Resize();
    if (!List)
        return;
    // The browse button keeps its width at the right; the edit takes the rest.
    TOptionsLineFormat* format = List->GetFormat(1);
    if (format->Count() == 2) {
        // At a scale of 1, a list 381 wide puts the button at 341; one 80 wide would give 40, so
        // the minimum of 60 holds.
        format->Positions[1] = std::max(ScaleX(60), List->GetClientSize().Width - ScaleX(40));
        List->Realign(0);
    }
}

// The radio row's text is the only record of the choice: "1" means checked. Before Build the
// answer is false.
bool TChooseEditorFrame::OwnProgram() const
{
    return OwnRadio && OwnRadio->GetText() == u"1";
}

void TChooseEditorFrame::UpdateEnabled()
{
    const bool own = OwnProgram();
    for (TOptionsProp* p : {PathEdit, BrowseButton})
        if (p && p->Editor)
            p->Editor->SetEnabled(own);
}

// Gets a file from BrowseHook or the file dialog, starting at the edit's present path. An empty
// answer counts as cancelled and leaves the edit alone.
void TChooseEditorFrame::Browse()
{
    const UnicodeString start = PathEdit->GetText();
    UnicodeString chosen;
    if (BrowseHook) {
        chosen = BrowseHook(start);
    } else {
        auto dialog = New<TOpenDialog>(FormServices);
        const TDialogFilterKind kinds[] = {dfApplications, dfAllFiles};
        dialog->Filter = BuildDialogFilter(kinds);
        dialog->FileName = start;
        // An empty edit starts the dialog in /usr/bin, otherwise in the folder of the current
        // path.
        dialog->InitialDir = start.empty() ? UnicodeString(u"/usr/bin") : ExtractFilePath(start, false);
        if (dialog->Execute())
            chosen = dialog->FileName;
    }
    if (chosen.empty())
        return;
    // The hook's answer passes through the same test as the dialog's, so tests can reach the
    // refusal too.
    if (!IsRunnableProgram(chosen)) {
        if (RefusedHook) {
            RefusedHook(chosen);
        } else {
            TIconRef icon;
            GetMessageIcon(icon, sikError);
            ShowMessageBox(FormServices,
                           GetLangText(u"ChooseEditor", u"NotProgram",
                                       u"This file cannot be started as a program:") +
                               u"\n" + chosen,
                           EditorText(u"ProgCustom"), {GetLangText(u"Common", u"BtnOK", u"OK")},
                           icon, 0, 0);
        }
        return;
    }
    PathEdit->SetText(chosen);
}

void TChooseEditorFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Result and Ok are stored before the base class sees the click, so they are in place whatever
    // it does with the OK button. With the default program chosen, Result is empty even if the
    // edit still holds a path.
    if (code == fcClick && sender == OkButton) {
        Result = OwnProgram() ? PathEdit->GetText() : UnicodeString();
        Ok = true;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcClick && code != fcChange)
        return;
    // Either radio may report a click or a change; both lead to re-reading the choice. Browsing
    // reacts to clicks only, and only while its button is enabled.
    if ((DefaultRadio && sender == DefaultRadio->Editor) || (OwnRadio && sender == OwnRadio->Editor))
        UpdateEnabled();
    else if (code == fcClick && BrowseButton && sender == BrowseButton->Editor &&
             BrowseButton->Editor->IsEnabled())
        Browse();
}

// Builds the form, runs it modally and hands back the answer through path, which is written only
// after OK.
bool ChooseEditor(TFormServices* owner, int32_t kind, UnicodeString& path, bool hint)
{
    if (kind < cekPicture || kind > cekVideo)
        kind = cekPicture;
    TFormServices* services = CreateFormServices(3, false);
    // Clears Current and frees the form on every return, so Ok and Result must be read before the
    // function ends.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TChooseEditorFrame::Current = nullptr;
            Free(S);
        }
    } guard{services};
    services->IsMainForm = false;
    auto* dlg = CreateDialogForm<TChooseEditorFrame>(services->RootControl);
    dlg->Build(kind, path, hint);
    services->SetCaption(EditorText(kEditorCaptions[kind]));
    services->SetClientSize(dlg->Width(), dlg->Height());
    // A missing or hidden owner gives no useful place to centre on, so the screen is used instead.
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TChooseEditorFrame::Current = dlg;
    services->ShowModal(owner);
    if (!dlg->Ok)
        return false;
    path = dlg->Result;
    return true;
}

}  // namespace kov
