// The zip files of the system against Info-ZIP zip and unzip and Python's zipfile.
#include "ZipTestHelpers.h"
#include <filesystem>

namespace kov {
namespace {

using ziptest::AddEntries;
using ziptest::AsMap;
using ziptest::Bytes;
using ziptest::ExtractAll;
using ziptest::FilesBelow;
using ziptest::OpenFile;
using ziptest::ReadFileBytes;
using ziptest::RunTool;
using ziptest::SampleBytes;
using ziptest::TEntry;
using ziptest::TMapCallBack;
using ziptest::TScratch;
using ziptest::TextBytes;
using ziptest::WriteFileBytes;
namespace fs = std::filesystem;

// The files below folder, by relative path with "\" separators (as the archive names them).
std::map<std::u16string, Bytes> ExtractFile(const std::string& path,
                                            const UnicodeString& password = {})
{
    auto s = OpenFile(path, false);
    // Errors that the callback collects are dropped here, as no list is passed for them; callers
    // notice a damaged entry by comparing the map.
    return ExtractAll(*s, password);
}

// The paths must all differ, because AsMap keys by path and a duplicate would replace the earlier
// entry. The last number of an entry goes to the item's Compression.
const std::vector<TEntry> kInteropEntries = {
    {u"readme.txt", TextBytes("hello from the system\n"), -1},
    {u"empty.bin", {}, -1},
    {u"a\\b\\deep.bin", SampleBytes(300000, 1), -1},
    {u"stored.bin", SampleBytes(5000, 2), 0},
    {u"best.bin", SampleBytes(40000, 3), 5},
    {u"Grüße ☃.txt", TextBytes("non-ASCII name\n"), 1},
};

// Python's zipfile as one script per call (the interpreter starts slowly): "check" tests
// every archive named (`python3 -m zipfile -t` does the same) and extracts each into the
// folder of its name + ".out"; "make" writes plain.zip and zip64.zip into a folder.
std::string PythonZipTool(const TScratch& dir)
{
    const std::string script = dir / "ziptool.py";
    // The second argument is the password, so a call without one still passes '' or the file names
    // would shift into its place. testzip checks the entries against their CRC and returns the
    // first bad name; sys.exit prints that text and exits with 1, which RunTool passes on. In
    // "make", plain must come before zip64, because the lowered limits are module globals and stay
    // in force.
    WriteFileBytes(script, TextBytes(R"(import sys, zipfile
cmd, pwd, args = sys.argv[1], sys.argv[2].encode(), sys.argv[3:]
if cmd == 'check':
    for name in args:
        with zipfile.ZipFile(name) as z:
            if pwd:
                z.setpassword(pwd)
            bad = z.testzip()
            if bad is not None:
                sys.exit('bad entry: ' + bad)
            z.extractall(name + '.out')
elif cmd == 'make':
    for mode in ('plain', 'zip64'):
        if mode == 'zip64':
            # Small limits make every record zip64: extra fields and the zip64 end records.
            zipfile.ZIP64_LIMIT = 100
            zipfile.ZIP_FILECOUNT_LIMIT = 2
        with zipfile.ZipFile(args[0] + '/' + mode + '.zip', 'w', allowZip64=True) as z:
            z.writestr(zipfile.ZipInfo('stored.txt'), b'stored ' * 50,
                       compress_type=zipfile.ZIP_STORED)
            z.writestr('deflated.txt', b'deflated ' * 5000, compress_type=zipfile.ZIP_DEFLATED)
            with z.open('forced.bin', 'w', force_zip64=True) as f:
                f.write(bytes(range(256)) * 40)
            z.writestr('dir/ünï.txt', 'ünï'.encode(), compress_type=zipfile.ZIP_DEFLATED)
)"));
    // The trailing blank lets callers append "check" or "make" directly. The script lies in the
    // scratch folder, so the command works only while dir lives.
    return "python3 '" + script + "' ";
}

void WriteArchive(const std::string& path, const std::vector<TEntry>& entries, int8_t level,
                  bool encrypt = false, const UnicodeString& password = {})
{
    auto s = OpenFile(path, true);
    AddEntries(*s, entries, level, encrypt, password);
}

TEST(ZipInterop, OurArchivesPassUnzipAndPython)
{
    KOV_NEED_TOOL("unzip");
    KOV_NEED_TOOL("python3");
    TScratch dir;
    const std::string zip = dir / "ours.zip";
    WriteArchive(zip, kInteropEntries, 3);
    std::string out;
    EXPECT_EQ(RunTool("unzip -tqq '" + zip + "'", &out), 0) << out;
    // Both test the archive and extract the very bytes that went in.
    ASSERT_EQ(RunTool("unzip -qq -d '" + dir / "u" + "' '" + zip + "'", &out), 0) << out;
    // FilesBelow turns "/" into "\", so its keys match the entry paths. Comparing whole maps also
    // catches files that should not be there.
    EXPECT_EQ(FilesBelow(dir / "u"), AsMap(kInteropEntries));
    ASSERT_EQ(RunTool(PythonZipTool(dir) + "check '' '" + zip + "'", &out), 0) << out;
    EXPECT_EQ(FilesBelow(zip + ".out"), AsMap(kInteropEntries));
}

// Python's zipfile decrypts the traditional zip scheme only, so its check also pins which
// encryption the archive writes.
TEST(ZipInterop, OurEncryptedArchivesOpenWithThePassword)
{
    KOV_NEED_TOOL("unzip");
    KOV_NEED_TOOL("python3");
    TScratch dir;
    const std::string zip = dir / "secret.zip";
    WriteArchive(zip, kInteropEntries, 3, true, u"s3cret");
    std::string out;
    EXPECT_EQ(RunTool("unzip -tqq -P s3cret '" + zip + "'", &out), 0) << out;
    // Were the entries left unencrypted, unzip would ignore -P and succeed with any password; this
    // line shows that encryption really took place.
    EXPECT_NE(RunTool("unzip -tqq -P wrong '" + zip + "'", &out), 0);
    ASSERT_EQ(RunTool("unzip -qq -P s3cret -d '" + dir / "u" + "' '" + zip + "'", &out), 0) << out;
    EXPECT_EQ(FilesBelow(dir / "u"), AsMap(kInteropEntries));
    ASSERT_EQ(RunTool(PythonZipTool(dir) + "check s3cret '" + zip + "'", &out), 0) << out;
    EXPECT_EQ(FilesBelow(zip + ".out"), AsMap(kInteropEntries));
}

// A folder of mixed files to archive with the tools.
std::map<std::u16string, Bytes> MakeTree(const std::string& root)
{
    fs::create_directories(root + "/sub/deeper");
    // FilesBelow reports regular files only, so this folder is absent from the returned map and a
    // test must look for it separately.
    fs::create_directories(root + "/empty folder");
    WriteFileBytes(root + "/text.txt", TextBytes(std::string(5000, 'x') + "end\n"));
    WriteFileBytes(root + "/sub/noise.bin", SampleBytes(200000, 5));
    WriteFileBytes(root + "/sub/deeper/zero.bin", {});
    WriteFileBytes(root + "/sub/Ünïcode name.txt", TextBytes("ü\n"));
    return FilesBelow(root);
}

TEST(ZipInterop, ReadsInfoZipArchives)
{
    KOV_NEED_TOOL("zip");
    TScratch dir;
    const auto files = MakeTree(dir / "tree");
    struct ToolCase {
        const char* Options;
        const char* Password;
        const char* Why;
    };
    // The password in Options is for zip, the one in Password for our reader, so the two must
    // agree within a row. Null marks a row without encryption.
    const ToolCase cases[] = {
        {"-6", nullptr, "deflated at level 6"},
        {"-0", nullptr, "stored"},
        {"-9 -P pa55", "pa55", "traditional encryption"},
        {"-0 -P pa55", "pa55", "stored and encrypted"},
    };
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.Why);
        const std::string zip = dir / "tool.zip";
        // zip adds to an archive that already exists, so the one from the row before has to go. On
        // the first row nothing is there, which fs::remove does not treat as an error.
        fs::remove(zip);
        std::string out;
        // The cd makes the stored names relative to the tree. The archive lies beside the tree,
        // not in it, so zip does not meet its own output.
        ASSERT_EQ(RunTool("cd '" + dir / "tree" + "' && zip -qr " + c.Options + " '" + zip + "' .",
                      &out),
                  0)
            << out;
        auto s = OpenFile(zip, false);
        // These are the steps of ExtractAll written out, since the archive and the callback are
        // still needed afterwards for the folder lookups and the error list.
        auto cb = New<TMapCallBack>();
        auto archive = New<TZipArchive>();
        archive->SetStream(s.Get());
        archive->CallBack = cb.Get();
        archive->SetPassword(c.Password ? FromOsText(c.Password) : UnicodeString());
        archive->Open();
        archive->Select();
        archive->Extract();
        EXPECT_TRUE(cb->Errors.empty());
        // OnPutData adds a key for each item it gets, so this would also fail if a folder were
        // delivered as a file.
        EXPECT_EQ(cb->Extracted, files);
        // Folder entries of a Unix zip are folders, empty ones included.
        ASSERT_TRUE(archive->FindChildFolder(u"empty folder"));
        EXPECT_TRUE(archive->FindChildItem(u"empty folder")->IsFolder());
        EXPECT_TRUE(archive->FindChildFolder(u"sub")->FindChildFolder(u"deeper"));
    }
}

TEST(ZipInterop, UpdatesArchivesWithDataDescriptorsSoundly)
{
    KOV_NEED_TOOL("zip");
    KOV_NEED_TOOL("unzip");
    TScratch dir;
    auto files = MakeTree(dir / "tree");
    // Written to a pipe, zip cannot go back: every entry has a data descriptor.
    const std::string zip = dir / "streamed.zip";
    std::string out;
    ASSERT_EQ(RunTool("cd '" + dir / "tree" + "' && zip -qr - . > '" + zip + "'", &out), 0) << out;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto s = OpenFile(zip, false);
        auto cb = New<TMapCallBack>();
        auto archive = New<TZipArchive>();
        archive->SetStream(s.Get());
        archive->CallBack = cb.Get();
        archive->Open();
        if (round == 0) {
            // Replaced: its old flags announced a descriptor the new data do not have.
            archive->FindChildItem(u"text.txt")->SetNewData(4);
            // Source must be filled before Update, with exactly the 4 bytes announced above.
            // Unchanged entries are not in Source, where at() would throw for them, so their data
            // have to come from the old archive. In round 1 Source is empty.
            cb->Source[u"text.txt"] = files[u"text.txt"] = TextBytes("new\n");
        } else {
            archive->FindChildFolder(u"sub")->FindChildItem(u"noise.bin")->Delete();
            files.erase(u"sub\\noise.bin");
        }
        archive->Update(3);
        // The stream is open for writing and shares only reading, so it is released before unzip
        // and ExtractFile open the file. The archive was given the bare pointer and is not used
        // after this.
        s.Reset();
        EXPECT_EQ(RunTool("unzip -tqq '" + zip + "'", &out), 0) << out;
        EXPECT_EQ(ExtractFile(zip), files);
    }
}

TEST(ZipInterop, RebuildsStreamedArchivesFromTheirDescriptors)
{
    KOV_NEED_TOOL("zip");
    TScratch dir;
    const auto files = MakeTree(dir / "tree");
    const std::string zip = dir / "streamed.zip";
    std::string out;
    ASSERT_EQ(RunTool("cd '" + dir / "tree" + "' && zip -qr - . > '" + zip + "'", &out), 0) << out;
    // Lose the directory: the local headers hold zero sizes, the descriptors the true ones.
    Bytes bytes = ReadFileBytes(zip);
    size_t dirStart = bytes.size();
    // The test is i + 4 <= size because size - 4 would wrap round to a huge number for a file
    // shorter than 4 bytes.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 1 && bytes[i + 3] == 2) {
            dirStart = i;
            break;
        }
    // The first directory header and all that follows it go, the end record included, so the
    // reader has only local headers, data and descriptors to work from.
    bytes.resize(dirStart);
    WriteFileBytes(zip, bytes);
    EXPECT_EQ(ExtractFile(zip), files);
}

TEST(ZipInterop, ReadsPythonArchivesIncludingZip64)
{
    KOV_NEED_TOOL("python3");
    TScratch dir;
    std::string out;
    const std::string tool = PythonZipTool(dir);
    ASSERT_EQ(RunTool(tool + "make '' '" + dir.Path() + "'", &out), 0) << out;
    std::map<std::u16string, Bytes> expected;
    Bytes stored, deflated, forced;
    // These must equal what the script writes: 50 * 7 = 350, 5000 * 9 = 45000 and 40 * 256 = 10240
    // bytes. All three are above the script's size limit of 100, and four entries are above its
    // count limit of 2.
    for (int i = 0; i < 50; ++i)
        for (char c : std::string("stored "))
            stored.push_back(uint8_t(c));
    for (int i = 0; i < 5000; ++i)
        for (char c : std::string("deflated "))
            deflated.push_back(uint8_t(c));
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            forced.push_back(uint8_t(b));
    expected[u"stored.txt"] = stored;
    expected[u"deflated.txt"] = deflated;
    expected[u"forced.bin"] = forced;
    expected[u"dir\\ünï.txt"] = TextBytes("ünï");
    auto updated = expected;
    updated.erase(u"stored.txt");
    updated[u"added.txt"] = TextBytes("ok");
    for (const char* mode : {"plain", "zip64"}) {
        SCOPED_TRACE(mode);
        const std::string zip = dir / (std::string(mode) + ".zip");
        EXPECT_EQ(ExtractFile(zip), expected);
        // And updated in place, it stays a zip file that Python reads.
        auto s = OpenFile(zip, false);
        auto cb = New<TMapCallBack>();
        auto archive = New<TZipArchive>();
        archive->SetStream(s.Get());
        archive->CallBack = cb.Get();
        archive->Open();
        archive->FindChildItem(u"stored.txt")->Delete();
        // The size 2 must equal the length of "ok", which the callback serves when Update runs.
        archive->AddItem(u"added.txt", 2);
        cb->Source[u"added.txt"] = TextBytes("ok");
        archive->Update(3);
        s.Reset();
        EXPECT_EQ(ExtractFile(zip), updated);
    }
    // One interpreter start checks both updated archives, each extracted into its own .out folder.
    ASSERT_EQ(RunTool(tool + "check '' '" + dir / "plain.zip" + "' '" + dir / "zip64.zip" + "'",
                      &out),
              0)
        << out;
    EXPECT_EQ(FilesBelow(dir / "plain.zip.out"), updated);
    EXPECT_EQ(FilesBelow(dir / "zip64.zip.out"), updated);
}

}  // namespace
}  // namespace kov
