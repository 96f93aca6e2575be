/*
 * Shows the sound tracks of a TTrackListAuto as rows of clip controls on a timeline and turns
 * mouse edits into changes of that model. LoadFromIni reads the model, matches the rows to its
 * tracks and builds the clip controls anew, so a clip control is a short-lived view found through
 * ModelTrack and Index. A drag runs from DragStarted through Dragging to EndDrag or CancelDrag;
 * until EndDrag the controls move and the model stays as it was. An edit writes the model, sorts
 * the track where starts may have changed and calls Changed, whose OnChange handler may reload
 * everything, so that call comes last. Waveforms are asked for during the first paint and shared
 * through the store, while envelope editors and row icons live in the timeline's overlay and have
 * to be moved along with their clip or row.
 */
#include "qxKovWaveTracks.h"
#include "qxKovWaveEnvelope.h"
#include "qxKovWaveForm.h"
#include "qxKovMusicUtils.h"
#include "MusicDuration.h"
#include "NewSlidePanelEvents.h"
#include "qxApplication.h"
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxDragDrop.h"
#include "qxFrameDragDropUtils.h"
#include "qxDrawFrames.h"
#include "qxDrawSurface.h"
#include "qxPathData.h"
#include "qxRasterizerUtils.h"
#include "qxBitmap.h"
#include "qxFrameControlStyles.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxStrings.h"
#include "qxTextElement.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace kov {

// Lays the files end to end on one track, starting at dropMs, and returns how many clips were
// made. With dropMs 1000 and lengths 2000, 0 and 3000 the clips start at 1000 and 3000, the result
// is 2 and firstGUID names the first of them. A target at or past the track count, or newTrack,
// inserts a track; a negative target does nothing.
int32_t DropSoundClips(TTrackList* model, int32_t target, bool newTrack, int32_t dropMs,
                       std::span<const TDroppedSound> files, UnicodeString& firstGUID)
{
    firstGUID.clear();
    if (!model || target < 0)
        return 0;
    // Times stay on the 32-bit axis: a clip that would end past it is refused, never wrapped.
    const int64_t from = std::max(0, dropMs);
    // Counting before the model is touched avoids leaving an empty new track when no file fits.
    // The first usable file is certain to be taken below, because skipped files do not advance the
    // time and it is tested against the same start.
    size_t usable = 0;
    for (size_t i = 0; i < files.size() && i < size_t(kMaxDroppedSounds); ++i)
        usable += files[i].DurationMs > 0 &&
                  from + files[i].DurationMs <= std::numeric_limits<int32_t>::max();
    if (usable == 0)
        return 0;
    TTrackFileList* track;
    if (target >= model->GetCount() || newTrack) {
        track = model->InsertTrack(std::min(target, model->GetCount()));
        if (track)
            track->GUID = NewGUIDText();
    } else {
        track = model->GetTrack(target);
    }
    if (!track)
        return 0;
    int64_t at = from;
    int32_t made = 0;
    // Here the running end is tested, so a long file can be refused while a shorter one after it
    // still fits. A refused file leaves no gap.
    for (size_t i = 0; i < files.size() && i < size_t(kMaxDroppedSounds); ++i) {
        const TDroppedSound& f = files[i];
        if (f.DurationMs <= 0 || at + f.DurationMs > std::numeric_limits<int32_t>::max())
            continue;
        const int32_t k = track->AddItem();
        TTrackFile& clip = track->Items[size_t(k)];
        clip.GUID = NewGUIDText();
        clip.FileName = f.FileName;
        clip.Start = int32_t(at);
        clip.Duration = f.DurationMs;
        clip.Volume = 100;
        if (made == 0)
            firstGUID = clip.GUID;
        at += f.DurationMs;
        ++made;
    }
    // Sorting can move the new clips to other indices, which is why the caller gets a GUID and not
    // an index.
    track->SortItems();
    return made;
}

// Links a clip to a slide, or unlinks it for a negative slide, and returns whether the model
// changed. Within this track a slide has one clip: with links 2, -1 and 5, linking item 1 to slide
// 2 first unlinks item 0. Clips on other tracks are not looked at.
bool LinkClipToSlide(TTrackListAuto* model, int32_t track, int32_t item, int32_t slide)
{
    TTrackFileList* t = model ? model->GetTrack(track) : nullptr;
    if (!t || item < 0 || item >= t->Count())
        return false;
    if (slide < 0)
        return model->LinkItem(t, item, -1);
    // An existing link leaves before the loop below, so repeating a command reports no change.
    if (t->Items[size_t(item)].LinkIndex == slide)
        return false;
    bool changed = false;
    for (int32_t i = 0; i < t->Count(); ++i)
        if (i != item && t->Items[size_t(i)].LinkIndex == slide)
            changed |= model->LinkItem(t, i, -1);
    // LinkItem unlinks the clip's old slide itself, so that slide's text loses the clip.
    changed |= model->LinkItem(t, item, slide);
    return changed;
}

// Expects the clips ordered by left edge and returns the areas to mark. Clips spanning 0..100 and
// 80..200 are a plain crossfade and give nothing. With 0..100, 50..150 and 80..200 the first meets
// the third, which gives 80..100.
std::vector<TRect> OverlapWarnings(std::span<const TRect> sorted)
{
    std::vector<TRect> warnings;
    for (size_t l = 0; l + 1 < sorted.size(); ++l) {
        const TRect& a = sorted[l];
        const TRect& b = sorted[l + 1];
        // Both comparisons are strict: a clip lying wholly inside its predecessor is reported, one
        // that shares an edge with it is not.
        if (b.Left > a.Left && b.Right < a.Right)
            warnings.push_back(b);
        if (l + 2 < sorted.size()) {
            const TRect c = IntersectRects(a, sorted[l + 2]);
            if (!c.IsEmpty())
                warnings.push_back(c);
        }
    }
    return warnings;
}

// --- TWaveItem --------------------------------------------------------------------------------

namespace {

// Rounds to the nearest integer, halves to the even one in the default rounding mode, so 2.5 gives
// 2 and 3.5 gives 4. The clamp comes before the cast because converting a double outside the
// 32-bit range is undefined.
int32_t WaveRound(double v)
{
    return int32_t(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

UnicodeString WaveDigits(int64_t v)
{
    const std::string d = std::to_string(v);
    return UnicodeString(d.begin(), d.end());
}

// The two crossing fade curves over the first w pixels of an h-high clip, drawn for columns
// from .. to - 1: one falling from the top left to the bottom right, one rising.
TRef<TImage> MakeCrossfadeImage(int32_t w, int32_t h, int32_t from, int32_t to, float line)
{
    // Both curves are one closed path. The lines joining them run 100 pixels above and below the
    // picture, so their strokes stay out of sight. With w and h of 101, the falling curve at y 81
    // has x = 100 * sqrt(0.81) = 90 and the rising one mirrors it.
    TPathData path;
    const float x1 = float(w - 1), y1 = float(h - 1);
    const auto add = [&path](float x, float y, int32_t kind) { AddPathPoint(path, x, y, kind); };
    add(0, -100, pkMoveTo);
    add(0, 0, pkLineTo);
    for (int32_t y = 3; y < h - 1; y += 3)
        add(x1 * std::sqrt(float(y) / y1), float(y), pkLineTo);
    add(x1, y1, pkLineTo);
    add(x1, float(h + 100), pkLineTo);
    add(0, float(h + 100), pkLineTo);
    for (int32_t y = h - 1; y > 0; y -= 3)
        add(x1 - x1 * std::sqrt(float(y) / std::max(y1, 1.0f)), float(y), pkLineTo);
    add(x1, 0, pkLineTo);
    add(x1, -100, pkLineTo);
    add(0, -100, pkClose);
    auto raster = New<TRasterHelper>();
    raster->BeginPaint(to - from, h);
    // The path is built in clip coordinates and shifted left by from, so the bitmap needs to be as
    // wide as the visible part and not as the whole overlap.
    raster->SetTransform(Matrix3Translate(float(-from), 0));
    raster->Color = 0x60000080;
    raster->StrokePath(path, line, true);
    TRef<TDirectBitmap> bmp = raster->EndPaint();
    return CreateImageFromBitmap(bmp.Get(), true, u"");
}

// The pictures of the row icons, drawn once per style scale: a padlock (12 x 14: a grey
// shackle over a golden body) and a loudspeaker crossed out by a red circle (16 x 16).
TRef<TImage> DrawRowIcon(bool lock, double scale)
{
    // The drawing below uses unscaled coordinates and the transform enlarges it. At scale 1.5 the
    // padlock becomes 18 x 21 pixels and the loudspeaker 24 x 24.
    const float k = float(std::clamp(scale, 0.5, 4.0));
    const int32_t w = int32_t(std::lround((lock ? 12 : 16) * k));
    const int32_t h = int32_t(std::lround((lock ? 14 : 16) * k));
    auto raster = New<TRasterHelper>();
    raster->BeginPaint(w, h);
    raster->SetTransform(Matrix3Scale(k, k));
    TPathData path;
    const auto add = [&path](float x, float y, int32_t kind) { AddPathPoint(path, x, y, kind); };
    if (lock) {
        // The shackle: a stroked arch from the body's top.
        add(3.5f, 7, pkMoveTo);
        add(3.5f, 4.5f, pkLineTo);
        // Eleven points of a half circle with radius 2.5 around (6, 4.5), going from the left leg
        // over the top at y 2 to the right leg. The end points are added by the lines before and
        // after the loop.
        for (int32_t i = 1; i < 12; ++i) {
            const float a = float(M_PI) * float(i) / 12;
            add(6 - 2.5f * std::cos(a), 4.5f - 2.5f * std::sin(a), pkLineTo);
        }
        add(8.5f, 4.5f, pkLineTo);
        add(8.5f, 7, pkLineTo);
        raster->Color = 0xFF808890;
        raster->StrokePath(path, 1.6f, false);
        TPathData body;
        AddPathRect(body, 1, 6.5f, 10, 7);
        raster->Color = 0xFF8A6A10;
        raster->DrawPath(body, false);
        TPathData inner;
        AddPathRect(inner, 2, 7.5f, 8, 5);
        raster->Color = 0xFFE8B830;
        raster->DrawPath(inner, false);
        TPathData hole;
        AddPathRect(hole, 5.5f, 9, 1, 2.5f);
        raster->Color = 0xFF6A4A00;
        raster->DrawPath(hole, false);
    } else {
        // The loudspeaker: a box and its cone.
        add(1.5f, 5.5f, pkMoveTo);
        add(4.5f, 5.5f, pkLineTo);
        add(8.5f, 2, pkLineTo);
        add(8.5f, 14, pkLineTo);
        add(4.5f, 10.5f, pkLineTo);
        add(1.5f, 10.5f, pkClose);
        raster->Color = 0xFF404850;
        raster->DrawPath(path, false);
        // Crossed out: a red ring with a diagonal bar.
        TPathData ring;
        // The radii leave a band of 1.4, the same as the bar's stroke. The bar's ends lie about
        // 4.53 from the centre, just inside the outer radius of 4.6.
        AddPathEllipse(ring, 10.5f, 10.5f, 4.6f, 4.6f);
        AddPathEllipse(ring, 10.5f, 10.5f, 3.2f, 3.2f);
        raster->Color = 0xFFE02020;
        raster->DrawPath(ring, true);
        TPathData bar;
        AddPathPoint(bar, 7.3f, 7.3f, pkMoveTo);
        AddPathPoint(bar, 13.7f, 13.7f, pkLineTo);
        raster->StrokePath(bar, 1.4f, false);
    }
    TRef<TDirectBitmap> bmp = raster->EndPaint();
    return CreateImageFromBitmap(bmp.Get(), true, lock ? u"TrackLockIcon" : u"TrackMuteIcon");
}

TImage* RowIcon(bool lock, double scale)
{
    // The map keeps a reference to each picture, so the plain pointer returned stays valid without
    // the caller holding one. A picture that could not be made is tried again at the next request.
    static std::map<std::pair<bool, double>, TRef<TImage>> icons;  // for the run
    TRef<TImage>& icon = icons[{lock, scale}];
    if (!icon)
        icon = DrawRowIcon(lock, scale);
    return icon.Get();
}

// A row icon: a click on it clears what it shows (the track is unmuted or unlocked).
class TRowIcon : public TFrameImage {
public:
    TRowIcon(TDrawFrame* frame, TWaveTrack* row, bool lock)
        : TFrameImage(frame), Row(row), Lock(lock)
    {
    }
    void MouseEvent(TMouseEx& mouse) override
    {
        // Unmuting or unlocking can reload the rows, which frees this icon while its handler still
        // runs. The extra reference keeps it alive until the return.
        auto keep = TRef<TRowIcon>::Share(this);
        TFrameImage::MouseEvent(mouse);
        // A click is a left release, captured by the left button, with the pointer still inside
        // the icon. Moving off before the release does nothing.
        const bool click = mouse.Kind == fkUp && mouse.Button == fbLeft &&
                           mouse.CaptureButton == fbLeft &&
                           PointInRect({0, 0, Width(), Height()}, mouse.Pos.X, mouse.Pos.Y);
        // Row is tested after the base handler because the row clears it when it lets the icon go.
        if (!click || !Row || !Row->Owner)
            return;
        TWaveTrackList* list = Row->Owner;
        const int32_t index = Row->Index;
        // This clears the track's own flag in the model. If the row is locked through the list's
        // LockAll alone, that flag is already false and the call changes nothing.
        if (Lock)
            list->SetTrackLocked(index, false);
        else
            list->SetTrackMuted(index, false);
    }
    TWaveTrack* Row;
    bool Lock;
};

UnicodeString FilePart(const UnicodeString& name)
{
    // Accepts both slash kinds: "C:\music/song.mp3" gives "song.mp3". A name without a slash comes
    // back whole, and one that ends in a slash gives an empty text.
    const size_t slash = name.find_last_of(u"/\\");
    return slash == UnicodeString::npos ? name : name.substr(slash + 1);
}

}  // namespace

TWaveItem::TWaveItem(TWaveTrack* row) : TTrackItem(row) {}

void TWaveItem::Dispose()
{
    // The parts that need the row go before the base class is disposed. The envelope goes before
    // the ghost, so the PlaceEnvelope call inside RemoveGhost finds no editor to move.
    FreeDragForm();
    FreeEnvelope();
    RemoveGhost();
    // This clip may itself be a ghost that goes before its original. The original's pointer is
    // cleared so that it does not reach a dead control.
    if (GhostOwner && GhostOwner->Ghost == this)
        GhostOwner->Ghost = nullptr;
    GhostOwner = nullptr;
    LinkText.Reset();
    Badge.Reset();
    CrossfadeImage.Reset();
    SetWaveData(nullptr);
    TTrackItem::Dispose();
}

// Keeps the subscription to event 1 in step with WaveData: the old object is left before it is
// released, the new one joined after it is stored. Assigning the same object again ends with one
// subscription, and null just unsubscribes.
void TWaveItem::SetWaveData(TRef<TWaveFormData> data)
{
    if (WaveData)
        WaveData->GetEvents()->Remove(1, this);
    WaveData = std::move(data);
    if (WaveData)
        WaveData->GetEvents()->Add(1, this);
}

// Called from DrawCaption, so a clip that is not painted starts no extraction through here. A
// ghost does not ask, since it was given its original's data.
void TWaveItem::RequestWaveData()
{
    if (WaveData || GhostOwner || !ModelTrack || Index < 0 || Index >= ModelTrack->Count())
        return;
    TWaveTrackList* list = GetList();
    TWaveFormStore* store = list ? list->GetStore() : nullptr;
    if (!store)
        return;
    const TTrackFile& clip = ModelTrack->Items[size_t(Index)];
    SetWaveData(store->GetData(clip.GUID, clip.FileName));
    // Asked while the clip paints: its caption follows after the paint.
    if (!Application) {
        UpdateCaption();
        return;
    }
    // The reference taken here travels with the posted call as its last argument, so the clip
    // survives a reload that happens between this paint and the call.
    TRefObject::AddRef(this);
    Application->PostCall(TCallMethod(this, +[](void* self, void*, int32_t, TRefObject*) {
                              static_cast<TWaveItem*>(self)->UpdateCaption();
                          }),
                          nullptr, 0, this);
}

void TWaveItem::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Envelope && sender == Envelope && code == fcDestroy) {
        Envelope = nullptr;  // its overlay went first
        return;
    }
    // While extraction runs only the caption changes, so the clip is repainted here once peaks
    // exist to draw.
    if (WaveData && sender == WaveData.Get() && code == 1) {
        UpdateCaption();
        if (WaveData->IsReady() && Frame())
            Frame()->Invalidate();
        return;
    }
    TTrackItem::HandleEvent(sender, code, param);
}

// The editor is a child of the timeline's overlay and not of this clip, so it does not follow by
// itself. The same holds for Resize.
void TWaveItem::Moved()
{
    TTrackItem::Moved();
    PlaceEnvelope();
}

void TWaveItem::Resize()
{
    TTrackItem::Resize();
    PlaceEnvelope();
}

void TWaveItem::FreeEnvelope()
{
    // The member is cleared first, so anything called from here that reaches PlaceEnvelope or
    // HandleEvent finds no editor.
    TWaveEnvelope* e = Envelope;
    Envelope = nullptr;
    if (!e)
        return;
    e->GetEvents()->Remove(fcDestroy, this);
    if (e->DragState != 0)
        if (TWaveTrackList* list = GetList(); list && list->OnDragEnd)
            list->OnDragEnd(list);  // its drag is over: the timeline stops scrolling for it
    // These callbacks capture this clip. They are cleared because the editor can outlive it for a
    // moment if someone else still holds a reference.
    e->OnDragEnd = nullptr;
    // OnChange may be running (its edit reloaded the rows): the editor's own disposal drops it.
    e->OnWheel = nullptr;
    e->OnGetTimes = nullptr;
    e->OnAutoScroll = nullptr;
    if (e->Parent())
        Free(e);  // the overlay's hold
}

// Brings the editor in line with the list's settings: frees it, creates it, or refreshes it from
// the model. A ghost gets none, as the original's editor is placed over the ghost instead. Once
// the row has lost its Owner, GetList gives null and the editor is freed.
void TWaveItem::UpdateEnvelope()
{
    TWaveTrackList* list = GetList();
    if (!list || !list->ShowEnvelopes || !list->Timeline || GhostOwner) {
        FreeEnvelope();
        return;
    }
    if (!Envelope) {
        TFramePanel* overlay = list->Timeline->GetOverlay();
        if (!overlay)
            return;
        auto* e = HandToParent(new TWaveEnvelope(overlay->CreateChildFrame()), u"");
        // The overlay can be destroyed before the clip. This subscription is what lets HandleEvent
        // forget the pointer in time.
        e->GetEvents()->Add(fcDestroy, this);
        Envelope = e;
        e->Settings = list->EnvelopeParams.Get();
        e->SlideEvents = list->Events;
        e->SetColors(list->KeyPointColor, list->KeyLineColor, list->KeyShadingColor);
        e->ScrollBox = list->Timeline->Viewport;
        e->OnWheel = [this](TMouseEx& mouse) {
            MouseEvent(mouse);  // the wheel scrolls and zooms the timeline as over the clip
            return true;
        };
        // Read from the clip at the moment of asking, so the editor sees the current start, file
        // offset and zoom even while they change. Without a track the zoom is 0.
        e->OnGetTimes = [this](TWaveEnvelope*, int32_t& start, int32_t& offset) {
            start = WaveRound(StartTime);
            offset = FileOffset;
            return Track ? Track->Scale : 0.0;
        };
        e->OnChange = [this](TWaveEnvelope*) { EnvelopeChanged(); };
        // Dragging a point or handle near the list's edge scrolls it like a clip drag.
        e->OnAutoScroll = [this](TWaveEnvelope*, int32_t x) {
            if (TWaveTrackList* l = GetList(); l && l->OnDragMove)
                l->OnDragMove(l, x);
        };
        e->OnDragEnd = [this](TWaveEnvelope*) {
            if (TWaveTrackList* l = GetList(); l && l->OnDragEnd)
                l->OnDragEnd(l);
        };
    }
    Envelope->StartMs = WaveRound(StartTime);
    Envelope->FileOffsetMs = FileOffset;
    if (ModelTrack && Index >= 0 && Index < ModelTrack->Count())
        LoadClipEnvelope(Envelope, ModelTrack->Items[size_t(Index)]);
    PlaceEnvelope();
}

// Clip and overlay sit in different branches of the control tree, so the position goes through
// screen coordinates. A clip of 80 x 40 at screen (300, 200) under an overlay at (100, 50) gives
// the rectangle 200, 150, 280, 190.
void TWaveItem::PlaceEnvelope()
{
    if (!Envelope)
        return;
    // During a move to another row the clip itself is hidden and the ghost shows where it is, so
    // the editor takes its place, size and visibility from the ghost.
    TWaveItem* at = Ghost ? Ghost : this;
    TFrameControl* overlay = Envelope->Parent();
    if (!overlay || !at->Parent())
        return;
    const TPoint a = at->ClientToScreen(0, 0);
    const TPoint o = overlay->ClientToScreen(0, 0);
    Envelope->SetBoundsRect(
        {a.X - o.X, a.Y - o.Y, a.X - o.X + at->Width(), a.Y - o.Y + at->Height()});
    if (Envelope->GetVisible() != at->GetVisible())
        Envelope->SetVisible(at->GetVisible());
    Envelope->StartMs = WaveRound(StartTime);
    Envelope->FileOffsetMs = FileOffset;
    Envelope->SetZoom(Track ? Track->Scale : 0);
}

void TWaveItem::EnvelopeChanged()
{
    TWaveTrackList* list = GetList();
    if (!Envelope || !ModelTrack || Index < 0 || Index >= ModelTrack->Count())
        return;
    TTrackFile& clip = ModelTrack->Items[size_t(Index)];
    if (!list || !list->OnChange) {
        LoadClipEnvelope(Envelope, clip);  // nobody keeps the edit: the envelope goes back
        return;
    }
    StoreClipEnvelope(Envelope, clip);
    list->Changed();  // one change per finished edit; reloads: this clip may be gone
}

void TWaveItem::FreeDragForm()
{
    if (DragForm) {
        DragForm->Hide();
        DragForm.Reset();
    }
}

void TWaveItem::UpdateDragForm(TPoint screen)
{
    // Off every row (no ghost and no target) the clip's drag image follows the pointer.
    const bool off = TrackMove && !Ghost && GhostTarget < 0;
    if (!off) {
        // The window is hidden but kept, because the pointer may leave the rows again in the same
        // drag. FreeDragForm drops it at the end.
        if (DragForm && DragForm->IsVisible())
            DragForm->Hide();
        return;
    }
    if (!Application)
        return;  // a control tree without a program (tests) has no windows to float
    if (!DragForm)
        DragForm = New<TDragForm>(GetDefaultDragImage().Detach());
    DragForm->MoveTo(screen.X, screen.Y);
    if (!DragForm->IsVisible())
        DragForm->Show();
}

// Puts the waveform's state before the bare file name, for example "42% - song.mp3" during
// extraction. A clip without waveform data shows the name alone.
void TWaveItem::UpdateCaption()
{
    SetCaption((WaveData ? WaveStateCaption(WaveData.Get()) : UnicodeString()) +
               FilePart(FileName));
}

void TWaveItem::RemoveGhost()
{
    TWaveItem* ghost = Ghost;
    // Both links are cut before the ghost is freed, so its Dispose does not reach back into this
    // clip.
    Ghost = nullptr;
    if (ghost) {
        ghost->GhostOwner = nullptr;
        if (ghost->Parent())
            Free(ghost);  // the row's hold
    }
    // Runs even when there was no ghost, so the clip is visible after each call.
    if (!GetVisible())
        SetVisible(true);
    PlaceEnvelope();
}

// Shows where a moved clip would land. target is the index TrackAt found; between means a new row
// at that index and not the row itself. A copy of the clip is put into the row concerned while the
// original is hidden.
void TWaveItem::ShowGhost(int32_t target, bool between)
{
    TWaveTrackList* list = GetList();
    GhostTarget = target;
    GhostBetween = between;
    const int32_t count = list ? list->GetTrackCount() : 0;
    // The marker is drawn by the row below the gap. A target equal to the row count has no such
    // row, so no marker is set.
    list->SetInsertMarker(between && target < count ? target : -1);
    // The own row without a change of rows needs no copy: the clip itself moves.
    TWaveTrack* row = nullptr;
    int32_t y = 0;
    if (target >= 0 && target < count && !(target == Track->Index && !between)) {
        row = list->GetTrack(target);
        // For a gap the copy is centred near the row's upper edge: with a top margin of 2 and a
        // height of 40 it starts at -18.
        y = between ? row->TopMargin - Height() / 2 : row->TopMargin;
    } else if (target == count && count > 0) {
        // Past the last row the copy is still that row's child but lies below its bottom edge, for
        // example at y 62 for a row 60 high with a top margin of 2.
        row = list->GetTrack(count - 1);
        y = row->Height() + row->TopMargin;
    }
    // The copy belongs to one row's controls, so a change of row means removing it and building
    // another.
    if (Ghost && (!row || Ghost->Track != row))
        RemoveGhost();
    if (!row)
        return;
    if (!Ghost) {
        auto* ghost = new TWaveItem(row);
        // The copy gets a name of its own, so FindItemByName with the clip's GUID still finds the
        // original.
        ghost->SetName(NewGUIDText());
        if (ghost->Parent())
            Free(ghost);
        ghost->GhostOwner = this;
        ghost->FileName = FileName;
        ghost->FileOffset = FileOffset;
        ghost->LinkIndex = LinkIndex;
        ghost->StartTime = StartTime;
        ghost->Duration = Duration;
        ghost->Selected = Selected;
        // Sharing the data object lets the copy draw the waveform at once, without a request of
        // its own.
        ghost->SetWaveData(WaveData);
        ghost->SetCaption(Caption);
        row->InsertItem(row->GetItemCount(), ghost);
        Ghost = ghost;
        SetVisible(false);
    }
    // The x comes from the hidden original, which remains the reference for the time in EndDrag.
    // The copy merely mirrors it.
    Ghost->SetBoundsRect({GetPosition().X, y, GetPosition().X + Width(), y + Height()});
    PlaceEnvelope();
}

// Where two clips overlap, the right edge of the earlier one must remain reachable under the later
// one. With the previous clip at 100 and this one at 180, x 15 here is x 95 there; if that is its
// right edge, this clip answers 0. This clip's own right edge takes precedence.
int32_t TWaveItem::HitTest(int32_t x, int32_t y)
{
    const int32_t zone = TTrackItem::HitTest(x, y);
    TTrackItem* prev = Track && Index > 0 ? Track->GetItem(Index - 1) : nullptr;
    if (zone == tdmRightEdge || !prev)
        return zone;
    const int32_t px = x + GetPosition().X - prev->GetPosition().X;
    return prev->HitTest(px, y) == tdmRightEdge ? 0 : zone;
}

// Gives null when the row has outlived its list or is not a TWaveTrack, so callers have to test
// the result.
TWaveTrackList* TWaveItem::GetList() const
{
    auto* row = dynamic_cast<TWaveTrack*>(Track);
    return row ? row->Owner : nullptr;
}

void TWaveItem::UpdateFromClip()
{
    if (!ModelTrack || Index < 0 || Index >= ModelTrack->Count())
        return;
    const TTrackFile& clip = ModelTrack->Items[size_t(Index)];
    // Mind the names: the model's Start is the place on the timeline and becomes StartTime here,
    // while the model's StartTime is the offset into the sound file and becomes FileOffset.
    StartTime = clip.Start;
    Duration = clip.Duration;
    FileOffset = clip.StartTime;
    LinkIndex = clip.LinkIndex;
    FileName = clip.FileName;
    UpdateCaption();
}

// Paints the clip's content from back to front: waveform, start marker, crossfade, slide badge and
// number, then the caption in the width that remains.
void TWaveItem::DrawCaption(TDrawSurfaceEx* surface, const TRect& content, const TRect& visible)
{
    TRect rest = content;
    // The waveform below the caption's 20 pixels, in 256-pixel tiles of the file's pixels.
    const double z = GetScale();
    if (!WaveData && visible.Left < visible.Right)
        RequestWaveData();
    if (WaveData && WaveData->IsReady() && z > 0) {
        // g is the file offset in pixels, which ties the tiles to the file and not to the clip. An
        // offset of 2000 ms at 0.1 pixels per ms gives 200, so tile 0 is drawn at x -200 and tile
        // 1 at 56. Moving the clip along the timeline therefore leaves its tiles usable.
        const int32_t g = WaveRound(FileOffset * z);
        const int32_t from = std::max(visible.Left, 0);
        const int32_t w = std::min(Width(), visible.Right) - from;
        if (w <= 0)
            return;
        WaveData->UpdateTiles(from + g, w, z);
        auto* row = dynamic_cast<TWaveTrack*>(Track);
        const TColor32 color = row ? row->WaveColor : 0x8000A060;
        const bool rectified = row ? row->CompactWave : true;
        // The waveform stays off the outermost pixel on each side of the clip.
        const TRect clip = IntersectRects({1, 1, Width() - 1, Height() - 1}, visible);
        const int32_t h = Height() - 20;
        // A clip no higher than the 20 caption pixels has no room for a waveform and skips the
        // loop.
        for (int32_t i = 0; h > 0 && i < WaveData->TileCount; ++i) {
            TWaveTile* tile = WaveData->Tiles[size_t(i)].Get();
            if (TImage* image = tile ? tile->GetImage(h, color, rectified) : nullptr)
                surface->DrawImageAt(image, clip, (WaveData->FirstTile + i) * kWaveTileWidth - g,
                                     20);
        }
    }
    // The start marker: a line with an arrow pointing left, where the clip begins inside its file.
    if (FileOffset > 0) {
        // The line is 15 pixels high. The arrow's four columns grow from 1 to 7 pixels in height,
        // so its tip touches the line at the left.
        const int32_t y = (Height() - 15) / 2;
        const TColor32 c = 0xC8000000;
        const TRect v = visible;
        const auto fill = [&](TRect r) {
            r = IntersectRects(r, v);
            if (!r.IsEmpty())
                surface->FillRect(r, c);
        };
        fill({0, y, 1, y + 15});
        for (int32_t i = 0; i < 4; ++i)
            fill({1 + i, y + 7 - i, 2 + i, y + 8 + i});
    }
    // Where the previous clip overlaps this one: the crossfade of the two.
    if (Overlap > 1 && Overlap <= Width() && visible.Left < Overlap &&
        visible.Left < visible.Right) {
        // Overlap is set by the row's Paint. When it exceeds the clip's width the clip lies inside
        // its predecessor, which has no crossfade and is marked by OverlapWarnings instead.
        const int32_t right = std::min(Overlap, visible.Right);
        // The picture depends on overlap, height and visible range, as in "120:60:0:120". A
        // repaint of the same view reuses it, while scrolling through the overlap draws it again.
        const UnicodeString key = WaveDigits(Overlap) + u":" + WaveDigits(Height()) + u":" +
                                  WaveDigits(visible.Left) + u":" + WaveDigits(right);
        if (key != CrossfadeKey || !CrossfadeImage) {
            TControlStyles* styles = GetStyles();
            const float line = styles && styles->ScaleX > 0 ? float(styles->ScaleX) : 1.0f;
            CrossfadeImage = MakeCrossfadeImage(Overlap, Height(), visible.Left, right, line);
            CrossfadeKey = key;
        }
        if (CrossfadeImage)
            surface->DrawImageAt(CrossfadeImage.Get(), visible, visible.Left, 0);
    } else {
        CrossfadeImage.Reset();
        CrossfadeKey.clear();
    }
    // The badge and the number of the linked slide, counted from 1.
    if (LinkIndex >= 0 && Frame()) {
        TControlStyles* styles = GetStyles();
        const double scale = styles && styles->ScaleX > 0 ? styles->ScaleX : 1.0;
        if (!Badge)
            Badge = GetTrackBadge(scale);
        // The text element is rebuilt when the link changes and otherwise kept. The index is
        // widened to 64 bits so that adding 1 cannot overflow.
        if (LinkTextFor != LinkIndex || !LinkText) {
            const std::string digits = std::to_string(int64_t(LinkIndex) + 1);
            const UnicodeString n(digits.begin(), digits.end());
            TFontParams font = Font;
            LinkText = Frame()->CreateTextElement(n, 1, int32_t(n.size()), font, 0);
            LinkTextFor = LinkIndex;
        }
        // When the clip's start is scrolled out of view, the badge starts at the visible left edge
        // and so stays readable.
        int32_t left = std::max(visible.Left, content.Left);
        TRect clip = visible;
        clip.Right = std::min(clip.Right, Width() - 1);
        if (Badge) {
            // With a font size set, the badge is centred on a line of 4/3 of that size, which is
            // 12 units for size 9 before scaling. Otherwise its own height is used and it is not
            // shifted.
            const int32_t h = Font.Size > 0 ? ScaleY(Font.Size * 4 / 3.0) : Badge->Params.Height;
            surface->DrawImageAt(Badge.Get(), clip, left,
                                 content.Top - 2 + (h - Badge->Params.Height) / 2);
            left += int32_t(std::nearbyint(scale)) + Badge->Params.Width;
        }
        if (LinkText) {
            surface->DrawText(LinkText.Get(), {left, content.Top - 2}, clip);
            left += ScaleX(7) + LinkText->GetWidth();
        }
        rest.Left = left;
    }
    TRect v = visible;
    v.Left = std::max(v.Left, rest.Left);
    if (v.Left < v.Right)
        TTrackItem::DrawCaption(surface, rest, v);
}

void TWaveItem::DragStarted(TMouseEx& mouse)
{
    const uint8_t mods = mouse.Shift & kModifierBits;
    // A plain or Ctrl drag of the body may change rows. Shift, or dragging the left edge, makes a
    // ripple drag that stays in the row. A Shift drag of the body is therefore not a TrackMove.
    TrackMove = DragMode == tdmMove && (mods == 0 || mods == ssCtrl);
    RippleDrag = mods == ssShift || DragMode == tdmLeftEdge;
    GhostTarget = -1;
    GhostBetween = false;
    // The right edges of this clip and the later ones are noted before anything moves. Dragging
    // computes each step from them, so rounding does not add up over a long drag.
    for (int32_t i = Index; i < Track->GetItemCount(); ++i)
        if (auto* w = dynamic_cast<TWaveItem*>(Track->Items[size_t(i)]))
            w->DragStartRight = w->GetPosition().X + w->Width();
    Dragging(mouse);
}

// Adjusts the controls after each mouse step and leaves the model alone. A TrackMove only chooses
// the target row and shows it; a ripple drag limits this clip's bounds and moves the later clips
// along.
void TWaveItem::Dragging(TMouseEx& mouse)
{
    TWaveTrackList* list = GetList();
    if (TrackMove) {
        if (!list)
            return;
        int32_t target = -1;
        const bool inside = list->TrackAt(mouse.ScreenPos, target);
        ShowGhost(target, !inside);
        UpdateDragForm(mouse.ScreenPos);
        return;
    }
    if (!RippleDrag || !ModelTrack || !list || Index < 0 || Index >= ModelTrack->Count())
        return;
    const double z = GetScale();
    // Written in the negative so that a NaN zoom is refused too. The divisions by z below rely on
    // it.
    if (!(z >= 0.0001))
        return;
    TRect b = GetBoundsRect();
    TTrackItem* prev = Track->GetItem(Index - 1);
    TTrackItem* prev2 = Track->GetItem(Index - 2);
    // No more than two clips sound at once.
    if (prev2 && prev2->GetBoundsRect().Right - 1 > b.Left) {
        // The clip may start no earlier than the last pixel of the clip two places back. A move
        // keeps its width, while an edge drag keeps the right edge and at least one pixel of
        // width.
        const int32_t to = prev2->GetBoundsRect().Right - 1;
        b = DragMode == tdmMove ? TRect{to, b.Top, to + b.Width(), b.Bottom}
                                : TRect{std::min(to, b.Right - 1), b.Top, b.Right, b.Bottom};
    }
    if (DragMode == tdmLeftEdge) {
        const TTrackFile& clip = ModelTrack->Items[size_t(Index)];
        const double prevStart = Index > 0 ? ModelTrack->Items[size_t(Index - 1)].Start : 0.0;
        // The clip can be extended neither past the beginning of its file nor past the previous
        // clip's start. With Start 5000, StartTime 2000, a previous start of 4000 and z 0.1, the
        // file begins at 3000, so 4000 wins and f is 400.
        const int32_t f =
            WaveRound(std::max(double(clip.Start) - clip.StartTime, prevStart) * z);
        if (b.Left < f)
            b.Left = f;  // not before the file's beginning nor the previous clip's start
        SetBoundsRect(b);
        const int32_t fileStart = WaveRound((double(clip.Start) - clip.StartTime) * z);
        // Updating the offset at each step keeps the waveform still while the edge moves across
        // it. In the example above the file begins at pixel 300, so a left edge at 450 gives 1500
        // ms. CancelDrag puts the old value back.
        FileOffset = WaveRound(std::max(0, b.Left - fileStart) / z);
        return;
    }
    if (prev && prev->GetPosition().X > b.Left)
        b = DragMode == tdmMove ? TRect{prev->GetPosition().X, b.Top,
                                        prev->GetPosition().X + b.Width(), b.Bottom}
                                : b;
    SetBoundsRect(b);
    // The later clips follow this clip's right edge.
    const int32_t shift = b.Right - DragStartRight;
    for (int32_t i = Index + 1; i < Track->GetItemCount(); ++i)
        if (auto* w = dynamic_cast<TWaveItem*>(Track->Items[size_t(i)]))
            w->SetPosition(w->DragStartRight + shift - w->Width(), w->GetPosition().Y);
}

// Completes an edit within the row; oldEnd is the clip's end before the edit. In a ripple drag the
// later clips move by the change of that end: an end going from 4000 to 4500 moves a start of 6000
// to 6500. Trimming the left edge keeps the end, so nothing else moves.
bool TWaveItem::Finish(int64_t oldEnd)
{
    TWaveTrackList* list = GetList();
    const TTrackFile& clip = ModelTrack->Items[size_t(Index)];
    if (RippleDrag) {
        // Index refers to the order before the edit, so the later clips have to be shifted before
        // SortItems may reorder the track.
        const int64_t d = int64_t(clip.Start) + clip.Duration - oldEnd;
        for (int32_t i = Index + 1; i < ModelTrack->Count(); ++i) {
            TTrackFile& later = ModelTrack->Items[size_t(i)];
            later.Start = int32_t(std::clamp<int64_t>(later.Start + d, 0, 2147483647));
        }
    }
    ModelTrack->SortItems();
    TrackMove = false;
    return list->Changed();  // reloads: this control may be gone afterwards
}

// Turns the position of the released control into times and writes them to the model. The ghost
// and the drag window go first, on every path. Paths that change nothing end in CancelDrag; the
// others end in Changed, after which no member may be used.
void TWaveItem::EndDrag(bool apply)
{
    TWaveTrackList* list = GetList();
    const int32_t own = Track ? Track->Index : -1;  // rows and model tracks share indices
    const bool rowMove = TrackMove && (GhostTarget != own || GhostBetween);
    FreeDragForm();
    RemoveGhost();
    if (list)
        list->SetInsertMarker(-1);
    const double z = GetScale();
    // A move to another row counts even when apply is false. Without an OnChange handler nobody
    // would keep the edit, so it is cancelled.
    if (!list || !list->OnChange || !ModelTrack || Index < 0 || Index >= ModelTrack->Count() ||
        !(z >= 0.0001) || (!apply && !(TrackMove && rowMove))) {
        CancelDrag();
        return;
    }
    TTrackFile& clip = ModelTrack->Items[size_t(Index)];
    // Taken before the edit and in 64 bits, since Start plus Duration can exceed the 32-bit range.
    const int64_t oldEnd = int64_t(clip.Start) + clip.Duration;
    const int32_t left = GetPosition().X - Track->GetItemsRect().Left;
    switch (DragMode) {
    case tdmMove: {
        const int32_t t = std::max(0, WaveRound(left / z));
        if (!TrackMove || (GhostTarget == own && !GhostBetween)) {
            if (t == clip.Start) {
                CancelDrag();
                return;
            }
            clip.Start = t;
            Finish(oldEnd);
            return;
        }
        // Released with no row to go to (far above the first row): nothing is lost, the
        // clip goes back. Deleting a clip is a command of its own.
        if (GhostTarget < 0) {
            CancelDrag();
            return;
        }
        // Copied before the model's tracks change, because clip refers into the source track's
        // items.
        TTrackFile copy = clip;
        copy.Start = t;
        TTrackFileList* target = nullptr;
        // A gap between rows, or the space below the last one, becomes a new track at that place;
        // otherwise the existing track is used.
        if (GhostBetween || GhostTarget >= list->Tracks->GetCount()) {
            target = list->Tracks->InsertTrack(std::min(GhostTarget, list->Tracks->GetCount()));
            if (target)
                target->GUID = NewGUIDText();
        } else {
            target = list->Tracks->GetTrack(GhostTarget);
        }
        if (!target) {
            CancelDrag();
            return;
        }
        const int32_t k = target->AddItem();
        target->Items[size_t(k)] = copy;
        target->SortItems();
        // Index is still right here: the copy went to a different track, so the source track's
        // order has not changed.
        ModelTrack->DeleteItem(Index);
        // The source track may now be empty and be removed by the next call, so the pointer is
        // dropped beforehand.
        ModelTrack = nullptr;
        list->Tracks->RemoveEmptyTracks(list->EmptyTrackMode);
        TrackMove = false;
        list->Changed();
        return;
    }
    case tdmLeftEdge: {
        // 64-bit: a hostile file's times never wrap.
        const int64_t d = int64_t(std::max(0, WaveRound(left / z))) - clip.Start;
        if (d > 0) {
            // Trimming moves the start and the file offset together and shortens the clip, which
            // keeps its end. Start 1000, StartTime 0 and Duration 3000 trimmed by 400 become 1400,
            // 400 and 2600. The minimum stops at the old end.
            const int32_t m = int32_t(std::min<int64_t>(d, clip.Duration));
            if (m < 1) {
                CancelDrag();
                return;
            }
            clip.Start += m;
            clip.StartTime += m;
            clip.Duration -= m;
        } else {
            int64_t e = d;
            // At a low zoom a pixel covers many milliseconds, 20 of them at 0.05, so the exact
            // beginning of the file could not be hit. When the edge sits on that pixel, the whole
            // remaining offset is taken.
            if (left == WaveRound((double(clip.Start) - clip.StartTime) * z))
                e = -clip.StartTime;  // dragged to the file's beginning
            // The extension is limited by the distance dragged, the sound left before the clip,
            // the start of the timeline and the 32-bit range of Duration. A drag of 300 ms with
            // 200 ms left in the file yields 200.
            const int32_t t = int32_t(std::min<int64_t>(
                {-e, clip.StartTime, clip.Start, int64_t(2147483647) - clip.Duration}));
            if (t < 1) {
                CancelDrag();
                return;
            }
            clip.Start -= t;
            clip.StartTime -= t;
            clip.Duration += t;
        }
        Finish(oldEnd);
        return;
    }
    case tdmRightEdge: {
        // Controls are one pixel wider than their time span, hence the minus 1. With left 100,
        // width 201 and z 0.1 the end is at 3000 ms, so a clip starting at 1000 lasts 2000. An end
        // before the start gives a duration of 0.
        const int32_t e = std::max(0, WaveRound((left + Width() - 1) / z));
        const int32_t duration =
            int32_t(std::clamp<int64_t>(int64_t(e) - clip.Start, 0, 2147483647));
        if (duration == clip.Duration) {
            CancelDrag();
            return;
        }
        clip.Duration = duration;
        Finish(oldEnd);
        return;
    }
    default:
        CancelDrag();
        return;
    }
}

void TWaveItem::CancelDrag()
{
    FreeDragForm();
    RemoveGhost();
    if (TWaveTrackList* list = GetList(); list && TrackMove)
        list->SetInsertMarker(-1);
    TrackMove = false;
    GhostTarget = -1;
    // A left edge drag changes FileOffset on the control alone, so the model still has the value
    // to return to.
    if (ModelTrack && Index >= 0 && Index < ModelTrack->Count())
        FileOffset = ModelTrack->Items[size_t(Index)].StartTime;
    TTrackItem::CancelDrag();
}

// Sets the start from a time in milliseconds, rounded and kept within 0 and the 32-bit maximum.
// Without an OnChange handler the model is left untouched.
void TWaveItem::SetStartTime(double time)
{
    TWaveTrackList* list = GetList();
    if (!list || !list->OnChange || !ModelTrack || Index < 0 || Index >= ModelTrack->Count())
        return;
    ModelTrack->Items[size_t(Index)].Start =
        int32_t(std::clamp(std::nearbyint(time), 0.0, 2147483647.0));
    ModelTrack->SortItems();
    list->Changed();
}

// --- TWaveTrack -------------------------------------------------------------------------------

TWaveTrack::TWaveTrack(TFrameTrackList* timeline, TWaveTrackList* owner)
    : TFrameTrack(timeline), Owner(owner)
{
    TopMargin = BottomMargin = ScaleY(2);
    BackColorOdd = 0x08000000;
    // The row icons stick to the right edge of the visible area, so the row has to hear when the
    // viewport changes size and when the content scrolls. Dispose undoes both subscriptions.
    if (timeline->Viewport)
        timeline->Viewport->GetEvents()->Add(fcResize, this);
    if (timeline->Content)
        timeline->Content->GetEvents()->Add(fcMoved, this);
}

void TWaveTrack::Dispose()
{
    if (List && List->Viewport)
        List->Viewport->GetEvents()->Remove(fcResize, this);
    if (List && List->Content)
        List->Content->GetEvents()->Remove(fcMoved, this);
    for (TFrameImage** icon : {&MuteIcon, &LockIcon}) {
        TFrameImage* i = *icon;
        *icon = nullptr;
        if (!i)
            continue;
        i->GetEvents()->Remove(fcDestroy, this);
        // UpdateIcons fills these members with TRowIcon objects, which makes the cast valid.
        // Clearing Row disarms an icon that somebody still holds.
        static_cast<TRowIcon*>(i)->Row = nullptr;
        if (i->Parent())
            Free(i);
    }
    TFrameTrack::Dispose();
}

void TWaveTrack::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcDestroy && (sender == MuteIcon || sender == LockIcon)) {
        (sender == MuteIcon ? MuteIcon : LockIcon) = nullptr;
        return;
    }
    if (List && ((code == fcResize && sender == List->Viewport) ||
                 (code == fcMoved && sender == List->Content))) {
        UpdateIcons();
        // The envelope editors learn the part now shown (a drag in one follows the scroll).
        for (TTrackItem* item : Items)
            if (auto* clip = dynamic_cast<TWaveItem*>(item))
                clip->PlaceEnvelope();
        return;
    }
    TFrameTrack::HandleEvent(sender, code, param);
}

void TWaveTrack::Moved()
{
    TFrameTrack::Moved();
    UpdateIcons();
    for (TTrackItem* item : Items)
        if (auto* clip = dynamic_cast<TWaveItem*>(item))
            clip->PlaceEnvelope();
}

void TWaveTrack::SetLocked(bool locked)
{
    TFrameTrack::SetLocked(locked);
    UpdateIcons();
}

void TWaveTrack::SetMuted(bool muted)
{
    if (Muted == muted)
        return;
    Muted = muted;
    UpdateIcons();
}

void TWaveTrack::UpdateIcons()
{
    // The overlay is asked for when an icon is wanted or has to be removed, so a plain row does
    // not touch it.
    TFramePanel* overlay = List && (Muted || GetLocked() || MuteIcon || LockIcon)
                               ? List->GetOverlay()
                               : nullptr;
    TControlStyles* styles = GetStyles();
    const double scale = styles && styles->ScaleX > 0 ? styles->ScaleX : 1.0;
    // Brings one icon in line with its state: removes it when unwanted or without an overlay,
    // creates it when missing, and leaves an existing one alone.
    const auto keep = [&](TFrameImage*& icon, bool wanted, bool lock) {
        if (!wanted || !overlay) {
            if (icon) {
                TFrameImage* i = icon;
                icon = nullptr;
                i->GetEvents()->Remove(fcDestroy, this);
                static_cast<TRowIcon*>(i)->Row = nullptr;
                if (i->Parent())
                    Free(i);
            }
            return;
        }
        if (!icon) {
            icon = HandToParent(new TRowIcon(overlay->CreateChildFrame(), this, lock),
                                lock ? u"lock" : u"mute");
            icon->SetImage(RowIcon(lock, scale), false, 0);
            icon->SetHitThreshold(0);  // the whole square takes the click
            icon->GetEvents()->Add(fcDestroy, this);
        }
    };
    keep(LockIcon, GetLocked(), true);
    keep(MuteIcon, Muted, false);
    if (!overlay || (!LockIcon && !MuteIcon))
        return;
    // At the right edge of the visible area, the lock rightmost.
    const TPoint o = overlay->ClientToScreen(0, 0);
    const TPoint top = ClientToScreen(0, 0);
    int32_t d = List->Viewport ? List->Viewport->ClientToScreen(List->Viewport->Width(), 0).X
                              : ClientToScreen(Width(), 0).X;
    // The nearer of the viewport's and the row's right edges counts. With these at 900 and 1200
    // and the overlay at 100, d is 794; a 12-pixel lock goes to 782 and a 16-pixel loudspeaker
    // beside it to 762.
    d = std::min(d, ClientToScreen(Width(), 0).X) - o.X - 6;
    const int32_t y = top.Y - o.Y;
    if (LockIcon) {
        LockIcon->SetPosition(d - LockIcon->Width(), y + 5);
        d -= LockIcon->Width() + 4;
    }
    if (MuteIcon)
        MuteIcon->SetPosition(d - MuteIcon->Width(), y + 6);
}

void TWaveTrack::ItemDoubleClick(TTrackItem* item, TMouseEx& mouse)
{
    auto* clip = dynamic_cast<TWaveItem*>(item);
    if (!clip || mouse.Button != fbLeft)
        return;
    // Ends any drag state of this clip before something else opens, so it does not go on
    // afterwards.
    clip->CancelDrag();
    // After this message when there is a program loop: what opens may rebuild the rows.
    if (Owner && Owner->Events)
        Owner->Events->OpenSoundClip(clip->GetName(), Owner->GetTrackIndex(clip), clip->Index,
                                     Application != nullptr);
}

void TWaveTrack::ItemContextClick(TTrackItem* item, TMouseEx& mouse)
{
    auto* clip = dynamic_cast<TWaveItem*>(item);
    if (clip && Owner && Owner->Events)
        Owner->Events->SoundContextMenu(mouse.ScreenPos.X, mouse.ScreenPos.Y, clip,
                                        Owner->GetTrackIndex(clip), clip->Index);
}

void TWaveTrack::GetClientRect(TRect& r)
{
    TFrameTrack::GetClientRect(r);
    // Adds one pixel above the row, because the insertion marker is centred on the top edge and
    // its upper half lies outside the row.
    r = UnionRect(r, {0, -1, Width(), 0});
}

bool TWaveTrack::GetLocked()
{
    // LockAll locks the rows without changing the tracks' own flags, so the list's IsTrackLocked
    // can give false while this gives true.
    return Locked || (Owner && Owner->LockAll);
}

TWaveItem* TWaveTrack::FindItemByName(const UnicodeString& guid) const
{
    for (TTrackItem* item : Items)
        if (item->GetName() == guid)
            return dynamic_cast<TWaveItem*>(item);
    return nullptr;
}

void TWaveTrack::Paint(TDrawSurfaceEx* surface)
{
    TFrameTrack::Paint(surface);
    if (InsertMarker) {
        int32_t b = ScaleY(2);
        // An even thickness splits equally around the top edge: 3 becomes 4, drawn from -2 to 2.
        b += b & 1;
        surface->FillRect({0, -b / 2, Width(), b / 2}, 0xFF000000);
    }
    // Clips by their left edge (stable: clips at one x keep their order).
    std::vector<TWaveItem*> sorted;
    for (TTrackItem* item : Items) {
        auto* w = dynamic_cast<TWaveItem*>(item);
        if (!w)
            continue;
        // Cleared for every clip, also the ones left out below. Hidden clips, such as an original
        // behind its ghost, must cause neither crossfades nor warnings.
        w->Overlap = 0;
        if (w->GetVisible() && w->IsEnabled())
            sorted.push_back(w);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](TWaveItem* a, TWaveItem* b) {
        return a->GetPosition().X < b->GetPosition().X;
    });
    std::vector<TRect> rects;
    for (size_t i = 0; i < sorted.size(); ++i) {
        rects.push_back(sorted[i]->GetBoundsRect());
        // Positive for an overlap and negative for a gap: a previous right edge of 300 and a left
        // edge of 260 give 40. DrawCaption uses it as the width of the crossfade.
        if (i > 0)
            sorted[i]->Overlap = rects[i - 1].Right - rects[i].Left;
    }
    const TRect row{0, 0, Width(), Height()};
    for (const TRect& w : OverlapWarnings(rects)) {
        const TRect r = IntersectRects(w, row);
        if (!r.IsEmpty())
            surface->FillRect(r, 0xFFFF0000);
    }
}

// --- TWaveTrackList ---------------------------------------------------------------------------

namespace {

// Files dragged from the file list below the slide track: the sound rows take them, on the row
// under the pointer or on a new row (the first one when there is none), at the pointer's time.
// The target is the scrolled content, which owns the empty space around the rows.
class TDragHelper final : public TDragDropHelper {
public:
    TDragHelper(TWaveTrackList* owner, TFrameControl* content)
        : TDragDropHelper(GetDragDropManager(), content), Owner(owner)
    {
    }
    bool AcceptsData(TDragDropData* data, const TMouseEx& mouse) override
    {
        // Owner has to be tested before BelowSlides, which uses it without a check. The same order
        // holds in DragOver.
        return Owner && Control && data && BelowSlides(mouse) &&
               data->IndexOfFormat(kDragDropFileList, 1) >= 0;
    }
    int32_t DragOver(TDragDropData*, const TMouseEx& mouse, uint8_t state) override
    {
        return Owner && Control && state != 2 && BelowSlides(mouse) ? 1 : 0;
    }
    void DragEnd(TDragDropData* data, const TMouseEx& mouse, bool cancelled) override
    {
        const int32_t at = data ? data->IndexOfFormat(kDragDropFileList, 1) : -1;
        if (!Owner || !Control || cancelled || at < 0)
            return;
        auto list = New<TStringList>();
        TMemoryStream* payload = data->GetPayload(at);
        // The payload is read from its beginning, wherever an earlier reader left the position.
        payload->SetPosition(0);
        ReadFileList(*payload, *list);
        std::vector<UnicodeString> files;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            files.push_back(list->GetString(i));
        Owner->DropFiles(files, mouse.ScreenPos);
    }

    TWaveTrackList* Owner;  // nil once the list is gone (the content may keep the helper)

private:
    bool BelowSlides(const TMouseEx& mouse) const
    {
        TFrameControl* slides = Owner->SlideTrack;
        return slides && mouse.ScreenPos.Y >= slides->ClientToScreen(0, slides->Height()).Y;
    }
};

}  // namespace

TWaveTrackList::TWaveTrackList(TFrameTrackList* timeline, TFrameTrack* slideTrack)
    : Timeline(timeline), Tracks(New<TTrackListAuto>()), EnvelopeParams(New<TEnvelopeParams>())
{
    SlideTrack = slideTrack;
    // Drops need both: the content is the target, and the slide track's bottom edge is the limit
    // below which they are accepted.
    if (timeline && slideTrack)
        DropHelper = TRef<TDragDropHelper>::Adopt(new TDragHelper(this, timeline->Content));
}

TWaveFormStore* TWaveTrackList::GetStore()
{
    // Clips ask during painting, so a failed creation is remembered and not repeated at each
    // paint. A store that is already set is returned as it is.
    if (!Store && !ProgramStoreTried) {
        ProgramStoreTried = true;
        Store = CreateProgramWaveFormStore();
    }
    return Store.Get();
}

TWaveTrackList::~TWaveTrackList()
{
    if (auto* helper = static_cast<TDragHelper*>(DropHelper.Get())) {
        // The content's tags may keep the helper a little longer: it takes no more drops.
        helper->Owner = nullptr;
        if (helper->Manager)
            helper->Manager->UnregisterHelper(helper);
        helper->Manager = nullptr;
    }
    // Rows and clips belong to the timeline's control tree; they only forget this list.
    for (TWaveTrack* row : Rows) {
        // With Owner cleared first, GetList gives null for the row's clips, so UpdateEnvelope
        // below frees their editors instead of refreshing them.
        row->Owner = nullptr;
        for (TTrackItem* item : row->Items)
            if (auto* clip = dynamic_cast<TWaveItem*>(item)) {
                clip->ModelTrack = nullptr;  // the model goes with this list
                clip->UpdateEnvelope();      // and so do the shared envelope settings
            }
    }
}

TWaveTrack* TWaveTrackList::GetTrack(int32_t index) const
{
    return index >= 0 && index < GetTrackCount() ? Rows[size_t(index)] : nullptr;
}

double TWaveTrackList::GetZoom() const
{
    return Timeline ? Timeline->Scale : 0;
}

// Returns whether a handler was there to take the change. The handler may rebuild the rows, so
// callers must not use clip or row pointers afterwards.
bool TWaveTrackList::Changed()
{
    if (!OnChange)
        return false;
    OnChange(this);
    return true;
}

void TWaveTrackList::SaveToIni(TIniList* node)
{
    if (node)
        Tracks->SaveToIni(node);
}

// Loads the model and rebuilds the view from it. Rows are kept and only added or removed at the
// end, while their clips are all made anew. A null node empties the model, and without a timeline
// the model alone is loaded. The result says what the model's own loading reported.
bool TWaveTrackList::LoadFromIni(TIniList* node)
{
    const bool complete = node ? Tracks->LoadFromIni(node, false) : true;
    if (!node)
        while (Tracks->GetCount() > 0)
            Tracks->DeleteTrack(Tracks->GetCount() - 1);
    if (!Timeline)
        return complete;
    while (GetTrackCount() > Tracks->GetCount()) {
        TWaveTrack* row = Rows.back();
        Rows.pop_back();
        const int32_t at = row->Index;
        KOV_ASSERT_MSG(at >= 0 && Timeline->GetTrack(at) == row,
                       "qxKovWaveTracks: a row missing from the timeline");
        Timeline->RemoveTrack(at);
        row->ClearItems();
        if (row->Parent())
            Free(row);
    }
    while (GetTrackCount() < Tracks->GetCount()) {
        auto* row = new TWaveTrack(Timeline, this);
        if (row->Parent())
            Free(row);  // the timeline's content holds it
        row->SetHeight(RowHeight);
        row->ItemColor = ClipColor;
        row->SelectedItemColor = SelectedClipColor;
        Timeline->InsertTrack(Timeline->GetTrackCount(), row);
        Rows.push_back(row);
    }
    for (int32_t i = 0; i < GetTrackCount(); ++i) {
        TWaveTrack* row = Rows[size_t(i)];
        TTrackFileList* model = Tracks->GetTrack(i);
        row->SetLocked(model->Locked);
        row->SetMuted(model->IsMute);
        row->ClearItems();
        for (int32_t k = 0; k < model->Count(); ++k) {
            auto* clip = new TWaveItem(row);
            clip->SetName(model->Items[size_t(k)].GUID);
            if (clip->Parent())
                Free(clip);
            clip->ModelTrack = model;
            row->InsertItem(row->GetItemCount(), clip);
            // A clip shown before keeps its waveform; the others ask when they are drawn.
            const TTrackFile& item = model->Items[size_t(k)];
            // Uses Store directly and not GetStore, so loading a project does not create a store.
            // The old clips are gone by now, but the store still holds their data.
            if (Store) {
                const auto known = Store->Keys.find(item.GUID);
                if (known != Store->Keys.end() && Store->Items[size_t(known->second)])
                    clip->SetWaveData(Store->GetData(item.GUID, item.FileName));
            }
            // Comes after the waveform is attached, so the caption already shows its state.
            clip->UpdateFromClip();
        }
        // A linked clip cuts, on screen only, the earlier clips that reach past its start.
        for (int32_t k = 0; k < row->GetItemCount(); ++k) {
            TTrackItem* linked = row->Items[size_t(k)];
            if (static_cast<TWaveItem*>(linked)->LinkIndex < 0)
                continue;
            // Relies on the items being in order of start. If an earlier clip runs 0..5000 and the
            // linked one starts at 3000, the earlier control gets a duration of 3000, while the
            // model keeps 5000.
            for (int32_t j = 0; j < k; ++j) {
                TTrackItem* e = row->Items[size_t(j)];
                if (e->StartTime + e->Duration > linked->StartTime)
                    e->Duration = std::max(0.0, linked->StartTime - e->StartTime);
            }
        }
        // The editors copy the bounds of their clips, so the clips have to be laid out before
        // UpdateEnvelope runs.
        row->LayoutItems();
        for (TTrackItem* item : row->Items)
            static_cast<TWaveItem*>(item)->UpdateEnvelope();
        if (row->Frame())
            row->Frame()->Invalidate();
    }
    Timeline->UpdateLayout();
    // Icons are placed from the rows' screen positions, which are final only after UpdateLayout.
    for (TWaveTrack* row : Rows)
        row->UpdateIcons();
    // Has to wait until the new clips hold their data. Released earlier, data of clips still in
    // use would have been dropped between the old controls and the new.
    if (Store)
        Store->ReleaseIdle();
    return complete;
}

bool TWaveTrackList::TrackAt(TPoint screen, int32_t& index) const
{
    for (int32_t i = 0; i < GetTrackCount(); ++i) {
        TWaveTrack* row = Rows[size_t(i)];
        const int32_t y = screen.Y - row->ClientToScreen(0, 0).Y;
        // Up to one row height above the first row still counts as the gap before it; anything
        // higher has no target.
        if (i == 0 && y < -row->Height()) {
            index = -1;
            return false;
        }
        if (y >= row->Height())
            continue;
        if (y < row->TopMargin + 1) {
            index = i;
            return false;
        }
        if (y <= row->Height() - row->BottomMargin - 2) {
            index = i;
            return true;
        }
        index = i + 1;
        return false;
    }
    // Below the last row, or with no rows at all, the answer is a new row at the end.
    index = GetTrackCount();
    return false;
}

// At most one row carries the marker, and -1 clears it. Rows whose state stays the same are not
// repainted, which matters as this runs at each step of a drag.
void TWaveTrackList::SetInsertMarker(int32_t index)
{
    for (int32_t i = 0; i < GetTrackCount(); ++i) {
        TWaveTrack* row = Rows[size_t(i)];
        const bool on = i == index;
        if (row->InsertMarker == on)
            continue;
        row->InsertMarker = on;
        if (row->Frame())
            row->Frame()->Invalidate();
    }
}

void TWaveTrackList::SetLockAll(bool lockAll)
{
    if (LockAll == lockAll)
        return;
    LockAll = lockAll;
    for (TWaveTrack* row : Rows) {
        row->UpdateIcons();
        if (row->Frame())
            row->Frame()->Invalidate();
    }
}

void TWaveTrackList::SetShowEnvelopes(bool show)
{
    if (ShowEnvelopes == show)
        return;
    ShowEnvelopes = show;
    for (TWaveTrack* row : Rows)
        for (TTrackItem* item : row->Items)
            if (auto* clip = dynamic_cast<TWaveItem*>(item))
                clip->UpdateEnvelope();
}

bool TWaveTrackList::IsTrackMuted(int32_t index) const
{
    const TTrackFileList* t = Tracks->GetTrack(index);
    return t && t->IsMute;
}

bool TWaveTrackList::IsTrackLocked(int32_t index) const
{
    const TTrackFileList* t = Tracks->GetTrack(index);
    return t && t->Locked;
}

// Writes the model alone; the row's picture follows when the OnChange handler reloads. An unknown
// track, an unchanged state or a missing handler gives false and leaves the model as it was.
// SetTrackLocked works the same way.
bool TWaveTrackList::SetTrackMuted(int32_t index, bool muted)
{
    TTrackFileList* t = Tracks->GetTrack(index);
    if (!t || t->IsMute == muted || !OnChange)
        return false;
    t->IsMute = muted;
    return Changed();
}

bool TWaveTrackList::SetTrackLocked(int32_t index, bool locked)
{
    TTrackFileList* t = Tracks->GetTrack(index);
    if (!t || t->Locked == locked || !OnChange)
        return false;
    t->Locked = locked;
    return Changed();
}

// Finds the track by the identity of ModelTrack. A clip that has been detached from the model
// gives -1.
int32_t TWaveTrackList::GetTrackIndex(const TWaveItem* item) const
{
    if (!item || !item->ModelTrack)
        return -1;
    for (int32_t i = 0; i < Tracks->GetCount(); ++i)
        if (Tracks->GetTrack(i) == item->ModelTrack)
            return i;
    return -1;
}

// Adds dropped files as clips at the pointer and returns how many were made. Nothing happens
// without an OnChange handler, with too small a zoom or for a point too far above the rows.
int32_t TWaveTrackList::DropFiles(const std::vector<UnicodeString>& files, TPoint screen)
{
    const double z = GetZoom();
    if (!OnChange || files.empty() || !(z >= 0.0001))
        return 0;
    int32_t target = -1;
    const bool inside = TrackAt(screen, target);
    if (target < 0)
        return 0;
    // The drop time: the pointer's x on the rows' time axis.
    TFrameTrack* row = GetTrack(std::min(target, GetTrackCount() - 1));
    // A target past the last row borrows that row for the time axis. With the pointer at 450, the
    // row at 100 and its items starting at 50, x is 300, or 3000 ms at 0.1 pixels per ms. Without
    // rows the time is 0.
    const int32_t x = row ? screen.X - row->ClientToScreen(0, 0).X - row->GetItemsRect().Left
                          : 0;
    // Refused files stay in the list with a length of 0, which DropSoundClips skips.
    std::vector<TDroppedSound> sounds;
    // Only names of the sound or video kinds are opened to learn their length: folders,
    // pictures and other files are refused without touching them.
    for (size_t i = 0; i < files.size() && i < size_t(kMaxDroppedSounds); ++i)
        sounds.push_back({files[i], (GetMediaKind(files[i]) & (mkAudio | mkVideo)) != 0
                                        ? GetMusicDurationMs(files[i])
                                        : 0});
    UnicodeString first;
    const int32_t made =
        DropSoundClips(Tracks.Get(), target, !inside, std::max(0, WaveRound(x / z)), sounds, first);
    if (made > 0)
        Changed();
    return made;
}

// Links the clip in the model and reports the change once. A refused or already existing link
// returns false without calling Changed, so no needless reload follows.
bool TWaveTrackList::LinkItemToSlide(TWaveItem* item, int32_t slide)
{
    if (!item || !item->ModelTrack || !OnChange)
        return false;
    const int32_t track = GetTrackIndex(item);
    if (track < 0 || !LinkClipToSlide(Tracks.Get(), track, item->Index, slide))
        return false;
    Changed();
    return true;
}

}  // namespace kov
