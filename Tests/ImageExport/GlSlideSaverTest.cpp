// The image export's worker on llvmpipe: solid slides come out as files of their colours, a
// selection writes only its slides numbered within the range, transparency comes from a white
// and a black render, the frame with effects inside a dissolve is the mean of its slides, a
// cancel leaves the files written so far, and a folder that cannot be written ends the run with
// an error naming the file instead of leaving the window waiting.
#include "ExportBackEnd.h"
#include "GlTestUtil.h"
#include "KovExportToImageFrame.h"
#include "KovFrameServer3.h"
#include "SlideListTestSupport.h"
#include "qxApplication.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include "KovTest.h"
#include <gtest/gtest.h>
#include <png.h>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace kov::test {
namespace {

namespace fs = std::filesystem;

// Runs TSlideSaver on small projects and judges it by the files in a temporary folder and by the
// messages it posts. The fixture's Export starts the saver, runs the application's loop on the
// test's thread until the end notice or the worker's finish stops it, and returns a TReceiver
// holding what arrived. ReadPng then decodes a file so that its pixels can be compared with the
// colours the project was built from. SetUp has to create the application before an export, since
// the messages arrive through its loop. The cancel test drives the saver itself, without that
// loop, and holds the worker at a chosen slide.
struct TPngPixels {
    int W = 0, H = 0;
    bool Alpha = false;
    std::vector<uint8_t> Rgba;  // always four bytes a pixel
    // The point must lie inside the picture. Rows follow each other without padding: in a picture
    // 64 wide, pixel (3, 2) starts at byte (2 * 64 + 3) * 4 = 524.
    TRgb At(int x, int y) const
    {
        const uint8_t* p = &Rgba[size_t(y * W + x) * 4];
        return {p[0], p[1], p[2]};
    }
    int AlphaAt(int x, int y) const { return Rgba[size_t(y * W + x) * 4 + 3]; }
};

// Decodes with libpng's simplified reader. A file that cannot be opened fails the test and gives a
// picture of size 0 x 0.
TPngPixels ReadPng(const fs::path& file)
{
    TPngPixels out;
    png_image image{};
    // libpng wants the version set and the rest of the structure zeroed before reading begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        ADD_FAILURE() << "cannot read " << file;
        return out;
    }
    // Taken from the file's own format, so it must come before the next line, which asks for RGBA
    // whatever the file holds.
    out.Alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.W = int(image.width);
    out.H = int(image.height);
    // PNG_IMAGE_SIZE depends on the format chosen above: 64 x 36 pixels of four bytes make 9216
    // bytes.
    out.Rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which At and AlphaAt rely on. No background
    // colour is needed, since alpha is kept.
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.Rgba.data(), 0, nullptr));
    return out;
}

// What the window would get: the numbers posted, and how the run ended.
struct TReceiver {
    std::vector<int32_t> Numbers;
    int32_t Images = 0;
    bool Ended = false;
    TRef<TImageExportEnd> End;
    // Takes the two codes the tests look at and ignores others. The end notice also stops the loop
    // that Export is running.
    void Handle(int32_t code, TRefObject*& item)
    {
        if (code == kImageExportProgress) {
            auto* w = static_cast<TImgWrapper*>(item);
            Numbers.push_back(w->Number);
            Images += w->Image != nullptr;
        } else if (code == kImageExportEnd) {
            // Held in a reference of the receiver's own, because the tests read the record after
            // this handler has returned.
            End = TRef<TImageExportEnd>::Share(static_cast<TImageExportEnd*>(item));
            Ended = true;
            Application->Terminate();
        }
    }
};

class GlSlideSaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lives only inside SetUp: it finds out whether a renderer can be had at all, and the test
        // is skipped before an application is made if not.
        TScreenRig rig(16, 16);
        if (!rig.Ready())
            GTEST_SKIP() << "no EGL renderer";
        CreateApplication();
        ASSERT_NE(Application, nullptr);
    }
    void TearDown() override
    {
        // googletest calls TearDown after a skipped or failed SetUp too, when there may be no
        // application to free.
        if (Application)
            Free(Application);
    }
    // Runs an export to the end and returns what arrived.
    TReceiver Export(TKovProject* project, TSlideSaverOptions o)
    {
        TReceiver r;
        // A test may bring its own prefix; otherwise slide 1 becomes Pics1.png in the test's own
        // folder.
        if (o.PathPrefix.empty())
            o.PathPrefix = UTF8ToUnicode((Dir.Path() / "Pics").string());
        auto saver = New<TSlideSaver>(project, TPostMethod(&r, &TReceiver::Handle), o);
        // Once the worker is over, a last call ends the loop after everything it posted: a
        // run without its end notice fails here instead of waiting for ever.
        std::thread watcher([s = saver.Get()] {
            // The thread holds a plain pointer, which is good because Export joins it before its
            // own reference to the saver goes.
            s->WaitFor();
            auto quit = [](void*, int32_t, TRefObject*) { Application->Terminate(); };
            Application->PostCall(TCallMethod::Of(quit), nullptr, 0, nullptr);
        });
        // Returns at whichever Terminate comes first, the one in TReceiver::Handle or the
        // watcher's posted one.
        Application->Run();
        watcher.join();
        saver->WaitFor();
        return r;
    }
    fs::path File(const char* name) const { return Dir.Path() / name; }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir.Path()))
            names.push_back(e.path().filename().string());
        // A directory is listed in no particular order, so names are sorted before tests compare
        // them with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    TTempFolder Dir;
};

// Samples the four corners and the centre, so a picture that is shifted, too small or unpainted at
// an edge shows up as well as a wrong colour.
void ExpectEverywhere(const TPngPixels& p, TRgb want, int tolerance = 3)
{
    for (auto [x, y] : {std::pair{0, 0}, {p.W - 1, 0}, {0, p.H - 1}, {p.W - 1, p.H - 1},
                        {p.W / 2, p.H / 2}})
        EXPECT_TRUE(NearRgb(p.At(x, y), want, tolerance))
            << x << "," << y << ": " << p.At(x, y).R << " " << p.At(x, y).G << " "
            << p.At(x, y).B;
}

TEST_F(GlSlideSaver, SolidSlidesBecomeFilesOfTheirColours)
{
    // The three channels differ within each colour and between slides, so swapped channels or
    // slides in the wrong order would be noticed.
    const std::vector<TRgb> colours{{200, 40, 10}, {10, 180, 90}, {30, 60, 250}};
    TRef<TKovProject> p = ProjectFromText(SolidShowText(colours));
    TSlideSaverOptions o;
    o.First = 0;
    o.Last = 2;
    o.Width = 64;
    o.Height = 36;
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended);
    EXPECT_TRUE(r.End->Error.empty()) << UnicodeToUTF8(r.End->Error);
    EXPECT_EQ(r.End->Written, 3);
    EXPECT_FALSE(r.End->Cancelled);
    EXPECT_EQ(r.Numbers, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(r.Images, 3) << "each message carries its picture";
    EXPECT_EQ(Files(), (std::vector<std::string>{"Pics1.png", "Pics2.png", "Pics3.png"}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TPngPixels png = ReadPng(File(("Pics" + std::to_string(i + 1) + ".png").c_str()));
        EXPECT_EQ(png.W, 64);
        EXPECT_EQ(png.H, 36);
        EXPECT_FALSE(png.Alpha) << "only transparent exports carry alpha";
        ExpectEverywhere(png, colours[size_t(i)]);
    }
}

TEST_F(GlSlideSaver, ASelectionWritesOnlyItsSlidesNumberedWithinTheRange)
{
    TRef<TKovProject> p = ProjectFromText(
        SolidShowText({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}}));
    p->Slides->GetItem(2)->SetSelected(true);
    p->Slides->GetItem(4)->SetSelected(true);
    TSlideSaverOptions o;
    ASSERT_TRUE(p->Slides->GetSelectionRange(o.First, o.Last));
    o.Width = 32;
    o.Height = 18;
    o.AllSlides = false;
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended);
    // Indices 2 to 4 form the range. The unselected index 3 still uses up number 2, so the
    // progress goes 1, 3, while file names follow the slide's place in the whole show.
    EXPECT_EQ(r.Numbers, (std::vector<int32_t>{1, 3})) << "numbers count within slides 3..5";
    EXPECT_EQ(r.End->Written, 2);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Pics3.png", "Pics5.png"}));
    ExpectEverywhere(ReadPng(File("Pics5.png")), {0, 255, 255});
}

TEST_F(GlSlideSaver, TheSlideAtTheCursorIsWrittenWhetherSelectedOrNot)
{
    TRef<TKovProject> p = ProjectFromText(
        SolidShowText({{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}}));
    // A selection elsewhere in the show must not keep the slide at index 3 from being written.
    p->Slides->GetItem(0)->SetSelected(true);
    ASSERT_FALSE(p->Slides->GetItem(3)->IsSelected());
    TSlideSaverOptions o;
    o.First = o.Last = 3;
    o.Width = 32;
    o.Height = 18;
    o.AllSlides = true;  // what the dialog passes for the slide under the cursor
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended);
    EXPECT_EQ(Files(), (std::vector<std::string>{"Pics4.png"}));
    // Numbered 1 because the range starts at this slide, although its file is Pics4.
    EXPECT_EQ(r.Numbers, (std::vector<int32_t>{1}));
}

TEST_F(GlSlideSaver, AnEmptyRangeStillEndsTheRun)
{
    TRef<TKovProject> p = ProjectFromText(SolidShowText({{255, 0, 0}, {0, 255, 0}}));
    TSlideSaverOptions o;
    o.First = 0;
    o.Last = 1;
    o.Width = 32;
    o.Height = 18;
    // The range itself is valid; both its slides are passed over, and that counts as a normal end
    // without an error.
    o.AllSlides = false;  // nothing is selected
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended) << "the window learns that nothing was written";
    EXPECT_EQ(r.End->Written, 0);
    EXPECT_TRUE(r.End->Error.empty());
    EXPECT_TRUE(Files().empty());
}

// A 64 x 36 slide on a grey background: an opaque red box (16 x 36, centred) crossed by a
// half-transparent blue band (64 x 12, centred); the corners stay uncovered.
std::string BoxesShowText()
{
    return SolidShowText(
        {{90, 90, 90}}, 64, 36, {},
        "object Container:Root\n"
        " object A:Box\n  Size=16,36\n  FitMode=None\n  Color1=255,0,0\n  ShadowEnable=0\n"
        " end\n"
        " object B:Box\n  Size=64,12\n  FitMode=None\n  Color1=0,0,255\n  Alpha1=128\n"
        "  ShadowEnable=0\n end\nend\n");
}

// An uncovered pixel is 255 on white and 0 on black, and that difference of 255 means alpha 0; an
// opaque one is equal in both, alpha 255. Under the blue band red is 127 on white and 0 on black,
// which gives 255 - 127 = 128.
TEST_F(GlSlideSaver, ATransparentPngTakesItsAlphaFromAWhiteAndABlackRender)
{
    TRef<TKovProject> p = ProjectFromText(BoxesShowText());
    TSlideSaverOptions o;
    o.First = o.Last = 0;
    o.Width = 64;
    o.Height = 36;
    o.Transparent = true;
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended);
    ASSERT_TRUE(r.End->Error.empty()) << UnicodeToUTF8(r.End->Error);
    const TPngPixels png = ReadPng(File("Pics1.png"));
    ASSERT_TRUE(png.Alpha);
    // The box fills columns 24 to 39 and the band rows 12 to 23, so (2, 2) lies under neither,
    // (32, 2) under the box alone and (4, 18) under the band alone. The slide's grey background
    // must not count as cover.
    EXPECT_EQ(png.AlphaAt(2, 2), 0) << "nothing covers the corner";
    EXPECT_EQ(png.AlphaAt(32, 2), 255) << "under the opaque box";
    EXPECT_TRUE(NearRgb(png.At(32, 2), {255, 0, 0}, 3));
    EXPECT_NEAR(png.AlphaAt(4, 18), 128, 4) << "under the half-transparent band";
    // The file holds colours not multiplied by alpha: blue 128 on black divided by 128/255 gives
    // 255 again. That division enlarges rounding errors, hence the wider tolerance.
    EXPECT_TRUE(NearRgb(png.At(4, 18), {0, 0, 255}, 6))
        << png.At(4, 18).R << " " << png.At(4, 18).G << " " << png.At(4, 18).B;
}

TEST_F(GlSlideSaver, WithEffectsInsideADissolveTheFrameIsTheMeanOfTheSlides)
{
    if (!ExportBackEnd().CreateFrameSource)
        GTEST_SKIP() << "the export's renderer is not installed";
    TRef<TKovProject> p = ProjectFromText(SolidShowText({{255, 0, 0}, {0, 0, 255}}));
    TSlideSaverOptions o;
    o.First = o.Last = 1;
    o.Width = 64;
    o.Height = 36;
    o.Effects = true;
    // Halfway through the dissolve, red and blue each weigh one half: 255 / 2 = 127.5. Only index
    // 1 is exported, yet its frame has to contain the slide before it.
    o.Position = 2500;  // slide 2 dissolves in from 2000 to 3000 ms
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended);
    ASSERT_TRUE(r.End->Error.empty()) << UnicodeToUTF8(r.End->Error);
    ExpectEverywhere(ReadPng(File("Pics2.png")), {128, 0, 128}, 4);
}

TEST_F(GlSlideSaver, CancellingDuringTheThirdOfTenSlidesLeavesThreeFiles)
{
    std::vector<TRgb> colours(10, TRgb{90, 90, 90});
    TRef<TKovProject> p = ProjectFromText(SolidShowText(colours));
    std::mutex m;
    std::condition_variable cv;
    bool atThird = false, released = false;
    TSlideSaverOptions o;
    o.First = 0;
    o.Last = 9;
    o.Width = 16;
    o.Height = 9;
    o.PathPrefix = UTF8ToUnicode((Dir.Path() / "Pics").string());
    // Runs on the worker's thread and stops it at index 2 until the test lets go. It captures the
    // test's locals by reference, so the worker has to be over before they are gone.
    o.BeforeSlide = [&](int32_t index) {
        if (index != 2)
            return;
        std::unique_lock lock(m);
        atThird = true;
        cv.notify_all();
        // Waiting gives up the mutex, which the test's thread needs to see atThird and to set
        // released.
        cv.wait(lock, [&] { return released; });
    };
    TReceiver r;
    auto saver = New<TSlideSaver>(p.Get(), TPostMethod(&r, &TReceiver::Handle), o);
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return atThird; });
    }
    // Asked for while the worker is still held; after the release it could already have gone on to
    // the fourth slide.
    saver->Terminate();
    {
        std::lock_guard lock(m);
        released = true;
    }
    cv.notify_all();
    saver->WaitFor();
    // The slide begun before the request is still finished and written; the fourth is not started.
    EXPECT_EQ(Files(), (std::vector<std::string>{"Pics1.png", "Pics2.png", "Pics3.png"}));
    // This test never runs the application's loop, so whatever the worker posted is not handled.
    EXPECT_FALSE(r.Ended) << "a closed box delivers nothing";
}

TEST_F(GlSlideSaver, AnUnwritableFolderEndsTheRunWithAnErrorNamingTheFile)
{
    TRef<TKovProject> p = ProjectFromText(SolidShowText({{255, 0, 0}, {0, 255, 0}}));
    TSlideSaverOptions o;
    o.First = 0;
    o.Last = 1;
    o.Width = 16;
    o.Height = 9;
    // The subfolder does not exist, so the very first file fails and the error has to name that
    // one.
    o.PathPrefix = UTF8ToUnicode((Dir.Path() / "missing" / "Pics").string());
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended) << "the window does not wait for ever";
    EXPECT_EQ(r.End->Written, 0);
    EXPECT_NE(UnicodeToUTF8(r.End->Error).find("Pics1.png"), std::string::npos)
        << UnicodeToUTF8(r.End->Error);
}

TEST_F(GlSlideSaver, JpegFilesAreProgressiveAndNeverTransparent)
{
    TRef<TKovProject> p = ProjectFromText(SolidShowText({{255, 0, 0}}));
    TSlideSaverOptions o;
    o.First = o.Last = 0;
    o.Width = 32;
    o.Height = 18;
    o.Format = kImageFormatJpeg;
    const TReceiver r = Export(p.Get(), o);
    ASSERT_TRUE(r.Ended);
    ASSERT_TRUE(r.End->Error.empty()) << UnicodeToUTF8(r.End->Error);
    std::ifstream in(File("Pics1.jpg"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(bytes.size(), 4u);
    // FF D8 opens a JPEG stream.
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    EXPECT_EQ(uint8_t(bytes[1]), 0xD8);
    // A baseline file would have FF C0 here. In compressed data an FF byte is followed by 00 or a
    // restart marker, so this pair does not turn up there by chance.
    EXPECT_NE(bytes.find("\xFF\xC2"), std::string::npos) << "a progressive frame header";
}

}  // namespace
}  // namespace kov::test
