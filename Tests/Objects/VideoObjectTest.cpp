// Timing and geometry rules of video and audio objects.
#include "KovVideoObject2.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include <gtest/gtest.h>

namespace kov {
namespace {

// The time in the file is the rate times the start plus the time spent in the clip, which is held
// between 0 and the shown length. At 3000 that is 2 * (2000 + 2000) = 8000, and past the end 2 *
// (2000 + 4000) = 12000. Reversed clips count the same stretch backwards.
TEST(VideoObjectTiming, ClipTimesBeforeInsideAndAfterTheClip)
{
    // A clip shown from 1000 ms on its slide for 4000 ms, from 2000 ms into the file, at
    // twice the speed.
    TVideoClipTiming c;
    c.ClipStartTime = 1000;
    c.ClipShowDuration = 4000;
    c.ClipShowStart = 2000;
    c.ClipRate = 2;
    struct TCase {
        bool Reverse;
        double T, Want;
        const char* Why;
    };
    const TCase cases[] = {
        {false, 500, 4000, "before: the first frame"},
        {false, 1000, 4000, "at its start"},
        {false, 3000, 8000, "inside"},
        {false, 9000, 12000, "after: the last frame"},
        {true, 500, 12000, "reversed, before: the last frame"},
        {true, 3000, 8000, "reversed, inside"},
        {true, 9000, 4000, "reversed, after: the first frame"},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Why);
        c.Reverse = k.Reverse;
        EXPECT_DOUBLE_EQ(ClipTimeAt(c, k.T, 0, 0), k.Want);
    }
    c.Reverse = false;
    EXPECT_DOUBLE_EQ(ClipTimeAt(c, 1500, 0, 2000), 4000) << "the object starts later";
    // 3000 ms from before plus 1500 minus the clip's start at 1000 makes 3500; the object's own
    // start no longer counts.
    EXPECT_DOUBLE_EQ(ClipTimeAt(c, 1500, 3000, 2000), 2 * (2000 + 3500))
        << "a clip begun on an earlier slide runs on";
}

// At 25 frames a second a frame lasts 40 ms, so half of it, 20, is added. A rate of 0 has no frame
// length and leaves the time alone.
TEST(VideoObjectTiming, ExactFramesAreAskedAtTheirMiddle)
{
    EXPECT_DOUBLE_EQ(ExactClipTime(1000, 25), 1020);
    EXPECT_DOUBLE_EQ(ExactClipTime(1000, 0), 1000);
}

// A crop on the shown picture's left side belongs to another side of the stored one, depending on
// the turn.
TEST(VideoObjectGeometry, CropFollowsTheRotation)
{
    const TCropPercents crop{10, 0, 0, 0};
    const TCropPercents r90 = CropForRotation(crop, 90);
    EXPECT_EQ(r90.Left, 0);
    EXPECT_EQ(r90.Bottom, 10) << "the 10 percent apply to the stored picture's bottom edge";
    const TCropPercents r180 = CropForRotation(crop, 180);
    EXPECT_EQ(r180.Right, 10);
    EXPECT_EQ(CropForRotation(crop, 270).Top, 10);
    EXPECT_EQ(CropForRotation(crop, 450).Left, 10) << "rotations are not reduced";
    EXPECT_DOUBLE_EQ(VideoPixelAspect(2, 720, 576), 576 * 1.777778 / 720);
    EXPECT_DOUBLE_EQ(VideoPixelAspect(0, 720, 576), 1.0);
}

TEST(VideoObjectGeometry, FieldModes)
{
    EXPECT_EQ(ParseDeinterlaceType(u"bobodd"), 3);
    EXPECT_EQ(ParseDeinterlaceType(u"Wave"), 1);
    // An unknown word gives 0, the same as no choice.
    EXPECT_EQ(ParseDeinterlaceType(u"nonsense"), 0);
    EXPECT_EQ(VideoFieldMode(0, false, false, 0.7), 0) << "progressive: both fields";
    // The result 0 means both fields; 1 and 2 pick one, by the position within the frame and the
    // field order.
    EXPECT_EQ(VideoFieldMode(0, true, true, 0.7), 2);
    EXPECT_EQ(VideoFieldMode(0, true, true, 0.2), 1);
    EXPECT_EQ(VideoFieldMode(0, true, false, 0.7), 1);
    EXPECT_EQ(VideoFieldMode(3, false, false, 0.2), 2);
    EXPECT_EQ(VideoFieldMode(1, true, true, 0.9), 0);
}

// The flag alone decides, for the same file name.
TEST(AudioObject, TheIconShowsOnlyWhileEditing)
{
    EXPECT_TRUE(AudioObjectIcon(u"song.mp3", true)) << "the music icon of an MP3";
    EXPECT_FALSE(AudioObjectIcon(u"song.mp3", false)) << "a playing show shows nothing";
}

}  // namespace
}  // namespace kov
