/*
 * Checks folder listings, the attributes, sizes and times of single entries, and symbolic links,
 * with a small folder built anew for each FolderList test. Listings come in two forms: as
 * TFileInfo items in a TList, which the test must free itself, and through a callback that sees
 * one entry at a time. Refusals by the system come from a stub placed in the global FileAPI for
 * one test. The tests that convert or set times fix the zone through the process environment,
 * because the same local record means another moment in another zone.
 */
#include "KovTest.h"
#include "qxLists.h"
#include "qyFileUtilsEx.h"
#include "TestBytes.h"
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

namespace kov {
namespace {

namespace fs = std::filesystem;

using test::PutFile;

// Runs a test in a given time zone (a POSIX rule, so no zone files are needed).
class TTimeZone {
public:
    explicit TTimeZone(const char* rule)
    {
        // Kept as a copy, because the pointer from getenv may no longer be valid once setenv has
        // changed the variable.
        if (const char* old = std::getenv("TZ"))
            FOld = old;
        setenv("TZ", rule, 1);
        // Makes the C library take up the new rule; changing the variable alone need not affect
        // conversions.
        tzset();
    }
    ~TTimeZone()
    {
        // An unset TZ is not the same as an empty one, so a variable that was not there is removed
        // again.
        if (FOld)
            setenv("TZ", FOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> FOld;
};

// POSIX counts the offset westward, so CET-1 is UTC+1. Summer time lasts from the last Sunday in
// March to the last Sunday in October, where it ends at 3 o'clock.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// Frees the items and then empties the list, so that no freed pointer stays in it. A second call
// finds nothing to do, which lets a test free early although TFreeItems calls this again at the
// end.
void FreeItems(TList& list)
{
    for (int32_t i = 0; i < list.Count(); ++i)
        Free(list.Get(i));
    list.Clear();
}

// Frees the items even when a failed ASSERT leaves the test early. It must be declared after the
// list it refers to, so that it is destroyed first.
struct TFreeItems {
    TList& List;
    ~TFreeItems() { FreeItems(List); }
};

class FolderList : public testing::Test {
protected:
    void SetUp() override
    {
        // One entry for each kind of name: an extension in capitals, two dots, no dot, a leading
        // dot, and a folder. Several tests rely on there being exactly these five.
        fs::create_directory(Tmp.Path() / "dir");
        PutFile(Tmp.Path() / "dir/b.TXT", "12345");
        PutFile(Tmp.Path() / "dir/archive.tar.gz", "");
        PutFile(Tmp.Path() / "dir/README", "r");
        PutFile(Tmp.Path() / "dir/.hidden", "");
        fs::create_directory(Tmp.Path() / "dir/Sub");
    }
    test::TTempFolder Tmp;
};

TEST_F(FolderList, ListsNamesAttributesAndSizesInNameOrder)
{
    // Declared first, so it is checked last, after the items and the list are gone.
    test::TLeakCheck leaks;
    auto list = New<TList>();
    TFreeItems owner{*list};
    EXPECT_EQ(ListFolderItems(Tmp / "dir", *list), 5);
    struct Row {
        const char16_t* Name;
        uint16_t Attributes;
        int64_t Size;
        uint32_t ExtPos;
        const char16_t* Ext;
    };
    // The order ignores case: b.TXT stands before README, which a comparison of character codes
    // would put first. ExtPos counts from 1 and is one past the end without a dot, 7 for README
    // and 4 for Sub. The dot of .hidden is at 1, so the whole name counts as its extension.
    constexpr Row kRows[] = {
        {u".hidden", FILE_ATTRIBUTE_HIDDEN, 0, 1, u".hidden"},
        {u"archive.tar.gz", FILE_ATTRIBUTE_NORMAL, 0, 12, u".gz"},
        {u"b.TXT", FILE_ATTRIBUTE_NORMAL, 5, 2, u".TXT"},
        {u"README", FILE_ATTRIBUTE_NORMAL, 1, 7, u""},
        {u"Sub", FILE_ATTRIBUTE_DIRECTORY, 0, 4, u""},
    };
    ASSERT_EQ(list->Count(), 5);
    for (int32_t i = 0; i < 5; ++i) {
        const auto* info = static_cast<TFileInfo*>(list->Get(i));
        const Row& row = kRows[i];
        SCOPED_TRACE(std::string(info->Params.Name.begin(), info->Params.Name.end()));
        EXPECT_EQ(info->Params.Name, row.Name);
        EXPECT_EQ(info->Params.ShortName, row.Name);
        EXPECT_EQ(info->Params.Attributes, row.Attributes);
        EXPECT_EQ(info->Params.Size, row.Size);
        // The size on disk is expected to equal the length, not to be rounded up to whole blocks.
        EXPECT_EQ(info->Params.SizeOnDisk, row.Size);
        EXPECT_EQ(info->Params.ExtPos, row.ExtPos);
        EXPECT_EQ(info->GetExt(), row.Ext);
        EXPECT_EQ(info->Index, i);
        EXPECT_EQ(info->IsFile, !(row.Attributes & FILE_ATTRIBUTE_DIRECTORY));
        // The files were made a moment ago, so only a lower bound can be checked.
        EXPECT_GE(info->Params.Modified.Year, 2020);
    }
    FreeItems(*list);
    EXPECT_EQ(ListFolderItemsByMask(Tmp / "DIR", u"*.txt", *list), 1) << "mask without case";
}

TEST_F(FolderList, EmptyAndMissingFolders)
{
    fs::create_directory(Tmp.Path() / "empty");
    EXPECT_EQ(EnumFolder(Tmp / "empty", u"*.*", nullptr), 0) << "only . and .., skipped";
    EXPECT_EQ(EnumFolder(Tmp / "dir", u"*.jpg", nullptr), 0) << "nothing matches";
    EXPECT_THROW(EnumFolder(Tmp / "missing", u"*.*", nullptr), EFolderNotFound);
    EXPECT_THROW(EnumFolder(Tmp / "dir/README", u"*.*", nullptr), EFolderNotFound)
        << "a file is no folder";
    // EFolderNotFound is caught as its base EFolderError, which carries the system's error number.
    try {
        EnumFolder(Tmp / "missing", u"*.*", nullptr);
    } catch (const EFolderError& e) {
        EXPECT_EQ(e.ErrorCode, ENOENT);
    }
}

// Refuses every search with one error, as a folder without read permission or a failing disk
// would (the superuser that tests may run as is never refused).
class TRefusingSearches : public TFileAPI {
public:
    int Error = EACCES;
    // A failed search is reported by a null handle with the cause in errno. EnumFolder has to
    // choose the exception from that number.
    TFindHandle FindFirstFile(const UnicodeString&, TFindData&) override
    {
        errno = Error;
        return nullptr;
    }
};

TEST_F(FolderList, RefusedListingsRaiseByTheirCause)
{
    TRefusingSearches refusing;
    // Declared after the stub and so destroyed before it; FileAPI never points to a stub that is
    // gone.
    struct TRestore {
        TFileAPI* Saved = FileAPI;
        ~TRestore() { FileAPI = Saved; }
    } restore;
    FileAPI = &refusing;
    EXPECT_THROW(EnumFolder(Tmp / "dir", u"*.*", nullptr), EFolderAccessDenied);
    // EIO is neither a denial nor a missing folder, so the general EFolderError must come. The
    // denial is caught first so that it cannot pass for the general error.
    refusing.Error = EIO;
    try {
        EnumFolder(Tmp / "dir", u"*.*", nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EFolderAccessDenied&) {
        ADD_FAILURE() << "not a denial";
    } catch (const EFolderError& e) {
        EXPECT_EQ(e.Message(), Tmp / "dir") << "an unexpected error names the folder";
    }
}

TEST_F(FolderList, ACallbackDecidesWhatCountsAndWhenToStop)
{
    std::vector<UnicodeString> seen;
    const int32_t counted =
        EnumFolder(Tmp / "dir", u"*", [&](int32_t count, const TFileParams& p, bool& stop) {
            seen.push_back(p.Name);
            // In name order the four are .hidden, archive.tar.gz, b.TXT and README. README sets
            // stop and still counts, archive.tar.gz is seen but refused, which makes 3. Sub is not
            // reached.
            stop = seen.size() == 4;
            return p.Name != u"archive.tar.gz" && count >= 0;
        });
    EXPECT_EQ(counted, 3) << "four seen, one refused";
    EXPECT_EQ(seen.size(), 4u) << "the listing ends after the entry that set stop";
}

TEST_F(FolderList, FileParamsOfOneEntry)
{
    TFileParams p;
    // Asked for as sub and reported as Sub, the name as stored.
    ASSERT_TRUE(GetFileParams(Tmp / "dir/sub", p));
    EXPECT_TRUE(p.IsFolder);
    EXPECT_EQ(p.Name, u"Sub");
    EXPECT_EQ(p.Size, 0);
    EXPECT_EQ(p.SizeOnDisk, 0);
    // Growing a file this way writes no data, so the file system may hold it with hardly any
    // blocks. SizeOnDisk must give the full length all the same.
    fs::resize_file(Tmp.Path() / "dir/README", 1048576);
    ASSERT_TRUE(GetFileParams(Tmp / "dir/README", p));
    EXPECT_FALSE(p.IsFolder);
    EXPECT_EQ(p.Size, 1048576);
    EXPECT_EQ(p.SizeOnDisk, 1048576);
    // The system could resolve a final dot, but it names no entry of the folder and is refused.
    EXPECT_FALSE(GetFileParams(Tmp / "dir/.", p));
    EXPECT_FALSE(GetFileParams(Tmp / "dir/none", p));

    uint16_t a = 0;
    EXPECT_TRUE(GetFileAttr(Tmp / "dir/readme", a));
    EXPECT_EQ(a, FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(SetFileAttr(Tmp / "dir/README", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttr(Tmp / "dir/README", a));
    EXPECT_EQ(a, FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(GetFileAttr(Tmp / "dir/none", a));
}

TEST_F(FolderList, FileTimesAreSetAndReadInLocalTime)
{
    TTimeZone zone(kBerlin);
    // The fields run year, month, day of week, day, hour, minute, second, milliseconds. The day of
    // week is left at 0 and has no effect when setting: 3 July 2001 reads back as 2, a Tuesday.
    const TSystemTime summer{2001, 7, 0, 3, 4, 5, 6, 7};
    const TSystemTime winter{1999, 12, 0, 31, 23, 59, 58, 999};
    for (const char* entry : {"dir/b.TXT", "dir/Sub"}) {
        SCOPED_TRACE(entry);
        TFileParams before;
        ASSERT_TRUE(GetFileParams(Tmp / entry, before));
        // Winter goes to the access time and summer to the modification time. The all-zero record
        // in first place must not make the call fail, although such a record cannot be converted
        // by itself.
        ASSERT_TRUE(SetFileTimes(Tmp / entry, TSystemTime{}, winter, summer));
        TFileParams p;
        ASSERT_TRUE(GetFileParams(Tmp / entry, p));
        EXPECT_EQ(p.Modified.Year, 2001);
        EXPECT_EQ(p.Modified.Month, 7);
        EXPECT_EQ(p.Modified.Day, 3);
        EXPECT_EQ(p.Modified.DayOfWeek, 2) << "a Tuesday";
        EXPECT_EQ(p.Modified.Hour, 4);
        EXPECT_EQ(p.Modified.Second, 6);
        EXPECT_EQ(p.Modified.Milliseconds, 7);
        EXPECT_EQ(p.Accessed.Year, 1999);
        EXPECT_EQ(p.Accessed.Milliseconds, 999);
    }
    EXPECT_FALSE(SetFileTimes(Tmp / "dir/none", summer, summer, summer));
}

TEST(FileTimes, LocalRecordsFollowTheZoneRules)
{
    TTimeZone zone(kBerlin);
    struct Case {
        TSystemTime Local;
        int64_t UnixSeconds;  // INT64_MIN: refused
        const char* Why;
    };
    constexpr int64_t kRefused = INT64_MIN;
    // In summer 04:05:06 is 02:05:06 UTC, in winter one hour is taken off. So 01:00 on 1 January
    // 1601 is midnight UTC, file time 0, the smallest value allowed; one second earlier would be
    // negative and is refused.
    const Case kCases[] = {
        {{1970, 1, 0, 1, 1, 0, 0, 0}, 0, "the epoch in winter time (UTC+1)"},
        {{2001, 7, 0, 3, 4, 5, 6, 0}, 994125906, "summer time (UTC+2)"},
        {{1601, 1, 0, 1, 1, 0, 0, 0}, -11644473600, "where file times begin (UTC+1)"},
        {{1601, 1, 0, 1, 0, 59, 59, 0}, kRefused, "before file times begin"},
        {{2001, 2, 0, 29, 0, 0, 0, 0}, kRefused, "no 29 February in 2001"},
        {{2000, 2, 0, 29, 0, 0, 0, 0}, 951778800, "a leap day"},
        {{2001, 13, 0, 1, 0, 0, 0, 0}, kRefused, "month 13"},
        {{}, kRefused, "the all-zero record"},
        {{2001, 1, 0, 1, 24, 0, 0, 0}, kRefused, "hour 24"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TFileTime t = 0;
        const bool ok = LocalSystemTimeToFileTime(c.Local, t);
        if (c.UnixSeconds == kRefused) {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        // File times count units of 100 ns from 1601, 10000000 to the second, and 11644473600
        // seconds lie between 1601 and 1970. The epoch row therefore gives 116444736000000000.
        EXPECT_EQ(t, (c.UnixSeconds + 11644473600) * 10000000);
        // Converting back must give the same local fields, which also shows that both directions
        // apply the same zone offset.
        TSystemTime back;
        ASSERT_TRUE(FileTimeToLocalSystemTime(t, back));
        EXPECT_EQ(back.Year, c.Local.Year);
        EXPECT_EQ(back.Month, c.Local.Month);
        EXPECT_EQ(back.Day, c.Local.Day);
        EXPECT_EQ(back.Hour, c.Local.Hour);
    }
    TSystemTime st;
    EXPECT_FALSE(FileTimeToLocalSystemTime(-1, st));
}

TEST_F(FolderList, SymbolicLinksResolveToTheirTargets)
{
    // The link holds the relative text dir/Sub, so its target has to be built from the folder the
    // link lies in. The second link holds a full path, which is the target as it stands.
    fs::create_directory_symlink("dir/Sub", Tmp.Path() / "rel");
    fs::create_symlink(Tmp.Path() / "dir/README", Tmp.Path() / "abs");
    UnicodeString target;
    // Starts as true, so the check below shows that the function really writes false.
    bool junction = true;
    ASSERT_TRUE(ResolveReparsePoint(Tmp / "rel", target, junction));
    EXPECT_EQ(target, Tmp / "dir/Sub") << "relative to the link's folder";
    EXPECT_FALSE(junction);
    ASSERT_TRUE(ResolveReparsePoint(Tmp / "ABS", target, junction));
    EXPECT_EQ(target, Tmp / "dir/README");
    EXPECT_FALSE(ResolveReparsePoint(Tmp / "dir/README", target, junction)) << "no link";
    // Sub is empty, so 0 is its own count; a link that was not followed to a folder would raise
    // EFolderNotFound instead.
    EXPECT_EQ(EnumFolder(Tmp / "rel", u"*.*", nullptr), 0) << "a listing goes through links";
}

}  // namespace
}  // namespace kov
