// A stand-in for the video transform that the export tests install as the frame server's
// renderer: each frame is one flat colour whose luma tells the time it was asked for.
#pragma once
#include "ExportBackEnd.h"
#include "KovEncoderJob.h"
#include "KovFrameServer3.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "qxIni.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace kov::test {

class TTimeSource : public TVideoFrameSource {
public:
    bool Render(double t1, double t2, TSysBitmap* bitmap) override
    {
        Pace();
        std::lock_guard lock(Lock);
        Times.push_back({t1, t2});
        if (FailAt.count(int32_t(std::lround(t1))))
            return false;
        bitmap->FillRect({0, 0, bitmap->Width(), bitmap->Height()},
                         0xFF008080u | uint32_t(LumaOf(t1)) << 16);
        return true;
    }
    // With Planes the same frames come as 4:2:0 planes of Size, as the renderer offers them.
    bool CanRenderPlanes() override { return Planes; }
    bool RenderPlanes(double t1, double t2, TFramePlanes& planes) override
    {
        Pace();
        std::lock_guard lock(Lock);
        Times.push_back({t1, t2});
        ++PlaneFrames;
        if (FailAt.count(int32_t(std::lround(t1))))
            return false;
        const size_t luma = size_t(Size.Width) * size_t(Size.Height);
        Bytes.assign(luma + luma / 2, 0x80);
        std::fill_n(Bytes.begin(), luma, LumaOf(t1));
        planes.Data[0] = Bytes.data();
        planes.Data[1] = Bytes.data() + luma;
        planes.Data[2] = Bytes.data() + luma + luma / 4;
        planes.Stride[0] = Size.Width;
        planes.Stride[1] = planes.Stride[2] = Size.Width / 2;
        return true;
    }
    // With FrameMs each frame takes at least that long, so that a test acts while a run is
    // under way however fast the machine encodes.
    void Pace() const
    {
        if (const int32_t ms = FrameMs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // 40 ms steps (25 fps) give distinct lumas 16, 17, ... for 200 frames.
    static uint8_t LumaOf(double t) { return uint8_t(16 + (std::lround(t) / 40) % 200); }
    std::atomic<int32_t> FrameMs{0};
    std::mutex Lock;
    std::vector<std::pair<double, double>> Times;
    std::set<int32_t> FailAt;
    bool Planes = false;
    int32_t PlaneFrames = 0;
    TSize Size{};  // the target's, from the frame server
    std::vector<uint8_t> Bytes;
};

inline TTimeSource*& CurrentTimeSource()
{
    static TTimeSource* source = nullptr;
    return source;
}
inline TFrameSourceParams& LastFrameSourceParams()
{
    static TFrameSourceParams params;
    return params;
}
inline TRef<TVideoFrameSource> MakeTimeSource(const TFrameSourceParams& p)
{
    LastFrameSourceParams() = p;
    CurrentTimeSource()->Size = p.TargetSize;
    return TRef<TVideoFrameSource>::Share(CurrentTimeSource());
}

// Installs a fresh time source as the renderer for the life of the fixture.
class TimeSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        Source = New<TTimeSource>();
        CurrentTimeSource() = Source.Get();
        ExportBackEnd().CreateFrameSource = &MakeTimeSource;
    }
    void TearDown() override
    {
        ExportBackEnd().CreateFrameSource = nullptr;
        CurrentTimeSource() = nullptr;
    }
    // A project of two slides ending at lengthMs, 4:3 unless show says otherwise; music adds a
    // Music block over file.
    UnicodeString Project(int32_t lengthMs, bool withTimes = true,
                          const std::u16string& music = {}, TSize show = {1024, 768})
    {
        auto ini = New<TIniFile>();
        ini->WriteInteger(u"Main", u"opt_scr_width", show.Width);
        ini->WriteInteger(u"Main", u"opt_scr_height", show.Height);
        if (withTimes) {
            ini->WriteInteger(u"Times", u"opt_slidescount", 2);
            ini->WriteInteger(u"Times", u"opt_synchpos1", lengthMs / 2);
            ini->WriteInteger(u"Times", u"opt_synchpos2", lengthMs);
        }
        ini->WriteString(u"Slide1", u"x", u"1");
        ini->WriteString(u"Slide2", u"x", u"1");
        if (!music.empty()) {
            TIniObject* block = TIniObject::Create(ini->ForceSection(u"Main"), u"Music", u"Music");
            TIniObject* track = TIniObject::Create(block, u"Track1", u"TMusicTrack");
            TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
            TIniList::WriteString(item, u"FileName", music);
            TIniList::WriteString(item, u"Duration", u"2000");
            TIniList::WriteString(TIniObject::Create(block, u"Options", u"TMusicOptions"),
                                  u"IsRepeat", u"1");
        }
        const UnicodeString f = Dir / ("show" + std::to_string(++FCount) + ".kov");
        EXPECT_TRUE(ini->SaveToFile(f));
        return f;
    }
    TRef<TTimeSource> Source;
    TTempFolder Dir;

private:
    int FCount = 0;
};

// A job quick to encode: 32 x 32 frames at 25 a second, lossless H.264 and AAC.
inline TEncoderJob SmallTestJob()
{
    TEncoderJob j;
    j.Width = 32;
    j.Height = 32;
    j.CodecA = u"aac";
    j.CodecV = u"libx264";
    j.VideoRate = 500;
    j.FpsNum = 25;
    j.FpsDen = 1;
    j.AudioKbps = 128;
    j.SampleRate = 48000;
    j.Flags = jfLossless;
    j.VidCmdLine = u"-preset ultrafast";
    return j;
}

}  // namespace kov::test
