// qxVideoSource - the video source interface, the opener chain and the video parameter cache.
#include "qxVideoSource.h"
#include "MediaBackEnd.h"
#include "qxHashUtils.h"
#include "qxLists.h"
#include "qxUTF8.h"
#include "qyFileStream.h"
#include "qyFileUtilsEx.h"
#include "qyThreads2.h"
#include <cmath>
#include <fmt/format.h>
#include <vector>

namespace kov {

namespace {

// Entries are never replaced or removed: the first parameters stored for a key win, and a
// rewritten file gets a new key.
struct TVideoParamsCache {
    // Maps a cache key to its position in Entries; a key not yet stored reads as -1.
    TIntHashList Index;
    std::vector<TVideoParams> Entries;
    // Guards Index and Entries together; made in InitVideoSourceModule and freed in
    // FinishVideoSourceModule.
    TSafeCriticalSection* Lock = nullptr;
};
TVideoParamsCache* gVideoParamsCache = nullptr;

// Joins the name and the last-write time, down to whole seconds, so a file written again later
// misses its old entry. When the file's data can't be read, the default time is used.
std::string VideoCacheKey(const UnicodeString& name)
{
    TFileParams fp;
    if (!GetFileParams(name, fp))
        fp = TFileParams();
    const TSystemTime& t = fp.Modified;
    return UnicodeToUTF8(name) + fmt::format(":{:02}.{:02}.{:04} {:02}:{:02}:{:02}", t.Day,
                                             t.Month, t.Year, t.Hour, t.Minute, t.Second);
}

void StoreVideoParams(const std::string& key, const TVideoParams& params)
{
    TVideoParamsCache* c = gVideoParamsCache;
    if (!c)
        return;
    c->Lock->Enter();
    // A key already present keeps its slot, so a second store under it changes nothing.
    if (c->Index.IndexOf(key) < 0) {
        c->Entries.push_back(params);
        // The slot is the size after the push less one: the first entry gets 0.
        c->Index.SetValue(key, int32_t(c->Entries.size() - 1));
    }
    c->Lock->Leave();
}

// Leaves params untouched on a miss; GetVideoFileParams relies on this to return its defaults.
bool FindVideoParams(const std::string& key, TVideoParams& params)
{
    TVideoParamsCache* c = gVideoParamsCache;
    if (!c)
        return false;
    c->Lock->Enter();
    const int32_t slot = c->Index.GetValue(key, -1);
    const bool found = slot >= 0 && size_t(slot) < c->Entries.size();
    if (found)
        params = c->Entries[size_t(slot)];
    c->Lock->Leave();
    return found;
}

}  // namespace

// TVideoSource

bool TVideoSource::GetFrameAtTime(double, TVideoFrameInfo&)
{
    return false;
}

double TVideoSource::GetFramePhase(double frameStart, double frameEnd, double time)
{
    // For a frame from 40 to 80, time 50 gives 10 / 40 = 0.25 and time 80 gives 1. An empty or
    // reversed frame gives 0, which also avoids dividing by zero.
    const double len = frameEnd - frameStart;
    const double at = time - frameStart;
    return len > 0 && at > 0 && at <= len ? at / len : 0;
}

UnicodeString TVideoSource::GetPixelFormatName()
{
    return u"PF_BGRA8";
}

bool TVideoSource::IsHardwareDecoded()
{
    return false;
}

double TVideoSource::GetDurationMs() const
{
    return GetParamsDurationMs(Params);
}

// TFrameSource

void TFrameSource::Dispose()
{
    if (FItems) {
        // Detach the items first, so that their destructors find the list empty.
        TList* list = FItems;
        FItems = nullptr;
        std::vector<TRefObject*> items;
        for (int32_t i = 0; i < list->Count(); ++i)
            items.push_back(list->Get(i));
        list->Clear();
        for (TRefObject* item : items)
            Free(item);
        Free(list);
    }
    TVideoSource::Dispose();
}

TList* TFrameSource::GetItems()
{
    // Detach leaves the list's reference with FItems; Dispose gives it up.
    if (!FItems)
        FItems = New<TList>().Detach();
    return FItems;
}

bool TFrameSource::GetFrameAtTime(double timeMs, TVideoFrameInfo& info)
{
    // Seeking only moves FrameIndex, so later GetNextFrame calls carry on from here. At 25 fps,
    // 100 ms is 2.5, cut to frame 2, and FrameIndex is 3 after the read.
    FrameIndex = int32_t(TimeToFrame(timeMs));
    return GetNextFrame(info);
}

bool TFrameSource::GetNextFrame(TVideoFrameInfo& info)
{
    const bool ok = ReadFrame(FrameIndex, info);
    // Moves on even after a failed read, so the next call tries the following frame instead of
    // repeating this one.
    ++FrameIndex;
    return ok;
}

double TFrameSource::FrameToTime(int32_t index, bool& isLast)
{
    // Written as a negation so that a NaN rate is turned away too.
    if (!(Params.FPS > 0))
        return 0;
    // Worked out once and then kept: a later change of Params.FPS has no effect unless this is set
    // back to 0.
    if (FrameDurationMs == 0)
        FrameDurationMs = 1000 / Params.FPS;
    const double t = index * FrameDurationMs;
    // With 100 frames at 25 fps the duration is 4000 ms; frame 99 starts at 3960 and ends at 4000,
    // so it is last. Indexes beyond it also count as last.
    isLast = t + FrameDurationMs >= GetDurationMs();
    return t;
}

int64_t TFrameSource::TimeToFrame(double timeMs)
{
    const double f = std::trunc(timeMs * Params.FPS * 0.001);
    // Out-of-range times (hostile durations, NaN) clamp instead of overflowing the cast.
    if (!(f == f))
        return 0;
    // The limit lies just below 2^63 (about 9.22e18), so whatever passes both tests fits the cast.
    if (f >= 9.2e18)
        return INT64_MAX;
    if (f <= -9.2e18)
        return INT64_MIN;
    return int64_t(f);
}

bool TFrameSource::ReadFrame(int32_t index, TVideoFrameInfo& info)
{
    // The info is filled before decoding, so it describes the requested frame even when
    // DecodeFrame fails.
    info.Index = index;
    if (Params.FPS > 0) {
        info.TimeMs = FrameToTime(index, info.IsLast);
        // Takes the next frame's last flag, which must not overwrite the one just set in info.
        bool scratch = false;
        info.NextTimeMs = FrameToTime(index + 1, scratch);
    } else {
        info.TimeMs = 0;
        info.NextTimeMs = 0;
        info.IsLast = true;
    }
    return DecodeFrame(index);
}

// TYUVImage

TYUVImage::TYUVImage(int32_t width, int32_t height) : Width(width), Height(height) {}

// Opening

TRef<TVideoSource> OpenVideoSource(TStream* stream, bool ownsStream, const UnicodeString& name,
                                   const TVideoExtParams& ext)
{
    const TMediaBackEnd& backEnd = MediaBackEnd();
    if (!backEnd.VideoOpen) {
        if (ownsStream)
            Free(stream);
        return nullptr;
    }
    // VideoAccept is optional; without it every name goes on to VideoOpen.
    if (backEnd.VideoAccept && !backEnd.VideoAccept(name)) {
        if (ownsStream)
            Free(stream);
        return nullptr;
    }
    // From this call on the stream is the back end's concern; the branches above free an owned one
    // themselves.
    TRef<TVideoSource> source = TRef<TVideoSource>::Adopt(
        backEnd.VideoOpen(stream, ownsStream, name, ext));
    if (source)
        StoreVideoParams(VideoCacheKey(name), source->Params);
    return source;
}

TRef<TVideoSource> OpenVideoSourceDefault(TStream* stream, bool ownsStream,
                                          const UnicodeString& name)
{
    return OpenVideoSource(stream, ownsStream, name, TVideoExtParams());
}

void GetVideoFileParams(TVideoParams& params, const UnicodeString& fileName)
{
    // Reset first, so that each early return below hands back defaults.
    params = TVideoParams();
    TFileParams fp;
    if (!GetFileParams(fileName, fp))
        return;
    const std::string key = VideoCacheKey(fileName);
    if (FindVideoParams(key, params))
        return;
    TRef<TFileStream> stream;
    try {
        stream = OpenFileStreamRead(fileName);
    } catch (const TCommonException&) {
        return;
    }
    if (!stream)
        return;
    // Detach with ownership set passes the stream on, so nothing is left to free here even when no
    // source comes back.
    TRef<TVideoSource> source = OpenVideoSourceDefault(stream.Detach(), true, fileName);
    if (source) {
        StoreVideoParams(key, source->Params);
        params = source->Params;
    }
}

int64_t GetVideoDurationMs(const TVideoParams& params)
{
    if (!(params.FPS > 0))
        return 0;
    return int64_t(std::llround(params.FrameCount / params.FPS * 1000));
}

double GetParamsDurationMs(const TVideoParams& params)
{
    if (!(params.FPS > 0))
        return 0;
    // Widened before multiplying: in 32 bits the product would overflow above 2147483 frames.
    // Unlike GetVideoDurationMs, the result keeps its fraction.
    return double(int64_t(params.FrameCount) * 1000) / params.FPS;
}

// Until this has run, lookups miss and stores are dropped, but opening still works.
void InitVideoSourceModule()
{
    gVideoParamsCache = new TVideoParamsCache;
    gVideoParamsCache->Lock = New<TSafeCriticalSection>().Detach();
    ExcludeFromLeakReport(gVideoParamsCache->Lock);
}

void FinishVideoSourceModule()
{
    if (!gVideoParamsCache)
        return;
    // The lock goes first because its only pointer lives in the struct; no other thread may still
    // be using the cache.
    Free(gVideoParamsCache->Lock);
    delete gVideoParamsCache;
    gVideoParamsCache = nullptr;
}

}  // namespace kov
