// UnitMissingFiles - the missing files window.
#include "UnitMissingFiles.h"
#include "KovDialogFilters.h"
#include "KovLangTexts.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxControlsCommon.h"
#include "qxFileExts.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxFrameDialogs.h"
#include "qxFrameEdit.h"
#include "qxFrameMessageBox.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <string>

namespace kov {

namespace {

// Shows the missing files in a window and, in replace mode, collects a new path for them. Build
// turns the paths into Rows with their controls; after that Rows holds the state and the controls
// mirror it. A click on Find stores the checked row and posts the search, so it runs after the
// click. FindReplacement then gets an answer, and ApplyReplacement writes it and tries the same
// folder for the other rows. ShowMissingFiles reads ReplacementTable after the modal run and
// before the form services are freed.
constexpr char16_t kCR = u'\r';

UnicodeString MF(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"MissingFiles", key, def);
}

// The folder part without its trailing separator.
UnicodeString FolderOf(const UnicodeString& path)
{
    return ExcludeTrailingBackslash(ExtractFilePath(path, false));
}

// The name after the last separator of either kind.
UnicodeString NameOf(const UnicodeString& path)
{
    // Both separators count, so a/b\c.png gives c.png. A path without a separator comes back
    // whole, and one that ends in a separator gives an empty name.
    const size_t at = path.find_last_of(u"/\\");
    return at == UnicodeString::npos ? path : path.substr(at + 1);
}

// A factory for AddProp. Build casts the editor back to TFrameRadioButton without a test, so the
// control made here and that cast must change together.
TOptionsProp* NewRadioProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameRadioButton* r = FrameRadioButtonFactory(p->CreateChildFrame(), u"");
    p->SetEditor(r, r->GetCaption());
    return p;
}

// The same kind of factory with an edit as the editor and no caption control; Build casts its
// editor to TFrameEdit.
TOptionsProp* NewFolderProp(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameEdit* e = CreateFrameEdit(p->CreateChildFrame());
    p->SetEditor(e, nullptr);
    return p;
}

}  // namespace

// With the default texts, Photo.JPG gives "Pictures (*.jpg)|*.jpg|All files (*.*)|*.*". The first
// matching type wins. Transitions take the ready filter of their kind instead of the one
// extension, and a type that matches nothing gets the all-files entry alone.
UnicodeString MissingFileFilter(const UnicodeString& oldPath)
{
    const UnicodeString pattern = u"*" + LowerCase(ExtractFileExt(oldPath));
    UnicodeString first;
    auto entry = [&](const char16_t* key, const char16_t* def) {
        return GetLangText(u"Messages", key, def) + u" (" + pattern + u")|" + pattern;
    };
    if (IsImageFile(oldPath) || IsIcoFile(oldPath))
        first = entry(u"OpenDialogImages", u"Pictures");
    else if (IsVideoFile(oldPath))
        first = entry(u"OpenDialogVideo", u"Videos");
    else if (IsAudioFile(oldPath))
        first = entry(u"OpenDialogAudio", u"Audio");
    else if (IsTransitionFile(oldPath))
        first = DialogFilterOfKind(dfEffectFiles);
    const UnicodeString all =
        GetLangText(u"Messages", u"OpenDialogAllFiles", u"All files") + u" (*.*)|*.*";
    return first.empty() ? all : first + u"|" + all;
}

void TKovMissingFilesFrame::Build(const std::vector<UnicodeString>& missing, bool allowReplace)
{
    AllowReplace = allowReplace;
    Rows.clear();
    for (const UnicodeString& path : missing) {
        TRow row;
        row.OldPath = path;
        // A later test overrides an earlier one.
        if (IsAudioFile(path)) { row.Kind = 3; HasAudio = true; }
        if (IsVideoFile(path)) { row.Kind = 1; HasVideo = true; }
        if (IsTransitionFile(path)) { row.Kind = 2; HasTransitions = true; }
        if (IsImageFile(path) || IsIcoFile(path)) { row.Kind = 0; HasImages = true; }
        Rows.push_back(row);
    }
    TFramePanel* client = GetClientPanel();
    OptionsList = new TFrameOptionsList(client, false);
    // Gives up this function's own reference; the client panel keeps the list, so the pointer
    // stays usable.
    Free(OptionsList);
    OptionsList->Start(true, false);
    auto* component = static_cast<TFormComponent*>(OptionsList);
    component->MarginLeft = component->MarginRight = ScaleX(15);
    component->MarginTop = component->MarginBottom = ScaleY(15);
    OptionsList->SetFillOwner(true);
    OptionsList->SetClipped(true);
    // Format 3 is the file row: name at 0, folder at 200, a spacer at 410 and the check mark at
    // 450, before scaling. The AddProp calls below must keep that order.
    TOptionsLineFormat* f3 = OptionsList->GetFormat(3);
    f3->Clear();
    for (int32_t x : {0, ScaleX(200), ScaleX(410), ScaleX(450)})
        f3->AddColumn(x);
    TOptionsProp* descr = OptionsList->AddLine(0)->AddProp(
        &CreateCaptionProp, MF(u"Descr1", u"These files of the project are missing:"));
    // The cast can give null, so the users of Description test it first.
    Description = dynamic_cast<TFrameCaption*>(descr->CaptionControl ? descr->CaptionControl
                                                                     : descr->GetEditor());
    struct TGroup {
        bool Shown;
        uint8_t Kind;
        const char16_t* Key;
        const char16_t* Def;
    };
    // The order here is the order of the groups on screen; the numbers are the Kind values set
    // above.
    const TGroup groups[] = {{HasImages, 0, u"MissingImages", u"Pictures"},
                             {HasVideo, 1, u"MissingVideo", u"Videos"},
                             {HasTransitions, 2, u"MissingTrans", u"Transitions"},
                             {HasAudio, 3, u"MissingAudio", u"Audio"}};
    // One group number serves all four kinds, so a single row of the whole window is checked and
    // SelectedRow has one answer.
    const int32_t group = OptionsList->NewGroup();
    bool first = true;
    for (const TGroup& g : groups) {
        if (!g.Shown)
            continue;
        OptionsList->AddGroupCaption(MF(g.Key, g.Def));
        OptionsList->Group = group;  // every row stays in one radio group
        for (size_t i = 0; i < Rows.size(); ++i) {
            TRow& row = Rows[i];
            // Kind 0 is also what a row keeps when no type matched, so pictures are tested again.
            // A row left out here has null controls, which ApplyReplacement allows for.
            if (row.Kind != g.Kind || (row.Kind == 0 && !(IsImageFile(row.OldPath) ||
                                                           IsIcoFile(row.OldPath))))
                continue;
            TOptionsLine* line = OptionsList->AddLine(3);
            if (AllowReplace) {
                row.NameProp = line->AddProp(&NewRadioProp, NameOf(row.OldPath));
                row.NameProp->Group = group;
                auto* radio = static_cast<TFrameRadioButton*>(row.NameProp->GetEditor());
                radio->GetCaption()->SetText(NameOf(row.OldPath));
                // Checked is the first path passed in, not the first one shown: for a.mp3, b.png
                // the audio row starts checked although the pictures stand above it.
                radio->SetChecked(i == 0);
                if (i == 0)
                    first = false;
                row.Name = radio;
            } else {
                row.NameProp = line->AddProp(&CreateCaptionProp, NameOf(row.OldPath));
                row.Name = row.NameProp->CaptionControl;
            }
            row.Folder = static_cast<TFrameEdit*>(line->AddProp(&NewFolderProp)->GetEditor());
            row.Folder->SetText(FolderOf(row.OldPath));
            // The edit shows the folder and takes no input; the paths are kept in OldPath and
            // NewPath.
            if (row.Folder->Editor)
                row.Folder->Editor->SetReadOnly(true);
            line->AddProp(&CreateSpacerProp);
            TOptionsProp* mark = line->AddProp(&CreateCaptionProp, u"\u2714");
            row.FoundMark = mark;
            mark->SetVisible(false);
        }
    }
    (void)first;
    OkButton = AddOkButton();
    if (AllowReplace) {
        CancelButton = AddCancelButton();
        FindButton = GetButtonsPanel()->AddButton(MF(u"BtnFind", u"Find..."), u"FindButton", this);
    }
    UpdateCaption();
}

// Counts the rows still without a replacement: three rows with one found give "Missing Files (2)",
// and with none left the number is dropped.
UnicodeString TKovMissingFilesFrame::CaptionText() const
{
    int32_t n = 0;
    for (const TRow& r : Rows)
        n += r.Found ? 0 : 1;
    UnicodeString caption = MF(u"Caption", u"Missing Files");
    if (n > 0)
        caption += u" (" + UTF8ToUnicode(std::to_string(n)) + u")";
    return caption;
}

UnicodeString TKovMissingFilesFrame::DescriptionText() const
{
    return Description ? Description->GetText() : UnicodeString();
}

void TKovMissingFilesFrame::UpdateCaption()
{
    if (FormServices)
        FormServices->SetCaption(CaptionText());
}

// In report mode the names are captions, the cast fails for them and the result is -1.
int32_t TKovMissingFilesFrame::SelectedRow()
{
    for (size_t i = 0; i < Rows.size(); ++i)
        if (auto* radio = dynamic_cast<TFrameRadioButton*>(Rows[i].Name))
            if (radio->GetChecked())
                return int32_t(i);
    return -1;
}

// An index out of range, such as the -1 of SelectedRow, changes nothing. If row 0 goes from
// old\a.jpg to new\a.jpg, a row for old\b.jpg takes new\b.jpg when that file exists.
void TKovMissingFilesFrame::ApplyReplacement(int32_t index, const UnicodeString& file)
{
    if (index < 0 || index >= int32_t(Rows.size()))
        return;
    auto set = [](TRow& row, const UnicodeString& path) {
        row.NewPath = path;
        row.Found = true;
        if (row.FoundMark)
            row.FoundMark->SetVisible(true);
        if (auto* radio = dynamic_cast<TFrameRadioButton*>(row.Name))
            radio->GetCaption()->SetText(NameOf(path));
        else if (auto* caption = dynamic_cast<TFrameCaption*>(row.Name))
            caption->SetText(NameOf(path));
        if (row.Folder)
            row.Folder->SetText(FolderOf(path));
    };
    set(Rows[size_t(index)], file);
    const UnicodeString folder = IncludeTrailingBackslash(FolderOf(file));
    for (TRow& row : Rows) {
        // Rows that already have a replacement keep it, so a later pick in another folder does not
        // undo earlier ones.
        if (!row.NewPath.empty())
            continue;
        const UnicodeString candidate = folder + NameOf(row.OldPath);
        if (FileExists(candidate))
            set(row, candidate);
    }
    bool all = true;
    for (const TRow& row : Rows)
        all = all && row.Found;
    if (all && Description)
        Description->SetText(MF(u"Descr2", u"Every missing file has a replacement."));
    UpdateCaption();
}

void TKovMissingFilesFrame::FindReplacement(int32_t index)
{
    if (index < 0 || index >= int32_t(Rows.size()))
        return;
    const UnicodeString oldPath = Rows[size_t(index)].OldPath;
    const UnicodeString filter = MissingFileFilter(oldPath);
    UnicodeString answer;
    if (AskFile) {
        answer = AskFile(oldPath, filter);
    } else {
        TRef<TFrameFormOpenDialog> d = NewOpenDialog(FormServices);
        d->Filter = filter;
        d->FileName = oldPath;
        if (d->Execute())
            answer = d->FileName;
    }
    // The names are compared without regard to case and without their folders, so a file that has
    // merely moved is taken without a question.
    if (!answer.empty() && LowerCase(NameOf(oldPath)) != LowerCase(NameOf(answer))) {
        const UnicodeString text =
            MF(u"QuestionAnother", u"The new file has another name. Use it?") + kCR + kCR +
            MF(u"OldFile", u"Old file") + u" - " + oldPath + kCR + MF(u"NewFile", u"New file") +
            u" - " + answer;
        int32_t choice = 1;
        if (AskAnotherName) {
            choice = AskAnotherName(text);
        } else {
            TIconRef icon;
            GetMessageIcon(icon, 3);
            choice = ShowMessageBox(FormServices, text, GetKovProgram()->ProductTitle,
                                    {GetLangText(u"Common", u"BtnContinue", u"Continue"),
                                     GetLangText(u"Common", u"BtnCancel", u"Cancel")},
                                    icon, 0, 1);
        }
        // 0 is the Continue button; any other answer drops the pick.
        if (choice != 0)
            answer.clear();
    }
    // Covers a cancelled picker, a refused name and a path that is not on the disk.
    if (answer.empty() || !FileExists(answer))
        return;
    ApplyReplacement(index, answer);
}

TRef<TIniFile> TKovMissingFilesFrame::ReplacementTable() const
{
    auto doc = New<TIniFile>();
    doc->ForceSection(u"Files");
    for (const TRow& row : Rows) {
        if (row.NewPath.empty())
            continue;
        doc->WriteString(u"Files", row.OldPath, row.NewPath);
        if (row.OldPath.find_first_of(u"/\\") != UnicodeString::npos) {
            // Each separator is turned into the other kind, so C:\pics\a.jpg is also entered as
            // C:/pics/a.jpg and a lookup with either spelling finds the new path.
            UnicodeString other = row.OldPath;
            for (char16_t& c : other)
                c = c == u'/' ? u'\\' : c == u'\\' ? u'/' : c;
            doc->WriteString(u"Files", other, row.NewPath);
        }
    }
    return doc;
}

// Works on the row stored at the click, not on the one checked by the time the call runs.
void TKovMissingFilesFrame::PostedFind(void*, int32_t, TRefObject*)
{
    FindReplacement(FSelectedRow);
}

// In replace mode a click on a caption starts the search just as the Find button does.
void TKovMissingFilesFrame::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameDialogForm::HandleEvent(sender, code, param);
    if (code != fcClick)
        return;
    if (sender == OkButton) {
        Confirmed = true;
        return;
    }
    if (sender == CancelButton) {
        Confirmed = false;
        return;
    }
    if (AllowReplace && (sender == FindButton || dynamic_cast<TFrameCaption*>(sender))) {
        FSelectedRow = SelectedRow();
        // After the click has been handled whole.
        if (Application) {
            // The reference keeps the frame alive until the posted call runs, even if the window
            // is closed in between.
            TRefObject::AddRef(this);
            Application->PostCall(TCallMethod(this, &TKovMissingFilesFrame::PostedFind), nullptr,
                                  0, this);
        } else {
            FindReplacement(FSelectedRow);
        }
    }
}

// The frame is built and sized first, because the form takes its client size and its minimum size
// from the result; the user can enlarge the window but not shrink it below that.
TKovMissingFilesFrame* CreateMissingFilesFrame(TFormServices* services,
                                               const std::vector<UnicodeString>& missing,
                                               bool allowReplace)
{
    auto* dlg = CreateDialogForm<TKovMissingFilesFrame>(services->RootControl);
    dlg->Build(missing, allowReplace);
    const int32_t w = dlg->ScaleX(500), h = dlg->ScaleX(360);
    dlg->SetClientSize(w, h);
    dlg->AlignPanels();
    services->SetClientSize(dlg->Width(), dlg->Height());
    services->SetMinSize(dlg->Width(), dlg->Height());
    return dlg;
}

TRef<TIniFile> ShowMissingFiles(TFormServices* owner, const std::vector<UnicodeString>& missing,
                                bool allowReplace)
{
    if (missing.empty())
        return {};
    TFormServices* s = CreateFormServices(4, false);
    TRef<TIniFile> result;
    try {
        TKovMissingFilesFrame* dlg = CreateMissingFilesFrame(s, missing, allowReplace);
        if (owner)
            s->CenterInRect(TFormServices::GetBoundsRect(owner));
        else
            s->CenterOnScreen();
        // Both are needed: the modal run must succeed and Ok must have been the button clicked. In
        // report mode the result stays nil even then.
        const bool ok = s->ShowModal(owner) && dlg->Confirmed;
        if (ok && allowReplace)
            result = dlg->ReplacementTable();
    } catch (...) {
        // The services are freed on the error path too, before the exception goes on to the
        // caller.
        Free(s);
        throw;
    }
    Free(s);
    return result;
}

}  // namespace kov
