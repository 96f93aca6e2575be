#include "GetImageSizeThread.h"
#include "ImageTestUtil.h"
#include "ImagingSeam.h"
#include "JpegTestWriter.h"
#include "KovTest.h"
#include "PngTestWriter.h"
#include "qxApplication.h"
#include "qyThreads2.h"
#include "TestBytes.h"
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

using namespace kov;

namespace {

struct TAnswer {
    UnicodeString Name;
    int32_t Width, Height, DurationMs;
    bool operator==(const TAnswer&) const = default;
    friend void PrintTo(const TAnswer& a, std::ostream* os)
    {
        *os << std::string(a.Name.begin(), a.Name.end()) << " " << a.Width << "x" << a.Height
            << " " << a.DurationMs << " ms";
    }
};

using kov::test::WriteTestFile;

// What the stand-ins for the media layer saw, and a gate that holds the worker inside a read.
struct TMediaStandIn {
    // Guards the fields below, which the worker thread changes during a read.
    std::mutex Lock;
    std::vector<UnicodeString> VideoReads;
    test::TSignal* Entered = nullptr;  // set when a read of a video begins
    test::TSignal* Release = nullptr;  // the read waits for it
};
TMediaStandIn* MediaStandIn = nullptr;

bool StandInVideoInfo(const UnicodeString& name, int32_t& w, int32_t& h, int32_t& ms)
{
    // The signals are taken under the lock but used after it is released, so a held read never
    // keeps the test from locking. The exchange leaves null behind, which makes the gate work for
    // one read: later videos pass straight through.
    test::TSignal *entered, *release;
    {
        std::lock_guard lock(MediaStandIn->Lock);
        MediaStandIn->VideoReads.push_back(name);
        entered = std::exchange(MediaStandIn->Entered, nullptr);
        release = std::exchange(MediaStandIn->Release, nullptr);
    }
    // Entered has to be set before the wait on Release. The test releases the read after it has
    // seen Entered, so the other order would leave both threads waiting.
    if (entered)
        entered->Set();
    if (release) {
        EXPECT_TRUE(release->Wait());
    }
    w = 640;
    h = 360;
    ms = 5000;
    return true;
}

int32_t StandInAudioDuration(const UnicodeString&)
{
    return 1234;
}

class ImageSizeWorker : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        MediaStandIn = &FMedia;
        FSeam.emplace(ImagingSeam(), TImagingSeam{.VideoFileInfo = &StandInVideoInfo,
                                                  .AudioFileDuration = &StandInAudioDuration});
        // Detach gives up the counted reference, so the raw pointer is the fixture's to free in
        // TearDown.
        FWorker = New<TThreadImageInfo>().Detach();
        FWorker->OnResult = TImageInfoMethod::Of(FOnResult);
        ASSERT_TRUE(FWorker->Start());
    }
    void TearDown() override
    {
        // The worker goes first because a running read still uses the seam and MediaStandIn. Leaks
        // are checked last, when the objects made in SetUp have been given back.
        StopAndFreeMonitor(FWorker);
        FSeam.reset();
        MediaStandIn = nullptr;
        Free(Application);
        EXPECT_TRUE(FLeaks.Settle());
    }
    // Runs the owner loop until count answers have arrived.
    bool DriveAnswers(size_t count)
    {
        // The count is a total since FAnswers was last cleared, not a number of further answers.
        return test::DriveUntil([&] { return FAnswers.size() >= count; },
                                [] { Application->ProcessMessages(0, 0); });
    }

    test::TLeakCheck FLeaks;
    test::TTempFolder FFolder;
    TMediaStandIn FMedia;
    std::optional<TSeamScope<TImagingSeam>> FSeam;  // the media answers of the stand-ins
    TThreadImageInfo* FWorker = nullptr;
    std::vector<TAnswer> FAnswers;
    std::function<void(TThreadImageInfo*, int32_t, int32_t, int32_t, const UnicodeString&)>
        FOnResult = [this](TThreadImageInfo* sender, int32_t w, int32_t h, int32_t ms,
                           const UnicodeString& name) {
            // Running on the main thread is also what lets FAnswers do without a lock.
            EXPECT_EQ(sender, FWorker);
            EXPECT_TRUE(IsMainThread());
            FAnswers.push_back({name, w, h, ms});
        };
};

struct TSizeCase {
    const char* File;
    std::vector<uint8_t> Bytes;  // empty and Exists false: no file
    bool Exists;
    TAnswer Expected;  // name filled in by the test
    const char* Why;
};

std::vector<uint8_t> WideBmp()
{
    // 70000 does not fit in 16 bits and would be cut to 4464 there. One row keeps the data at
    // 210000 bytes.
    test::TBmpBuilder b;
    b.Width = 70000;
    b.Height = 1;
    b.Rows.push_back(std::vector<uint8_t>(size_t(b.Width) * 3, 90));
    return b.Build();
}

std::vector<uint8_t> SmallJpeg()
{
    test::TJpegSpec s;
    s.Width = 40;
    s.Height = 24;
    s.Pixels = test::JpegRampPixels(s.Width, s.Height, 3);
    return test::WriteJpeg(s);
}

TEST_F(ImageSizeWorker, AnswersGiveTheSizeOrTheLengthOfEachKindOfFile)
{
    // The file starts as a PNG does, so it fails on the 0xEE filler that follows and not on its
    // signature.
    std::vector<uint8_t> brokenPng = test::PngSignatureBytes();
    brokenPng.resize(64, 0xEE);
    const TSizeCase cases[] = {
        {"wide.bmp", WideBmp(), true, {u"", 70000, 1, 0},
         "a picture wider than 16 bits keeps its whole size"},
        {"Photo.JPG", SmallJpeg(), true, {u"", 40, 24, 0}, "a JPEG by an upper-case name"},
        {"song.mp3", {}, true, {u"", 0, 0, 1234}, "a sound has a length and no size"},
        {"clip.MP4", {}, true, {u"", 640, 360, 5000}, "a video has both"},
        {"missing.png", {}, false, {u"", 0, 0, 0}, "a missing file answers 0 for its name"},
        {"broken.png", brokenPng, true, {u"", 0, 0, 0}, "damaged data answer 0"},
        {"notes.txt", {'h', 'i'}, true, {u"", 0, 0, 0}, "no loader reads it"},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const UnicodeString path = FFolder / c.File;
        if (c.Exists)
            WriteTestFile(path, c.Bytes);
        // Emptied so that DriveAnswers(1) waits for this case's own answer.
        FAnswers.clear();
        FWorker->Request(path);
        ASSERT_TRUE(DriveAnswers(1));
        TAnswer expected = c.Expected;
        expected.Name = path;
        EXPECT_EQ(FAnswers, std::vector<TAnswer>{expected});
    }
}

TEST_F(ImageSizeWorker, OnlyTheNewestRequestIsReadAndAnswered)
{
    const UnicodeString busy = FFolder / "busy.mp4", a = FFolder / "a.mp4",
                        b = FFolder / "b.mp4";
    for (const UnicodeString& name : {busy, a, b})
        WriteTestFile(name, {});
    test::TSignal entered, release;
    FMedia.Entered = &entered;
    FMedia.Release = &release;
    FWorker->Request(busy);
    // Without this wait, a could replace busy before its read began, and the list of reads would
    // differ.
    ASSERT_TRUE(entered.Wait()) << "the worker is inside the read of the first file";
    // Asked for a and then b while the first file is being read: a waits and is replaced.
    FWorker->Request(a);
    FWorker->Request(b);
    release.Set();
    ASSERT_TRUE(DriveAnswers(1));
    EXPECT_EQ(FAnswers, (std::vector<TAnswer>{{b, 640, 360, 5000}}))
        << "the first file's answer arrives first and is dropped";
    {
        std::lock_guard lock(FMedia.Lock);
        EXPECT_EQ(FMedia.VideoReads, (std::vector<UnicodeString>{busy, b}))
            << "a was never read";
    }
    // The answer is passed on once: asking again reads and answers again.
    FWorker->Request(b);
    // The first answer for b is still in the list, so the second one makes two.
    ASSERT_TRUE(DriveAnswers(2));
    EXPECT_EQ(FAnswers.size(), 2u);
}

}  // namespace
