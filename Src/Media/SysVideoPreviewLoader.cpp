// SysVideoPreviewLoader - video files as images through one preview frame.
#include "SysVideoPreviewLoader.h"
#include "MediaBackEnd.h"
#include "SysBilinearUtils.h"
#include "SysBitmap.h"
#include "SysBitmapUtils.h"
#include "SysFloatConvert.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxLists.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include <algorithm>
#include <cstdlib>
#include <span>

namespace kov {

namespace {

// The frame is taken at half the length, but never later than this: previews of long files
// must not seek far.
constexpr double kPreviewLatestMs = 10000;

// The extensions of the video files shown through a preview frame.
constexpr const char16_t* kPreviewVideoExtensions[] = {
    u"avi", u"mpg", u"mpeg", u"mpe", u"mp2", u"mov", u"mp4", u"m4v",
    u"mkv", u"divx", u"xvid", u"3gp", u"wmv", u"flv", u"rm", u"ram",
    u"rmvb", u"mts", u"m2ts", u"m2v", u"m2t", u"f4v", u"webm", u"ts",
};

// The video's pictures fit the bitmaps: its frame and its shown size.
bool PreviewSizeFits(const TVideoParams& params)
{
    // CheckBitmapSize reports a bad size by throwing EBitmapError; turning that into false lets
    // the loader hand the stream back instead of failing. Both sizes are tested because a frame
    // that fits can still be widened past the limit by its aspect.
    try {
        CheckBitmapSize(params.Width, params.Height, 32);
        const TSize shown = DisplaySize(params, false);
        CheckBitmapSize(shown.Width, shown.Height, 32);
        return true;
    } catch (const EBitmapError&) {
        return false;
    }
}

}  // namespace

// TDirectYUVImage

TDirectYUVImage::TDirectYUVImage(const TVideoParams& params)
    : TYUVImage(params.Width, params.Height),
      Params(params),
      Rotation(NormalizeRotation(params)),
      DisplaySize(kov::DisplaySize(params, false)),
      RgbFrame(params.HasAlpha)
{
    // A frame with alpha is held as one packed 32-bit picture in plane 0, and planes 1 and 2 stay
    // empty. Code that reads the planes must therefore test RgbFrame first, as YuvFrameToBitmap
    // does.
    if (RgbFrame) {
        FPlanes[0] = CreateDirectSysBitmap(Width, Height, A8R8G8B8);
        DirectPlane = PackedPlane = true;
        return;
    }
    FPlanes[0] = CreateDirectSysBitmap(Width, Height, A8);
    // The chroma planes have half the size, rounded up, so that an odd last column or row still
    // has a sample: a width of 5 gives 3 chroma columns, and pixel 4 reads column 2.
    FPlanes[1] = CreateDirectSysBitmap((Width + 1) / 2, (Height + 1) / 2, A8);
    FPlanes[2] = CreateDirectSysBitmap((Width + 1) / 2, (Height + 1) / 2, A8);
}

void TDirectYUVImage::Dispose()
{
    for (TRef<TSysBitmap>& p : FPlanes)
        p = nullptr;
    TYUVImage::Dispose();
}

// Kinds outside 0 to 2 fall back to plane 0. The pointer is borrowed from FPlanes and stays valid
// until Dispose.
TBitmap* TDirectYUVImage::LockPlane(int32_t kind)
{
    return FPlanes[kind < 0 || kind > 2 ? 0 : kind].Get();
}

// Locking takes nothing, so there is nothing to undo here; the answer just tells whether plane is
// the one LockPlane gives for this kind. Null gives false.
bool TDirectYUVImage::UnlockPlane(int32_t kind, TBitmap* plane)
{
    return plane && plane == LockPlane(kind);
}

// Geometry

int32_t NormalizeRotation(const TVideoParams& params)
{
    // Widened to 64 bits first, because the absolute value of INT32_MIN does not fit in 32. The
    // sign is dropped and full turns are removed: 450 gives 90, and so does -90.
    return int32_t(std::llabs(int64_t(params.Rotation)) % 360);
}

// The height is kept and the width is derived from it: a 720x576 frame gives 768x576 for kind 1
// and 1024x576 for kind 2. Other kinds keep the stored width.
TSize DisplaySize(const TVideoParams& params, bool applyRotation)
{
    int64_t w = params.Width;
    const int64_t h = params.Height;
    if (params.AspectKind == 1)
        w = h * 4 / 3;
    else if (params.AspectKind == 2)
        w = h * 16 / 9;
    // Sizes beyond 32 bits are refused by the bitmaps anyway: keep them large, not wrapped.
    TSize s{int32_t(std::min<int64_t>(w, INT32_MAX)), int32_t(h)};
    const int32_t r = NormalizeRotation(params);
    if (applyRotation && (r == 90 || r == 270))
        std::swap(s.Width, s.Height);
    return s;
}

// Converts to RGB first, then stretches to the shown shape, then maps the colours. The result is
// not yet turned; LoadLevel does that. The frame itself is left unchanged, so it can be converted
// again.
TRef<TDirectBitmap> YuvFrameToBitmap(const TDirectYUVImage* frame, bool bt2020)
{
    KOV_ASSERT(frame);
    const int32_t w = frame->Width, h = frame->Height;
    TRef<TDirectBitmap> b = New<TDirectBitmap>(w, h, A8R8G8B8);
    if (frame->RgbFrame) {
        b->CopyFrom(frame->Plane(0));
    } else {
        const SysFloatConvert::TYUVPixelConverter* conv =
            SysFloatConvert::GetYUVConverter(bt2020 ? 2 : 1);
        // Each row is packed as Y, U, V, 255 into the bitmap's own memory and then converted in
        // place. A chroma sample serves a block of 2x2 pixels without smoothing: rows 4 and 5 both
        // read chroma row 2.
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* py = frame->Plane(0)->ScanLine(y);
            const uint8_t* pu = frame->Plane(1)->ScanLine(y / 2);
            const uint8_t* pv = frame->Plane(2)->ScanLine(y / 2);
            uint8_t* d = b->Row(y);
            for (int32_t x = 0; x < w; ++x) {
                d[4 * x] = py[x];
                d[4 * x + 1] = pu[x / 2];
                d[4 * x + 2] = pv[x / 2];
                d[4 * x + 3] = 255;
            }
            conv->BackwardRow32(std::span<uint8_t>(d, size_t(w) * 4), 0, w);
        }
    }
    const TSize shown = frame->DisplaySize;
    if (shown.Width != w || shown.Height != h) {
        TRef<TDirectBitmap> stretched = New<TDirectBitmap>(shown.Width, shown.Height, A8R8G8B8);
        TBitmapParams dest, source;
        GetDirectBitmapParams(dest, stretched.Get());
        GetDirectBitmapParams(source, b.Get());
        StretchBilinear32(dest, source);
        b = std::move(stretched);
    }
    if (bt2020) {
        // The BT.2020 primaries with a plain 2.4 gamma, as a display shows such video.
        TRef<TColorTransform> t = CreateColorTransform(BT2020G24Profile, SRGBProfile);
        // Without a transform the picture keeps its colours as converted. The view works on b's
        // own pixels, so b is changed directly.
        if (t) {
            TRef<TSysBitmap> view = New<TSysDirectWrapper>(b.Get(), false);
            t->Transform(view.Get());
        }
    }
    return b;
}

// TVideoPreviewImage

TVideoPreviewImage::TVideoPreviewImage(const UnicodeString& name, TVideoSource* source,
                                       const TLoadCallback& callback)
    : TSysBitmapStore(name, DisplaySize(source->Params, true), A8R8G8B8, callback),
      FSource(TRef<TVideoSource>::Share(source)),
      FBt2020(source->Params.WideGamut == 1)
{
}

void TVideoPreviewImage::Dispose()
{
    FSource = nullptr;
    FFrame = nullptr;
    TSysBitmapStore::Dispose();
}

// Reads the frame at most once. The source is moved out of FSource, so the store's hold on it ends
// with this call, whether or not reading succeeds; later calls return at once because FFrame is
// set.
void TVideoPreviewImage::GrabFrame()
{
    if (FFrame || !FSource)
        return;
    TRef<TVideoSource> source = std::move(FSource);
    // Made before the read, so that a failed read still leaves a frame of the right size to show.
    FFrame = New<TDirectYUVImage>(source->Params);
    // An 8-second file is read at 4000 ms, a 60-second one at 10000 ms instead of 30000.
    const double t = std::min(GetParamsDurationMs(source->Params) / 2, kPreviewLatestMs);
    try {
        TVideoFrameInfo info;
        if (source->GetFrameAtTime(t, info))
            source->ReadYUV(FFrame.Get());
    } catch (const TCommonException&) {
        // A damaged file shows the empty frame, like a frame that cannot be reached.
    }
}

void TVideoPreviewImage::LoadLevel(TLevelRecord& rec, int32_t level)
{
    rec.Bitmap = nullptr;
    // Just level 0 is produced; for other levels the record is left with no bitmap.
    if (level != 0)
        return;
    GrabFrame();
    if (!FFrame)
        return;
    // A fresh bitmap on each load, made from the kept frame. That is why the cases below may turn
    // it in place or give it up to the hook.
    TRef<TDirectBitmap> b = YuvFrameToBitmap(FFrame.Get(), FBt2020);
    const TFilmStripFunc hook = MediaBackEnd().FilmStrip;
    TRef<TSysBitmap> result;
    switch (FFrame->Rotation) {
    case 90:
    case 270: {
        // The borders go on before the turn, so they run along the top and bottom of what is
        // shown.
        TRef<TSysBitmap> framed;
        if (hook)
            framed = hook(b.Get(), false);
        else
            framed = New<TSysDirectWrapper>(b.Get(), true);
        // Width and height change places, matching the size the constructor gave the store: a
        // 1024x576 picture becomes 576x1024.
        result = CreateDirectSysBitmap(framed->Height(), framed->Width(), A8R8G8B8);
        if (FFrame->Rotation == 90)
            Rotate90CW32(framed.Get(), result.Get());
        else
            Rotate90CCW32(framed.Get(), result.Get());
        break;
    }
    // A half turn keeps the size, so it is done in place through a view of b. It comes before the
    // borders, so the strip itself is not turned upside down.
    case 180: {
        TRef<TSysBitmap> view = New<TSysDirectWrapper>(b.Get(), true);
        Rotate180In32(view.Get());
        if (hook)
            result = hook(b.Get(), true);
        else
            result = std::move(view);
        break;
    }
    // Also takes angles that are not quarter turns, such as 45; these are shown unturned.
    default:
        if (hook)
            result = hook(b.Get(), true);
        else
            result = New<TSysDirectWrapper>(b.Get(), true);
        break;
    }
    // The record is filled in last, so an exception on the way leaves it without a bitmap and not
    // marked as made by this call.
    rec.Bitmap = std::move(result);
    rec.Made = true;
    rec.Level = 0;
}

// The loader

TRef<TBitmapStore> LoadVideoPreviewStore(TStream* stream, const UnicodeString& name,
                                         bool ownsStream, const TLoadCallback& callback)
{
    if (!stream)
        return nullptr;
    // Remembered because opening the source may move the stream, and a refusal must leave it where
    // the next loader expects it.
    const int64_t start = stream->GetPosition();
    // The stream stays the caller's until the store exists: when no hook takes it, the next
    // loader gets it back where it was.
    TRef<TVideoSource> source = OpenVideoSource(stream, false, name, TVideoExtParams());
    if (!source || !PreviewSizeFits(source->Params)) {
        // The source is let go before the stream is moved back, so the position is set after its
        // last use of the stream.
        source = nullptr;
        stream->SetPosition(start);
        return nullptr;
    }
    TRef<TVideoPreviewImage> store = New<TVideoPreviewImage>(name, source.Get(), callback);
    TFrameSource* frames = dynamic_cast<TFrameSource*>(source.Get());
    // With an owned stream and a TFrameSource, the stream lives as long as the source, so reading
    // the frame can wait until level 0 is loaded.
    if (ownsStream && frames) {
        frames->GetItems()->Add(stream);  // the caller's reference goes with the source
    } else {
        // Here the source cannot keep the stream alive: it is either still the caller's, who may
        // free it after this call, or about to be freed below. The frame is therefore read now,
        // and later loads work from the kept copy.
        store->GrabFrame();
        if (ownsStream)
            Free(stream);
    }
    return store;
}

void InitVideoPreviewLoaderModule()
{
    std::vector<UnicodeString> extensions;
    for (const char16_t* e : kPreviewVideoExtensions)
        extensions.emplace_back(e);
    // Files with these extensions reach LoadVideoPreviewStore through the image loaders, so a
    // video opens like any other picture.
    RegisterImageLoader(&LoadVideoPreviewStore, std::move(extensions));
}

}  // namespace kov
