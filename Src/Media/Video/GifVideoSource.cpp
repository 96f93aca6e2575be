// GifVideoSource - animated GIFs as videos.
#include "GifVideoSource.h"
#include "MediaBackEnd.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxFPReadGIF.h"
#include "qxFileExts.h"
#include "qxStream.h"
#include "qyFileStream.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <vector>

namespace kov {

namespace {

// Plays looping GIF files as videos. Load reads the first image, then skips through the file
// noting each image's rectangle, delay, disposal and position. DecodeFrame merely records a frame
// number; ReadYUV and ReadBitmap turn it into an image index with FrameForNumber and let Compose
// draw the canvas, which WriteCanvas copies out. Images build on each other, so Compose continues
// from the last canvas or replays from a stored one. The hooks take names ending in gif and hand
// others to the hooks installed before them.
TVideoOpenFunc gGifSavedOpen = nullptr;
TVideoAcceptFunc gGifSavedAccept = nullptr;

// Distance between stored canvases. With the one for image 40 at hand, a jump to image 47 draws 8
// images instead of 48.
constexpr int32_t kGifKeyStep = 10;

}  // namespace

// One frame's place in the file (named for this source alone: the implementation holds a list).
struct TGifVideoFrame {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t DelayMs = 50;
    // Follows the GIF standard: 2 clears the image's rectangle after showing, 3 brings back what
    // was there before it.
    uint8_t Disposal = 0;
    int64_t Position = 0;  // where the next frame's blocks begin
};

namespace {

bool IsGifName(const UnicodeString& name)
{
    return IndexOfFileExt(name, u"gif") >= 0;
}

}  // namespace

struct TGifVideoSource::TImpl {
    TStream* Stream = nullptr;
    bool OwnsStream = false;
    TRef<TFPReaderGif> Reader = New<TFPReaderGif>();
    int64_t StartPosition = 0;
    int32_t CanvasW = 0, CanvasH = 0;
    std::vector<TGifVideoFrame> Frames;
    TRef<TBitmap> First;  // frame 0's image as read
    // 0 means endless repetition.
    int32_t Loops = 1;
    double PassMs = 0;
    // The canvas before frame k is drawn, for k a multiple of ten reached so far.
    std::map<int32_t, std::vector<uint32_t>> Keys;
    int64_t KeyBytes = 0;
    // The canvas after frame Cur was drawn (Shown) and after its disposal (Next).
    int32_t Cur = -1;
    // Pixels are 32-bit with alpha in the top byte, and 0 is fully transparent.
    std::vector<uint32_t> Shown, Next;
    int32_t Decoded = 0;
};

// Stores the stream and reads no image; Load has to succeed before frames can be asked for.
TGifVideoSource::TGifVideoSource(TStream* stream, bool ownsStream, const UnicodeString& fileName)
    : FileName(fileName), FImpl(std::make_unique<TImpl>())
{
    FImpl->Stream = stream;
    FImpl->OwnsStream = ownsStream;
    if (stream)
        FImpl->StartPosition = stream->GetPosition();
}

TGifVideoSource::~TGifVideoSource() = default;

void TGifVideoSource::Dispose()
{
    if (FImpl->OwnsStream && FImpl->Stream)
        Free(FImpl->Stream);
    FImpl->Stream = nullptr;
    FImpl->Reader = nullptr;
    FImpl->First = nullptr;
    FImpl->Keys.clear();
    TFrameSource::Dispose();
}

int32_t TGifVideoSource::LoopCount() const
{
    return FImpl->Loops;
}

int32_t TGifVideoSource::ImageCount() const
{
    return int32_t(FImpl->Frames.size());
}

int32_t TGifVideoSource::ImagesDecoded() const
{
    return FImpl->Decoded;
}

bool TGifVideoSource::Load()
{
    TImpl& m = *FImpl;
    if (!m.Stream)
        return false;
    try {
        TFPReaderGif& r = *m.Reader;
        if (!r.CheckFormat(*m.Stream))
            return false;
        r.ReadImage(*m.Stream, m.First);
        // The Netscape block is the extension that asks for looping. A GIF without it counts as a
        // still image and is refused.
        if (!m.First || !r.HasNetscapeBlock)
            return false;
        m.CanvasW = r.ScreenWidth();
        m.CanvasH = r.ScreenHeight();
        if (m.CanvasW <= 0 || m.CanvasH <= 0 ||
            int64_t(m.CanvasW) * m.CanvasH > kMaxGifCanvasPixels)
            return false;
        m.Loops = r.LoopCount;
        // Takes the reader's state for the image just read or skipped, so it must run before the
        // next SkipFrame. The stream then stands behind that image, which makes Position the start
        // of the following one.
        auto add = [&] {
            TGifVideoFrame f;
            f.Left = r.FrameLeft();
            f.Top = r.FrameTop();
            // The descriptor's own size: skipping a frame does not decode it.
            f.Width = r.ImageDescriptor[4] | r.ImageDescriptor[5] << 8;
            f.Height = r.ImageDescriptor[6] | r.ImageDescriptor[7] << 8;
            // GIF delays are in hundredths of a second, so 4 gives 40 ms. A missing or zero delay
            // becomes 50 ms, which also keeps the shortest delay above zero for the division
            // below.
            f.DelayMs = r.HasGraphicControl && r.Delay() > 0 ? 10 * r.Delay() : 50;
            f.Disposal = r.HasGraphicControl ? r.Disposal() : 0;
            f.Position = m.Stream->GetPosition();
            m.Frames.push_back(f);
        };
        add();
        // Graphic control blocks belong to one image each.
        r.HasGraphicControl = false;
        while (r.SkipFrame(*m.Stream)) {
            add();
            r.HasGraphicControl = false;
        }
    } catch (const std::exception&) {
        if (m.Frames.empty())
            return false;  // a file cut after its first frames still plays what it has
    }
    if (m.Frames.empty())
        return false;
    // The shortest delay, at most 1000 ms, becomes the frame period, so no image is stepped over.
    // Delays of 100, 40 and 60 ms give 25 frames a second, a pass of 200 ms and a FrameCount of 5
    // for a finite loop count.
    double minMs = 1000;
    for (const TGifVideoFrame& f : m.Frames) {
        m.PassMs += f.DelayMs;
        minMs = std::min<double>(minMs, f.DelayMs);
    }
    Params = TVideoParams();
    Params.Width = m.CanvasW;
    Params.Height = m.CanvasH;
    Params.FPS = 1000 / minMs;
    Params.FpsNum = int32_t(1000);
    Params.FpsDen = int32_t(minMs);
    Params.HasAlpha = true;
    Params.PassDurationMs = int32_t(m.PassMs);
    Params.FrameCount =
        m.Loops == 0 ? kGifEndlessFrames : int32_t(std::nearbyint(m.PassMs / minMs));
    Params.CodecName = u"GIF";
    return true;
}

// An image covers the time from its start up to, but not including, its end. With delays 100, 40
// and 60, time 99 is image 0 and time 100 image 1; 200 or later gives the last image, and an empty
// list gives -1.
int32_t TGifVideoSource::FrameIndexAtTime(double ms) const
{
    const std::vector<TGifVideoFrame>& f = FImpl->Frames;
    double end = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        end += f[i].DelayMs;
        if (end > ms)
            return int32_t(i);
    }
    return int32_t(f.size()) - 1;
}

int32_t TGifVideoSource::FrameForNumber(int32_t number) const
{
    const double pass = FImpl->PassMs;
    if (!(Params.FPS > 0) || !(pass > 0))
        return 0;
    double t = std::max(number, 0) / Params.FPS * 1000;
    // Time wraps while passes remain; afterwards the last image stays. With 2 loops of 200 ms at
    // 25 frames a second, frame 7 is at 280 ms, wraps to 80 and shows image 0 of the delays 100,
    // 40, 60, while frame 10 at 400 ms has used up both passes.
    if (FImpl->Loops == 0 || FImpl->Loops > t / pass)
        t = std::fmod(t, pass);
    else
        t = pass;
    return FrameIndexAtTime(t);
}

bool TGifVideoSource::DecodeFrame(int32_t index)
{
    // The drawing waits for a read, so a bad image shows up as a failed ReadYUV or ReadBitmap and
    // not here.
    FRequested = index;
    return true;
}

// Brings the source to frame index: Shown holds its picture.
bool TGifVideoSource::Compose(int32_t index)
{
    // Works on a copy of the canvas and writes Shown, Next and Cur once the wanted image has been
    // drawn, so after a failure they still describe the previous image.
    TImpl& m = *FImpl;
    if (index < 0 || index >= int32_t(m.Frames.size()))
        return false;
    if (index == m.Cur)
        return true;
    const size_t pixels = size_t(m.CanvasW) * size_t(m.CanvasH);
    int32_t from;
    std::vector<uint32_t> canvas;
    if (m.Cur >= 0 && index == m.Cur + 1) {
        from = index;
        canvas = m.Next;
    } else {
        // upper_bound finds the first key past index, and the one before it is the nearest usable
        // start: with keys 10, 20 and 30, image 47 starts at 30. A key equal to index fits too, as
        // it holds the canvas before that image is drawn.
        auto key = m.Keys.upper_bound(index);
        if (key == m.Keys.begin()) {
            from = 0;
            canvas.assign(pixels, 0);
        } else {
            --key;
            from = key->first;
            canvas = key->second;
        }
    }
    std::vector<uint32_t> image;
    for (int32_t i = from; i <= index; ++i) {
        const TGifVideoFrame& f = m.Frames[size_t(i)];
        // Stored before image i is drawn and while the memory limit allows. A canvas of 500 x 400
        // counts as 800000 bytes; once the limit is reached, later jumps replay more images.
        if (i % kGifKeyStep == 0 && i > 0 && !m.Keys.count(i) &&
            m.KeyBytes + int64_t(pixels) * 4 <= kMaxGifKeyCacheBytes) {
            m.Keys.emplace(i, canvas);
            m.KeyBytes += int64_t(pixels) * 4;
        }
        // The frame's own picture. A frame that misses the canvas, or is far larger than it
        // (damaged or hostile sizes), adds nothing and is not decoded.
        const bool visible = f.Left < m.CanvasW && f.Top < m.CanvasH && f.Width > 0 &&
                             f.Height > 0 &&
                             int64_t(f.Width) * f.Height <= 4 * int64_t(pixels);
        TRef<TBitmap> b;
        if (!visible) {
            b = nullptr;
        } else if (i == 0) {
            b = m.First;
        } else {
            try {
                // Images are read in any order, so the stream is placed anew each time, at the end
                // of the preceding image. Image 0 never gets here, as its bitmap was kept by Load.
                m.Stream->SetPosition(m.Frames[size_t(i) - 1].Position);
                m.Reader->ReadNextFrame(*m.Stream, b);
            } catch (const std::exception&) {
                b = nullptr;
            }
            ++m.Decoded;
            if (!b)
                return false;
        }
        // The copy is needed for disposal 3 alone, and must be taken before drawing.
        const std::vector<uint32_t> before = f.Disposal == 3 ? canvas : std::vector<uint32_t>();
        // Drawn at its rectangle, clipped to the canvas; transparent pixels leave what lay
        // below.
        const int32_t w = b ? std::min(b->Width(), f.Width) : 0;
        // The smaller of decoded and declared size limits the drawing. A skipped image has size 0
        // and draws nothing, yet its disposal below still applies.
        const int32_t h = b ? std::min(b->Height(), f.Height) : 0;
        image.resize(size_t(std::max(w, 0)));
        for (int32_t y = 0; y < h; ++y) {
            const int32_t cy = f.Top + y;
            if (cy < 0 || cy >= m.CanvasH)
                continue;
            if (w <= 0)
                break;
            b->GetPixels(std::span(reinterpret_cast<uint8_t*>(image.data()), image.size() * 4),
                         0, 0, y, w);
            for (int32_t x = 0; x < w; ++x) {
                const int32_t cx = f.Left + x;
                if (cx >= m.CanvasW)
                    break;
                // Alpha is not blended: a pixel with any alpha replaces the one below.
                if (image[size_t(x)] >> 24)
                    canvas[size_t(cy) * m.CanvasW + cx] = image[size_t(x)];
            }
        }
        // Taken before the disposal, which changes the canvas for the next image and must not show
        // in this one.
        if (i == index)
            m.Shown = canvas;
        // What the next frame is drawn over.
        if (f.Disposal == 2) {
            // Clears the declared rectangle within the canvas: Left 90 and Width 20 on a canvas
            // 100 wide clear columns 90 to 99.
            for (int32_t y = std::max(f.Top, 0); y < std::min(f.Top + f.Height, m.CanvasH); ++y)
                for (int32_t x = std::max(f.Left, 0); x < std::min(f.Left + f.Width, m.CanvasW);
                     ++x)
                    canvas[size_t(y) * m.CanvasW + x] = 0;
        } else if (f.Disposal == 3) {
            canvas = before;
        }
    }
    m.Next = std::move(canvas);
    m.Cur = index;
    return true;
}

namespace {

bool WriteCanvas(TBitmap* target, const std::vector<uint32_t>& canvas, int32_t cw, int32_t ch)
{
    if (!target || target->BytesPerPixel() != 4)
        return false;
    // Copies the part common to both sizes from the top left corner; target pixels outside it are
    // left as they were.
    const int32_t w = std::min(cw, target->Width());
    const int32_t h = std::min(ch, target->Height());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nullptr;
        // Row access differs between the two bitmap classes, so the type is tested; another class
        // yields no row and the write fails.
        if (auto* s = dynamic_cast<TSysBitmap*>(target))
            row = s->ScanLine(y);
        else if (auto* d = dynamic_cast<TDirectBitmap*>(target))
            row = d->Row(y);
        if (!row)
            return false;
        std::memcpy(row, canvas.data() + size_t(y) * cw, size_t(w) * 4);
    }
    return true;
}

}  // namespace

bool TGifVideoSource::ReadYUV(TYUVImage* image)
{
    // The image is composed before the plane is locked, so a decoding failure leaves nothing to
    // unlock.
    if (!image || !Compose(FrameForNumber(FRequested)))
        return false;
    TBitmap* plane = image->LockPlane(4);
    if (!plane)
        return false;
    const bool ok = WriteCanvas(plane, FImpl->Shown, FImpl->CanvasW, FImpl->CanvasH);
    // Unlocked even when the write failed; Changed is reported for a full write only.
    image->UnlockPlane(4, plane);
    if (ok)
        image->Changed();
    return ok;
}

bool TGifVideoSource::ReadBitmap(TBitmap* bitmap)
{
    return Compose(FrameForNumber(FRequested)) &&
           WriteCanvas(bitmap, FImpl->Shown, FImpl->CanvasW, FImpl->CanvasH);
}

TVideoSource* GifOpenVideo(TStream* stream, bool ownsStream, const UnicodeString& name,
                           const TVideoExtParams& ext)
{
    if (!stream)
        return nullptr;
    // The stream and its ownership pass on unchanged to the earlier hook.
    if (!IsGifName(name))
        return gGifSavedOpen ? gGifSavedOpen(stream, ownsStream, name, ext) : nullptr;
    // A GIF that does not loop is a still image: no other video source is tried for it.
    TRef<TGifVideoSource> s = New<TGifVideoSource>(stream, ownsStream, name);
    return s->Load() ? s.Detach() : nullptr;
}

bool GifAcceptVideo(const UnicodeString& name)
{
    if (IsGifName(name))
        return true;
    return gGifSavedAccept ? gGifSavedAccept(name) : true;
}

bool IsAnimatedGifFile(const UnicodeString& fileName, int64_t& fileSize)
{
    fileSize = 0;
    if (!IsGifName(fileName))
        return false;
    try {
        TRef<TFileStream> f = OpenFileStreamRead(fileName);
        if (!f)
            return false;
        // Set before the content is checked, so a GIF that is not animated still reports its size
        // along with false.
        fileSize = f->GetSize();
        TRef<TFPReaderGif> r = New<TFPReaderGif>();
        TRef<TBitmap> first;
        if (!r->CheckFormat(*f))
            return false;
        r->ReadImage(*f, first);
        // The same test as in Load: the looping block decides, and the images are not counted.
        return first && r->HasNetscapeBlock;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsAnimatedGifFile(const UnicodeString& fileName)
{
    int64_t size = 0;
    return IsAnimatedGifFile(fileName, size);
}

void InitGifVideoSourceModule()
{
    // Has to run after InitFFMpegVideoSourceModule: FFOpenVideo passes nothing on, so installed on
    // top of this pair it would take GIF streams too.
    gGifSavedOpen = MediaBackEnd().VideoOpen;
    gGifSavedAccept = MediaBackEnd().VideoAccept;
    MediaBackEnd().VideoOpen = &GifOpenVideo;
    MediaBackEnd().VideoAccept = &GifAcceptVideo;
}

void FinishGifVideoSourceModule()
{
    // Restores the earlier pair only while this hook is still the top one, so this step belongs
    // before FinishFFMpegVideoSourceModule.
    if (MediaBackEnd().VideoOpen == &GifOpenVideo) {
        MediaBackEnd().VideoOpen = gGifSavedOpen;
        MediaBackEnd().VideoAccept = gGifSavedAccept;
    }
}

}  // namespace kov
