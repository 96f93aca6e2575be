// Hostile and broken archives through the folder unzipper and the zip archive: links in the
// destination, entries that fail over existing files, bombs, and input that is no archive. The
// archives are built at test time with Python's zipfile (and patched by hand where no writer
// would make them).
#include "ZipTestHelpers.h"
#include "qxFileUnzipper.h"
#include "qxZipTypes.h"
#include <filesystem>

namespace kov {
namespace {

using ziptest::AddEntries;
using ziptest::Bytes;
using ziptest::OpenFile;
using ziptest::ReadFileBytes;
using ziptest::RunTool;
using ziptest::TMapCallBack;
using ziptest::TScratch;
using ziptest::TextBytes;
using ziptest::WriteFileBytes;
namespace fs = std::filesystem;

// Helpers of the scripts below; each script writes its archive to `out`.
constexpr const char* kArchiveHelpers = R"PY(
import random, struct, sys, zipfile, zlib

def plain(entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(out, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)

# Sets the unpacked size, the packed size, or damages the first data byte of one entry, in the
# local header and the central record alike.
def patch(name, size=None, packed=None, damage_at=None):
    with zipfile.ZipFile(out) as z:
        lo = z.getinfo(name).header_offset
    b = bytearray(open(out, 'rb').read())
    nlen, xlen = struct.unpack_from('<HH', b, lo + 26)
    if size is not None:
        struct.pack_into('<I', b, lo + 22, size)
    if packed is not None:
        struct.pack_into('<I', b, lo + 18, packed)
    if damage_at is not None:
        b[lo + 30 + nlen + xlen + damage_at] ^= 0xFF
    c = b.find(b'PK\x01\x02')
    while c >= 0:
        n = struct.unpack_from('<H', b, c + 28)[0]
        if bytes(b[c + 46:c + 46 + n]) == name.encode():
            if size is not None:
                struct.pack_into('<I', b, c + 24, size)
            if packed is not None:
                struct.pack_into('<I', b, c + 20, packed)
        c = b.find(b'PK\x01\x02', c + 4)
    open(out, 'wb').write(b)

# count central records that all point at one local header of 50 KB of text.
def shared_header(count):
    data = b'a' * 50000
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    packed = z.compress(data) + z.flush()
    crc = zlib.crc32(data)
    local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0x21, crc, len(packed),
                        len(data), 1, 0) + b'x' + packed
    central = b''
    for i in range(count):
        n = b'f%d' % i
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0x21, crc,
                               len(packed), len(data), len(n), 0, 0, 0, 0, 0, 0) + n
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, len(central), len(local), 0)
    open(out, 'wb').write(local + central + end)

def png():
    def chunk(t, d):
        return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    raw = b''.join(b'\0' + bytes(24) for _ in range(8))
    open(out, 'wb').write(b'\x89PNG\r\n\x1a\n' +
                          chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0)) +
                          chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))

def noise(n, seed):
    r = random.Random(seed)
    return r.randbytes(n)
)PY";

// Every row unpacks into a destination that already holds:
//   keep.txt   "old"
//   Case/      a folder (entries name it "case")
//   link    -> the folder "outside", beside the destination
//   victim  -> the file "outside/victim.txt", "precious"
// Whatever the row, "outside" must keep exactly its one file, and no temporary file may stay.
struct TUnzipCase {
    const char* Why;
    const char* Script;
    const char* Error = nullptr;  // a part of the message; null: the archive unpacks
    bool Broken = false;          // the error is EArchiveBroken (else any EArchiveError)
    std::vector<std::pair<const char*, const char*>> Exist = {};  // path, content (null: any)
    std::vector<const char*> Absent = {};
    int64_t MaxTotalSize = kUnzipDefaultMaxTotalSize;
    int64_t MaxRatio = kUnzipDefaultMaxRatio;
};

const std::vector<TUnzipCase>& UnzipCases()
{
    static const std::vector<TUnzipCase> cases = {
        // ---- sound archives ----
        {"control: files and folders, an existing file replaced whole",
         "plain([('keep.txt', b'new'), ('sub/a.txt', b'a' * 5000), ('case/x.txt', b'x')])",
         nullptr, false,
         {{"keep.txt", "new"}, {"sub/a.txt", nullptr}, {"Case/x.txt", "x"}},
         {"case"}},
        {"an archive without entries unpacks to nothing",
         "zipfile.ZipFile(out, 'w').close()", nullptr, false, {{"keep.txt", "old"}}},
        {"a link named like a file entry is replaced, not written through",
         "plain([('victim', b'new')])", nullptr, false, {{"victim", "new"}}},

        // ---- links and files in the way ----
        {"a file entry through a link to a folder outside",
         "plain([('good.txt', b'g'), ('link/evil.txt', b'evil')])",
         "would be written outside the destination folder", false, {{"keep.txt", "old"}},
         {"good.txt"}},
        {"a deeper file entry through the link",
         "plain([('link/sub/evil.txt', b'evil')])", "is a link"},
        {"a folder entry through the link",
         "with zipfile.ZipFile(out, 'w') as z:\n"
         "    z.writestr(zipfile.ZipInfo('link/newdir/'), b'')",
         "is a link"},
        {"a file where a folder of the path should be",
         "plain([('keep.txt/x.txt', b'x')])", "is not a folder", false, {{"keep.txt", "old"}}},

        // ---- entries that fail over an existing file ----
        {"a CRC that fails: the file before it stays, the existing file survives",
         "plain([('first.txt', b'1'), ('keep.txt', b'n' * 1000)], zipfile.ZIP_STORED)\n"
         "patch('keep.txt', damage_at=500)",
         "keep.txt: CRC doesn' match", false, {{"keep.txt", "old"}, {"first.txt", "1"}}},
        {"deflate data damaged half-way through a large entry",
         "plain([('keep.txt', noise(3000000, 1))])\npatch('keep.txt', damage_at=1500000)",
         "keep.txt", false, {{"keep.txt", "old"}}},
        {"an entry whose data go on past its declared size",
         "plain([('keep.txt', b'n' * 100000)])\npatch('keep.txt', size=10)",
         "keep.txt: The data are longer than the entry's size", false, {{"keep.txt", "old"}}},

        // ---- bombs ----
        {"1000 entries sharing one local header (with the limits raised, so that the shared "
         "bytes alone refuse it)",
         "shared_header(1000)", "share bytes", true, {}, {"f0", "f1", "f999"}, INT64_MAX / 4,
         INT64_MAX / 4},
        {"an entry whose packed data run over the next entry's header",
         "plain([('a.txt', b'a' * 100), ('b.txt', b'b' * 100)], zipfile.ZIP_STORED)\n"
         "patch('a.txt', packed=200)",
         "The entries \"a.txt\" and \"b.txt\" share bytes", true, {}, {"a.txt", "b.txt"}},
        {"a ratio bomb at the default limit",
         "plain([('bomb.bin', bytes(4 << 20))])", "compression-ratio limit", false, {},
         {"bomb.bin"}},
        {"a ratio bomb at a low limit", "plain([('bomb.bin', bytes(2 << 20))])",
         "compression-ratio limit of 10 to 1", false, {}, {"bomb.bin"},
         kUnzipDefaultMaxTotalSize, 10},
        {"the same archive with the ratio limit raised", "plain([('bomb.bin', bytes(2 << 20))])",
         nullptr, false, {{"bomb.bin", nullptr}}, {}, kUnzipDefaultMaxTotalSize, 100000},
        {"more than the total-output limit",
         "plain([('a', noise(100000, 2)), ('b', noise(100000, 3)), ('c', noise(100000, 4))])",
         "more than the total-output limit of 250000 bytes", false, {}, {"a", "b", "c"},
         250000},
        {"just within the total-output limit",
         "plain([('a', noise(100000, 2)), ('b', noise(100000, 3))])", nullptr, false,
         {{"a", nullptr}, {"b", nullptr}}, {}, 200000},

        // ---- no archive at all ----
        {"a PNG picture", "png()", "is not a zip archive", true},
        {"random bytes", "open(out, 'wb').write(noise(5000, 9))", "is not a zip archive", true},
        {"an empty file", "open(out, 'wb').close()", "is empty, not a zip archive", true},
    };
    return cases;
}

// Runs the scripts in one Python process (it starts slowly on a busy machine); script i writes
// folder/i.zip.
void BuildArchives(const std::string& folder, const std::vector<std::string>& scripts)
{
    std::string program = kArchiveHelpers;
    for (size_t i = 0; i < scripts.size(); ++i)
        program += "out = sys.argv[1] + '/" + std::to_string(i) + ".zip'\n" + scripts[i] + "\n";
    WriteFileBytes(folder + "/make.py", TextBytes(program));
    std::string out;
    ASSERT_EQ(RunTool("python3 '" + folder + "/make.py' '" + folder + "'", &out), 0) << out;
}

std::string TextOfFile(const std::string& path)
{
    const Bytes b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// Whether the folder (links not followed) holds a temporary file of the unzipper.
bool HoldsUnzipperTemp(const std::string& folder)
{
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().rfind(".kovunzip", 0) == 0)
            return true;
    return false;
}

TEST(FileUnzipper, EveryArchiveOfTheTableLeavesWhatItMust)
{
    KOV_NEED_TOOL("python3");
    test::TLeakCheck leaks;
    TScratch archives;
    std::vector<std::string> scripts;
    for (const TUnzipCase& c : UnzipCases())
        scripts.push_back(c.Script);
    ASSERT_NO_FATAL_FAILURE(BuildArchives(archives.Path(), scripts));
    for (size_t row = 0; row < UnzipCases().size(); ++row) {
        const TUnzipCase& c = UnzipCases()[row];
        SCOPED_TRACE(c.Why);
        const std::string zip = archives / (std::to_string(row) + ".zip");
        TScratch dir;
        const std::string dest = dir / "dest", outside = dir / "outside";
        fs::create_directories(dest + "/Case");
        fs::create_directories(outside);
        WriteFileBytes(dest + "/keep.txt", TextBytes("old"));
        WriteFileBytes(outside + "/victim.txt", TextBytes("precious"));
        fs::create_directory_symlink(outside, dest + "/link");
        fs::create_symlink(outside + "/victim.txt", dest + "/victim");


        auto unzipper = New<TFileUnzipper>();
        unzipper->MaxTotalSize = c.MaxTotalSize;
        unzipper->MaxRatio = c.MaxRatio;
        try {
            unzipper->UnzipToFolder(FromOsText(zip), FromOsText(dest));
            EXPECT_EQ(c.Error, nullptr) << "no error; expected: " << c.Error;
        } catch (const EArchiveError& e) {
            ASSERT_NE(c.Error, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
            if (c.Broken) {
                EXPECT_NE(dynamic_cast<const EArchiveBroken*>(&e), nullptr) << e.what();
            }
        }

        for (const auto& [path, content] : c.Exist) {
            const fs::path p = dest + "/" + path;
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << path;
            if (content) {
                EXPECT_EQ(TextOfFile(p.string()), content) << path;
            }
        }
        for (const char* path : c.Absent)
            EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/" + path))) << path;
        // Nothing got through the links, and nothing half-written stays behind.
        std::vector<std::string> leftOutside;
        for (const auto& e : fs::recursive_directory_iterator(outside))
            leftOutside.push_back(fs::relative(e.path(), outside).string());
        EXPECT_EQ(leftOutside, std::vector<std::string>{"victim.txt"});
        EXPECT_EQ(TextOfFile(outside + "/victim.txt"), "precious");
        EXPECT_FALSE(HoldsUnzipperTemp(dest));
    }
}

// The limits follow the archive's declared sizes, which the extraction holds every entry to:
// a bomb is refused before its first byte is written.
TEST(FileUnzipper, LimitsAreCheckedBeforeAnythingIsWritten)
{
    TScratch dir;
    const std::string zip = dir / "z.zip";
    {
        auto s = OpenFile(zip, true);
        AddEntries(*s, {{u"a.txt", TextBytes("small"), 0}, {u"zeros.bin", Bytes(3 << 20, 0), 3}},
                   3);
    }
    auto unzipper = New<TFileUnzipper>();
    int progress = 0;
    unzipper->OnFileProgress = [&](TFileUnzipper&, const UnicodeString&, int32_t, int32_t,
                                   bool&) { ++progress; };
    KOV_EXPECT_THROW_MSG(unzipper->UnzipToFolder(FromOsText(zip), FromOsText(dir / "out")),
                         EArchiveError, "\"" + zip + "\" would unpack to 3145733 bytes from");
    EXPECT_EQ(progress, 0);
    EXPECT_FALSE(fs::exists(dir / "out")) << "not even the folder is made";
    unzipper->MaxRatio = 1000000;
    unzipper->MaxTotalSize = 3145733;  // exactly what it unpacks to
    unzipper->UnzipToFolder(FromOsText(zip), FromOsText(dir / "out"));
    EXPECT_EQ(progress, 2);
    EXPECT_EQ(fs::file_size(dir / "out/zeros.bin"), 3u << 20);
}

// The same checks on the archive itself, for every reader of entries and not only the
// unzipper: shared bytes stop the extraction before any data are handed over, and an entry
// that goes on past its size is reported (and handed over no further than its size).
TEST(ZipArchive, EntriesThatShareBytesOrOutgrowTheirSizeAreCaught)
{
    KOV_NEED_TOOL("python3");
    TScratch dir;
    ASSERT_NO_FATAL_FAILURE(BuildArchives(
        dir.Path(), {"shared_header(3)", "plain([('a.txt', b'a' * 1000), ('b.txt', b'b' * 10)])\n"
                                         "patch('a.txt', size=10)"}));
    {
        auto s = OpenFile(dir / "0.zip", false);
        auto cb = New<TMapCallBack>();
        auto zip = New<TZipArchive>();
        zip->SetStream(s.Get());
        zip->CallBack = cb.Get();
        zip->Open();
        zip->Select();
        KOV_EXPECT_THROW_MSG(zip->Extract(), EArchiveBroken,
                             "The entries \"f0\" and \"f1\" share bytes of the archive");
        EXPECT_TRUE(cb->Extracted.empty());
    }
    {
        auto s = OpenFile(dir / "1.zip", false);
        std::vector<std::u16string> errors;
        auto cb = New<TMapCallBack>();
        int checked = 0;
        cb->OnDataChecked = [&](TDefaultCallBack& sender) {
            EXPECT_EQ(sender.Item->FullPath, u"b.txt");
            ++checked;
        };
        auto zip = New<TZipArchive>();
        zip->SetStream(s.Get());
        zip->CallBack = cb.Get();
        zip->Open();
        zip->Select();
        zip->Extract();
        EXPECT_EQ(cb->Errors,
                  std::vector<std::u16string>{u"a.txt: The data are longer than the entry's size"});
        EXPECT_EQ(cb->Extracted.at(u"a.txt"), Bytes(10, 'a'));
        EXPECT_EQ(cb->Extracted.at(u"b.txt"), Bytes(10, 'b'));
        EXPECT_EQ(checked, 1);
    }
}

}  // namespace
}  // namespace kov
