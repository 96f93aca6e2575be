// SysGifLoader - the GIF image loaders: the first frame as a still, or a frame atlas.
#include "SysGifLoader.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxByteString.h"
#include "qxFPReadGIF.h"
#include "qxStream.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace kov {
namespace {

// One decoded frame while an atlas is built.
struct TImgStore {
    uint8_t Descriptor[9] = {};  // the image descriptor as the reader holds it
    uint8_t Control[6] = {};     // the graphic control block after this frame
    TRef<TDirectBitmap> Picture;  // the frame as decoded: its own size, A8R8G8B8
};

uint16_t GifAtlasLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Disposal method of a frame: bits 2-4 of the control block's packed byte. The reserved bits
// above them say nothing about disposal, so they are left out.
int32_t GifAtlasDisposal(const TImgStore& f) { return (f.Control[1] >> 2) & 7; }

// Whether one more frame fits the atlas: its pixel budget, and the row length every bitmap
// keeps to.
bool GifAtlasHasRoom(int64_t w, int64_t h, int64_t frames)
{
    return w * h * (frames + 1) <= kGifAtlasMaxPixels &&
           w * (frames + 1) * 4 <= kMaxBitmapRowBytes;
}

// Frames side by side, each composed over the blocks before it by the previous frame's
// disposal method. Each frame is clipped to its own block: a rectangle reaching past the
// logical screen must not paint into the next frame.
TRef<TDirectBitmap> ComposeGifAtlas(std::vector<TImgStore>& frames, int32_t w, int32_t h)
{
    const int32_t n = int32_t(frames.size());
    auto atlas = New<TDirectBitmap>(w * n, h, A8R8G8B8);
    TRect prevRect{};
    int32_t prevDisposal = -1;  // no previous frame
    int32_t lastKept = -1;      // the latest frame whose disposal was "do not dispose"
    int32_t restoreFrom = -1;   // the block a "restore to previous" shows through
    for (int32_t i = 0; i < n; ++i) {
        TImgStore& f = frames[size_t(i)];
        const int32_t left = GifAtlasLE16(f.Descriptor), top = GifAtlasLE16(f.Descriptor + 2);
        const int32_t fw = GifAtlasLE16(f.Descriptor + 4), fh = GifAtlasLE16(f.Descriptor + 6);
        if (f.Picture) {
            const int32_t right = std::min({w, left + fw, left + f.Picture->Width()});
            const int32_t bottom = std::min({h, top + fh, top + f.Picture->Height()});
            for (int32_t y = top; y < bottom && left < right; ++y)
                std::memcpy(atlas->Row(y) + 4 * (size_t(w) * i + left), f.Picture->Row(y - top),
                            4 * size_t(right - left));
        }
        int32_t source = -1;
        TRect hole{};  // stays transparent
        switch (prevDisposal) {
        case 0:
        case 1: source = i - 1; break;
        case 2:
            source = i - 1;
            hole = prevRect;
            break;
        case 3: source = restoreFrom; break;
        default: break;  // no previous frame, or a method GIF does not define
        }
        if (source >= 0) {
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = atlas->Row(y);
                uint32_t* dst = reinterpret_cast<uint32_t*>(row) + size_t(w) * i;
                const uint32_t* src = reinterpret_cast<const uint32_t*>(row) + size_t(w) * source;
                const bool rowInHole = y >= hole.Top && y < hole.Bottom;
                for (int32_t x = 0; x < w; ++x) {
                    if ((dst[x] >> 24) != 0)
                        continue;
                    if (rowInHole && x >= hole.Left && x < hole.Right)
                        continue;
                    dst[x] = src[x];
                }
            }
        }
        prevRect = TRect{left, top, left + fw, top + fh};
        prevDisposal = GifAtlasDisposal(f);
        if (prevDisposal == 1)
            lastKept = i;
        else if (prevDisposal == 3)
            restoreFrom = lastKept;
        f.Picture.Reset();
    }
    return atlas;
}

TRef<TDirectBitmap> AsGifDirectBitmap(TRef<TBitmap> bitmap)
{
    auto* direct = dynamic_cast<TDirectBitmap*>(bitmap.Get());
    return direct ? TRef<TDirectBitmap>::Share(direct) : TRef<TDirectBitmap>();
}

}  // namespace

int32_t GifFrameDurationMs(uint16_t delay)
{
    return delay == 0 ? 50 : int32_t(delay) * 10;
}

TRef<TBitmapStore> LoadGif(TStream* stream, const UnicodeString& name, bool ownsStream,
                           const TLoadCallback& callback, bool atlas)
{
    KOV_ASSERT(stream);
    auto reader = New<TFPReaderGif>();
    if (!reader->CheckFormat(*stream))
        return {};
    const int64_t p0 = stream->GetPosition();
    TRef<TBitmap> first;
    try {
        reader->ReadImage(*stream, first);
    } catch (const TCommonException&) {
        first.Reset();  // nothing usable came out of the file
    }
    const int32_t w = reader->ScreenWidth(), h = reader->ScreenHeight();
    TRef<TDirectBitmap> picture = AsGifDirectBitmap(first);
    first.Reset();
    const bool makeAtlas = atlas && reader->Animated && picture && w > 0 && h > 0;
    int32_t frameCount = 0, total = 0;
    std::vector<int32_t> durations;
    if (makeAtlas) {
        std::vector<TImgStore> frames;
        TRef<TDirectBitmap> current = picture;
        while (current) {
            const int32_t ms = GifFrameDurationMs(reader->Delay());
            total += ms;
            durations.push_back(ms);
            TImgStore& f = frames.emplace_back();
            std::memcpy(f.Descriptor, reader->ImageDescriptor, sizeof f.Descriptor);
            std::memcpy(f.Control, reader->GraphicControl, sizeof f.Control);
            f.Picture = std::move(current);
            if (!GifAtlasHasRoom(w, h, int64_t(frames.size())))
                break;
            TRef<TBitmap> next;
            bool ok = false;
            try {
                ok = reader->ReadNextFrame(*stream, next);
            } catch (const TCommonException&) {
                ok = false;
            }
            if (ok)
                current = AsGifDirectBitmap(std::move(next));
        }
        frameCount = int32_t(frames.size());
        picture = ComposeGifAtlas(frames, w, h);
    }
    if (!picture) {
        stream->SetPosition(p0);
        return {};
    }
    auto wrapper = New<TSysDirectWrapper>(picture.Get(), true);
    TRef<TBitmapStore> store = New<TWrapperBitmapStore>(name, wrapper.Get(), true, callback);
    if (ownsStream)
        Free(stream);
    if (makeAtlas) {
        auto tag = New<TTilesTag>(store.Get());  // the store holds its own reference
        tag->TileCount = frameCount;
        tag->Columns = frameCount;
        tag->Rows = 1;
        tag->TileWidth = w;
        tag->TileHeight = h;
        tag->TotalDuration = total;
        tag->FrameDuration = total / frameCount;
        tag->Durations.SetIntArray(durations, 0, frameCount, ',');
        tag->LoopCount = reader->LoopCount;
    }
    return store;
}

TRef<TBitmapStore> LoadGifStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback)
{
    return LoadGif(stream, name, ownsStream, callback, false);
}

TRef<TBitmapStore> LoadGifFirstFrameStore(TStream* stream, const UnicodeString& name,
                                          bool ownsStream, const TLoadCallback& callback)
{
    return LoadGif(stream, name, ownsStream, callback, false);
}

TRef<TBitmapStore> LoadGifAtlasStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                     const TLoadCallback& callback)
{
    return LoadGif(stream, name, ownsStream, callback, true);
}

void InitGifLoaderModule()
{
    RegisterImageLoader(&LoadGifStore, {u".gif"});
    RegisterImageLoader(&LoadGifFirstFrameStore, {u".gif_first_frame"});
    RegisterImageLoader(&LoadGifAtlasStore, {u".gif|framesatlas"});
}

}  // namespace kov
