// A project saved as a template, and one packed by Back up, play: KovViewerX plays the template's
// project file, and the project unpacked from the backup with its original files gone, headless;
// each slide shows its own picture, the two pictures of one name (copied apart, the second
// renamed) and a picture of the resources folder included.
#include "ProjectHostSeam.h"
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "KovBackupProject.h"
#include "KovMainProjectTemplates.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovProjectFile.h"
#include "KovProjectHeader.h"
#include "OpenKovProjectFile.h"
#include "qxKovPathMacros.h"
#include "qyFileUtils.h"
#include "ProgramTypes.h"
#include "qxApplication.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <optional>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace kov {
namespace {

using test::TTempFolder;

// A w x h 24-bit BMP of one colour.
void WriteTemplateBmp(const std::filesystem::path& file, uint8_t r, uint8_t g, uint8_t b)
{
    // A BMP row must fill a multiple of 4 bytes; 160 * 3 = 480 does, so no padding is written. A
    // width such as 150, with 450 bytes, would need it.
    const int w = 160, h = 90, row = w * 3;
    // 54 is the 14-byte file header plus the 40-byte info header, so the file has 54 + 480 * 90 =
    // 43254 bytes.
    const uint32_t size = 54 + uint32_t(row * h);
    std::string bytes(size, '\0');
    // BMP numbers are little-endian whatever the machine: 43254 is 0xA8F6 and is stored as F6 A8
    // 00 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    // One colour plane and 24 bits a pixel. Both are 16-bit fields whose high bytes are already
    // zero from the string's fill, as are the fields not set here.
    bytes[26] = 1;
    bytes[28] = 24;
    // A pixel is stored blue first, then green and red.
    for (size_t at = 54; at + 3 <= size; at += 3) {
        bytes[at] = char(b);
        bytes[at + 1] = char(g);
        bytes[at + 2] = char(r);
    }
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// Plays show headless, 1 frame a second for 14 frames: frames 3, 8 and 13 (the middle of three
// slides of 5 s) show red, green and blue.
void ExpectRedGreenBlue(const std::filesystem::path& show, const std::filesystem::path& out)
{
    std::string err;
    // At one frame a second frame n shows second n, and 14 frames are numbered 0 to 13, so frame
    // 13 is the last one written.
    const int code = test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" + show.string() +
                                          "' --headless --frames 14 --fps 1 --out '" +
                                          out.string() + "'",
                                      err);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(code, 0) << err;
    const struct {
        const char* File;
        int R, G, B;
    } frames[] = {{"frame_00003.bmp", 255, 0, 0},
                  {"frame_00008.bmp", 0, 255, 0},
                  {"frame_00013.bmp", 0, 0, 255}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.File);
        const test::TBmpPicture bmp = test::ReadBmp(test::ReadTextFile((out / f.File).u16string()));
        // The width is checked before At reads a pixel, so a missing or unreadable picture stops
        // here with the player's messages.
        ASSERT_EQ(bmp.W, 160) << "no BMP picture; " << err;
        const std::vector<int> got = bmp.At(80, 45);
        EXPECT_NEAR(got[0], f.R, 6);
        EXPECT_NEAR(got[1], f.G, 6);
        EXPECT_NEAR(got[2], f.B, 6);
    }
}

TEST(ViewerTemplate, TheTemplateShowsEveryPicture)
{
    TTempFolder dir;
    const std::filesystem::path work = dir.Path() / "work";
    // Two files share the name p.bmp but differ in colour, so if one replaced the other in a
    // common folder, the red or the green slide would show the wrong picture.
    WriteTemplateBmp(work / "a/p.bmp", 255, 0, 0);
    WriteTemplateBmp(work / "b/p.bmp", 0, 255, 0);
    WriteTemplateBmp(work / "c.bmp", 0, 0, 255);
    // The templates folder is a program-wide setting, so it is kept here and put back right after
    // the save.
    const UnicodeString savedTemplates = GetKovProgram()->TemplatesFolder;
    GetKovProgram()->TemplatesFolder = (dir.Path() / "templates").u16string();

    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    // The show gets the pictures' own size, 160 x 90, which is also the frame size the player's
    // check expects.
    p->WriteString(u"::opt_scr_width:1920", u"160");
    p->WriteString(u"::opt_scr_height:1080", u"90");
    p->WriteString(u"::opt_fcp:1", u"0");
    for (const char* f : {"a/p.bmp", "b/p.bmp", "c.bmp"}) {
        TSlide* s = p->Slides->AddNew(false);
        // Three slides of 5000 ms put seconds 3, 8 and 13 inside slides 1, 2 and 3.
        s->SetDuration(5000);
        TIniObject* image = TIniObject::Create(s->GetRootContainer(), u"Image1", u"Image");
        TIniList::WriteString(image, u"ImageName", (work / f).u16string());
    }
    p->SetFileName((work / "Trip.kov").u16string());
    UnicodeString file;
    bool saved = false;
    {
        // For this block the name prompt is answered by the lambda, which fills in a name and
        // returns true as a user pressing OK would.
        TSeamScope<TProjectHostSeam> host(
            ProjectHostSeam(),
            {.InputQuery = [](TFormComponent*, const UnicodeString&, const UnicodeString&,
                              const UnicodeString&, const UnicodeString&, UnicodeString& text) {
                text = u"Colours";
                return true;
            }});
        saved = SaveProjectAsTemplate(file, nullptr, p.Get());
    }
    // Restored before the assertion, because a failed ASSERT returns at once and would leave the
    // setting pointing into the deleted folder.
    GetKovProgram()->TemplatesFolder = savedTemplates;
    ASSERT_TRUE(saved);

    ExpectRedGreenBlue(std::filesystem::path(UnicodeToUTF8(file)), dir.Path() / "frames");
}

TEST(ViewerBackup, TheUnpackedBackupPlaysWithoutTheOriginalFiles)
{
    TTempFolder dir;
    const std::filesystem::path work = dir.Path() / "work";
    WriteTemplateBmp(work / "a/p.bmp", 255, 0, 0);
    WriteTemplateBmp(work / "b/p.bmp", 0, 255, 0);
    WriteTemplateBmp(work / "c.bmp", 0, 0, 255);
    // No slide uses this picture, so it can reach the backup only with the resources folder.
    WriteTemplateBmp(work / "Trip.resources/pics/d.bmp", 0, 0, 0);

    auto p = New<TKovProject>();
    SetDefaults(p.Get(), false);
    p->WriteString(u"::opt_scr_width:1920", u"160");
    p->WriteString(u"::opt_scr_height:1080", u"90");
    p->WriteString(u"::opt_fcp:1", u"0");
    // The project text differs from the file name Trip.kov, so the Holiday names checked below can
    // come only from the text.
    p->WriteString(u"::projectname:Project1", u"Holiday");  // not the file's name
    const UnicodeString pictures[] = {(work / "a/p.bmp").u16string(),
                                      (work / "b/p.bmp").u16string(), (work / "c.bmp").u16string()};
    for (const UnicodeString& f : pictures) {
        TSlide* s = p->Slides->AddNew(false);
        s->SetDuration(5000);
        TIniObject* image = TIniObject::Create(s->GetRootContainer(), u"Image1", u"Image");
        TIniList::WriteString(image, u"ImageName", f);
    }
    // The resources folder goes along whole (the player here resolves no store names: its
    // picture is looked for in the unpacked folder only).
    p->SetFileName((work / "Trip.kov").u16string());
    TKovProject* previous = SetCurrentProject(p.Get());

    CreateApplication();
    const std::filesystem::path zip = dir.Path() / "backup.zip";
    // Held in an optional so that the replaced save dialog can be ended by hand, after the worker
    // has stopped and not at the end of the test.
    std::optional<TSeamScope<TProjectHostSeam>> host;
    host.emplace(ProjectHostSeam(),
                 TProjectHostSeam{.SaveDialog = [&zip](TFormComponent*, TProjectSaveDialog& d) {
                     d.FileName = zip.u16string();
                     return true;
                 }});
    auto worker = New<TKovBackupProject>();
    // Starts as true, so a backup that never reports back counts as failed; a report without info
    // does too.
    bool failed = true;
    worker->OnFinished = [&failed](TKovBackupProject*, TKovBackupProject::TCreateInfo* info) {
        failed = !info || info->Failed;
        Application->Terminate();
    };
    worker->Start();
    // Run is entered only when this call succeeds, as otherwise no callback would come to end the
    // loop.
    const bool started = worker->Start(nullptr, p.Get(), nullptr);
    if (started) {
        std::atomic<bool> done{false};
        // Gives up after 6000 waits of 10 ms, about 60 seconds, so a backup that hangs fails the
        // test instead of blocking it.
        std::thread watchdog([&done] {
            for (int i = 0; i < 6000 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!done)
                Application->Terminate();
        });
        Application->Run();
        // Lets the watchdog leave at its next check, about 10 ms later. The join is required, as
        // destroying a thread that is still joinable ends the program.
        done = true;
        watchdog.join();
    }
    // The worker goes first, since its callback uses Application and the local failed. Detach
    // hands over the ownership, so the reference does not free it a second time.
    StopAndFreeMonitor(worker.Detach());
    host.reset();
    Free(Application);
    if (previous)
        SetCurrentProject(previous);
    p.Reset();
    // Checked only after the teardown above, which an earlier ASSERT would have skipped.
    ASSERT_TRUE(started);
    ASSERT_FALSE(failed);

    const std::filesystem::path unpacked = dir.Path() / "unpacked";
    // Needs the unzip command on the machine; a missing command gives a non-zero status and fails
    // here.
    ASSERT_EQ(std::system(("unzip -q '" + zip.string() + "' -d '" + unpacked.string() + "'").c_str()),
              0);
    std::filesystem::remove_all(work);  // the backup stands alone
    EXPECT_TRUE(std::filesystem::exists(unpacked / "Holiday.resources/pics/d.bmp"))
        << "the resources folder is named after the project text";

    // The player plays the unpacked project as it is.
    ExpectRedGreenBlue(unpacked / "Holiday.kov", dir.Path() / "played");

    // The editor opens the unpacked project: its files are found beside it.
    const std::filesystem::path opened = unpacked / "Holiday.kov";
    bool newer = false, converted = false;
    UnicodeString error;
    TRef<TIniFile> doc = OpenProjectFile(opened.u16string(), u"", u"12.04", false, newer,
                                         converted, false, &error);
    ASSERT_TRUE(doc) << UnicodeToUTF8(error);
    GetKovProgram()->CurrentProjectFile = opened.u16string();
    auto q = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), q.Get(), &error)) << UnicodeToUTF8(error);
    for (int32_t i = 0; i < 3; ++i) {
        TIniObject* image = q->Slides->GetItem(i)->GetRootContainer()->FindObject(u"Image1");
        // Either form of the saved name will do: one that FileExistsExpanded finds, or one
        // relative to the project's folder.
        const UnicodeString name = TIniList::ReadString(image, u"ImageName", u"");
        EXPECT_TRUE(FileExistsExpanded(name) || FileExists(ConcatPath(opened.parent_path().u16string(), name)))
            << i << ": " << UnicodeToUTF8(name);
    }
    // Saved by the editor, it plays.
    q->SetFileName(opened.u16string());
    // Writes over the unpacked project, so the last run plays what the editor saved. Its frames go
    // to a folder of their own, where pictures of the earlier run cannot pass for new ones.
    ASSERT_TRUE(SaveProject(opened.u16string(), u"Save", 5, q.Get(), u""));
    q.Reset();
    ExpectRedGreenBlue(opened, dir.Path() / "frames");
}

}  // namespace
}  // namespace kov
