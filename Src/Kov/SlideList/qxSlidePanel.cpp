// qxSlidePanel - the panel of the slide views.
#include "qxSlidePanel.h"
#include "qxColors.h"
#include "qxKovTimeline.h"
#include "qxKOVTableView.h"
#include "KovProject.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxEventList.h"
#include "qxFileExts.h"
#include "qxFrameCaption.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxInputTypes.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextElement.h"
#include "qxUTF8.h"
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kov {

namespace {

// The error_code overload keeps a failed lookup from throwing: a name that can't be examined
// counts as no folder.
bool IsFolder(const UnicodeString& name)
{
    std::error_code ec;
    return std::filesystem::is_directory(UnicodeToUTF8(name), ec);
}

}  // namespace

// The extension tests run first, so the disk is asked only about names that look like media; a
// folder called "a.jpg" passes them and is dropped by IsFolder.
std::vector<UnicodeString> FilterMediaFiles(const std::vector<UnicodeString>& files)
{
    std::vector<UnicodeString> out;
    for (const UnicodeString& f : files)
        if ((IsImageFile(f) || IsVideoFile(f) || IsAudioFile(f)) && !IsFolder(f))
            out.push_back(f);
    return out;
}

TSlidePanel::TSlidePanel(TFrameControl* parent, TThumbnailerFactory factory, bool fillParent)
    : TFramePanel(parent->CreateChildFrame()), FParentControl(parent), FFillParent(fillParent)
{
    SlideView = CreateKovSlideView(this, nullptr, std::move(factory));
    // The views get a pointer to the panel's own Requests, so the owner may fill or change its
    // handlers after the panel is made.
    SlideView->Requests = &Requests;
    Timeline = CreateKovTimeline(this);
    // The timeline has no thumbnails of its own: it pulls them from the slide view by index, and
    // the slide view's change callback below tells it which item to redraw.
    Timeline->ThumbnailSource = [this](int32_t index) {
        return SlideView ? SlideView->GetThumbnail(index) : nullptr;
    };
    SlideView->OnThumbnailChanged = [this](int32_t index) {
        if (Timeline)
            Timeline->InvalidateSlideItem(index);
    };
    // The timeline keeps a separate Requests, so each of its calls is forwarded to the panel's and
    // looked up at the moment of the call. A handler the owner left unset does nothing, and an
    // unset IsPlaying reads as not playing.
    Timeline->Requests.IsPlaying = [this] { return Requests.IsPlaying && Requests.IsPlaying(); };
    Timeline->Requests.PlayPause = [this] {
        if (Requests.PlayPause)
            Requests.PlayPause();
    };
    Timeline->Requests.ShowSlideMenu = [this](int32_t x, int32_t y) {
        if (Requests.ContextMenu)
            Requests.ContextMenu(Timeline, x, y);
    };
    Timeline->Requests.SlideDoubleClick = [this](int32_t button) {
        if (Requests.DoubleClick)
            Requests.DoubleClick(Timeline, button);
    };
    TableView = CreateKOVTableView(this, nullptr);
    TableView->Requests = &Requests;
    HintAll = CreateFrameCaption(CreateChildFrame(), u"HintAll");
    HintAll->SetText(u"Add images, videos, or music here from a file list above");
    HintAll->SetCentered(1);
    HintAll->SetMouseTransparent(true);
    TopLine = CreateFramePanel(CreateChildFrame(), u"TopLine");
    TopLine->SetColor(RGBAToColor32(129, 134, 144, 255));
    TopLine->SetHitMode(0);
    if (TEvents* events = GetProjectEvents()) {
        const int32_t codes[] = {kProjectBecameCurrent, kProjectUndoChanged, kProjectCurrentSlide,
                                 kProjectSlideSelected, kProjectOpened};
        events->AddCodes(codes, this);
        // Remembers that the handler was added, so Dispose removes it only then.
        FListening = true;
    }
    parent->GetEvents()->Add(fcResize, this);
    // Bounds come first, then the project, then the layout, which reads the panel's size and, for
    // the hint, the project's slide count.
    FollowParent();
    SetProject(GetCurrentProject());
    LayoutViews();
}

// Leaves both event sources and drops the owner's callbacks before the base class tears down, so
// nothing that happens there reaches the owner. With FParentControl cleared, FollowParent does
// nothing.
void TSlidePanel::Dispose()
{
    if (FListening)
        if (TEvents* events = GetProjectEvents())
            events->RemoveHandler(this);
    FListening = false;
    if (FParentControl)
        if (TEvents* events = FParentControl->GetEvents())
            events->Remove(fcResize, this);
    FParentControl = nullptr;
    OnModeChanged = nullptr;
    OnFocusChanged = nullptr;
    ModeKeyAllowed = nullptr;
    TFramePanel::Dispose();
}

void TSlidePanel::FollowParent()
{
    if (!FParentControl)
        return;
    const int32_t w = FParentControl->Width(), h = FParentControl->Height();
    if (FFillParent) {
        SetBoundsRect({0, 0, w, h});
        return;
    }
    // At scale 1 and 25 percent a parent 600 high gives 150; 400 gives 100, raised to 120; 1000
    // gives 250, cut to 210. In a parent lower than that the top stops at 0 and the panel takes
    // the whole height.
    const int32_t ph = std::clamp(h * HeightPercent / 100, ScaleY(120), ScaleY(210));
    SetBoundsRect({0, std::max(0, h - ph), w, h});
}

void TSlidePanel::Resize()
{
    TFramePanel::Resize();
    LayoutViews();
}

void TSlidePanel::LayoutViews()
{
    const TRect all{0, 0, Width(), Height()};
    // The order must match the spm... values, since the index is compared with FMode.
    TFrameControl* views[] = {SlideView, Timeline, TableView};
    for (int32_t m = 0; m < 3; ++m) {
        TFrameControl* v = views[m];
        if (!v)
            continue;
        const bool shown = m == FMode;
        // A hidden view keeps its width and waits out of sight, disabled: its project events
        // then wait for it too.
        v->SetBoundsRect(shown ? all : TRect{0, Height() + 10000, Width(), Height() + 10000 +
                                                                     std::max(200, v->Height())});
        v->SetVisible(shown);
        v->SetEnabled(shown);
    }
    if (TopLine)
        TopLine->SetBoundsRect({0, 0, Width(), 1});
    // Done after the bounds are set, because the items are fitted to the view's new height.
    if (FMode == spmThumbnails && SlideView)
        SlideView->FitItemsToHeight();
    // The timeline draws the thumbnails the (hidden) thumbnail view renders.
    if (FMode == spmTimeline && SlideView)
        SlideView->RequestThumbnails(false);
    UpdateHints();
}

void TSlidePanel::SetTopLineShown(bool shown)
{
    if (TopLine)
        TopLine->SetVisible(shown);
}

void TSlidePanel::UpdateHints()
{
    if (!HintAll)
        return;
    // No project, a project without a slide list and an empty list all count as empty.
    const bool empty = !FProject || !FProject->Slides || FProject->Slides->GetCount() == 0;
    HintAll->SetBoundsRect({0, 0, Width(), Height()});
    HintAll->SetVisible(empty && FMode != spmTimeline);
}

void TSlidePanel::SetMode(int32_t mode)
{
    // The range test also guards the array index below.
    if (mode == FMode || mode < spmThumbnails || mode > spmTable)
        return;
    FMode = mode;
    // The layout must come before SetFocus: until then the new view is still disabled and out of
    // sight. The owner is told last, when the switch is complete.
    LayoutViews();
    TFrameControl* views[] = {SlideView, Timeline, TableView->List};
    if (TFrameControl* v = views[mode])
        v->SetFocus();
    if (OnModeChanged)
        OnModeChanged(mode);
}

void TSlidePanel::CycleMode(bool backwards)
{
    // Adding 2 steps back without going negative: from 0 to 2, from 2 to 4 % 3 = 1.
    SetMode((FMode + (backwards ? 2 : 1)) % 3);
}

void TSlidePanel::FocusChanged(bool focused)
{
    TFramePanel::FocusChanged(focused);
    if (OnFocusChanged)
        OnFocusChanged(focused);
}

void TSlidePanel::BubbleKey(TKeyboardData& key)
{
    // Only these three modifiers count, so Ctrl+Alt+Tab is no match while other bits in Shift are
    // ignored.
    const uint8_t mods = key.Shift & (ssShift | ssCtrl | ssAlt);
    const bool ctrlTab =
        key.Kind == kdKeyDown && key.Key == vkTab && (mods == ssCtrl || mods == (ssCtrl | ssShift));
    if (ctrlTab && ModeKeyAllowed && ModeKeyAllowed()) {
        CycleMode((mods & ssShift) != 0);
        key.Handled = true;
        return;
    }
    TFramePanel::BubbleKey(key);
}

bool TSlidePanel::HasFocus()
{
    return Focused();
}

void TSlidePanel::SetProject(TKovProject* project)
{
    // The project is held as a plain pointer that UpdateHints and HandleEvent follow, so it must
    // be replaced here before it goes away. The same project is passed on again too, which lets a
    // reopened one reload the views.
    FProject = project;
    if (SlideView)
        SlideView->SetProject(project);
    if (TableView)
        TableView->SetProject(project);
    if (Timeline)
        Timeline->SetProject(project);
    UpdateHints();
}

bool TSlidePanel::DropSystemFiles(const std::vector<UnicodeString>& files, TPoint screen)
{
    const std::vector<UnicodeString> accepted = FilterMediaFiles(files);
    TDragDropManager* m = GetDragDropManager();
    // The drag manager handles the drop as a drag of its own, so files are refused while another
    // drag is running.
    if (accepted.empty() || m->IsDragging())
        return false;
    TMouseEx mouse;
    mouse.Kind = fkMove;
    mouse.ScreenPos = screen;
    mouse.Pos = ScreenToClient(screen.X, screen.Y);
    int32_t effect = 0;
    // The first callback records the effect only when there is a target. It captures a local by
    // reference, which holds because the drag is ended before this method returns.
    TDragDropData* data = m->StartDragDrop(
        this, nullptr, mouse,
        [&effect](TFrameControl* target, TDragDropData*, const TMouseEx&, int32_t e) {
            effect = target ? e : 0;
            return e;
        },
        [](TFrameControl*, TDragDropData*, const TMouseEx&, bool cancelled) { return cancelled; });
    if (!data)
        return false;
    auto list = New<TStringList>();
    uint32_t kinds = 0;
    for (const UnicodeString& f : accepted) {
        list->Add(f);
        // One bit per kind present: a sound and two pictures give 1 | 4 = 5. The last case can
        // only be an image, as FilterMediaFiles let nothing else through.
        kinds |= IsAudioFile(f) ? 1u : IsVideoFile(f) ? 2u : 4u;
    }
    // Both formats must be in place before DoMove, when a target decides by them.
    WriteFileList(*data->AddFormat(kDragDropFileList, 1), *list);
    // Lowest byte first, whatever the machine's byte order: 5 becomes 5, 0, 0, 0.
    const uint8_t bytes[4] = {uint8_t(kinds), uint8_t(kinds >> 8), uint8_t(kinds >> 16),
                              uint8_t(kinds >> 24)};
    data->AddFormat(u"KovFileTypeInfo", 4)->Write(std::span<const uint8_t>(bytes), 4);
    m->DoMove(this, mouse);
    // The single move has set effect by now; without a taker the drag is ended as cancelled.
    const bool took = effect != 0;
    m->EndDrag(this, !took);
    return took;
}

void TSlidePanel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == FParentControl && code == fcResize) {
        FollowParent();
        return;
    }
    if (dynamic_cast<TKovProject*>(sender)) {
        auto* project = static_cast<TKovProject*>(sender);
        switch (code) {
        case kProjectBecameCurrent:
        case kProjectOpened:
            // Takes the current project, which need not be the sender.
            SetProject(GetCurrentProject());
            return;
        case kProjectUndoChanged:
        case kProjectCurrentSlide:
        case kProjectSlideSelected:
            // Skipped while the slide view is making the change itself (OwnChangeDepth above 0),
            // and for projects other than the one shown.
            if (project == FProject && SlideView && SlideView->OwnChangeDepth == 0 &&
                FProject->Slides)
                SlideView->RefreshItems(0, FProject->Slides->GetCount() - 1);
            // Of these three codes only the undo change updates the hint; moving or selecting
            // among slides leaves their number alone.
            if (project == FProject && code == kProjectUndoChanged)
                UpdateHints();
            return;
        default:
            return;
        }
    }
    TFramePanel::HandleEvent(sender, code, param);
}

TSlidePanel* CreateSlidePanel(TFrameControl* parent, TThumbnailerFactory factory,
                              bool fillParent)
{
    return HandToParent(new TSlidePanel(parent, std::move(factory), fillParent), u"slidepanel");
}

}  // namespace kov
