// The video-style bar: layout with and without hours, the wrapped position, mute, seek drags
// and their pauses, the grab offset, a time during a drag, and bars too small to draw.
#include "OverlayTestSupport.h"
#include "VideoNavBar.h"

namespace kov::test {

namespace {

const char* const kVideoSkin = kVideoSkinText;

// The skin with one line replaced.
std::string SkinWith(const std::string& line, const std::string& by,
                     std::string s = kVideoSkin)
{
    // The newline in the search makes the match end where the line ends, and stays in place since
    // only line.size() characters are replaced. A line that is not found records a failure, and
    // replace then throws std::out_of_range.
    const size_t at = s.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    return s.replace(at, line.size(), by);
}

// A bar at scale 1 with its host played by plain fields: the callbacks read Playing and Length and
// record what the bar asks for. They capture this, so a fixture must stay where it was built and
// not be copied or moved. Bar is declared after Shelf and so is released before it.
struct TVideoFixture {
    TPictureShelf Shelf;
    TRef<TVideoNavBar> Bar = New<TVideoNavBar>();
    bool Playing = true;
    double Length = 60000;
    int32_t PlayPauses = 0, Paints = 0;
    std::vector<double> Seeks, Volumes;
    std::vector<int32_t> Clicks;

    explicit TVideoFixture(const std::string& skin = kVideoSkin, int32_t width = 640)
    {
        // The keys are the folder given to Load, "v/", followed by the file name in the skin. The
        // knob is the one white picture, so a white pixel on the track can be told from the grey
        // line.
        Shelf.Pictures[u"v/back.png"] = Solid(64, 40, 0xFF303030);
        Shelf.Pictures[u"v/line.png"] = Solid(16, 6, 0xFF808080);
        Shelf.Pictures[u"v/knob.png"] = Solid(12, 12, 0xFFFFFFFF);
        Shelf.Pictures[u"v/normal.png"] = Solid(224, 32, 0xFF0000C0);
        Shelf.Pictures[u"v/hover.png"] = Solid(224, 32, 0xFF00C000);
        Shelf.Pictures[u"v/click.png"] = Solid(224, 32, 0xFFC00000);
        Bar->OnLoadImage = Shelf.Loader();
        Bar->IsPlaying = [this](TCustomNavBar*) { return Playing; };
        Bar->GetDuration = [this](TCustomNavBar*) { return Length; };
        // Flips Playing, which IsPlaying reports back, so the bar sees the effect of its own
        // request as it would with a real show.
        Bar->OnPlayPause = [this](TCustomNavBar*) {
            ++PlayPauses;
            Playing = !Playing;
        };
        Bar->OnSeek = [this](TCustomNavBar*, double t) { Seeks.push_back(t); };
        Bar->OnVolume = [this](TCustomNavBar*, double v) { Volumes.push_back(v); };
        Bar->OnClick = [this](TCustomNavBar*, int32_t i) { Clicks.push_back(i); };
        Bar->OnPaint = [this](TCustomNavBar*, const TRect&) { ++Paints; };
        // The callbacks are set before Load so that they are in place for whatever the bar asks
        // from here on.
        Bar->Load(IniDocFromText(skin).Get(), u"v/");
        Bar->SetWidth(width);
        Bar->SetScale(1.0);
    }
    // Gives the bar its buttons, time and volume. Tests that change Length or Playing do so before
    // this call. The 0.7 is the volume that the mute test expects back.
    void Start(std::vector<int32_t> buttons = {})
    {
        Bar->SetButtons(buttons);
        Bar->SetTime(0);
        Bar->SetVolume(0.7);
    }
    // Half the bar's height, 20 for the 40-pixel skin: a y that hits the buttons as well as the
    // knob.
    int32_t Mid() const { return Bar->ScaledHeight() / 2; }
    // The last argument tells the events apart: 1 presses, 2 releases, and the drag tests send 0
    // for a move in between.
    void Click(int32_t x, int32_t y)
    {
        Bar->MouseEvent(1, 0, x, y, 1);
        Bar->MouseEvent(1, 0, x, y, 2);
    }
};

}  // namespace

// The two lengths lie on either side of the limit: 3599000 ms is one second short of an hour,
// 3600000 is exactly one. Hours then appear in both halves of the text, and the track gives up the
// room at its right end only.
TEST(VideoNavBar, AnHourOrMoreShowsHoursAndShortensTheTrack)
{
    struct TCase {
        double Length;
        const char16_t* Text;
        int32_t TrackEnd;
    } cases[] = {
        {3599000, u"00:00 / 59:59", 436},
        {3600000, u"00:00:00 / 01:00:00", 388},  // 6 digit widths of 8 shorter
    };
    for (const TCase& c : cases) {
        TVideoFixture f;
        f.Length = c.Length;
        f.Start();
        EXPECT_EQ(f.Bar->TimeText(), c.Text);
        EXPECT_EQ(f.Bar->TrackStart(), 44);
        EXPECT_EQ(f.Bar->TrackEnd(), c.TrackEnd);
    }
    // The 12 is the skin's DefaultScale, and the fixture's SetScale(1.0) leaves it alone.
    EXPECT_FLOAT_EQ(TVideoFixture().Bar->RecommendedScale, 12);
}

TEST(VideoNavBar, APositionPastTheLengthWrapsWithIt)
{
    TVideoFixture f;
    f.Start();
    // 150000 modulo the length of 60000 is 30000, so both the text and the knob stand at the half.
    f.Bar->SetTime(150000);
    EXPECT_EQ(f.Bar->TimeText(), u"00:30 / 01:00");
    // Half of the knob's travel (44 .. 436 - 12) from the track's start, plus half a knob.
    EXPECT_EQ(f.Bar->KnobCenterX(), 44 + 190 + 6);
    ASSERT_TRUE(f.Bar->Bitmap);
    EXPECT_EQ(Pixel(f.Bar->Bitmap.Get(), 240, f.Mid()), 0xFFFFFFFFu);  // the knob
}

TEST(VideoNavBar, MuteSavesTheVolumeAndRestoresIt)
{
    TVideoFixture f;
    f.Start();
    // Half of the 32-pixel button width, to click in the middle of the mute button.
    const int32_t mute = f.Bar->MuteX() + 16;
    f.Click(mute, f.Mid());
    f.Click(mute, f.Mid());
    // The first click reports 0 and the second reports the saved 0.7, so the volume callback hears
    // of both changes.
    EXPECT_EQ(f.Volumes, (std::vector<double>{0.0, 0.7}));
    EXPECT_DOUBLE_EQ(f.Bar->Volume, 0.7);
}

TEST(VideoNavBar, DraggingTheKnobPausesOnlyAPlayingShow)
{
    // The play/pause request is a toggle, so sending it for a show already paused would start it.
    // The paused case therefore expects no request at all, yet still expects seeks.
    for (bool playing : {true, false}) {
        SCOPED_TRACE(playing);
        TVideoFixture f;
        f.Playing = playing;
        f.Start();
        const int32_t x = f.Bar->KnobCenterX();
        f.Bar->MouseEvent(1, 0, x, f.Mid(), 1);
        EXPECT_EQ(f.PlayPauses, playing ? 1 : 0);
        EXPECT_FALSE(f.Playing);
        // The pointer moves 100 pixels before the release, so the press is a real drag and at
        // least one seek must follow.
        f.Bar->MouseEvent(1, 16, x + 100, f.Mid(), 0);
        f.Bar->MouseEvent(1, 0, x + 100, f.Mid(), 2);
        EXPECT_EQ(f.PlayPauses, playing ? 2 : 0);
        EXPECT_EQ(f.Playing, playing);
        ASSERT_FALSE(f.Seeks.empty());
    }
}

TEST(VideoNavBar, AGrabOnTheKnobKeepsItsOffsetAndAGrabBesideItJumps)
{
    TVideoFixture f;
    f.Start();
    // A double, so that the divisions below keep their fractions. The knob's left edge runs from
    // 44 to 436 less the knob's width of 12.
    const double travel = 436 - 12 - 44;  // 380 pixels for the whole length
    const int32_t knob = f.Bar->KnobCenterX();  // 50 at time 0
    // Pressed 3 pixels right of the knob's centre and moved by 38, the knob must move by 38 and
    // not by 41: 38 / 380 of 60000 ms is 6000 ms. The single seek comes from the move, as the
    // press sends none.
    f.Bar->MouseEvent(1, 0, knob + 3, f.Mid(), 1);
    f.Bar->MouseEvent(1, 16, knob + 3 + 38, f.Mid(), 0);
    ASSERT_EQ(f.Seeks.size(), 1u);
    EXPECT_NEAR(f.Seeks[0], 38 / travel * 60000, 1e-6);
    // A time reported during the drag does not move the knob.
    f.Bar->SetTime(0);
    EXPECT_EQ(f.Bar->KnobCenterX(), knob + 38);
    f.Bar->MouseEvent(1, 0, knob + 3 + 38, f.Mid(), 2);

    TVideoFixture g;
    g.Start();
    g.Bar->MouseEvent(1, 0, 300, g.Mid(), 1);  // far from the knob
    // Without an offset to keep, the knob's centre goes under the pointer. At 250 its left edge is
    // at 244, which is 200 pixels of travel, or about 31579 ms.
    g.Bar->MouseEvent(1, 16, 250, g.Mid(), 0);
    ASSERT_EQ(g.Seeks.size(), 1u);
    EXPECT_NEAR(g.Seeks[0], (250 - 44 - 6) / travel * 60000, 1e-6);
}

TEST(VideoNavBar, ButtonsAreClickedByTheirPositionAndPlayPauseByMinusOne)
{
    TVideoFixture f;
    // The ids are given in reverse to show that OnClick reports the place in the row and not the
    // id: the first button has id 1 but reports 0. The clicks at 20, 52 and 84 are the middles of
    // three 32-pixel cells, play/pause first.
    f.Start({1, 0});  // forward, backward
    f.Click(4 + 16, f.Mid());
    f.Click(4 + 32 + 16, f.Mid());
    f.Click(4 + 64 + 16, f.Mid());
    EXPECT_EQ(f.Clicks, (std::vector<int32_t>{-1, 0, 1}));
    EXPECT_EQ(f.Bar->TrackStart(), 3 * 32 + 4 + 8);
}

TEST(VideoNavBar, ABarThatCannotFitItsTrackDrawsAndAnswersNothing)
{
    // At scale 1 the play and mute buttons (64), the volume control (60) and the gaps (34) take
    // 158 pixels before any digit or track, so 150 is too narrow. In the second case the width is
    // ample and the skin's zero height alone rules the bar out.
    struct TCase {
        std::string Skin;
        int32_t Width;
        const char* Why;
    } cases[] = {
        {kVideoSkin, 150, "narrower than its parts"},
        {SkinWith("BarSize=640,40", "BarSize=640,0"), 640, "no bar height"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        TVideoFixture f(c.Skin, c.Width);
        // Asking for a height afterwards must not rescue either bar.
        f.Bar->SetHeight(40);
        EXPECT_EQ(f.Bar->TooSmall, 1);
        f.Start();
        // The point (20, 20) is the middle of the play button on a bar that fits, so the empty
        // click list is not due to a miss.
        f.Click(20, 20);
        EXPECT_FALSE(f.Bar->Bitmap);
        EXPECT_EQ(f.Paints, 0);
        EXPECT_TRUE(f.Clicks.empty());
    }
    // Room for the knob but gaps that no scale can shrink: the halving stops, too small.
    std::string tiny = SkinWith("RightSpace=6", "RightSpace=100");
    // Each call edits the result of the one before. The gaps now add up to 128 of the 200 pixels,
    // while buttons, digits and volume control are made tiny.
    tiny = SkinWith("BtnSize=32,32", "BtnSize=2,2", tiny);
    tiny = SkinWith("DigitSize=8,16", "DigitSize=1,1", tiny);
    tiny = SkinWith("VolumeControlLength=60", "VolumeControlLength=1", tiny);
    TVideoFixture g(tiny, 200);
    EXPECT_EQ(g.Bar->TooSmall, 1);
    EXPECT_LT(g.Bar->Scale, kMinVideoBarScale);
}

TEST(VideoNavBar, ADigitSizeOfZeroGivesNoTimeText)
{
    TVideoFixture f(SkinWith("DigitSize=8,16", "DigitSize=0,0"));
    f.Start();
    // Only the text is lost: the bar itself is still drawn.
    ASSERT_TRUE(f.Bar->Bitmap);
    EXPECT_EQ(f.Bar->GlyphRenders, 0);
    TVideoFixture g;
    g.Start();
    g.Bar->SetTime(1000);
    g.Bar->SetTime(2000);
    // Start has already set time 0, so three times are shown with a single render.
    EXPECT_EQ(g.Bar->GlyphRenders, 1);  // rendered once, reused for every second
}

}  // namespace kov::test
