// KovTextCommentMultiLine - the comment editor of the selected slides.
#include "KovTextCommentMultiLine.h"
#include "KovProject.h"
#include "KovTextMacrosMenu.h"
#include "TextCommentsUtils.h"
#include "KovLangTexts.h"
#include "qxFrameCaption.h"
#include "qxFrameCaptionUtils.h"
#include "qxFrameMemo.h"
#include "qxFormServices.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"

namespace kov {

namespace {

// Lines as the memo row's value: "\n" between them, backslashes doubled.
UnicodeString MemoValueOfLines(const std::vector<UnicodeString>& lines)
{
    // The lines "a\b" and "c" give a\\b\nc, where the separator is the two characters backslash
    // and n. Without the doubling, a comment such as "C:\new" would come back from Lines with a
    // line break in it.
    UnicodeString value;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            value += u"\\n";
        for (char16_t c : lines[i]) {
            if (c == u'\\')
                value += u"\\\\";
            else
                value += c;
        }
    }
    return value;
}

}  // namespace

void TKovCommentMultiLine::Build(TKovProject* project)
{
    Project = project;
    SetClientSize(ScaleX(424), ScaleY(308) - ScaleY(50));
    OkButton = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
    OkButton->SetName(u"btn_ok");
    CancelButton = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    CancelButton->SetName(u"btn_cancel");
    List = new TFrameOptionsList(GetClientPanel(), true);
    Free(List);  // the client panel holds it
    List->Start(true, false);
    TOptionsProp* link =
        List->AddLine(0)->AddProp(&CreateCaptionProp, GetTranslationOrMark(u"TextEdit", u"Label3"));
    // The cast may give null, so the link's setup and the click test in HandleEvent both check for
    // it.
    MacrosLink = dynamic_cast<TFrameCaption*>(link->Editor);
    if (MacrosLink) {
        MacrosLink->SetName(u"link_macros");
        // The link has to receive the mouse itself, or the click handler added below would have
        // nothing to answer.
        MacrosLink->SetMouseTransparent(false);
        HyperlinkHelperOf(MacrosLink)->SetInactive(false);
        HyperlinkHelperOf(MacrosLink)->SetAlwaysColored(true);
        MacrosLink->GetEvents()->Add(fcClick, this);
    }
    Memo = List->AddLine(0)->AddProp(&CreateMemoProp);
    Memo->SetEditorName(u"edit_comment");
    Memo->MinHeight = ScaleY(150);  // the macros link takes the rest
    std::vector<UnicodeString> lines;
    // Without a project, slides or a valid current index the lines stay empty and the memo opens
    // blank.
    if (project && project->Slides && project->Slides->GetCount() > 0) {
        const int32_t current = project->Slides->GetCurrentIndex();
        if (current >= 0 && current < project->Slides->GetCount())
            GetCommentLines(current, lines, project);
    }
    Memo->SetText(MemoValueOfLines(lines));
    AlignPanels();
    List->Realign(0);  // the memo's height counts only from here
    if (Memo->Editor)
        Memo->Editor->SetFocus();
}

std::vector<UnicodeString> TKovCommentMultiLine::Lines()
{
    // Undoes the escaping of MemoValueOfLines, so the breaks in text are real newline characters
    // from here on.
    const UnicodeString text = UnescapeIniTextKeepingStrays(Memo ? Memo->GetText() : UnicodeString());
    std::vector<UnicodeString> lines;
    // An empty memo means no lines at all; the loop below would make one empty line of it.
    if (text.empty())
        return lines;
    size_t start = 0;
    // The index runs one past the last character so that the last line is closed as well. "a",
    // newline, "b" gives two lines, and a newline at the very end adds an empty third.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == u'\n') {
            UnicodeString line = text.substr(start, i - start);
            // Drops the carriage return that a break of the CR LF form leaves at the end of the
            // line.
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            lines.push_back(line);
            start = i + 1;
        }
    return lines;
}

void TKovCommentMultiLine::Dispose()
{
    // The menu is released before the base class takes the dialog apart, as it was opened for the
    // link and the memo that belong to it.
    MacrosMenu.Reset();
    TFrameDialogForm::Dispose();
}

void TKovCommentMultiLine::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcClick)
        return;
    if (MacrosLink && sender == MacrosLink) {
        PopupTextMacrosFor(MacrosMenu, MacrosLink, Memo ? dynamic_cast<TFrameMemo*>(Memo->Editor)
                                                        : nullptr);
        return;
    }
    // The named buttons end the run themselves (only the unnamed ones do it by their name).
    if (sender == OkButton || sender == CancelButton)
        if (TFormServices* services = FormServices ? FormServices : FormServicesOf(this))
            services->Close(sender == OkButton);
    // The dialog is still used after Close: ShowCommentEditor frees the form only once ShowModal
    // has returned.
    if (sender != OkButton || !Project || !Project->Slides)
        return;
    OkPressed = true;
    // The memo is read once, so every selected slide gets the same lines. The slide whose comment
    // was shown is written only if it is selected itself.
    const std::vector<UnicodeString> lines = Lines();
    for (int32_t i = 0; i < Project->Slides->GetCount(); ++i)
        if (TSlide* s = Project->Slides->GetItem(i); s && s->IsSelected())
            SetCommentByIndex(i, lines, Project);
}

bool ShowCommentEditor(TFormServices* owner, TKovProject* project)
{
    // Refused before any window is made, so there is nothing to free on this path.
    if (!project)
        return false;
    TFormServices* services = CreateFormServices(3, false);
    // Runs on every way out. Current is cleared before the form goes, so it never points at a
    // freed dialog.
    struct TFreeForm {
        TFormServices* S;
        ~TFreeForm()
        {
            TKovCommentMultiLine::Current = nullptr;
            Free(S);
        }
    } guard{services};
    services->IsMainForm = false;
    auto* dlg = CreateDialogForm<TKovCommentMultiLine>(services->RootControl);
    // Build keeps the project pointer for the OK click, so the project must stay alive until
    // ShowModal returns.
    dlg->Build(project);
    services->SetCaption(GetTranslationOrMark(u"TextEdit", u"Caption"));
    services->SetClientSize(dlg->Width(), dlg->Height());
    if (owner && owner->IsVisible())
        services->CenterInRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    TKovCommentMultiLine::Current = dlg;
    services->ShowModal(owner);
    // Read before the guard frees the dialog. It becomes true only in the OK branch, so Cancel
    // answers false.
    return dlg->OkPressed;
}

}  // namespace kov
