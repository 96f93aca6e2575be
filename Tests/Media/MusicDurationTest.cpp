// Durations measured once per file the file API opens, the ".wma"/".ogg" flag, and folder sizes
// with and without sub-folders.
#include "AudioTestUtil.h"
#include "KovTest.h"
#include "MusicDuration.h"
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Each frame is given four zero bytes, so with the default format of TWavSpec 22050 frames must
// measure as 500 ms and 44100 as 1000 ms. The temporary stream closes at the end of its statement,
// so the file is complete before anything opens it.
void WriteWav(const fs::path& p, size_t frames)
{
    test::TWavSpec s;
    s.Data.assign(frames * 4, 0);
    const auto b = test::WavBytes(s);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             std::streamsize(b.size()));
}

TEST(MusicDuration, OneFileIsMeasuredOnceWhateverCaseItIsAskedIn)
{
    test::TTempFolder t;
    WriteWav(t.Path() / "a.MP3", 44100 / 2);  // a WAV under another name still opens
    TGetMusicDuration m;
    EXPECT_EQ(m.GetDuration(t / "a.MP3"), 500);
    EXPECT_EQ(m.GetDuration(t / "A.mp3"), 500);
    EXPECT_EQ(m.Measured, 1) << "one file answers both names";
    // On a case-sensitive file system this stands beside a.MP3 as a second file. An exact name
    // must then win over one that differs in case, which takes a new object to see, because m has
    // already answered for both names.
    WriteWav(t.Path() / "A.mp3", 44100);
    TGetMusicDuration both;
    EXPECT_EQ(both.GetDuration(t / "a.MP3"), 500);
    EXPECT_EQ(both.GetDuration(t / "A.mp3"), 1000);
    EXPECT_EQ(both.Measured, 2) << "two files, two measurements";

    TGetMusicDuration flags;
    EXPECT_EQ(flags.GetDuration(t / "missing.wav"), 0);
    EXPECT_FALSE(flags.WmaOrOggSeen) << "an unreadable file sets nothing else";
    EXPECT_EQ(flags.GetDuration(t / "missing.wav"), 0);
    EXPECT_EQ(flags.Measured, 1) << "a failure is kept as 0";
    WriteWav(t.Path() / "song.OGG", 4410);
    // The contents are WAV, so the flag has to come from the extension, in upper case here.
    flags.GetDuration(t / "song.OGG");
    EXPECT_TRUE(flags.WmaOrOggSeen);
    EXPECT_EQ(GetMusicDurationMs(t / "A.mp3"), 1000);
}

TEST(MusicDuration, FolderSizesAddMatchingFilesAndSubFoldersWhenAsked)
{
    test::TTempFolder t;
    std::ofstream(t.Path() / "x.dat") << std::string(10, 'x');
    std::ofstream(t.Path() / "y.DAT") << std::string(20, 'y');
    std::ofstream(t.Path() / "z.txt") << std::string(7, 'z');
    fs::create_directory(t.Path() / "sub.dat");
    std::ofstream(t.Path() / "sub.dat/w.dat") << std::string(5, 'w');
    // The link matches the mask too. The recursive total stays 10 + 20 + 5 = 35; following the
    // link would count w.dat twice and give 40.
    fs::create_directory_symlink(t.Path() / "sub.dat", t.Path() / "link.dat");
    EXPECT_EQ(GetFolderSize(t / "", u"*.dat", true), 35);
    EXPECT_EQ(GetFolderSize(t / "", u"*.dat", false), 30);
    EXPECT_EQ(GetFolderSize(t / "", u"*.*", false), 37);
    EXPECT_EQ(GetFolderSize(t / "missing", u"*", true), 0);
    EXPECT_EQ(GetFileSize(t / "x.dat"), 10);
    EXPECT_EQ(GetFileSize(t / "nope"), -1);
}

}  // namespace
}  // namespace kov
