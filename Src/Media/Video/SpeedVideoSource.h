// SpeedVideoSource - TSpeedVideoSource: a frame source whose frame times are show times of a
// speed curve or rate factor over an inner source (video times).
//
// Owns the inner source and its speed helper. One thread at a time.
#pragma once
#include "SysObj.h"
#include "VideoSpeedHelper.h"
#include "qxVideoSource.h"
#include <cstdint>

namespace kov {

class TIniList;

class TSpeedVideoSource : public TFrameSource {
public:
    // inner must be given (assertion); the source takes a reference to it.
    explicit TSpeedVideoSource(TFrameSource* inner);
    void Dispose() override;
    // Reads the speeds from node (borrowed, see TSpeedHelper) and sets the own frame rate to
    // the inner's over the curve.
    void SetSpeeds(TIniList* node);

    bool GetFrameAtTime(double timeMs, TVideoFrameInfo& info) override;
    bool GetNextFrame(TVideoFrameInfo& info) override;
    double GetFramePhase(double frameStart, double frameEnd, double time) override;
    bool ReadYUV(TYUVImage* image) override;
    bool ReadBitmap(TBitmap* bitmap) override;
    bool DecodeFrame(int32_t index) override;

    TFrameSource* Inner() const { return FInner.Get(); }
    TSpeedHelper* Speeds() const { return FSpeeds.Get(); }

private:
    TRef<TFrameSource> FInner;
    TRef<TSpeedHelper> FSpeeds;
    void ToShow(TVideoFrameInfo& info) const;
};

}  // namespace kov
