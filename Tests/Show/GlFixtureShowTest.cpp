// Generated shows played by the engine with its real pieces on an EGL offscreen screen, their
// media read from disk: a photo slide shows its picture over the whole frame, a text slide its
// words on its background.
#include "EngineRealParts.h"
#include "EngineTestSupport.h"
#include "GlTestUtil.h"
#include "ShowFixtures.h"
#include "ShowFrameRender.h"
#include "TextStartup.h"
#include "qxKovFileAccessor2.h"
#include "qxKovEngineUtils2.h"
#include "qyFileStream.h"

namespace kov {
namespace {

using test::NearPix;
using test::PixelAt;
using test::TPix;

constexpr int W = 160, H = 90;

TPix Rgb(uint32_t c) { return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), 255}; }

// An engine with the real parts on a W x H screen; Open plays a show file from its folder.
class GlFixtureShow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // This program starts no text module of its own: the text slide needs it.
        StartModules(TextModuleSteps());
    }
    void SetUp() override
    {
        Rig = std::make_unique<test::TScreenRig>(W, H);
        if (!Rig->Ready())
            GTEST_SKIP() << "no EGL renderer";
        Rig->Screen->SetFrameClock({[this] { return FrameNow; }, [this](uint32_t ms) { FrameNow += ms; }});
        Engine = std::make_unique<test::TEngineRig>(Rig->Screen.Get());
        EngineParts = RealEngineParts();
        Engine->Engine->RootItem = EngineParts.CreateRoot();
        Engine->Engine->DrawController->SetViewRect({0, 0, W, H});
    }
    void TearDown() override
    {
        Engine.reset();
        Rig.reset();
    }
    void Open(const std::filesystem::path& show)
    {
        auto stream = OpenFileStreamRead(show.u16string());
        ASSERT_TRUE(stream);
        Engine->Doc = New<TIniFile>();
        ASSERT_TRUE(Engine->Doc->LoadFromStream(stream.Get()));
        auto files = New<TFileAccessor>(New<TRealFileSource>().Get());
        files->SetProjectFolder(show.parent_path().u16string() + u"/");
        Engine->Engine->OpenShow(files.Get(), Engine->Doc.Get(), true, false, 0);
        Engine->Pump();
    }
    TRef<TSysBitmap> FrameAt(int32_t ms)
    {
        return test::RenderShowFrameAt(Engine->Engine.Get(), ms, [this] { return Rig->Read(); });
    }
    uint32_t FrameNow = 0;
    std::unique_ptr<test::TScreenRig> Rig;
    std::unique_ptr<test::TEngineRig> Engine;
};

TEST_F(GlFixtureShow, PhotoAndTextSlidesShowTheirPicturesAndWords)
{
    test::TTempFolder dir;
    test::TShowFixture fx(dir.Path());
    fx.Size(W, H)
        .Solid(0x0000FF, 1000)
        .Dissolve(400)
        .Photo(W * 4, H * 4, 0x00FF00, 1000)
        .PhotoGradient(W * 2, H * 2, 0xFF0000, 0x0000FF, 1000)
        .Text("HHHH", 0xFFFFFF, 0x000080, 1000);
    KOV_SHOW_FIXTURE_OR_SKIP(show, fx, "Show.kov");
    Open(show);

    const struct {
        int32_t Ms;
        int X, Y;
        TPix Want;
    } cases[] = {
        {500, W / 2, H / 2, Rgb(0x0000FF)},
        {1200, W / 2, H / 2, Rgb(0x008080)},  // half of the dissolve into the photo
        {1700, 1, 1, Rgb(0x00FF00)},          // the photo covers the frame
        {1700, W - 2, H - 2, Rgb(0x00FF00)},
        {2500, W / 2, 1, Rgb(0xFF0000)},      // the gradient: red on top, blue below
        {2500, W / 2, H - 2, Rgb(0x0000FF)},
        {3500, 1, 1, Rgb(0x000080)},          // the text slide's background
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Ms << " ms at " << c.X << "," << c.Y);
        TRef<TSysBitmap> f = FrameAt(c.Ms);
        ASSERT_TRUE(f);
        const TPix got = PixelAt(f.Get(), c.X, c.Y);
        EXPECT_TRUE(NearPix(got, c.Want, 12)) << got.R << " " << got.G << " " << got.B;
    }
    // The words are drawn: light pixels on the middle row.
    TRef<TSysBitmap> f = FrameAt(3500);
    ASSERT_TRUE(f);
    int light = 0;
    for (int x = 0; x < W; ++x)
        light += PixelAt(f.Get(), x, H / 2).G > 200;
    EXPECT_GT(light, 0) << "no text on the middle row";
}

}  // namespace
}  // namespace kov
