// qxThreadImageLoader2 - the pool that makes list-view pictures on worker threads.
#include "qxThreadImageLoader2.h"
#include "Dev3DMath.h"
#include "SysAffineDraw.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysImageUtils.h"
#include "SysPixelFormat.h"
#include "qxAffineUtils.h"
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxIconUtils.h"
#include "qxImage.h"
#include "qxFileExts.h"
#include "qxFileUtils.h"
#include "qyClock.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include <algorithm>
#include <cmath>
#include <exception>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kov {

// Makes list-view pictures on worker threads and hands them to one callback. TImageTaskPoolEx
// queues requests by key and gives the front one to a loader whose slot is free; the loader's
// worker makes an icon, folder picture, thumbnail or grey placeholder and posts it back, and
// HandleResult delivers it and dispatches again. Icons are also cached by path, so a repeated one
// needs no worker. Queue and cache have no lock and belong to the thread that adds tasks and
// receives results; only a loader's waiting slot is shared, under its monitor.
// InitThreadImageLoaderModule must fill these hooks before icons can be made.
TThumbIconHooks ThumbIconHooks;

namespace {

// The placeholder of a request that gave no picture: opaque grey.
constexpr TColor32 kThumbPlaceholderColor = 0xFF808080;

// The size fitted into box, each side at least 1 (as is the box).
TSize FitThumbSize(TSize size, TSize box)
{
    // The inputs are raised to 1 because FitSize divides by them, the result because rounding can
    // lose a side: 4000 x 1 in 100 x 100 fits as 100 x 0 and becomes 100 x 1.
    const TSize fit = FitSize(std::max(size.Width, 1), std::max(size.Height, 1),
                              std::max(box.Width, 1), std::max(box.Height, 1));
    return {std::max(fit.Width, 1), std::max(fit.Height, 1)};
}

// A grey picture of the request's size (each side at least 1); null when no bitmap of that
// size can be made.
TRef<TImage> MakeThumbPlaceholder(TSize size)
{
    try {
        TRef<TSysBitmap> bmp =
            CreateSysBitmap(std::max(size.Width, 1), std::max(size.Height, 1), R8G8B8);
        bmp->FillRect({0, 0, bmp->Width(), bmp->Height()}, kThumbPlaceholderColor);
        return CreateImageFromBitmap(bmp.Get(), true, {});
    } catch (const std::exception&) {
        // The request is then posted with a null Result, so receivers must be ready for one.
        return {};
    }
}

}  // namespace

bool IsThumbnailFile(const UnicodeString& fileName)
{
    // A yes only means that loading is tried; MakeRequestPicture turns to the file icon when no
    // picture comes of it.
    return IndexOfFileExt(fileName, ImageFileExts) >= 0 || IsVideoFile(fileName) ||
           IsAudioFile(fileName);
}

// Scales the nearest suitable mip level to the box and converts the colours last, when few pixels
// are left. Small images are enlarged: 50 x 40 in a 100 x 100 box gives 100 x 80. Null when the
// stretch fails; the caller keeps its reference to image.
TRef<TImage> MakeThumbnail(TImage* image, TSize box)
{
    KOV_ASSERT(image);
    TBitmapStore* store = image->Store();
    const TSize imageSize{image->Params.Width, image->Params.Height};
    const TSize size = FitThumbSize(imageSize, box);
    const int32_t level = CalcMipLevel(imageSize, size.Width, size.Height);
    TRef<TColorTransform> transform;
    if (!ColorManagementOff.load())
        transform = CreateColorTransform(store->ColorProfile.Get(), nullptr);
    const bool alpha = image->Params.PixelFormat && image->Params.PixelFormat->HasAlpha;
    TPixelFormat* format = alpha ? A8r8g8b8 : R8G8B8;
    const TBitmapClass sysClass = BitmapClassOf<TSysBitmap>();
    TRef<TSysBitmap> result;
    // The level is first looked at without asking for a format or class. If it already has the
    // wanted size it is only converted; otherwise it is fetched again in the target format and
    // stretched.
    TBitmap* own = store->GetMipBitmap(level, nullptr, nullptr);
    if (ImageFitsBox(own->Size(), size)) {
        result = TRef<TSysBitmap>::Adopt(static_cast<TSysBitmap*>(
            ConvertBitmap(own, format, sysClass, {}).Detach()));
    } else {
        TBitmap* source = store->GetMipBitmap(level, format, sysClass);
        result = CreateSysBitmapOfSize(size, format);
        if (!StretchBitmapBilinear(result.Get(), source))
            return {};
    }
    if (transform)
        transform->Transform(result.Get());
    return CreateImageFromBitmap(result.Get(), true, image->Params.FileName);
}

// Folder pictures

namespace {

// The size of a folder picture's parts: the back and the front of the folder graphic.
constexpr int32_t kFolderPictureSide = 200;
// The photos laid into a folder picture are chosen among the first few that load.
constexpr int32_t kFolderPhotosLoaded = 3;
// What counts as a photo of a folder.
constexpr std::u16string_view kFolderPhotoExts = u"jpg jpeg png bmp gif";

// The folder graphic, drawn when the first folder picture is made and kept until the
// module's end. Read-only: every folder picture wraps the bitmaps in images of its own, whose
// levels go with them.
struct TFolderPictures {
    TSysBitmap* Back = nullptr;
    TSysBitmap* Front = nullptr;
};
TFolderPictures FolderPictures;
// The flag stays set after FinishThreadImageLoaderModule has freed the bitmaps, so they are not
// drawn again: FolderGraphic then gives null pointers and MakeFolderThumbnail null.
std::once_flag FolderPicturesDrawn;

// Premultiplied pixel of colour c (0xRRGGBB) at opacity a.
TFColorA FolderPixel(uint32_t c, uint32_t a)
{
    // The low byte of c goes first, so the order is blue, green, red, alpha. 0xF0C050 at opacity
    // 235 gives 73, 176, 221, 235.
    return {uint8_t((c & 0xFF) * a / 255), uint8_t((c >> 8 & 0xFF) * a / 255),
            uint8_t((c >> 16 & 0xFF) * a / 255), uint8_t(a)};
}

// Fills the rounded rectangle (l, t, r, b) with c at opacity a, shaded darker downwards.
void FillFolderShape(TSysBitmap* bmp, int32_t l, int32_t t, int32_t r, int32_t b, uint32_t c,
                     uint32_t a)
{
    constexpr int32_t radius = 8;
    for (int32_t y = t; y < b; ++y) {
        TFColorA* row = bmp->Row32(y);
        // Shade runs from 255 in the top row to just above 215 at the bottom; for a height of 144
        // the last row has 255 - 39 = 216.
        const uint32_t shade = 255 - uint32_t(40 * (y - t) / std::max(b - t, 1));
        const uint32_t rc = (((c >> 16 & 0xFF) * shade / 255) << 16) |
                            (((c >> 8 & 0xFF) * shade / 255) << 8) | ((c & 0xFF) * shade / 255);
        for (int32_t x = l; x < r; ++x) {
            // dx and dy are the distances into a corner's square and 0 elsewhere, so only corners
            // can fail the circle test. The outermost corner pixel has 7 and 7, and 98 > 64 leaves
            // it out; along a straight side 49 passes.
            const int32_t dx = std::max({l + radius - x - 1, x - (r - radius), 0});
            const int32_t dy = std::max({t + radius - y - 1, y - (b - radius), 0});
            if (dx * dx + dy * dy > radius * radius)
                continue;
            row[x] = FolderPixel(rc, a);
        }
    }
}

const TFolderPictures& FolderGraphic()
{
    // Several workers may want their first folder picture at once; one draws while the others
    // wait. The pointers are set only after both bitmaps are done, so a failure leaves both null
    // and the next call tries again.
    std::call_once(FolderPicturesDrawn, [] {
        TUnlistedObjects unlisted;  // kept for the run, not the caller's
        TRef<TSysBitmap> back = CreateSysBitmap(kFolderPictureSide, kFolderPictureSide, A8r8g8b8);
        FillFolderShape(back.Get(), 8, 20, 90, 60, 0xC8962D, 255);   // the tab
        FillFolderShape(back.Get(), 8, 36, 192, 180, 0xC8962D, 255);  // the back wall
        TRef<TSysBitmap> front =
            CreateSysBitmap(kFolderPictureSide, kFolderPictureSide, A8r8g8b8);
        FillFolderShape(front.Get(), 8, 96, 192, 184, 0xF0C050, 235);  // the front flap
        FolderPictures.Back = back.Detach();
        FolderPictures.Front = front.Detach();
    });
    return FolderPictures;
}

TRef<TImage> ThumbServiceIcon(const UnicodeString& location, int32_t side)
{
    return GetIconImage(location, true, side, side);
}

TRef<TImage> ThumbServiceFileIcon(const UnicodeString& path, int32_t side)
{
    return GetFileIconWithFallback(path, side, side);
}

}  // namespace

// Until this has run, icon requests and files without a thumbnail end as grey placeholders.
void InitThreadImageLoaderModule()
{
    ThumbIconHooks.IconImage = &ThumbServiceIcon;
    ThumbIconHooks.FileIcon = &ThumbServiceFileIcon;
}

// Call it once all pools are gone, since workers read the hooks and the folder graphic without a
// lock.
void FinishThreadImageLoaderModule()
{
    ThumbIconHooks = {};
    Free(FolderPictures.Back);
    Free(FolderPictures.Front);
    FolderPictures.Back = FolderPictures.Front = nullptr;
}

namespace {

// The area of the photo's fit into 100 x 100: folder pictures show the largest photos.
int64_t FolderPhotoArea(const TImage* image)
{
    // Shape decides here, not pixel count: 4000 x 3000 fits as 100 x 75 = 7500, 4000 x 1000 as 100
    // x 25 = 2500, and a tiny square as 10000.
    const TSize fit = FitThumbSize({image->Params.Width, image->Params.Height}, {100, 100});
    return int64_t(fit.Width) * fit.Height;
}

// Turns bitmap into the display's colours as MakeThumbnail does.
void TransformThumbColors(TImage* image, TSysBitmap* bitmap)
{
    if (ColorManagementOff.load())
        return;
    if (TRef<TColorTransform> t = CreateColorTransform(image->Store()->ColorProfile.Get(), nullptr))
        t->Transform(bitmap);
}

// The mip level of image for box in premultiplied A8r8g8b8, inside a transparent margin that
// lets the edge of a tilted drawing fade out.
TRef<TImage> MakeFramedThumbnail(TImage* image, TSize box)
{
    // The level is used at its own size, with no stretch; DrawImageOnto does the exact scaling
    // while it tilts.
    const int32_t level = CalcMipLevel({image->Params.Width, image->Params.Height},
                                       std::max(box.Width, 1), std::max(box.Height, 1));
    auto* source = static_cast<TSysBitmap*>(
        image->Store()->GetMipBitmap(level, A8r8g8b8, BitmapClassOf<TSysBitmap>()));
    TRef<TSysBitmap> framed =
        CreateSysBitmap(source->Width() + 4, source->Height() + 4, A8r8g8b8);
    // Copying to (1, 1) in a bitmap 4 larger leaves one free pixel at the left and top and three
    // at the right and bottom.
    framed->CopyRect({1, 1, 1 + source->Width(), 1 + source->Height()}, source, {0, 0}, 0);
    TransformThumbColors(image, framed.Get());
    return CreateImageFromBitmap(framed.Get(), true, image->Params.FileName);
}

// Draws image fitted and centred into rect of canvas, along the two axes.
void DrawImageOnto(TSysBitmap* canvas, TImage* image, const TRect& rect, TVec2F axisX,
                   TVec2F axisY)
{
    const TSize imageSize{image->Params.Width, image->Params.Height};
    const TSize rectSize{rect.Right - rect.Left, rect.Bottom - rect.Top};
    const TSize fitted = FitThumbSize(imageSize, rectSize);
    const int32_t level = CalcMipLevel(imageSize, fitted.Width, fitted.Height);
    auto* source = static_cast<TSysBitmap*>(
        image->Store()->GetMipBitmap(level, A8r8g8b8, BitmapClassOf<TSysBitmap>()));
    // g brings the level down to the fitted size, taking the smaller ratio so neither side
    // overshoots: a 500 x 375 level fitted to 200 x 150 gives 0.4. Both axes are multiplied by it.
    const float g = std::min(float(fitted.Width) / float(source->Width()),
                             float(fitted.Height) / float(source->Height()));
    // Centring is worked out for the untilted picture; the axes then lead away from this corner,
    // so a tilted one can reach beyond rect.
    const TPointF origin = MakePointF(float(rect.Left) + float(rectSize.Width - fitted.Width) / 2,
                                      float(rect.Top) + float(rectSize.Height - fitted.Height) / 2);
    TAffineQuad quad;
    // Axes that give no usable quad leave the canvas as it was.
    if (!InitAffineQuad(quad, source->Width(), source->Height(), origin,
                        MakeVec2F(axisX.X * g, axisX.Y * g), MakeVec2F(axisY.X * g, axisY.Y * g)))
        return;
    DrawAffine32(quad, canvas, source, {0, 0, canvas->Width(), canvas->Height()}, 255);
}

// The folder graphic with up to two of the folder's photos laid in, tilted; null without
// the graphic.
TRef<TImage> MakeFolderThumbnail(const UnicodeString& folder, TSize box)
{
    const TFolderPictures& graphic = FolderGraphic();
    if (!graphic.Back || !graphic.Front)
        return {};
    // The first photos of the folder that load, in listing order.
    std::vector<TRef<TImage>> photos;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& entry, bool& stop) {
            if (entry.IsFolder || IndexOfFileExt(entry.Name, kFolderPhotoExts) < 0)
                return false;
            try {
                if (TRef<TImage> image = LoadImageFromFile(ConcatPath(folder, entry.Name)))
                    photos.push_back(std::move(image));
            } catch (const std::exception&) {
                // A photo that does not load is passed over.
            }
            // Only photos that loaded are counted, so broken files do not use up the three places
            // and the listing goes on past them.
            stop = int32_t(photos.size()) >= kFolderPhotosLoaded;
            return true;
        });
    } catch (const EFolderError&) {
        // An unreadable folder shows the folder graphic alone.
    }
    // The stable sort keeps listing order between photos of equal area, so the same listing gives
    // the same picture.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const TRef<TImage>& a, const TRef<TImage>& b) {
                         return FolderPhotoArea(a.Get()) > FolderPhotoArea(b.Get());
                     });
    TRef<TImage> back = CreateImageFromBitmap(graphic.Back, false, u"FolderBack");
    // The square graphic takes the box's smaller side: a 120 x 90 box gives a 90 x 90 picture.
    const TSize size = FitThumbSize({back->Params.Width, back->Params.Height}, box);
    TRef<TImage> backThumb = MakeThumbnail(back.Get(), size);
    if (!backThumb)
        return {};
    // The canvas is 32-bit because photos and flap are drawn onto it with DrawAffine32.
    TRef<TSysBitmap> canvas = TRef<TSysBitmap>::Adopt(static_cast<TSysBitmap*>(
        ConvertBitmap(backThumb->GetBitmap(), A8r8g8b8, BitmapClassOf<TSysBitmap>(), {})
            .Detach()));
    const TSize inner{int32_t(0.8 * size.Width), int32_t(0.8 * size.Height)};
    const double pi = 3.14159265358979323846;
    // These are the directions of a photo's top edge, sloping by 10 and 20 degrees; the second is
    // also narrowed to three quarters. The other axis stays (0, 1), so the sides remain upright
    // and the photo is slanted rather than turned.
    const TVec2F tilts[2] = {
        MakeVec2F(float(std::cos(10 * pi / 180)), float(std::sin(10 * pi / 180))),
        MakeVec2F(float(0.75 * std::cos(20 * pi / 180)), float(std::sin(20 * pi / 180))),
    };
    // The larger photo is drawn first, so the second lies over it.
    for (size_t i = 0; i < std::min<size_t>(photos.size(), 2); ++i) {
        try {
            TRef<TImage> framed = MakeFramedThumbnail(photos[i].Get(), inner);
            DrawImageOnto(canvas.Get(), framed.Get(), {0, 0, inner.Width, inner.Height}, tilts[i],
                          MakeVec2F(0, 1));
        } catch (const std::exception&) {
            // A photo whose pixels cannot be decoded is left out of the picture.
        }
    }
    // The flap comes last to cover the lower part of the photos. If it cannot be made, the picture
    // is returned without it.
    TRef<TImage> frontImage = CreateImageFromBitmap(graphic.Front, false, u"FolderFront");
    if (TRef<TImage> front = MakeThumbnail(frontImage.Get(), size))
        DrawImageOnto(canvas.Get(), front.Get(), {0, 0, front->Params.Width, front->Params.Height},
                      MakeVec2F(1, 0), MakeVec2F(0, 1));
    return CreateImageFromBitmap(canvas.Get(), true, folder);
}

}  // namespace

// TThreadImageLoader

TThreadImageLoader::TThreadImageLoader(const TImageResultMethod& callback, int32_t postId,
                                       int64_t spacingMs)
    : FCallback(callback), FPostId(postId), FSpacingMs(std::max<int64_t>(spacingMs, 0))
{
}

// Frees a request that the worker never took. The monitor is not entered here, so the worker must
// have ended before.
void TThreadImageLoader::Dispose()
{
    Free(FWaiting);
    FWaiting = nullptr;
    TAppPostMonitor::Dispose();
}

// There is one slot: a request still waiting in it is overwritten, key included, and gets no
// result. The pool therefore calls this only after IsIdle has said yes.
bool TThreadImageLoader::StartTask(const UnicodeString& key, const UnicodeString& path,
                                   TSize size, uint8_t kind)
{
    Enter();
    if (!FWaiting)
        FWaiting = new TThreadImageData;
    FWaiting->Key = key;
    FWaiting->Path = path;
    FWaiting->Size = size;
    FWaiting->Kind = kind;
    Leave();  // wakes the worker
    return true;
}

// Idle means the slot is empty, not that the worker rests. A loader busy with one picture can take
// one more, so it moves on without a pause. Only StartTask fills the slot, so a yes stays true
// until the same thread calls it.
bool TThreadImageLoader::IsIdle()
{
    Enter();
    const bool idle = FWaiting == nullptr;
    Leave();
    return idle;
}

void TThreadImageLoader::HandleMessage(int32_t code, TRefObject*& item)
{
    auto* request = dynamic_cast<TThreadImageData*>(item);
    if (!request || !FCallback)
        return;
    // The callback gets the pointer by reference and may keep the request by clearing it; writing
    // it back to item tells the caller what is left to release.
    FCallback(code, request);
    item = request;
}

namespace {

// The picture of one request, made on the worker; null when nothing gave one.
void MakeRequestPicture(TThreadImageData& request)
{
    // Icons are square, so the smaller side is used to stay within the requested size.
    const int32_t side = std::min(request.Size.Width, request.Size.Height);
    if (request.Kind == ikIcon) {
        if (ThumbIconHooks.IconImage)
            request.Result = ThumbIconHooks.IconImage(request.Path, side);
        return;
    }
    // Folders end here even with a null result, which Execute turns into the placeholder; the file
    // icon is not tried for them.
    if (IsRootPath(request.Path) || DirectoryExists(request.Path)) {
        request.Result = MakeFolderThumbnail(request.Path, request.Size);
        return;
    }
    if (IsThumbnailFile(request.Path)) {
        try {
            if (TRef<TImage> image = LoadImageFromFile(request.Path)) {
                // Set before the thumbnail is made, hence the reset in the handler: a file icon
                // must not go out with the size of a photo that failed.
                request.ImageSize = {image->Params.Width, image->Params.Height};
                request.Result = MakeThumbnail(image.Get(), request.Size);
            }
        } catch (const std::exception&) {
            // A picture that cannot be decoded shows the file's icon instead.
            request.ImageSize = {};
            request.Result.Reset();
        }
        if (request.Result)
            return;
    }
    if (ThumbIconHooks.FileIcon)
        request.Result = ThumbIconHooks.FileIcon(request.Path, side);
}

}  // namespace

void TThreadImageLoader::Execute()
{
    bool posted = false;
    int64_t lastPost = 0;
    for (;;) {
        Enter();
        while (!Terminated() && !FWaiting)
            Wait();
        // Emptying the slot under the monitor makes the loader idle again at once, so the next
        // request can be handed over while this one is being made.
        TRef<TThreadImageData> request = TRef<TThreadImageData>::Adopt(FWaiting);
        FWaiting = nullptr;
        Leave();
        if (Terminated())
            return;
        // An exception must not leave the thread function, as that would end the program; the
        // request gets a placeholder instead and the worker carries on.
        try {
            MakeRequestPicture(*request);
        } catch (const std::exception&) {
            request->Result.Reset();
        }
        if (!request->Result)
            request->Result = MakeThumbPlaceholder(request->Size);
        // Spaced from the previous result; a new request handed over meanwhile waits.
        Enter();
        // With a spacing of 50 ms and the last post at 1000, a picture ready at 1020 waits 30 ms
        // and one ready at 1060 goes at once. The rest is worked out anew each round because
        // StartTask can wake the wait early. lastPost is local, so each loader keeps its own
        // spacing.
        while (posted && !Terminated()) {
            const int64_t rest = lastPost + FSpacingMs - GetTickMs64();
            if (rest <= 0)
                break;
            WaitMs(uint32_t(rest));
        }
        Leave();
        // A picture finished just before the stop is dropped, not posted.
        if (Terminated())
            return;
        Box()->Post(FPostId, request.Detach());
        posted = true;
        lastPost = GetTickMs64();
    }
}

// TImageTaskPool

struct TImageTaskPool::TQueue {
    std::list<TRef<TThreadImageData>> Items;  // front first
    // List iterators stay valid while other items come and go and when splice moves their own, so
    // Index needs no update on a move. Each item has exactly one entry here, under its Key.
    std::unordered_map<UnicodeString, std::list<TRef<TThreadImageData>>::iterator> Index;
};

TImageTaskPool::TImageTaskPool() : FQueue(std::make_unique<TQueue>()) {}

// Defined here because TQueue is complete only in this file, which unique_ptr needs to delete it.
TImageTaskPool::~TImageTaskPool() = default;

void TImageTaskPool::Dispose()
{
    Clear();
    TRefObject::Dispose();
}

void TImageTaskPool::SetPaused(bool paused)
{
    // Only the flag is kept here; this class goes on queueing while paused, and TImageTaskPoolEx
    // acts on it.
    FPaused = paused;
}

// Keeps at most one waiting request per key: a known key gets the new path, size and kind and
// keeps its place unless urgent. True means a new entry was made. Urgent requests go to the very
// front, so the latest comes first: urgent A, then urgent B, gives B, A. A request already with a
// loader is no longer known here, so its key can be queued again.
bool TImageTaskPool::AddTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                             uint8_t kind, bool urgent)
{
    TQueue& q = *FQueue;
    if (auto found = q.Index.find(key); found != q.Index.end()) {
        TThreadImageData& request = **found->second;
        request.Path = path;
        request.Size = size;
        request.Kind = kind;
        if (urgent)
            q.Items.splice(q.Items.begin(), q.Items, found->second);
        return false;
    }
    auto request = New<TThreadImageData>();
    request->Key = key;
    request->Path = path;
    request->Size = size;
    request->Kind = kind;
    auto at = q.Items.insert(urgent ? q.Items.begin() : q.Items.end(), std::move(request));
    q.Index.emplace(key, at);
    return true;
}

// Only a waiting request can be withdrawn; once handed to a loader it still delivers its result.
bool TImageTaskPool::RemoveTask(const UnicodeString& key)
{
    TQueue& q = *FQueue;
    auto found = q.Index.find(key);
    if (found == q.Index.end())
        return false;
    // The list item goes first, because its iterator is read from the index entry erased next.
    q.Items.erase(found->second);
    q.Index.erase(found);
    return true;
}

void TImageTaskPool::Clear()
{
    FQueue->Index.clear();
    FQueue->Items.clear();
}

int32_t TImageTaskPool::QueueLength() const
{
    return int32_t(FQueue->Items.size());
}

TThreadImageData* TImageTaskPool::Front() const
{
    // Borrowed: the pointer holds only while the request stays in the queue.
    return FQueue->Items.empty() ? nullptr : FQueue->Items.front().Get();
}

TRef<TThreadImageData> TImageTaskPool::TakeFront()
{
    TQueue& q = *FQueue;
    if (q.Items.empty())
        return {};
    TRef<TThreadImageData> request = std::move(q.Items.front());
    q.Items.pop_front();
    // The key is read from the request just moved out, as its list node no longer exists.
    q.Index.erase(request->Key);
    return request;
}

// TImageTaskPoolEx

struct TImageTaskPoolEx::TState {
    TImageResultMethod Callback;
    std::vector<TThreadImageLoader*> Loaders;  // owned
    // One path can hold several pictures, one for each size asked for. They stay until Dispose.
    std::unordered_map<UnicodeString, std::vector<TRef<TImage>>> IconCache;
    bool Dispatching = false;
};

TImageTaskPoolEx::TImageTaskPoolEx(const TImageResultMethod& callback, int32_t workerCount,
                                   int64_t resultSpacingMs)
    : FState(std::make_unique<TState>())
{
    FState->Callback = callback;
    // At least one worker is made, since requests would otherwise never leave the queue. The
    // loaders call back into this object, so Dispose has to stop them before it goes.
    for (int32_t i = 0; i < std::max(workerCount, 1); ++i) {
        auto* loader = new TThreadImageLoader(
            TImageResultMethod(this, &TImageTaskPoolEx::HandleResult), 0, resultSpacingMs);
        FState->Loaders.push_back(loader);
        loader->Start();
    }
}

TImageTaskPoolEx::~TImageTaskPoolEx() = default;

void TImageTaskPoolEx::Dispose()
{
    // Closing the boxes first: no result reaches this pool once it is going.
    for (TThreadImageLoader* loader : FState->Loaders)
        loader->Terminate();
    // All loaders have been told to end by now, so they wind down together rather than one after
    // another.
    for (TThreadImageLoader* loader : FState->Loaders)
        StopAndFreeMonitor(loader);
    FState->Loaders.clear();
    FState->IconCache.clear();
    TImageTaskPool::Dispose();
}

int32_t TImageTaskPoolEx::WorkerCount() const
{
    return int32_t(FState->Loaders.size());
}

void TImageTaskPoolEx::SetPaused(bool paused)
{
    TImageTaskPool::SetPaused(paused);
    // Requests may have piled up during the pause, and without this call they would sit until the
    // next AddTask or result.
    if (!paused)
        Dispatch();
}

bool TImageTaskPoolEx::AddTask(const UnicodeString& key, const UnicodeString& path, TSize size,
                               uint8_t kind, bool urgent)
{
    const bool made = TImageTaskPool::AddTask(key, path, size, kind, urgent);
    // A cached icon can reach the callback in here, before AddTask returns, so callers must have
    // their own state ready first.
    if (!Paused())
        Dispatch();
    return made;
}

TImage* TImageTaskPoolEx::GetCachedIcon(const UnicodeString& path, TSize size) const
{
    auto found = FState->IconCache.find(path);
    if (found == FState->IconCache.end())
        return nullptr;
    // One matching side is enough because a fitted picture may touch the box in one direction
    // only: a 32 x 24 picture answers a request for 32 x 32.
    for (const TRef<TImage>& image : found->second)
        if (image->Params.Width == size.Width || image->Params.Height == size.Height)
            return image.Get();
    return nullptr;
}

// Hands out requests strictly from the front until the queue is empty, no loader is idle or the
// pool is paused. True when at least one left the queue.
bool TImageTaskPoolEx::Dispatch()
{
    // A callback that queues or removes requests re-enters here: the loop below sees them.
    if (FState->Dispatching)
        return false;
    FState->Dispatching = true;
    // Keeps the pool alive to the end of the loop even if a callback drops the last outside
    // reference.
    TRef<TImageTaskPoolEx> self = TRef<TImageTaskPoolEx>::Share(this);
    bool handed = false;
    try {
        while (!Paused()) {
            TThreadImageData* front = Front();
            if (!front)
                break;
            // A cached icon needs no loader, so it is delivered at once even when all of them are
            // taken.
            if (front->Kind == ikIcon) {
                if (TImage* cached = GetCachedIcon(front->Path, front->Size)) {
                    TRef<TThreadImageData> request = TakeFront();
                    request->Result = TRef<TImage>::Share(cached);
                    Deliver(0, request.Detach());
                    handed = true;
                    continue;
                }
            }
            auto idle = std::find_if(FState->Loaders.begin(), FState->Loaders.end(),
                                     [](TThreadImageLoader* l) { return l->IsIdle(); });
            // The front request has only been looked at, so it keeps its place until HandleResult
            // dispatches again.
            if (idle == FState->Loaders.end())
                break;
            // StartTask copies the fields into the loader's own request; the queue's object is
            // released at the end of this round.
            TRef<TThreadImageData> request = TakeFront();
            (*idle)->StartTask(request->Key, request->Path, request->Size, request->Kind);
            handed = true;
        }
    } catch (...) {
        // Left set, the flag would make every later Dispatch return at once and the queue would
        // stand still.
        FState->Dispatching = false;
        throw;
    }
    FState->Dispatching = false;
    return handed;
}

// Takes over request: a callback that keeps it clears the pointer, otherwise it is freed here.
void TImageTaskPoolEx::Deliver(int32_t postId, TThreadImageData* request)
{
    if (FState->Callback)
        FState->Callback(postId, request);
    Free(request);
}

void TImageTaskPoolEx::HandleResult(int32_t postId, TThreadImageData*& request)
{
    TRef<TImageTaskPoolEx> self = TRef<TImageTaskPoolEx>::Share(this);  // the callback may free us
    // Cached before the callback runs, which may take the request away. The lookup avoids a second
    // copy when two loaders made the same icon at the same time.
    if (request->Kind == ikIcon && request->Result &&
        !GetCachedIcon(request->Path, request->Size))
        FState->IconCache[request->Path].push_back(request->Result);
    if (FState->Callback)
        FState->Callback(postId, request);
    // Each result is a chance to refill free slots; this is how the queue drains without further
    // AddTask calls.
    if (!Paused())
        Dispatch();
}

TRef<TImageTaskPoolEx> CreateImageTaskPool(const TImageResultMethod& callback,
                                           int32_t workerCount, int64_t resultSpacingMs)
{
    return New<TImageTaskPoolEx>(callback, workerCount, resultSpacingMs);
}

}  // namespace kov
