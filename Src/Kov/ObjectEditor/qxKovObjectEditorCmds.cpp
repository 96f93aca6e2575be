// The object editor's commands: what each id of KovObjectEditorCommands enables and does on the
// editor window, its tool bars, the TOOLS menu and the slide view's context menu.
#include "qxKovObjectEditor.h"
#include "KovDocObjectKeys.h"
#include "KovDocTextKeys.h"

#include "KovChromakeyFrame.h"
#include "KovEditorGridFrame.h"
#include "KovEditorImages.h"
#include "KovObjectEditorCommands.h"
#include "KovObjectUtils.h"
#include "qxAudioStoreFrame.h"
#include "qxFrameTextSymbolGrid.h"
#include "KovProject.h"
#include "KovProjectThemes.h"
#include "KovDialogFilters.h"
#include "ProgramTypes.h"
#include "qxFormServices.h"
#include "qxFrameEdit.h"
#include "qxFrameToolBar.h"
#include "qxToolBarStore.h"
#include "qxVirtFileResSys.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxInputTypes.h"
#include "qxKovObjectEditorTypes.h"
#include "qxKovAddMaskDialog.h"
#include "qxKovObjectPropList.h"
#include "qxKovObjectPropUtils.h"
#include "qxKovObjectProps.h"
#include "qxKovObjectPropsExt.h"
#include "qxKovObjectsTree.h"
#include "qxKovSlideTimeline.h"
#include "qxKovSlideView3D.h"
#include "qxKovSlideViewDragdrop.h"
#include "qxKovSlideViewIni.h"
#include "qxLocal.h"
#include "qxMenuServices.h"
#include "qxPasRes.h"
#include "qxStdFrameControls.h"
#include "qxStringUtils.h"
#include "qxStyledButton.h"
#include "qxStyledSpeedButton.h"
#include "qxUTF8.h"
#include "SysLog.h"
#include "qyScreen.h"
#include "KovLangTexts.h"
#include "qxStrings.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "winDialogs.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace kov {

namespace {

// The tool bar picture of a command; nil for commands without one.
TRef<TPasRes> EditorCommandPicture(int32_t id)
{
    // Commands without a case here, such as 14 and 16, get an empty reference; the button factory
    // in BuildToolbars then adds no image to the caption.
    switch (id) {
    case 1: return GetAddImageImage();
    case 2: return GetAddButtonImage();
    case 3: return GetAddBoxImage();
    case 4: return GetAddTextImage();
    case 5: return GetAddFrameImage();
    case 6: return GetAddVideoImage();
    case 7: return GetAddMaskImage();
    case 15: return GetAddAudioImage();
    case 17: return GetAddRichTextImage();
    case 24: return GetBtnGridImage();
    case 25: return GetBtnGridCustImage();
    case 100: return GetBtnCutImage();
    case 101: return GetBtnCopyImage();
    case 102: return GetBtnPasteImage();
    case 103: return GetBtnDeleteImage();
    case 300: return GetBtnUndoImage();
    case 301: return GetBtnRedoImage();
    default: return {};
    }
}

// "cmd:<id>" gives id; anything else 0.
int32_t EditorCommandOfItem(const UnicodeString& name)
{
    // The length test demands at least one character after the prefix. "cmd:24" gives 24, while
    // "spacer", "cmd:" and "cmd:x" give 0, which callers take as "not a command".
    if (name.size() < 5 || name.substr(0, 4) != u"cmd:")
        return 0;
    return StrToIntDef(name.substr(4), 0);
}

// Tells whether an object is of a type that new or pasted objects are not put into;
// GetParentForNewObject and PasteCommand then move up to its parent. A null object gives false.
bool IsTextOrAudio(const TKovObjectProps* p)
{
    return p && (p->Type == kotText || p->Type == kotAudio);
}

// Looks at the direct children only and returns the first match, or null if there is none. The
// object itself must not be null.
TKovObjectProps* FirstChildOfType(TKovObjectProps* p, uint8_t type)
{
    for (TKovObjectProps* c : p->Children)
        if (c->Type == type)
            return c;
    return nullptr;
}

// Percentages that GetToolsMenu turns into negative menu tags: a key frame size v becomes -v, a
// waveform scale v becomes -10 * v. ToolsMenuItem tells the two apart at -1000, so key frame sizes
// must stay below 1000 and waveform scales must not go below 100.
constexpr int32_t kEditorKFSizes[] = {100, 125, 150, 175, 200, 250, 300};
constexpr int32_t kEditorWaveScales[] = {100, 125, 150, 175, 200, 250, 300, 400};

// Brings every item of menu (submenus first) up to the state query gives; a submenu without an
// enabled entry disables its item.
bool UpdateEditorMenuStates(TMenuDesc* menu, const std::function<bool(int32_t, int32_t&)>& query)
{
    bool any = false;
    for (TMenuItemDesc& item : menu->Items) {
        // Separators have no state and do not count as enabled entries, so a submenu holding
        // nothing but separators and disabled items disables its parent item.
        if (item.IsSeparator())
            continue;
        bool enabled;
        if (item.SubMenu) {
            enabled = UpdateEditorMenuStates(item.SubMenu, query);
        } else {
            // The state starts at 0 for each item because query writes it only for commands that
            // show a mark; otherwise a check mark would carry over from the item before.
            int32_t state = 0;
            enabled = query(item.Tag, state);
            item.CheckState = uint8_t(state);
        }
        item.Disabled = enabled ? 0 : 1;
        any = any || enabled;
    }
    return any;
}

}  // namespace

// --- where new objects go -----------------------------------------------------------------------

TKovObjectProps* TKovObjectEditor::TreeObject()
{
    // The focused object wins if it is also selected; otherwise the last selected object is taken.
    // The result is null without a tree or a selection, and callers then fall back to the slide or
    // refuse the command.
    if (!ObjectsTree)
        return nullptr;
    TKovObjectProps* focused = ObjectsTree->GetFocusedProps();
    if (focused && focused->IsSelected())
        return focused;
    const std::vector<TKovObjectProps*> selected = GetSelectedProps();
    return selected.empty() ? nullptr : selected.back();
}

// Finds the block a new object is written into, or null if the current selection allows none. kind
// is the command id: it picks the child of a mask viewport and decides whether the nesting limit
// applies. QueryCommand uses the same answer to enable the mask and blend commands, so the checks
// here also drive their menu and button states.
TIniObject* TKovObjectEditor::GetParentForNewObject(int32_t kind)
{
    TKovObjectProps* p = TreeObject();
    if (!p)
        p = GetSlideProps();
    if (!p)
        return nullptr;
    // An object added while a text or audio object is selected becomes its sibling. Only one step
    // up is taken, so a text or audio object whose parent is again one of these gives no place.
    if (IsTextOrAudio(p)) {
        p = p->Parent;
        if (!p || IsTextOrAudio(p))
            return nullptr;
    }
    // A viewport does not take new objects directly; they go into one of its two parts, the
    // stencil for kind 11 and the content for other kinds. A viewport lacking that part gives
    // null.
    if (p->Type == kotViewport) {
        p = FirstChildOfType(p, kind == 11 ? kotMaskStencil : kotMaskContent);
        if (!p)
            return nullptr;
    }
    if (kind >= 7 && kind <= 10) {
        // A mask goes at most one viewport deep.
        int32_t viewports = 0;
        // The count runs from the chosen parent up to the root. With the slide as parent it is 0,
        // and inside the content of one mask it is 1, both allowed; inside a mask within a mask it
        // is 2 and the command is refused.
        for (TKovObjectProps* a = p; a; a = a->Parent)
            if (a->Type == kotViewport)
                ++viewports;
        if (viewports > 1)
            return nullptr;
    }
    return p->Node;
}

// Size for new boxes, rich texts, masks and blends: the screen size of the source, or 1024 x 768
// when there is no source, the size can't be read or either side is below 1.
TSize TKovObjectEditor::NewObjectSize()
{
    int32_t w = 0, h = 0;
    bool full = false;
    if (!Source || !Source->GetScreenSize(w, h, full) || w < 1 || h < 1)
        return {1024, 768};
    return {w, h};
}

// --- states -------------------------------------------------------------------------------------

bool TKovObjectEditor::QueryCommand(int32_t id, int32_t& state)
{
    // Answers whether a command may run now, without running it. state is written only by commands
    // with a check mark, so callers must set it to 0 first. ExecuteCommand relies on the pointer
    // checks made here and does not repeat many of them.
    TKovObjectProps* root = GetSlideProps();
    // Adding needs both a slide to write into and a source, since the change is committed through
    // the source.
    const bool canAdd = Source && root;
    const bool hasDuration = SlideView && SlideView->SlideTimes.Duration > 0;
    switch (id) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 14: case 15: case 16: case 17:
        return canAdd;
    case 7: case 8: case 9: case 10:
        return canAdd && GetParentForNewObject(id);
    case 11:
        return canAdd;
    // A splitter goes on the root itself, so this is refused when the root shown has a parent of
    // its own.
    case 13:
        return canAdd && !root->Parent && CanPasteSplitter(root);
    case 21:
        return Source && SlideTimeline && SlideTimeline->GetLineCount() > 0 &&
               SlideTimeline->HasKeyFramesAtCursor();
    case 22: {
        // The timeline must hold at least one line for the fit mode to apply. The check mark shows
        // only if the mode could be read and is set to cover; if it can't be read, the command
        // stays enabled but unchecked.
        if (!Source || !SlideTimeline || SlideTimeline->GetLineCount() < 1)
            return false;
        bool cover = false;
        state = SlideTimeline->GetFitMode(cover) && cover ? kcsChecked : kcsNone;
        return true;
    }
    case 24:
        state = SlideView && SlideView->GridVisible ? kcsChecked : kcsNone;
        return true;
    case 25:
        return SlideView && SlideView->GridVisible;
    case 26: case 27: case 28: case 29:
        return SlideTimeline && SlideTimeline->GetLineCount() > 0;
    case 50: case 51: {
        // Command 51 hands the file to EditFileCallback, so without that callback it is disabled;
        // 50 shares only the test that the object has a source file. The path found here is
        // dropped and looked up again on execution.
        if (id == 51 && !EditFileCallback)
            return false;
        UnicodeString file;
        TKovObjectProps* p = TreeObject();
        return p && Project && GetObjectSourceFile(Project, p, file);
    }
    case 52: case 53: case 54: {
        TKovObjectProps* p = TreeObject();
        return p && (p->Type == kotVideo || p->Type == kotAudio);
    }
    // Being enabled and being checked are separate here: the command is enabled if the comment
    // flag can be read, and checked if that flag is set.
    case 55: {
        bool comment = false;
        if (!SlideTimeline || SlideTimeline->GetLineCount() < 1 ||
            !SlideTimeline->GetIsComment(comment))
            return false;
        state = comment ? kcsChecked : kcsNone;
        return true;
    }
    case 56: {
        // The timeline's own answer is asked last, and only once its selected object is known to
        // be a video. The false argument means query, not run.
        uint8_t type = 0;
        return SlideTimeline && SlideTimeline->GetSelectedObjectType(type) && type == kotVideo &&
               SlideTimeline->ExecuteCommand(false, id);
    }
    case 100: case 101: case 103:
        return SlideView && SlideView->SelectedCount() > 0 && HasSelectedObjects(root);
    case 102:
        return canAdd && ClipboardHasObjects();
    case 111: case 112: case 113:
        return true;
    case 157:
        if (!SlideTimeline)
            return false;
        state = SlideTimeline->WaveformShown ? kcsChecked : kcsNone;
        return true;
    case 158:
        return false;  // the audio strip has no compact view yet
    case 200:
        return Source && Source->SlideIndex > 0;
    case 201:
        return Source && Source->SlideIndex < SlideCount;
    case 202: case 203: case 204: case 205: case 206:
        return hasDuration && SlideTimeline;
    // 300 and 302 share the undo test, 301 and 303 the redo test: undoing everything is possible
    // exactly when one step is.
    case 300: case 302:
        return Source && Source->CanUndoRedo(false);
    case 301: case 303:
        return Source && Source->CanUndoRedo(true);
    case 401:
        state = IgnoreNonSelected ? kcsChecked : kcsNone;
        return true;
    case 402:
        state = SafeZone ? kcsChecked : kcsNone;
        return true;
    case 403:
        state = HideSelectionOnDragging ? kcsChecked : kcsNone;
        return true;
    case 404:
        state = SlideTimeline && SlideTimeline->GlobalTime ? kcsChecked : kcsNone;
        return true;
    default:
        // Ids 501 to 509 are the blend containers, which need a valid parent like the masks. Any
        // other unknown id is passed on to the timeline, again with false so that it only reports.
        if (id >= 501 && id <= 509)
            return canAdd && GetParentForNewObject(id);
        return SlideTimeline && SlideTimeline->ExecuteCommand(false, id);
    }
}

bool TKovObjectEditor::ExecuteIfEnabled(int32_t id)
{
    // The state filled in by the query goes on into ExecuteCommand, because command 22 decides
    // from it which way to switch. Calling ExecuteCommand with a fresh state would lose that.
    int32_t state = 0;
    return QueryCommand(id, state) && ExecuteCommand(id, state);
}

// --- effects ------------------------------------------------------------------------------------

bool TKovObjectEditor::AddedObject(TIniObject* block, bool select)
{
    // Common end of the add commands: commits the change and optionally selects the new object. A
    // null block returns false without a commit, so callers can pass in the result of a failed add
    // directly.
    if (!block || !Source)
        return false;
    // The guid is read before the commit, and the selection afterwards goes by guid, so the block
    // pointer is not used again once the change is committed.
    const UnicodeString guid = ReadObjectGuid(block);
    Source->CommitChange(0);
    if (select && ObjectsTree && !guid.empty()) {
        TByteString bytes;
        bytes.SetUnicode(guid);
        ObjectsTree->SelectObject(bytes);
        if (ObjectsTree->List)
            ObjectsTree->List->Change(nullptr);
    }
    return true;
}

// Asks the user for files and appends their paths to list. The flags only choose the first filter:
// image with video gives the combined one, then video, then audio, and anything else gives images.
// The all-files filter comes last in each case, so a chosen file need not be of the requested
// kind.
bool TKovObjectEditor::OpenMediaFiles(std::vector<UnicodeString>* list, bool image, bool video,
                                      bool audio)
{
    auto dialog = New<TOpenDialog>(FormServices);
    dialog->Options |= ofAllowMultiSelect | ofFileMustExist;
    std::vector<TDialogFilterKind> kinds;
    if (image && video)
        kinds.push_back(dfImagesAndVideo);
    else if (video)
        kinds.push_back(dfVideo);
    else if (audio)
        kinds.push_back(dfAudio);
    else
        kinds.push_back(dfImages);
    kinds.push_back(dfAllFiles);
    dialog->Filter = BuildDialogFilter(kinds);
    // On cancel the list is left as it was. A true result says only that the dialog was confirmed,
    // so AddMaskCommand also tests for an empty list.
    if (!dialog->Execute())
        return false;
    if (list && dialog->Files)
        for (int32_t i = 0; i < dialog->Files->GetCount(); ++i)
            list->push_back(dialog->Files->GetString(i));
    return true;
}

// Builds a mask in one of three ways: 7 makes an empty one, 8 takes mode and shape from the mask
// dialog, 9 and 10 fill the stencil with chosen files. 9 uses mode 0 and 10 uses mode 1.
bool TKovObjectEditor::AddMaskCommand(int32_t id)
{
    TIniObject* parent = GetParentForNewObject(id);
    if (!parent)
        return false;
    const TSize size = NewObjectSize();
    TIniObject* added = nullptr;
    if (id == 7) {
        added = AddMaskContainer(parent, size, 0, u"");
    } else if (id == 8) {
        int32_t mode = 0;
        UnicodeString shape;
        // A cancelled dialog and a confirmed one without a shape both end here, before anything
        // has been written to the slide.
        if (!RunAddMaskDialog(1, mode, shape) || shape.empty())
            return false;
        added = AddMaskContainer(parent, size, mode, shape);
    } else {
        std::vector<UnicodeString> files;
        // The files are asked for before the container is created, so cancelling leaves no empty
        // mask behind.
        if (!OpenMediaFiles(&files, true, true, false) || files.empty())
            return false;
        added = AddMaskContainer(parent, size, id == 9 ? 0 : 1, u"");
        TIniObject* stencil = nullptr;
        // The new container's direct child objects are searched for the stencil by value, because
        // the files belong in the stencil and not in the container itself. If several match, the
        // last one is taken.
        for (TIniObject* o = added->GetFirstObject(); o; o = added->GetNextObject(o))
            if (TIniItem::ValueEquals(o, u"MaskStencil", false))
                stencil = o;
        if (!stencil)
            return false;
        for (const UnicodeString& f : files)
            AddImageOrVideoObject(stencil, f, 0);
    }
    return AddedObject(added, true);
}

bool TKovObjectEditor::RunAddMaskDialog(int32_t purpose, int32_t& mode, UnicodeString& shape)
{
    // A hook replaces the built-in dialog completely, including the handling of the slide view's
    // update lock below.
    if (OnAddMaskDialog)
        return OnAddMaskDialog(purpose, mode, shape);
    // ExecuteCommand holds an update lock on the slide view. It is lifted while the dialog runs
    // and put back at the same depth afterwards, so that the EndUpdate closing ExecuteCommand
    // still has its matching lock.
    const int32_t depth = SlideView->ResetUpdate();
    const bool ok = ShowAddMaskDialog(FormServicesOf(this), shape, mode, purpose, false);
    SlideView->BeginUpdate(depth);
    return ok;
}

bool TKovObjectEditor::PasteCommand()
{
    // Slide times are synchronised before the blocks are written, as is done before copying in
    // commands 100 and 101.
    SlideTimeline->SyncSlideTimes();
    TKovObjectProps* target = TreeObject();
    // Unlike GetParentForNewObject, this climbs as many levels as needed. If it runs out of
    // parents, the slide root below becomes the target.
    while (target && IsTextOrAudio(target))
        target = target->Parent;
    // Pasting into a viewport goes to its first child, whatever type that is; a viewport without
    // children falls back to the slide root.
    if (target && target->Type == kotViewport)
        target = target->Children.empty() ? nullptr : target->Children.front();
    if (!target)
        target = GetSlideProps();
    UnicodeString guid;
    if (!target || !PasteObjects(target, guid))
        return false;
    // The guid given back by the paste is written to the root as the active object before the
    // commit, so it belongs to the same change as the pasted objects.
    if (TKovObjectProps* root = GetSlideProps(); root && root->Node)
        TIniList::WriteString(root->Node, u"$activeobj", guid);
    Source->CommitChange(0);
    return true;
}

// Opens the chroma-key dialog on the object's own block and returns whether it was confirmed. It
// commits nothing itself: MediaDialog commits or reverts by this result, so it should be reached
// through there. The callback keeps the bare pointer p, which must stay valid while the dialog is
// open.
bool TKovObjectEditor::KeyColourDialog(TKovObjectProps* p)
{
    if (!p || !p->Node || !Project)
        return false;
    // The dialog gets one whole-number time, the base time plus the position within the slide,
    // rounded to nearest: 1200 + 350.6 gives 1551.
    return ShowChromakeyDialog(FormServicesOf(this), p->Node, Project,
                               int32_t(std::lround(SlideView->BaseTime + SlideView->SlideTime)),
                               // The key the dialog writes shows on the slide at once.
                               [this, p](TChromakeyComponent*) {
                                   TKovObjectProps* const edited[] = {p};
                                   ShowEditedObjects(edited);
                               },
                               nullptr);
}

bool TKovObjectEditor::MediaDialog(int32_t id)
{
    TKovObjectProps* p = TreeObject();
    // Without a hook of its own the editor keys out through its own chroma-key dialog.
    if (!p || (!OnMediaDialog && (id != 53 || !Project || !p->Node)))
        return false;
    // DialogObject names the edited object only while the dialog is open and is cleared before the
    // commit or revert. The slide view's update lock is lifted for the same span, so that live
    // changes can show.
    DialogObject = p;
    const int32_t depth = SlideView->ResetUpdate();
    const bool ok = OnMediaDialog ? OnMediaDialog(id, p) : KeyColourDialog(p);
    SlideView->BeginUpdate(depth);
    DialogObject = nullptr;
    // The dialog may already have written to the object's block while it was open, so a cancel has
    // to revert the source instead of just returning.
    if (ok)
        Source->CommitChange(0);
    else
        Source->RevertChanges();
    return ok;
}

bool TKovObjectEditor::ExecuteCommand(int32_t id, int32_t& state)
{
    // Runs a command without asking whether it is enabled; go through ExecuteIfEnabled or call
    // QueryCommand first, since many cases use the timeline or the source unchecked. After
    // BeginUpdate the cases must leave by break and not by return, or the EndUpdate at the bottom
    // is skipped and the slide view stays locked.
    if (!SlideView)
        return false;
    SlideView->BeginUpdate();
    bool done = false;
    TIniObject* parent = nullptr;
    switch (id) {
    case 1: case 6: case 15: {
        parent = GetParentForNewObject(id);
        std::vector<UnicodeString> files;
        const int32_t depth = SlideView->ResetUpdate();
        // The parent is tested first, so no file dialog opens when there is no place for the
        // object. The lock depth is restored either way.
        const bool chosen = parent && OpenMediaFiles(&files, id == 1, id == 6, id == 15);
        SlideView->BeginUpdate(depth);
        TIniObject* last = nullptr;
        // Several files are added as separate objects under the same parent but share one commit.
        // The last one that could be created ends up selected; if none could, last stays null and
        // the command reports failure.
        for (const UnicodeString& f : files) {
            TIniObject* o = id == 1    ? AddImageObject(parent, f)
                            : id == 6  ? AddVideoObject(parent, f, 0)
                                       : AddAudioObject(parent, f, 0);
            last = o ? o : last;
        }
        done = chosen && AddedObject(last, true);
        break;
    }
    case 2:
        if ((parent = GetParentForNewObject(id)))
            done = AddedObject(AddButtonObject(parent, GetKovProgram()->ButtonsFolder,
                                               DefaultButtonTheme.empty() ? kDefaultButtonTheme
                                                                          : DefaultButtonTheme),
                               true);
        break;
    case 3: case 5:
        // A frame and a box come from the same builder; the flag is true for 5, the frame.
        if ((parent = GetParentForNewObject(id)))
            done = AddedObject(AddBoxObject(parent, NewObjectSize(), id == 5), true);
        break;
    case 4:
        if ((parent = GetParentForNewObject(id))) {
            done = AddedObject(AddTextObject(parent, DefaultTextParamsSection(false)), true);
            // The property list goes to its first tab only after the new text has been added and
            // selected.
            if (done && PropList)
                PropList->SelectTab(0);
        }
        break;
    case 17:
        if ((parent = GetParentForNewObject(id)))
            done = AddedObject(AddRichTextObject(parent, NewObjectSize()), true);
        break;
    case 7: case 8: case 9: case 10:
        done = AddMaskCommand(id);
        break;
    case 11: {
        // The viewport itself must be the current object here; having something inside it selected
        // is not enough, and the command then does nothing.
        TKovObjectProps* p = TreeObject();
        TKovObjectProps* stencil =
            p && p->Type == kotViewport ? FirstChildOfType(p, kotMaskStencil) : nullptr;
        int32_t mode = 0;
        const bool found = stencil && GetMaskMode(stencil->Node, mode);
        // The purpose handed to the dialog follows the existing mask mode: mode 0 gives 2, mode 1
        // gives 3, and any other or unreadable mode gives 1. For an unreadable mode, mode is also
        // reset so that the dialog starts from 0.
        int32_t purpose = !found ? 1 : mode == 0 ? 2 : mode == 1 ? 3 : 1;
        if (!found)
            mode = 0;
        UnicodeString shape;
        if (stencil && RunAddMaskDialog(purpose, mode, shape) && !shape.empty())
            done = AddedObject(AddMaskImageObject(stencil->Node, shape, mode != 0), true);
        break;
    }
    case 13:
        // The splitter is written on the slide root whatever is selected, and it is not selected
        // afterwards.
        if (TKovObjectProps* root = GetSlideProps(); root && root->Node)
            done = AddedObject(AddSplitter(root->Node, -1), false);
        break;
    case 14:
        done = OpenSymbolPicker();
        break;
    case 16:
        done = OpenSoundLibrary();
        break;
    case 21:
        SlideTimeline->ResetPositionAtCursor();
        done = true;
        break;
    case 22:
        // state still holds what QueryCommand found: checked means cover is on, so this switches
        // it off, and otherwise on.
        SlideTimeline->SetFitMode(state != kcsChecked);
        done = true;
        break;
    case 24:
        // The current grid is passed back unchanged, so only its visibility flips. The later
        // buttons depend on it, because command 25 is enabled only while the grid is visible.
        SlideView->SetGrid(SlideView->Grid, !SlideView->GridVisible);
        UpdateToolbar();
        done = true;
        break;
    case 25: {
        const int32_t depth = SlideView->ResetUpdate();
        if (OnGridDialog) {
            OnGridDialog(CommandButton(25));
        } else {
            // Below the grid button, at the form's top left plus the button's place.
            TFormServices* form = FormServicesOf(this);
            int32_t x = 0, y = 0;
            if (TFrameSpeedButton* anchor = CommandButton(25); anchor && form) {
                // The button's bottom left corner is taken on the screen and made relative to the
                // form. A corner at 340, 90 with the form at 300, 50 gives 40, 40. Without a
                // button or form the dialog is placed at 0, 0.
                const TPoint a = anchor->ClientToScreen(0, anchor->Height());
                const TRect r = TFormServices::GetBoundsRect(form);
                x = a.X - r.Left;
                y = a.Y - r.Top;
            }
            ShowEditorGridDialog(form, SlideView, x, y);
            UpdateToolbar();
        }
        SlideView->BeginUpdate(depth);
        done = true;
        break;
    }
    case 26: case 27: case 28: case 29:
        // The two flags encode the four commands: 26 is true, false; 27 is false, false; 28 is
        // true, true; 29 is false, true. A commit follows only if something moved, yet the command
        // counts as done in both cases.
        if (MoveSelectedInOrder(GetSlideProps(), id == 26 || id == 28, id >= 28))
            Source->CommitChange(0);
        done = true;
        break;
    case 50: case 51: {
        UnicodeString file;
        TKovObjectProps* p = TreeObject();
        // Leaving here is fine for the update lock, since it has not been lifted yet; a break
        // added after ResetUpdate would have to restore the depth first.
        if (!p || !Project || !GetObjectSourceFile(Project, p, file))
            break;
        const int32_t depth = SlideView->ResetUpdate();
        if (id == 51) {
            EditFileCallback(file);
            done = true;
        } else if (OnFileInfo) {
            static constexpr std::u16string_view kVideoExts =
                u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts "
                u"m2ts m2v m2t f4v webm ts";
            // The extension is lowered and loses its dot, so ".MP4" becomes "mp4" before it is
            // looked up.
            UnicodeString ext = LowerCase(ExtractFileExt(file));
            if (!ext.empty() && ext[0] == u'.')
                ext.erase(0, 1);
            // With spaces around both the list and the extension only whole entries match: " mp4 "
            // is found, while " mp " is not, although "mp" begins several entries. New extensions
            // must therefore be separated by single spaces.
            const UnicodeString padded = u" " + UnicodeString(kVideoExts) + u" ";
            const bool video =
                !ext.empty() && padded.find(u" " + ext + u" ") != UnicodeString::npos;
            OnFileInfo(file, video);
            done = true;
        }
        SlideView->BeginUpdate(depth);
        break;
    }
    case 52: case 53:
        done = MediaDialog(id);
        break;
    case 54:
        // This only opens the menu. The choice comes back through MenuClicked and is applied and
        // committed by ClipChosen, so done says that the menu was shown and not that a clip was
        // linked.
        if (TKovObjectProps* p = TreeObject(); p && p->Node && Project) {
            PopupMenuAt(BuildClipMenu(), GetScreen()->GetCursorPos());
            done = true;
        }
        break;
    case 55: {
        bool comment = false;
        // The flag is read afresh here instead of being taken from state, then written back
        // inverted.
        if (SlideTimeline->GetIsComment(comment)) {
            SlideTimeline->SetIsComment(!comment);
            done = true;
        }
        break;
    }
    case 100: case 101: case 103: {
        TKovObjectProps* root = GetSlideProps();
        // 101 only copies, 103 only deletes, and 100 does both in this order because the objects
        // must reach the clipboard before they are gone. For 100 the result reported is that of
        // the deletion.
        if (id != 103) {
            SlideTimeline->SyncSlideTimes();
            done = CopySelectedObjects(root);
        }
        if (id != 101) {
            done = DeleteSelectedObjects(root);
            if (done)
                Source->CommitChange(0);
        }
        break;
    }
    case 102:
        done = PasteCommand();
        break;
    case 111: case 112: case 113:
        // The three closing commands map to close actions 0, 1 and 2. The action is stored and the
        // focus taken from the active control before the close is requested.
        CloseAction = id - 111;
        SetActiveControl(nullptr);
        RequestClose(0);
        done = true;
        break;
    case 157:
        SlideTimeline->ToggleWaveform();
        done = true;
        break;
    case 200: case 201:
        // Changing slides goes through the button's own click event, so menu and shortcut take the
        // same path as the button. Without the button the command is not done.
        if (TFrameButton* b = id == 200 ? PrevSlideButton : NextSlideButton) {
            b->FireEvent(fcClick, nullptr);
            done = true;
        }
        break;
    case 202:
        SlideTimeline->SetPlaying(!SlideTimeline->PlayingNow());
        done = true;
        break;
    case 203:
        // Stop works in stages, one per call: playback is halted first; otherwise a running drag
        // is cancelled, then a mark drag, and only if there was neither does the timeline really
        // stop.
        if (SlideTimeline->PlayingNow())
            SlideTimeline->SetPlaying(false);
        else if (!CancelDrag() && !SlideTimeline->CancelMarkDrag())
            SlideTimeline->Stop();
        done = true;
        break;
    case 204: case 205:
        SlideTimeline->MoveCursor(id == 204 ? 0.0 : double(TimingDuration), true);
        done = true;
        break;
    case 206:
        SlideTimeline->SetPlaying(!SlideTimeline->PlayingNow());
        done = true;
        break;
    case 300: case 301: case 302: case 303:
        // The first flag means redo, the second the whole history: 300 undoes one step, 301 redoes
        // one, 302 undoes everything and 303 redoes everything.
        done = Source->UndoRedo(id == 301 || id == 303, id >= 302);
        break;
    case 401:
        IgnoreNonSelected = !IgnoreNonSelected;
        done = true;
        break;
    case 402:
        SetSafeZone(!SafeZone);
        done = true;
        break;
    case 403:
        HideSelectionOnDragging = !HideSelectionOnDragging;
        done = true;
        break;
    case 404:
        SlideTimeline->SetGlobalKeyFrameTime(!SlideTimeline->GlobalTime);
        SlideView->Redraw();
        done = true;
        break;
    default:
        if (id >= 501 && id <= 509) {
            // The blend index is the id less 501, so 501 gives 0 and 509 gives 8. A change to the
            // id range must be made in QueryCommand too.
            if ((parent = GetParentForNewObject(id)))
                done = AddedObject(AddBlendContainer(parent, NewObjectSize(), id - 501), true);
        } else if (SlideTimeline) {
            // True makes the timeline carry the command out; QueryCommand passes the same id with
            // false.
            done = SlideTimeline->ExecuteCommand(true, id);
        }
        break;
    }
    // Releases the lock taken at the top. The buttons are refreshed even after a failed command,
    // since a cancelled dialog may still have changed what is possible.
    SlideView->EndUpdate();
    UpdateToolbar();
    return done;
}

// --- tool bars ----------------------------------------------------------------------------------

void TKovObjectEditor::BuildToolbars()
{
    // Builds three bars: the command bar on top, the project bar and the TOOLS bar in the status
    // bar. Top bar buttons are named "cmd:<id>"; CommandButton finds them by that name and
    // OnToolbarCommand reads the id back from it, so the prefix must be the same in these places.
    TopToolbar = new TToolBarHelper(TopPanel, u"top", true);
    TopToolbar->SetMargins({ScaleX(6), ScaleY(4), ScaleY(6), ScaleY(4)});
    TopToolbar->OnClick = [this](TToolBarHelper& bar, int32_t index) {
        OnToolbarCommand(bar, index);
    };
    TopToolbar->BeginUpdate();
    auto add = [this](int32_t id, bool spacer) {
        // The id is captured by value, so the factory does not depend on the parameter of the
        // surrounding lambda still existing.
        TToolItemFactory factory = [id](TToolBarHelper& bar, TDrawFrame* frame,
                                        const void*) -> TFrameControl* {
            TFrameSpeedButton* b = CreateStyledSpeedButton(frame, u"");
            b->SetAutoWidth(true);
            b->SetAutoHeight(false);
            b->SetTabStop(false);
            // Their arrows open the symbol picker and the sound library.
            b->SetDropDown(id == 4 || id == 15);
            if (TRef<TPasRes> res = EditorCommandPicture(id))
                if (TRef<TImage> image = LoadImageFromStreamNoOwn(res.Get(), u"x.bmp"))
                    b->GetCaption()->AddImage(image.Get(), true);
            // Clicks are delivered to the bar, whose OnClick leads to OnToolbarCommand; the button
            // does not know its command by itself.
            b->GetEvents()->Add(fcClick, &bar);
            return b;
        };
        TopToolbar->AddItemFromFactory(TopToolbar->GetCount(), factory,
                                       u"cmd:" + IntToStr(id), nullptr);
        if (auto* b = dynamic_cast<TFrameSpeedButton*>(
                TopToolbar->GetItemControl(TopToolbar->GetCount() - 1))) {
            // The preferred width follows from the picture, but the button gets at least 26 scaled
            // units; its height is fixed at 26.
            b->AdjustSize(kPreferredWidth);
            b->SetSize(std::max(b->Width(), ScaleX(26)), ScaleY(26));
        }
        if (spacer)
            TopToolbar->AddItemFromFactory(TopToolbar->GetCount(), &CreateSpacer, u"spacer",
                                           u"6");
    };
    auto separator = [this] {
        TopToolbar->AddItemFromFactory(TopToolbar->GetCount(), &CreateSeparator, u"separator",
                                       nullptr);
    };
    // This order decides only where the buttons stand. Their states and clicks are found by name,
    // so they can be rearranged freely.
    for (int32_t id : {6, 15, 7, 5, 2, 4, 17, 3, 1})
        add(id, true);
    separator();
    add(300, true);
    add(301, true);
    separator();
    for (int32_t id : {101, 100, 102, 103})
        add(id, true);
    separator();
    add(24, false);
    add(25, true);
    // The symbol picker opens from the add-text button's arrow by itself; a picked character
    // becomes a new text in that character's font.
    if (TFrameSpeedButton* text = CommandButton(4))
        SymbolGridHelperOf(text)->OnPick = [this](char16_t code, const UnicodeString& family) {
            // A pick does not pass through ExecuteCommand, so the place is worked out here, at the
            // moment of the pick, and nothing happens if there is none.
            TIniObject* parent = GetParentForNewObject(4);
            TIniObject* added =
                parent ? AddTextObject(parent, DefaultTextParamsSection(false)) : nullptr;
            if (!added)
                return;
            // Font and character are written before AddedObject, so that they are part of the same
            // commit as the new text.
            WriteDocText(added, DocKey::FontName, family);
            WriteObjectText(added, UnicodeString(1, code));
            AddedObject(added, true);
        };
    GridButton = CommandButton(24);
    if (GridButton)
        GridButton->Toggle = true;
    // The zoom field is an existing control and not made by a factory, so ZoomEdit has to be
    // created before this method runs.
    TopToolbar->InsertItem(TopToolbar->GetCount(), u"edit_scale", ZoomEdit, false, false);
    TopToolbar->EndUpdate();

    // The project tool bar: the program's tool bar items the editor offers by default, then
    // the duration text. The two bottom bars share the status bar's width, so both panels let
    // the mouse through to the items.
    TKovProgram* program = GetKovProgram();
    ProjectToolbarPanel = CreateFramePanel(StatusBar->CreateChildFrame(), u"ProjectToolbarPanel");
    ProjectToolbarPanel->SetHitMode(0);
    ProjectToolbarPanel->SetEnabled(ProjectToolbarEnabled);
    ToolbarStore = CreateCatalogueStore(
        LoadToolBarFile(program ? IncludeTrailingBackslash(program->ProgramFolder) +
                                      u"toolbarconf.ini"
                                : UnicodeString())
            .Get(),
        ToolbarControls);
    // The bar's name is also the name of the section read from the defaults file below; renaming
    // one without the other leaves the bar without its default items.
    ProjectToolbar = ToolbarStore->AddToolBar(u"bottom-left", ProjectToolbarPanel, 0, 0);
    ProjectToolbar->SetMargins({ScaleX(5), ScaleX(3), ScaleX(5), ScaleX(2)});
    ProjectToolbar->SetSpacing(ScaleX(7));
    ProjectToolbar->OnClick = [this](TToolBarHelper& bar, int32_t index) {
        OnToolbarCommand(bar, index);
    };
    // Without a program object the path is empty, as for the catalogue above.
    TRef<TIniFile> defaults =
        LoadToolBarFile(program ? program->EditorToolbarDefaultFile : UnicodeString());
    ToolbarStore->LoadToolBar(u"bottom-left", TIniFile::FindSection(defaults.Get(), u"bottom-left"),
                              u"item");
    ProjectToolbar->AddItemFromFactory(ProjectToolbar->GetCount(), &CreateSpacer, u"spacer",
                                       u"6");
    DurationLabel = CreateFramePanel(ProjectToolbarPanel->CreateChildFrame(), u"DurationLabel");
    DurationLabel->SetCaptionAlignment(1);
    // The text starts with no width of its own; only the height of 25 scaled units is fixed here.
    DurationLabel->SetSize(0, ScaleY(25));
    ProjectToolbar->InsertItem(ProjectToolbar->GetCount(), u"DurationLabel", DurationLabel, false,
                               false);

    ToolsToolbarPanel = CreateFramePanel(StatusBar->CreateChildFrame(), u"ToolsToolbarPanel");
    ToolsToolbarPanel->SetHitMode(0);
    ToolsToolbar = new TToolBarHelper(ToolsToolbarPanel, u"bottom-right", true);
    ToolsToolbar->SetAlignment(2);
    ToolsToolbar->SetMargins({ScaleX(5), ScaleX(3), ScaleX(5), ScaleX(2)});
    ToolsToolbar->OnClick = [this](TToolBarHelper& bar, int32_t index) {
        OnToolbarCommand(bar, index);
    };
    // This button carries a caption in place of a picture. Its name "TOOLS" has no "cmd:" prefix,
    // so OnToolbarCommand recognises it by bar and name.
    TToolItemFactory tools = [](TToolBarHelper& bar, TDrawFrame* frame,
                                const void*) -> TFrameControl* {
        TFrameSpeedButton* b = CreateStyledSpeedButton(frame, u"");
        b->GetCaption()->SetText(GetLangText(u"Objects", u"Button_Tools", u"?Tools"));
        b->SetAutoWidth(true);
        b->SetTabStop(false);
        b->GetEvents()->Add(fcClick, &bar);
        return b;
    };
    ToolsToolbar->AddItemFromFactory(0, tools, u"TOOLS", nullptr);
    if (TFrameControl* b = ToolsToolbar->GetItemControl(0)) {
        b->AdjustSize(kPreferredWidth);
        b->SetSize(b->Width() + ScaleX(16), ScaleY(25));
    }
}

TFrameSpeedButton* TKovObjectEditor::CommandButton(int32_t id) const
{
    // Null before BuildToolbars has run, for a command that has no button on the top bar, and for
    // an item that is not a speed button; callers have to test for it.
    return TopToolbar ? dynamic_cast<TFrameSpeedButton*>(TopToolbar->FindItem(u"cmd:" + IntToStr(id)))
                      : nullptr;
}

void TKovObjectEditor::UpdateToolbar()
{
    // Does nothing while updates are locked or the bar does not exist yet, so commands may call it
    // at any time.
    if (UpdateLock > 0 || !TopToolbar)
        return;
    for (int32_t i = 0; i < TopToolbar->GetCount(); ++i) {
        const int32_t id = EditorCommandOfItem(TopToolbar->GetItemId(i));
        auto* b = dynamic_cast<TFrameSpeedButton*>(TopToolbar->GetItemControl(i));
        // Spacers, separators and the zoom field have no command id and are passed over.
        if (!id || !b)
            continue;
        // The grid button toggles itself, so only its pressed state is brought in line with the
        // slide view; its enabled state is left alone.
        if (id == 24) {
            b->SetDown(SlideView && SlideView->GridVisible);
            continue;
        }
        int32_t state = 0;
        b->SetEnabled(QueryCommand(id, state));
        b->SetDown(state == kcsChecked);
    }
    Invalidate();
}

// Uses up one reference to menu: the hook path frees it after the call. A caller that keeps its
// menu, as with ToolsMenu, must add a reference first; menus built for a single showing are simply
// handed over.
void TKovObjectEditor::PopupMenuAt(TMenuDesc* menu, TPoint screen)
{
    if (OnPopupMenu) {
        OnPopupMenu(menu, screen);
        Free(menu);
        return;
    }
    PopupMenu(FormServicesOf(this), menu, screen.X, screen.Y, true);
}

void TKovObjectEditor::OnToolbarCommand(TToolBarHelper& toolbar, int32_t index)
{
    const UnicodeString name = toolbar.GetItemId(index);
    TFrameControl* item = toolbar.GetItemControl(index);
    if (&toolbar == ToolsToolbar) {
        if (name == u"TOOLS" && item) {
            TMenuDesc* menu = GetToolsMenu();
            // GetToolsMenu returns the cached menu still owned by ToolsMenu. The extra reference
            // is the one PopupMenuAt gives up, and without it the cached menu would be destroyed
            // after its first showing.
            TRefObject::AddRef(menu);
            PopupMenuAt(menu, item->ClientToScreen(0, 0));
        }
        return;
    }
    if (&toolbar == ProjectToolbar) {
        // The host runs the item on the edited slide, with the editor's playback stopped; what
        // it did may have changed the project's sounds.
        auto keep = TRef<TKovObjectEditor>::Share(this);
        if (SlideTimeline)
            SlideTimeline->SetPlaying(false);
        if (ToolbarCommandCallback && !name.empty()) {
            // The project's current slide is set to the edited one first, since the host's command
            // works on the project and not on this editor's source.
            if (Project && Project->Slides && Source)
                Project->Slides->SetCurrentIndex(TKovEditorSrc::GetSlideIndex(Source), false);
            RunHostCommand([this, item, &name] { ToolbarCommandCallback(item, name); });
        }
        // The reference in keep makes it possible to read members here even if the host let go of
        // the editor during the callback.
        if (SlideTimeline)
            SlideTimeline->RefreshTracks();
        return;
    }
    const int32_t id = EditorCommandOfItem(name);
    if (!id)
        return;
    auto* b = dynamic_cast<TFrameSpeedButton*>(item);
    // A click on the arrow part must not run the button's main command as well, so it ends here:
    // for 15 after opening the library, for 4 with nothing more to do.
    if ((id == 4 || id == 15) && b && b->ClickedPart == 2) {
        // The symbol picker answers its arrow itself.
        if (id == 15)
            OpenSoundLibrary();
        return;
    }
    // The mask button opens a menu instead of running command 7 directly. The title "addmask"
    // matches none of the special titles in MenuClicked, so a chosen entry is run there by its
    // tag.
    if (id == 7 && item) {
        TMenuDesc* menu = MaskMenu();
        menu->Title = u"addmask";
        TranslateMenu(menu, [](UnicodeString& text, const UnicodeString& caption) {
            text = CommandTextOfKey(caption);
        }, true);
        UpdateEditorMenuStates(menu, [this](int32_t tag, int32_t& s) { return QueryCommand(tag, s); });
        menu->AddClickHandler(this, true, 13);
        PopupMenuAt(menu, item->ClientToScreen(0, item->Height()));
        return;
    }
    ExecuteIfEnabled(id);
}

// --- menus --------------------------------------------------------------------------------------

bool TKovObjectEditor::ToolsMenuItem(int32_t id, int32_t& state, bool execute)
{
    // One tag range holds three kinds of entry: 1 and up are editor commands, 0 down to -999 are
    // key frame sizes, -1000 and below are waveform scales. Tag -150 means 150 %, and tag -1250
    // means a waveform scale of 125 %. With execute false only the state is determined.
    if (id >= 1) {
        const bool enabled = QueryCommand(id, state);
        return execute ? enabled && ExecuteCommand(id, state) : enabled;
    }
    if (id > -1000) {
        const int32_t p = -id;
        // The size matching the timeline's current mark scale gets the radio mark; without a
        // timeline or theme none does.
        state = SlideTimeline && SlideTimeline->Theme && SlideTimeline->Theme->MarkScale == p
                    ? kcsRadioOn
                    : kcsRadioOff;
        if (execute && SlideTimeline) {
            SlideTimeline->SetMarkScale(p);
            SlideView->Redraw();
        }
        return true;
    }
    // Waveform heights: the audio strip has no scale of its own yet.
    state = kcsRadioOff;
    return false;
}

TMenuDesc* TKovObjectEditor::GetToolsMenu()
{
    // The menu is built on the first call and then reused, with its texts fixed from then on. Only
    // the states are brought up to date on each call.
    if (!ToolsMenu) {
        ToolsMenu = New<TMenuDesc>(u"tools");
        TMenuDesc* m = ToolsMenu.Get();
        auto command = [m](int32_t id, const UnicodeString& shortcut) {
            AddCommandItem(m, CommandText(id, kcmdMenu, true), id, shortcut);
        };
        AddCommandItem(m, GetLangText(u"Main menu", u"Edit_UndoAllChanges", u"!Undo all changes"),
                       302, u"");
        AddCommandItem(m, GetLangText(u"Main menu", u"Edit_RedoAllChanges", u"!Redo all changes"),
                       303, u"");
        m->AddSeparator();
        command(24, u"Ctrl+G");
        m->AddSeparator();
        command(401, u"Alt+I");
        command(403, u"");
        command(402, u"");
        m->AddSeparator();
        command(404, u"Alt+G");
        // Both submenus carry the title "tools" like the main menu, because MenuClicked uses that
        // title to send their clicks to ToolsMenuItem.
        auto* sizes = new TMenuDesc(u"tools");
        for (int32_t v : kEditorKFSizes)
            sizes->AddTagItem(IntToStr(v) + u"%", -v);
        // The item has to be added before the submenu is attached, as the submenu goes to the last
        // index. Its tag 0 is not queried: an item with a submenu takes its state from the entries
        // below it.
        m->AddTagItem(GetLangText(u"Objects", u"Mnu_KF_Size", u"Key frame size"), 0);
        m->SetSubMenu(sizes, m->Count() - 1);
        auto* waves = new TMenuDesc(u"tools");
        for (int32_t v : kEditorWaveScales)
            waves->AddTagItem(IntToStr(v) + u"%", -10 * v);
        waves->AddSeparator();
        AddCommandItem(waves, CommandText(158, kcmdMenu, true), 158, u"");
        AddCommandItem(waves, CommandText(157, kcmdMenu, true), 157, u"Ctrl+T");
        m->AddTagItem(GetLangText(u"Objects", u"M_LabelWaveform", u"?Waveforms"), 0);
        m->SetSubMenu(waves, m->Count() - 1);
        m->AddClickHandler(this, true, 13);
    }
    UpdateEditorMenuStates(ToolsMenu.Get(), [this](int32_t tag, int32_t& s) {
        return ToolsMenuItem(tag, s, false);
    });
    return ToolsMenu.Get();
}

TMenuDesc* TKovObjectEditor::BuildSlideViewMenu()
{
    // Only the return value of GetIsComment is passed on, meaning that the flag can be read.
    // Whether the entry is checked comes from QueryCommand through the state update below.
    bool comment = false;
    TMenuDesc* menu = SlideViewMenu(this, SlideTimeline && SlideTimeline->GetIsComment(comment));
    TranslateMenu(menu, [](UnicodeString& text, const UnicodeString& caption) {
        text = CommandTextOfKey(caption);
    }, true);
    UpdateEditorMenuStates(menu, [this](int32_t tag, int32_t& s) { return QueryCommand(tag, s); });
    return menu;
}

void TKovObjectEditor::ShowSlideViewMenu(TPoint screen)
{
    PopupMenuAt(BuildSlideViewMenu(), screen);
}

bool TKovObjectEditor::MoveTreeObjects(const TDragResult& drop)
{
    if (!Source || drop.Objects.empty())
        return false;
    // The tree lists the object drawn on top first; the blocks keep the drawing order.
    std::vector<TKovObjectProps*> blocks(drop.Objects.rbegin(), drop.Objects.rend());
    // The flags follow from the drop mode: dmInto puts the blocks inside the target, dmAfter
    // behind it, and any other mode in front of it. Nothing is committed if the move is refused.
    if (!InsertObjectBlocks(blocks, drop.Target, drop.Mode == dmInto, drop.Mode != dmAfter,
                            true)) {
        DebugOutput(u"Move object Fail");
        return false;
    }
    Source->CommitChange(0);
    return true;
}

// Moves the selected objects by the given steps, using the slide view's drag helper without a
// mouse drag. Returns false, with no commit, if there is no slide or nothing could be moved.
bool TKovObjectEditor::NudgeTreeSelection(int32_t dx, int32_t dy)
{
    if (!Source || !SlideView || !SlideView->GetSlide())
        return false;
    auto helper = TRef<TSlideViewDragDropHelper>::Adopt(new TSlideViewDragDropHelper(SlideView));
    // The helper moves what it has collected, so this must come before NudgeSelected.
    helper->CollectSelection();
    if (!helper->NudgeSelected(float(dx), float(dy)))
        return false;
    Source->CommitChange(kckKeepLines);
    return true;
}

TMenuDesc* TKovObjectEditor::BuildZoomMenu()
{
    TMenuDesc* menu = MenuFromList(u"scale", u"M_LabelAuto|*,500%,200%,150%,100%,75%,50%,25%,10%");
    // Only the caption of the first entry is translated. MenuClicked passes the chosen caption
    // itself to SetZoomText, which therefore receives this translated word as well as texts like
    // "150%".
    if (menu->Count() > 0)
        menu->Items[0].Caption = GetLangText(u"Objects", u"M_LabelAuto", u"Fit");
    menu->AddClickHandler(this, true, 13);
    return menu;
}

bool TKovObjectEditor::OpenSymbolPicker()
{
    // The picker hangs on the add-text button, where BuildToolbars put it; without the button or
    // the picker the command reports failure.
    TFrameSpeedButton* anchor = CommandButton(4);
    TSymbolGridHelper* picker = anchor ? anchor->FindTag<TSymbolGridHelper>() : nullptr;
    if (!picker)
        return false;
    picker->PopupAtButton();
    return true;
}

// The name a new audio object gives a sound file: a sound of the program's library is copied
// into the project's resources (unless a copy is there already) and named by its store path,
// so the project keeps it wherever it goes; any other file keeps its own path.
static UnicodeString TakeLibrarySound(TKovProject* project, const UnicodeString& file)
{
    TKovProgram* program = GetKovProgram();
    // rest is the path below the library root, and it is empty for a file elsewhere or when there
    // is no program or project. A rest of "a/b.mp3" gives the name "%store%/a/b.mp3".
    const UnicodeString rest =
        program && project ? RelativeToRoot(program->BuiltinStylesFolder, file) : UnicodeString();
    if (rest.empty() || !FileExists(file))
        return file;
    const UnicodeString name = u"%store%/" + rest;
    CopyResourceBetweenFolders(name, program->BuiltinStylesFolder, project->GetResourcesFolder());
    return name;
}

bool TKovObjectEditor::OpenSoundLibrary()
{
    TFrameSpeedButton* anchor = CommandButton(15);
    if (!anchor)
        return false;
    // The picker is attached to the button on first use and found there on later calls, so its
    // list is set up once.
    TKOVAudioListHelper* picker = anchor->FindTag<TKOVAudioListHelper>();
    if (!picker) {
        TKovProgram* program = GetKovProgram();
        picker = AttachAudioListHelper(
            anchor, program ? program->GetBuiltinSoundsFolder() : UnicodeString(),
            [this](TAudioItemData* item) {
                // The place is worked out when a sound is picked and not when the library opens,
                // so the audio object follows the selection at that moment.
                TIniObject* parent = item ? GetParentForNewObject(15) : nullptr;
                if (!parent)
                    return;
                const UnicodeString file = TakeLibrarySound(Project, item->ResolvedFileName());
                AddedObject(AddAudioObject(parent, file, item->GetDuration()), true);
            });
        // The picker's own click handler is removed, so that a click on the main part of the
        // button leads only to the file dialog and the library opens through HostClicked.
        anchor->GetEvents()->Remove(fcClick, picker);
    }
    picker->HostClicked();
    return true;
}

TMenuDesc* TKovObjectEditor::BuildClipMenu()
{
    // The commands are "-" to unlink, "+" to make a new clip, and otherwise the bare clip name.
    // The prefix in front of the names is for display only and must not get into the command,
    // since ClipChosen compares it with the project's clip names.
    auto* menu = new TMenuDesc(u"clips");
    menu->AddItem(GetTranslationOrMark(u"Objects", u"ComboVideo1"), u"-");
    menu->AddItem(GetTranslationOrMark(u"Objects", u"ComboVideo2"), u"+");
    menu->AddSeparator();
    const UnicodeString linked = GetTranslationOrMark(u"Objects", u"ComboVideo3") + u": ";
    if (Project)
        for (const UnicodeString& name : GetVideoClipNames(Project))
            menu->AddItem(linked + name, name);
    menu->AddClickHandler(this, true, 13);
    return menu;
}

void TKovObjectEditor::ClipChosen(const UnicodeString& command)
{
    // The object is looked up again when the choice arrives, so the command applies to what is
    // selected then and is dropped if that is nothing.
    TKovObjectProps* p = TreeObject();
    if (!p || !p->Node || !Project || !Source || command.empty())
        return;
    if (command == u"+") {
        CreateClipFromObject(Project, p->Node, TKovEditorSrc::GetSlideIndex(Source));
    } else if (command == u"-") {
        UnlinkObjectClip(Project, p->Node);
    } else {
        // A clip renamed or deleted while the menu was open is not linked.
        const std::vector<UnicodeString> names = GetVideoClipNames(Project);
        const auto at = std::find(names.begin(), names.end(), command);
        if (at == names.end())
            return;
        // Clips are linked by their position in the freshly read list: for names a, b, c the
        // choice b gives 1. Of two clips with the same name the first is linked.
        LinkObjectToClip(Project, p->Node, int32_t(at - names.begin()));
    }
    Source->CommitChange(0);
}

void TKovObjectEditor::MenuClicked(TMenuDesc* menu)
{
    // Receives the clicks of the menus built here and tells them apart by title. Clip commands
    // arrive as UTF-8 and are converted before they are compared with names.
    if (menu->Title == u"clips") {
        ClipChosen(UTF8ToUnicode(menu->GetSelectedCommand()));
        return;
    }
    if (menu->Title == u"scale") {
        // Selected may lie outside the items, for instance when nothing was chosen, and is checked
        // before it is used as an index.
        if (menu->Selected >= 0 && menu->Selected < menu->Count())
            SetZoomText(menu->Items[size_t(menu->Selected)].Caption);
        return;
    }
    const int32_t tag = menu->GetSelectedTag();
    if (menu == ToolsMenu.Get() || menu->Title == u"tools") {
        int32_t state = 0;
        ToolsMenuItem(tag, state, true);
        return;
    }
    // The remaining menus carry command ids as tags. They are queried again before running, since
    // the states shown date from when the menu was built; tags of 0 or less do nothing.
    if (tag > 0)
        ExecuteIfEnabled(tag);
}

}  // namespace kov
