// The show fixture generator: what it writes opens through the project opener and the show
// source as the player opens a plain project, with the times asked for, and its media decode.
#include "KovTest.h"
#include "MediaStartup.h"
#include "OpenKovProjectFile.h"
#include "ShowFixtures.h"
#include "SysJpegLoader.h"
#include "qxAudioSource.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxKovMusicSource2.h"
#include "qxKovSource2.h"
#include "qyFileStream.h"
#include "qxUTF8.h"
#include <cmath>

namespace kov {
namespace {

using test::TShowFixture;

// The pixel (x, y) of a decoded picture as 0xRRGGBB.
uint32_t PixelOf(TBitmap* b, int32_t x, int32_t y)
{
    // The buffer holds exactly one pixel, and the format must have at least three bytes per pixel
    // because px[2] is read below.
    std::vector<uint8_t> px(size_t(b->BytesPerPixel()));
    b->GetPixels(px, 0, x, y, 1);
    // Bytes lie blue first, so {0xFF, 0x00, 0x00} becomes 0x0000FF.
    return uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
}

// Compares channel by channel with an inclusive limit: with tolerance 6, 0x00FF00 matches
// 0x06F900, while a difference of 7 in one channel fails.
bool NearRgb(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

TEST(ShowFixtures, AGeneratedShowOpensWithItsTimesAndItsMediaDecode)
{
    StartModules(MediaModuleSteps());
    test::TTempFolder dir;
    TShowFixture fx(dir.Path());
    // Order matters in this chain: Dissolve applies to the slide added after it, while Beep,
    // EndAction and RunProgram belong to the slide added before them. The checks below count on
    // this, for example the beep on slide index 1.
    fx.Size(320, 180)
        .Solid(0xFF0000, 2000)
        .Dissolve(500)
        .PhotoGradient(320, 180, 0x00FF00, 0x0000FF, 1500)
        .Beep(880, 300)
        .Dissolve(250)
        .Text("Hello", 0xFFFFFF, 0x000080, 1000)
        .EndAction("pause")
        .Photo(64, 48, 0xFFFF00, 1000)
        .RunProgram("/bin/true")
        .EndAction("stop")
        .Music(440, 6000)
        .HelpDialog("Help");
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "Show.kov");

    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> ini = OpenProjectFile(show.u16string(), u"", u"12.04", false, newer, converted,
                                         false, &error);
    ASSERT_TRUE(ini) << UnicodeToUTF8(error) << "\n" << fx.IniText();
    TRef<TFileAccessor> files = CreateDiskFileAccessor();
    // The folder is given with a closing slash; the bare media names further down are resolved
    // through this accessor.
    files->SetProjectFolder(dir.Path().u16string() + u"/");
    auto source = New<qxKovSource2::TKovSource>(files.Get(), ini.Get());

    ASSERT_EQ(source->SlideCount, 4);
    // 2000 + 1500 + 1000 + 1000: dissolves add no time, and the 6000 ms of music does not stretch
    // the show.
    EXPECT_EQ(source->ShowLength, 5500.0);
    // A dissolve lies inside the slide it leads into: the second slide starts at 2000, is fully in
    // at 2500 and ends at 3500.
    const struct {
        double Start, End, In;
    } times[] = {{0, 2000, 0}, {2000, 3500, 500}, {3500, 4500, 250}, {4500, 5500, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        qxKovSource2::TSlideTimes t;
        source->GetTimes(i, t);
        EXPECT_EQ(t.Start, times[i].Start);
        EXPECT_EQ(t.End, times[i].End);
        EXPECT_EQ(t.TransitionIn, times[i].In);
        // The fixture's own sums must agree with the times read back from the written project.
        EXPECT_EQ(int32_t(t.Start), fx.SlideStart(size_t(i)));
        EXPECT_EQ(int32_t(t.End), fx.SlideEnd(size_t(i)));
    }
    EXPECT_EQ(source->ReadEndAction(2), qxKovSource2::kEndActionPause);
    UnicodeString program;
    EXPECT_TRUE(source->GetRunApp(3, program));
    EXPECT_EQ(program, u"/bin/true");
    // The end action of the last slide is stored for the whole show in "Main", unlike the pause,
    // which is read from its slide.
    EXPECT_EQ(ini->ReadString(u"Main", u"opt_repeat", u""), u"stop");

    // The soundtrack and the slide sound are in the show's music; the files decode at the
    // length asked for.
    auto music = New<TKovMusicSource>(source.Get());
    ASSERT_EQ(music->PlayList->Count(), 1);
    EXPECT_NEAR(music->PlayList->TotalLength, 6000, 1);
    // Stops here if there are too few entries, since index 1 is read next.
    ASSERT_GE(music->SlideInfos.size(), 2u);
    EXPECT_FALSE(music->SlideInfos[1]->Description.empty());
    // File names are built from the tone and its length, so Beep(880, 300) gives
    // sine_880hz_300ms.wav.
    for (auto [name, ms] : {std::pair{"sine_440hz_6000ms.wav", 6000.0}, {"sine_880hz_300ms.wav", 300.0}}) {
        SCOPED_TRACE(name);
        UnicodeString file = UTF8ToUnicode(name);
        // Resolving replaces the bare name in place, and the calls below open the result.
        ASSERT_TRUE(files->ResolveFileName(file));
        EXPECT_TRUE(OpenAudioSource(file, 0));
        double duration = 0;
        ASSERT_TRUE(GetAudioFileDuration(file, duration));
        EXPECT_NEAR(duration, ms, 5);
    }

    // The photos decode at their size with their colours: the gradient's top and bottom, the
    // flat one everywhere.
    const struct {
        const char* Name;
        int32_t W, H;
        uint32_t Top, Bottom;
    } photos[] = {{"photo_320x180_00ff00_0000ff.jpg", 320, 180, 0x00FF00, 0x0000FF},
                  {"photo_64x48_ffff00_ffff00.jpg", 64, 48, 0xFFFF00, 0xFFFF00}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.Name);
        UnicodeString file = UTF8ToUnicode(p.Name);
        ASSERT_TRUE(files->ResolveFileName(file));
        // Detach gives up the reference held here, leaving the stream to the loader.
        TRef<TBitmapStore> store = LoadJpegStore(OpenFileStreamRead(file).Detach(), file, true, {});
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Params.Width, p.W);
        EXPECT_EQ(store->Params.Height, p.H);
        TBitmap* b = store->GetMipBitmap(0, nullptr, nullptr);
        ASSERT_TRUE(b);
        // JPEG is lossy, so each channel may be off by 6; the gradient runs downwards, so the
        // first and last rows carry its end colours.
        EXPECT_TRUE(NearRgb(PixelOf(b, p.W / 2, 0), p.Top, 6)) << std::hex << PixelOf(b, p.W / 2, 0);
        EXPECT_TRUE(NearRgb(PixelOf(b, p.W / 2, p.H - 1), p.Bottom, 6))
            << std::hex << PixelOf(b, p.W / 2, p.H - 1);
    }
    EXPECT_NE(fx.IniText().find("[dialog_1_]"), std::string::npos);
}

}  // namespace
}  // namespace kov
