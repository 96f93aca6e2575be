// The executable builder, built synchronously: what a published show holds, how names that the
// container cannot tell apart are kept apart, and that a failing build leaves nothing behind.
#include "BadMedia.h"
#include "KovShowModel.h"
#include "PublishTestSupport.h"
#include "qxColorProfile.h"
#include "qxKovPack.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <sys/stat.h>
#include <cstdlib>
#include <regex>

namespace kov::test {
namespace {

// Asks the shell only whether convert can be found, without running it; std::system gives 0 when
// the shell's command succeeded. Tests that need a converted picture skip themselves when this is
// false.
bool HaveImageMagick()
{
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

// A small PNG of one colour (the converter decodes it).
void WritePng(const fs::path& p, const char* colour)
{
    fs::create_directories(p.parent_path());
    // Colour and path stand in single quotes so that blanks and signs such as "#" reach convert
    // unchanged; neither may hold a single quote itself.
    const std::string cmd =
        "convert -size 8x8 xc:'" + std::string(colour) + "' '" + p.string() + "'";
    // A failing ASSERT leaves this helper only: the calling test goes on, with the failure already
    // recorded.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The lines of "FileMap" as the player reads them (a line starting with ";" is a text line).
std::vector<UnicodeString> FileMapLines(TIniFile* doc)
{
    std::vector<UnicodeString> lines;
    if (TIniSection* map = TIniFile::FindSection(doc, u"FileMap"))
        for (int32_t i = 0; i < map->Count(); ++i) {
            TIniItem* item = map->Items(i);
            // A text line has an empty name and its whole text in the value, so the value alone
            // gives the line back. A named item gets its "=" again, and an item with neither part
            // is dropped, so the count of lines is the count of real entries.
            const UnicodeString name = item->GetName(), value = TIniItem::GetValue(item);
            if (!name.empty() || !value.empty())
                lines.push_back(name.empty() ? value : name + u"=" + value);
        }
    return lines;
}

// The entry a show's reference reads: through "FileMap" when it maps the name.
std::string ReferencedBytes(TKovUnpack& unpack, TIniFile* doc, const UnicodeString& name)
{
    // A name without a mapping is its own entry name, so this stays as it is when no line matches.
    // For photo.png the head ;"photo.png"=" has 14 characters; a line ;"photo.png"="e1" has 17,
    // and the 17 - 14 - 1 = 2 characters after the head give e1. If several lines matched, the
    // last would win.
    UnicodeString entry = name;
    const UnicodeString head = u";\"" + name + u"\"=\"";
    for (const UnicodeString& line : FileMapLines(doc))
        if (line.starts_with(head) && line.ends_with(u"\""))
            entry = line.substr(head.size(), line.size() - head.size() - 1);
    // A missing entry is recorded as a failure that names both the reference and the entry it led
    // to; the test still gets the bytes and goes on comparing.
    bool found = false;
    std::string bytes = EntryBytes(unpack, entry, &found);
    EXPECT_TRUE(found) << UnicodeToUTF8(name) << " -> " << UnicodeToUTF8(entry);
    return bytes;
}

// Picture names in document order: slide by slide from Slide1 up to the first number without a
// section, and within a slide in the order of the objects directly below its root. The tests pick
// names by index, so this order matters. An object without ImageName adds an empty string rather
// than being passed over.
std::vector<UnicodeString> ImageNames(TIniFile* doc)
{
    std::vector<UnicodeString> names;
    for (int n = 1;; ++n) {
        TIniSection* s = TIniFile::FindSection(doc, u"Slide" + IntToStr(n));
        if (!s)
            break;
        TIniObject* root = s->GetFirstObject();
        for (TIniObject* o = root ? root->GetFirstObject() : nullptr; o; o = root->GetNextObject(o))
            names.push_back(TIniList::ReadString(o, u"ImageName", u""));
    }
    return names;
}

using Builder = PublishFixture;

// One picture that has to be converted and one that is packed as it is go through a whole build;
// the result is then read twice, as plain bytes for the player in front and through TKovUnpack for
// the show behind it.
TEST_F(Builder, APublishedShowIsThePlayerFollowedByItsShow)
{
    if (!HaveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    WritePng(Project / "photo.png", "#00ff00");
    WriteFile(Project / "pic.jpg", TinyJpeg("jpeg bytes"));
    TRef<TKovProject> p =
        LoadProject("", PictureSlide(1, {"photo.png"}) + PictureSlide(2, {"pic.jpg"}), 2);
    ASSERT_TRUE(p);
    const fs::path target = Out / "MyShow";
    // Publish gives back the error text, so an empty string means success.
    ASSERT_EQ(Publish(p.Get(), kPublishExe, target), "");

    const std::string bytes = ReadFile(target);
    const std::string player = ReadFile(Player);
    // Only as many bytes as the player has are compared; whatever follows them is the show.
    EXPECT_EQ(bytes.substr(0, player.size()), player) << "the player leads";
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // 0100 is the owner's execute bit.
    EXPECT_TRUE(st.st_mode & 0100) << "the show is a program";
    EXPECT_EQ(FilesBelow(Out), std::vector<std::string>{"MyShow"}) << "no temporary file stays";

    auto unpack = New<TKovUnpack>(target.u16string());
    ASSERT_TRUE(unpack->IsOpen()) << UnicodeToUTF8(unpack->Error());
    TRef<TIniFile> doc = ShowDocument(*unpack);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ReadString(u"Main", u"ColorManagement", u"-"), u"*");
    const std::vector<UnicodeString> names = ImageNames(doc.Get());
    // An ASSERT, because the lines below index both names.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(ReferencedBytes(*unpack, doc.Get(), names[1]), TinyJpeg("jpeg bytes"));
    // The JPEG is read under its own name and needs no line, so the one line belongs to photo.png.
    EXPECT_EQ(FileMapLines(doc.Get()).size(), 1u) << "the converted picture is mapped";
    // The entry starts with QXGF instead of a PNG signature, which shows that the converted
    // picture was packed and not the source file.
    EXPECT_EQ(ReferencedBytes(*unpack, doc.Get(), names[0]).substr(0, 4), "QXGF");
    bool found = false;
    const std::string guid = EntryBytes(*unpack, u"ExeGUID", &found);
    ASSERT_TRUE(found);
    // A four-byte length and then 38 characters of two bytes each, 80 bytes in all. The 38 are two
    // braces, 32 hexadecimal digits and four dashes.
    ASSERT_EQ(guid.size(), 4u + 2 * 38);
    // 0x26 is 38 with its low byte first. The explicit size of 4 is needed because the literal
    // holds zero bytes, at which a plain C string would end.
    EXPECT_EQ(guid.substr(0, 4), std::string("\x26\0\0\0", 4));
    std::string text;
    // Takes the low byte of each two-byte character, at offsets 4, 6 and so on up to 78, which is
    // enough for the plain ASCII of a GUID.
    for (size_t i = 4; i < guid.size(); i += 2)
        text += guid[i];
    const std::regex guidText(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})");
    EXPECT_TRUE(std::regex_match(text, guidText))
        << text;
}

// Two pairs of names clash here: one differs only in case, the other only in "[" against "<". Each
// file has its own content, so a picture packed over its twin or mapped to the wrong entry shows
// up as the wrong bytes. The source folder must tell upper and lower case apart for the first pair
// to be two files.
TEST_F(Builder, NamesTheContainerCannotTellApartArePackedApart)
{
    WriteFile(Project / "Photo.jpg", TinyJpeg("upper"));
    WriteFile(Project / "photo.jpg", TinyJpeg("lower"));
    WriteFile(Project / "a[1].jpg", TinyJpeg("bracket"));
    WriteFile(Project / "a<1].jpg", TinyJpeg("angle"));
    TRef<TKovProject> p = LoadProject(
        "", PictureSlide(1, {"Photo.jpg", "photo.jpg"}) + PictureSlide(2, {"a[1].jpg", "a<1].jpg"}),
        2);
    ASSERT_TRUE(p);
    const fs::path target = Out / "Show";
    ASSERT_EQ(Publish(p.Get(), kPublishExe, target), "");
    auto unpack = New<TKovUnpack>(target.u16string());
    TRef<TIniFile> doc = ShowDocument(*unpack);
    ASSERT_TRUE(doc);
    const std::vector<UnicodeString> names = ImageNames(doc.Get());
    ASSERT_EQ(names.size(), 4u);
    // In the order ImageNames returns them: both pictures of slide 1, then both of slide 2.
    const char* want[] = {"upper", "lower", "bracket", "angle"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(UnicodeToUTF8(names[i]));
        EXPECT_EQ(ReferencedBytes(*unpack, doc.Get(), names[i]), TinyJpeg(want[i]));
    }
    // Only the file name is compared, since the reference may carry a folder. The other names of
    // the clashing pairs are free to change, as long as they lead to their own bytes.
    EXPECT_EQ(ExtractFileName(names[0]), u"Photo.jpg") << "the first keeps its name";
}

TEST_F(Builder, AFailingCopyLeavesTheOldTargetWholeAndNoTemporaryFile)
{
    WriteFile(Project / "a.jpg", TinyJpeg("a"));
    WriteFile(Project / "b.jpg", TinyJpeg("b"));
    TRef<TKovProject> p = LoadProject("", PictureSlide(1, {"a.jpg", "b.jpg"}), 1);
    ASSERT_TRUE(p);
    const fs::path target = Out / "Show";
    // An earlier result under the same name: a build that wrote straight into its target would
    // have damaged it by the time the hook throws.
    WriteFile(target, "the show published yesterday");
    TPublishHooks hooks;
    // Stands in for a disk that fills up in the middle of packing: the hook throws when b.jpg's
    // turn comes, and Publish has to turn the exception into its error text.
    hooks.BeforeEntry = [](const UnicodeString& entry) {
        if (ExtractFileName(entry) == u"b.jpg")
            throw EStreamWriteError("disk full");
    };
    EXPECT_NE(Publish(p.Get(), kPublishExe, target, hooks).find("disk full"), std::string::npos);
    EXPECT_EQ(ReadFile(target), "the show published yesterday");
    EXPECT_EQ(FilesBelow(Out), std::vector<std::string>{"Show"});
    // The build's working files live in the fixture's own tmp folder, so a leftover there can only
    // come from this test.
    for (const std::string& f : FilesBelow(Dir.Path() / "tmp"))
        EXPECT_EQ(f.find("TempKovViewer"), std::string::npos) << f;

    // A file that went missing: a clear error, nothing written.
    fs::remove(Project / "b.jpg");
    // No hooks this time, so the error comes from the missing picture itself and has to name it.
    const std::string error = Publish(p.Get(), kPublishExe, Out / "Other");
    EXPECT_NE(error.find("b.jpg"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Out / "Other"));
    EXPECT_EQ(FilesBelow(Out), std::vector<std::string>{"Show"});
}

// The export hook plays the mixer and reports a length of 1234 in the first round and 0 in the
// second. With a length, the mixed file takes the place of song.mp3 in the show; with 0 the
// original reference and its bytes have to stay, although the hook wrote a file in that round too.
TEST_F(Builder, TheSoundtrackMixedIntoOneFileReplacesTheMusicOnlyWhenItHasALength)
{
    // The two sounds differ in length and in their filling byte, so the packed bytes tell which
    // one was taken.
    const std::string song = detail::Wav(1, 8000, 16, std::string(800, '\x10'), 800);
    const std::string mixedSong = detail::Wav(1, 8000, 16, std::string(400, '\x20'), 400);
    WriteFile(Project / "song.mp3", song);
    const std::string music =
        "opt_exportaudiotracks=1\r\nobject Music:Music\r\n  object Track1:TMusicTrack\r\n"
        "    object Item1:TMusicItem\r\n      FileName=song.mp3\r\n    end\r\n  end\r\nend\r\n";
    for (int32_t length : {1234, 0}) {
        SCOPED_TRACE(length);
        // Loaded anew in each round, so the second starts from the original music and not from
        // what the first build left.
        TRef<TKovProject> p = LoadProject(music, PictureSlide(1, {}), 1);
        ASSERT_TRUE(p);
        UnicodeString mixed;
        TPublishHooks hooks;
        hooks.ExportMp3 = [&](TIniFile*, const UnicodeString& file, int32_t bitRate,
                              const std::function<void(int64_t, int64_t)>&) {
            EXPECT_EQ(bitRate, 256000);
            // Keeps the path the builder chose, to check later that the file is gone and, in the
            // first round, that the show refers to it.
            mixed = file;
            WriteFile(fs::path(UnicodeToUTF8(file)), mixedSong);
            return length;
        };
        const fs::path target = Out / ("Show" + std::to_string(length));
        ASSERT_EQ(Publish(p.Get(), kPublishExe, target, hooks), "");
        EXPECT_FALSE(fs::exists(UnicodeToUTF8(mixed))) << "the mixed file goes";
        auto unpack = New<TKovUnpack>(target.u16string());
        TRef<TIniFile> doc = ShowDocument(*unpack);
        ASSERT_TRUE(doc);
        TIniObject* item = doc->ForceSection(u"Main")->FindObject(u"Music");
        // Each step passes a null on, so the single ASSERT below covers a break anywhere in the
        // chain Music, Track1, Item1.
        item = item ? item->FindObject(u"Track1") : nullptr;
        item = item ? item->FindObject(u"Item1") : nullptr;
        ASSERT_TRUE(item);
        const UnicodeString file = TIniList::ReadString(item, u"FileName", u"");
        if (length > 0) {
            // The show still names the path of the deleted temporary file; that works because the
            // name is looked up among the packed entries and not on disk.
            EXPECT_EQ(file, mixed);
            EXPECT_EQ(TIniList::ReadString(item, u"Duration", u""), u"1234");
            EXPECT_EQ(ReferencedBytes(*unpack, doc.Get(), file), mixedSong);
        } else {
            EXPECT_EQ(ExtractFileName(file), u"song.mp3");
            EXPECT_EQ(ReferencedBytes(*unpack, doc.Get(), file), song);
        }
    }
}

// Publishing an opened show reads it once, at the loader: the show document written for the
// build takes the slides' times, and the premixed soundtrack, the file list and the texts with
// macros (built as the player builds them) take that show instead of walking its times again.
TEST_F(Builder, PublishingAnOpenedShowReadsItOnce)
{
    // The text of slide 2 holds macros for the slide's number and the slide count, so the build
    // has to know the whole show to draw it.
    const std::string slides =
        PictureSlide(1, {}) +
        "[Slide2]\r\nbstyle=1\r\nbcolor=255\r\nobject Container:Root\r\n"
        "  object T:Text\r\n    Text=Slide <%SlideIndex%> of <%SlidesCount%>\r\n"
        "    FontName=DejaVu Sans\r\n  end\r\nend\r\n";
    const std::string text = "[Main]\r\nminorversion=34\r\nglobalversion=1\r\n"
                             "opt_scr_width=64\r\nopt_scr_height=36\r\n"
                             "opt_exportaudiotracks=1\r\n" +
                             slides +
                             "[Times]\r\nopt_synchpos1=1500\r\nopt_synchpos2=4000\r\n"
                             "opt_slidescount=2\r\n";
    WriteFile(Project / "Once.kov", text);
    const fs::path target = Out / "Once";
    // The counters keep running for the whole process, so only the difference across the command
    // counts.
    const TShowLoadCounts before = ShowLoadCounts();
    UnicodeString error;
    // Takes the path of the show file and loads it itself, unlike the fixture's Publish, which is
    // handed a loaded project; the load is thus part of what is counted. It returns 0 on success
    // and otherwise leaves the reason in error.
    ASSERT_EQ(RunPublishCommand((Project / "Once.kov").u16string(), target.u16string(),
                                kPublishExe, error),
              0)
        << UnicodeToUTF8(error);
    const TShowLoadCounts after = ShowLoadCounts();
    EXPECT_EQ(after.Loads - before.Loads, 1u);
    EXPECT_EQ(after.TimeWalks - before.TimeWalks, 1u);

    auto unpack = New<TKovUnpack>(target.u16string());
    ASSERT_TRUE(unpack->IsOpen()) << UnicodeToUTF8(unpack->Error());
    TRef<TIniFile> doc = ShowDocument(*unpack);
    ASSERT_TRUE(doc);
    // The times in the published document are the ones written in the source: skipping a second
    // walk must not lose or change them.
    EXPECT_EQ(doc->ReadString(u"Times", u"opt_synchpos1", u""), u"1500");
    EXPECT_EQ(doc->ReadString(u"Times", u"opt_synchpos2", u""), u"4000");
}

TEST_F(Builder, ColourTablesComeOnlyWithColourManagement)
{
    TRef<TKovProject> p = LoadProject("", PictureSlide(1, {}), 1);
    ASSERT_TRUE(p);
    // Counts the sections of the container's index whose names start with ColorSpaceExe_; each
    // comparison adds 1 or 0.
    auto tables = [](TKovUnpack& unpack) {
        int n = 0;
        TIniFile* index = unpack.Struc()->Index();
        for (int32_t s = 0; s < index->SectionList()->Count(); ++s)
            n += index->SectionList()->GetSection(s)->GetName().starts_with(u"ColorSpaceExe_");
        return n;
    };
    SetDisplayColorProfile(FunkyRGBProfile, false);
    ASSERT_EQ(Publish(p.Get(), kPublishExe, Out / "On"), "");
    ColorManagementOff = true;
    // The result is kept and asserted only after both global settings are back: a failing ASSERT
    // returns at once, and later tests in this process would inherit the changed settings.
    const std::string off = Publish(p.Get(), kPublishExe, Out / "Off");
    ColorManagementOff = false;
    SetDisplayColorProfile(nullptr, false);
    ASSERT_EQ(off, "");
    auto on = New<TKovUnpack>((Out / "On").u16string());
    EXPECT_GE(tables(*on), 1) << "sRGB pictures need a table for this display";
    auto without = New<TKovUnpack>((Out / "Off").u16string());
    EXPECT_EQ(tables(*without), 0);
    // The default "-" would give away a missing key, so the empty string means the key reads as
    // empty; with colour management on, the first test of this fixture finds "*" there.
    EXPECT_EQ(ShowDocument(*without)->ReadString(u"Main", u"ColorManagement", u"-"), u"");
}

// Names, Unix modes and methods of a zip's entries, as Python's zipfile reads them.
std::string ZipListing(const fs::path& zip)
{
    // The Unix mode lies in the upper 16 bits of external_attr, and the mask 0o777 leaves the
    // permissions without the file type. Method 8 is deflate and 0 is stored, so "Holiday 0o755 8"
    // is a compressed program. The script needs a real line break, because Python does not accept
    // a for statement after a semicolon.
    const std::string cmd =
        "python3 -c \"import zipfile,sys\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
        "print(i.filename, oct(i.external_attr >> 16 & 0o777), i.compress_type)\" '" +
        zip.string() + "'";
    std::string out;
    // If the command cannot be started the listing stays empty, and the comparison in the test
    // fails.
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST_F(Builder, AZipHoldsTheRunnablePlayerBesideAStoredShow)
{
    TRef<TKovProject> p = LoadProject("", PictureSlide(1, {}), 1);
    ASSERT_TRUE(p);
    const fs::path target = Out / "Holiday.zip";
    // Has to be replaced as a whole: the listing below allows no entry but the two new ones.
    WriteFile(target, "old zip");
    ASSERT_EQ(Publish(p.Get(), kPublishZip, target), "");
    // Both entries take their names from the zip's own name. The player is compressed and keeps
    // its execute bits; the show is stored without compression.
    EXPECT_EQ(ZipListing(target), "Holiday 0o755 8\nHoliday.kovvantor 0o644 0\n");
    EXPECT_EQ(FilesBelow(Out), std::vector<std::string>{"Holiday.zip"});
    for (const std::string& f : FilesBelow(Dir.Path() / "tmp"))
        EXPECT_EQ(f.find("TmpExe"), std::string::npos) << f;
}

TEST_F(Builder, AMacBundleKeepsItsTree)
{
    TRef<TKovProject> p = LoadProject("", PictureSlide(1, {}), 1);
    ASSERT_TRUE(p);
    // Runs before the template folder is made, so the build has to fail, name what it lacks and
    // leave no zip behind.
    EXPECT_NE(Publish(p.Get(), kPublishMac, Out / "Trip.zip").find("KovViewerX.app"),
              std::string::npos)
        << "no template, no bundle";
    EXPECT_FALSE(fs::exists(Out / "Trip.zip"));

    const fs::path app = Dir.Path() / "bin" / "KovViewerX.app";
    WriteFile(app / "Contents" / "Info.plist", "plist");
    WriteFile(app / "Contents" / "MacOS" / "KovViewerX", "mac player");
    fs::permissions(app / "Contents" / "MacOS" / "KovViewerX", fs::perms(0755));
    // A second Info.plist in another folder: entries packed by bare file name would collide.
    WriteFile(app / "Contents" / "Resources" / "Info.plist", "same name, other folder");
    ASSERT_EQ(Publish(p.Get(), kPublishMac, Out / "Trip.zip"), "");
    // The bundle's folder is renamed after the target while the program inside keeps its name and
    // its execute bits. The show lies beside the bundle and is compressed here, unlike in the
    // plain zip.
    EXPECT_EQ(ZipListing(Out / "Trip.zip"),
              "Trip.app/Contents/Info.plist 0o644 8\n"
              "Trip.app/Contents/MacOS/KovViewerX 0o755 8\n"
              "Trip.app/Contents/Resources/Info.plist 0o644 8\n"
              "Trip.kovvantor 0o644 8\n");
    // Without ".zip" the show file alone.
    ASSERT_EQ(Publish(p.Get(), kPublishMac, Out / "Trip.kovvantor"), "");
    // No zip around it and no player needed in front: the file opens directly as a container.
    auto unpack = New<TKovUnpack>((Out / "Trip.kovvantor").u16string());
    EXPECT_TRUE(unpack->IsOpen());
    EXPECT_TRUE(ShowDocument(*unpack));
}

}  // namespace
}  // namespace kov::test
