// UnitMainEditors - outside editors for a slide's picture, video or sound and for a file of the
// file view: the program is asked for once per kind, remembered in the program settings and
// started with the file; the file of a slide is then watched so that its thumbnails follow
// the saves the outside program makes. Also the command table entries of the editor, style,
// soundtrack and objects-editor units, and the "not available" notice of their services.
#include "UnitMain.h"
#include "UnitMainLayout.h"
#include "qxFrameLiteTabs.h"
#include "UnitMainSettings.h"
#include "KovLangTexts.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxFileExts.h"
#include "qxFilesMonitor.h"
#include "qxFrameMessageBox.h"
#include "qxIconUtils.h"
#include "winShellExecUtils.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <string_view>

namespace kov {

void FitLastSlideToSoundtrackCommand(TMainFrame* frame);  // UnitMainTimeline

namespace {

// The three kinds of outside editor: the key of the program and of the ask-first switch.
struct TEditorKind {
    const char16_t* PathKey;
    const char16_t* FirstKey;
    const char16_t* FirstOff;
};
constexpr TEditorKind kEditorKinds[] = {
    {u":Main:GfxEditorPath2:", u":Main:GfxEditorFirst:1", u":Main:GfxEditorFirst:"},
    {u":Main:SndEditorPath2:", u":Main:SndEditorFirst:1", u":Main:SndEditorFirst:"},
    {u":Main:VideoEditorPath:", u":Main:VideoEditorFirst:1", u":Main:VideoEditorFirst:"},
};

int32_t EditorKindOf(const UnicodeString& file)
{
    if (IsVideoFile(file))
        return 2;
    if (IsAudioFile(file))
        return 1;
    return 0;
}

}  // namespace

// What the user is told comes later, by the internal name of the missing window.
struct TServiceName {
    const char* Key;
    const char16_t* Text;
};
constexpr TServiceName kServiceNames[] = {
    {"ChooseEditor", u"Choosing an outside editor"},
    {"ChooseSoundFile", u"Choosing a sound file"},
    {"ExportSlides", u"Exporting slides as images"},
    {"FileInfo", u"File information"},
    {"FileManager", u"The file manager"},
    {"FullScreenFileView", u"The full-screen file view"},
    {"ProjectOptions", u"The project options"},
    {"PublishVideo", u"Publishing as video"},
    {"QuickStyle", u"Quick styles"},
    {"RenameFile", u"Renaming files"},
    {"SlideOptions", u"The slide options"},
    {"SoundRecorder", u"Sound recording"},
    {"StyleWizard", u"The style wizard"},
    {"StylesDialog", u"The slide styles window"},
    {"SynchActions", u"Shifting time points"},
    {"TextComment", u"The text comment editor"},
    {"ThemeEditor", u"The theme editor"},
};

void TMainFrame::NotAvailable(const std::string& what)
{
    Note("NotAvailable:" + what);
    UnicodeString name = GetLangText(u"Common", u"ThisCommand", u"This command");
    for (const TServiceName& n : kServiceNames)
        if (what == n.Key)
            name = n.Text;
    if (Dialogs.Box) {
        Dialogs.Box("NotAvailable", ComesLaterText(name));
        return;
    }
    // Commands run from input handlers: the box opens once the event has been handled.
    PostCommand([this, name] { ShowComesLater(FormServices, name); });
}

static bool ChooseEditorOfKind(TMainFrame* frame, int32_t kind)
{
    TKovProgram* program = GetKovProgram();
    const TEditorKind& k = kEditorKinds[kind];
    if (!frame->Hooks.ChooseEditor) {
        // Without the chooser the desktop's program for the file is the choice.
        frame->NotAvailable("ChooseEditor");
        return false;
    }
    UnicodeString path = program->ReadString(k.PathKey);
    const bool confirmed = frame->Hooks.ChooseEditor(kind, path);
    program->WriteString(k.PathKey, path);
    if (confirmed)
        program->WriteString(k.FirstOff, u"0");
    return confirmed;
}

bool TMainFrame::ChooseGraphicsEditor() { return ChooseEditorOfKind(this, 0); }
bool TMainFrame::ChooseSoundEditor() { return ChooseEditorOfKind(this, 1); }
bool TMainFrame::ChooseVideoEditor() { return ChooseEditorOfKind(this, 2); }

bool TMainFrame::OpenInExternalEditor(const UnicodeString& file)
{
    const int32_t kind = EditorKindOf(file);
    TKovProgram* program = GetKovProgram();
    if (program->ReadBool(kEditorKinds[kind].FirstKey) && !ChooseEditorOfKind(this, kind))
        return false;
    UnicodeString error;
    // With no program of its own chosen, the desktop's opener may find none for the file only
    // after it started: it says so then.
    auto noOpener = [this, file] {
        Note("NoProgramForFile");
        const UnicodeString text =
            GetLangText(u"Messages", u"NoProgramForFile",
                        u"No program on this computer is set to open this file:") +
            u"\r" + file;
        if (Dialogs.Box) {
            Dialogs.Box("NoProgramForFile", text);
        } else if (FormServices) {
            TIconRef icon;
            GetMessageIcon(icon, sikError);
            ShowMessageBox(FormServices, text, GetKovProgram()->ProductTitle,
                           {GetLangText(u"Common", u"BtnOK", u"OK")}, icon, 0, 0);
        }
    };
    if (!OpenFileWithProgram(file, program->ReadString(kEditorKinds[kind].PathKey), &error,
                             noOpener)) {
        Note("LaunchFailed");
        if (Dialogs.Box) {
            Dialogs.Box("LaunchFailed", error);
        } else if (FormServices) {
            TIconRef icon;
            GetMessageIcon(icon, sikError);
            ShowMessageBox(FormServices, error, GetKovProgram()->ProductTitle,
                           {GetLangText(u"Common", u"BtnOK", u"OK")}, icon, 0, 0);
        }
    }
    // A failed start was reported where it failed; the command is done either way.
    return true;
}

void TMainFrame::EditSlideFile()
{
    UnicodeString file;
    if (State.FileListFocused) {
        if (Hooks.FileViewSelection)
            file = Hooks.FileViewSelection().Focused;
    } else {
        file = CurrentSlideFile();
    }
    if (file.empty() || !FileExists(file) || !OpenInExternalEditor(file))
        return;
    if (!EditedFiles) {
        if (!Application)
            return;
        EditedFiles = TRef<TFilesMonitor>::Adopt(new TFilesMonitor(Application));
        EditedFiles->OnFileChanged =
            TFilesMonitor::TFileChanged(this, &TMainFrame::EditedFileChanged);
    }
    if (EditedFiles->Count() > 0)
        EditedFiles->Clear();
    EditedFiles->Add(file);
}

void TMainFrame::EditFileViewItem()
{
    if (State.FullScreenFileView)
        RunCommand(4, 14007, nullptr);  // closes the full-screen view first
    if (!Hooks.FileViewSelection)
        return;
    const TFileViewPick pick = Hooks.FileViewSelection();
    if (pick.Count > 0 && pick.Selected.size() == 1 && !pick.Focused.empty())
        OpenInExternalEditor(pick.Focused);
}

void TMainFrame::EditedFileChanged(TRefObject*, int32_t, const UnicodeString& file)
{
    if (!FProject || FProject->Slides->GetCount() == 0)
        return;
    bool matched = false;
    TSlides* slides = FProject->Slides;
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
        TSlide* slide = slides->GetItem(i);
        const UnicodeString stored = slide ? slide->GetMainFileName() : UnicodeString();
        // A name stored relative to the project was opened by its place below the folder.
        if (stored.empty() || (stored != file && (stored[0] == u'/' ||
                                                  ResolveMovedFile(stored, FProject->FileName,
                                                                   false) != file)))
            continue;
        matched = true;
        Note("RenewThumbnail:" + std::to_string(i));
        if (RenewSlideThumbnail) {
            RenewSlideThumbnail(i);
        } else if (SlidePanel && SlidePanel->SlideView) {
            if (TKovSlideItem* item = SlidePanel->SlideView->SlideItem(i))
                item->Dirty = true;
            SlidePanel->SlideView->RequestThumbnails(false);
        }
    }
    if (matched && slides->GetSelectedCount() == 1)
        UpdateSlideInfo(true);
}

void TMainFrame::DefineEditorCommands()
{
    Command(2, 3021) = {"EditSlideFile", [this](TAction*) { EditSlideFile(); }};
    Command(1, 2509) = {"EditFileViewItem", [this](TAction*) { EditFileViewItem(); }};
    Command(2, 3010) = {"ChooseSlideStyle", [this](TAction*) { ChooseSlideStyle(); }};
    Command(2, 3024) = {"CreateStyle", [this](TAction*) { CreateStyleFromSlides(); }};
    Command(2, 3025) = {"EditStyle", [this](TAction*) { EditProjectStyle(); }};
    Command(2, 3030) = {"CreateQuickStyle", [this](TAction*) {
                            State.QuickStyleExists = CaptureQuickStyle() || QuickStyle;
                        }};
    Command(2, 3031) = {"ApplyQuickStyle",
                        [this](TAction*) { ApplyQuickStyle(FProject.Get(), QuickStyle.Get()); }};
    Command(1, 2518) = {"ApplyStyleToFiles", [this](TAction*) { ApplyStyleToFiles(); }};
    Command(2, 1001) = {"FitSlidesToSoundtrack", [this](TAction*) { FitSlidesToSoundtrack(); }};
    Command(2, 1002) = {"ArrangeSelectedSlides", [this](TAction*) { ArrangeSelectedSlides(); }};
    Command(2, 1003) = {"RemoveTimePoints", [this](TAction*) { CutAllTimePoints(); }};
    Command(2, 1004) = {"ShiftTimePoints", [this](TAction*) { ShiftTimePoints(); }};
    Command(2, 1005) = {"FitLastSlideToSoundtrack",
                        [this](TAction*) { FitLastSlideToSoundtrackCommand(this); }};
    Command(2, 3004) = {"AddTransitionPoint", [this](TAction*) { AddTimePointAtCursor(); }};
    Command(2, 3006) = {"CutTransition", [this](TAction*) { CutSelectedTimePoints(); }};
    Command(2, 3015) = {"AddSlideSound", [this](TAction*) { SetSlideSound(1); }};
    Command(2, 3016) = {"RecordSlideSound", [this](TAction*) { SetSlideSound(3); }};
    Command(2, 3018) = {"RemoveSlideSound", [this](TAction*) { SetSlideSound(2); }};
    // The audio tool bar's items: add or replace (kind 1), record (3), remove (2).
    for (int32_t set : {0, 2}) {
        Command(set, 2001) = {"AddMusic", [this](TAction*) { SetSlideSound(1); }};
        Command(set, 2002) = {"RecordSound", [this](TAction*) { SetSlideSound(3); }};
        Command(set, 2004) = {"ReplaceMusic", [this](TAction*) { SetSlideSound(1); }};
        Command(set, 2005) = {"RecordSound", [this](TAction*) { SetSlideSound(3); }};
        Command(set, 2007) = {"RemoveMusic", [this](TAction*) { SetSlideSound(2); }};
    }
    Command(0, 2006) = {"CustomizeSlideSound", [this](TAction*) { CustomizeSlideSound(); }};
    Command(2, 2006) = {"CustomizeSlideSound", [this](TAction*) { CustomizeSlideSound(); }};
    Command(0, -3) = {"ShowSlideSoundMenu", [this](TAction*) { ShowSlideSoundMenu(); }};
    Command(2, 3011) = {"OpenObjectEditor", [this](TAction*) { OpenObjectEditor(); }};
    Command(0, -11) = {"OpenObjectEditor", [this](TAction*) { OpenObjectEditor(); }};
    // View > Slides, View > Timeline and the layout keys: the tab of State.ViewMode, laid out
    // as a click on the tab lays it out.
    Command(0, -10) = {"SetLayoutMode", [this](TAction*) {
                           const int32_t mode = State.ViewMode == 1 ? 1 : 0;
                           if (!HorzPanel || !HorzPanel->ViewTabs) {
                               SetLayoutMode(mode);
                               return;
                           }
                           LayoutSwitching = true;
                           HorzPanel->ViewTabs->SetTabIndex(mode);
                           LayoutSwitching = false;
                           TabChanged();
                       }};
}

}  // namespace kov
