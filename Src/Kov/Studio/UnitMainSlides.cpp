// UnitMainSlides - the main window's commands on the slides of the open project: adding files
// as slides, blank slides, replacing a slide's picture or video, rotating, shuffling, deleting,
// clearing, copying and pasting through the clipboard, undo and redo, and the handlers through
// which the window follows the slide list's own events.
//
// Every command that changes the project leaves exactly one undo state, so one Ctrl+Z takes
// back one command. Commands on an empty list or without a selection do nothing. Main thread.
#include "UnitMain.h"
#include "KovDocShowKeys.h"
#include "KovDocTextKeys.h"
#include "KovLangTexts.h"
#include "KovMainObjectUtils.h"
#include "KovMainPictureReplace.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "KovProjectUtils.h"
#include "KovSlideInfo.h"
#include "KovSlidesClipboard.h"
#include "NewSlidePanelEvents.h"
#include "KovDialogFilters.h"
#include "ProgramTypes.h"
#include "RotationsLib2.h"
#include "TextCommentsUtils.h"
#include "qxActions.h"
#include "qxEventList.h"
#include "qxFileExts.h"
#include "qxFrameDialogs.h"
#include "qxFrameMessageBox.h"
#include "qxIni.h"
#include "qxIniUndo.h"
#include "qxKOVSlideManager.h"
#include "qxKovSlideView.h"
#include "qxSlidePanel.h"
#include "qxUTF8.h"
#include "qxVideoSource.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <sys/stat.h>

namespace kov {

namespace {

constexpr int32_t kSlidesIconError = 1, kSlidesIconQuestion = 3, kSlidesIconInfo = 4;

// Looks the text up in the "Messages" section of the language file, with def as the fallback text.
// Message boxes, slide titles and the blank slide's name go through here, so a title compared with
// the blank name must be built by the same call.
UnicodeString SlideMsg(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"Messages", key, def);
}

// The main window's listener: the project's change events keep the window's state record and
// the slide texts current; the slide view's focus says whether slide keys act on slides.
class TSlideCommandListener : public TEventHandler {
public:
    explicit TSlideCommandListener(TMainFrame* frame) : Frame(frame) {}
    // Tells its senders apart by type. A project that is not the window's own is ignored, so
    // events of a project being replaced or loaded elsewhere do not touch the window's state.
    // Other senders count only when they are the slide view stored in View.
    void HandleEvent(TRefObject* sender, int32_t code, void*) override
    {
        // Frame is null once DoneSlideCommands has let go of the window, and an event arriving
        // then must do nothing.
        if (!Frame)
            return;
        if (auto* project = dynamic_cast<TKovProject*>(sender)) {
            if (project != Frame->GetProject())
                return;
            // Only an undo change needs the full rebuild of file marks and state in UndoChanged.
            // The other project events, such as a change of selection, can come in quick
            // succession and get the cheap count update, which does not walk the slides.
            if (code == kProjectUndoChanged)
                Frame->UndoChanged();
            else
                Frame->UpdateSlideCounts();
            return;
        }
        if (code == fcFocusChanged && View && sender == View)
            Frame->State.SlidePanelFocused = View->Focused();
        if (code == fcActiveControlChanged && View && sender == View)
            Frame->StoreViewSelection();
    }
    TMainFrame* Frame;
    // Stays null when the window has no slide panel. The focus branches test it first, so they
    // then never match.
    TFrameControl* View = nullptr;
};

// The length a clip gives its slide: its own stated play length, at least the project's video
// default; else its length from frames and rate; 0 when neither is known.
int32_t ClipLength(TMainFrame* frame, const UnicodeString& file)
{
    // SlideHooks.VideoParams, when set, takes the place of reading the file itself. Both ways fill
    // the same record, so the rules below apply to either.
    TVideoParams params;
    if (frame->SlideHooks.VideoParams)
        frame->SlideHooks.VideoParams(params, file);
    else
        GetVideoFileParams(params, file);
    // A stated play length is raised to the project default but never cut. With a default of 5000
    // ms, a clip stating 3000 gives 5000 and one stating 8000 gives 8000. Without a project the
    // default is 5000.
    if (params.PassDurationMs > 0) {
        TKovProject* project = frame->GetProject();
        const int32_t def = project ? project->ReadInt(u":virt:virtdefduration:5000") : 5000;
        return std::max(params.PassDurationMs, def);
    }
    // The length from frames and rate is computed in 64 bits and capped at INT32_MAX before the
    // cast, since slide durations are 32 bit. Zero or a negative value becomes 0, which
    // AddFilesAsSlides reads as "keep the duration the slide already has".
    const int64_t ms = GetVideoDurationMs(params);
    return ms > 0 ? int32_t(std::min<int64_t>(ms, INT32_MAX)) : 0;
}

// A project file keeps one value on a line: a name holding a line break or another control
// character would write lines of its own into the project (new keys, new sections).
bool NameFitsProject(const UnicodeString& file)
{
    // Refuses codes 0 to 31 and 127. An empty name passes, so callers that need a real file must
    // check that themselves.
    for (char16_t c : file)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// "Unreadable" here means that stat fails, as for a missing file or a folder on the path that may
// not be searched. A file that exists but may not be opened for reading still returns false. Links
// are followed, so a link to a folder counts as a folder.
bool PathIsFolderOrUnreadable(const UnicodeString& file)
{
    struct stat st{};
    if (file.empty() || ::stat(UnicodeToUTF8(file).c_str(), &st) != 0)
        return true;
    return S_ISDIR(st.st_mode);
}

// The file's name without folder and extension: "/pics/sea.jpg" gives "sea". New slides take it as
// their title, and ReplaceMainObject compares titles with it to see whether a slide still carries
// its automatic name, so both must use this function.
UnicodeString BaseNameOf(const UnicodeString& file)
{
    return ChangeFileExt(ExtractFileName(file), u"");
}

}  // namespace

// ---- set-up ----

void TMainFrame::InstallSlideCommands()
{
    // The window owns this listener through FSlideListener, while the event lists and the slide
    // view only refer to it. DoneSlideCommands has to take it off all of them before freeing it.
    auto* listener = new TSlideCommandListener(this);
    FSlideListener = listener;
    if (TEvents* events = GetProjectEvents())
        for (int32_t code : {kProjectUndoChanged, kProjectCurrentSlide, kProjectSlideSelected,
                             kProjectOpened})
            events->Add(code, listener);
    if (SlidePanel && SlidePanel->SlideView) {
        listener->View = SlidePanel->SlideView;
        SlidePanel->SlideView->GetEvents()->Add(fcFocusChanged, listener);
        SlidePanel->SlideView->GetEvents()->Add(fcActiveControlChanged, listener);
        State.SlidePanelExists = true;
    }
    // The panel passes position before index, and AddFilesAsSlides takes index before position.
    // Both are int32_t, so the compiler would not notice if the two were mixed up.
    SlidePanelEvents->OnInsertFiles = [this](int32_t position, int32_t index,
                                             const std::vector<UnicodeString>& files) {
        return AddFilesAsSlides(index, position, files);
    };
    SlidePanelEvents->OnEditSlideEffect = [this](TRefObject*) { EditSlideEffect(); };
    InstallSlideListEvents(FProject.Get());
    UpdateSlideState();
}

// Undoes InstallSlideCommands. The order matters: the listener leaves the event lists first and is
// freed last, or a later event would call a deleted object. A second call finds FSlideListener
// null and returns.
void TMainFrame::DoneSlideCommands()
{
    if (!FSlideListener)
        return;
    auto* listener = static_cast<TSlideCommandListener*>(FSlideListener);
    if (TEvents* events = GetProjectEvents())
        events->RemoveHandler(listener);
    if (listener->View)
        if (TEvents* events = listener->View->GetEvents())
            events->RemoveHandler(listener);
    listener->Frame = nullptr;
    listener->View = nullptr;
    FreeAndNil(FSlideListener);
    FolderMenuHandler = nullptr;
    // The slide list's callbacks hold this window's pointer. They come off here because the
    // project's slide list may live longer than the window's command set.
    if (FProject && FProject->Slides)
        InstallSlideListEvents(nullptr);
}

// Works in two ways. With a project it attaches the handlers to that project's list; with null it
// takes them off the list of the window's current project. To detach an old project, call it with
// null while FProject still points to it.
void TMainFrame::InstallSlideListEvents(TKovProject* project)
{
    TSlides* slides = project ? project->Slides : (FProject ? FProject->Slides : nullptr);
    if (!slides)
        return;
    if (!project) {  // taking them off again
        slides->OnClear = nullptr;
        slides->OnDelete = nullptr;
        slides->OnDeleted = nullptr;
        slides->OnInsert = nullptr;
        return;
    }
    slides->OnClear = [this](TSlides*) { SlidesCleared(); };
    slides->OnDelete = [this](TSlides*, int32_t index) { SlideDeleting(index); };
    slides->OnDeleted = [this](TSlides*) { SlidesDeleted(); };
    slides->OnInsert = [this](TSlides*, int32_t index, bool commit) {
        SlidesInserted(index, commit);
    };
}

// Ties each pair of numbers to a command name and its action. Several entries share one name, such
// as the two rotations, which differ only in the direction 1 or -1 they pass. A new command needs
// its own number pair, because a second assignment to the same pair would replace the first.
void TMainFrame::DefineSlideCommands()
{
    Command(2, 3001) = {"CopySlides", [this](TAction*) { CopySelectedSlides(); }};
    Command(2, 3002) = {"PasteSlides", [this](TAction*) { PasteClipboardSlides(); }};
    Command(2, 3003) = {"InsertBlankSlide", [this](TAction*) { InsertBlankSlide(true); }};
    Command(2, 3005) = {"DeleteSlides", [this](TAction*) { DeleteSlides(); }};
    Command(2, 3007) = {"ClearSlides", [this](TAction*) { ClearSlides(); }};
    Command(2, 3008) = {"ShuffleSlides", [this](TAction*) { ShuffleSlides(); }};
    Command(2, 3009) = {"SlideOptions", [this](TAction*) { SlideOptionsCommand(); }};
    Command(2, 3012) = {"RotateSlides", [this](TAction*) { RotateSlidePictures(1); }};
    Command(2, 3013) = {"RotateSlides", [this](TAction*) { RotateSlidePictures(-1); }};
    Command(2, 3017) = {"UnlinkAudio", [this](TAction*) { UnlinkSlideAudio(); }};
    Command(2, 3019) = {"ReplaceSlideFile", [this](TAction*) { ReplaceSlideFile(); }};
    Command(2, 3020) = {"ReplaceSlideFile", [this](TAction*) { ReplaceSlideFile(); }};
    Command(2, 3023) = {"ShowSlideFileInfo", [this](TAction*) { ShowSlideFileInfo(); }};
    Command(4, 12002) = {"Undo", [this](TAction*) { Undo(); }};
    Command(4, 12003) = {"Redo", [this](TAction*) { Redo(); }};
    Command(1, 2512) = {"AddSelectedFiles", [this](TAction*) { AddSelectedFiles(); }};
    Command(1, 2513) = {"AddAllFiles", [this](TAction*) { AddAllFiles(); }};
    Command(1, 2514) = {"RotateFiles", [this](TAction*) { RotateFiles(1); }};
    Command(1, 2515) = {"RotateFiles", [this](TAction*) { RotateFiles(-1); }};
    Command(1, 2516) = {"RenameFile", [this](TAction*) { RenameFile(); }};
    Command(1, 2517) = {"FileInfo", [this](TAction*) { ShowFileInfo(); }};
    Command(1, 2550) = {"ShowInFileManager", [this](TAction*) { ShowFileInShell(); }};
    // Maps the sort commands to sort keys, and the keys do not follow the order of the ids: 2505
    // sorts by key 3 and 2507 by key 2. The key is copied into each lambda, since the loop
    // variable is gone by the time the command runs.
    for (const auto& [id, key] : {std::pair{2503, 0}, {2504, 1}, {2505, 3}, {2506, 4}, {2507, 2}})
        Command(1, id) = {"SortFiles", [this, key = key](TAction*) { SortFiles(key); }};
    Command(1, 2508) = {"ReverseFileOrder", [this](TAction*) { ReverseFileOrder(); }};
    Command(1, 2511) = {"SelectAllFiles", [this](TAction*) { SelectAllFiles(); }};
    Command(1, 2570) = {"SelectAllFileView", [this](TAction*) { SelectAllFiles(); }};
    Command(1, 2571) = {"PreviewSelection", [this](TAction*) { PreviewSelection(); }};
    Command(4, 14002) = {"ToggleFileTree", [this](TAction*) { ToggleFolderTree(); }};
    Command(4, 14005) = {"ToggleFileListTable", [this](TAction*) { ToggleFileListTable(); }};
    Command(4, 14007) = {"FullScreenFileList", [this](TAction*) { ShowFullScreenFileView(); }};
}

// ---- state ----

bool TMainFrame::IsTimelineMode()
{
    return State.ViewMode == 1 || GetKovProgram()->TimelineLayout;
}

// The cheap part of UpdateSlideState, made from counts and flags alone. It leaves
// CurrentSlideIsVideo and SelectedSlidesHaveMainFile as they were, so code that changes a slide's
// file or depends on those two must call UpdateSlideState.
void TMainFrame::UpdateSlideCounts()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    State.SlideCount = slides ? slides->GetCount() : 0;
    State.SelectedSlides = slides ? slides->GetSelectedCount() : 0;
    State.HasCurrentSlide = slides && slides->GetCurrentIndex() >= 0;
    TAbstractKovUndo* undo = FProject ? FProject->Undo : nullptr;
    State.CanUndo = undo && undo->CanUndo();
    State.CanRedo = undo && undo->CanRedo();
}

void TMainFrame::UpdateSlideState()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    TMainWindowState& s = State;
    s.SlideCount = slides ? slides->GetCount() : 0;
    s.SelectedSlides = slides ? slides->GetSelectedCount() : 0;
    const int32_t current = slides ? slides->GetCurrentIndex() : -1;
    s.HasCurrentSlide = current >= 0;
    TSlide* slide = current >= 0 ? slides->GetItem(current) : nullptr;
    s.CurrentSlideIsVideo = slide && IsVideoOrAnimation(slide->GetMainFileName());
    // True only when something is selected and every selected slide has a main file. With three
    // slides selected and one of them blank, the loop stops at the blank one and the result is
    // false. With no selection the loop does not run and the result is false too.
    bool haveFiles = s.SelectedSlides > 0;
    for (int32_t i = 0; slides && haveFiles && i < s.SlideCount; ++i)
        if (slides->GetItem(i)->IsSelected() && slides->GetItem(i)->GetMainFileName().empty())
            haveFiles = false;
    s.SelectedSlidesHaveMainFile = haveFiles;
    TAbstractKovUndo* undo = FProject ? FProject->Undo : nullptr;
    s.CanUndo = undo && undo->CanUndo();
    s.CanRedo = undo && undo->CanRedo();
}

void TMainFrame::StoreViewSelection()
{
    TKovSlideView* view = SlidePanel ? SlidePanel->SlideView : nullptr;
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    // The view must show this very project with the same number of slides. While a project is
    // being swapped or slides are being added the two can differ, and storing the view's selection
    // then would mark the wrong slides.
    if (!view || !slides || view->GetProject() != FProject.Get() ||
        view->ItemCount() != slides->GetCount() || slides->GetCount() == 0)
        return;
    view->StoreSelection();
    const int32_t focused = view->GetFocusedIndex();
    if (focused >= 0 && focused < slides->GetCount() && focused != slides->GetCurrentIndex()) {
        // The count is up only while the current index follows the view's own focus, marking the
        // change as one the view itself caused. It has to come down again on every way out. The
        // false sets the index without selecting, so a selection of several slides survives a move
        // of the focus.
        ++view->OwnChangeDepth;
        slides->SetCurrentIndex(focused, false);
        --view->OwnChangeDepth;
    }
    UpdateSlideState();
}

// The state record is refreshed before the texts are written. showCurrent changes only the note
// that is left, not what is shown.
void TMainFrame::UpdateSlideInfo(bool showCurrent)
{
    UpdateSlideState();
    WriteSlideInfo();
    Note(showCurrent ? "SlideInfo:current" : "SlideInfo");
}

// ---- adding files ----

bool TMainFrame::AddFilesAsSlides(int32_t index, int32_t position,
                                  const std::vector<UnicodeString>& files)
{
    if (files.empty() || !FProject || !FProject->Slides)
        return false;
    TSlides* slides = FProject->Slides;
    // position counts only when index is -1; otherwise index is a time on the timeline. Values
    // outside the list are pulled in: with 4 slides, -2 becomes 0 and 9 becomes 4.
    position = std::clamp(position, 0, slides->GetCount());
    std::vector<UnicodeString> sounds, refused;
    std::vector<TSlide*> made;
    for (const UnicodeString& file : files) {
        // The name is checked before the kind of file, so a sound with a control character in its
        // name is refused as well and does not reach the soundtrack.
        if (!NameFitsProject(file)) {
            refused.push_back(file);
            continue;
        }
        if (IsAudioFile(file)) {
            sounds.push_back(file);
            continue;
        }
        // Folders and files that cannot be found are left out silently. They are not listed in the
        // message about refused names.
        if (PathIsFolderOrUnreadable(file))
            continue;
        auto* slide = new TSlide(FProject.Get(), true);
        slide->SetSlideID(BaseNameOf(file));
        slide->SetSelected(true);
        // The clip's length must be set before CreateMainObject, which is given the slide's
        // duration for the new object. A length of 0 leaves the new slide's default duration in
        // place.
        if (IsVideoOrAnimation(file)) {
            if (const int32_t length = ClipLength(this, file); length > 0) {
                slide->SetDuration(length);
                slide->SetFullTimeMeta(length);
            }
        }
        UnicodeString name;
        CreateMainObject(name, slide->GetRootContainer(), file, true, slide->GetDuration());
        made.push_back(slide);
    }
    // The slides go in with one call, so adding twenty files makes one insertion and one undo
    // state. When the input held only sounds, folders or refused names, the list is not touched
    // and no state is saved.
    if (!made.empty()) {
        if (index == -1)
            slides->InsertSlides(made, position, true, true);
        else
            slides->InsertSlidesAtTime(made, index);
    }
    if (!refused.empty()) {
        Note("FilesRefused:" + std::to_string(refused.size()));
        UnicodeString text = SlideMsg(u"FileNameNotStored",
                                      u"These files were not added: a project cannot store a "
                                      u"file name with line breaks or control characters.");
        for (const UnicodeString& f : refused) {
            UnicodeString shown = f;
            // Control characters are shown as question marks because the message uses a carriage
            // return to separate names. A name with a line break between "a" and "b.jpg" shows as
            // "a?b.jpg" on one line.
            for (char16_t& c : shown)
                if (c < 0x20 || c == 0x7F)
                    c = u'?';
            text += u"\r" + shown;
        }
        // The lambda holds its own copy of the text, since the posted call runs after this method
        // has returned. With Dialogs.Box set the message is shown at once, otherwise it waits
        // until the command has ended.
        auto show = [this, text] {
            ProjectBox("FileNameNotStored", text, GetKovProgram()->ProductTitle, kSlidesIconInfo,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
        };
        if (Dialogs.Box)
            show();
        else
            PostCommand(show);
    }
    if (!sounds.empty()) {
        Note("SoundtrackFiles:" + std::to_string(sounds.size()));
        // Music goes to the soundtrack: the project options open on their Music tab with the
        // files added (once the command that added them has ended).
        if (SlideHooks.SoundtrackFiles)
            SlideHooks.SoundtrackFiles(sounds);
        else
            PostCommand([this, sounds] { ShowProjectOptionsForAudio(sounds); });
    }
    if (SlidePanel && SlidePanel->SlideView)
        SlidePanel->SlideView->SetFocus();
    // True means that the files were accepted for handling, not that slides were made. It is also
    // returned when the input held only sounds or refused names.
    return true;
}

void TMainFrame::AddFileItems(TFrameFileListView* list, int32_t index, int32_t position,
                              bool selectAll)
{
    if (!list)
        return;
    std::vector<UnicodeString> files;
    // selectAll marks folders in the list as selected too, but only files are collected. A folder
    // therefore never becomes a slide and its contents are not added.
    for (TFrameFileListView::TItem& item : list->Items) {
        if (selectAll)
            item.Selected = true;
        if (item.Selected && !item.IsFolder)
            files.push_back(item.Path);
    }
    AddFilesAsSlides(index, position, files);
}

void TMainFrame::AddSelectedFiles()
{
    // The position is the end of the list as last recorded in State. Should that count be out of
    // date, AddFilesAsSlides pulls it into range.
    AddFileItems(GetActiveFileList(), -1, State.SlideCount, false);
}

// Appends to the list without clearing it first, so the caller passes an empty one unless it wants
// to collect from several sources.
void TMainFrame::CollectSelectedFolders(std::vector<UnicodeString>& list)
{
    if (TFrameFileListView* files = GetActiveFileList())
        for (const TFrameFileListView::TItem& item : files->Items)
            if (item.Selected && item.IsFolder)
                list.push_back(item.Path);
}

// Adds the file's object and then applies the project's defaults to the slide. name comes back
// empty when no object could be made; the defaults are applied in that case too.
void TMainFrame::CreateMainObject(UnicodeString& name, TIniObject* root, const UnicodeString& file,
                                  bool asNew, int32_t duration)
{
    (void)asNew;  // a new object is numbered as the slide's main picture either way
    UnicodeString guid;
    TIniObject* obj = AddMediaObjectToSlide(guid, root, file, duration);
    name = obj ? obj->GetName() : UnicodeString();
    ApplyObjectDefaults(root);
}

void TMainFrame::ApplyObjectDefaults(TIniObject* root)
{
    if (!FProject || !root)
        return;
    // Mode 0 leaves the fit as the new object has it. The scale below acts only under 100 percent:
    // 80 is written to the key points, while 100 and above change nothing.
    if (const int32_t mode = ReadDoc(FProject.Get(), DocKey::NewSlideFit); mode != 0)
        SetMainObjectFitMode(root, mode);
    if (const int32_t scale = ReadDoc(FProject.Get(), DocKey::NewSlideScale); scale < 100)
        SetKeyPointScale(root, scale);
    if (ReadDoc(FProject.Get(), DocKey::GlobalShadowEnable))
        ApplyGlobalShadow(root, TIniFile::FindSection(FProject->Document(), u"Main"));
    // One comment line for each line of the default text.
    const std::vector<UnicodeString> lines = ReadDefaultCommentLines(FProject.Get());
    if (lines.empty())
        return;
    SetComment(root, lines, false, FProject.Get());
}

// ---- blank slides and replacing ----

void TMainFrame::InsertBlankSlide(bool commit)
{
    if (!FProject || !FProject->Slides)
        return;
    TSlides* slides = FProject->Slides;
    auto* slide = new TSlide(FProject.Get(), true);
    slide->SetSlideID(SlideMsg(u"BlankSlide", u"Blank slide"));
    slide->SetSelected(true);
    if (commit) {
        // A slide made from a stored default brings object ids and a linked sound of its own:
        // the new slide gets fresh ones.
        slide->SetLinkedAudio({});
    }
    const int32_t count = slides->GetCount();
    // On a timeline the slide goes to the cursor. If the last slide starts at 10000 ms and the
    // cursor is at 12000, the slide is appended; with the cursor at 10000 or 4000 it is inserted
    // at that time. An empty list also takes the insertion by time.
    if (IsTimelineMode()) {
        const int32_t cursor = slides->GetCurrentTime();
        if (count > 0 && slides->GetItem(count - 1)->GetStartTime() < cursor)
            slides->InsertSlides({slide}, count, true, commit);
        else
            slides->InsertSlidesAtTime({slide}, cursor);
        return;
    }
    const int32_t current = slides->GetCurrentIndex();
    // Without a timeline, a single selected slide gives the place: with 5 slides and slide 2 alone
    // selected, the blank slide takes index 2. With none or several selected there is no clear
    // place, and it goes to the end at 5.
    const int32_t at = slides->GetSelectedCount() == 1 && current >= 0 ? current : count;
    slides->InsertSlides({slide}, at, true, commit);
}

void TMainFrame::ReplaceSlideFile()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || slides->GetSelectedCount() != 1)
        return;
    const int32_t index = slides->GetCurrentIndex();
    // The file is replaced on the current slide, so the one selected slide must also be the
    // current one. Otherwise the command would change a slide the user has not selected.
    if (index < 0 || !slides->GetItem(index)->IsSelected())
        return;
    TRef<TFrameFormOpenDialog> d = NewOpenDialog(FormServices);
    const TDialogFilterKind kinds[] = {dfImagesAndVideo, dfImages, dfVideo};
    d->Filter = BuildDialogFilter(kinds);
    d->FilterIndex = 1;
    d->FileName = slides->GetItem(index)->GetMainFileName();
    d->InitialDir = ExtractFilePath(d->FileName, true);
    if (!d->Execute() || !FileExists(d->FileName))
        return;
    // The slide is changed first, then marked, then saved. The undo state takes in what is marked
    // at that moment, so saving earlier would keep the old picture.
    SetSlideFile(index, d->FileName);
    if (FProject->Undo) {
        FProject->Undo->MarkSlideChanged(index);
        FProject->Undo->SaveState();
    }
    UpdateSlideInfo(false);
    MarkModified();
}

void TMainFrame::SetSlideFile(int32_t index, const UnicodeString& file)
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || index < 0 || index >= slides->GetCount())
        return;
    UnicodeString newFile = file;
    // Takes off at most one quote at each end, as in a pasted path. Each end is checked by itself
    // and the empty test is repeated, because a name that is just one quote is empty after the
    // first step.
    if (!newFile.empty() && newFile.front() == u'"')
        newFile.erase(0, 1);
    if (!newFile.empty() && newFile.back() == u'"')
        newFile.pop_back();
    if (!NameFitsProject(newFile)) {
        Note("FilesRefused:1");
        return;
    }
    TSlide* slide = slides->GetItem(index);
    // The old name must be read before the replacement. It is needed to drop the old file's mark,
    // and ReplaceMainObject compares durations and the title with it.
    const UnicodeString oldFile = slide->GetMainFileName();
    RemoveFileMark(oldFile);
    AddFileMark(newFile);
    ReplaceMainObject(index, newFile, oldFile);
    if (slides->GetSelectedCount() == 1 && slide->IsSelected())
        UpdateSlideInfo(false);
}

void TMainFrame::ReplaceMainObject(int32_t index, const UnicodeString& newFile,
                                   const UnicodeString& oldFile)
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    // Callers must have checked the index, as SetSlideFile does. Here an index outside the list is
    // a programming error, not input to be skipped.
    KOV_ASSERT_MSG(slides && index >= 0 && index < slides->GetCount(),
                   "UnitMainSlides: ReplaceMainObject outside the slide list");
    TSlide* slide = slides->GetItem(index);
    const UnicodeString blankName = SlideMsg(u"BlankSlide", u"Blank slide");
    // When the new file does not exist, only the title changes to the blank slide's name. The
    // duration and the objects on the slide are not touched.
    if (!FileExists(newFile)) {
        slide->SetSlideID(blankName);
        return;
    }
    const bool oldExists = !oldFile.empty() && FileExists(oldFile);
    if (IsVideoOrAnimation(newFile)) {
        const int32_t length = ClipLength(this, newFile);
        // The duration follows the new clip only if it still matched the old one, so a length set
        // by hand stays. With the full duration kept, the next slide's effect time is taken off: a
        // new clip of 12000 ms and an effect of 2000 give 10000, and the result never falls below
        // 0.
        if (IsVideoOrAnimation(oldFile)) {
            const int32_t oldLength = ClipLength(this, oldFile);
            if (slide->GetKeepFullDuration()) {
                if (slide->GetFullDuration() == oldLength)
                    slide->SetDuration(
                        std::max(0, length - slides->GetEffectTime(index + 1, false)));
            } else if (slide->GetDuration() == oldLength) {
                slide->SetDuration(length);
            }
        } else if (length > 0) {
            slide->SetDuration(length);
        }
    }
    TIniObject* root = slide->GetRootContainer();
    TIniSection* clips = FProject->GetTracks(true);
    UnicodeString guid;
    // The picture is exchanged in place first, which keeps the slide's existing object. Only when
    // that fails is a new main object added, and it gets the duration settled above, so this step
    // must come after the length rules.
    if (!ReplaceMainPictureAny(root, clips, newFile, u"", guid, 0)) {
        UnicodeString name;
        CreateMainObject(name, root, newFile, false, slide->GetDuration());
    }
    // The title changes only if it was automatic. A slide titled "sea" from sea.jpg becomes "hill"
    // when hill.jpg replaces it, while "Our holiday" stays. A slide with the blank name is renamed
    // as well, provided its old file is empty or no longer exists.
    const UnicodeString id = slide->GetSlideID();
    if ((!oldFile.empty() && id == BaseNameOf(oldFile)) || (!oldExists && id == blankName))
        slide->SetSlideID(BaseNameOf(newFile));
}

// ---- options, rotation, order ----

void TMainFrame::SlideOptionsCommand()
{
    // When RunWhenPreviewIdle returns true it has taken the command over and this call ends. The
    // lambda starts the command again from the top, so all conditions are tested anew at that
    // time.
    if (RunWhenPreviewIdle([this] { SlideOptionsCommand(); }, false))
        return;
    ShowSlideOptions(true);
}

void TMainFrame::EditSlideEffect()
{
    const int32_t remembered = SlideOptionsTab;
    SlideOptionsTab = 2;
    // The tab chosen before is put back on both ways out, also when the dialog throws. Without the
    // catch, a failure would leave the effect tab remembered as the user's choice.
    try {
        SlideOptionsCommand();
    } catch (...) {
        SlideOptionsTab = remembered;
        throw;
    }
    SlideOptionsTab = remembered;
}

bool TMainFrame::ShowSlideOptions(bool forSelection)
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || (forSelection && slides->GetSelectedCount() == 0))
        return false;
    Note("SlideOptionsTab:" + std::to_string(SlideOptionsTab));
    // Both values are taken before the dialog opens, since it may move the current slide and save
    // states of its own. The state is -1 without an undo list, and then a cancelled dialog has
    // nothing to go back to.
    const int32_t current = slides->GetCurrentIndex();
    const int32_t state = FProject->Undo ? FProject->Undo->GetCurrentState() : -1;
    bool confirmed = false;
    if (SlideHooks.SlideOptions)
        confirmed = SlideHooks.SlideOptions(forSelection);
    else
        NotAvailable("SlideOptions");
    if (!confirmed) {
        // Whatever the dialog changed while it was open goes back.
        if (FProject->Undo && state >= 0) {
            FProject->Undo->GoToState(state);
            SettleRecoveryCopy();
        }
        return false;
    }
    // Returns to the slide that was current before the dialog, but only with a single slide
    // selected and the index still inside the list. With several selected, setting the current
    // slide with selection would lose the group.
    if (forSelection && slides->GetSelectedCount() == 1 && current >= 0 &&
        current < slides->GetCount() && slides->GetCurrentIndex() != current)
        slides->SetCurrentIndex(current, true);
    return true;
}

void TMainFrame::RotateSlidePictures(int32_t direction)
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || slides->GetCount() == 0 || slides->GetSelectedCount() == 0)
        return;
    std::vector<UnicodeString> changed;
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
        TSlide* slide = slides->GetItem(i);
        if (!slide->IsSelected())
            continue;
        const UnicodeString file = slide->GetMainFileName();
        if (file.empty() || !FileExists(file))
            continue;
        if (std::find(changed.begin(), changed.end(), file) == changed.end())
            changed.push_back(file);  // two slides of one picture turn it once
    }
    if (changed.empty() || !RotatePictures(changed, direction))
        return;
    // The file list's selection is replaced, not extended: the turned pictures are selected and
    // all other items are deselected.
    if (TFrameFileListView* list = GetActiveFileList())
        for (TFrameFileListView::TItem& item : list->Items)
            item.Selected =
                std::find(changed.begin(), changed.end(), item.Path) != changed.end();
    Note("Rotated:" + std::to_string(changed.size()));
}

bool TMainFrame::RotatePictures(const std::vector<UnicodeString>& files, int32_t direction)
{
    // The turn is written beside the picture: none at all when one of them is the program's.
    if (files.empty() || RefuseProgramFiles(files))
        return false;
    TRotationStep step;
    for (const UnicodeString& file : files) {
        // The old entry has to be read before the new turn is written, as it is what a failure
        // here or a later undo puts back.
        TFolderRotationEntry before = ReadFolderRotationEntry(file);
        int32_t angle = 1;
        const int32_t code = TurnOrientationCode(GetImageOrientation(file, angle), direction);
        if (!WriteFolderRotation(file, code)) {
            // All or nothing: the turns already written go back.
            for (auto it = step.Before.rbegin(); it != step.Before.rend(); ++it)
                RestoreFolderRotation(*it);
            ProjectBox("FolderNotWritable",
                       GetLangText(u"Messages", u"FolderIsReadOnly",
                                   u"The folder cannot be written to:") +
                           u"\r" + ExtractFilePath(file, false),
                       GetKovProgram()->ProductTitle, kSlidesIconError,
                       {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
            return false;
        }
        step.Before.push_back(std::move(before));
        step.After.emplace_back(file, code);
    }
    if (FProject && FProject->Undo) {
        FProject->Undo->SaveState();  // drops the turns above it (RotationsSaved)
        // The step is stamped with the number of the state just saved and stored only afterwards.
        // Stored before the save, it could be among the steps RotationsSaved removes. Without an
        // undo list the turn stays on disk but is not recorded.
        step.State = FProject->Undo->GetCurrentState();
        if (step.State >= 0)
            RotationSteps.push_back(std::move(step));
    }
    if (SlidePanel && SlidePanel->SlideView)
        SlidePanel->SlideView->RequestThumbnails(true);
    return true;
}

// Saving a state replaces whatever could be redone from there on. With steps at states 3 and 5,
// saving state 4 removes the step at 5, and the step at 3 remains.
void TMainFrame::RotationsSaved(int32_t state)
{
    std::erase_if(RotationSteps, [state](const TRotationStep& s) { return s.State >= state; });
}

// Brings the pictures in line with the undo state just reached. A step belongs to the state that
// holds its turn: with steps at 3 and 5, going to state 4 takes back the one at 5, and returning
// to 5 writes it again. Applied keeps a step from being taken back or written twice.
void TMainFrame::RotationsRestored(int32_t state)
{
    bool turned = false;
    // Taking back runs from the newest step to the oldest, and the loop below writes from the
    // oldest to the newest. A picture turned in several steps ends right only in these orders.
    for (auto it = RotationSteps.rbegin(); it != RotationSteps.rend(); ++it)
        if (it->State > state && it->Applied) {
            for (auto e = it->Before.rbegin(); e != it->Before.rend(); ++e)
                RestoreFolderRotation(*e);
            it->Applied = false;
            turned = true;
        }
    for (TRotationStep& s : RotationSteps)
        if (s.State <= state && !s.Applied) {
            for (const auto& [file, code] : s.After)
                WriteFolderRotation(file, code);
            s.Applied = true;
            turned = true;
        }
    if (turned) {
        Note("RotationsRestored:" + std::to_string(state));
        if (SlidePanel && SlidePanel->SlideView)
            SlidePanel->SlideView->RequestThumbnails(true);
    }
}

void TMainFrame::ShuffleSlides()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || IsTimelineMode() || slides->GetCount() < 2)
        return;
    slides->ShuffleSelected();
    // The flags are copied after the shuffle, so they match the new order. Making the first
    // selected slide current with selection can drop the others, and the loop below puts the whole
    // group back.
    std::vector<bool> selected;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        selected.push_back(slides->GetItem(i)->IsSelected());
    const int32_t first = slides->GetFirstSelected();
    if (first >= 0)
        slides->SetCurrentIndex(first, true);
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        slides->GetItem(i)->SetSelected(selected[size_t(i)]);
    if (FProject->Undo) {
        FProject->Undo->MarkAllSlidesChanged();
        FProject->Undo->SaveState();
    }
    UpdateSlideState();
    MarkModified();
}

// ---- deleting, clearing, clipboard ----

void TMainFrame::DeleteSlides()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides)
        return;
    // The preview is paused before slides are removed, as in ClearSlides, so that it does not play
    // on a list that is being changed.
    PauseEmbeddedPreview();
    // False means that nothing was deleted, and then no empty undo step is saved. Marking the
    // project as modified is left to SlidesDeleted, which runs through the list's own event.
    if (!slides->DeleteSelected(IsTimelineMode(), true))
        return;
    if (FProject->Undo)
        FProject->Undo->SaveState();
    UpdateSlideInfo(true);
}

void TMainFrame::ClearSlides()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || slides->GetCount() == 0)
        return;
    PauseEmbeddedPreview();
    const int32_t answer =
        ProjectBox("ClearImageList",
                   SlideMsg(u"ClearImageList", u"Remove all slides from the project?"),
                   SlideMsg(u"Caption_Confirm", u"Confirm"), kSlidesIconQuestion,
                   {GetLangText(u"Common", u"BtnOK", u"OK"),
                    GetLangText(u"Common", u"BtnCancel", u"Cancel")},
                   0, 1);
    // The answer is the index of the button: 0 is OK, and anything else, such as 1 for Cancel,
    // leaves the slides alone.
    if (answer != 0)
        return;
    slides->Clear(true, false);
    ClearFileMarks();
    if (FProject->Undo)
        FProject->Undo->SaveState();
    UpdateSlideInfo(false);
    MarkModified();
}

void TMainFrame::CopySelectedSlides()
{
    if (!FProject || !FProject->Slides || FProject->Slides->GetSelectedCount() == 0)
        return;
    if (CopySlides(FProject.Get(), nullptr))
        Note("SlidesCopied:" + std::to_string(FProject->Slides->GetSelectedCount()));
    ClipboardChanged();
}

void TMainFrame::PasteClipboardSlides()
{
    if (!FProject || !FProject->Slides)
        return;
    // Pasted slides bring their sounds into the soundtrack ("Main"), their clips ("Tracks") and
    // their transitions: the state the paste leaves holds those sections too, so that one
    // undo takes all of it back.
    if (FProject->Undo) {
        // These marks must come before PasteSlides. Inserting with commit saves the undo state
        // inside SlidesInserted, so marks set after the paste could miss that state.
        FProject->Undo->MarkOptionsChanged();
        FProject->Undo->MarkSectionChanged(u"Tracks");
    }
    if (!PasteSlides(FProject.Get()))
        Note("PasteRefused");
}

void TMainFrame::UnlinkSlideAudio()
{
    if (!FProject || !FProject->Slides || FProject->Slides->GetSelectedCount() == 0)
        return;
    FProject->Slides->UnlinkSelectedSounds();
    if (FProject->Undo) {
        FProject->Undo->MarkOptionsChanged();
        FProject->Undo->SaveState();
    }
}

UnicodeString TMainFrame::CurrentSlideFile()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    // Without a selected slide there is no file to report, even if the list has a current index.
    if (!slides || slides->GetCount() == 0 || slides->GetSelectedCount() == 0)
        return {};
    TSlide* slide = slides->GetItem(slides->GetCurrentIndex());
    const UnicodeString stored = slide ? slide->GetMainFileName() : UnicodeString();
    if (stored.empty())
        return {};
    // The stored path may be out of date when the project was moved with its pictures, so it is
    // resolved against the project file's own place. The result can still be missing on disk,
    // which is why ShowSlideFileInfo tests it again.
    return ResolveMovedFile(stored, FProject->FileName, false);
}

void TMainFrame::ShowSlideFileInfo()
{
    const UnicodeString file = CurrentSlideFile();
    if (file.empty() || !FileExists(file))
        return;
    // Video is tested first, so a file that both tests accept counts as video. Anything that is
    // neither is described as a picture, kind 0.
    const int32_t kind = IsVideoFile(file) ? 1 : IsAudioFile(file) ? 2 : 0;
    Note("FileInfo:" + std::to_string(kind) + ":" + UnicodeToUTF8(ExtractFileName(file)));
    if (SlideHooks.FileInfo)
        SlideHooks.FileInfo(file, kind);
    else
        NotAvailable("FileInfo");
}

// ---- undo ----

void TMainFrame::Undo()
{
    PauseEmbeddedPreview();
    if (FProject && FProject->Undo && FProject->Undo->CanUndo())
        FProject->Undo->Undo();
    // These three calls run even if there was nothing to undo, so the buttons and the recovery
    // copy match the project in either case. Redo keeps the same order.
    UpdateSlideState();
    UndoStepped();
    SettleRecoveryCopy();
}

void TMainFrame::Redo()
{
    PauseEmbeddedPreview();
    if (FProject && FProject->Undo && FProject->Undo->CanRedo())
        FProject->Undo->Redo();
    UpdateSlideState();
    UndoStepped();
    SettleRecoveryCopy();
}

void TMainFrame::UndoChanged()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (TKOVFileViewManager* marks = FileViewManager()) {
        // An undo step can change the slides without going through the insert and delete handlers,
        // so the marks are rebuilt from the list instead of adjusted. A file used by several
        // slides is added once. Without a slide list the marks just end up empty.
        marks->BeginUpdate();
        marks->Clear();
        for (int32_t i = 0; slides && i < slides->GetCount(); ++i) {
            const UnicodeString file = slides->GetItem(i)->GetMainFileName();
            if (!file.empty() && !marks->IsUsed(file))
                marks->AddFile(file);
        }
        marks->EndUpdate();
    }
    UpdateSlideState();
    if (slides && slides->GetCount() > 0)
        Note("SlideInfo:current");
}

// ---- the slide list's events ----

void TMainFrame::SlidesCleared()
{
    ClearFileMarks();
    UpdateSlideState();
    MarkModified();
}

// Runs before the slide leaves the list, while its file name can still be read. In SlidesDeleted,
// called afterwards, the slide is already gone.
void TMainFrame::SlideDeleting(int32_t index)
{
    TSlide* slide = FProject && FProject->Slides ? FProject->Slides->GetItem(index) : nullptr;
    if (slide)
        RemoveFileMark(slide->GetMainFileName());
}

void TMainFrame::SlidesDeleted()
{
    TSlides* slides = FProject->Slides;
    // Setting the same index again, this time with selection, leaves a slide selected after the
    // deletion. An emptied list has no slide to select and skips this.
    if (slides->GetCount() > 0)
        slides->SetCurrentIndex(slides->GetCurrentIndex(), true);
    MarkModified();
    UpdateSlideState();
}

void TMainFrame::SlidesInserted(int32_t index, bool commit)
{
    TSlides* slides = FProject->Slides;
    // The slide at index becomes current and the selection stays as the list made it: the
    // current index is set without selecting, so a paste of many slides fires no change of
    // selection for each of them.
    std::vector<bool> selected;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        selected.push_back(slides->GetItem(i)->IsSelected());
    slides->SetCurrentIndex(index, false);
    TKOVFileViewManager* marks = FileViewManager();
    if (marks)
        marks->BeginUpdate();
    bool music = false;
    // The inserted slides are recognised by being selected, as AddFilesAsSlides and
    // InsertBlankSlide make them. Linked music is looked for on every slide, but file marks and
    // undo marks are set for selected ones only.
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
        TSlide* slide = slides->GetItem(i);
        // Sound that came with the slides and was not merged yet joins the soundtrack.
        if (TIniObject* fragment = slide->LinkedMusic) {
            TIniObject* target = FProject->GetMusicObject();
            // Takes the first object again and again, so it relies on Add moving the object out of
            // the fragment. A negative result stops the loop, which would otherwise meet the same
            // object for ever.
            while (TIniObject* t = fragment->GetFirstObject())
                if (target->Add(t) < 0)
                    break;
            Free(fragment);
            // The fragment was freed with whatever was left in it. The pointer must be cleared, or
            // the next insertion would merge and free it a second time.
            slide->LinkedMusic = nullptr;
            music = true;
        }
        slide->SetSelected(selected[size_t(i)]);
        if (!selected[size_t(i)])
            continue;
        if (marks) {
            const UnicodeString file = slide->GetMainFileName();
            if (!file.empty())
                marks->AddFile(file);
        }
        if (FProject->Undo)
            FProject->Undo->MarkSlideChanged(i);
    }
    if (marks)
        marks->EndUpdate();
    // The soundtrack lies outside the slides' own sections, so it needs its own mark, set before
    // the save below. Otherwise undo would remove the slides and leave their music.
    if (music && FProject->Undo)
        FProject->Undo->MarkOptionsChanged();
    // Without commit neither an undo state is saved nor the project marked as modified. The slides
    // are already marked as changed, so the caller that finishes the work can save them together
    // with its other changes as one step.
    if (commit) {
        if (FProject->Undo)
            FProject->Undo->SaveState();
        MarkModified();
        UpdateSlideInfo(false);
    } else {
        UpdateSlideState();
    }
}

}  // namespace kov
