// What a headless run leaves behind: the frame table and the frames.
#include "PlayerTestUtil.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxHeadlessRun.h"

namespace kov {
namespace {

TEST(HeadlessRun, ASteppedRunWritesEveryFrameAndItsRow)
{
    test::TTempFolder dir;
    THeadlessRecorder rec;
    UnicodeString error;
    // The folder out/run does not exist beforehand, so Open has to create both levels. The flag
    // true asks for frame images besides the table.
    ASSERT_TRUE(rec.Open(dir / "out/run", true, error)) << UnicodeToUTF8(error);
    auto frame = New<TDirectBitmap>(4, 3, A8R8G8B8);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(rec.AddFrame(i * 40.0, i * 40.0, 12.5 * i, frame.Get(), error));
    // The recorder is closed before the table is read, so that all rows are on disk. Values have
    // three decimals: frame 2 has 2 * 40 = 80.000 and 2 * 12.5 = 25.000.
    rec.Close();
    EXPECT_EQ(test::ReadTextFile(dir / "out/run/frames.csv"),
              "frame,show_time,music_clock,wall_ms\n0,0.000,0.000,0.000\n"
              "1,40.000,40.000,12.500\n2,80.000,80.000,25.000\n");
    EXPECT_EQ(test::ReadTextFile(dir / "out/run/frame_00002.bmp").substr(0, 2), "BM");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out/run/frame_00003.bmp"));
}

TEST(HeadlessRun, ARealtimeRunWritesTheTableOnly)
{
    test::TTempFolder dir;
    THeadlessRecorder rec;
    UnicodeString error;
    ASSERT_TRUE(rec.Open(dir / "rt", false, error));
    // No frame image is needed when the recorder was opened for the table alone; the row still
    // counts as a frame.
    EXPECT_TRUE(rec.AddFrame(1, 2, 3, nullptr, error));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "rt/frame_00000.bmp"));
    EXPECT_EQ(rec.FrameCount(), 1);
}

TEST(HeadlessRun, FailuresNameTheirReason)
{
    test::TTempFolder dir;
    test::WriteTextFile(dir / "file", "x");
    THeadlessRecorder rec;
    UnicodeString error;
    // A plain file stands where the parent folder would have to be, so the folder cannot be made.
    // The same recorder can be opened again after this failure.
    EXPECT_FALSE(rec.Open(dir / "file/sub", true, error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(rec.Open(dir / "ok", true, error));
    auto grey = New<TDirectBitmap>(2, 2, Y8);
    EXPECT_FALSE(rec.AddFrame(0, 0, 0, grey.Get(), error));
    EXPECT_NE(error.find(u"BMP"), UnicodeString::npos);
    EXPECT_EQ(THeadlessRecorder::FrameFileName(12345), u"frame_12345.bmp");
    UnicodeString reason;
    // The first number is the count of frames asked for, the second the count that came. Asking
    // for 0 sets no demand, so 3 frames are fine, while 10 of 75 fails with a reason.
    EXPECT_EQ(THeadlessRecorder::ExitCodeOf(75, 75, reason), 0);
    EXPECT_EQ(THeadlessRecorder::ExitCodeOf(0, 3, reason), 0);
    EXPECT_EQ(THeadlessRecorder::ExitCodeOf(75, 10, reason), 1);
    EXPECT_EQ(reason, u"10 of 75 frames came");
}

}  // namespace
}  // namespace kov
