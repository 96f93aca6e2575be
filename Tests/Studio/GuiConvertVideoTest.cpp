// The file view's video conversion on the SDL offscreen driver: each selected video (folders and
// pictures passed over) goes to the video output options of a conversion over a one-slide
// project of its own, named after the clip in the temporary folder; the copy goes when no
// encoder took it, and a clip that cannot be read stops the loop with a box.
#include "KovEncoderJob.h"
#include "KovEncoderOptions.h"
#include "KovProjectUtils.h"
#include "MediaStartup.h"
#include "qxFileExts.h"
#include "qxStyleUtilsEx.h"
#include "ProgramTypes.h"
#include "StudioTestSupport.h"
#include "UnitMainPublish.h"
#include "qxIni.h"
#include "qxKOVSlideManager.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

// Runs the main window's command 2510 over clips that ffmpeg generates in the test's media folder.
// A test fills the file list and marks items as selected; the fixture swaps the encoder options
// dialog for a callback that notes in Opened what it was given, while message boxes are kept by
// key in Boxes. The callback's answer decides what becomes of the temporary project: refused, it
// is deleted, and accepted, it stays. One test passes the window by and loads a preview project
// straight into TEncoderOptions, and the last one writes the progress files by hand, so no encoder
// runs there.
class GuiConvertVideo : public test::MainWindowTest {
protected:
    // The video readers, as the program starts them.
    static void SetUpTestSuite()
    {
        // The local static runs the startup steps once in the process, even when the suite is set
        // up again in a repeated run. The comma expression drops the result of StartModules and
        // gives the bool its value.
        static const bool media = (StartModules(MediaModuleSteps()), true);
        (void)media;
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_NE(Open(), nullptr);
        Pump();
        // Only the key is kept, so the tests compare keys and don't depend on the language text.
        // Every box is answered with 0.
        Frame->Dialogs.Box = [this](const std::string& key, const UnicodeString&) {
            Boxes.push_back(key);
            return 0;
        };
        // Makes media as well as Sub. ffmpeg doesn't create folders, so Clip("Sub/Same.mp4")
        // relies on this.
        std::filesystem::create_directories(Env->U("media/Sub"));
    }
    // A generated clip: 64 x 48 at 10 frames a second, one second long.
    UnicodeString Clip(const std::string& name)
    {
        // The name may hold a subfolder, but no single quote, since the path is put between single
        // quotes for the shell. A failed ffmpeg run is reported by EXPECT, and the path comes back
        // all the same.
        const std::string path = Env->U("media/" + name);
        const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                                "testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4 '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return UTF8ToUnicode(path);
    }
    struct TOpened {
        int32_t Kind = -1;
        UnicodeString Temp, Video;
        bool Existed = false;
    };
    // Records each dialog; answers started (the encoder took the copy) or cancelled.
    void Record(bool started)
    {
        // The file is looked at inside the callback, because the copy of a refused conversion is
        // gone once the command returns.
        Frame->Publishing->Dialogs.EncoderOptions = [this, started](int32_t kind,
                                                                    const UnicodeString& temp,
                                                                    UnicodeString& job) {
            TOpened o{kind, temp, {}, FileExists(temp)};
            TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
            // A project that doesn't load, or has no video object, leaves Video empty, so the
            // comparison with the clip fails instead of crashing.
            if (doc->LoadFromFile(temp))
                if (TIniList* video = FindConvertVideoObject(doc.Get()))
                    o.Video = TIniItem::GetValue(TIniList::FindKey(video, u"FileName"));
            Opened.push_back(o);
            // A job is handed back only for a start. Here it is just the project path, enough for
            // a test that only asks whether the file is still there.
            if (started)
                job = temp;
            return started;
        };
    }

    std::vector<std::string> Boxes;
    std::vector<TOpened> Opened;
};

TEST_F(GuiConvertVideo, EachSelectedVideoOpensAConversionOverAProjectOfItsOwn)
{
    const UnicodeString a = Clip("Beach.mp4"), b = Clip("Hills.mp4");
    Env->Write("media/still.png", "not read");
    TFrameFileListView* list = Frame->FileList.Get();
    // The second value of an item marks a folder. The folder and the picture stand between the two
    // clips, so passing them over must not end the loop.
    list->SetItems({{a}, {UTF8ToUnicode(Env->U("media/Sub/")), true},
                    {UTF8ToUnicode(Env->U("media/still.png"))}, {b}});
    // All four are selected, so it is the command that drops two of them and not the selection.
    for (TFrameFileListView::TItem& item : list->Items)
        item.Selected = true;
    Record(false);
    Frame->RunCommand(1, 2510, nullptr);
    ASSERT_EQ(Opened.size(), 2u) << "the folder and the picture are passed over";
    const UnicodeString names[] = {u"Beach.kov", u"Hills.kov"};
    const UnicodeString videos[] = {a, b};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Opened[i].Kind, kExportConverted);
        EXPECT_EQ(ExtractFileName(Opened[i].Temp), names[i]);
        EXPECT_TRUE(Opened[i].Existed);
        EXPECT_EQ(Opened[i].Video, videos[i]) << "the slide plays the clip";
        // Existed was noted while the callback ran and this is asked after the command; together
        // they show the copy was there for the dialog and deleted afterwards.
        EXPECT_FALSE(FileExists(Opened[i].Temp)) << "nobody took the copy";
    }
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(GuiConvertVideo, NothingSelectedDoesNothingAndAStartedEncoderKeepsTheCopy)
{
    const UnicodeString a = Clip("Lake.mp4");
    TFrameFileListView* list = Frame->FileList.Get();
    list->SetItems({{a}});
    Record(true);
    // The list has an item but none is selected, so the callback is not reached, although it would
    // accept.
    Frame->RunCommand(1, 2510, nullptr);
    EXPECT_TRUE(Opened.empty());
    list->Items[0].Selected = true;
    Frame->RunCommand(1, 2510, nullptr);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_TRUE(FileExists(Opened[0].Temp)) << "the encoder renders it";
    // The accepted copy outlives the command, so the test removes it itself.
    std::filesystem::remove(std::filesystem::path(Opened[0].Temp));
}

TEST_F(GuiConvertVideo, AnUnreadableClipStopsTheLoopWithABox)
{
    Env->Write("media/Broken.mp4", "no video here");
    const UnicodeString good = Clip("Good.mp4");
    TFrameFileListView* list = Frame->FileList.Get();
    // The broken clip comes first: an empty Opened then proves that the loop ended there and
    // didn't go on to the good one.
    list->SetItems({{UTF8ToUnicode(Env->U("media/Broken.mp4"))}, {good}});
    list->Items[0].Selected = list->Items[1].Selected = true;
    Record(false);
    Frame->RunCommand(1, 2510, nullptr);
    EXPECT_TRUE(Opened.empty()) << "the loop stops at the clip it cannot read";
    EXPECT_EQ(Boxes, (std::vector<std::string>{"ConvertVideoUnreadable"}));
}

TEST_F(GuiConvertVideo, TheConversionTakesTheVideosOwnSizeAndRate)
{
    const UnicodeString clip = Clip("Size.mp4");
    // The project is saved and then read back through its path, since TEncoderOptions is given a
    // file name and not the document.
    TRef<TIniFile> doc = CreateVideoPreviewProject(clip);
    ASSERT_TRUE(doc);
    const UnicodeString temp = UTF8ToUnicode(Env->U("media/Size.kov"));
    ASSERT_TRUE(doc->SaveToFile(temp));
    TEncoderOptions o(kExportConverted, UTF8ToUnicode(KOV_STUDIO_DATA "/Presets"));
    o.TempProject = temp;
    ASSERT_TRUE(o.LoadSourceVideo());
    EXPECT_EQ(o.SourceVideo, clip);
    EXPECT_EQ(o.SourceSize.Width, 64);
    EXPECT_EQ(o.SourceSize.Height, 48);
    // The rate is held as a fraction. The cast to double avoids an integer division, which would
    // turn a rate such as 25/2 into 12.
    EXPECT_EQ(double(o.SourceFpsNum) / o.SourceFpsDen, 10.0);

    // Without a readable video the defaults stay.
    TEncoderOptions broken(kExportConverted, UTF8ToUnicode(KOV_STUDIO_DATA "/Presets"));
    // This project is never written, so loading fails and the width stays at its preset 1920.
    broken.TempProject = UTF8ToUnicode(Env->U("media/none.kov"));
    EXPECT_FALSE(broken.LoadSourceVideo());
    EXPECT_EQ(broken.SourceSize.Width, 1920);
}

// Two clips of one name from two folders: each conversion gets a project (and progress lines)
// of its own, and each encoder is followed to its own end while the other runs on.
TEST_F(GuiConvertVideo, ConversionsInARowAreEachFollowedToTheirOwnEnd)
{
    // Both clips would give Same.kov, so the command has to find a second project name.
    const UnicodeString a = Clip("Same.mp4"), b = Clip("Sub/Same.mp4");
    TFrameFileListView* list = Frame->FileList.Get();
    list->SetItems({{a}, {b}});
    list->Items[0].Selected = list->Items[1].Selected = true;
    Frame->Publishing->Dialogs.EncoderOptions = [this](int32_t kind, const UnicodeString& temp,
                                                       UnicodeString& job) {
        Opened.push_back({kind, temp, {}, FileExists(temp)});
        // The fields of a job are parted by bars. The third one, the project path with .mp4 added,
        // is what the encoder entry shows as Output further down.
        job = temp + u"|6|" + temp + u".mp4";
        return true;
    };
    Frame->RunCommand(1, 2510, nullptr);
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_NE(Opened[0].Temp, Opened[1].Temp) << "one project each";
    EXPECT_TRUE(FileExists(Opened[0].Temp) && FileExists(Opened[1].Temp));
    ASSERT_EQ(Frame->Publishing->Encoders.size(), 2u);
    ASSERT_TRUE(Frame->Publishing->EncoderPanel);
    // The progress file is named after the project, so two encoders sharing a project name would
    // also write into one progress file.
    const std::string first = UnicodeToUTF8(Opened[0].Temp) + ".progress",
                      second = UnicodeToUTF8(Opened[1].Temp) + ".progress";
    // The unnamed stream is closed at the end of the statement, so the whole text is on disk
    // before the window reads it.
    std::ofstream(first) << "100.0% elapsed 00:00:01, 10 frames\nWritten: \"x\"\nDone\n";
    std::ofstream(second) << "42.0% elapsed 00:00:01 remaining 00:00:01 3 FPS\n";
    // This one pass finds Done in the first file and 42 percent in the second: it shows the box,
    // drops the first encoder and returns true for the one left.
    EXPECT_TRUE(Frame->UpdateEncoderProgress()) << "the second runs on";
    EXPECT_EQ(Boxes, std::vector<std::string>{"VideoDone"});
    ASSERT_EQ(Frame->Publishing->Encoders.size(), 1u);
    EXPECT_EQ(Frame->Publishing->Encoders[0].Output, Opened[1].Temp + u".mp4");
    EXPECT_TRUE(Frame->Publishing->EncoderPanel) << "the panel stays for the second";
    // Appending keeps the 42 percent line, as in a real run, and the new last line ends the second
    // encoder.
    std::ofstream(second, std::ios::app) << "Cancelled: \"y\" holds what was encoded\n";
    EXPECT_FALSE(Frame->UpdateEncoderProgress());
    EXPECT_EQ(Boxes, std::vector<std::string>{"VideoDone"}) << "a cancel shows no box";
    EXPECT_FALSE(Frame->Publishing->EncoderPanel);
    EXPECT_FALSE(FileExists(UTF8ToUnicode(first)) || FileExists(UTF8ToUnicode(second)));
    for (const TOpened& o : Opened)
        std::filesystem::remove(std::filesystem::path(o.Temp));
}

}  // namespace
}  // namespace kov
