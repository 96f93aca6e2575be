// The slide renderer on llvmpipe: a solid slide comes back in its colour over the whole
// thumbnail, a dissolve at its middle as the average of its two slides, a new size reuses the
// drawing chain, a screen without a size is the show's default one, and a slide whose transition fills it is
// drawn at the next slide's start; a video clip shows its frame, not the missing-file picture.
#include "GlTestUtil.h"
#include "SlideListTestSupport.h"
#include "SlideRenderer.h"
#include "SysPixelFormat.h"
#include "qxIni.h"
#include "KovTest.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <map>

namespace kov::test {
namespace {

class GlSlideRenderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        TScreenRig rig(16, 16);
        if (!rig.Ready())
            GTEST_SKIP() << "no EGL renderer";
    }
    // A renderer over doc whose section callback answers from doc and counts the names.
    TRef<TSlideRenderer> RendererOver(TIniFile* doc, bool noBorder = false)
    {
        return New<TSlideRenderer>(
            [this, doc](const UnicodeString& name) {
                ++Asked[name];
                return TIniFile::FindSection(doc, name);
            },
            noBorder);
    }
    TSize PrepareSlide(TSlideRenderer* r, TIniFile* doc, int32_t index, int32_t w, int32_t h)
    {
        return r->Prepare(TIniFile::FindSection(doc, u"Slide" + IntToStr(index + 1)),
                          TIniFile::FindSection(doc, u"Main"), ShowModelOf(doc)->Times, false,
                          index, 0, 0, w, h);
    }
    std::map<UnicodeString, int> Asked;
};

void ExpectAll(TSysBitmap* b, TRgb want, int tolerance = 2)
{
    for (auto [x, y] : {std::pair{0, 0}, {b->Width() - 1, 0}, {0, b->Height() - 1},
                        {b->Width() - 1, b->Height() - 1}, {b->Width() / 2, b->Height() / 2}})
        EXPECT_TRUE(NearRgb(RgbAt(b, x, y), want, tolerance)) << x << "," << y;
}

TEST_F(GlSlideRenderer, ASolidSlideComesBackInItsColourEdgeToEdge)
{
    TRef<TIniFile> doc = SlideIniFromText(SolidShowText({{200, 40, 10}, {10, 180, 90}}, 1920, 1080));
    TRef<TSlideRenderer> r = RendererOver(doc.Get());
    const TSize size = PrepareSlide(r.Get(), doc.Get(), 1, 160, 120);
    EXPECT_EQ(size.Width, 160);
    EXPECT_EQ(size.Height, 90);
    EXPECT_EQ(r->GetRenderSize().Width, 162) << "one pixel of border on every side";
    EXPECT_EQ(r->GetRenderSize().Height, 92);
    for (TPixelFormat* format : {R8G8B8, A8R8G8B8}) {
        TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, format);
        ASSERT_TRUE(r->DrawThumbnail(b.Get()));
        ExpectAll(b.Get(), {10, 180, 90});
    }
    EXPECT_TRUE(Asked.empty()) << "the thumbnail needs no other section";
}

TEST_F(GlSlideRenderer, ADissolveAtItsMiddleIsTheAverageOfItsSlides)
{
    TRef<TIniFile> doc = SlideIniFromText(SolidShowText({{255, 0, 0}, {0, 0, 255}}));
    TRef<TSlideRenderer> r = RendererOver(doc.Get(), true);
    const TSize size = PrepareSlide(r.Get(), doc.Get(), 1, 64, 36);
    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, R8G8B8);
    // Slide 2 dissolves in from 2000 to 3000 ms; its thumbnail shows it after that.
    ASSERT_TRUE(r->DrawAt(b.Get(), 2500));
    ExpectAll(b.Get(), {128, 0, 128}, 3);
    EXPECT_EQ(Asked[u"Slide1"], 1) << "the outgoing slide came through the callback";
    ASSERT_TRUE(r->DrawThumbnail(b.Get()));
    ExpectAll(b.Get(), {0, 0, 255});
    ASSERT_TRUE(r->DrawAt(b.Get(), 2250));
    ExpectAll(b.Get(), {191, 0, 64}, 3);
    EXPECT_EQ(Asked[u"Slide1"], 1) << "sections are fetched once per slide";
}

TEST_F(GlSlideRenderer, ANewSizeReusesTheDrawingChain)
{
    TRef<TIniFile> doc = SlideIniFromText(SolidShowText({{30, 60, 90}, {250, 250, 0}}));
    TRef<TSlideRenderer> r = RendererOver(doc.Get());
    PrepareSlide(r.Get(), doc.Get(), 0, 64, 36);
    TDrawManager* chain = r->GetDrawManager();
    ASSERT_NE(chain, nullptr);
    const int32_t resizes = r->ResizeCount();
    const TSize same = PrepareSlide(r.Get(), doc.Get(), 1, 64, 36);
    EXPECT_EQ(r->ResizeCount(), resizes) << "the same size keeps the surface";
    const TSize other = PrepareSlide(r.Get(), doc.Get(), 1, 32, 18);
    EXPECT_EQ(r->ResizeCount(), resizes + 1);
    EXPECT_EQ(r->GetDrawManager(), chain);
    EXPECT_EQ(same.Width, 64);
    EXPECT_EQ(other.Width, 32);
    TRef<TSysBitmap> b = CreateSysBitmap(other.Width, other.Height, R8G8B8);
    ASSERT_TRUE(r->DrawThumbnail(b.Get()));
    ExpectAll(b.Get(), {250, 250, 0});
}

// A thumbnail shows what the show plays: a screen without a size is the show's default one.
TEST_F(GlSlideRenderer, AScreenWithoutASizeIsTheShowsDefault)
{
    TRef<TIniFile> doc = SlideIniFromText(SolidShowText({{0, 200, 0}}, 0, 0));
    TRef<TSlideRenderer> r = RendererOver(doc.Get());
    const TSize size = PrepareSlide(r.Get(), doc.Get(), 0, 160, 160);
    EXPECT_EQ(size.Width, 160);
    EXPECT_EQ(size.Height, 90);
    EXPECT_EQ(r->GetScreenSize().Width, 1920);
    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, R8G8B8);
    ASSERT_TRUE(r->DrawThumbnail(b.Get()));
    ExpectAll(b.Get(), {0, 200, 0});
}

TEST_F(GlSlideRenderer, ATransitionLongerThanTheSlideShowsItAloneAtTheNextStart)
{
    // Slide 2 lasts 2000 ms and dissolves in over 5000: its thumbnail is drawn at slide 3's
    // start, the slide alone.
    std::string text = SolidShowText({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}});
    const std::string from = "[Slide2]\nbstyle=1\nbcolor=65280\n"
                             "object TheEffect:AnEffect\n  ref=dissolve\n  time=1000\n";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(),
                 "[Slide2]\nbstyle=1\nbcolor=65280\n"
                 "object TheEffect:AnEffect\n  ref=dissolve\n  time=5000\n");
    TRef<TIniFile> doc = SlideIniFromText(text);
    TRef<TSlideRenderer> r = RendererOver(doc.Get());
    const TSize size = PrepareSlide(r.Get(), doc.Get(), 1, 64, 36);
    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, R8G8B8);
    // The show itself is still dissolving into slide 2 just before, and shows slide 3 at 4000.
    ASSERT_TRUE(r->DrawAt(b.Get(), 3500));
    ExpectAll(b.Get(), {179, 76, 0}, 3);
    ASSERT_TRUE(r->DrawAt(b.Get(), 4000));
    ExpectAll(b.Get(), {0, 0, 255});
    EXPECT_EQ(Asked[u"Slide3"], 1);
    ASSERT_TRUE(r->DrawThumbnail(b.Get()));
    ExpectAll(b.Get(), {0, 255, 0});
}

TEST_F(GlSlideRenderer, ASlideThatCannotBeBuiltRaises)
{
    // End times that run backwards are no show.
    TRef<TIniFile> doc = SlideIniFromText(
        "[Main]\n[Times]\nopt_slidescount=2\nopt_synchpos1=4000\nopt_synchpos2=1000\n"
        "[Slide1]\n[Slide2]\n");
    TRef<TSlideRenderer> r = RendererOver(doc.Get());
    EXPECT_ANY_THROW(PrepareSlide(r.Get(), doc.Get(), 1, 64, 36));
    // The renderer stays usable.
    TRef<TIniFile> good = SlideIniFromText(SolidShowText({{9, 99, 199}}));
    const TSize size = PrepareSlide(r.Get(), good.Get(), 0, 64, 36);
    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, R8G8B8);
    ASSERT_TRUE(r->DrawThumbnail(b.Get()));
    ExpectAll(b.Get(), {9, 99, 199});
}

TEST_F(GlSlideRenderer, AVideoSlideShowsItsClipsFrame)
{
    TTempFolder dir;
    const std::string clip = (dir.Path() / "red.mp4").string();
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=25:d=2 "
        "-vf 'format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p' "
        "-c:v mpeg4 -q:v 2 '" + clip + "'";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "ffmpeg could not make the clip";
    TRef<TIniFile> doc = SlideIniFromText(
        SolidShowText({{0, 0, 255}}, 64, 36, {},
                      "object Container:Root\n object V:Video\n  FileName=" + clip +
                          "\n  FitMode=Cover\n  Duration=2000\n end\nend\n"));
    TRef<TSlideRenderer> r = RendererOver(doc.Get(), true);
    const TSize size = PrepareSlide(r.Get(), doc.Get(), 0, 64, 36);
    TRef<TSysBitmap> b = CreateSysBitmap(size.Width, size.Height, R8G8B8);
    ASSERT_TRUE(r->DrawThumbnail(b.Get()));
    const TRgb mid = RgbAt(b.Get(), size.Width / 2, size.Height / 2);
    EXPECT_TRUE(NearRgb(mid, {255, 0, 0}, 12))
        << mid.R << " " << mid.G << " " << mid.B;
}

}  // namespace
}  // namespace kov::test
