// The player's log file, its stream log and its banners.
#include "KovTest.h"
#include "PlayerTestUtil.h"
#include "qxStream.h"
#include "qyLog.h"
#include <sys/stat.h>
#include <unistd.h>

namespace kov {
namespace {

using test::ReadTextFile;
using test::TTempFolder;

// Writes a few lines through a log and compares the bytes that come out. TStreamLog works on a
// stream it is given and TFileLog on a file name; the cases read the result back, or look at
// log->Stream where no file could be made. OpenLogStream is tried on its own at the end and gives
// an open stream or nothing.
TEST(PlayerLog, OnlyAnEmptyStreamGetsTheByteOrderMark)
{
    auto empty = New<TMemoryStream>();
    auto log = New<TStreamLog>(empty.Get(), true);
    log->WriteLine(u"a");
    auto full = New<TMemoryStream>();
    full->WriteAnsiString("x");
    auto log2 = New<TStreamLog>(full.Get(), true);
    log2->WriteLine(u"b");
    auto text = [](TMemoryStream& s) {
        std::string out(size_t(s.GetSize()), '\0');
        // Writing left the position at the end, so it must go back to 0 before the read.
        s.SetPosition(0);
        s.ReadUpTo(std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()));
        return out;
    };
    EXPECT_EQ(text(*empty), "\xEF\xBB\xBF" "a\r\n");
    EXPECT_EQ(text(*full), "xb\r\n");
}

TEST(PlayerLog, EachStartEmptiesTheFileAndTheBannersFrameTheRun)
{
    TTempFolder dir;
    const UnicodeString file = dir / "show.log";
    for (const char16_t* run : {u"first run", u"second run"}) {
        // The log lives for one pass of the loop, so the first run's log is released before the
        // second opens the same file.
        auto log = New<TFileLog>(file, false);
        WriteStartBanner(log.Get());
        log->WriteLine(run);
        WriteStopBanner(log.Get());
    }
    const std::string text = ReadTextFile(file);
    // rfind with position 0 can match at the very start only, which makes this a prefix test.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF\r\n" + std::string(64, '=') + "\r\nProgram : ", 0), 0u);
    EXPECT_EQ(text.find("first run"), std::string::npos);
    EXPECT_NE(text.find("\r\nsecond run\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nstarted : "), std::string::npos);
    EXPECT_NE(text.find(std::string(64, '-') + "\r\nProgram stoped : "), std::string::npos);
    EXPECT_NE(text.find(" ms)\r\n"), std::string::npos);
    // The search starts at 3 because the leading mark takes three bytes.
    EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);  // one mark only
}

TEST(PlayerLog, AFileThatCannotBeMadeLogsToMemory)
{
    TTempFolder dir;
    auto log = New<TFileLog>(dir / "no-such-folder/show.log", false);
    log->WriteLine(u"kept in memory");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "no-such-folder"));
    EXPECT_GT(log->Stream->GetSize(), 0);
}

TEST(PlayerLog, AnUnwritableFolderLogsToMemory)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    TTempFolder dir;
    // Mode 0500 lets the owner list and enter the folder but not create a file in it.
    chmod(dir.Path().c_str(), 0500);
    auto log = New<TFileLog>(dir / "show.log", false);
    log->WriteLine(u"kept in memory");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "show.log"));
    EXPECT_GT(log->Stream->GetSize(), 0);
}

TEST(PlayerLog, OpenLogStreamAppendsAfterWhatIsThere)
{
    TTempFolder dir;
    const UnicodeString file = dir / "a.log";
    test::WriteTextFile(file, "old");
    {
        auto s = OpenLogStream(file, true);
        ASSERT_TRUE(s);
        // "old" is three bytes, so the next write lands right behind it.
        EXPECT_EQ(s->GetPosition(), 3);
        EXPECT_EQ(s->GetSize(), 3);  // the write test left nothing behind
    }
    EXPECT_FALSE(OpenLogStream(dir / "missing/a.log", false));
}

}  // namespace
}  // namespace kov
