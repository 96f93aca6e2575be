// qxKovSlideView - the thumbnail list of the slide panel.
#include "qxKovSlideView.h"
#include "KovShowDocument.h"
#include "AsyncSlideRenderer.h"
#include "KovProject.h"
#include "KovUndo.h"
#include "SysBitmap.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxDrawSurface.h"
#include "qxImage.h"
#include "qxFrameCaption.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxFormServices.h"
#include "qxTextServices.h"
#include "qxFrameControlStyles.h"
#include "qxFrameList.h"
#include "qxIni.h"
#include "qxKovSlideControls.h"
#include "qxApplication.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextElement.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>

namespace kov {

namespace {

// The asynchronous slide renderer as a thumbnailer.
class TAsyncThumbnailer final : public TSlideThumbnailer {
public:
    explicit TAsyncThumbnailer(TKovProject* project)
    {
        FRenderer = New<TAsyncSlideRenderer>(project);
        // The callback holds a bare pointer to this wrapper, which is why Dispose stops the
        // renderer and clears the callback before dropping it. The result is passed on with the
        // wrapper as its sender, so the view can give the next job to the same one.
        FRenderer->OnResult = [this](TAsyncSlideRenderer*, const std::string& key,
                                     TRef<TImage>& image) {
            if (OnResult)
                OnResult(this, key, image);
        };
    }
    void Dispose() override
    {
        if (FRenderer) {
            FRenderer->Stop();
            FRenderer->OnResult = nullptr;
        }
        FRenderer.Reset();
        TSlideThumbnailer::Dispose();
    }
    bool Request(const std::string& key, int32_t slideIndex, int32_t width, int32_t height,
                 bool pictureMode) override
    {
        return FRenderer && FRenderer->Request(key, slideIndex, width, height, pictureMode);
    }
    bool IsBusy() override { return FRenderer && FRenderer->IsBusy(); }
    void Terminate() override
    {
        if (FRenderer)
            FRenderer->Terminate();
    }
    void Stop() override
    {
        if (FRenderer)
            FRenderer->Stop();
    }
    void SetProject(TKovProject* project) override
    {
        if (FRenderer)
            FRenderer->Project = project;
    }

private:
    TRef<TAsyncSlideRenderer> FRenderer;
};

constexpr TColor32 kSlideCaretColor = 0xFF3C7FD8;

UnicodeString NewSlideId()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

// A copy of an image that shares its pixels' store (and so its tags).
TImage* CopyOfImage(TImage* image)
{
    return image ? image->Clone().Detach() : nullptr;
}

// The dashed vertical line between two items where a drop would land.
class TSlideDropCaret final : public TFrameControl {
public:
    using TFrameControl::TFrameControl;
    void Paint(TDrawSurfaceEx* surface) override
    {
        const int32_t x = Width() / 2, h = Height();
        // The first dash takes 4 to 6 pixels depending on the height, later ones 3, with gaps of
        // 2. For a height of 24 it is 3 + 4 / 2 + 1 = 6, and dashes start at 0, 8, 13 and 18; the
        // last would end at 21, past 24 - 5, so it is drawn down to 24.
        int32_t y = 0, dash = 3 + (h % 5) / 2 + 1;
        while (y < h) {
            int32_t end = y + dash;
            if (end > h - 5)
                end = h;  // the last dash runs to the bottom
            surface->FillRect({x, y, x + 1, end}, kSlideCaretColor);
            y = end + 2;
            dash = 3;
        }
    }
    // No point counts as a hit, so the caret does not come between the pointer and the tile
    // beneath it.
    int32_t HitTest(int32_t, int32_t) override { return 0; }
};

// The view as a drop target: its own slides (a drop moves them to the gap under the pointer)
// and files (new slides at that gap).
class TSlideViewDropHelper final : public TDragDropHelper {
public:
    explicit TSlideViewDropHelper(TKovSlideView* view)
        : TDragDropHelper(GetDragDropManager(), view), FView(view)
    {
    }
    bool AcceptsData(TDragDropData* data, const TMouseEx&) override
    {
        if (!Control || !data)
            return false;
        // Slides only from this view: every view shows the one project.
        if (data->Source == FView && data->IndexOfFormat(kDragDropFileList, 4) >= 0)
            return true;
        return data->IndexOfFormat(kDragDropFileList, 1) >= 0;
    }
    int32_t DragOver(TDragDropData* data, const TMouseEx& mouse, uint8_t state) override
    {
        // State 2 ends the hover: the remembered gap and the caret go, and no effect is reported.
        if (!Control || state == 2) {
            FView->DropIndex = -1;
            FView->ShowCaret(-1, false);
            return 0;
        }
        FView->DropIndex = FView->NearestInsertIndex(mouse.ScreenPos);
        if (data->Source != FView)
            FView->AutoScrollOrStop(mouse);
        // For the view's own slides ShowCaret also checks whether the drop would change anything,
        // and shows no caret if not. Files always make new slides, so they skip that check.
        FView->ShowCaret(FView->DropIndex, data->Source == FView);
        return data->Source == FView ? kSlideDropMove : kSlideDropLink;
    }
    void DragEnd(TDragDropData* data, const TMouseEx& mouse, bool cancelled) override
    {
        if (!Control)
            return;
        // The gap the user last saw; the release may report no position of its own.
        int32_t index = FView->NearestInsertIndex(mouse.ScreenPos);
        if (index < 0)
            index = FView->DropIndex;
        FView->DropIndex = -1;
        FView->ShowCaret(-1, false);
        if (cancelled)
            return;
        // Tested before the file format, so a drag from this view that carries slides ends as a
        // move even if its data held a file list as well.
        if (data->Source == FView && data->IndexOfFormat(kDragDropFileList, 4) >= 0) {
            FView->MoveSelectedTo(index);
            return;
        }
        const int32_t at = data->IndexOfFormat(kDragDropFileList, 1);
        if (at < 0)
            return;
        auto list = New<TStringList>();
        TMemoryStream* payload = data->GetPayload(at);
        // Rewound first, because the stream stands wherever its last writer or reader left it.
        payload->SetPosition(0);
        ReadFileList(*payload, *list);
        std::vector<UnicodeString> files;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            files.push_back(list->GetString(i));
        FView->DropFiles(index, files);
    }

private:
    TKovSlideView* FView;  // the control: it outlives the helper as a target
};

}  // namespace

TRef<TSlideThumbnailer> CreateAsyncThumbnailer(TKovProject* project)
{
    return New<TAsyncThumbnailer>(project);
}

// ---- TKovSlideItem ----

TKovSlideItem::TKovSlideItem(TDrawFrame* frame, TKovSlideView* view)
    : TFramePanel(frame), View(view)
{
    SetHitMode(1);
    Picture = HandToParent(new TFrameImage(CreateChildFrame()), u"");
    Caption = CreateFramePanel(CreateChildFrame(), u"");
    Caption->SetHitMode(0);
    // Beside the slide time the caption has little room: it starts at the left and ends in
    // an ellipsis when it is too long.
    CaptionLabel = CreateFrameCaption(Caption->CreateChildFrame(), u"");
    CaptionLabel->SetEllipsis(true);
    CaptionLabel->SetCentered(2);
    CaptionLabel->SetMouseTransparent(true);
    EffectButton = CreateFramePanel(CreateChildFrame(), u"EffectButton");
    EffectButton->SetCaption(u"AB");
    EffectButton->SetHitMode(2);
    EffectButton->GetEvents()->Add(fcClick, this);
    EffectTimeEdit = CreateSlideTimeEdit(this, u"EffectTimeEdit");
    SlideTimeEdit = CreateSlideTimeEdit(this, u"SlideTimeEdit");
    SlideTimeEdit->AlignRight = true;
    for (TSlideTimeEdit* e : {EffectTimeEdit, SlideTimeEdit}) {
        e->StepApplies = true;
        e->GetEvents()->Add(fcFocusChanged, this);
        e->GetEvents()->Add(fcChange, this);
    }
    // One height serves the strips above and below the picture. With 20 the picture starts 12 + 20
    // + 2 = 34 pixels from the top and ends 32 above the bottom. FitItemsToHeight takes these
    // margins from the first tile, so a change here alters the tile width too.
    EditHeight = std::max(EffectTimeEdit->Height(), ScaleY(16));
    MarginTop = 12 + EditHeight + 2;
    MarginBottom = MarginTop - 2;
}

void TKovSlideItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == EffectButton && code == fcClick) {
        if (View)
            View->EditEffectOf(SlideIndex);
        return;
    }
    // A field taking the focus on a selected tile mirrors into the same field of the other
    // selected tiles; leaving applies the text to all of them (the field fires a change for
    // each), then the links go.
    if (code == fcFocusChanged && (sender == EffectTimeEdit || sender == SlideTimeEdit)) {
        auto* edit = static_cast<TSlideTimeEdit*>(sender);
        const bool effect = edit == EffectTimeEdit;
        if (!edit->Focused()) {
            edit->UnlinkAll();
        } else if (View && View->IsSelected(SlideIndex)) {
            for (int32_t i = 0; i < View->ItemCount(); ++i) {
                TKovSlideItem* other = View->SlideItem(i);
                if (other && other != this && View->IsSelected(i))
                    edit->LinkEdit(effect ? other->EffectTimeEdit : other->SlideTimeEdit);
            }
        }
        return;
    }
    // A committed value (Enter, leaving after an edit, or a step: an arrow key or wheel notch
    // counts at once, so nothing waits for a focus change that a closing window never brings).
    if (code == fcChange && (sender == EffectTimeEdit || sender == SlideTimeEdit)) {
        auto* edit = static_cast<TSlideTimeEdit*>(sender);
        if (View)
            View->ApplyTimeEdit(this, edit == EffectTimeEdit, edit->Value);
        return;
    }
    TFramePanel::HandleEvent(sender, code, param);
}

void TKovSlideItem::ShowTimes(int32_t effectMs, int32_t slideMs)
{
    // A field being edited, or mirroring one, keeps its text.
    if (!EffectTimeEdit->Focused() && EffectTimeEdit->UpdateCount == 0)
        EffectTimeEdit->SetValue(effectMs);
    if (!SlideTimeEdit->Focused() && SlideTimeEdit->UpdateCount == 0)
        SlideTimeEdit->SetValue(slideMs);
}

TSize TKovSlideItem::PictureArea() const
{
    // Held at 0, so a tile smaller than its margins yields an empty area; PlacePicture and
    // OnRendered test for that and do nothing.
    return {std::max(0, Width() - MarginLeft - MarginRight),
            std::max(0, Height() - MarginTop - MarginBottom)};
}

void TKovSlideItem::Resize()
{
    TFramePanel::Resize();
    const TSize area = PictureArea();
    Picture->SetBoundsRect({MarginLeft, MarginTop, MarginLeft + area.Width,
                            MarginTop + area.Height});
    // Above the picture the transition button and time, below it the caption and slide time.
    const int32_t eh = EditHeight;
    const int32_t bw = ScaleX(26);
    // The widest a time field may get, so that it stays inside a narrow tile. At scale 1 with a
    // left margin of 12, a tile 100 wide leaves 100 - 12 - 26 - 8 = 54, which is less than 74.
    const int32_t ew =
        std::min(ScaleX(74), std::max(0, Width() - MarginLeft - bw - 8));
    EffectButton->SetBoundsRect({MarginLeft, 6, MarginLeft + bw, 6 + eh});
    // The fields take the width of their text, up to ew; the slide time keeps its right edge.
    EffectTimeEdit->SetMaxWidth(ew);
    SlideTimeEdit->SetMaxWidth(ew);
    // Placed after SetMaxWidth, which lays the field out again: the width read here is the one
    // after the limit took effect.
    EffectTimeEdit->SetBoundsRect({MarginLeft + bw + 4, 6,
                                   MarginLeft + bw + 4 + EffectTimeEdit->Width(), 6 + eh});
    const int32_t top = Height() - MarginBottom + 4;
    const int32_t sw = SlideTimeEdit->Width();
    SlideTimeEdit->SetBoundsRect({Width() - 4 - sw, top, Width() - 4, top + eh});
    // The caption gives up the field's greatest width ew, not its present one, so the label does
    // not change size as the slide time's text grows or shrinks.
    Caption->SetBoundsRect({MarginLeft, top, std::max(MarginLeft, Width() - 4 - ew - 4), top + eh});
    CaptionLabel->SetBoundsRect({0, 0, Caption->Width(), Caption->Height()});
    PlacePicture();
}

int32_t TKovSlideItem::HitTest(int32_t x, int32_t y)
{
    // Only the picture and the caption are hits; the margins belong to the list.
    const TSize area = PictureArea();
    // The ranges are half open: the pixel at MarginLeft belongs to the picture, the one at
    // MarginLeft plus the width does not.
    if (x >= MarginLeft && x < MarginLeft + area.Width && y >= MarginTop &&
        y < MarginTop + area.Height)
        return 1;
    if (x >= MarginLeft && x < Width() - MarginRight && y >= Height() - MarginBottom &&
        y < Height())
        return 2;
    return 0;
}

void TKovSlideItem::PlacePicture()
{
    TImage* image = Picture->GetImage();
    const TSize area = PictureArea();
    if (!image || area.Width < 1 || area.Height < 1)
        return;
    TBitmap* b = image->GetBitmap();
    if (!b || b->Width() < 1 || b->Height() < 1)
        return;
    // Scaled uniformly to fit, anchored at the bottom centre.
    const double s = std::min(double(area.Width) / b->Width(), double(area.Height) / b->Height());
    // A bitmap of 400 x 300 in an area of 200 x 200 gets the scale min(0.5, 0.67) = 0.5. Its
    // bottom centre (200, 300) lands on (100, 200), and 50 pixels stay free above it.
    Picture->SetImageTransform({float(area.Width) / 2, float(area.Height)},
                               {float(b->Width()) / 2, float(b->Height())}, {float(s), 0},
                               {0, float(s)});
}

void TKovSlideItem::SetPicture(TImage* image, bool owned)
{
    Picture->SetImage(image, owned, 2);
    // The transform depends on the bitmap's size, so it is worked out again for each new image. A
    // null image leaves PlacePicture at once, and the listener is still told of the change.
    PlacePicture();
    Picture->Invalidate();
    if (View && View->OnThumbnailChanged)
        View->OnThumbnailChanged(SlideIndex);
}

TImage* TKovSlideItem::GetPicture() const { return Picture->GetImage(); }

void TKovSlideItem::SetCaptionText(const UnicodeString& text)
{
    if (text == FCaptionText)
        return;
    FCaptionText = text;
    CaptionLabel->SetText(text);
}

// Tells whether the tile's picture no longer suits what it should show. It also has a side effect:
// in picture mode a slide without a main file loses its picture here and asks for none.
bool TKovSlideItem::NeedsRender(bool pictureMode, TSize aspect)
{
    TImage* image = GetPicture();
    if (pictureMode && MainFile.empty()) {
        if (image)
            SetPicture(nullptr, false);
        return false;
    }
    if (!image)
        return true;
    // The image carries the name it was rendered under. A mismatch with the name for the present
    // key, file and mode means that the picture belongs to an earlier state of the slide.
    if (image->Params.FileName != MakeThumbnailName(WantedKey, MainFile, pictureMode))
        return true;
    TBitmap* b = image->GetBitmap();
    const TSize area = PictureArea();
    if (!b || b->Width() > area.Width || b->Height() > area.Height)
        return true;
    // A fitted picture touches the area in at least one direction: 160 x 90 in an area of 160 x
    // 120 stays, while 150 x 84 is rendered again.
    if (b->Width() != area.Width && b->Height() != area.Height)
        return true;
    // The shape is compared with one pixel of slack for integer rounding. At 16:9 a height of 90
    // calls for a width of 160, so 159 to 161 pass. Picture mode skips this, as a file's own
    // picture need not have the show's shape.
    if (!pictureMode && aspect.Height > 0 &&
        std::abs(b->Width() - b->Height() * aspect.Width / aspect.Height) > 1)
        return true;
    return false;
}

// ---- TKovSlideView ----

TKovSlideView::TKovSlideView(TDrawFrame* frame, TKovProject* project, TThumbnailerFactory factory)
    : TVirtualListView(frame), FProject(project), FFactory(std::move(factory))
{
    if (!FFactory)
        FFactory = [](TKovProject* p) { return CreateAsyncThumbnailer(p); };
    SetMultiSelect(true);
    SetGridMode(false);
    // One or two workers. hardware_concurrency may return 0 when it cannot tell the number, and
    // the clamp makes that 1.
    const int32_t pool = std::clamp(int32_t(std::thread::hardware_concurrency()), 1, 2);
    for (int32_t i = 0; i < pool; ++i) {
        TRef<TSlideThumbnailer> r = FFactory(project);
        // The callback keeps a bare pointer to the view, so Dispose has to stop each worker and
        // clear this before the view goes.
        r->OnResult = [this](TSlideThumbnailer* sender, const std::string& key,
                             TRef<TImage>& image) { OnRendered(sender, key, image); };
        Renderers.push_back(r);
    }
    ReadProjectLook();
    // The control keeps the helper alive in its tags.
    Free(new TSlideViewDropHelper(this));
}

void TKovSlideView::MoveSelectedTo(int32_t index)
{
    if (!FProject || index < 0)
        return;
    // MoveSelected goes by the flags on the slides, so the view's selection is written to them
    // first.
    StoreSelection();
    TSlides* slides = FProject->Slides;
    const int32_t before = slides->GetFirstSelected();
    int32_t target = std::min(index, slides->GetCount());
    // Dropped onto their own place: nothing moves, no undo state.
    bool inPlace = true;
    // In place means that the selected slides form one run from before on and the target lies
    // within that run or at either end. With slides 2, 3 and 4 selected, targets 2 to 5 change
    // nothing, while target 6 moves them. k advances at selected slides only, so a hole in the run
    // breaks the equality and counts as a move.
    for (int32_t i = 0, k = 0; i < slides->GetCount(); ++i)
        if (slides->GetItem(i)->IsSelected() && (i != before + k++ || target < before ||
                                                 target > before + slides->GetSelectedCount()))
            inPlace = false;
    if (slides->GetSelectedCount() == 0 || inPlace)
        return;
    ++OwnChangeDepth;
    slides->MoveSelected(target);
    // The moved slides' first is the current one, as after a click on it: the old current
    // index would focus (and so select) whatever slide took the old place.
    slides->SetCurrentIndex(std::clamp(target, 0, slides->GetCount() - 1), false);
    if (FProject->Undo)
        FProject->Undo->SaveState();
    --OwnChangeDepth;
    RefreshItems(0, slides->GetCount() - 1);
    ++MovesDone;
}

void TKovSlideView::Dispose()
{
    // Set before anything is taken down: calls already posted to the application and events raised
    // on the way test this flag and return.
    FDisposed = true;
    FCaret = nullptr;  // a child: it goes with the others
    // Every worker is told first, so that they wind down together.
    for (TRef<TSlideThumbnailer>& r : Renderers)
        r->Terminate();
    for (TRef<TSlideThumbnailer>& r : Renderers) {
        // The worker is stopped before its callback is cleared, so no result can reach a view that
        // is half gone.
        r->Stop();
        r->OnResult = nullptr;
    }
    Renderers.clear();
    // The tiles are child controls that go with the base class; what is dropped here are the bare
    // pointers to them.
    FSlideItems.clear();
    FIdMap.clear();
    TVirtualListView::Dispose();
}

void TKovSlideView::Resize()
{
    // The tile size follows the height, so it is set before the base class lays the list out.
    FitItemsToHeight();
    TVirtualListView::Resize();
}

void TKovSlideView::ReadProjectLook()
{
    if (!FProject)
        return;
    TIniFile* doc = FProject->Document();
    const TSize show = ReadShowSize(doc);
    const int32_t w = show.Width, h = show.Height;
    const bool changed = Aspect.Width != w || Aspect.Height != h;
    Aspect = {w, h};
    // This runs after each modification of the project, so tiles are fitted again only when the
    // show size really changed.
    if (changed)
        FitItemsToHeight();
}

void TKovSlideView::FitItemsToHeight()
{
    if (GridMode)
        return;
    const TSize client = GetClientSize();
    if (client.Height < 1)
        return;
    const TKovSlideItem* first = SlideItem(0);
    // Before there is a first tile the margins are assumed to be 12 + 22 = 34. FFittedMargins is
    // then -1, which makes RefreshItems fit once more as soon as a tile can tell its real margins.
    const int32_t mv = first ? first->MarginTop + first->MarginBottom : 12 + 22, mh = 24;
    FFittedMargins = first ? mv : -1;
    const int32_t pictureH = std::max(1, client.Height - mv);
    // The picture gets the height left between the margins and the width follows the show's shape.
    // At 16:9, a client height of 214 and margins of 34 leave 180, so the tile is 16 * 180 / 9 +
    // 24 = 344 wide. Without a known shape the tile is square.
    const int32_t w = Aspect.Height > 0 ? Aspect.Width * pictureH / Aspect.Height + mh : client.Height;
    SetItemSize({w, client.Height});
    RequestThumbnails(false);
}

void TKovSlideView::SetProject(TKovProject* project)
{
    FProject = project;
    // The workers learn of the new project before the refresh, which may already ask them for
    // thumbnails.
    for (TRef<TSlideThumbnailer>& r : Renderers)
        r->SetProject(project);
    RefreshItems(0, project && project->Slides ? project->Slides->GetCount() - 1 : -1);
}

void TKovSlideView::BeginChanges()
{
    // The size of the number is the nesting depth, and a negative sign notes that a refresh was
    // asked for meanwhile. Two calls give 2, a RefreshItems turns that into -2, and two EndChanges
    // lead over -1 to 0, where the refresh is made up for.
    FChangeNesting += FChangeNesting >= 0 ? 1 : -1;
}

void TKovSlideView::EndChanges()
{
    KOV_ASSERT_MSG(FChangeNesting != 0, "TKovSlideView.EndChanges without BeginChanges");
    const bool deferred = FChangeNesting < 0;
    // Steps towards 0 from either side, so the sign, and with it the noted refresh, lasts through
    // the inner calls.
    FChangeNesting += FChangeNesting > 0 ? -1 : 1;
    if (FChangeNesting == 0 && deferred && FProject)
        RefreshItems(0, FProject->Slides->GetCount() - 1);
}

// Brings the tiles in line with the project: finds each slide's tile by the id stored in the
// slide, makes missing ones, puts the list in order, takes over selection and current slide and
// asks for thumbnails. All slides are gone through whatever range is passed. Between BeginChanges
// and EndChanges the call is only noted.
void TKovSlideView::RefreshItems(int32_t first, int32_t last)
{
    if (FChangeNesting != 0) {
        if (FChangeNesting > 0)
            FChangeNesting = -FChangeNesting;
        return;
    }
    // While this is above 0 HandleEvent pushes nothing to the project; events from a half-built
    // list would otherwise overwrite the project's selection and current slide. The guard object
    // lowers it on each way out, early returns included.
    ++FRefreshing;
    struct TLeave {
        int32_t& N;
        ~TLeave() { --N; }
    } leave{FRefreshing};
    (void)first;
    (void)last;
    // Tiles of another project are of no use here, so list and id map start empty. The version is
    // reset too, because an equal modification count in the new project would otherwise leave the
    // old options in RenderKey.
    if (FProject != FProjectSeen) {
        FProjectSeen = FProject;
        FProjectVersion = -1;
        BeginUpdate();
        Clear();
        FSlideItems.clear();
        FIdMap.clear();
        EndUpdate(0);
    }
    if (!FProject)
        return;
    if (FProject->ModificationCount != FProjectVersion || RenderKey.empty()) {
        FProjectVersion = FProject->ModificationCount;
        // The render options become part of each tile's WantedKey, so changing one makes the tiles
        // ask for new pictures. Reading them once per modification saves doing it for each slide.
        RenderKey =
            UnicodeToUTF8(GetRenderOptionsKey(TIniFile::FindSection(FProject->Document(), u"Main")));
        ReadProjectLook();
    }
    if (ItemSize.Width < 1 || ItemSize.Height < 1)
        FitItemsToHeight();
    TSlides* slides = FProject->Slides;
    const int32_t n = slides->GetCount();
    // Stays false when no tile is new, gone or moved; the list is then left alone and the tiles
    // just get their new texts and keys.
    bool structural = n != int32_t(FSlideItems.size());
    for (auto& [id, item] : FIdMap)
        item->Matched = false;

    // The wanted order is collected here first. Tiles whose Matched is still false after the loop
    // have lost their slide and are removed further down.
    std::vector<TKovSlideItem*> items(size_t(n), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        TSlide* slide = slides->GetItem(i);
        TIniSection* section = slide->GetSection();
        UnicodeString id = TIniList::ReadString(section, u"$slideid", u"");
        if (id.empty()) {
            id = NewSlideId();
            // Written into the slide, so the next refresh finds the same tile, with its picture,
            // under this id.
            TIniList::WriteString(section, u"$slideid", id);
        }
        auto found = FIdMap.find(id);
        TKovSlideItem* item = found != FIdMap.end() ? found->second : nullptr;
        if (item && item->Matched) {
            // Two slides with one id (a copy): the later one gets an id of its own.
            id = NewSlideId();
            TIniList::WriteString(section, u"$slideid", id);
            item = nullptr;
        }
        if (!item) {
            item = HandToParent(new TKovSlideItem(CreateChildFrame(), this), u"");
            item->SetSize(ItemSize.Width, ItemSize.Height);
            // A copied slide starts with a copy of its source's picture, so its tile need not stay
            // blank until its own is rendered. The note is removed once read, even when the source
            // has no tile.
            const UnicodeString copied = slide->ReadString(u"::CopiedSlideID:");
            if (!copied.empty()) {
                auto source = FIdMap.find(copied);
                if (source != FIdMap.end() && source->second->GetPicture())
                    item->SetPicture(CopyOfImage(source->second->GetPicture()), true);
                slide->RemoveKey(u"::CopiedSlideID:");
            }
            item->SlideId = id;
            item->SlideIndex = -1;
            FIdMap[id] = item;
            structural = true;
        }
        item->Matched = true;
        if (item->SlideIndex != i)
            structural = true;
        // The main file is part of the name NeedsRender compares, so it must be up to date before
        // thumbnails are asked for.
        item->MainFile = slide->GetMainFileName();
        // The slide's id leads the key: two slides of one undo count and duration are still
        // two pictures.
        item->WantedKey = UnicodeToUTF8(id) + ":" +
                          std::to_string(slide->ReadInt(u"::UndoID:0")) + ":" + RenderKey +
                          ":" + std::to_string(slide->GetDuration());
        item->SetCaptionText(slide->GetDisplayName(i));
        item->ShowTimes(slide->UsesDefaultTransition() ? 0 : slide->GetEffectTime(),
                        slide->GetDuration());
        items[size_t(i)] = item;
    }

    if (structural) {
        BeginUpdate();
        int32_t removed = 0, inserted = 0;
        // Runs backwards, so a removal does not shift the positions still to be checked. When B
        // goes from A, B, C, position 2 is past the new end and C is taken out but kept, B is
        // deleted, and A stays; the next loop puts C back at 1.
        for (int32_t pos = GetCount() - 1; pos >= 0; --pos) {
            auto* item = dynamic_cast<TKovSlideItem*>(GetItemControl(pos));
            if (item && pos < n && items[size_t(pos)] == item)
                continue;
            const bool keep = item && item->Matched;
            // A tile that lost its slide leaves the map before it is deleted, or the map would
            // keep a dangling pointer.
            if (item && !keep)
                FIdMap.erase(item->SlideId);
            Delete(pos, !keep);
            ++removed;
        }
        // Runs forwards: once positions 0 to i - 1 are right, an insertion at i puts its tile in
        // the final place.
        for (int32_t i = 0; i < n; ++i) {
            TKovSlideItem* item = items[size_t(i)];
            if (GetItemControl(i) == item)
                continue;
            item->SlideIndex = i;
            InsertItem(i, item);
            ++inserted;
        }
        for (int32_t i = 0; i < n; ++i)
            items[size_t(i)]->SlideIndex = i;
        // Only a change that both takes tiles out and puts some in is animated, as when slides are
        // reordered. Deleting the last slide inserts nothing, so it shows at once.
        LastRefreshDuration = removed > 0 && inserted > 0 && Animations ? 300 : 0;
        EndUpdate(LastRefreshDuration);
    }
    FSlideItems = std::move(items);
    // The first items tell the margins around their pictures: the row height fits them.
    if (n > 0 && !GridMode &&
        FFittedMargins != FSlideItems[0]->MarginTop + FSlideItems[0]->MarginBottom)
        FitItemsToHeight();
    // Only differing flags are written, which spares the list selection changes that change
    // nothing.
    for (int32_t i = 0; i < n; ++i)
        if (IsSelected(i) != slides->GetItem(i)->IsSelected())
            SetSelected(i, slides->GetItem(i)->IsSelected());
    const int32_t current = slides->GetCurrentIndex();
    if (current >= 0 && current < n)
        FocusItem(current, true, false);
    if (n > 0)
        RequestThumbnails(false);
}

void TKovSlideView::ReleaseTimeEditFocus(TFrameControl* pressed)
{
    for (TKovSlideItem* item : FSlideItems)
        for (TSlideTimeEdit* edit : {item->EffectTimeEdit, item->SlideTimeEdit}) {
            if (!edit->Focused())
                continue;
            // The press may have landed on the editor inside the field, so the walk goes up
            // through the parents. Null, passed for a press on the view itself, matches no field
            // and so ends the edit.
            for (TFrameControl* c = pressed; c; c = c->Parent())
                if (c == edit)
                    return;
            // The tile keeps the list's focus chain; the field leaves it (and commits).
            item->SetActiveControl(nullptr);
            return;
        }
}

bool TKovSlideView::TimeEditFocused() const
{
    for (TKovSlideItem* item : FSlideItems)
        if (item->EffectTimeEdit->Focused() || item->SlideTimeEdit->Focused())
            return true;
    return false;
}

void TKovSlideView::AskDoubleClick()
{
    if (FDisposed || !Requests || !Requests->DoubleClick || !Application)
        return;
    // The owner may open a modal dialog: not inside the mouse event's dispatch.
    TRefObject::AddRef(this);
    // The call runs later, after the present event. The view may be disposed by then or the owner
    // may have withdrawn its callback, so both are tested again inside; the reference taken above
    // keeps the object itself in existence until then.
    Application->PostCall(TCallMethod(this, +[](void* self, void*, int32_t, TRefObject*) {
                              auto* view = static_cast<TKovSlideView*>(self);
                              if (!view->FDisposed && view->Requests &&
                                  view->Requests->DoubleClick)
                                  view->Requests->DoubleClick(view, fbLeft);
                          }),
                          nullptr, 0, this);
}

void TKovSlideView::AskContextMenu(const TMouseEx& mouse)
{
    if (FDisposed || !Requests || !Requests->ContextMenu)
        return;
    // The project gets the selection first, so the menu's commands work on the slides the user
    // sees selected.
    PushFocusAndSelection();
    Requests->ContextMenu(this, mouse.ScreenPos.X, mouse.ScreenPos.Y);
}

void TKovSlideView::MouseEvent(TMouseEx& mouse)
{
    if (mouse.Kind == fkDown && !FDisposed)
        ReleaseTimeEditFocus(nullptr);
    TVirtualListView::MouseEvent(mouse);
    if (mouse.Kind == fkUp && mouse.Button == fbRight && FProject)
        AskContextMenu(mouse);
}

void TKovSlideView::BubbleKey(TKeyboardData& key)
{
    // Ctrl+A is the view's before the key goes up: the main window's shortcuts would give it
    // to the file list's select-all. A tile's time field keeps it for its text.
    if (key.Kind == kdKeyDown && !key.Handled && !FDisposed && FProject && key.Key == 'A' &&
        KeyModifiersOf(key.Shift) == ssCtrl && !TimeEditFocused()) {
        // An empty list has nothing to select, yet the key counts as handled, so it does not reach
        // the main window's shortcut.
        if (ItemCount() > 0) {
            SelectAll();
            PushFocusAndSelection();
        }
        key.Handled = true;
        return;
    }
    if (key.Kind == kdKeyDown && !key.Handled && !FDisposed && FProject && Requests &&
        (key.Key == vkSpace || key.Key == vkReturn) &&
        (key.Shift & (ssShift | ssCtrl | ssAlt)) == 0 && !TimeEditFocused()) {
        // Space and Return end here even when the owner has no such callback or the list is empty.
        // Inside a time field they are left alone, since Return commits there.
        if (key.Key == vkSpace && Requests->PlayPause)
            Requests->PlayPause();
        else if (key.Key == vkReturn && ItemCount() > 0)
            AskDoubleClick();
        key.Handled = true;
        return;
    }
    TVirtualListView::BubbleKey(key);
}

void TKovSlideView::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    // Comes before the base class, which may change the selection on a press. The typed time is
    // thus applied to the tiles that were selected while it was typed, not to those the click
    // selects.
    if (code == fcMouseEvent && param && static_cast<TMouseEx*>(param)->Kind == fkDown &&
        !FDisposed)
        ReleaseTimeEditFocus(dynamic_cast<TFrameControl*>(sender));
    TVirtualListView::HandleEvent(sender, code, param);
    if (FRefreshing > 0 || FDisposed || !FProject)
        return;
    if (sender == Container && code == fcActiveControlChanged) {
        PushFocusAndSelection();
        return;
    }
    // From here on only mouse records of the tiles count; a sender that is no list item yields a
    // negative index.
    if (code != fcMouseEvent || !param || IndexOfControl(dynamic_cast<TFrameControl*>(sender)) < 0)
        return;
    const TMouseEx& mouse = *static_cast<TMouseEx*>(param);
    if (mouse.Kind == fkUp)
        PushFocusAndSelection();
    if (mouse.Kind == fkUp && mouse.Button == fbRight) {
        AskContextMenu(mouse);
    } else if (mouse.Kind == fkDoubleClick && mouse.Button == fbLeft) {
        // Not in a tile's time fields: a double click there takes the word under the caret.
        for (auto* c = dynamic_cast<TFrameControl*>(sender); c && c != Container; c = c->Parent())
            if (dynamic_cast<TSlideTimeEdit*>(c))
                return;
        AskDoubleClick();
    }
}

void TKovSlideView::EditEffectOf(int32_t index)
{
    if (FDisposed || !FProject || !Requests || !Requests->EditSlideEffect || index < 0 ||
        index >= ItemCount())
        return;
    // The dialog edits the selected slides: a tile outside the selection becomes the only one,
    // so the button never edits another tile's transition.
    if (!IsSelected(index))
        for (int32_t i = 0; i < ItemCount(); ++i)
            SetSelected(i, i == index);
    // The focused tile becomes the project's current slide in the push below, so it is set first.
    SetFocusedIndex(index);
    PushFocusAndSelection();
    Requests->EditSlideEffect(this);
}

void TKovSlideView::PushFocusAndSelection()
{
    TSlides* slides = FProject->Slides;
    // Differing counts mean that the list has not caught up with the project; tile i need not be
    // slide i then, so nothing is written. FProject must be set, which the callers check.
    if (ItemCount() != slides->GetCount())
        return;
    StoreSelection();
    const int32_t focused = GetFocusedIndex();
    // Setting the index only when it differs avoids a needless event from the project.
    if (focused >= 0 && focused < slides->GetCount() && focused != slides->GetCurrentIndex()) {
        ++OwnChangeDepth;
        slides->SetCurrentIndex(focused, false);
        --OwnChangeDepth;
    }
}

void TKovSlideView::StoreSelection()
{
    if (!FProject)
        return;
    // Each flag fires the project's selection event: the view's own change is not read back.
    ++OwnChangeDepth;
    // The lower of the two counts bounds the loop, as the list may lag behind the project.
    for (int32_t i = 0; i < ItemCount() && i < FProject->Slides->GetCount(); ++i)
        FProject->Slides->GetItem(i)->SetSelected(IsSelected(i));
    --OwnChangeDepth;
}

void TKovSlideView::RequestThumbnails(bool force)
{
    // A dirty tile asks for a new picture even when the one it has still fits.
    if (force)
        for (TKovSlideItem* item : FSlideItems)
            item->Dirty = true;
    // An empty image makes OnRendered skip the delivery and just look for the next tile to render.
    // Busy workers are passed over: they come to OnRendered with their own result.
    TRef<TImage> none;
    for (TRef<TSlideThumbnailer>& r : Renderers)
        if (!r->IsBusy())
            OnRendered(r.Get(), {}, none);
}

void TKovSlideView::SetPictureMode(bool flag)
{
    if (flag == PictureMode)
        return;
    PictureMode = flag;
    RequestThumbnails(false);
}

void TKovSlideView::SetAnimations(bool flag)
{
    if (flag == Animations)
        return;
    Animations = flag;
    ScrollDuration = flag ? 200 : 0;
}

// Delivers a finished picture and finds the worker's next job in one pass over the tiles, so the
// work goes on by itself from result to result. RequestThumbnails starts the chain with an empty
// image.
void TKovSlideView::OnRendered(TSlideThumbnailer* renderer, const std::string& key,
                               TRef<TImage>& image)
{
    TKovSlideItem* candidate = nullptr;
    bool assigned = false;
    for (TKovSlideItem* item : FSlideItems) {
        if (image && !key.empty()) {
            // The result is shown only if the tile still wants this key. If the slide changed
            // during the rendering, the other branch merely clears the pending mark.
            if (item->WantedKey == key) {
                item->SetPicture(CopyOfImage(image.Get()), true);
                item->PendingKey.clear();
                item->RenderedKey = key;
                item->RenderedArea = item->PictureArea();
                assigned = true;
            } else if (item->PendingKey == key) {
                item->PendingKey.clear();
            }
        }
        // A picture already rendered for this key at this size is not asked for again, even
        // when the renderer could not make it fit exactly: no endless requests.
        const TSize area = item->PictureArea();
        // The area belongs to the comparison, because a resized tile keeps its key but needs a
        // picture of another size.
        const bool renderedHere = item->RenderedKey == item->WantedKey &&
                                  item->RenderedArea.Width == area.Width &&
                                  item->RenderedArea.Height == area.Height;
        // A pending key equal to the wanted one means that some worker already has this job, which
        // keeps two workers from rendering the same tile.
        if (!candidate && item->PendingKey != item->WantedKey &&
            (item->Dirty || (!renderedHere && item->NeedsRender(PictureMode, Aspect))))
            candidate = item;
        // With a picture to deliver the search goes on until its tile is found as well; without
        // one the first candidate is enough.
        if (candidate && (assigned || !image))
            break;
    }
    // When the owner says no, the chain stops here and needs another RequestThumbnails to go on.
    if (!candidate || (CanRenderThumbnails && !CanRenderThumbnails()))
        return;
    const TSize area = candidate->PictureArea();
    if (area.Width < 1 || area.Height < 1)
        return;
    candidate->Dirty = false;
    // Marked before the request goes out, so another worker looking for a job passes this tile
    // over.
    candidate->PendingKey = candidate->WantedKey;
    renderer->Request(candidate->WantedKey, candidate->SlideIndex, area.Width, area.Height,
                      PictureMode);
}

TImage* TKovSlideView::GetThumbnail(int32_t index) const
{
    TKovSlideItem* item = SlideItem(index);
    return item ? item->GetPicture() : nullptr;
}

TKovSlideItem* TKovSlideView::SlideItem(int32_t index) const
{
    return index >= 0 && index < ItemCount() ? FSlideItems[size_t(index)] : nullptr;
}

int32_t TKovSlideView::MakeDragData(TDragDropData* data)
{
    auto list = New<TStringList>();
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (IsSelected(i))
            list->Add(FSlideItems[size_t(i)]->SlideId);
    if (list->GetCount() == 0)
        return 0;
    // Number 4 holds slide ids and is what the drop helper looks for in a move within this view;
    // number 1 holds files. With nothing selected the method has returned 0 before any format is
    // added.
    TMemoryStream* stream = data->AddFormat(kDragDropFileList, 4);
    WriteFileList(*stream, *list);
    return data->GetCount();
}

// Stacks the thumbnails 5 pixels apart, down and to the right, with the last one on top, and makes
// the whole translucent. The last layer sets the size of all and must not be empty; other layers
// may be null and just leave their place free.
TRef<TDirectBitmap> ComposeSlideDragImage(const std::vector<TBitmap*>& layers, TBitmap* badge)
{
    if (layers.empty() || !layers.back() || layers.back()->Width() < 1 ||
        layers.back()->Height() < 1)
        return {};
    const int32_t w = layers.back()->Width(), h = layers.back()->Height();
    const int32_t count = int32_t(layers.size());
    // Three layers of 100 x 75 give grow = 10 and an image of 110 x 85, with the top layer at (10,
    // 10).
    const int32_t step = 5, grow = step * (count - 1);
    auto out = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(w + grow, h + grow, A8R8G8B8));
    // Alpha 0, so the corners that no layer covers stay transparent.
    out->FillRect({0, 0, w + grow, h + grow}, 0x00FFFFFF);
    std::vector<TFColorA> line;
    auto draw = [&](TBitmap* source, int32_t at) {
        if (!source || source->Width() < 1 || source->Height() < 1)
            return;
        // Thumbnails are mostly 24-bit: read them through a 32-bit copy.
        const bool opaque = source->PixelFormat() != A8R8G8B8;
        TRef<TDirectBitmap> copy;
        if (opaque) {
            copy = TRef<TDirectBitmap>::Adopt(
                new TDirectBitmap(source->Width(), source->Height(), A8R8G8B8));
            copy->CopyFrom(source);
        }
        TBitmap* b = opaque ? copy.Get() : source;
        line.resize(size_t(b->Width()));
        for (int32_t y = 0; y < h; ++y) {
            // Nearest pixel: the layers are thumbnails of one size, give or take a pixel.
            b->GetPixels32(line, 0, 0, std::min(b->Height() - 1, y * b->Height() / h), b->Width());
            auto* dst = reinterpret_cast<TFColorA*>(out->Row(at + y)) + at;
            for (int32_t x = 0; x < w; ++x) {
                // Takes the column in proportion: a layer 102 wide drawn 100 wide reads column 50
                // * 102 / 100 = 51 for x = 50. The min holds the index inside the row.
                TFColorA p = line[size_t(std::min(b->Width() - 1, x * b->Width() / w))];
                // A source in another format has no alpha of its own to go by, so its pixels are
                // made fully opaque.
                if (opaque)
                    p.a = 255;
                dst[x] = p;
            }
        }
    };
    for (int32_t g = 0; g < count; ++g)
        draw(layers[size_t(g)], step * g);
    if (badge && badge->Width() > 0 && badge->Height() > 0) {
        // Centred on the whole stack, not on the top layer. A badge larger than the image gives a
        // negative start, and the tests in the loops cut off what sticks out.
        const int32_t bx = (w + grow - badge->Width()) / 2, by = (h + grow - badge->Height()) / 2;
        line.resize(size_t(badge->Width()));
        for (int32_t y = 0; y < badge->Height(); ++y) {
            if (by + y < 0 || by + y >= h + grow)
                continue;
            badge->GetPixels32(line, 0, 0, y, badge->Width());
            auto* dst = reinterpret_cast<TFColorA*>(out->Row(by + y));
            for (int32_t x = 0; x < badge->Width(); ++x)
                if (bx + x >= 0 && bx + x < w + grow)
                    dst[bx + x] = line[size_t(x)];
        }
    }
    // Done last, so that layers and badge fade alike: an alpha of 255 becomes 255 * 160 / 256 =
    // 159, and 0 stays 0.
    for (int32_t y = 0; y < h + grow; ++y) {
        auto* row = reinterpret_cast<TFColorA*>(out->Row(y));
        for (int32_t x = 0; x < w + grow; ++x)
            row[x].a = uint8_t(row[x].a * 160 / 256);
    }
    return out;
}

void TKovSlideView::MakeDragImage(TDragDropData* data, const TMouseEx& mouse)
{
    // The image floats in a window of its own: only a view in a window shows one.
    if (!data || !FormServicesOf(this))
        return;
    // Off the tiles the index finds no tile, and without a pressed thumbnail the drag goes on
    // without an image.
    const int32_t pressed = IndexOfControl(ItemAt(mouse.ScreenPos));
    TKovSlideItem* top = SlideItem(pressed);
    TImage* topImage = top ? top->GetPicture() : nullptr;
    TBitmap* topBitmap = topImage ? topImage->GetBitmap() : nullptr;
    if (!topBitmap || topBitmap->Width() < 1 || topBitmap->Height() < 1)
        return;
    std::vector<TKovSlideItem*> others;
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (i != pressed && IsSelected(i))
            others.push_back(SlideItem(i));
    const int32_t n = 1 + int32_t(others.size());
    const int32_t layersCount = std::min(n, 5);
    std::vector<TBitmap*> layers;
    // With 9 slides selected there are 8 others and 5 layers, so the picks are 8 * g / 4 = 0, 2, 4
    // and 6. For a single slide the loop does not run, which also avoids dividing by 0.
    for (int32_t g = 0; g + 1 < layersCount; ++g) {
        // Picked evenly from the other selected slides.
        TKovSlideItem* item = others[size_t((n - 1) * g / (layersCount - 1))];
        TImage* image = item->GetPicture();
        // A tile without a picture adds a null layer: its step in the stack stays, but nothing is
        // drawn there.
        layers.push_back(image ? image->GetBitmap() : nullptr);
    }
    layers.push_back(topBitmap);
    TRef<TDirectBitmap> badge;
    if (n > 1) {
        // The count, white on the selection colour, in the middle.
        TFontParams font;
        GetFont(font);
        font.Size = 12;
        TPoint origin;
        const UnicodeString text = IntToStr(n);
        TRef<TImage> textImage = RenderFontText(text, font, 1, int32_t(text.size()), origin);
        TBitmap* tb = textImage ? textImage->GetBitmap() : nullptr;
        const int32_t tw = tb ? tb->Width() : 8, th = tb ? tb->Height() : 12;
        // A number of 10 x 12 pixels gets a badge of max(14, 12) + 4 = 18 by 16. The max keeps the
        // badge from being narrower than it is high.
        const int32_t bw = std::max(tw + 4, th) + 4, bh = th + 4;
        badge = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(bw, bh, A8R8G8B8));
        TControlStyles* styles = GetStyles();
        badge->FillRect({0, 0, bw, bh}, styles ? styles->SelFone | 0xFF000000u : 0xFF3C7FD8);
        if (tb) {
            TRef<TDirectBitmap> copy =
                TRef<TDirectBitmap>::Adopt(new TDirectBitmap(tw, th, A8R8G8B8));
            copy->CopyFrom(tb);
            std::vector<TFColorA> px(static_cast<size_t>(tw));
            const TColor32 bg = styles ? styles->SelFone : 0xFF3C7FD8;
            for (int32_t y = 0; y < th; ++y) {
                copy->GetPixels32(px, 0, 0, y, tw);
                auto* dst = reinterpret_cast<TFColorA*>(badge->Row(y + 2)) + (bw - tw) / 2;
                for (int32_t x = 0; x < tw; ++x) {
                    // Only the alpha of the rendered text is used, as the share of white over the
                    // background. At alpha 128 a background channel of 60 becomes (255 * 128 + 60
                    // * 127) / 255 = 157.
                    const int32_t a = px[size_t(x)].a;
                    dst[x] = {uint8_t((255 * a + (bg & 0xFF) * (255 - a)) / 255),
                              uint8_t((255 * a + ((bg >> 8) & 0xFF) * (255 - a)) / 255),
                              uint8_t((255 * a + ((bg >> 16) & 0xFF) * (255 - a)) / 255), 255};
                }
            }
        }
    }
    TRef<TDirectBitmap> picture = ComposeSlideDragImage(layers, badge.Get());
    if (!picture)
        return;
    TRef<TImage> image = CreateImageFromBitmap(picture.Get(), true, u"");
    if (!image)
        return;
    // The pressed thumbnail sits where it was: it is drawn bottom-centred in its picture area.
    const TSize area = top->PictureArea();
    const TPoint p = top->Picture->ClientToScreen((area.Width - topBitmap->Width()) / 2,
                                                  area.Height - topBitmap->Height());
    // The top layer lies this far inside the composed image, so the image starts that much further
    // up and left: 20 pixels for 5 layers. The pressed thumbnail then does not jump when the drag
    // begins.
    const int32_t shift = 5 * (int32_t(layers.size()) - 1);
    data->SetImage(image.Detach(), {p.X - shift, p.Y - shift});
}

int32_t TKovSlideView::DragOverHook(TFrameControl* target, TDragDropData* data,
                                    const TMouseEx& mouse, int32_t effect)
{
    // Remembered for DragEnded, which learns the target but not the effect it reported.
    LastDragEffect = target ? effect : 0;
    return TVirtualListView::DragOverHook(target, data, mouse, effect);
}

void TKovSlideView::DragEnded(TFrameControl* target, TDragDropData* data, const TMouseEx& mouse,
                              bool cancelled)
{
    TVirtualListView::DragEnded(target, data, mouse, cancelled);
    // Only a target that reported taking the slides as a move has them now; any other ending
    // (nothing under the pointer, a target that copied, linked or refused) keeps them here.
    const bool movedAway = !cancelled && target && target != this &&
                           LastDragEffect == kSlideDropMove;
    // Cleared after use, so the next drag does not inherit this one's effect.
    LastDragEffect = 0;
    if (!movedAway || !FProject || !Application)
        return;
    // The items go after the mouse event that ended the drag: its dispatch still holds them.
    TRefObject::AddRef(this);
    Application->PostCall(TCallMethod(this, +[](void* self, void*, int32_t, TRefObject*) {
                              static_cast<TKovSlideView*>(self)->DeleteMovedSlides();
                          }),
                          nullptr, 0, this);
}

void TKovSlideView::ShowCaret(int32_t index, bool ownSlides)
{
    const int32_t n = ItemCount();
    bool show = index >= 0 && n > 0;
    if (show && ownSlides) {
        // The view's own selection as one run around the gap: the drop changes nothing.
        int32_t s = -1, e = -1, runs = 0;
        // Counts the runs of selected tiles; s is the start of the last run and e ends one past
        // it. With tiles 2 and 3 selected, s = 2 and e = 4, so gaps 2, 3 and 4 show no caret. Two
        // runs show it at every gap, since a drop would bring them together. MoveSelectedTo
        // applies the same rule.
        for (int32_t i = 0; i < n; ++i)
            if (IsSelected(i) && (i == 0 || !IsSelected(i - 1))) {
                ++runs;
                s = i;
            }
        for (e = s; e >= 0 && e < n && IsSelected(e); ++e) {
        }
        if (runs == 1 && index >= s && index <= e)
            show = false;
    }
    if (!show) {
        if (FCaret) {
            // The member is cleared before the control is freed, so code run by the freeing does
            // not find the old pointer.
            TFrameControl* caret = FCaret;
            FCaret = nullptr;
            Free(caret);
        }
        CaretIndex = -1;
        return;
    }
    CaretIndex = index;
    // Over the items, in the container that holds them (as the rubber band is).
    if (!FCaret)
        FCaret = HandToParent(new TSlideDropCaret(Container->CreateChildFrame()), u"");
    // The gap after the last tile has no tile of its own, so the last one is measured and its
    // right edge taken.
    const int32_t c = std::min(index, n - 1);
    TRect r;
    GetItemRect(r, c);  // on the screen
    const int32_t sx = index == n ? r.Right : index == 0 ? r.Left : r.Left - 1;
    const TPoint p = Container->ScreenToClient(sx, r.Top);
    // Three pixels wide, with the line that Paint draws at Width() / 2 = 1 falling exactly on p.X.
    FCaret->SetBoundsRect({p.X - 1, p.Y, p.X + 2, p.Y + r.Height()});
}

void TKovSlideView::DeleteMovedSlides()
{
    if (FDisposed || !FProject)
        return;
    // DeleteSelected goes by the slides' own flags, so they are brought up to date first; this
    // runs from a posted call, some time after the drag ended.
    StoreSelection();
    ++OwnChangeDepth;
    const bool deleted = FProject->Slides->DeleteSelected(false, true);
    // An undo state is saved only when slides really went.
    if (deleted && FProject->Undo)
        FProject->Undo->SaveState();
    --OwnChangeDepth;
    RefreshItems(0, FProject->Slides->GetCount() - 1);
}

void TKovSlideView::ApplyTimeEdit(TKovSlideItem* item, bool effect, int32_t ms)
{
    if (!FProject || FDisposed || !item || item->SlideIndex < 0 ||
        item->SlideIndex >= FProject->Slides->GetCount())
        return;
    TSlides* slides = FProject->Slides;
    std::vector<int32_t> targets;
    // An edit on a selected tile counts for the whole selection, one on any other tile for that
    // tile alone.
    if (IsSelected(item->SlideIndex)) {
        for (int32_t i = 0; i < slides->GetCount() && i < ItemCount(); ++i)
            if (IsSelected(i))
                targets.push_back(i);
    } else {
        targets.push_back(item->SlideIndex);
    }
    ms = std::max(0, ms);
    int32_t changed = 0;
    for (int32_t i : targets) {
        TSlide* slide = slides->GetItem(i);
        if (effect) {
            if (slide->GetEffectTime() != ms && slide->SetEffectTime(ms, FProject->Undo != nullptr))
                ++changed;
        } else if (slide->GetDuration() != ms) {
            slide->SetDuration(ms);
            if (FProject->Undo)
                FProject->Undo->MarkSlideChanged(i);
            ++changed;
        }
    }
    // Linked fields fire a change each, and each of those leads here for all selected slides. The
    // first call sets the times; the following ones find them equal and stop here, so one edit
    // does not save an undo state per tile.
    if (changed == 0)
        return;
    ++OwnChangeDepth;
    if (FProject->Undo)
        FProject->Undo->SaveState();
    --OwnChangeDepth;
    RefreshItems(0, slides->GetCount() - 1);
}

bool TKovSlideView::DropFiles(int32_t index, const std::vector<UnicodeString>& files)
{
    if (files.empty() || !Requests || !Requests->InsertFiles)
        return false;
    // An index out of range, such as -1 when no gap was found, adds the files at the end.
    if (index < 0 || index > ItemCount())
        index = ItemCount();
    return Requests->InsertFiles(index, files);
}

TKovSlideView* CreateKovSlideView(TFrameControl* parent, TKovProject* project,
                                  TThumbnailerFactory factory)
{
    return HandToParent(new TKovSlideView(parent->CreateChildFrame(), project, std::move(factory)),
                        u"slideview");
}

}  // namespace kov
