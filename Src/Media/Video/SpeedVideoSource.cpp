// SpeedVideoSource - show-time frames over an inner source.
#include "SpeedVideoSource.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

// Presents an inner source on a changed time scale. Requested times go from show to video time
// through the TSpeedHelper, the inner source finds the frame, and ToShow turns its times back.
// Pictures pass through unchanged. SetSpeeds must come first: until it has made the helper, frame
// and picture requests return false.
TSpeedVideoSource::TSpeedVideoSource(TFrameSource* inner)
{
    KOV_ASSERT_MSG(inner != nullptr, "SpeedVideoSource: no inner source");
    FInner = TRef<TFrameSource>::Share(inner);
    Params = inner->Params;
}

void TSpeedVideoSource::Dispose()
{
    FSpeeds = nullptr;
    FInner = nullptr;
    TFrameSource::Dispose();
}

void TSpeedVideoSource::SetSpeeds(TIniList* node)
{
    if (FSpeeds)
        FSpeeds->Update(node);
    else
        FSpeeds = New<TSpeedHelper>(node);
    if (!FInner)
        return;
    const double d = FInner->GetDurationMs();
    const double x = FSpeeds->VideoToShow(d);
    if (x != 0 && std::fabs(x) < 3.4e38) {
        // Based on the inner rate, so repeated calls do not add up. At 30 frames a second, 10000
        // ms shown in 5000 ms gives 60. A zero or infinite x leaves the old rate.
        Params.FPS = FInner->Params.FPS * d / x;
        FrameDurationMs = 0;  // computed again from the new rate
    }
}

void TSpeedVideoSource::ToShow(TVideoFrameInfo& info) const
{
    info.TimeMs = FSpeeds->VideoToShow(info.TimeMs);
    info.NextTimeMs = FSpeeds->VideoToShow(info.NextTimeMs);
}

bool TSpeedVideoSource::GetFrameAtTime(double timeMs, TVideoFrameInfo& info)
{
    if (!FInner || !FSpeeds || !FInner->GetFrameAtTime(FSpeeds->ShowToVideo(timeMs), info))
        return false;
    ToShow(info);
    return true;
}

bool TSpeedVideoSource::GetNextFrame(TVideoFrameInfo& info)
{
    if (!FInner || !FSpeeds || !FInner->GetNextFrame(info))
        return false;
    ToShow(info);
    return true;
}

double TSpeedVideoSource::GetFramePhase(double frameStart, double frameEnd, double time)
{
    if (!FSpeeds)
        return 0;
    const double a = FSpeeds->ShowToVideo(frameStart);
    const double b = FSpeeds->ShowToVideo(frameEnd) - a;
    const double d = FSpeeds->ShowToVideo(time) - a;
    // The phase is measured in video time: if 0 to 20 ms maps to 0 to 40, time 5 maps to 10 and
    // gives 0.25. Times outside the frame give 0.
    return b > 0 && d > 0 && d <= b ? d / b : 0;
}

bool TSpeedVideoSource::ReadYUV(TYUVImage* image)
{
    return FInner && FSpeeds && FInner->ReadYUV(image);
}

bool TSpeedVideoSource::ReadBitmap(TBitmap* bitmap)
{
    return FInner && FSpeeds && FInner->ReadBitmap(bitmap);
}

bool TSpeedVideoSource::DecodeFrame(int32_t index)
{
    TVideoFrameInfo info;
    return FInner && FSpeeds && FInner->ReadFrame(index, info);
}

}  // namespace kov
