// NewSlidePanelEvents - the slide panel's events record, its callers and the media kinds.
#include "NewSlidePanelEvents.h"
#include "qxApplication.h"
#include "qxFileExts.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

// Sorts file names into media kinds and passes the slide panel's requests to the handlers bound in
// an events record. TSlideEventsCaller tests each handler before the call and falls back to a
// fixed answer or does nothing when it is not set. Three click requests can also be delayed: they
// are packed into a TClickData, posted to Application under PostId, and come back through
// Dispatch, which calls the same method again with async false.
constexpr std::u16string_view kSlideAudioExts = u"mp3 wma ogg wav m4a flac";
constexpr std::u16string_view kSlideVideoExts =
    u"avi mpg mpeg mpe mp2 mov mp4 m4v mkv divx xvid 3gp wmv flv rm ram rmvb mts m2ts m2v m2t "
    u"f4v webm ts";
constexpr std::u16string_view kSlideImageExts =
    u"bmp png gif jpeg jpg jpe jfif qxgfx tif tiff webp avif heic heif";
constexpr uint32_t kAllFileKinds = 0x40000007;
int32_t GKindsScanned = 0;

}  // namespace

uint32_t GetMediaKind(const UnicodeString& fileName)
{
    // The folder test comes first, or a folder named "clip.mp4" would count as a video. It asks
    // the file system for each name that is not empty, which costs time on long lists.
    if (!fileName.empty() && DirectoryExists(fileName))
        return mkFolder;
    if (IndexOfFileExt(fileName, kSlideAudioExts) >= 0)
        return mkAudio;
    if (IndexOfFileExt(fileName, kSlideVideoExts) >= 0)
        return mkVideo;
    if (IndexOfFileExt(fileName, kSlideImageExts) >= 0)
        return mkImage;
    return mkOtherFile;
}

int32_t FilterFilesByKind(std::vector<UnicodeString>* target,
                          const std::vector<UnicodeString>& source, uint32_t mask)
{
    // A null target just counts the matches. Otherwise they are appended to what target already
    // holds; target must not be the source list itself, since appending could reallocate the
    // vector being walked.
    int32_t n = 0;
    for (const UnicodeString& name : source) {
        if ((GetMediaKind(name) & mask) == 0)
            continue;
        ++n;
        if (target)
            target->push_back(name);
    }
    return n;
}

uint32_t MediaKindsOf(const std::vector<UnicodeString>& list)
{
    uint32_t mask = 0;
    // The count is shared by all calls and starts again here, so MediaKindsScanned reports the
    // latest scan only. It falls short of the list's size when the loop stops early.
    GKindsScanned = 0;
    for (const UnicodeString& name : list) {
        ++GKindsScanned;
        mask |= GetMediaKind(name);
        if (mask == kAllFileKinds)
            break;
    }
    return mask;
}

int32_t MediaKindsScanned() { return GKindsScanned; }

void TSlidePanelEvents::Dispose()
{
    // Drops every bound method (and what they captured).
    OnGetTimelineHeight = nullptr;
    OnSetTimelineHeight = nullptr;
    OnGetToolbarExtraHeight = nullptr;
    OnIsPreviewPlaying = nullptr;
    OnTogglePreview = nullptr;
    OnGetCachedThumbnail = nullptr;
    OnCanRenderThumbnails = nullptr;
    OnZoom = nullptr;
    OnEditSlideEffect = nullptr;
    OnSlideDoubleClick = nullptr;
    OnOpenSoundClip = nullptr;
    OnShowPopupMenu = nullptr;
    OnContextMenu = nullptr;
    OnSoundContextMenu = nullptr;
    OnInsertFiles = nullptr;
    TRefObject::Dispose();
}

TSlideEventsCaller::TSlideEventsCaller(TRefObject* sender, TSlidePanelEvents* events)
    : Sender(sender), Events(events)
{
    // The other methods use Events without testing it, so a caller must have a record from the
    // start.
    KOV_ASSERT_MSG(events, "TSlideEventsCaller: Events = nil");
    if (Application)
        PostId = Application->Register(
            TEventMethod(this, &TSlideEventsCaller::Dispatch));
}

void TSlideEventsCaller::Dispose()
{
    // Names the same id and method as the registration in the constructor, so that the application
    // does not keep a method bound to a disposed caller. With PostId at 0, a later Post frees its
    // object instead of queueing it.
    if (Application && PostId)
        Application->RemoveHandler(PostId, TEventMethod(this, &TSlideEventsCaller::Dispatch));
    PostId = 0;
    TRefObject::Dispose();
}

int32_t TSlideEventsCaller::GetTimelineHeight(TSlideEventsCaller* c)
{
    // Static so that a null caller is allowed; it gives 0, the same as a missing handler.
    return c && c->Events->OnGetTimelineHeight ? c->Events->OnGetTimelineHeight() : 0;
}

void TSlideEventsCaller::SetTimelineHeight(TSlideEventsCaller* c, int32_t height)
{
    if (c && c->Events->OnSetTimelineHeight)
        c->Events->OnSetTimelineHeight(height);
}

int32_t TSlideEventsCaller::GetToolbarExtraHeight(TSlideEventsCaller* c)
{
    return c && c->Events->OnGetToolbarExtraHeight ? c->Events->OnGetToolbarExtraHeight() : 0;
}

bool TSlideEventsCaller::IsPreviewPlaying()
{
    return Events->OnIsPreviewPlaying ? Events->OnIsPreviewPlaying(Sender) : false;
}

void TSlideEventsCaller::TogglePreview()
{
    if (Events->OnTogglePreview)
        Events->OnTogglePreview(Sender);
}

TImage* TSlideEventsCaller::GetCachedThumbnail(const UnicodeString& file)
{
    return Events->OnGetCachedThumbnail ? Events->OnGetCachedThumbnail(Sender, file) : nullptr;
}

bool TSlideEventsCaller::CanRenderThumbnails()
{
    // A missing handler means yes here, whereas IsPreviewPlaying and InsertFiles answer false.
    return Events->OnCanRenderThumbnails ? Events->OnCanRenderThumbnails(Sender) : true;
}

void TSlideEventsCaller::Zoom(int32_t steps)
{
    if (Events->OnZoom)
        Events->OnZoom(Sender, steps);
}

bool TSlideEventsCaller::ShowPopupMenu(const TRect& screenRect,
                                       TSlidePanelEvents::TOnCloseMethod onClose)
{
    // False tells that nobody took the request, and onClose is then dropped without being called.
    // True says only that the handler ran.
    if (!Events->OnShowPopupMenu)
        return false;
    Events->OnShowPopupMenu(Sender, screenRect, std::move(onClose));
    return true;
}

void TSlideEventsCaller::ContextMenu(int32_t x, int32_t y)
{
    if (Events->OnContextMenu)
        Events->OnContextMenu(Sender, x, y);
}

void TSlideEventsCaller::SoundContextMenu(int32_t x, int32_t y, TRefObject* clip, int32_t a,
                                          int32_t b)
{
    if (Events->OnSoundContextMenu)
        Events->OnSoundContextMenu(Sender, x, y, clip, a, b);
}

bool TSlideEventsCaller::InsertFiles(int32_t position, int32_t index,
                                     const std::vector<UnicodeString>& files)
{
    return Events->OnInsertFiles ? Events->OnInsertFiles(position, index, files) : false;
}

void TSlideEventsCaller::EditSlideEffect(bool async)
{
    // Tested before the async branch, so nothing is allocated or posted without a handler. A
    // delayed request passes this test again on arrival, because the handler may have been cleared
    // in the meantime.
    if (!Events->OnEditSlideEffect)
        return;
    if (!async) {
        Events->OnEditSlideEffect(Sender);
        return;
    }
    auto* d = new TClickData();
    d->Kind = 1;
    Post(d);
}

void TSlideEventsCaller::SlideDoubleClick(int32_t button, bool async)
{
    if (!Events->OnSlideDoubleClick)
        return;
    if (!async) {
        Events->OnSlideDoubleClick(Sender, button);
        return;
    }
    auto* d = new TClickData();
    d->Kind = 0;
    d->Value = button;
    Post(d);
}

void TSlideEventsCaller::OpenSoundClip(const UnicodeString& clip, int32_t a, int32_t b,
                                       bool async)
{
    if (!Events->OnOpenSoundClip)
        return;
    if (!async) {
        Events->OnOpenSoundClip(Sender, clip, a, b);
        return;
    }
    auto* d = new TClickData();
    d->Kind = 2;
    d->Text = clip;
    d->A = a;
    d->B = b;
    Post(d);
}

// Takes obj over from the poster: it goes to the application's queue, or is freed here when there
// is no application or no registration.
void TSlideEventsCaller::Post(TRefObject* obj)
{
    if (Application && PostId) {
        Application->Post(PostId, obj);
        return;
    }
    Free(obj);
}

void TSlideEventsCaller::Dispatch(TRefObject*, int32_t id, TRefObject* obj)
{
    if (id != PostId)
        return;
    if (auto* d = dynamic_cast<TClickData*>(obj)) {
        // The numbers must match the Kind values set by the three posting methods. Passing async
        // as false is essential, since true would post the request again instead of carrying it
        // out.
        switch (d->Kind) {
        case 0: SlideDoubleClick(d->Value, false); break;
        case 1: EditSlideEffect(false); break;
        case 2: OpenSoundClip(d->Text, d->A, d->B, false); break;
        default: KOV_ASSERT_MSG(false, "TSlideEventsCaller.Dispatch: unknown click kind");
        }
        return;
    }
}

}  // namespace kov
