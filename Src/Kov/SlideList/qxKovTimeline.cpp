/*
 * Lays the slides of a project out along a horizontal time axis with sound rows beneath, and turns
 * mouse, wheel and key input into edits of the project. An edit writes to the slides or to the
 * music model, saves an undo state, and SyncSlides and Refresh then copy the project back into the
 * track items, so the items are a view and the project holds the truth. Project notices arrive
 * through HandleEvent, and three counters keep the loop from feeding itself: OwnChange ignores
 * undo notices, SelectionLock stops a focus change from selecting a slide, UpdateLock stops
 * scrolling to the cursor. Number labels, hints, guides and the cursor line live in a panel laid
 * over the content, so the items have to place them by hand. Automatic scrolling and the pause
 * during a zoom advance in ProcessUpdate, which queues itself again while there is work.
 */
#include "qxKovTimeline.h"
#include "KovProject.h"
#include "KovShowDocument.h"
#include "NewSlidePanelEvents.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCaseFolding.h"
#include "qxCommFrameControls.h"
#include "qxControlStyles.h"
#include "qxControlsCommon.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovMusicUtils.h"
#include "qxKovUtils.h"
#include "qxKovWaveTracks.h"
#include "qxIniUndo.h"
#include "qxLists.h"
#include "qxScrollBoxTimeLine.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextElement.h"
#include "qyClock.h"
#include "qyExceptions.h"
#include "SysDevDrawer.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kov {

namespace {

// The clamp keeps the cast inside the range of int32_t, since converting a double that does not
// fit is undefined: 3e9 comes back as 2000000000. Pixel and time conversions in both directions go
// through here, so 2.5 gives 2 and 3.5 gives 4.
int32_t TlRound(double v)  // halves to even
{
    return int32_t(std::nearbyint(std::clamp(v, -2e9, 2e9)));
}

// Packs the alpha into the top byte, then red, green and blue: Rgba(200, 60, 60, 255) is
// 0xFFC83C3C.
constexpr TColor32 Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// Moves each channel of a towards b by wb/of, truncating towards zero: 255 towards 140 at 1/2
// gives 255 - 57 = 198. The alpha byte of the result is 0, so the caller has to OR one in.
TColor32 BlendRgb(TColor32 a, TColor32 b, int32_t wb, int32_t of)
{
    auto ch = [&](int s) {
        const int32_t x = int32_t((a >> s) & 255), y = int32_t((b >> s) & 255);
        return uint32_t(x + (y - x) * wb / of) << s;
    };
    return ch(16) | ch(8) | ch(0);
}

// Without a control or its styles the factor is 1, so sizes computed during construction or
// teardown stay usable.
double StyleScale(TFrameControl* c)
{
    TControlStyles* s = c ? c->GetStyles() : nullptr;
    return s ? s->ScaleX : 1.0;
}

constexpr TColor32 kCursorColor = Rgba(200, 60, 60, 255);
constexpr TColor32 kSlideItemColor = Rgba(140, 170, 210, 255);
constexpr TColor32 kSlideSelectedColor = Rgba(64, 128, 240, 255);
constexpr TColor32 kSelectedBand = Rgba(140, 170, 210, 64);
constexpr TColor32 kOverlapColor = Rgba(255, 64, 64, 255);
constexpr TColor32 kGuideColor = Rgba(128, 128, 255, 96);
// Marks the cropped copies that TimelineThumbnailCrop leaves on a picture's tag list, so that they
// can be told from other tags found there.
const char16_t kCropName[] = u"timeline.cropped.image";

// The transition time as seconds and three-digit milliseconds ("2.050").
UnicodeString TransitionHintText(int32_t ms)
{
    // A negative time shows as "0.000"; without this the remainder would carry a minus sign into
    // the fraction.
    ms = std::max(0, ms);
    UnicodeString f = IntToStr(ms % 1000);
    // The padding keeps the fraction readable as thousandths: 2050 ms has the remainder 50, and
    // "2.50" would read as two and a half seconds.
    while (f.size() < 3)
        f.insert(f.begin(), u'0');
    return IntToStr(ms / 1000) + u"." + f;
}

}  // namespace

// --- thumbnails ------------------------------------------------------------------------------

TImage* TimelineThumbnailCrop(TImage* image, int32_t w, int32_t h, double& k)
{
    // Cleared before the checks, so arguments rejected here leave a scale of 0. The later failures
    // return nil with k already set, so the caller has to test the picture and not the scale.
    k = 0;
    if (!image || w < 1 || h < 1 || image->Params.Width < 1 || image->Params.Height < 1)
        return nullptr;
    // The picture is scaled to fill the height h. If the width that results, j, fits into w, the
    // picture itself is returned and no copy is made.
    k = double(h) / image->Params.Height;
    const int32_t j = TlRound(image->Params.Width * k);
    if (j <= w)
        return image;
    // The number of source columns that fill w at this scale. A picture of 400 x 200 for a place
    // of 50 x 100 has k = 0.5 and j = 200, which is too wide, so l = 50 / 0.5 = 100 columns are
    // kept.
    const int32_t l = TlRound(w / k);
    if (l < 1)
        return nullptr;
    // The crop is cached on the picture it was cut from, so repeated paints at one size cost a
    // search of the list. A crop of another size is taken out and freed before a new one is made,
    // which leaves at most one crop per picture however often the item is resized.
    TList* tags = image->GetTagList();
    for (int32_t i = 0; i < tags->Count(); ++i) {
        auto* crop = dynamic_cast<TImage*>(tags->Get(i));
        if (!crop || crop->Params.FileName != kCropName)
            continue;
        if (crop->Params.Width == l && crop->Params.Height == image->Params.Height)
            return crop;
        // Taken off the list before it is freed, so the list does not keep a dead pointer. The
        // loop must end here, because i no longer names the entry it was looking at.
        tags->Delete(i);
        Free(crop);
        break;
    }
    TDirectBitmap* source = image->GetDirectBitmap();
    if (!source)
        return nullptr;
    const int32_t bpp = source->RowBytes() / std::max(1, source->Width());
    auto bitmap = TRef<TDirectBitmap>::Adopt(
        new TDirectBitmap(l, source->Height(), source->PixelFormat(), false));
    // The crop is taken from the middle: with 400 columns and l = 100 it starts at column 150 and
    // ends at 249. Both bitmaps have the same pixel format, so the rows can be copied as bytes.
    const int32_t from = (source->Width() - l) / 2;
    for (int32_t y = 0; y < source->Height(); ++y)
        std::copy_n(source->Row(y) + size_t(from) * size_t(bpp), size_t(l) * size_t(bpp),
                    bitmap->Row(y));
    TRef<TImage> crop = CreateImageFromBitmap(bitmap.Get(), true, kCropName);
    if (!crop)
        return nullptr;
    // The local reference is given up without a release, because the list takes it over; the
    // returned pointer is borrowed from the picture and lives no longer than its tag.
    TImage* kept = crop.Detach();  // the tag list holds it from now on
    tags->Add(kept);
    return kept;
}

// --- TKovTimeline ----------------------------------------------------------------------------

TKovTimeline::TKovTimeline(TDrawFrame* frame) : TFrameTrackList(frame)
{
    // A replaceable function instead of a direct call. ProcessUpdate looks at the difference of
    // two readings and not at the absolute value, so cutting the ticks to 32 bits does no harm to
    // short pauses.
    Clock = [] { return uint32_t(GetTickMs64()); };
    SetTabStop(true);
    SetAutoScroll(false);
    SetScrollBars(sbHorizontal | sbVertical);
    // Focus moving from one track to another arrives in HandleEvent and leads to
    // UpdateCurrentItem; the slide track is subscribed below for moves between its own items.
    Content->GetEvents()->Add(fcActiveControlChanged, this);
    Ruler = HandToParent(new TScrollBoxTimeLine(this), u"ruler");
    Ruler->LabelGap = ScaleY(2);
    if (TControlStyles* s = GetStyles()) {
        // The ruler is tinted with the text colour, so it follows a light or a dark theme: alpha 8
        // of 255 for the ground and 160 for the lines. The packed colour has an empty alpha byte,
        // which is why the alpha can simply be ORed in.
        const TFColor c = s->DefFont.Colors.Color;
        const TColor32 text = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        Ruler->BackColor = text | 8u << 24;
        Ruler->SetLine(ScaleY(1), text | 160u << 24);
    }
    Ruler->SetTopMargin(ScaleY(4));
    Ruler->GetEvents()->Add(fcMouseEvent, this);
    Ruler->GetEvents()->Add(fcMouseLeave, this);
    // A transparent layer over the ruler and the tracks. It carries the cursor line, the number
    // labels, the transition hint and the guides, which have to reach across the borders of single
    // tracks.
    CursorPanel = HandToParent(new TFramePanel(OwnChildFrame()), u"cursorpanel");
    CursorPanel->SetHitMode(0);
    CursorPanel->SetColor(0);
    SlideTopMargin = TlRound(16 * StyleScale(this));
    SetScale(kTimelineDefaultScale);
    SlideTrack = HandToParent(new TSlideTrack(this), u"slides");
    SlideTrack->TopMargin = SlideTopMargin;
    SlideTrack->BottomMargin = TlRound(2 * StyleScale(this));
    SlideTrack->Chained = true;
    SlideTrack->ItemColor = kSlideItemColor;
    SlideTrack->SelectedItemColor = kSlideSelectedColor;
    InsertTrack(0, SlideTrack);
    SetSlideTrackHeight(1);
    SlideTrack->GetEvents()->Add(fcActiveControlChanged, this);
    // Creates the cursor line if it does not exist yet. It has to be there before the first number
    // label, because SetLabelVisible inserts labels before it in the order of the panel's
    // children.
    SetCursorTime(0, false);
    // The sound rows (and their drop target below the slides) exist from the start.
    Refresh(true);
}

// The order matters. Project notices stop first, so none reaches a half-dismantled timeline. The
// wave tracks go before ClipEvents, which they point to, and that goes before the record it was
// built on. The remaining pointers are borrowed and only cleared, while the base class still has
// its controls; the items' own Dispose reads these fields, so they must be in order before the
// base call.
void TKovTimeline::Dispose()
{
    Listen(false);
    delete WaveTracks;
    WaveTracks = nullptr;
    FreeAndNil(ClipEvents);
    FreeAndNil(ClipEventsRecord);
    Project = nullptr;
    DraggedLabels.clear();
    Guides.clear();  // children of the cursor panel
    DragItem = nullptr;
    CurrentItem = nullptr;
    ThumbnailSource = nullptr;
    Requests = {};
    TFrameTrackList::Dispose();
}

// Calls may repeat: FListening makes the second one do nothing. The event source is shared and not
// tied to one project, which is why HandleEvent compares the sender with Project. Without a source
// the flag stays as it was, and a later call can still subscribe.
void TKovTimeline::Listen(bool on)
{
    TEvents* events = GetProjectEvents();
    if (!events || on == FListening)
        return;
    if (on) {
        const int32_t codes[] = {kProjectUndoChanged, kProjectCurrentSlide,
                                 kProjectSlideSelected, kProjectTimeCursor};
        events->AddCodes(codes, this);
    } else {
        events->RemoveHandler(this);
    }
    FListening = on;
}

void TKovTimeline::SetProject(TKovProject* project)
{
    Listen(project != nullptr);
    // Setting the project already shown just brings the items up to date and keeps the cursor and
    // the sound rows' state. A nil project takes the full path below and empties the timeline.
    if (project == Project && project) {
        SyncSlides();
        return;
    }
    Project = project;
    if (SlideTrack) {
        // Everything that points at an item is dropped before ClearItems, and listeners hear of
        // the lost current item while the old items still exist.
        DragItem = nullptr;
        DraggedLabels.clear();
        SetCurrentItem(nullptr);
        SlideTrack->ClearItems();
    }
    SyncSlides();
    Refresh(true);
    if (Project && Project->Slides)
        SetCursorTime(Project->Slides->GetCurrentTime(), false);
}

TSlideItem* TKovTimeline::GetSlideItem(int32_t index) const
{
    return SlideTrack ? dynamic_cast<TSlideItem*>(SlideTrack->GetItem(index)) : nullptr;
}

// Brings the slide items in step with the project in passes: match the number of items, copy each
// slide's state, lay the track out, then place the labels. Items belong to slides by index and not
// by identity, so after a reorder an item simply shows another slide. It ends with the total
// length and the layout, which depend on both slides and clips.
void TKovTimeline::SyncSlides()
{
    if (!SlideTrack)
        return;
    TSlides* slides = Project ? Project->Slides : nullptr;
    // Beyond kMaxShowSlides slides get no item, so code that looks up an item by slide index has
    // to expect nil.
    const int32_t n = slides ? std::min(slides->GetCount(), kMaxShowSlides) : 0;
    while (SlideTrack->GetItemCount() > n) {
        TTrackItem* item = SlideTrack->RemoveItem(SlideTrack->GetItemCount() - 1);
        // Cleared without an event, because the item is about to be freed. UpdateCurrentItem
        // further down compares the new state with this nil and notifies when another item is
        // current.
        if (item == CurrentItem)
            CurrentItem = nullptr;
        Free(item);
    }
    while (SlideTrack->GetItemCount() < n) {
        auto* item = HandToParent(new TSlideItem(SlideTrack, this), u"");
        SlideTrack->InsertItem(SlideTrack->GetItemCount(), item);
    }
    if (SlideTrack->GetItemCount() != n) {
        // The list changed under us (another window edited the project between two events):
        // start the track over rather than show items of slides that are gone.
        DragItem = nullptr;
        DraggedLabels.clear();
        CurrentItem = nullptr;
        SlideTrack->ClearItems();
        for (int32_t i = 0; i < n; ++i)
            SlideTrack->InsertItem(i, HandToParent(new TSlideItem(SlideTrack, this), u""));
    }
    int64_t end = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Either side can still be missing here, and such an index is passed over instead of
        // ending the pass.
        TSlide* slide = slides->GetItem(i);
        TSlideItem* item = GetSlideItem(i);
        if (!slide || !item)
            continue;
        // Hostile documents: times out of order and negative durations show as they are but
        // never make an item of negative length (the track lays those out one pixel wide).
        item->StartTime = slide->GetStartTime();
        item->Duration = std::max(0, slide->GetDuration());
        item->HasTransitionZone = !slide->UsesDefaultTransition();
        item->SetTransitionTime(std::clamp(slides->GetEffectTime(i, true), 0, kMaxEffectTime));
        item->SetCaption(slide->GetDisplayName(-1));
        item->SetSelected(slide->IsSelected());
        item->SetLabelVisible(ShowNumbers);
        // The latest end of any slide and not that of the last one, because the times may be out
        // of order.
        end = std::max(end, int64_t(item->StartTime + item->Duration));
    }
    SlideTrack->LayoutItems();
    // A pass of its own, after LayoutItems: a label takes its place from the item's final
    // position, and a later step of the layout could still move that.
    for (int32_t i = 0; i < n; ++i)
        if (TSlideItem* item = GetSlideItem(i))
            item->PlaceLabel();
    UpdateCurrentItem();
    // Unforced, so the music is read again only if the number of slides changed or no rows exist
    // yet. It has to come before the clips are measured below.
    Refresh(false);
    int64_t audio = 0;
    if (WaveTracks)
        for (TWaveTrack* row : WaveTracks->Rows)
            for (TTrackItem* clip : row->Items)
                audio = std::max(audio, int64_t(clip->StartTime + clip->Duration));
    // The longer of slides and sound decides: slides ending at 12000 and a clip ending at 15000
    // give 15000. The cap is the largest int32_t, since times are passed around in that type.
    Duration = double(std::min<int64_t>(std::max(end, audio), 0x7FFFFFFF));
    UpdateLayout();
}

namespace {

// The project's "Music" object, nil when it has none (looking never adds one).
TIniList* FindMusicObject(TKovProject* project)
{
    TIniSection* main = project ? TIniFile::FindSection(project->Document(), u"Main") : nullptr;
    if (!main)
        return nullptr;
    for (TIniObject* o = main->GetFirstObject(); o; o = main->GetNextObject(o))
        if (SameText(TIniItem::GetValue(o), u"Music"))
            return o;
    return nullptr;
}

}  // namespace

bool TKovTimeline::Refresh(bool force)
{
    // The stamp is nothing more than the number of slides. A change that keeps the number, such as
    // new music or other slide times, goes unnoticed unless the caller passes force.
    const int32_t stamp = Project && Project->Slides ? Project->Slides->GetCount() : 0;
    if (!force && stamp == SlidesStamp && WaveTracks)
        return false;
    SlidesStamp = stamp;
    if (!WaveTracks) {
        // Built on the first call, which the constructor makes, and kept across projects. The
        // callbacks hold a bare this; that holds because Dispose deletes the wave tracks before
        // the timeline goes.
        WaveTracks = new TWaveTrackList(this, SlideTrack);
        WaveTracks->RowHeight = AudioRowHeight;
        WaveTracks->OnChange = [this](TWaveTrackList*) { AudioChanged(); };
        WaveTracks->OnDragMove = [this](TWaveTrackList*, int32_t x) { AutoScroll(x, 0); };
        WaveTracks->OnDragEnd = [this](TWaveTrackList*) { StopAutoScroll(); };
        // A clip's double click opens it and its right click asks for the clip menu, as
        // the owner answers them.
        ClipEventsRecord = new TSlidePanelEvents();
        // Requests is read when the event happens and not copied now, so the owner may fill or
        // replace its entries after the timeline was made. An empty entry makes the event do
        // nothing.
        ClipEventsRecord->OnOpenSoundClip = [this](TRefObject*, const UnicodeString& clip,
                                                   int32_t track, int32_t item) {
            if (Requests.OpenClip)
                Requests.OpenClip(clip, track, item);
        };
        ClipEventsRecord->OnSoundContextMenu = [this](TRefObject*, int32_t x, int32_t y,
                                                      TRefObject* clip, int32_t track,
                                                      int32_t item) {
            if (Requests.ShowClipMenu)
                Requests.ShowClipMenu(x, y, clip != nullptr, track, item);
        };
        ClipEvents = new TSlideEventsCaller(this, ClipEventsRecord);
        WaveTracks->Events = ClipEvents;
    }
    // The rows are about to be built again, which would leave a pointer to a clip dangling. A
    // slide as current item is not affected and stays.
    if (CurrentItem && dynamic_cast<TWaveItem*>(CurrentItem))
        CurrentItem = nullptr;
    // Linked clips are placed by the slides they name: the model learns the slide times and
    // the clips each slide links first.
    TTrackListAuto* model = WaveTracks->Tracks.Get();
    TSlides* slides = Project ? Project->Slides : nullptr;
    const int32_t n = slides ? std::min(slides->GetCount(), kMaxShowSlides) : 0;
    model->SetSlideCount(n);
    if (n > 0) {
        const std::vector<int32_t>& starts = slides->GetStartTimes();
        for (int32_t i = 0; i < n; ++i) {
            // A slide for which the project has no start time is entered at 0, so the model has a
            // value for every slide it was told about.
            model->SlideTimes[size_t(i)] = i < int32_t(starts.size()) ? starts[size_t(i)] : 0;
            model->SetSlideGUIDs(i, slides->GetItem(i)->GetLinkedAudio());
        }
    }
    // Clips whose files are gone, or that name missing slides, load as the model reads them:
    // shown empty, never refused here.
    WaveTracks->LoadFromIni(FindMusicObject(Project));
    return true;
}

// The one way by which an edit of the sound model reaches the project: store the music, copy the
// clip links into the slides, save one undo state, then build the rows again. Clip and row
// pointers taken before the call must not be used after it, because Refresh(true) loads the rows
// afresh.
void TKovTimeline::AudioChanged()
{
    if (!Project || !WaveTracks)
        return;
    WaveTracks->SaveToIni(Project->GetMusicObject());
    // The slides keep the GUIDs of the clips linked to them.
    TTrackListAuto* model = WaveTracks->Tracks.Get();
    if (TSlides* slides = Project->Slides)
        for (int32_t i = 0; i < std::min(slides->GetCount(), int32_t(model->SlideGUIDs.size()));
             ++i) {
            TSlide* slide = slides->GetItem(i);
            // Equal links are passed over, so that just the slides whose links differ are marked
            // as changed in the undo state.
            if (slide->GetLinkedAudio() == model->SlideGUIDs[size_t(i)])
                continue;
            slide->SetLinkedAudio(model->SlideGUIDs[size_t(i)]);
            if (Project->Undo)
                Project->Undo->MarkSlideChanged(i);
        }
    if (Project->Undo) {
        Project->Undo->MarkOptionsChanged();
        // ProjectChanged would answer the undo notice by refreshing in the middle of this method.
        // The counter holds it off, and the same two calls follow below for projects with and
        // without undo.
        ++OwnChange;
        Project->Undo->SaveState();
        --OwnChange;
    }
    Refresh(true);
    SyncSlides();
}

// Nil while the slide track has the focus, since that is no wave track. The commands on clips and
// rows therefore do nothing until a sound row is active.
TWaveTrack* TKovTimeline::FocusedRow() const
{
    return Content ? dynamic_cast<TWaveTrack*>(Content->ActiveControl()) : nullptr;
}

int32_t TKovTimeline::FocusedRowIndex() const
{
    TWaveTrack* row = FocusedRow();
    if (!row || !WaveTracks)
        return -1;
    for (int32_t i = 0; i < WaveTracks->GetTrackCount(); ++i)
        if (WaveTracks->Rows[size_t(i)] == row)
            return i;
    return -1;
}

// Clips come from the focused row alone. The first selected one wins, and with none selected the
// row's active control stands in for it if it is a clip.
TWaveItem* TKovTimeline::SelectedClip() const
{
    TWaveTrack* row = FocusedRow();
    if (!row)
        return nullptr;
    for (TTrackItem* item : row->Items)
        if (item->IsSelected())
            return dynamic_cast<TWaveItem*>(item);
    return dynamic_cast<TWaveItem*>(row->ActiveControl());
}

// The commands work on the focused row and its clip, both looked up here once. An edit changes the
// model and then calls AudioChanged, which saves and rebuilds; a command that finds nothing to
// change returns before that, so it leaves no empty undo step. Row -1 means no focused row and
// gives a nil track.
void TKovTimeline::DoCommand(int32_t code)
{
    if (!Project || !WaveTracks)
        return;
    TTrackListAuto* model = WaveTracks->Tracks.Get();
    const int32_t row = FocusedRowIndex();
    TTrackFileList* track = row >= 0 ? model->GetTrack(row) : nullptr;
    TWaveItem* clip = SelectedClip();
    switch (code) {
    case tcDeleteClip:
        // Index is a position in the model's list and not in the row of controls, so it is checked
        // against that list before it is used. After AudioChanged clip is gone.
        if (clip && clip->ModelTrack && clip->Index >= 0 && clip->Index < clip->ModelTrack->Count()) {
            clip->ModelTrack->Items.erase(clip->ModelTrack->Items.begin() + clip->Index);
            AudioChanged();
        }
        return;
    case tcDeleteTrack:
        if (track) {
            model->DeleteTrack(row);
            AudioChanged();
        }
        return;
    case tcDuplicateClip:
        if (clip && clip->ModelTrack && clip->Index >= 0 && clip->Index < clip->ModelTrack->Count()) {
            // A copy by value: the model adds a track while it uses this, and a reference into
            // Items would depend on that list not moving.
            TTrackFile copy = clip->ModelTrack->Items[size_t(clip->Index)];
            if (model->DuplicateItemToNewTrack(copy))
                AudioChanged();
        }
        return;
    case tcSplitClip:
        if (clip) {
            UnicodeString guid = clip->GetName();
            if (model->SplitItem(guid, CursorTime, false))
                AudioChanged();
        }
        return;
    case tcOpenClip:
        if (clip && Requests.OpenClip)
            Requests.OpenClip(clip->GetName(), row, clip->Index);
        return;
    case tcMuteTrack:
        if (track) {
            track->IsMute = !track->IsMute;
            AudioChanged();
        }
        return;
    case tcLockTrack:
        if (track) {
            track->Locked = !track->Locked;
            AudioChanged();
        }
        return;
    case tcSoloTrack:
        // Without a focused row there is nothing to solo: every row would fall silent.
        if (!track)
            return;
        for (int32_t i = 0; i < model->GetCount(); ++i)
            model->GetTrack(i)->IsMute = i != row;
        AudioChanged();
        return;
    case tcUnmuteAll: {
        bool changed = false;
        for (int32_t i = 0; i < model->GetCount(); ++i) {
            // The old state has to be read before the next line clears it. With no muted row the
            // command ends without an undo state.
            changed |= model->GetTrack(i)->IsMute;
            model->GetTrack(i)->IsMute = false;
        }
        if (changed)
            AudioChanged();
        return;
    }
    case tcLinkClip:
        if (clip && Project->Slides)
            WaveTracks->LinkItemToSlide(clip, Project->Slides->GetCurrentIndex());
        return;
    case tcUnlinkClip:
        if (clip)
            WaveTracks->LinkItemToSlide(clip, -1);
        return;
    case tcLockAllTracks:
        WaveTracks->SetLockAll(!WaveTracks->LockAll);
        return;
    case tcMoveTrackUp:
    case tcMoveTrackDown: {
        // The target can lie outside the list: row 0 moved up gives -1. What MoveTrack answers
        // decides whether anything is saved. The row is fetched again after AudioChanged, because
        // the controls were rebuilt there.
        const int32_t to = code == tcMoveTrackUp ? row - 1 : row + 1;
        if (!track || !model->MoveTrack(row, to))
            return;
        AudioChanged();
        // The moved row keeps the focus, so the next step moves it again.
        if (TWaveTrack* moved = WaveTracks->GetTrack(to))
            Content->SetActiveControl(moved);
        return;
    }
    case tcResetVolume:
        if (clip && clip->ModelTrack && clip->Index >= 0 && clip->Index < clip->ModelTrack->Count()) {
            TTrackFile& f = clip->ModelTrack->Items[size_t(clip->Index)];
            // A clip at full volume without a volume curve is already reset, and returning here
            // avoids an undo state that changes nothing.
            if (f.Volume == 100 && f.VolumeParams.empty())
                return;
            f.Volume = 100;
            f.VolumeParams.clear();
            AudioChanged();
        }
        return;
    case tcDetachVideoSound:
    case tcTrimVideoStart:
    case tcTrimVideoEnd: {
        // These commands take the slide from the current item, so they do nothing while a sound
        // clip is current.
        auto* item = dynamic_cast<TSlideItem*>(CurrentItem);
        if (!item)
            return;
        if (code == tcDetachVideoSound)
            DetachVideoSound(item->Index);
        else
            TrimVideo(item->Index, CursorTime, code == tcTrimVideoStart);
        return;
    }
    default:
        return;
    }
}

namespace {

// The project's clip store, nil when it has none (never made here: reading must not change
// the document).
TIniList* TimelineClipStore(TKovProject* project)
{
    return TIniFile::FindSection(project->Document(), u"Tracks");
}

}  // namespace

// Mutes the slide's main video and puts its sound on a new row at the end, so that it can be
// edited as a clip. Each half can happen without the other: a video that is muted already still
// gives a clip, and one without a file name or playable length is just muted. The result is true
// if either happened.
bool TKovTimeline::DetachVideoSound(int32_t index)
{
    TSlides* slides = Project ? Project->Slides : nullptr;
    if (!slides || !WaveTracks || index < 0 || index >= slides->GetCount())
        return false;
    TSlide* slide = slides->GetItem(index);
    TIniList* store = TimelineClipStore(Project);
    TMainVideoParams v;
    if (!GetMainVideo(slide->GetSection(), store, v))
        return false;
    TAbstractKovUndo* undo = Project->Undo;
    bool muted = false;
    if (!v.Mute) {
        v.Mute = 1;
        SetMainVideo(slide->GetSection(), store, v);
        if (undo) {
            // A video that is a stored clip keeps its data in the section of clips, which then
            // changed as well as the slide; both have to be marked or undo would bring back half
            // of the edit.
            if (v.IsClip)
                undo->MarkSectionChanged(u"Tracks");
            undo->MarkSlideChanged(index);
        }
        muted = true;
    }
    // A clip without a stored length plays to the end of its slide.
    const int64_t start = int64_t(slide->GetStartTime()) + std::max(0, v.StartKOVTime);
    // For a slide that starts at 10000, lasts 5000 and shows its video after 2000, start is 12000
    // and the length without a stored one is 3000. An offset beyond the end of the slide makes it
    // negative, and no clip is added.
    int64_t length = v.Duration > 0 ? v.Duration
                                    : int64_t(slide->GetDuration()) - std::max(0, v.StartKOVTime);
    // Keeps start + length within int32_t, because both are cut to that type below.
    length = std::min<int64_t>(length, std::numeric_limits<int32_t>::max() - start);
    bool added = false;
    if (!v.FileName.empty() && length > 0) {
        TTrackFileBase base;
        base.FileName = v.FileName;
        // Start is the place on the timeline, while StartTime below is the place in the video file
        // where the sound begins.
        base.Start = int32_t(start);
        base.Duration = int32_t(length);
        base.StartTime = std::max(0, v.StartVideoTime);
        UnicodeString guid;
        TTrackListAuto* model = WaveTracks->Tracks.Get();
        added = model->AddTrackWithFile(guid, model->GetCount(), base) != nullptr;
    }
    if (added)
        AudioChanged();  // the mute goes into the same undo state
    else if (muted)
        SaveUndoState();
    return added || muted;
}

// Cuts a slide and its main video at the time ms, dropping the part before it (fromStart) or after
// it. The cut has to lie strictly inside the slide, so neither side is empty; otherwise, or
// without a main video, nothing changes and the answer is false.
bool TKovTimeline::TrimVideo(int32_t index, int32_t ms, bool fromStart)
{
    TSlides* slides = Project ? Project->Slides : nullptr;
    if (!slides || index < 0 || index >= slides->GetCount())
        return false;
    TSlide* slide = slides->GetItem(index);
    const int32_t duration = slide->GetDuration();
    // Computed in 64 bits, since the difference of two int32_t values may not fit into one. Past
    // the check it lies between 1 and duration - 1, so the later cast loses nothing.
    const int64_t into = int64_t(ms) - slide->GetStartTime();
    if (into <= 0 || into >= duration)
        return false;
    TIniList* store = TimelineClipStore(Project);
    TMainVideoParams v;
    if (!GetMainVideo(slide->GetSection(), store, v))
        return false;
    const int32_t cut = int32_t(into);
    if (fromStart) {
        // The slide loses its first cut ms; a video that starts later in the slide loses only
        // what of it played before the cut.
        const int32_t inSlide = std::max(0, v.StartKOVTime);
        // With the video 500 ms into the slide and a cut at 2000, 1500 ms of video are lost: it
        // now starts with the slide, 1500 ms further into its file, and a length of 8000 becomes
        // 6500. With the video at 3000 nothing is lost, and it just moves to 1000.
        const int32_t lost = std::max(0, cut - inSlide);
        v.StartKOVTime = std::max(0, inSlide - cut);
        v.StartVideoTime = int32_t(std::clamp<int64_t>(int64_t(v.StartVideoTime) + lost, 0,
                                                       std::numeric_limits<int32_t>::max()));
        // A length of 0 or less means that none is stored, so it is left alone, and a real length
        // must not fall below 1 or it would turn into that.
        if (v.Duration > 0)
            v.Duration = std::max(1, v.Duration - lost);
    } else {
        // The slide ends at the cut; so does a video that played past it.
        const int32_t playable = std::max(1, cut - std::max(0, v.StartKOVTime));
        // A cut at 4000 with the video starting at 1000 leaves 3000 ms. A stored length of 5000 is
        // shortened to that and an absent one is filled in, while a video of 2000 that ended
        // before the cut keeps its length.
        if (v.Duration <= 0 || v.Duration > playable)
            v.Duration = playable;
    }
    // Undo notices raised while the slide is half changed are ignored. The counter is back down
    // before SaveUndoState, so a notice about the finished edit is handled as usual.
    ++OwnChange;
    SetMainVideo(slide->GetSection(), store, v);
    slide->SetDuration(fromStart ? duration - cut : cut);
    if (TAbstractKovUndo* undo = Project->Undo) {
        if (v.IsClip)
            undo->MarkSectionChanged(u"Tracks");
        undo->MarkSlideChanged(index);
    }
    --OwnChange;
    SaveUndoState();
    SyncSlides();
    return true;
}

// Without modifiers the click toggles the row's mute, with Ctrl its lock, and with Shift it makes
// the row the only audible one. Other combinations do nothing, since mods has to match exactly.
void TKovTimeline::MiddleClickRow(int32_t index, uint8_t mods)
{
    if (!WaveTracks)
        return;
    TTrackListAuto* model = WaveTracks->Tracks.Get();
    TTrackFileList* track = model->GetTrack(index);
    if (!track)
        return;
    if (mods == ssCtrl) {
        track->Locked = !track->Locked;
        AudioChanged();
    } else if (mods == ssShift) {
        // True if this row is the only one heard. Then a second Shift click brings all rows back;
        // otherwise every other row is muted. With rows A and B audible, a click on B silences A,
        // and the next click on B makes both audible. The clicked row itself always ends unmuted.
        bool alone = !track->IsMute;
        for (int32_t i = 0; i < model->GetCount(); ++i)
            if (i != index && !model->GetTrack(i)->IsMute)
                alone = false;
        bool changed = false;
        for (int32_t i = 0; i < model->GetCount(); ++i) {
            const bool mute = !alone && i != index;
            changed |= model->GetTrack(i)->IsMute != mute;
            model->GetTrack(i)->IsMute = mute;
        }
        if (changed)
            AudioChanged();
    } else if (mods == 0) {
        track->IsMute = !track->IsMute;
        AudioChanged();
    }
}

// The current item is the active control of the active track: two levels, either of which may be
// missing, and then the result is nil. It can be a slide or a sound clip.
void TKovTimeline::UpdateCurrentItem()
{
    TTrackItem* item = nullptr;
    if (auto* track = dynamic_cast<TFrameTrack*>(Content ? Content->ActiveControl() : nullptr))
        item = dynamic_cast<TTrackItem*>(track->ActiveControl());
    SetCurrentItem(item);
}

void TKovTimeline::SetCurrentItem(TTrackItem* item)
{
    if (item == CurrentItem)
        return;
    // Stored before the event is fired, so a listener that reads CurrentItem sees the new one.
    // Setting the same item again fires nothing.
    CurrentItem = item;
    FireEvent(tlCurrentItemChanged, item);
}

void TKovTimeline::ProjectChanged(int32_t code, void* param)
{
    if (!Project || !Project->Slides)
        return;
    switch (code) {
    case kProjectUndoChanged:
        // Any state, an undone one too, may carry other music: the rows are built again.
        if (OwnChange == 0) {
            Refresh(true);
            SyncSlides();
        }
        return;
    // The track follows the project here, and SelectionLock keeps ActiveControlChanged from
    // sending the same slide back as a new choice. The anchor moves along too, so code that wants
    // to extend a range has to save AnchorIndex before it changes the current slide, as GoToSlide
    // and TSlideItem::MouseEvent do.
    case kProjectCurrentSlide: {
        ++SlideTrack->SelectionLock;
        const int32_t index = Project->Slides->GetCurrentIndex();
        AnchorIndex = index;
        SlideTrack->SetActiveControl(SlideTrack->GetItem(index));
        Content->SetActiveControl(SlideTrack);
        --SlideTrack->SelectionLock;
        return;
    }
    case kProjectSlideSelected:
        // The notice may name a slide without an item, for example one past kMaxShowSlides, and is
        // then dropped.
        if (auto* slide = static_cast<TSlide*>(param))
            if (TSlideItem* item = GetSlideItem(slide->GetIndex()))
                item->SetSelected(slide->IsSelected());
        return;
    case kProjectTimeCursor:
        SetCursorTime(Project->Slides->GetCurrentTime(), true);
        return;
    default:
        return;
    }
}

// Notices of the project and events of the ruler end here. A mouse event of the content is looked
// at first and still goes on to the base class.
void TKovTimeline::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender && sender == Project) {
        ProjectChanged(code, param);
        return;
    }
    if (sender == Ruler && Ruler) {
        if (code == fcMouseEvent && param)
            RulerMouse(*static_cast<TMouseEx*>(param));
        else if (code == fcMouseLeave)
            StopAutoScroll();
        return;
    }
    if (code == fcActiveControlChanged && (sender == Content || sender == SlideTrack)) {
        UpdateCurrentItem();
        return;
    }
    if (sender == Content && code == fcMouseEvent && param)
        ContentMouse(*static_cast<TMouseEx*>(param));
    TFrameTrackList::HandleEvent(sender, code, param);
}

void TKovTimeline::ContentMouse(TMouseEx& mouse)
{
    if (!SlideTrack)
        return;
    const TRect band = SlideTrack->GetBoundsRect();
    const TPoint p = Content->ScreenToClient(mouse.ScreenPos.X, mouse.ScreenPos.Y);
    // Just the height counts, so the whole strip of the slide track is meant, including the part
    // to the right of the last slide.
    const bool inBand = p.Y >= band.Top && p.Y < band.Bottom;
    if (mouse.Kind == fkDown && mouse.Button == fbMiddle && WaveTracks) {
        int32_t row = -1;
        if (WaveTracks->TrackAt(mouse.ScreenPos, row))
            MiddleClickRow(row, mouse.Shift & kModifierBits);
        return;
    }
    if (mouse.Kind == fkDown) {
        Content->SetActiveControl(SlideTrack);
        // A right press in the slide strip clears the selection, so the menu that opens on release
        // does not apply to slides chosen earlier. The active item is dropped under SelectionLock
        // because this is no choice of a slide.
        if (mouse.Button == fbRight && inBand && Project && Project->Slides) {
            Project->Slides->SetAllSelected(false);
            ++SlideTrack->SelectionLock;
            SlideTrack->SetActiveControl(nullptr);
            --SlideTrack->SelectionLock;
        }
        FireEvent(tlAudioViewChanged, &mouse);
    } else if (mouse.Kind == fkUp && mouse.Button == fbRight && mouse.CaptureButton == fbRight &&
               inBand && Requests.ShowSlideMenu) {
        Requests.ShowSlideMenu(mouse.ScreenPos.X, mouse.ScreenPos.Y);
    }
}

// Scrubbing on the ruler: a press pauses a running show and starts automatic scrolling in mode 1,
// which also sets the current time; moves go on with it, and the release ends it and resumes the
// show.
void TKovTimeline::RulerMouse(TMouseEx& mouse)
{
    const int32_t x = mouse.ScreenPos.X - (Viewport ? Viewport->ClientToScreen(0, 0).X : 0);
    switch (mouse.Kind) {
    case fkWheel:
        MouseWheel(mouse, false);
        return;
    case fkMove:
        // A move without capture while scrubbing means that the release was missed, so the
        // scrolling is ended here instead of running on.
        if (AutoScrollMode >= 1) {
            if (mouse.Captured)
                AutoScroll(x, 1);
            else
                StopAutoScroll();
        }
        return;
    case fkDown:
        if ((mouse.Button == fbLeft || mouse.Button == fbRight) && !mouse.Captured) {
            // PlayPause is a toggle, so the state from before the press has to be remembered.
            // Without WasPlaying the release would start a show that was standing still.
            WasPlaying = IsPlaying();
            if (WasPlaying && Requests.PlayPause)
                Requests.PlayPause();
            SetFocus();
            AutoScroll(x, 1);
        }
        return;
    case fkUp:
        StopAutoScroll();
        if (mouse.Button == fbRight) {
            if (Requests.ShowSlideMenu)
                Requests.ShowSlideMenu(mouse.ScreenPos.X, mouse.ScreenPos.Y);
        } else if (WasPlaying && !IsPlaying() && Requests.PlayPause) {
            Requests.PlayPause();
        }
        WasPlaying = false;
        return;
    default:
        return;
    }
}

void TKovTimeline::SetScale(double scale)
{
    scale = std::clamp(scale, kTimelineMinScale, kTimelineMaxScale);
    TFrameTrackList::SetScale(scale);
    // The ruler gets Scale as the base class left it and not the argument, so that ruler and
    // tracks cannot differ.
    if (Ruler)
        Ruler->SetScale(Scale);
}

void TKovTimeline::UpdateLayout()
{
    // The base class lays out the tracks; what lies in the cursor panel is not part of them. The
    // cursor line and the labels are therefore placed again from their times and the items' new
    // positions.
    TFrameTrackList::UpdateLayout();
    if (CursorLine)
        SetCursorTime(CursorTime, false);
    if (SlideTrack)
        for (TTrackItem* item : SlideTrack->Items)
            if (auto* s = dynamic_cast<TSlideItem*>(item))
                s->PlaceLabel();
}

void TKovTimeline::Resize()
{
    TFrameTrackList::Resize();
    // The time is unchanged, but the line is as tall as the control and has to be given its new
    // height.
    SetCursorTime(CursorTime, false);
}

void TKovTimeline::UpdateScrollBars()
{
    TFrameTrackList::UpdateScrollBars();
    if (!CursorPanel || !Content || !Viewport)
        return;
    const int32_t top = TopPanel ? TopPanel->GetPosition().Y : 0;
    const int32_t topH = TopPanel ? TopPanel->Height() : 0;
    // The panel takes the left edge and width of the content and reaches from the top panel to the
    // bottom of the viewport. An x in the panel thus equals an x in the content at any scroll
    // position, which the labels, the hint and the cursor line rely on.
    CursorPanel->SetBoundsRect({Viewport->GetPosition().X + Content->GetPosition().X, top,
                                Viewport->GetPosition().X + Content->GetPosition().X +
                                    Content->Width(),
                                top + topH + Viewport->Height()});
}

int32_t TKovTimeline::GetScrollOffset() const
{
    // The content moves left as the view scrolls right, so the offset is its negated position.
    return Content ? -Content->GetPosition().X : 0;
}

void TKovTimeline::SetScrollOffset(int32_t offset)
{
    if (!Content || !Viewport)
        return;
    // Content of 3000 in a viewport of 800 can scroll by 2200, and a request for 2500 ends there.
    // Content narrower than the viewport gives a range of 0 and stays at the left.
    const int32_t range = std::max(0, Content->Width() - Viewport->Width());
    Content->SetPosition(-std::clamp(offset, 0, range), Content->GetPosition().Y);
    UpdateScrollBars();
}

int32_t TKovTimeline::TimeAtX(int32_t x) const
{
    if (!(Scale > 0) || !Content)
        return 0;
    // x counts from the left of the viewport. At 0.1 pixel per ms and scrolled by 200, x = 50 is
    // pixel 250 of the content and 2500 ms. The result is not limited: left of the start it is
    // negative, and the caller has to clamp it.
    return TlRound((x - Content->GetPosition().X) / Scale);
}

void TKovTimeline::SetCursorTime(int32_t ms, bool scrollIntoView)
{
    if (!CursorPanel)
        return;
    if (!CursorLine) {
        CursorLine = HandToParent(
            new TTimeLineTrack(CursorPanel->CreateChildFrame(), float(StyleScale(this))),
            u"cursor");
        CursorLine->Color = kCursorColor;
    }
    CursorTime = ms;
    // During a show the cursor runs on while StoredCursorTime keeps the last place set when
    // nothing was playing.
    if (!IsPlaying())
        StoredCursorTime = ms;
    CursorLine->PlaceAt(float(CursorTime * Scale), 1, std::max(1, Height()));
    if (scrollIntoView)
        ScrollToCursor();
}

void TKovTimeline::ScrollToCursor()
{
    // With UpdateLock raised the cursor moves but the view stays put. Changes that begin in the
    // view, such as choosing a slide with the mouse, would otherwise scroll it away under the
    // pointer.
    if (UpdateLock > 0 || !Viewport || Viewport->Width() <= 0 || !CursorLine)
        return;
    const int32_t w = Viewport->Width();
    const int32_t c = TlRound(CursorTime * Scale);
    int32_t s = GetScrollOffset();
    switch (ScrollMode) {
    case tsmCentre:
        s = c - w / 2;
        break;
    case tsmPage:
        // Moves by whole pages until the cursor is inside. With a width of 800, a cursor at 1700
        // takes the offset from 0 to 1600; back at 700 it is 1600 - 800 * (899 / 800 + 1) = 0. The
        // -1 keeps a distance of exactly one page from counting as two.
        if (c < s)
            s -= w * ((s - c - 1) / w + 1);
        else if (s + w < c)
            s += w * ((c - s) / w);
        break;
    default:
        break;
    }
    SetScrollOffset(s);
}

// Scrolls when the pointer nears an edge. Mode 0 (a drag) and mode 1 (the ruler) record the
// pointer and queue an update; the scrolling itself is done in mode 2, which ProcessUpdate calls
// with the recorded x. The view thus goes on moving while the mouse rests at the edge. The answer
// tells whether another update was queued.
bool TKovTimeline::AutoScroll(int32_t x, int32_t mode)
{
    int32_t t = CursorTime;
    if (mode >= 0 && mode <= 2)
        t = TimeAtX(x);
    else
        KOV_ASSERT_MSG(false, "qxKovTimeline: Unsupported scroll mode");
    if (mode == 0 || mode == 1) {
        // Stored one higher than the argument so that 0 can mean that nothing is scrolling: 1 is a
        // drag and 2 is the ruler.
        AutoScrollMode = mode + 1;
        AutoScrollX = x;
    }
    if (!Viewport || !Content)
        return false;
    const int32_t l = ScaleX(30);
    const int32_t w = Viewport->Width();
    // The right margin is measured from the edge of the whole control. With a margin of 30 and a
    // viewport that ends 20 pixels before that edge, 10 are left inside it.
    const int32_t r = std::max(0, l + Viewport->GetPosition().X + w - Width());
    // Setting the current time below comes back as a cursor notice, and ScrollToCursor would then
    // work against the offset chosen here.
    ++UpdateLock;
    const int32_t p = TlRound(t * Scale);
    const int32_t s = GetScrollOffset();
    // With w = 800, r = 30, l = 30 and an offset of 100, a pointer at 890 in the content asks for
    // 120, one at 110 asks for 80, and one at 500 leaves the offset at 100.
    int32_t wanted = p - w + r > s ? p - w + r : std::min(p - l, s);
    const int32_t range = std::max(0, Content->Width() - w);
    const int32_t clamped = std::clamp(wanted, 0, range);
    bool result = false;
    if (clamped != s) {
        if (mode == 2) {
            SetScrollOffset(clamped);
            // The labels hang in a panel that has just moved with the content, so they are put
            // back under the resting pointer.
            if (AutoScrollMode == 1) {
                MoveDraggedLabels();
                if (DragItem) {
                    // The dragged item follows the content that moved under the pointer.
                    TMouseEx m;
                    m.Kind = fkMove;
                    m.ScreenPos = DragPointer;
                    m.Pos = DragItem->ScreenToClient(DragPointer.X, DragPointer.Y);
                    m.Shift = ssLeft;
                    m.Captured = 1;
                    m.CaptureButton = fbLeft;
                    DragItem->MouseEvent(m);
                }
            }
            // Once the end of the range is reached the wish is cut, the result is false and no
            // further update is queued.
            result = clamped == wanted;
        } else {
            result = true;
        }
        if (result)
            QueueUpdate();
    }
    // The time is read after the scrolling, so the cursor stays under the pointer while the ruler
    // runs beneath it.
    if (AutoScrollMode == 2 && Project && Project->Slides)
        Project->Slides->SetCurrentTime(std::max(0, TimeAtX(x)), false);
    --UpdateLock;
    return result;
}

void TKovTimeline::StopAutoScroll()
{
    // An update may still be queued; ProcessUpdate finds mode 0 and does not go on with it.
    AutoScrollMode = 0;
}

void TKovTimeline::ProcessUpdate()
{
    TFrameTrackList::ProcessUpdate();
    if (ZoomPaused) {
        // Every zoom step sets the tick again, so the show resumes once kZoomPauseMs have passed
        // since the last step. Until then the update keeps itself queued.
        if (Clock() - ZoomPauseTick <= kZoomPauseMs) {
            QueueUpdate();
        } else {
            // Cleared before the call, so that code reached from PlayPause no longer sees the show
            // as held by a zoom.
            ZoomPaused = false;
            if (Requests.PlayPause)
                Requests.PlayPause();
        }
    }
    if (AutoScrollMode > 0)
        AutoScroll(AutoScrollX, 2);
}

bool TKovTimeline::ZoomAt(int32_t anchorX, float delta)
{
    const double old = Scale;
    const bool moved = TFrameTrackList::ZoomAt(anchorX, delta);
    // A step while the zoom holds the show counts as playing: the pause runs from the last step.
    if (Scale != old && (IsPlaying() || ZoomPaused)) {
        // Only the first step of a series stops the show. PlayPause is a toggle, and calling it
        // again on the second step would start the show in the middle of the zoom.
        if (!ZoomPaused && Requests.PlayPause)
            Requests.PlayPause();
        ZoomPauseTick = Clock();
        ZoomPaused = true;
        QueueUpdate();
    }
    if (ZoomPaused)
        ScrollToCursor();
    return moved;
}

void TKovTimeline::ZoomAtCentre(float delta)
{
    ZoomAt(Viewport ? Viewport->Width() / 2 : 0, delta);
}

bool TKovTimeline::MouseWheel(TMouseEx& mouse, bool vertical)
{
    if (mouse.Kind != fkWheel)
        return false;
    // A wheel event that comes back in while one is being handled is reported as handled, and so
    // is one with the middle button down, so neither is passed on to scroll something else.
    if (mouse.Button == fbMiddle || (mouse.Shift & ssMiddle) || WheelLock > 0)
        return true;
    ++WheelLock;
    const uint8_t mods = mouse.Shift & kModifierBits;
    const double d = mouse.WheelData.Delta != 0 ? mouse.WheelData.Delta : mouse.WheelData.DeltaY;
    bool handled;
    if (mods == (ssShift | ssCtrl) && d != 0) {
        // Pointers above the lower edge of the slide track, the ruler included, change the slides'
        // height, and those below it the sound rows'. Each step multiplies by 1.07 or 0.93 and the
        // setters keep the limits.
        const int32_t y = SlideTrack ? SlideTrack->ScreenToClient(0, mouse.ScreenPos.Y).Y : 0;
        const float f = d > 0 ? 1.07f : 0.93f;
        if (SlideTrack && y < SlideTrack->Height())
            SetSlideTrackHeight(SlideHeightFactor * f);
        else
            SetAudioTrackHeight(AudioHeightFactor * f);
        handled = true;
    } else {
        handled = TFrameTrackList::MouseWheel(mouse, vertical);
        if (handled && mods != ssCtrl && IsPlaying())
            ScrollToCursor();
    }
    --WheelLock;
    return handled;
}

void TKovTimeline::SetSlideTrackHeight(float factor)
{
    // At a style scale of 1 the track is 90 pixels high for factor 1, and the limits give 68 and
    // 360.
    SlideHeightFactor = std::clamp(factor, 0.75f, 4.0f);
    if (SlideTrack)
        SlideTrack->SetHeight(TlRound(90 * SlideHeightFactor * StyleScale(this)));
    UpdateLayout();
}

void TKovTimeline::SetAudioTrackHeight(float factor)
{
    AudioHeightFactor = std::clamp(factor, 0.75f, 4.0f);
    // A slide item's height without the margins: 90 - 16 - 2 = 72 at a style scale of 1 and factor
    // 1. The value is kept because Refresh hands it to the wave tracks when it creates them.
    AudioRowHeight = TlRound((90 - SlideTopMargin - 2) * AudioHeightFactor * StyleScale(this));
    for (TFrameTrack* t : Tracks)
        if (t != SlideTrack)
            t->SetHeight(AudioRowHeight);
    UpdateLayout();
}

void TKovTimeline::SetShowNumbers(bool show)
{
    if (show == ShowNumbers)
        return;
    ShowNumbers = show;
    if (SlideTrack)
        for (TTrackItem* item : SlideTrack->Items)
            if (auto* s = dynamic_cast<TSlideItem*>(item))
                s->SetLabelVisible(show);
}

void TKovTimeline::InvalidateSlideItem(int32_t index)
{
    if (TSlideItem* item = GetSlideItem(index))
        if (item->Frame())
            item->Frame()->Invalidate();
}

void TKovTimeline::SaveUndoState()
{
    if (!Project)
        return;
    // With undo, the notice about the saved state brings the items in step through ProjectChanged.
    // A project without undo saves nothing, so the items are synced directly.
    if (Project->Undo)
        Project->Undo->SaveState();
    else
        SyncSlides();
}

// The ends are inclusive and may come in either order: (4, 2) selects slides 2, 3 and 4. Slides
// outside the range are deselected.
void TKovTimeline::SelectRange(int32_t a, int32_t b)
{
    if (!Project || !Project->Slides)
        return;
    if (a > b)
        std::swap(a, b);
    TSlides* slides = Project->Slides;
    for (int32_t i = 0; i < slides->GetCount(); ++i)
        slides->GetItem(i)->SetSelected(i >= a && i <= b);
}

void TKovTimeline::GoToSlide(int32_t index, bool extend)
{
    if (!Project || !Project->Slides || Project->Slides->GetCount() == 0)
        return;
    TSlides* slides = Project->Slides;
    index = std::clamp(index, 0, slides->GetCount() - 1);
    // Read before the current slide changes, because the notice about that moves AnchorIndex to
    // the new slide. Restoring it lets repeated Shift steps grow or shrink one range from the same
    // slide.
    const int32_t anchor = extend ? AnchorIndex : index;
    slides->SetCurrentIndex(index, true);
    AnchorIndex = anchor;
    SelectRange(anchor, index);
    if (TSlideItem* item = GetSlideItem(index)) {
        const int32_t left = item->GetPosition().X, right = left + item->Width();
        const int32_t s = GetScrollOffset(), w = Viewport ? Viewport->Width() : 0;
        // Scrolls just as far as needed. A slide wider than the view is shown from its start: with
        // left = 500, right = 1500 and w = 800, the smaller of 500 and 700 is taken.
        if (left < s)
            SetScrollOffset(left);
        else if (right > s + w)
            SetScrollOffset(std::min(left, right - w));
    }
}

// Unlike a step with the arrow keys, this saves an undo state once the slide is chosen.
void TKovTimeline::SelectSlideAtCursor()
{
    if (!Project || !Project->Slides)
        return;
    const int32_t i = Project->Slides->IndexOfTime(CursorTime);
    if (i < 0 || i >= Project->Slides->GetCount())
        return;
    Project->Slides->SetCurrentIndex(i, true);
    SelectRange(i, i);
    SaveUndoState();
}

void TKovTimeline::BubbleKey(TKeyboardData& key)
{
    // Ctrl+A selects the slides before the key goes up, where the main window's shortcuts would
    // give it to the file list.
    if (key.Kind == kdKeyDown && !key.Handled && key.Key == 'A' &&
        (key.Shift & kModifierBits) == ssCtrl && Project && Project->Slides) {
        Project->Slides->SetAllSelected(true);
        key.Handled = true;
        return;
    }
    // The base class goes first, and a key it has used is not looked at again.
    TFrameTrackList::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown)
        return;
    const uint8_t mods = key.Shift & kModifierBits;
    const int32_t current = Project && Project->Slides ? Project->Slides->GetCurrentIndex() : 0;
    const bool extend = mods == ssShift;
    switch (key.Key) {
    case 0x7A:  // F11
    case 0x6B:  // keypad plus
        if (mods == ssCtrl) {
            ZoomAtCentre(0.01f);
            key.Handled = true;
        }
        return;
    case 0x7B:  // F12
    case 0x6D:  // keypad minus
        if (mods == ssCtrl) {
            ZoomAtCentre(-0.01f);
            key.Handled = true;
        }
        return;
    case 0x2D:  // Insert
        SelectSlideAtCursor();
        key.Handled = true;
        return;
    case 0x23:  // End
        GoToSlide(Project && Project->Slides ? Project->Slides->GetCount() - 1 : 0, extend);
        key.Handled = true;
        return;
    case 0x24:  // Home
        GoToSlide(0, extend);
        key.Handled = true;
        return;
    case 0x25:  // Left
        // Stepping before the first or past the last slide needs no check here, since GoToSlide
        // clamps the index.
        GoToSlide(current - 1, extend);
        key.Handled = true;
        return;
    case 0x27:  // Right
        GoToSlide(current + 1, extend);
        key.Handled = true;
        return;
    case 0x26:  // Up and Down go nowhere on a timeline
    case 0x28:
        key.Handled = true;
        return;
    case 0x1B:  // Escape
        // Labels come before items. Their flags have to be cleared before PlaceLabel runs, because
        // it leaves a label in a drag where it is; the project was not touched during the drag, so
        // there is nothing else to undo.
        if (!DraggedLabels.empty()) {
            for (TTimeLabel* l : DraggedLabels)
                l->Dragging = false;
            DraggedLabels.clear();
            PressedLabel = nullptr;
            StopAutoScroll();
            for (TTrackItem* item : SlideTrack->Items)
                if (auto* s = dynamic_cast<TSlideItem*>(item))
                    s->PlaceLabel();
        } else if (DragItem) {
            DragItem->CancelDrag();
        }
        key.Handled = true;
        return;
    case 0x20:  // Space
        if (Requests.PlayPause)
            Requests.PlayPause();
        key.Handled = true;
        return;
    default:
        return;
    }
}

void TKovTimeline::MoveDraggedLabels()
{
    if (!PressedLabel || !CursorPanel)
        return;
    // The pointer is kept in screen coordinates, so this also works after the panel scrolled
    // without a mouse move. Each label keeps its own distance to the pointer, and with it the
    // spacing of the group, except where the left end stops it.
    const int32_t x = CursorPanel->ScreenToClient(LabelPointerX, 0).X;
    for (TTimeLabel* l : DraggedLabels)
        l->SetPosition(std::max(0, x + l->DragOffset), l->GetPosition().Y);
}

void TKovTimeline::ItemNotify(TTrackItem* item, TTrackItem* other, int32_t code)
{
    FireEvent(tlItemTouched, item);
    const bool slide = dynamic_cast<TSlideItem*>(item) != nullptr;
    // The event above is sent in any case; the two switches decide about the guide line alone, one
    // for slides and one for sound clips.
    if ((slide && !SlideGuides) || (!slide && !AudioGuides) || !item || !CursorPanel)
        return;
    TFrameControl* target = other ? static_cast<TFrameControl*>(other) : item;
    if (code == tnPress || code == tnDragStarted)
        AddGuide(item, target);
    else
        RemoveGuide(target);
}

void TKovTimeline::RemoveGuide(TFrameControl* target)
{
    // Runs backwards because erasing shifts the later entries. Guides whose target was destroyed
    // have a nil target and are swept out on the way.
    for (size_t i = Guides.size(); i-- > 0;) {
        TTrackGuide* g = Guides[i];
        if (g->Target == target || !g->Target) {
            Guides.erase(Guides.begin() + ptrdiff_t(i));
            Free(g);  // the cursor panel's hold
        }
    }
}

void TKovTimeline::AddGuide(TTrackItem* item, TFrameControl* target)
{
    // A press and the start of a drag both ask for a guide; removing the old one first leaves one
    // line per target.
    RemoveGuide(target);
    if (!CursorPanel || !target)
        return;
    Guides.push_back(HandToParent(
        new TTrackGuide(CursorPanel->CreateChildFrame(), this, item, target), u"guide"));
}

void TKovTimeline::SetLabelGuide(TTimeLabel* label, bool on)
{
    if (!label || !SlideGuides)
        return;
    if (on)
        AddGuide(label->Item, label);
    else
        RemoveGuide(label);
}

TKovTimeline* CreateKovTimeline(TFrameControl* parent)
{
    return HandToParent(new TKovTimeline(parent->CreateChildFrame()), u"timeline");
}

// --- TSlideTrack -----------------------------------------------------------------------------

TSlideTrack::TSlideTrack(TKovTimeline* timeline) : TFrameTrack(timeline), Timeline(timeline) {}

// A slide item that gets the focus becomes the project's current slide, unless SelectionLock says
// that the focus is itself following the project. UpdateLock keeps the view from scrolling under
// the pointer meanwhile.
void TSlideTrack::ActiveControlChanged()
{
    auto* item = dynamic_cast<TSlideItem*>(ActiveControl());
    if (item && SelectionLock == 0 && Timeline->Project && Timeline->Project->Slides &&
        item->Index >= 0) {
        ++Timeline->UpdateLock;
        Timeline->Project->Slides->SetCurrentIndex(item->Index, true);
        --Timeline->UpdateLock;
    }
    TFrameTrack::ActiveControlChanged();
}

void TSlideTrack::ItemDoubleClick(TTrackItem* item, TMouseEx& mouse)
{
    // The first press of a double click may have begun a drag, which must not go on while the
    // owner answers the request.
    if (item)
        item->CancelDrag();
    if (Timeline->Requests.SlideDoubleClick)
        Timeline->Requests.SlideDoubleClick(mouse.Button);
}

void TSlideTrack::ItemContextClick(TTrackItem*, TMouseEx& mouse)
{
    if (Timeline->Requests.ShowSlideMenu)
        Timeline->Requests.ShowSlideMenu(mouse.ScreenPos.X, mouse.ScreenPos.Y);
}

// --- THintPanel ------------------------------------------------------------------------------

THintPanel::THintPanel(TDrawFrame* frame) : TFrameControl(frame) {}

// Answers no hit, so the pointer goes through to the handle underneath and the hint cannot
// interrupt the drag it describes.
int32_t THintPanel::HitTest(int32_t, int32_t)
{
    return 0;
}

void THintPanel::SetText(const UnicodeString& text)
{
    // An equal text is skipped only if its element exists; one that could not be made for lack of
    // a frame or styles is tried again.
    if (text == Text && Element)
        return;
    Text = text;
    Element.Reset();
    TControlStyles* s = GetStyles();
    // The "info" state's font goes with its background (the default font may be light on a
    // dark theme, unreadable on the hint's pale fill).
    if (Frame() && s)
        Element = Frame()->CreateTextElement(text, 1, int32_t(text.size()),
                                             s->InfoState ? s->InfoState->Font : s->DefFont, 0);
    const double ss = StyleScale(this);
    const TTextExtent e = Element ? Element->GetExtent() : TTextExtent{};
    const TFontMetrics m = Element ? Element->GetMetrics() : TFontMetrics{};
    // The extra 8 and 4 are twice the offsets at which Paint draws the text, which leaves equal
    // room on both sides.
    SetSize(e.Advance + TlRound(8 * ss), m.Ascent + m.Descent + TlRound(4 * ss));
    if (Frame())
        Frame()->Invalidate();
}

void THintPanel::Paint(TDrawSurfaceEx* surface)
{
    TControlStyles* s = GetStyles();
    const TRect r{0, 0, Width(), Height()};
    // The whole area is filled with the border colour and the inside painted over it, which leaves
    // a frame one pixel wide.
    surface->FillRect(r, s ? s->Shadow3D : 0xFF808080);
    surface->FillRect({1, 1, r.Right - 1, r.Bottom - 1},
                      s && s->InfoState ? s->InfoState->Fone : 0xFFFFFFE0);
    if (Element)
        surface->DrawText(Element.Get(), {TlRound(4 * StyleScale(this)), TlRound(2 * StyleScale(this))},
                          r);
}

// --- TSlideItem ------------------------------------------------------------------------------

TSlideItem::TSlideItem(TSlideTrack* track, TKovTimeline* timeline)
    : TTrackItem(track), Timeline(timeline)
{
}

void TSlideItem::Dispose()
{
    // The timeline holds bare pointers to this item and to its label, and each has to be cleared
    // before the item goes. Scrolling stops with the drag, since it would go on calling DragItem.
    if (Timeline) {
        if (Timeline->DragItem == this) {
            Timeline->DragItem = nullptr;
            Timeline->StopAutoScroll();
        }
        if (Timeline->CurrentItem == this)
            Timeline->CurrentItem = nullptr;
        if (NumberLabel) {
            auto& d = Timeline->DraggedLabels;
            d.erase(std::remove(d.begin(), d.end(), NumberLabel), d.end());
            if (Timeline->PressedLabel == NumberLabel)
                Timeline->PressedLabel = nullptr;
        }
    }
    FreeHint();
    if (NumberLabel) {
        // The label is a child of the cursor panel and would outlive the item, so it is freed
        // here. Something else may still hold a reference, as the label's own MouseEvent does; the
        // nil Item tells it that the slide is gone.
        NumberLabel->Item = nullptr;
        Free(NumberLabel);
        NumberLabel = nullptr;
    }
    TTrackItem::Dispose();
}

void TSlideItem::Moved()
{
    TTrackItem::Moved();
    // The label is no child of the item and does not move along by itself; the same holds for a
    // new size.
    PlaceLabel();
}

void TSlideItem::Resize()
{
    TTrackItem::Resize();
    PlaceLabel();
}

void TSlideItem::SetTransitionTime(int32_t ms)
{
    if (ms == TransitionTime)
        return;
    // Invalidated before and after the change: the zone is part of the area the item paints, so a
    // shrinking one has to be wiped at its old size and a growing one drawn at its new size.
    if (Frame())
        Frame()->Invalidate();
    TransitionTime = ms;
    TransitionZone = CalcTransitionZone();
    if (Frame())
        Frame()->Invalidate();
}

TRect TSlideItem::CalcTransitionZone() const
{
    const int32_t m = Timeline ? Timeline->SlideTopMargin : 16;
    const double scale = Track ? Track->Scale : 0;
    // The strip lies above the item's top edge, hence the negative heights. With a margin of 16 it
    // runs from -16 to 9 - 16 = -7, and 2000 ms at 0.05 pixel per ms make it 100 pixels wide.
    return {0, -m, TlRound(TransitionTime * scale), TlRound(m * 0.5 + 1) - m};
}

void TSlideItem::SetLabelVisible(bool visible)
{
    if (visible == (NumberLabel != nullptr)) {
        PlaceLabel();
        return;
    }
    if (!visible) {
        NumberLabel->Item = nullptr;
        Free(NumberLabel);
        NumberLabel = nullptr;
        return;
    }
    TFramePanel* panel = Timeline ? Timeline->CursorPanel : nullptr;
    if (!panel || !panel->Frame())
        return;
    // Inserted before the cursor line in the order of children, so the line keeps its place after
    // the labels however late they are made.
    TDrawFrame* frame = Timeline->CursorLine && Timeline->CursorLine->Frame()
                            ? panel->Frame()->InsertChildBefore(Timeline->CursorLine->Frame())
                            : panel->CreateChildFrame();
    NumberLabel = HandToParent(new TTimeLabel(frame, this), u"label");
    PlaceLabel();
}

void TSlideItem::PlaceLabel()
{
    if (!NumberLabel || !Timeline)
        return;
    // The number follows the item's index even during a drag; the position does not, because the
    // pointer decides it then.
    NumberLabel->SetNumber(Index + 1);
    if (NumberLabel->Dragging)
        return;
    const int32_t topH = Timeline->TopPanel ? Timeline->TopPanel->Height() : 0;
    // Track and item positions add up to an x of the content, which is also an x of the cursor
    // panel. The label stands on the lower edge of the top panel.
    const int32_t left = (Track ? Track->GetPosition().X : 0) + GetPosition().X;
    NumberLabel->SetPosition(left, topH - NumberLabel->Height());
}

void TSlideItem::GetClientRect(TRect& r)
{
    TTrackItem::GetClientRect(r);
    const int32_t m = Timeline ? Timeline->SlideTopMargin : 0;
    // The item paints above its own bounds, so the area is widened by the margin strip and by a
    // transition zone, which may be longer than the slide itself.
    r = UnionRect(r, {0, -m, Width(), 0});
    TransitionZone = CalcTransitionZone();
    if (TransitionZone.Right > 0)
        r = UnionRect(r, {TransitionZone.Left, TransitionZone.Top, TransitionZone.Right + 1,
                          TransitionZone.Bottom});
}

int32_t TSlideItem::HitTest(int32_t x, int32_t y)
{
    TransitionZone = CalcTransitionZone();
    if (HasTransitionZone && y >= TransitionZone.Top - 1 && y <= TransitionZone.Bottom + 2) {
        // The distance to the handle is coded into the answer: with the handle at 100 and the
        // pointer at 98, d is 2. MouseEvent takes it out again and adds it to later positions, so
        // the edge does not jump to the pointer at the press.
        const int32_t d = TransitionZone.Right - x;
        if (std::abs(d) <= TlRound(3 * StyleScale(this)))
            return kTransitionHandleHit + d;
        return 0;
    }
    return TTrackItem::HitTest(x, y);
}

void TSlideItem::ShowHint()
{
    TFramePanel* panel = Timeline ? Timeline->CursorPanel : nullptr;
    if (!panel)
        return;
    if (!Hint)
        Hint = HandToParent(new THintPanel(panel->CreateChildFrame()), u"hint");
    Hint->SetText(TransitionHintText(TransitionTime));
    // Converted to the panel's coordinates, so the hint can be centred over the end of the zone
    // while it is dragged.
    const int32_t handle = (Track ? Track->GetPosition().X : 0) + GetPosition().X +
                           TransitionZone.Right;
    const int32_t topH = Timeline->TopPanel ? Timeline->TopPanel->Height() : 0;
    Hint->SetPosition(handle - Hint->Width() / 2, topH - ScaleY(4) - Hint->Height());
}

void TSlideItem::FreeHint()
{
    if (Hint) {
        Free(Hint);
        Hint = nullptr;
    }
}

void TSlideItem::MouseLeave()
{
    if (TransitionDrag)
        CancelDrag();
    else if (DragMode != tdmNone && DragPressX == kNoPressX && !Timeline->DragItem)
        CancelDrag();
    FreeHint();
    TTrackItem::MouseLeave();
}

void TSlideItem::ApplyTransitionDrag()
{
    TSlides* slides = Timeline->Project ? Timeline->Project->Slides : nullptr;
    TSlide* slide = slides ? slides->GetItem(Index) : nullptr;
    Timeline->DragItem = nullptr;
    // A handle that was pressed but left at the same time counts as cancelled and leaves no undo
    // state.
    if (!slide || TransitionTime == TransitionTimeAtPress) {
        CancelDrag();
        return;
    }
    // Cleared before the project is written, because a CancelDrag that arrives during the save
    // would otherwise put the old time back.
    TransitionDrag = false;
    slide->SetEffectTime(TransitionTime, Timeline->Project->Undo != nullptr);
    Timeline->SaveUndoState();
}

void TSlideItem::MouseEvent(TMouseEx& mouse)
{
    // Saving or syncing inside a handler can rebuild the track and drop this item; the reference
    // keeps it alive until the method returns.
    auto keep = TRef<TSlideItem>::Share(this);
    TKovTimeline* tl = Timeline;
    const uint8_t mods = mouse.Shift & kModifierBits;
    const bool held = mouse.Captured != 0;
    const int32_t hit = mouse.Kind == fkWheel ? 0 : HitTest(mouse.Pos.X, mouse.Pos.Y);
    TSlides* slides = tl && tl->Project ? tl->Project->Slides : nullptr;
    if (!tl || !Track) {
        TTrackItem::MouseEvent(mouse);
        return;
    }
    // 1. The transition handle.
    if ((HasTransitionZone && hit >= kTransitionHandleHit && !held) || TransitionDrag) {
        mouse.Cursor = tcSizeWE;
        if (mouse.Kind == fkWheel) {
            TTrackItem::MouseEvent(mouse);
            return;
        }
        if (Track->GetLocked() && !(mods & ssCtrl)) {
            DefaultMouseEvent(mouse);
            return;
        }
        if (mouse.Kind == fkDown && mouse.Button == fbLeft && !held) {
            if (tl->Content)
                tl->Content->SetFocus();
            tl->DragItem = this;
            TransitionDragOffset = hit - kTransitionHandleHit;
            TransitionTimeAtPress = TransitionTime;
            TransitionDrag = true;
        } else if (TransitionDrag && mouse.Kind == fkMove) {
            // A move without capture means that the button is no longer held, so the time from the
            // press is restored.
            if (!held) {
                CancelDrag();
                DefaultMouseEvent(mouse);
                return;
            }
            const double s = Track->Scale;
            // The transition cannot be longer than the slide. At 0.05 pixel per ms, a pointer at
            // 148 with an offset of 2 gives 150 / 0.05 = 3000 ms. A scale near zero is skipped,
            // because the division would blow up.
            if (s > 0.0001)
                SetTransitionTime(std::clamp(
                    TlRound((mouse.Pos.X + TransitionDragOffset - TransitionZone.Left) / s), 0,
                    TlRound(Duration)));
        } else if (TransitionDrag && mouse.Kind == fkUp && mouse.Button == fbLeft) {
            ApplyTransitionDrag();
        }
        if (TransitionDrag || hit >= kTransitionHandleHit)
            ShowHint();
        else
            FreeHint();
        DefaultMouseEvent(mouse);
        return;
    }
    // 2. Elsewhere.
    FreeHint();
    if (mouse.Kind == fkWheel) {
        TTrackItem::MouseEvent(mouse);
        return;
    }
    if (mods == ssShift) {
        if (mouse.Kind == fkDown && mouse.Button == fbLeft && slides) {
            // Changing the current slide moves the anchor, so it is saved and put back; the next
            // Shift click then extends from the same slide.
            const int32_t anchor = tl->AnchorIndex;
            static_cast<TSlideTrack*>(Track)->SelectionLock++;
            slides->SetCurrentIndex(Index, false);
            static_cast<TSlideTrack*>(Track)->SelectionLock--;
            tl->AnchorIndex = anchor;
            tl->SelectRange(anchor, Index);
        }
        DefaultMouseEvent(mouse);
        return;
    }
    // 3. Selection at the press, the generic item protocol, then a click's selection.
    auto* track = static_cast<TSlideTrack*>(Track);
    if (mouse.Kind == fkDown && !held && slides) {
        // Compared at the release: an item that is still at this x was clicked, and one that moved
        // was dragged.
        PressLeft = GetPosition().X;
        if (!(mods & ssCtrl)) {
            TSlide* me = slides->GetItem(Index);
            const bool wasSelected = me && me->IsSelected();
            // Making a slide current can reduce the selection to it. When the pressed slide was
            // already selected, the earlier selection is put back so the whole group stays
            // together; the reduction then waits for the click. With Ctrl nothing changes until
            // the release.
            std::vector<int32_t> before;
            slides->GetSelectedIndexes(before);
            ++tl->UpdateLock;
            slides->SetCurrentIndex(Index, true);
            --tl->UpdateLock;
            if (wasSelected)  // the whole selection can be dragged
                for (int32_t i : before)
                    if (TSlide* s = slides->GetItem(i))
                        s->SetSelected(true);
            ++track->SelectionLock;
            if (tl->Content)
                tl->Content->SetFocus();
            --track->SelectionLock;
        }
    }
    // Both are worked out before the base class sees the event, because it may end the drag and
    // change DragMode and the position they are read from.
    const bool live = DragMode != tdmNone && DragPressX == kNoPressX;
    const bool click = mouse.Kind == fkUp && PressLeft != kNoPressX &&
                       GetPosition().X == PressLeft && !live;
    if (mouse.Kind == fkUp)
        PressLeft = kNoPressX;
    TTrackItem::MouseEvent(mouse);
    // The base call can have removed the item or changed the slides, so parent and index are
    // checked again.
    if (click && Parent() && slides && Index >= 0 && Index < slides->GetCount()) {
        tl->AnchorIndex = Index;
        // The wanted selection is built first and written after SetCurrentIndex, which may alter
        // the flags itself. A plain click leaves this slide alone selected, Ctrl toggles it among
        // the others, and the right button adds it to them.
        std::vector<bool> bits(size_t(slides->GetCount()));
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            bits[size_t(i)] = slides->GetItem(i)->IsSelected();
        if (!(mods & ssCtrl) && mouse.Button != fbRight)
            std::fill(bits.begin(), bits.end(), false);
        bits[size_t(Index)] = (mods & ssCtrl) ? !bits[size_t(Index)] : true;
        ++track->SelectionLock;
        slides->SetCurrentIndex(Index, false);
        for (int32_t i = 0; i < slides->GetCount(); ++i)
            slides->GetItem(i)->SetSelected(bits[size_t(i)]);
        if (tl->Content)
            SetFocus();
        --track->SelectionLock;
    }
}

void TSlideItem::Dragging(TMouseEx& mouse)
{
    if (!Timeline)
        return;
    Timeline->DragItem = this;
    // Kept in screen coordinates, so AutoScroll can repeat the move at the same place after the
    // content has moved.
    Timeline->DragPointer = mouse.ScreenPos;
    if (Timeline->Viewport)
        Timeline->AutoScroll(mouse.ScreenPos.X - Timeline->Viewport->ClientToScreen(0, 0).X, 0);
}

void TSlideItem::EndDrag(bool apply)
{
    if (!apply) {
        CancelDrag();
        return;
    }
    TKovTimeline* tl = Timeline;
    // Cleared before the project changes, so a queued update cannot replay a move on an item whose
    // drag is over.
    tl->DragItem = nullptr;
    tl->StopAutoScroll();
    TSlides* slides = tl->Project ? tl->Project->Slides : nullptr;
    TSlide* slide = slides ? slides->GetItem(Index) : nullptr;
    const double s = Track->Scale;
    if (!slide || !(s > 0)) {
        CancelDrag();
        return;
    }
    TAbstractKovUndo* undo = tl->Project->Undo;
    const int32_t d = TlRound(GetPosition().X / s);
    const bool last = Index == slides->GetCount() - 1;
    ++tl->OwnChange;
    bool changed = false;
    switch (DragMode) {
    case tdmMove:
        // Moving a slide means changing how long the one before it lasts: if that starts at 4000
        // and this one is dropped at 9000, it gets 5000 ms. The first slide has none before it and
        // goes back to its place.
        if (Index > 0) {
            TSlide* prev = slides->GetItem(Index - 1);
            prev->SetDuration(std::max(1, d - prev->GetStartTime()));
            if (undo)
                undo->MarkSlideChanged(Index - 1);
            changed = true;
        }
        break;
    case tdmLeftEdge:
        if (last) {
            slide->SetDuration(std::max(1, TlRound((Width() - 1) / s)));
            if (undo)
                undo->MarkSlideChanged(Index);
            changed = true;
        }
        if (Index > 0) {
            TSlide* prev = slides->GetItem(Index - 1);
            const int32_t lo = prev->GetStartTime() + 1;
            // std::clamp needs its limits in order, hence the max. The new start stays at least 1
            // ms after the previous slide's start and, where there is room, 1 ms before this
            // slide's end.
            const int32_t hi = std::max(lo, TlRound(StartTime + Duration) - 1);
            const int32_t start = std::clamp(d, lo, hi);
            // Taken before the move, so both marks name the positions at which the edit began.
            const int32_t index = Index;
            if (start != slide->GetStartTime()) {
                slides->MoveToTime(slide, start);
                if (undo) {
                    undo->MarkSlideChanged(index - 1);
                    undo->MarkSlideChanged(index);
                }
                changed = true;
            }
        }
        break;
    case tdmRightEdge:
        // Only the last slide has a free right edge. For the others nothing changes and the drag
        // is cancelled below.
        if (last) {
            slide->SetDuration(std::max(1, TlRound((Width() - 1) / s)));
            if (undo)
                undo->MarkSlideChanged(Index);
            changed = true;
        }
        break;
    default:
        break;
    }
    --tl->OwnChange;
    if (!changed) {
        CancelDrag();
        return;
    }
    tl->SaveUndoState();
    tl->SyncSlides();
}

void TSlideItem::CancelDrag()
{
    if (Timeline) {
        if (Timeline->DragItem == this)
            Timeline->DragItem = nullptr;
        Timeline->StopAutoScroll();
    }
    // The flag is cleared first, so a call that comes back in here does not restore the time
    // twice. The notice takes the guide line away.
    if (TransitionDrag) {
        TransitionDrag = false;
        SetTransitionTime(TransitionTimeAtPress);
        if (Timeline)
            Timeline->ItemNotify(this, this, tnDragCancelled);
    }
    FreeHint();
    TTrackItem::CancelDrag();
}

double TSlideItem::GetStartTime()
{
    // While the number label is dragged it, and not the item, shows where the slide would go: at
    // 0.05 pixel per ms a label at 150 answers 3000.
    if (NumberLabel && NumberLabel->Dragging && Track && Track->Scale > 0)
        return NumberLabel->GetPosition().X / Track->Scale;
    return TTrackItem::GetStartTime();
}

void TSlideItem::SetStartTime(double time)
{
    TKovTimeline* tl = Timeline;
    TSlides* slides = tl && tl->Project ? tl->Project->Slides : nullptr;
    TSlide* slide = slides ? slides->GetItem(Index) : nullptr;
    if (!slide)
        return;
    const int32_t index = slides->MoveToTime(slide, TlRound(time));
    if (index >= 0 && index != Index) {
        slides->SetCurrentIndex(index, true);
        tl->SaveUndoState();
    }
}

void TSlideItem::DrawCaption(TDrawSurfaceEx* surface, const TRect& content, const TRect& visible)
{
    if (!Timeline || !Timeline->ThumbnailSource)
        return;
    const int32_t m = Timeline->SlideTopMargin;
    if (Selected)
        surface->FillRect({0, -m, Width(), 0}, kSelectedBand);
    TransitionZone = CalcTransitionZone();
    TStylesStore* store = nullptr;
    if (TControlStyles* s = GetStyles())
        store = s->Store;
    const TColor32 ramp3 = store ? store->RampColor(0.3) : 0xFFB0B0B0;
    const TColor32 ramp4 = store ? store->RampColor(0.4) : 0xFF909090;
    if (TransitionZone.Right > 0)
        surface->FillRect(TransitionZone, ramp3);
    surface->FillRect({0, -m, 1, 1}, ramp4);
    // Marks where the transition of the previous slide runs into this one. With that slide at 100,
    // a zone of 260 and this item at 300, 100 + 260 - 300 = 60 pixels are painted over the start
    // of the strip.
    if (auto* prev = dynamic_cast<TSlideItem*>(Track ? Track->GetItem(Index - 1) : nullptr)) {
        const int32_t prevRight = prev->GetPosition().X + prev->CalcTransitionZone().Right -
                                  GetPosition().X;
        if (prevRight > 0)
            surface->FillRect({0, TransitionZone.Top, std::min(prevRight, std::max(TransitionZone.Right, prevRight)),
                               TransitionZone.Bottom},
                              kOverlapColor);
    }
    TImage* image = Timeline->ThumbnailSource(Index);
    // The left edge follows the visible part, so the picture of a long slide stays in view while
    // its start is scrolled out.
    const TRect r{std::max(content.Left, visible.Left), content.Top + 1, content.Right - 1,
                  content.Bottom};
    if (!image || r.Width() < 1 || r.Height() < 1)
        return;
    double k = 0;
    // The width of the uncropped picture at this height. The caption starts 4 pixels to its right,
    // so on a slide too narrow for its picture it falls outside r.
    const int32_t j = TlRound(image->Params.Width * (double(r.Height()) / image->Params.Height));
    TImage* shown = TimelineThumbnailCrop(image, r.Width(), r.Height(), k);
    CropSource = shown != image ? shown : nullptr;
    if (!shown)
        return;
    TImageDrawParams p;
    p.Position = {float(r.Left), float(r.Top)};
    p.AxisX = {float(k), 0};
    p.AxisY = {0, float(k)};
    p.Kind = 1;
    surface->DrawImage(shown, r, p);
    if (CaptionElement)
        surface->DrawText(CaptionElement.Get(), {r.Left + j + 4, r.Top + 3}, r);
}

// --- TTimeLabel ------------------------------------------------------------------------------

TTimeLabel::TTimeLabel(TDrawFrame* frame, TSlideItem* item) : TFrameControl(frame), Item(item)
{
    const TColor32 itemColor = item && item->Track ? item->Track->ItemColor : kSlideItemColor;
    BorderColor = itemColor;
    TControlStyles* s = GetStyles();
    const TColor32 back = s ? s->TxtFone : 0xFFFFFFFF;
    // Halfway between the text ground and the item colour. BlendRgb leaves the alpha at 0, so 200
    // of 255 can be ORed in and the ruler shows through a little.
    FillColor = BlendRgb(back, itemColor, 1, 2) | 200u << 24;
}

void TTimeLabel::Dispose()
{
    TextElement.Reset();
    TFrameControl::Dispose();
}

void TTimeLabel::SetNumber(int32_t n)
{
    if (n == Number)
        return;
    Number = n;
    TControlStyles* s = GetStyles();
    const UnicodeString text = IntToStr(n);
    TextElement.Reset();
    if (Frame() && s)
        TextElement = Frame()->CreateTextElement(text, 1, int32_t(text.size()), s->DefFont, 0);
    const double ss = StyleScale(this);
    const int32_t w = TextElement ? TextElement->GetExtent().Advance : 0;
    const TFontMetrics fm = TextElement ? TextElement->GetMetrics() : TFontMetrics{};
    // The minimum keeps short numbers easy to grab: at a style scale of 1, a digit 7 pixels wide
    // would give 11 and gets 16.
    SetSize(std::max(TlRound(4 * ss) + w, TlRound(16 * ss)),
            TlRound(2 * ss) + fm.Ascent + fm.Descent);
    if (Frame())
        Frame()->Invalidate();
}

void TTimeLabel::Paint(TDrawSurfaceEx* surface)
{
    const TRect r{0, 0, Width(), Height()};
    surface->FillRect(r, BorderColor);
    surface->FillRect({1, 1, r.Right - 1, r.Bottom - 1}, FillColor);
    if (TextElement)
        surface->DrawText(TextElement.Get(),
                          {(Width() - TextElement->GetExtent().Advance) / 2, 1}, r);
}

void TTimeLabel::MouseEvent(TMouseEx& mouse)
{
    // The release ends in SyncSlides, which can free this label while its handler is still
    // running.
    auto keep = TRef<TTimeLabel>::Share(this);
    mouse.Cursor = tcHand;
    TKovTimeline* tl = Item ? Item->Timeline : nullptr;
    if (!tl || !Item->Track) {
        TFrameControl::MouseEvent(mouse);
        return;
    }
    TSlides* slides = tl->Project ? tl->Project->Slides : nullptr;
    const int32_t vx = tl->Viewport ? mouse.ScreenPos.X - tl->Viewport->ClientToScreen(0, 0).X
                                    : mouse.ScreenPos.X;
    switch (mouse.Kind) {
    case fkWheel:
        tl->MouseWheel(mouse, false);
        break;
    case fkDown:
        if (mouse.Button != fbLeft || !slides)
            break;
        tl->DraggedLabels.clear();
        // Pressing the label of a selected slide takes the labels of all selected slides along;
        // any other label is dragged alone. The search below adds the pressed one if the loop did
        // not.
        if (TSlide* me = slides->GetItem(Item->Index); me && me->IsSelected()) {
            for (TTrackItem* t : Item->Track->Items)
                if (auto* s = dynamic_cast<TSlideItem*>(t); s && s->NumberLabel && s->Selected)
                    tl->DraggedLabels.push_back(s->NumberLabel);
        }
        if (std::find(tl->DraggedLabels.begin(), tl->DraggedLabels.end(), this) ==
            tl->DraggedLabels.end())
            tl->DraggedLabels.push_back(this);
        tl->PressedLabel = this;
        tl->LabelPointerX = mouse.ScreenPos.X;
        for (TTimeLabel* l : tl->DraggedLabels) {
            l->Dragging = true;
            // The label's left edge relative to the pointer: a label at 240 pressed at 250 gets
            // -10, and with the pointer at 400 it stands at 390.
            l->DragOffset = l->GetPosition().X - tl->CursorPanel->ScreenToClient(mouse.ScreenPos.X, 0).X;
        }
        tl->SetLabelGuide(this, true);
        break;
    case fkMove:
        if (Dragging && (mouse.Shift & ssLeft)) {
            tl->LabelPointerX = mouse.ScreenPos.X;
            tl->AutoScroll(vx, 0);
            tl->MoveDraggedLabels();
            if (TTrackGuide* g = FindTag<TTrackGuide>())
                g->Place();
        }
        break;
    case fkUp:
        if (mouse.Button != fbLeft || !Dragging)
            break;
        {
            tl->StopAutoScroll();
            tl->SetLabelGuide(this, false);
            const double s = Item->Track->Scale;
            // The shift of the pressed label in ms, applied to every dragged slide. With a start
            // of 4000 and the label at pixel 250 at 0.05 pixel per ms, it is 5000 - 4000 = 1000.
            const int32_t d = s > 0 ? TlRound(GetPosition().X / s - Item->StartTime) : 0;
            // Slides and start times are collected before anything moves, because each MoveToTime
            // may renumber the slides and change the times of others.
            std::vector<TSlide*> moving;
            std::vector<int32_t> starts;
            for (TTimeLabel* l : tl->DraggedLabels)
                if (l->Item && slides->GetItem(l->Item->Index)) {
                    moving.push_back(slides->GetItem(l->Item->Index));
                    starts.push_back(TlRound(l->Item->StartTime));
                }
            for (TTimeLabel* l : tl->DraggedLabels)
                l->Dragging = false;
            tl->DraggedLabels.clear();
            tl->PressedLabel = nullptr;
            if (d != 0 && slides) {
                // Current slide and selection are remembered as slides and not as indexes, which
                // may name other slides after the moves.
                TSlide* current = slides->GetItem(slides->GetCurrentIndex());
                std::vector<bool> selected;
                for (int32_t i = 0; i < slides->GetCount(); ++i)
                    selected.push_back(slides->GetItem(i)->IsSelected());
                std::vector<TSlide*> sel;
                for (int32_t i = 0; i < slides->GetCount(); ++i)
                    if (selected[size_t(i)])
                        sel.push_back(slides->GetItem(i));
                // Several moves make one edit. Undo notices in between are ignored, and a single
                // state is saved once selection and current slide are back.
                ++tl->OwnChange;
                for (size_t i = 0; i < moving.size(); ++i)
                    slides->MoveToTime(moving[i], std::max(0, starts[i] + d));
                if (tl->Project->Undo)
                    tl->Project->Undo->MarkAllSlidesChanged();
                if (current)
                    slides->SetCurrentIndex(current->GetIndex(), false);
                for (TSlide* sl : sel)
                    sl->SetSelected(true);
                --tl->OwnChange;
                tl->SaveUndoState();
                tl->SyncSlides();
                tl->FireEvent(tlItemTouched, Item);
            }
            // Also needed when the shift is 0: the labels still stand where the pointer left them
            // and have to return to their items.
            for (TTrackItem* t : Item->Track->Items)
                if (auto* si = dynamic_cast<TSlideItem*>(t))
                    si->PlaceLabel();
        }
        break;
    default:
        break;
    }
    TFrameControl::MouseEvent(mouse);
}

void TTimeLabel::MouseLeave()
{
    TFrameControl::MouseLeave();
}

// --- TTrackGuide -----------------------------------------------------------------------------

TTrackGuide::TTrackGuide(TDrawFrame* frame, TKovTimeline* timeline, TTrackItem* item,
                         TFrameControl* target)
    : TFrameControl(frame), Target(target), Timeline(timeline), Item(item)
{
    if (Target) {
        // The guide is no child of its target, so it learns of moves, new sizes and the end of the
        // target through events.
        Target->GetEvents()->Add(fcResize, this);
        Target->GetEvents()->Add(fcMoved, this);
        Target->GetEvents()->Add(fcDestroy, this);
    }
    Place();
}

void TTrackGuide::Dispose()
{
    // Without this the target would keep a handler that no longer exists and call it on its next
    // move.
    if (Target)
        if (TEvents* e = Target->GetEvents())
            e->RemoveHandler(this);
    Target = nullptr;
    TFrameControl::Dispose();
}

void TTrackGuide::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (sender == Target && (code == fcResize || code == fcMoved)) {
        Place();
        return;
    }
    if (sender == Target && code == fcDestroy) {
        // The target is on its way out, so the pointer is dropped and the line hidden at once;
        // RemoveGuide frees the guide on its next pass.
        Target = nullptr;  // the timeline drops guides without a target
        SetVisible(false);
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

int32_t TTrackGuide::HitTest(int32_t, int32_t)
{
    return 0;
}

void TTrackGuide::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRect({0, 0, Width(), Height()}, kGuideColor);
}

void TTrackGuide::Place()
{
    if (!Target || !Timeline || !Timeline->CursorPanel)
        return;
    // Target and cursor panel have different parents, so the position goes through screen
    // coordinates.
    const TPoint origin = Target->ClientToScreen(0, 0);
    int32_t x = Timeline->CursorPanel->ScreenToClient(origin.X, origin.Y).X;
    // A drag of the right edge is marked at the item's last pixel column; in the other cases the
    // line stands at the left edge of the target.
    if (Item && Item->DragMode == tdmRightEdge && Target == Item)
        x += Target->Width() - 1;
    SetBoundsRect({x, 0, x + 1, std::max(1, Timeline->Height())});
    Timeline->FireEvent(tlItemTouched, Item);
}

}  // namespace kov
