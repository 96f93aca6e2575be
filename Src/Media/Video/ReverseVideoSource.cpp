// ReverseVideoSource - frames in falling order through runs decoded forward.
#include "ReverseVideoSource.h"
#include "FFMpegUtils2.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxLog.h"
#include "qyExceptions.h"
#include "SysBitmap.h"
#include <algorithm>
#include <cstring>

namespace kov {

namespace {

// Serves frames of an inner source in falling order by decoding short runs forward and keeping
// their raw planes. TReverseSource::DecodeFrame asks TReverseMonitor::GetFrame for a picture and
// holds it in FCurrent; ReadYUV and ReadBitmap copy from there, so they fail until a decode has
// succeeded. GetFrame answers from the stored run when it can, else it replaces the whole run with
// the one ending at the requested frame, which makes the next lower numbers hits.
int32_t HalfUp(int32_t n)
{
    return (n + 1) / 2;
}

uint8_t* WritableRow(TBitmap* b, int32_t y)
{
    // The two bitmap classes reach their rows by different calls; any other class gives null,
    // which the callers turn into false.
    if (auto* s = dynamic_cast<TSysBitmap*>(b))
        return s->ScanLine(y);
    if (auto* d = dynamic_cast<TDirectBitmap*>(b))
        return d->Row(y);
    return nullptr;
}

}  // namespace

// TSimpleYUV

TSimpleYUV::TSimpleYUV(int32_t width, int32_t height) : TYUVImage(width, height)
{
    FPlanes[0] = New<TDirectBitmap>(width, height, A8);
    FPlanes[1] = New<TDirectBitmap>(HalfUp(width), HalfUp(height), A8);
    FPlanes[2] = New<TDirectBitmap>(HalfUp(width), HalfUp(height), A8);
}

void TSimpleYUV::Dispose()
{
    for (TRef<TDirectBitmap>& p : FPlanes)
        p = nullptr;
    TYUVImage::Dispose();
}

TBitmap* TSimpleYUV::LockPlane(int32_t kind)
{
    return kind >= 0 && kind <= 2 ? FPlanes[kind].Get() : nullptr;
}

bool PlanesToPacked24(const TSimpleYUV* image, TBitmap* bitmap)
{
    if (!image || !bitmap)
        return false;
    const int32_t bpp = bitmap->BytesPerPixel();
    if (bpp != 3 && bpp != 4)
        return false;
    const int32_t w = std::min(image->Width, bitmap->Width());
    const int32_t h = std::min(image->Height, bitmap->Height());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* d = WritableRow(bitmap, y);
        if (!d)
            return false;
        const uint8_t* py = image->Plane(0)->Row(y);
        const uint8_t* pu = image->Plane(1)->Row(y / 2);
        const uint8_t* pv = image->Plane(2)->Row(y / 2);
        // Halving x and y shares the chroma: pixels 6 and 7 of rows 4 and 5 all take sample 3 of
        // chroma row 2. With 4 bytes per pixel the fourth byte is left as it was.
        for (int32_t x = 0; x < w; ++x, d += bpp) {
            d[0] = py[x];
            d[1] = pu[x / 2];
            d[2] = pv[x / 2];
        }
    }
    return true;
}

// TReverseMonitor

TReverseMonitor::TReverseMonitor(TFrameSource* inner)
{
    KOV_ASSERT_MSG(inner != nullptr, "ReverseVideoSource: no inner source");
    FInner = TRef<TFrameSource>::Share(inner);
}

void TReverseMonitor::Dispose()
{
    FInner = nullptr;
    FFrames.clear();
    TRefObject::Dispose();
}

// Size of one stored frame without row padding, or -1 for an inner source without a size. A 5 x 3
// picture takes 15 + 2 * 3 * 2 = 27 bytes.
int64_t TReverseMonitor::FrameBytes() const
{
    const int64_t w = FInner->Params.Width, h = FInner->Params.Height;
    if (w <= 0 || h <= 0)
        return -1;
    return w * h + 2 * int64_t(HalfUp(int32_t(w))) * HalfUp(int32_t(h));
}

TRef<TSimpleYUV> TReverseMonitor::GetFrame(int32_t n)
{
    const int64_t bytes = FrameBytes();
    if (bytes <= 0 || bytes * kReverseRunLength > kMaxReverseRunBytes)
        return nullptr;
    const int32_t w = FInner->Params.Width, h = FInner->Params.Height;
    // Rebuilds a picture from its stored bytes: Y, U, V, each row by row with no gaps. The order
    // must match the storing loop below.
    auto load = [&](int64_t offset) {
        TRef<TSimpleYUV> f = New<TSimpleYUV>(w, h);
        const uint8_t* s = FFrames.data() + offset;
        for (int i = 0; i < 3; ++i) {
            TDirectBitmap* p = f->Plane(i);
            for (int32_t y = 0; y < p->Height(); ++y, s += p->Width())
                std::memcpy(p->Row(y), s, size_t(p->Width()));
        }
        return f;
    };
    // Empty entries carry frame -1, so without the n >= 0 test a request for frame -1 would match
    // one of them.
    for (const TEntry& e : FEntries)
        if (e.Frame == n && n >= 0)
            return load(e.Offset);
    // A new run n - 19 .. n, decoded forward; the old one is overwritten.
    ++RunsDecoded;
    FFrames.resize(size_t(bytes * kReverseRunLength));
    TRef<TSimpleYUV> last;
    const int32_t count = FInner->Params.FrameCount;
    for (int32_t i = 0; i < kReverseRunLength; ++i) {
        // Computed in 64 bits so that a very low n cannot wrap. For n = 5 the slots run from -14
        // to 5, and the first fourteen stay empty.
        const int64_t c64 = int64_t(n) - (kReverseRunLength - 1) + i;
        const int32_t c = int32_t(c64);
        TEntry& e = FEntries[i];
        // Cleared before decoding because the slot's old bytes no longer count; a frame that fails
        // to read stays at -1 and is never served from the store.
        e = TEntry();
        TRef<TSimpleYUV> f = New<TSimpleYUV>(w, h);
        TVideoFrameInfo info;
        // A frame count of zero or less sets no upper limit; then only the read itself tells
        // whether the frame is there.
        const bool exists = c64 >= 0 && (count <= 0 || c < count);
        if (exists && FInner->ReadFrame(c, info) && FInner->ReadYUV(f.Get())) {
            e.Frame = c;
            e.Offset = bytes * i;
            uint8_t* d = FFrames.data() + e.Offset;
            for (int p = 0; p < 3; ++p) {
                TDirectBitmap* plane = f->Plane(p);
                for (int32_t y = 0; y < plane->Height(); ++y, d += plane->Width())
                    std::memcpy(d, plane->Row(y), size_t(plane->Width()));
            }
        } else if (exists) {
            GetLog()->WriteLine(u"!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!DUMMY FRAME"
                                u"!!!!!!!!!!!!!!!!!!!!!!!!!!");
            // Replaced because the failed read may have left part of a picture in f.
            f = New<TSimpleYUV>(w, h);  // blank
        }
        // Only the requested frame is kept as a picture; the others live on as raw bytes. It is
        // set even when the read failed, so the result is not null.
        if (c64 == n)
            last = f;
    }
    return last;
}

// TReverseSource

TReverseSource::TReverseSource(TFrameSource* inner)
{
    FMonitor = New<TReverseMonitor>(inner);
    Params = inner->Params;
}

void TReverseSource::Dispose()
{
    FCurrent = nullptr;
    FMonitor = nullptr;
    TFrameSource::Dispose();
}

bool TReverseSource::DecodeFrame(int32_t index)
{
    // Dropped first, so that a failed decode does not leave the previous frame to be read.
    FCurrent = nullptr;
    if (!FMonitor)
        return false;
    FCurrent = FMonitor->GetFrame(index);
    return FCurrent != nullptr;
}

bool TReverseSource::ReadYUV(TYUVImage* image)
{
    if (!FCurrent)
        return false;
    TYUVPlaneSet planes;
    if (!LockYUVImage(image, planes))
        return false;
    // From here on failures only clear ok, since the locked planes must still be unlocked below.
    bool ok = planes.PlaneCount == 3;
    for (int i = 0; ok && i < 3; ++i) {
        TBitmap* dst = planes.Planes[i];
        const TDirectBitmap* src = FCurrent->Plane(i);
        if (dst->BytesPerPixel() != 1) {
            ok = false;
            break;
        }
        const int32_t w = std::min(dst->Width(), src->Width());
        const int32_t h = std::min(dst->Height(), src->Height());
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* d = WritableRow(dst, y);
            if (!d) {
                ok = false;
                break;
            }
            std::memcpy(d, src->Row(y), size_t(w));
        }
    }
    // The unlock stands left of && so that it runs after a failed copy too.
    ok = UnlockYUVImage(image, planes) && ok;
    if (ok)
        image->Changed();
    return ok;
}

bool TReverseSource::ReadBitmap(TBitmap* bitmap)
{
    return FCurrent && PlanesToPacked24(FCurrent.Get(), bitmap);
}

}  // namespace kov
