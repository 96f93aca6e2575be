// UnitMainFileView - the main window's side of the file list: the selection in the status bar,
// adding files as slides, the marks of files the project uses, rotating and renaming files,
// showing a file in its folder, the two menus, the folder tree switch and the text comment of
// the selected slides.
//
// The desktop's file manager shows a file's folder (xdg-open, started without a shell, so no
// file name is ever read as shell text). There are no shell context menus here: the file
// list's shell entry leaves the popup, and the folder tree's menu holds its own two entries.
// Main thread.
#include "UnitMain.h"
#include "qxKovTimeText.h"
#include "KovLangTexts.h"
#include "KovPreviewSources.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovProjectUtils.h"
#include "KovSlideInfo.h"
#include "ProgramTypes.h"
#include "RotationsLib2.h"
#include "GetImageSizeThread.h"
#include "TextCommentsUtils.h"
#include "UnitMainToolbars.h"
#include "qxActions.h"
#include "qxControlsCommon.h"
#include "qxFileExts.h"
#include "qxFormServices.h"
#include "qxFrameDialogs.h"
#include "qxIniUndo.h"
#include "qxFileListPanel.h"
#include "qxFileListView3.h"
#include "qxIni.h"
#include "qxFileTreeHelper.h"
#include "qxKOVDialogTheme.h"
#include "qxFolderTree3.h"
#include "qxUserFolders.h"
#include "qxKOVSlideManager.h"
#include "qxKovSlideView.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "winShellExecUtils.h"
#include "qxSlidePanel.h"
#include "qxToolBarStore.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <sys/stat.h>

namespace kov {

namespace {

// The folder tree menu's choices go to the window's linked-root hooks.
class TFolderTreeMenuHandler : public TEventHandler {
public:
    // The handler keeps its own copy of the folder, because the choice may arrive when the string
    // of the caller that built the menu no longer exists.
    TFolderTreeMenuHandler(TMainFrame* frame, const UnicodeString& folder)
        : Frame(frame), Folder(folder)
    {
    }
    void HandleEvent(TRefObject* sender, int32_t, void*) override
    {
        // The sender must be the menu itself with a valid choice: a negative Selected means
        // nothing was picked, and an index past the end would read outside Items. The entry is
        // then told by its command text, so moving entries about does not change what they do.
        auto* menu = dynamic_cast<TMenuDesc*>(sender);
        if (!menu || !Frame || menu->Selected < 0 || menu->Selected >= menu->Count())
            return;
        const std::string& command = menu->Items[size_t(menu->Selected)].Command;
        if (command == "FolderTree_AddRoot") {
            // The chooser starts at the clicked folder and works on a copy, which the hook changes
            // in place. Nothing is added when the choice is cancelled.
            UnicodeString folder = Folder;
            bool chosen = false;
            if (Frame->SlideHooks.ChooseFolder) {
                chosen = Frame->SlideHooks.ChooseFolder(folder);
            } else {
                TRef<TFrameFormFolderDialog> d = NewFolderDialog(Frame->FormServices);
                d->Folder = Folder;
                chosen = d->Execute();
                folder = d->Folder;
            }
            if (chosen)
                Frame->AddLinkedRoot(folder);
        } else if (command == "FolderTree_DeleteRoot" && !Folder.empty()) {
            Frame->RemoveLinkedRoot(Folder);
        }
    }
    TMainFrame* Frame;
    UnicodeString Folder;
};

// Folders are compared without their trailing separator, so "/data/Photos" and "/data/Photos/"
// count as the same root. The root lists store the form with the separator, while callers may pass
// either.
bool SameFolder(const UnicodeString& a, const UnicodeString& b)
{
    return ExcludeTrailingBackslash(a) == ExcludeTrailingBackslash(b);
}

}  // namespace

TFrameFileListView* TMainFrame::GetActiveFileList() { return FileList.Get(); }

void TMainFrame::BuildFileList()
{
    // FilePanel is set further down, so a second call stops here instead of building another
    // browser over the first.
    if (!MiddlePanel || !MiddlePanel->FileBrowser || FilePanel)
        return;
    FileModel = New<TFileListModel>();
    // The pool has to exist before the browser, whose constructor takes it, so the callback cannot
    // capture the list. It looks FilePanel up on each delivery and drops the results when there is
    // none.
    FilePool = New<qxThreadImageLoader3::TImageTaskPoolEx>(
        [this](int32_t, qxThreadImageLoader3::TResultList& results) {
            if (FilePanel)
                FilePanel->TakeResults(results);
        });
    // The browser: the folder tree, a splitter and the list, filling the browser's area.
    FileBrowserPanel = HandToParent(
        new TFrameFileTreeHelper(MiddlePanel->FileBrowser->CreateChildFrame(), FileModel.Get(),
                                 FilePool.Get()),
        u"FileBrowserPanel");
    FileBrowserPanel->FillParent();
    FileBrowserPanel->GetEvents()->Add(fcDestroy, this);
    FileBrowserPanel->FolderTree->OnTranslate = [](const UnicodeString& section,
                                                   const UnicodeString& key,
                                                   const UnicodeString& def) {
        return GetLangText(section, key, def);
    };
    FileBrowserPanel->SetTreeVisible(TabletMode ? ShowTreeTablet : ShowTree);
    if (TKovProgram* program = GetKovProgram()) {
        // The stored widths: the tree's, and the browser's while the tree is beside the list
        // (at most three fifths of the area, so the preview keeps its place).
        const TMainSettings& st = program->Settings;
        if (st.TreeViewWidth > 0)
            FileBrowserPanel->SetTreeWidth(st.TreeViewWidth);
        TSplitterPanel* bar = MiddlePanel->MiddleSplitter;
        // With a stored width of 900 and a middle panel 1000 wide, want is min(900, 600) = 600.
        // The splitter is moved just when it stands left of that, so a browser that is already
        // wider keeps its width.
        const int32_t want = std::min(st.FileViewAndTreeWidth, MiddlePanel->Width() * 3 / 5);
        if (FileBrowserPanel->GetTreeVisible() && bar && bar->GetPosition().X < want) {
            bar->SetPosition(want, bar->GetPosition().Y);
            MiddlePanel->LayoutChildren();
        }
    }
    // Set after the stored width has been applied above, so restoring that width does not come
    // back through OnTreeSplitterMoved and change the shown state of the tree.
    FileBrowserPanel->OnTreeWidthChanged = [this](TFrameFileTreeHelper*, int32_t width) {
        OnTreeSplitterMoved(width, true);
    };
    FileBrowserPanel->FileList->OnRenameFailed = [this](const UnicodeString& error) {
        RenameRefused(error);
    };
    // The tree's menu: add a root, or remove the selected one when the user added it.
    FileBrowserPanel->FolderTree->OnPopup = [this](TFrameFolderTree* tree, const TMouseEx*) {
        // A root the user added is a top node without a parent and with an empty Kind. For such a
        // node its Key goes to the menu and the delete entry is enabled; for other nodes the
        // selected path serves as the starting folder for adding a root.
        TFolderTreeItem* node = tree->GetSelectedNode();
        const bool userRoot = node && node->IsRoot && !node->Parent && node->Kind.empty();
        ShowFolderTreeMenu(userRoot ? node->Key : tree->GetSelectedPath(), userRoot);
    };
    // Roots linked while there was no browser were just stored by AddLinkedRoot; they enter the
    // tree here.
    for (const UnicodeString& root : LinkedRoots)
        FileBrowserPanel->AddUserRoot(ExtractFileName(ExcludeTrailingBackslash(root)), root, u"");
    FilePanel = FileBrowserPanel->FileList;
    FilePanel->SetViewMode(FileListStyle == 2 ? fvDetails : fvThumbnails);
    FilePanel->SetZoom(FileListZoom);
    FilePanel->GetEvents()->Add(fcDestroy, this);
    FilePanel->GetEvents()->Add(fcFocusChanged, this);
    FilePanel->GetEvents()->Add(kFileListZoomChanged, this);
    FileModel->OnListingMerged = [this](TFileListModel*) {
        if (FilePanel)
            FilePanel->ItemsChanged();
        MirrorFileList();
    };
    FileModel->OnFocusChanged = [this](TFileListModel*) { MirrorFileList(); };
    // The mirror must be renewed first: OnFileActivate adds slides from FileList, not from the
    // model, and would otherwise work on the selection as it was before the file was opened.
    FileModel->OnFileOpened = [this](TFileListModel*) {
        MirrorFileList();
        OnFileActivate();
    };
    ApplyFileSort();
    FilePanel->OnSelectionChanged = [this] {
        MirrorFileList();
        OnFileSelectionChanged();
    };
    // The list reports the point in screen coordinates, while ShowFileContextMenu takes it
    // relative to this window, hence the conversion.
    FilePanel->OnContextMenu = [this](int32_t, TPoint screen) {
        MirrorFileList();
        const TPoint p = ScreenToClient(screen.X, screen.Y);
        ShowFileContextMenu(p.X, p.Y);
    };
    // These hooks are filled just where they are still empty, so one set before the file list is
    // built stays in force.
    if (!SlideHooks.FullScreenFileView)
        SlideHooks.FullScreenFileView = [this] { RunFullScreenFileView(); };
    if (!SlideHooks.StartRename)
        SlideHooks.StartRename = [this](int32_t index) {
            if (FilePanel)
                FilePanel->StartRename(index);
        };
    if (!Hooks.FileViewSelection)
        Hooks.FileViewSelection = [this] {
            TFileViewPick pick;
            if (!FileModel)
                return pick;
            // Count is the number of rows in the list, not of selected ones. EditFileViewItem
            // therefore checks the size of Selected as well, and has to expect an empty Focused
            // when no row has the focus.
            pick.Count = FileModel->GetCount();
            for (int32_t i = 0; i < FileModel->GetCount(); ++i)
                if (FileModel->IsSelected(i))
                    pick.Selected.push_back(FileModel->GetItem(i)->FullPath);
            if (TFileItemData* f = FileModel->GetFocusedItem())
                pick.Focused = f->FullPath;
            return pick;
        };
    // Navigation comes last, when the callbacks are in place, so that the listing it brings finds
    // OnListingMerged set and reaches FileList and the window state.
    if (!FileListPath.empty())
        FileBrowserPanel->NavigateTo(IncludeTrailingBackslash(FileListPath));
}

// Copies a model's rows into FileList, which the file commands read. Without an argument the
// browser's model is used. The full-screen view passes its own model, so that its picks can be
// added as slides; FileListPath and the window state are then left alone, as they describe the
// browser.
void TMainFrame::MirrorFileList(TFileListModel* model)
{
    if (!model)
        model = FileModel.Get();
    if (!model || !FileList)
        return;
    if (model == FileModel.Get() && !FileModel->GetFolder().empty())
        FileListPath = FileModel->GetFolder();
    std::vector<TFrameFileListView::TItem> items;
    items.reserve(size_t(model->GetCount()));
    // Each row is copied in model order, the entry for the parent folder included. An index in
    // FileList is therefore also an index in the model, which FocusedIndex and the StartRename
    // hook rely on.
    for (int32_t i = 0; i < model->GetCount(); ++i) {
        const TFileItemData* d = model->GetItem(i);
        TFrameFileListView::TItem item;
        item.Path = d->FullPath;
        item.IsFolder = d->IsFolder;
        // The entry for the parent folder is never mirrored as selected, so commands that go by
        // the selection, such as RenameFile and RotateFiles, pass over it.
        item.Selected = d->Selected && !d->IsUpItem();
        item.Size = d->IsFolder ? -1 : d->Size;
        items.push_back(std::move(item));
    }
    FileList->SetItems(std::move(items));
    FileList->FocusedIndex = model->GetFocusedIndex();
    if (model == FileModel.Get())
        UpdateFileListState();
}

// Recomputes the file flags of the window state from the browser's model. With a video and a sound
// selected, SelectionHasVideo, SelectionHasAudioOrVideo and SelectionAllFiles are true; add a
// folder to the selection and SelectionAllFiles turns false while the other two stay.
void TMainFrame::UpdateFileListState()
{
    TMainWindowState& s = State;
    s.FileListFocused = FilePanel && FilePanel->Focused();
    s.FileItemCount = s.FileSelectedCount = 0;
    s.SelectionHasVideo = s.SelectionHasAudioOrVideo = false;
    s.SelectionAllFiles = true;
    if (!FileModel) {
        s.FileHasFocusedItem = s.FocusedItemIsFile = s.SelectionAllFiles = false;
        return;
    }
    for (int32_t i = 0; i < FileModel->GetCount(); ++i) {
        const TFileItemData* d = FileModel->GetItem(i);
        if (d->IsUpItem())
            continue;
        ++s.FileItemCount;
        if (!d->Selected)
            continue;
        ++s.FileSelectedCount;
        const bool video = !d->IsFolder && IsVideoFile(d->Name);
        s.SelectionHasVideo = s.SelectionHasVideo || video;
        s.SelectionHasAudioOrVideo =
            s.SelectionHasAudioOrVideo || video || (!d->IsFolder && IsAudioFile(d->Name));
        s.SelectionAllFiles = s.SelectionAllFiles && !d->IsFolder;
    }
    // The flag started as true and was cleared by a selected folder. With nothing selected the
    // loop never clears it, so the count has to be checked here.
    s.SelectionAllFiles = s.SelectionAllFiles && s.FileSelectedCount > 0;
    const TFileItemData* focused = FileModel->GetFocusedItem();
    s.FileHasFocusedItem = focused && !focused->IsUpItem();
    s.FocusedItemIsFile = s.FileHasFocusedItem && !focused->IsFolder;
}

void TMainFrame::SetStatusText(const std::string& id, const UnicodeString& text)
{
    // The text is stored even when the tool bar has no item of that id, so StatusTexts holds the
    // last value in either case.
    StatusTexts[id] = text;
    if (ToolEvents && ToolEvents->Store && ToolEvents->Store->FindItem(UTF8ToUnicode(id)))
        ToolEvents->Store->SetItemCaption(UTF8ToUnicode(id), text);
}

// ---- the selection ----

void TMainFrame::OnFileSelectionChanged()
{
    TFrameFileListView* list = GetActiveFileList();
    if (!list || list->SelectedCount() == 0) {
        if (MediaSizeWorker)
            MediaSizeWorker->Request({});  // an answer on its way is for nothing now
        SetStatusText("mediasize", {});
        SetStatusText("mediaduration", {});
        SetStatusText("mediafilename", {});
        SetStatusText("mediafilesize", {});
        return;
    }
    // The status describes the focused row, also when several are selected. If no valid row has
    // the focus, the previous texts stay.
    const int32_t focused = list->FocusedIndex;
    if (focused < 0 || focused >= list->ItemCount())
        return;
    const TFrameFileListView::TItem& item = list->Item(focused);
    // Without the trailing separator a folder splits like a file: "/data/Photos/" gives the name
    // "Photos" rather than an empty one.
    const UnicodeString path = ExcludeTrailingBackslash(item.Path);
    SelFolder = ExtractFilePath(path, true);
    SelName = ExtractFileName(path);
    SelIsFolder = item.IsFolder;
    SelSize = item.Size;
    // A negative size on a file means the listing did not supply one, so the disk is asked. If
    // that fails too, the value stays negative and UpdateFileStatus shows it as zero.
    if (SelSize < 0 && !SelIsFolder) {
        struct stat st{};
        if (::stat(UnicodeToUTF8(path).c_str(), &st) == 0)
            SelSize = int64_t(st.st_size);
    }
    UpdateFileStatus();
}

void TMainFrame::UpdateFileStatus()
{
    // SelFolder and SelName are joined in the same way in MediaSizeFound, which compares the
    // result with the file of the answer. Both joins must stay alike, or answers would be taken
    // for outdated ones and dropped.
    const UnicodeString path = SelFolder + SelName;
    SetStatusText("mediafilesize", SelIsFolder ? GetLangText(u"Messages", u"folder", u"Folder")
                                               : FormatByteSize(std::max<int64_t>(0, SelSize)));
    // A file's size comes later from the worker: a big picture or a video on a slow disk never
    // holds the window.
    SetStatusText("mediasize", {});
    SetStatusText("mediaduration", {});
    if (!SelIsFolder)
        AskMediaSize(path);
    SetStatusText("mediafilename", path);
}

void TMainFrame::AskMediaSize(const UnicodeString& file)
{
    // The worker is created at the first file that needs it and then kept for later requests.
    // OnResult is set before Start, so the running thread never has a result without a receiver.
    if (!MediaSizeWorker) {
        MediaSizeWorker = new TThreadImageInfo();
        MediaSizeWorker->OnResult = TImageInfoMethod(this, &TMainFrame::MediaSizeFound);
        MediaSizeWorker->Start();
    }
    MediaSizeWorker->Request(file);
}

void TMainFrame::MediaSizeFound(TThreadImageInfo*, int32_t width, int32_t height,
                                int32_t durationMs, const UnicodeString& file)
{
    // Answers arrive later, when the user may have moved on to another file or a folder. An answer
    // is shown just when its path is still the selected one.
    if (SelIsFolder || file != SelFolder + SelName)
        return;
    SetStatusText("mediasize", MediaSizeText(width, height));
    // A video's or a sound's play length; a picture has none.
    SetStatusText("mediaduration", durationMs > 0 ? FormatTimeHMS(durationMs) : UnicodeString());
}

void TMainFrame::OnFileActivate()
{
    UpdateFileStatus();
    AddFileItems(GetActiveFileList(), -1, State.SlideCount, false);
}

void TMainFrame::AddAllFiles()
{
    AddFileItems(GetActiveFileList(), -1, State.SlideCount, true);
}

// ---- menus ----

void TMainFrame::ShowFileContextMenu(int32_t x, int32_t y)
{
    TFrameFileListView* list = GetActiveFileList();
    if (!list || list->FocusedIndex < 0 || list->FocusedIndex >= list->ItemCount())
        return;
    // The menu is built anew for each click, so removing an entry below does not alter
    // FileListPopup's later menus.
    TMenuDesc* menu = BuildPopupMenu(FileListPopup);
    if (!menu)
        return;
    // No shell menus here: the entry goes, and with it a separator it would leave dangling.
    int32_t shell = -1;
    if (menu->FindCommand(u":ShellMenu", shell, false))
        menu->DeleteItem(shell, true);
    // LastMenu keeps the captions and enabled states as they are shown, after the shell entry has
    // gone, and does not depend on the menu object living on.
    LastMenu.clear();
    for (const TMenuItemDesc& item : menu->Items)
        LastMenu.push_back({item.Caption, item.Disabled == 0});
    Note("FileMenu:" + std::to_string(menu->Count()));
    // PopupMenu takes the menu over when there is a window to show it in. Without one nothing else
    // would release it, so it is freed here.
    if (FormServices)
        PopupMenu(FormServices, menu, x, y, true);
    else
        Free(menu);
}

// The caller gets the menu and has to show or free it, as ShowFolderTreeMenu does. The delete
// entry is present in both cases but disabled unless selectedIsRoot is true.
TMenuDesc* TMainFrame::BuildFolderTreeMenu(const UnicodeString& selectedFolder,
                                           bool selectedIsRoot)
{
    auto* menu = new TMenuDesc(u"");
    menu->AddItem(GetLangText(u"Main menu", u"FolderTree_AddRoot", u"Add Folder Root?"),
                  u"FolderTree_AddRoot", true);
    menu->AddItem(GetLangText(u"Main menu", u"FolderTree_DeleteRoot", u"Delete Folder Root?"),
                  u"FolderTree_DeleteRoot", selectedIsRoot);
    // One handler at a time: an older menu's subscription goes with the older handler.
    FolderMenuHandler = New<TFolderTreeMenuHandler>(this, selectedFolder);
    menu->AddClickHandler(FolderMenuHandler.Get(), false, 1);
    return menu;
}

void TMainFrame::ShowFolderTreeMenu(const UnicodeString& selectedFolder, bool selectedIsRoot)
{
    TMenuDesc* menu = BuildFolderTreeMenu(selectedFolder, selectedIsRoot);
    LastMenu.clear();
    for (const TMenuItemDesc& item : menu->Items)
        LastMenu.push_back({item.Caption, item.Disabled == 0});
    Note("FolderTreeMenu");
    if (FormServices)
        PopupMenu(FormServices, menu, Width() / 2, Height() / 2, true);
    else
        Free(menu);
}

// The result of the hook is passed on as it is. With the dialog, folder changes only after a
// confirmed choice, and a confirmed but empty folder still counts as no choice.
bool TMainFrame::ChooseExportFolder(UnicodeString& folder)
{
    if (SlideHooks.ChooseFolder)
        return SlideHooks.ChooseFolder(folder);
    TRef<TFrameFormFolderDialog> d = NewFolderDialog(FormServices);
    d->Folder = folder;
    if (!d->Execute())
        return false;
    folder = d->Folder;
    return !folder.empty();
}

void TMainFrame::AddFolderRoot()
{
    UnicodeString folder = FileListPath;
    bool chosen = false;
    if (SlideHooks.ChooseFolder) {
        chosen = SlideHooks.ChooseFolder(folder);
    } else {
        TRef<TFrameFormFolderDialog> d = NewFolderDialog(FormServices);
        d->Folder = folder;
        chosen = d->Execute();
        folder = d->Folder;
    }
    if (!chosen || folder.empty())
        return;
    // A folder that is already a root in either list is not added again. The new one goes to
    // TreeRoots, while AddLinkedRoot is the method that fills LinkedRoots and the browser's tree.
    for (const UnicodeString& root : TreeRoots)
        if (SameFolder(root, folder))
            return;
    for (const UnicodeString& root : LinkedRoots)
        if (SameFolder(root, folder))
            return;
    TreeRoots.push_back(IncludeTrailingBackslash(folder));
}

void TMainFrame::AddLinkedRoot(const UnicodeString& folder)
{
    if (folder.empty())
        return;
    for (const UnicodeString& root : LinkedRoots)
        if (SameFolder(root, folder))
            return;
    // The list stores the path with its separator, the form RemoveLinkedRoot later passes to the
    // tree. The caption is taken from the path without it: "/data/Photos/" appears as "Photos".
    LinkedRoots.push_back(IncludeTrailingBackslash(folder));
    if (FileBrowserPanel)
        FileBrowserPanel->AddUserRoot(ExtractFileName(ExcludeTrailingBackslash(folder)), folder,
                                      u"");
    Note("LinkedRootAdded");
}

void TMainFrame::RemoveLinkedRoot(const UnicodeString& folder)
{
    // remove_if just moves the kept roots to the front; the erase below cuts off the rest. When
    // nothing matches, the method ends before it touches the tree or notes a removal.
    const auto gone = std::remove_if(LinkedRoots.begin(), LinkedRoots.end(),
                                     [&](const UnicodeString& r) { return SameFolder(r, folder); });
    if (gone == LinkedRoots.end())
        return;
    LinkedRoots.erase(gone, LinkedRoots.end());
    if (FileBrowserPanel)
        FileBrowserPanel->RemoveUserRoot(IncludeTrailingBackslash(folder));
    Note("LinkedRootRemoved");
}

// ---- the tree and the list's style ----

void TMainFrame::OnTreeSplitterMoved(int32_t width, bool final)
{
    // Widths reported while the splitter is still being dragged are ignored, so the tree does not
    // come and go under the mouse.
    if (!final)
        return;
    ShowFolderTree(width >= 40);
    ShowTree = width > 40;
}

void TMainFrame::ToggleFolderTree()
{
    // A reference, so that the switch flips the flag of the current mode and leaves the other one
    // as it was. Tablet and desktop mode thus remember the tree separately.
    bool& shown = TabletMode ? ShowTreeTablet : ShowTree;
    shown = !shown;
    ShowFolderTree(shown);
}

void TMainFrame::ShowFolderTree(bool visible)
{
    State.FileTreeShown = visible;
    if (FileBrowserPanel)
        FileBrowserPanel->SetTreeVisible(visible);
    Note(visible ? "FolderTree:shown" : "FolderTree:hidden");
}

void TMainFrame::ToggleFileListTable()
{
    // FileListStyle and State.FileListTable change together: 2 goes with true and 1 with false.
    // BuildFileList reads the style to choose between details and thumbnails.
    if (State.FileListTable) {
        FileListStyle = 1;
        State.FileListTable = false;
    } else {
        FileListStyle = 2;
        State.FileListTable = true;
    }
    Note("FileListStyle:" + std::to_string(FileListStyle));
    HandleEvent(this, 8, nullptr);
}

// ---- marks ----

void TMainFrame::AddFileMark(const UnicodeString& file)
{
    if (TKOVFileViewManager* marks = FileViewManager(); marks && !file.empty())
        marks->AddFile(file);
}

void TMainFrame::RemoveFileMark(const UnicodeString& file)
{
    if (TKOVFileViewManager* marks = FileViewManager(); marks && !file.empty())
        marks->RemoveFile(file);
}

void TMainFrame::ClearFileMarks()
{
    if (TKOVFileViewManager* marks = FileViewManager()) {
        marks->BeginUpdate();
        marks->Clear();
        marks->EndUpdate();
    }
}

// ---- file commands ----

void TMainFrame::RotateFiles(int32_t direction)
{
    TFrameFileListView* list = GetActiveFileList();
    if (!list || list->SelectedCount() == 0)
        return;
    std::vector<UnicodeString> files;
    // The mirrored list can be older than the disk, so files that have gone since are left out, as
    // are folders. If none remains, nothing is rotated and nothing noted.
    for (const TFrameFileListView::TItem& item : list->Items)
        if (item.Selected && !item.IsFolder && FileExists(item.Path))
            files.push_back(item.Path);
    // The slides showing these files draw them again.
    if (files.empty() || !RotatePictures(files, direction))
        return;
    Note("FilesRotated:" + std::to_string(files.size()));
}

void TMainFrame::RenameFile()
{
    TFrameFileListView* list = FileList.Get();
    if (!list || list->SelectedCount() > 1)
        return;
    // At most one row is selected, and the focused one must be it; otherwise the focus could stand
    // on a different file than the one highlighted. The parent entry fails this test, as
    // MirrorFileList never marks it selected.
    const int32_t focused = list->FocusedIndex;
    if (focused < 0 || focused >= list->ItemCount() || !list->Item(focused).Selected)
        return;
    if (RefuseProgramFiles({list->Item(focused).Path}))
        return;
    if (SlideHooks.StartRename)
        SlideHooks.StartRename(focused);
    else
        NotAvailable("RenameFile");
}

void TMainFrame::RenameRefused(const UnicodeString& error)
{
    constexpr int32_t kIconError = 1;
    ProjectBox("RenameRefused", error, GetKovProgram()->ProductTitle, kIconError,
               {GetLangText(u"Common", u"BtnOK", u"OK")}, 0, 0);
}

void TMainFrame::ShowFileInShell()
{
    TFrameFileListView* list = GetActiveFileList();
    if (!list || list->ItemCount() == 0 || list->SelectedCount() != 1)
        return;
    const int32_t focused = list->FocusedIndex;
    if (focused < 0 || focused >= list->ItemCount())
        return;
    const UnicodeString file = ExcludeTrailingBackslash(list->Item(focused).Path);
    Note("ShowInFolder:" + UnicodeToUTF8(ExtractFileName(file)));
    if (SlideHooks.ShowInFolder) {
        SlideHooks.ShowInFolder(file);
        return;
    }
    // The file manager shows the file selected in its folder (or at least the folder).
    ShowInExplorer(file);
}

void TMainFrame::ApplyFileSort()
{
    if (!FileModel)
        return;
    // A key outside the known sort types is brought to the nearest one before the cast, so -1
    // sorts as 0 and a key past stExifDate sorts as stExifDate. State.FileSortKey itself keeps the
    // value it was given.
    const int32_t key = std::clamp(State.FileSortKey, 0, int32_t(stExifDate));
    FileModel->SetSortType(TSortType(key));
    FileModel->SetSortAscending(!State.FileSortReversed);
    if (FilePanel)
        FilePanel->ItemsChanged();
    MirrorFileList();
}

void TMainFrame::SortFiles(int32_t key)
{
    State.FileSortKey = key;
    ApplyFileSort();
}

void TMainFrame::ReverseFileOrder()
{
    State.FileSortReversed = !State.FileSortReversed;
    ApplyFileSort();
}

void TMainFrame::SelectAllFiles()
{
    if (!FileModel || FileModel->GetCount() == 0)
        return;
    // This changes the model directly, so the steps that follow a selection made in the panel are
    // done here: the rows are redrawn, then mirrored, and the status is updated from the mirror.
    FileModel->SelectAll();
    if (FilePanel)
        FilePanel->ItemsChanged();
    MirrorFileList();
    OnFileSelectionChanged();
}

bool TMainFrame::PreviewSelection()
{
    TRef<TIniFile> show;
    // The source depends on where the user is: the file list when it has the focus or fills the
    // screen, else the slides. Both ways end with a small show of its own for StartPreview, so the
    // project is not played itself.
    TFrameFileListView* list =
        State.FullScreenFileView || State.FileListFocused ? GetActiveFileList() : nullptr;
    if (list) {
        if (list->SelectedCount() != 1 || list->FocusedIndex < 0 ||
            list->FocusedIndex >= list->ItemCount())
            return false;
        const UnicodeString file = ExcludeTrailingBackslash(list->Item(list->FocusedIndex).Path);
        if (file.empty() || ExtractFileName(file) == u".." || !FileExists(file))
            return false;
        TMediaPreviewInfo info;
        if (!CreateMediaPreviewProject(file, info, !IsVideoFile(file)) || !info.Document)
            return false;
        show = info.Document;
    } else {
        TSlides* slides = FProject ? FProject->Slides : nullptr;
        if (!slides || slides->GetSelectedCount() == 0 || !FProject->Document())
            return false;
        // The current slide is previewed even when several are selected. A current index of -1
        // becomes 0; the upper bound is valid because a selected slide means there is at least
        // one.
        show = ExtractSlideProject(FProject->Document(), SlideTimesOf(FProject.Get()),
                                   std::clamp(slides->GetCurrentIndex(), 0, slides->GetCount() - 1));
        if (!show)
            return false;
        PrepareShowForPreview(show.Get(), 1);  // the slide's show has that one slide
    }
    return StartPreview(0, false, true, show.Get(), false);
}

void TMainFrame::ShowFileInfo()
{
    if (!State.FullScreenFileView && State.SlidePanelFocused) {
        ShowSlideFileInfo();
        return;
    }
    TFrameFileListView* list = GetActiveFileList();
    if (!list || list->ItemCount() == 0 || list->SelectedCount() != 1)
        return;
    const int32_t focused = list->FocusedIndex;
    if (focused < 0 || focused >= list->ItemCount())
        return;
    const UnicodeString file = list->Item(focused).Path;
    // The numbers differ from those of the outside editors: here 1 is a video and 2 a sound, while
    // EditorKindOf returns 2 for a video and 1 for a sound. The two must not be passed in place of
    // each other.
    const int32_t kind = IsVideoFile(file) ? 1 : IsAudioFile(file) ? 2 : 0;
    Note("FileInfo:" + std::to_string(kind) + ":" + UnicodeToUTF8(ExtractFileName(file)));
    if (SlideHooks.FileInfo)
        SlideHooks.FileInfo(file, kind);
    else
        NotAvailable("FileInfo");
}

void TMainFrame::ShowFullScreenFileView()
{
    // The command while the view runs (F3 in it) closes the view.
    if (FileScreenForm) {
        FileScreenForm->Close(false);
        return;
    }
    if (!SlideHooks.FullScreenFileView) {
        NotAvailable("FullScreenFileView");
        return;
    }
    // The built-in hook runs the view modally and returns after it has closed, so the flag is true
    // for just as long as the view is open. Meanwhile PreviewSelection and ShowFileInfo work on
    // the file list, whatever has the focus in the window behind.
    State.FullScreenFileView = true;
    SlideHooks.FullScreenFileView();
    State.FullScreenFileView = false;
    // The view may have added or turned files: the marks follow the slides again.
    UndoChanged();
}

// ---- text comments ----

void TMainFrame::EditSlideComment()
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || slides->GetCount() == 0 || slides->GetSelectedCount() == 0)
        return;
    bool confirmed = false;
    if (SlideHooks.TextComment)
        confirmed = SlideHooks.TextComment();
    else
        NotAvailable("TextComment");
    if (!confirmed)
        return;
    // The hook has already changed the comments by now. Each selected slide is marked first and
    // the state saved once after the loop, so the edit is one undo step however many slides it
    // covers.
    if (FProject->Undo) {
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            if (slides->GetItem(i)->IsSelected())
                FProject->Undo->MarkSlideChanged(i);
        FProject->Undo->SaveState();
    }
    MarkModified();
}

void TMainFrame::SetSlideComment(const UnicodeString& text)
{
    TSlides* slides = FProject ? FProject->Slides : nullptr;
    if (!slides || slides->GetCount() == 0 || slides->GetSelectedCount() == 0)
        return;
    std::vector<UnicodeString> lines;
    size_t start = 0;
    // The loop runs one step past the end so that the last line is stored without a closing
    // newline. "a\r\nb" gives "a" and "b", "a\n" gives "a" and an empty line, and an empty text
    // gives one empty line.
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == u'\n') {
            UnicodeString line = text.substr(start, i - start);
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            lines.push_back(line);
            start = i + 1;
        }
    // Each selected slide gets the same lines and is marked for undo in the same pass; the single
    // save after the loop covers them together.
    for (int32_t i = 0; i < slides->GetCount(); ++i) {
        if (!slides->GetItem(i)->IsSelected())
            continue;
        SetCommentByIndex(i, lines, FProject.Get());
        if (FProject->Undo)
            FProject->Undo->MarkSlideChanged(i);
    }
    if (FProject->Undo)
        FProject->Undo->SaveState();
    MarkModified();
}

}  // namespace kov
