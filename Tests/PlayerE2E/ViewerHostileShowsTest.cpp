// KovViewerX on hostile shows (Tests/Data/HostileShows): a damaged picture, an older layout and
// devices named as music, each played headless from a copy in a temporary folder.
#include "../Player/PlayerTestUtil.h"
#include "BadMedia.h"
#include "E2ETestUtil.h"
#include <cstdlib>
#include <fstream>
#include <set>

namespace kov {
namespace {

namespace fs = std::filesystem;
using test::TTempFolder;

// Copies the fixture files into dir.
void CopyShowFiles(const fs::path& dir, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        fs::copy_file(fs::path(KOV_HOSTILE_SHOWS) / name, dir / name,
                      fs::copy_options::overwrite_existing);
}

int Play(const fs::path& show, const fs::path& out, int frames, std::string& err)
{
    return test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' '" + show.string() +
                                "' --headless --frames " + std::to_string(frames) +
                                " --fps 1 --out '" + out.string() + "'",
                            err);
}

size_t Occurrences(const std::string& text, const std::string& word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// A show whose picture is a JPEG with a stray marker half way through its scan plays to its
// end: the load-error plate in the picture's place, one line naming the file, never a retry.
TEST(ViewerHostileShows, ADamagedPictureShowsTheLoadErrorPlateNamedOnce)
{
    TTempFolder dir;
    CopyShowFiles(dir.Path(), {"one-picture.kov", "bogus-marker.jpg", "one-picture-good.kov",
                               "good.jpg"});
    std::string goodErr, badErr;
    ASSERT_EQ(Play(dir.Path() / "one-picture-good.kov", dir.Path() / "good", 3, goodErr), 0)
        << goodErr;
    ASSERT_EQ(Play(dir.Path() / "one-picture.kov", dir.Path() / "bad", 3, badErr), 0) << badErr;
    EXPECT_EQ(Occurrences(badErr, "bogus-marker.jpg"), 1u) << badErr;
    EXPECT_NE(badErr.find("is damaged (JPEG error #"), std::string::npos) << badErr;
    EXPECT_EQ(Occurrences(goodErr, "good.jpg"), 0u) << goodErr;
    const std::string rows =
        test::ReadTextFile((dir.Path() / "bad" / "frames.csv").u16string());
    EXPECT_NE(rows.find("\n2,2000.000,"), std::string::npos) << rows;
    const test::TBmpPicture good =
        test::ReadBmp(test::ReadTextFile((dir.Path() / "good" / "frame_00000.bmp").u16string()));
    const test::TBmpPicture bad =
        test::ReadBmp(test::ReadTextFile((dir.Path() / "bad" / "frame_00000.bmp").u16string()));
    ASSERT_EQ(good.W, 320);
    ASSERT_EQ(bad.W, good.W);
    ASSERT_EQ(bad.H, good.H);
    // The slide says its picture cannot be read: the load-error plate, text on a ground, stands
    // in for the whole picture (not the rows that decoded before the damage).
    int differ = 0, total = 0;
    std::set<std::vector<int>> colours;
    for (int y = 0; y < good.H; ++y)
        for (int x = 0; x < good.W; ++x) {
            const std::vector<int> a = good.At(x, y), b = bad.At(x, y);
            colours.insert(b);
            ++total;
            differ += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 9;
        }
    EXPECT_GT(differ, total * 9 / 10) << "the picture's rows still show";
    EXPECT_GT(colours.size(), 2u) << "a blank frame, no plate";
}

// Devices named as music are no sound: the player names them as missing and plays on.
TEST(ViewerHostileShows, DevicesAsMusicAreNamedMissingAndTheShowPlays)
{
    TTempFolder dir;
    CopyShowFiles(dir.Path(), {"music-dev-zero.kov", "music-dev-null.kov"});
    for (const char* show : {"music-dev-zero.kov", "music-dev-null.kov"}) {
        SCOPED_TRACE(show);
        std::string err;
        ASSERT_EQ(Play(dir.Path() / show, dir.Path() / "out", 3, err), 0) << err;
        EXPECT_NE(err.find("files of the show are missing: /dev/"), std::string::npos) << err;
    }
}

// Media that do not decode (empty, text, cut short, of sizes past the limits, the process's own
// memory, sound formats without channels or rate) are each named once with a reason, and the
// show plays to its end in their absence; a name holding a NUL names no file.
TEST(ViewerHostileShows, MediaThatDoNotDecodeAreNamedOnceAndTheShowPlaysOn)
{
    TTempFolder dir;
    std::vector<test::TBadMedium> media = test::BadMedia();
    const std::vector<test::TBadMedium> bad = media;
    media.push_back({"good.jpg", test::TinyJpeg(), "Image", "the control"});
    media.push_back({std::string("good.jpg\0../../x", 16), "", "Image", "a NUL in the name"});
    std::ofstream(dir.Path() / "bad.kov") << test::WriteMediaShow(dir.Path(), media);
    std::string err;
    ASSERT_EQ(Play(dir.Path() / "bad.kov", dir.Path() / "out", 3, err), 0) << err;
    for (const test::TBadMedium& m : bad) {
        SCOPED_TRACE(m.Name + ": " + m.Why);
        const std::string name = fs::path(m.Name).filename().string();
        EXPECT_EQ(Occurrences(err, name + "\""), 1u) << err;
        const std::string line = test::LineNaming(err, name);
        EXPECT_TRUE(line.find("\" does not decode (") != std::string::npos ||
                    line.find("\" is damaged (") != std::string::npos)
            << line;
    }
    EXPECT_EQ(Occurrences(err, "good.jpg\""), 0u) << err;
    EXPECT_NE(err.find("files of the show are missing: good.jpg\\0../../x"), std::string::npos)
        << err;
    EXPECT_TRUE(fs::exists(dir.Path() / "out" / "frame_00002.bmp"));
}

}  // namespace
}  // namespace kov
