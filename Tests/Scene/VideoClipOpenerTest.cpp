// The scene's clip opener on a real clip with frames in memory (no GPU): a block opens its clip
// once and keeps it while it names the same file with the same settings; another file or
// another direction opens it anew; without a frame factory nothing opens.
#include "KovVideoClips.h"
#include "MediaFixtures.h"
#include "SlideTestSource.h"
#include "qxIni.h"
#include "qxKovSlideHost.h"
#include "qxKovSlideUtils3.h"
#include "qxUTF8.h"
#include "qxVideoFrameExtractor.h"

namespace kov::test {
namespace {

std::u16string TenFrames()
{
    return MediaFixture("opener.mp4",
                        "ffmpeg -nostdin -y -f lavfi -i testsrc=size=64x48:rate=10:d=1 "
                        "-c:v mpeg4 {out}");
}

struct TOpenerWorld {
    TRef<TVideoFrameFactory> Factory = New<TVideoFrameFactory>();
    TRef<TNoSlideFiles> Files = New<TNoSlideFiles>();
    TRef<TIniFile> Doc;
    TRef<TKovSlideHost> Host;
    explicit TOpenerWorld(bool factory = true)
    {
        Host = New<TKovSlideHost>(
            Files.Get(), u"", [] { return TSize{64, 48}; },
            [this](const UnicodeString& name) -> TIniList* {
                return Doc ? TIniFile::FindSection(Doc.Get(), name) : nullptr;
            },
            nullptr);
        if (factory)
            Host->GetFrameFactory = [f = Factory.Get()]() -> TRefObject* { return f; };
    }
    ~TOpenerWorld()
    {
        Host.Reset();
        Factory.Reset();
    }
    // The first object block of the slide section text.
    TIniObject* Block(const std::string& keys)
    {
        Doc = IniDocFromText("[Slide1]\nobject V:Video\n" + keys + "end\n");
        return TObjectList::GetObject(TIniFile::FindSection(Doc.Get(), u"Slide1")->ObjectList(), 0);
    }
};

TEST(VideoClipOpener, TheSameClipKeepsItsExtractorAnotherOneOpensAnew)
{
    const std::string file = "FileName=" + UnicodeToUTF8(TenFrames()) + "\nDuration=1000\n";
    TOpenerWorld w;
    TVideoClipOpen clip;
    ASSERT_TRUE(OpenSlideVideoClip(*w.Host, w.Block(file), clip));
    ASSERT_TRUE(clip.Extractor) << "the clip opens";
    EXPECT_EQ(clip.Extractor->StreamInfo().Width, 64);
    EXPECT_DOUBLE_EQ(clip.Timing.ClipShowDuration, 1000);
    const TRef<TVideoFrameExtractorIntf> first = clip.Extractor;
    ASSERT_TRUE(OpenSlideVideoClip(*w.Host, w.Block(file + "Antialiased=0\n"), clip));
    EXPECT_EQ(clip.Extractor.Get(), first.Get()) << "a setting of the drawing only keeps the frames";
    ASSERT_TRUE(OpenSlideVideoClip(*w.Host, w.Block(file + "Reverse=1\n"), clip));
    EXPECT_NE(clip.Extractor.Get(), first.Get()) << "reverse play is another source";
    // The extractor decodes: a frame of a time is there once waited for.
    clip.Extractor->SetTime(450);
    clip.Extractor->WaitForFrame(nullptr);
    EXPECT_TRUE(clip.Extractor->IsReady());
    EXPECT_NE(clip.Extractor->CurrentFrameId(), 0);
    TVideoClipOpen missing;
    ASSERT_TRUE(OpenSlideVideoClip(*w.Host, w.Block("FileName=/no/such.mp4\n"), missing));
    EXPECT_FALSE(missing.Extractor) << "a missing file plays as none";
}

TEST(VideoClipOpener, WithoutAFrameFactoryNothingOpens)
{
    TOpenerWorld w(false);
    TVideoClipOpen clip;
    EXPECT_FALSE(OpenSlideVideoClip(
        *w.Host, w.Block("FileName=" + UnicodeToUTF8(TenFrames()) + "\n"), clip));
    EXPECT_FALSE(clip.Extractor);
}

// A clip linked across slides starts with the slide its block names: the slides' host answers
// that slide's start from the show source's times, not from the document's "Times".
TEST(VideoClipOpener, ALinkedClipStartsWhereItsSlideStartsInTheSourcesTimes)
{
    auto source = New<TTestSource>(
        std::vector<TTestSlide>{{2000}, {5000}, {9000}}, "", false,
        "[Tracks]\nobject ClipA:VideoClip\n  ClipGUID={CLIP-A}\n  FileName=/m/a.mp4\n"
        "  StartSlideIdx=2\nend\n"
        "object ClipB:VideoClip\n  ClipGUID={CLIP-B}\n  FileName=/m/b.mp4\n"
        "  StartSlideIdx=7\nend\n");
    source->Doc->WriteString(u"Times", u"opt_synchpos2", u"1");
    auto producer = New<TSlideProducer>(source.Get(), false);
    TRef<TIniFile> slide = IniDocFromText(
        "[Slide3]\nobject V:Video\n  ClipGUID={CLIP-A}\nend\nobject W:Video\n"
        "  ClipGUID={CLIP-B}\nend\nobject X:Video\n  FileName=/m/c.mp4\nend\n");
    TObjectList* blocks = TIniFile::FindSection(slide.Get(), u"Slide3")->ObjectList();
    const struct {
        int32_t Block;
        bool Linked;
        double Start;
        const char* Why;
    } rows[] = {
        {0, true, 5000, "the end of slide 2"},
        {1, true, 0, "a slide past the show"},
        {2, false, 0, "a clip of its own"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        TVideoClipOpen clip;
        OpenSlideVideoClip(*producer->Host, TObjectList::GetObject(blocks, r.Block), clip);
        EXPECT_EQ(clip.Linked, r.Linked);
        EXPECT_DOUBLE_EQ(clip.ClipSlideStart, r.Start);
    }
}

}  // namespace
}  // namespace kov::test
