// Fuzz target: bytes through the video open hooks. The first byte picks the name the rest is
// opened under (".mp4", ".gif", ".mp3", ".ts", ".mkv"); whatever opens is read forward, back
// and at times and indexes the next bytes choose, each frame copied into planes and a bitmap.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "MediaStartup.h"
#include "SysPixelFormat.h"
#include "SysVideoPreviewLoader.h"
#include "qxBitmap.h"
#include "qxStream.h"
#include "qxVideoSource.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 5)
        return 0;
    static const char16_t* const kNames[] = {u"f.mp4", u"f.gif", u"f.mp3", u"f.ts", u"f.mkv"};
    const char16_t* name = kNames[data[0] % 5];
    const uint8_t* steps = data + 1;  // four bytes steering the reads
    TRef<TMemoryStream> s = kov::fuzz::FuzzStream(data + 5, size - 5);
    TRef<TVideoSource> v = OpenVideoSourceDefault(s.Detach(), true, name);
    if (!v)
        return 0;
    const TVideoParams& p = v->Params;
    if (p.Width < 0 || p.Height < 0 || p.FrameCount < 0)
        fuzz::FuzzFail("negative sizes or counts");
    // Pictures only for sizes a preview would take.
    const bool pictures = p.Width > 0 && p.Height > 0 && p.Width <= 1024 && p.Height <= 1024;
    TRef<TDirectYUVImage> image = pictures ? New<TDirectYUVImage>(p) : nullptr;
    TRef<TDirectBitmap> bitmap =
        pictures ? New<TDirectBitmap>(p.Width, p.Height, B8G8R8) : nullptr;
    TVideoFrameInfo info;
    auto take = [&] {
        if (pictures) {
            v->ReadYUV(image.Get());
            v->ReadBitmap(bitmap.Get());
        }
    };
    for (int i = 0; i < 8 && v->GetNextFrame(info); ++i)
        take();
    const double times[] = {steps[0] * 40.0, steps[1] * 7.0, -5.0, 1e9, steps[2] * 0.5};
    for (const double t : times)
        if (v->GetFrameAtTime(t, info))
            take();
    if (auto* f = dynamic_cast<TFrameSource*>(v.Get()))
        for (const int32_t i : {int32_t(steps[3]), 0, 1000000, int32_t(steps[3]) / 2})
            if (f->ReadFrame(i, info))
                take();
    return 0;
}
