// KovDialogsFrame - the custom-dialogs page.
#include "KovDialogsFrame.h"
#include "KovDocSlideKeys.h"
#include "KovDocShowKeys.h"
#include "KovCustomDialogs.h"
#include "KovDocTransitionKeys.h"
#include "KovProject.h"
#include "KovProjectHeader.h"
#include "ProjectDialogsSeam.h"
#include "qxControlsCommon.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameComboBox.h"
#include "qxFrameList.h"
#include "qxFrameOptionsList.h"
#include "qxFrameOptionsProps.h"
#include "qxIni.h"
#include "qxLocal.h"
#include "qxStdFrameControls.h"
#include "qyTypes.h"
#include <algorithm>

namespace kov {

namespace {

// Runs a modal page that edits a project's custom dialogs on a scratch copy.
// ShowCustomDialogsOptions builds the controls, loads the scratch project and starts the modal
// run; clicks and changes then arrive in HandleEvent, which edits the scratch slides or, for OK,
// calls Save. Names and the scratch slides run in parallel, entry i of one belonging to entry i of
// the other, and FCurrent indexes both. FBusy counts nested updates, so that texts the page sets
// itself are not taken for the user's edits. Build has to come before Load, which fills the rows
// Build makes.
UnicodeString DlgText(const UnicodeString& key)
{
    return GetTranslationOrMark(u"Dialogs", key);
}

// The button becomes the prop's editor, so callers get it back with GetEditor. Build casts that
// editor straight to TFrameButton, so another kind of control made here would break the cast
// without a compile error.
TOptionsProp* CreateDialogButtonProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameButton* b = FrameButtonFactory(p->CreateChildFrame(), u"");
    b->SetAutoWidth(0);
    p->SetEditor(b, nullptr);
    return p;
}

// A null button, or one without a caption, is passed over.
void SetCaptionText(TFrameButton* b, const UnicodeString& text)
{
    if (TFrameCaption* c = b ? b->GetCaption() : nullptr)
        c->SetText(text);
}

}  // namespace

void TKovDialogsFrame::Dispose()
{
    // From here on HandleEvent stops after its base call, because it returns early without a
    // scratch project.
    Dialogs.Reset();
    TFrameDialogForm::Dispose();
}

void TKovDialogsFrame::Build(TKovProject* project)
{
    Project = project;
    ++FBusy;
    NewDialogName = GetTranslation(u"Dialogs", u"Custom", u"Custom Dialog #");
    TFramePanel* client = GetClientPanel();
    Options = new TFrameOptionsList(client, false);
    Free(Options);  // the client panel holds it
    Options->Start(true, false);
    Options->SetFillOwner(true);
    Options->MarginLeft = ScaleX(3);
    Options->MarginRight = ScaleX(10);
    Options->MarginBottom = ScaleY(10);
    const int32_t f1[] = {0, ScaleX(180), ScaleX(360)};
    // Add and edit take the columns at 0 and 156, the empty caption fills the 10 units from 312 to
    // 322, and delete starts at 322.
    const int32_t f4[] = {0, ScaleX(156), ScaleX(312), ScaleX(322)};
    Options->GetFormat(1)->AddColumns(f1, 3, 3);
    Options->GetFormat(2)->AddColumns(f1, 3, 3);
    Options->GetFormat(4)->AddColumns(f4, 4, 4);
    Options->AddGroupCaption(DlgText(u"GroupHelp"));
    F1Row = Options->AddLine(1)->AddProp(&CreateCheckBoxProp, DlgText(u"Check1"));
    Options->AddGroupCaption(DlgText(u"GroupCustom"));
    TOptionsLine* l = Options->AddLine(4);
    // The lambda holds l by reference and adds to whatever line l names at the call, so l may move
    // on only after the last of these buttons.
    auto button = [&](const UnicodeString& caption, const char16_t* name) {
        auto* b = static_cast<TFrameButton*>(l->AddProp(&CreateDialogButtonProp)->GetEditor());
        b->SetName(name);
        SetCaptionText(b, caption);
        b->GetEvents()->Add(fcClick, this);
        return b;
    };
    AddButton = button(DlgText(u"BtnAdd"), u"btn_add_dialog");
    EditButton = button(DlgText(u"BtnEditor"), u"btn_edit_dialog");
    // A narrow gap, then the delete button in the last column up to the page's edge; its
    // picture is a plain cross.
    l->AddProp(&CreateCaptionProp, u"");
    DeleteButton = button(u"\u2715", u"btn_del_dialog");
    l = Options->AddLine(0);
    Selector = static_cast<TFrameButton*>(l->AddProp(&CreateDialogButtonProp)->GetEditor());
    Selector->SetName(u"dialog_selector");
    SelectorCombo = AttachButtonCombo(nullptr, Selector, true);
    // The choice is taken by its place in the list: two dialogs may carry one name.
    SelectorCombo->OnSelect = [this](TComboHelper* h, TFrameControl*, const UnicodeString& text,
                                     bool final) {
        // With two entries of the same name the text alone would find the first of them, so the
        // selected row decides as long as its name agrees with the text. The search by text is the
        // fallback when there is no list or its selection does not match.
        int32_t index = -1;
        if (TFrameList* list = h->GetList()) {
            const int32_t i = list->GetSelectedIndex();
            if (i >= 0 && size_t(i) < Names.size() && Names[size_t(i)] == text)
                index = i;
        }
        if (index < 0) {
            auto it = std::find(Names.begin(), Names.end(), text);
            index = it == Names.end() ? -1 : int32_t(it - Names.begin());
        }
        // Choices that are not final, and those that arrive while the page updates itself, leave
        // the current dialog alone.
        if (final && index >= 0 && !FBusy)
            Select(index);
    };
    l = Options->AddLine(2);
    l->AddProp(&CreateCaptionProp, DlgText(u"LabelName"));
    NameRow = l->AddProp(&CreateEditProp);
    PauseRow = Options->AddLine(0)->AddProp(&CreateCheckBoxProp, DlgText(u"Check4"));
    HelpRow = Options->AddLine(0)->AddProp(&CreateCheckBoxProp, DlgText(u"Check2"));
    // Both the prop and its editor are hooked, since either may be the sender; the is lambda in
    // HandleEvent accepts both.
    for (TOptionsProp* row : {NameRow, PauseRow, HelpRow}) {
        row->GetEvents()->Add(fcChange, this);
        if (TFrameControl* e = row->GetEditor())
            e->GetEvents()->Add(fcChange, this);
    }
    OkButton = AddOkButton(GetTranslationOrMark(u"Common", u"BtnOK"));
    CancelButton = AddCancelButton(GetTranslationOrMark(u"Common", u"BtnCancel"));
    SetClientSize(ScaleX(385), ScaleY(357));
    AlignPanels();
    Options->Realign(0);
    --FBusy;
}

void TKovDialogsFrame::Load()
{
    ++FBusy;
    Dialogs = New<TKovProject>();
    SetDefaults(Dialogs.Get(), false);
    Names = ReadCustomDialogs(Project, Dialogs.Get());
    // The box says the opposite of the key: with LockHelpKey set it shows 0, otherwise 1. Save
    // turns it round again.
    F1Row->SetText(ReadDoc(Project, DocKey::LockHelpKey) ? u"0" : u"1");
    --FBusy;
    Refresh(0, true);
}

void TKovDialogsFrame::Save()
{
    WriteDoc(Project, DocKey::LockHelpKey, F1Row->GetText() != u"1");
    WriteCustomDialogs(Project, Dialogs.Get());
}

// Names and the scratch slides must already agree when this is called, because the new FCurrent is
// used to index both.
void TKovDialogsFrame::Refresh(int32_t index, bool withFields)
{
    ++FBusy;
    const bool any = !Names.empty();
    for (TFrameControl* c : {static_cast<TFrameControl*>(EditButton),
                             static_cast<TFrameControl*>(DeleteButton),
                             static_cast<TFrameControl*>(Selector), PauseRow->GetEditor(),
                             HelpRow->GetEditor(), NameRow->GetEditor()})
        c->SetEnabled(any);
    SelectorCombo->Items = Names;
    // With three names, index 5 becomes 2 and -1 becomes 0. The test for an empty list must come
    // first, as std::clamp needs a lower bound that is not above the upper one, and it leaves -1
    // for no dialog.
    FCurrent = any ? std::clamp(index < 0 ? 0 : index, 0, int32_t(Names.size()) - 1) : -1;
    SetCaptionText(Selector, FCurrent >= 0 ? Names[size_t(FCurrent)] : UnicodeString());
    --FBusy;
    if (withFields)
        ShowFields();
}

// Without a current dialog the fields are emptied, so nothing of a deleted dialog stays on the
// page.
void TKovDialogsFrame::ShowFields()
{
    ++FBusy;
    TSlide* slide = FCurrent >= 0 ? Dialogs->Slides->GetItem(FCurrent) : nullptr;
    if (slide) {
        PauseRow->SetText(ReadDoc(slide, DocKey::DialogPause) ? u"1" : u"0");
        HelpRow->SetText(ReadDoc(slide, DocKey::HelpDialog) ? u"1" : u"0");
        NameRow->SetText(Names[size_t(FCurrent)]);
    } else {
        PauseRow->SetText(u"0");
        HelpRow->SetText(u"0");
        NameRow->SetText(u"");
    }
    --FBusy;
}

void TKovDialogsFrame::Select(int32_t index)
{
    Refresh(index, true);
}

// Marks the slide at FCurrent, so AddDialog calls it only after Refresh has made the new slide
// current.
void TKovDialogsFrame::SlideChanged()
{
    if (TSlide* s = FCurrent >= 0 ? Dialogs->Slides->GetItem(FCurrent) : nullptr)
        s->ChangedForUndo = true;
}

void TKovDialogsFrame::AddDialog()
{
    TSlide* slide = Dialogs->Slides->AddNew(false);
    // The number is the count plus one, not a search for a free one: with #1 to #3, deleting #1
    // and adding gives a second #3. Equal names are allowed because dialogs are told apart by
    // index.
    const UnicodeString name = NewDialogName + IntToStr(int32_t(Names.size()) + 1);
    Names.push_back(name);
    slide->SetSlideID(name);
    Refresh(int32_t(Names.size()) - 1, true);
    SlideChanged();
}

void TKovDialogsFrame::DeleteCurrent()
{
    const int32_t i = FCurrent;
    if (i < 0)
        return;
    // The name and the slide at i both have to go before Refresh, or every later name would stand
    // for its neighbour's slide.
    Names.erase(Names.begin() + i);
    if (TSlide* slide = Dialogs->Slides->DeleteAt(i))
        Free(slide);
    // The dialog before the deleted one becomes current: deleting 2 of 0..2 selects 1, deleting 0
    // selects the new 0, and deleting the only one ends at -1 inside Refresh.
    Refresh(std::max(0, i - 1), true);
}

// The editor works on the scratch project, so its changes reach the real one only through Save.
// Nothing happens without a current dialog or when no editor function is set.
void TKovDialogsFrame::EditCurrent()
{
    const auto& edit = ProjectDialogsSeam().Get().EditCustomDialog;
    if (FCurrent < 0 || !edit)
        return;
    TFormServices* owner = FormServicesOf(this);
    edit(Dialogs.Get(), FCurrent, owner);
}

void TKovDialogsFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (FBusy || !Options || !Dialogs)
        return;
    auto is = [sender](TOptionsProp* row) {
        return sender == row || sender == row->GetEditor();
    };
    ++FBusy;
    TSlide* slide = FCurrent >= 0 ? Dialogs->Slides->GetItem(FCurrent) : nullptr;
    if (code == fcClick && sender == static_cast<TRefObject*>(OkButton)) {
        Save();
    } else if (code == fcClick && sender == static_cast<TRefObject*>(AddButton)) {
        // The guard is lowered for the call; Refresh and ShowFields raise it again themselves
        // while they set the controls.
        --FBusy;
        AddDialog();
        ++FBusy;
    } else if (code == fcClick && sender == static_cast<TRefObject*>(DeleteButton)) {
        --FBusy;
        DeleteCurrent();
        ++FBusy;
    } else if (code == fcClick && sender == static_cast<TRefObject*>(EditButton)) {
        EditCurrent();
    } else if (code == fcChange && slide && is(HelpRow)) {
        const bool help = HelpRow->GetText() == u"1";
        // At most one dialog is the help dialog, so ticking the box clears the flag on the others
        // first. Unticking touches the current slide alone and may leave no help dialog.
        if (help)
            for (int32_t i = 0; i < Dialogs->Slides->GetCount(); ++i)
                if (i != FCurrent)
                    WriteDoc(Dialogs->Slides->GetItem(i), DocKey::HelpDialog, false);
        WriteDoc(slide, DocKey::HelpDialog, help);
        SlideChanged();
    } else if (code == fcChange && slide && is(PauseRow)) {
        WriteDoc(slide, DocKey::DialogPause, PauseRow->GetText() == u"1");
        SlideChanged();
    } else if (code == fcChange && slide && is(NameRow)) {
        const UnicodeString name = NameRow->GetText();
        Names[size_t(FCurrent)] = name;
        --FBusy;
        // The selector needs the new name at once, but false keeps the name edit from being
        // rewritten while the user types in it.
        Refresh(FCurrent, false);
        ++FBusy;
        slide->SetSlideID(name);
        SlideChanged();
    }
    --FBusy;
}

bool ShowCustomDialogsOptions(TKovProject* project, TFormServices* owner)
{
    TFormServices* services = CreateFormServices(3, false);
    const TFormServicesScope guard(services);
    services->IsMainForm = false;
    auto* page = CreateDialogForm<TKovDialogsFrame>(services->RootControl);
    page->Build(project);
    page->Load();
    services->SetCaption(DlgText(u"Caption"));
    services->SetClientSize(page->Width(), page->Height());
    if (owner && owner->IsVisible())
        services->SetBoundsRect(TFormServices::GetBoundsRect(owner));
    else
        services->CenterOnScreen();
    return services->ShowModal(owner);
}

}  // namespace kov
