/*
 * Checks file streams on real files in temporary folders: opening, sharing, reading, writing,
 * seeking, sizing and copying, along with the helpers that open a stream by name. Names with the
 * prefix "RES:" go to a replaceable hook of the base back end instead, which one test swaps for a
 * recorder. The failure tests settle which operations raise an exception and which answer with an
 * empty result or a short count. Streams are released or closed before others look at their files,
 * except where sharing itself is being tested.
 */
#include "BaseBackEnd.h"
#include "KovTest.h"
#include "qxBackEnd.h"
#include "qyFileStream.h"
#include "TestBytes.h"
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <vector>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

using test::FileText;
using test::PutFile;

TEST(FileStream, WritesSeeksAndReadsBack)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    auto f = New<TFileStream>(tmp / "a.bin");  // created: open always
    EXPECT_EQ(f->FileName(), tmp / "a.bin");
    f->WriteAnsiString("hello world");
    EXPECT_EQ(f->GetSize(), 11);
    // Writing left the position at 11, the end. "world" starts at offset 6.
    f->SetPosition(6);
    std::string word(5, '?');
    // The text is indexed from 1 while the stream position counts from 0.
    EXPECT_EQ(f->ReadAnsiChars(word, 1, 5), 5);
    EXPECT_EQ(word, "world");
    EXPECT_EQ(f->ReadAnsiChars(word, 1, 5), 0) << "at the end a read is short, no error";

    f->SetPosition(2);
    // The file is cut from 11 bytes to 5, and position 2 still lies inside it.
    f->SetSize(5);
    EXPECT_EQ(f->GetPosition(), 2) << "sizing keeps the position";
    f->Clear();
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(f->GetPosition(), 0);
    f->Close();
    EXPECT_EQ(f->Handle(), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(f->FileName().empty());
    f->Close();  // closing a closed stream does nothing
}

TEST(FileStream, WriteWithoutRewriteKeepsTheRestOfTheFile)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    PutFile(tmp.Path() / "f", std::string(100, 'x'));
    {
        // With false the stream starts at the beginning of the existing content, so ten bytes are
        // overwritten and the other 90 remain.
        auto f = OpenFileStreamWrite(tmp / "f", false);
        f->WriteAnsiString("0123456789");
    }
    EXPECT_EQ(FileText(tmp.Path() / "f"), "0123456789" + std::string(90, 'x'));
    {
        // With true the old content goes first; otherwise 97 bytes would still follow "new".
        auto f = WriteFile(tmp / "f", true);
        f->WriteAnsiString("new");
    }
    EXPECT_EQ(FileText(tmp.Path() / "f"), "new");
}

TEST(FileStream, ReadHookOpensFilesAndAnswersEmptyForMissingOnes)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    PutFile(tmp.Path() / "x.txt", "abc");
    fs::create_directory(tmp.Path() / "folder");
    auto s = ReadFile(tmp / "x.txt");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSize(), 3);
    EXPECT_FALSE(ReadFile(tmp / "missing.txt"));
    // On POSIX systems a folder can be opened for reading, so a successful open alone does not
    // show that the name is a file.
    EXPECT_FALSE(ReadFile(tmp / "folder")) << "a folder is no file to read";
    EXPECT_FALSE(ReadFile(tmp / "missing/x.txt"));
}

// RecordResource is installed as a plain function, so what it was asked for is kept in these
// globals.
UnicodeString gAskedResource;
int gAskedType = 0;
TRef<TResourceStream> RecordResource(const UnicodeString& name, int type)
{
    gAskedResource = name;
    gAskedType = type;
    auto s = New<TResourceStream>();
    s->WriteAnsiString("data");
    // Writing leaves the position at the end; a reader expects to start at the first byte.
    s->SetPosition(0);
    return s;
}

TEST(FileStream, ResourceNamesGoToTheResourceHook)
{
    test::TLeakCheck leaks;
    struct Case {
        const char16_t* Name;
        const char16_t* Resource;
        const char* Why;
    };
    constexpr Case kCases[] = {
        {u"RES:logo.png", u"logo", "the name ends at the first dot"},
        {u"res:logo", u"logo", "the prefix in any case, no dot"},
        {u"Res:ICONS.qxres.bak", u"ICONS", "only up to the first dot"},
    };
    // This has to come before the recorder is installed, since it checks the hook already in
    // place.
    EXPECT_FALSE(ReadFile(u"RES:logo.png")) << "no resources are compiled in yet";
    // A copy of the current back end, so that its other entries keep working and only the resource
    // hook differs.
    TBaseBackEnd recording = BaseBackEnd();
    recording.ResourceStream = &RecordResource;
    const TBackEndScope<TBaseBackEnd> scope(BaseBackEnd(), recording);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        auto s = ReadFile(c.Name);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetSize(), 4);
        EXPECT_EQ(gAskedResource, c.Resource);
        EXPECT_EQ(gAskedType, kResourceTypeRawData);
    }
}

TEST(FileStream, AFileOpenedWithoutSharingCannotBeOpenedAgain)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    PutFile(tmp.Path() / "lock", "keep me");
    // A share mode of 0 refuses any further open for as long as this handle is open.
    auto holder = New<TFileStream>(tmp / "lock", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
    // Opening for rewriting would empty the file, so the sharing check has to come before the
    // truncation.
    KOV_EXPECT_THROW_MSG(OpenFileStreamWrite(tmp / "lock", true), EFileOpenError,
                         fs::path(tmp / "lock").string());
    EXPECT_EQ(FileText(tmp.Path() / "lock"), "keep me") << "a refused open truncates nothing";
    holder->Close();
    // Closing gives up the claim at once, although the holder object still exists.
    auto reader = OpenFileStreamRead(tmp / "lock");
    ASSERT_TRUE(reader);
    EXPECT_THROW(New<TFileStream>(tmp / "lock", GENERIC_READ, 0, OPEN_EXISTING), EFileOpenError)
        << "nor can a file be had alone while another handle has it";
}

TEST(FileStream, PrimitiveFailuresRaise)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    // Sharing for reading is granted so that the second stream below can open the same file while
    // this one is still open.
    auto w = New<TFileStream>(tmp / "w", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    uint8_t buf[4];
    EXPECT_THROW(w->Read(buf, 4), EFileReadError) << "a handle opened for writing only";
    auto r = New<TFileStream>(tmp / "w", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_THROW(r->WriteByte(1), EFileWriteError);
    EXPECT_THROW(r->SetPosition(-1), EFileSeekError);
    // The failure is provoked again to look at its code: EBADF is what the system reports for
    // writing to a descriptor that was opened only for reading.
    try {
        r->WriteByte(1);
    } catch (const EFileError& e) {
        EXPECT_EQ(e.ErrorCode, EBADF);
    }
    auto closed = New<TFileStream>();
    EXPECT_THROW(closed->GetSize(), EFileError);
    EXPECT_EQ(closed->CopyFrom(*r, 10), 0) << "a closed stream copies nothing";
    EXPECT_THROW(New<TFileStream>(tmp / "no/such/file", GENERIC_READ, 1, OPEN_EXISTING),
                 EFileOpenError);
}

TEST(FileStream, ReadsNeverPassTheBuffer)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    PutFile(tmp.Path() / "f", "0123456789");
    auto f = OpenFileStreamRead(tmp / "f");
    // The first four bytes serve as the buffer. The 0xEE bytes behind them show whether a read
    // went past its end.
    uint8_t guarded[8] = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    // Here the start counts from 0. From index 1 a buffer of four has room for three bytes, so the
    // request for ten is cut to 3.
    EXPECT_EQ(f->Read(std::span<uint8_t>(guarded, 4), 1, 10), 3);
    EXPECT_EQ(guarded[1], '0');
    EXPECT_EQ(guarded[4], 0xEE);
    // Index 4 is the end of the buffer, so there is no room left: nothing is read and the position
    // stays at 3.
    EXPECT_EQ(f->Read(std::span<uint8_t>(guarded, 4), 4, 1), 0);
    EXPECT_EQ(f->GetPosition(), 3);
}

TEST(FileStream, CopiesSmallAndLargeSourcesWhole)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    for (const size_t size : {size_t(100 * 1024), size_t(1536 * 1024)}) {
        SCOPED_TRACE(size);
        auto source = New<TMemoryStream>();
        Bytes data(size);
        // The product alone repeats every 256 bytes. The quotient shifts the pattern, so a block
        // copied to the wrong place shows: byte 0 is 0, while byte 65536 is 5.
        for (size_t i = 0; i < size; ++i)
            data[i] = uint8_t(i * 7 + i / 251);
        source->Write(data, int32_t(size));
        source->SetPosition(0);
        EXPECT_TRUE(SaveStreamToFile(*source, tmp / "copy"));
        auto back = New<TMemoryStream>();
        EXPECT_TRUE(LoadStreamFromFile(tmp / "copy", *back));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back->Content().begin(),
                               back->Content().end()));
        auto f = New<TFileStream>(tmp / "copy2", GENERIC_WRITE, 0, CREATE_ALWAYS);
        // Copying starts at the source's position, so ten bytes fewer than asked for are left to
        // copy.
        source->SetPosition(10);
        EXPECT_EQ(f->CopyFrom(*source, int64_t(size)), int64_t(size) - 10)
            << "cut to what the source holds";
    }
}

TEST(FileStream, StoredPathsWithBackslashesAndLongPathsOpen)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    fs::create_directories(tmp.Path() / "sub" / "deeper");
    // The path mixes both separators: slashes from the temporary folder and backslashes as in
    // stored paths.
    UnicodeString stored = tmp / "sub";
    stored += u"\\deeper\\f.txt";
    {
        auto f = OpenFileStreamWrite(stored, true);
        f->WriteAnsiString("x");
    }
    EXPECT_EQ(FileText(tmp.Path() / "sub/deeper/f.txt"), "x");

    // Twelve names of 40 characters with their separators make 492, and "/file.bin" adds 9, so the
    // path exceeds 500 whatever the temporary folder is. That is well past the traditional Windows
    // limit of 260.
    fs::path deep = tmp.Path();
    for (int i = 0; i < 12; ++i)
        deep /= std::string(40, char('a' + i));
    fs::create_directories(deep);
    const UnicodeString longName = (deep / "file.bin").u16string();
    ASSERT_GT(longName.size(), 500u);
    {
        auto f = OpenFileStreamWrite(longName, true);
        f->WriteInteger(42);
    }
    auto r = ReadFile(longName);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ReadInteger(), 42);
}

TEST(FileStream, FoldersAndPipesAreNoFiles)
{
    test::TLeakCheck leaks;
    test::TTempFolder tmp;
    // Without the backup flag a folder is refused even for reading.
    EXPECT_EQ(FileAPI->CreateFile(tmp / "", GENERIC_READ, 1, OPEN_EXISTING, 0),
              INVALID_HANDLE_VALUE);
    // POSIX refuses to open a folder for writing, so the requested access cannot be handed to the
    // system unchanged here.
    const THandle folder = FileAPI->CreateFile(tmp / "", GENERIC_WRITE, 7, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS);
    EXPECT_NE(folder, INVALID_HANDLE_VALUE) << "a folder opens when asked for";
    // This is a bare handle that no stream owns, so it has to be closed by hand.
    FileAPI->CloseHandle(folder);
    // The owner may read and write the pipe, so missing permission cannot be the reason for the
    // refusals below.
    ASSERT_EQ(mkfifo((tmp.Path() / "pipe").c_str(), 0600), 0);
    EXPECT_THROW(New<TFileStream>(tmp / "pipe", GENERIC_READ, 1, OPEN_EXISTING), EFileOpenError)
        << "refused at once instead of waiting for a writer";
    // Opening a pipe for writing normally waits for a reader, so this direction has to be refused
    // without blocking as well.
    EXPECT_THROW(New<TFileStream>(tmp / "pipe", GENERIC_WRITE, 1, OPEN_EXISTING),
                 EFileOpenError);
}

}  // namespace
}  // namespace kov
