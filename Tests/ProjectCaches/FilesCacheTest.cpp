/*
 * Drives the file cache through its life: a source is converted into a copy in the cache folder,
 * the copy is recorded in KovCache.ini, and later requests reuse it until the source's date
 * changes. GetCachedFile takes the folder lock if it is not yet held, and Unlock ends the period
 * in which handed-out copies are spared from pruning. TCountingCache replaces the conversion with
 * a plain copy and counts the calls, which shows whether a path came from the index or from new
 * work. Several tests open a second cache object on the same folder to check what reaches the disk
 * and who may own the folder. The last test uses the real picture convertor.
 */
#include "CachesTestUtil.h"
#include "CacheConvertor.h"
#include "qxIni.h"
#include "qxImage.h"
#include "qxStream.h"
#include "OsText.h"
#include "qxTime.h"
#include "qyFileUtils.h"
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace kov {
namespace {

// Counts conversions; converts every source into its own bytes.
class TCountingCache : public TFilesCache {
public:
    // Without an age limit of its own the cache uses the size limit for both, so a test that
    // passes only a size sees both rules start at the same total.
    explicit TCountingCache(const UnicodeString& folder, int64_t sizeLimit = 1 << 20,
                            int64_t ageLimit = -1)
        : TFilesCache(folder)
    {
        FAgeLimit = ageLimit < 0 ? sizeLimit : ageLimit;
        FSizeLimit = sizeLimit;
        // Copy names are built from the source's file name, the suffix and the extension: a.png
        // becomes a.png_c_.conv, or a.png_c_0.conv if that name is taken.
        FExtension = u".conv";
        FNameSuffix = u"_c_";
    }
    TRef<TStream> Convert(const UnicodeString& key) override
    {
        ++Conversions;
        // The part from the bar on names a variant, not a file: "a.png|variant" reads a.png. A key
        // without a bar is read whole.
        const size_t bar = key.find(u'|');
        TRef<TStream> src = ReadFile(bar == UnicodeString::npos ? key : key.substr(0, bar));
        // An empty reference says that there is nothing to cache; the attempt has been counted all
        // the same.
        if (!src)
            return {};
        auto out = New<TMemoryStream>();
        out->LoadFromStream(*src);
        return out;
    }
    int Conversions = 0;
};

class FilesCache : public ::testing::Test {
protected:
    // The fixed default time keeps file dates independent of when the test runs. A test that wants
    // a changed source passes a later one, such as 1700000100. The folder part of the name must
    // already exist.
    void Put(const std::string& name, const std::string& text, int64_t mtime = 1700000000)
    {
        std::ofstream(FDir.Path() / name) << text;
        test::SetMTime(FDir.Path() / name, mtime);
    }
    test::TTempFolder FDir;
    // Built from FDir, so it must stay declared after it. The folder itself is not created here.
    UnicodeString FCache = FDir / "cache";
};

TEST_F(FilesCache, ConvertsOnceAndAgainWhenTheSourceChanges)
{
    test::TLeakCheck leaks;
    Put("a.png", "first");
    auto cache = New<TCountingCache>(FCache);
    const UnicodeString p1 = cache->GetCachedFile(FDir / "a.png");
    EXPECT_EQ(p1, FCache + u"/a.png_c_.conv");
    EXPECT_TRUE(cache->IsLocked());
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png"), p1) << "twice in one lock";
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png|variant"), FCache + u"/a.png_c_0.conv")
        << "a variant is a source of its own; the name taken gets a number";
    EXPECT_EQ(cache->Conversions, 2);
    cache->Unlock();
    EXPECT_FALSE(cache->IsLocked());
    EXPECT_TRUE(FileExists(FCache + u"/LockedKovCache.plf")) << "the lock file stays";

    // Unlock above gave up the folder, so this call takes the lock anew and needs another Unlock.
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png"), p1);
    EXPECT_EQ(cache->Conversions, 2) << "kept across locks";
    cache->Unlock();
    Put("a.png", "second", 1700000100);
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png"), p1) << "the stale copy went; its name is free";
    EXPECT_EQ(cache->Conversions, 3);
    EXPECT_EQ(test::ReadBytes(std::filesystem::path(p1)), (std::vector<uint8_t>{
                                                                's', 'e', 'c', 'o', 'n', 'd'}));
    EXPECT_EQ(cache->GetCachedFile(FDir / "missing.png"), u"");
    cache->Unlock();

    // A new object has nothing in memory, so 0 conversions proves that the path came from the
    // index on disk.
    auto other = New<TCountingCache>(FCache);
    EXPECT_EQ(other->GetCachedFile(FDir / "a.png"), p1) << "another object reads the index";
    EXPECT_EQ(other->Conversions, 0);
    std::filesystem::remove(FDir.Path() / "a.png");
    EXPECT_EQ(other->GetCachedFile(FDir / "a.png"), u"")
        << "a source that went: no path, least of all the one of the deleted copy";
    EXPECT_FALSE(FileExists(p1));
}

TEST_F(FilesCache, PruningSparesFilesInUseAndDropsOnlyEntriesWhoseFilesWent)
{
    for (const char* f : {"a", "b", "c", "d"})
        Put(std::string(f) + ".png", std::string(100, f[0]));
    {
        // Fills the folder with three copies of 100 bytes under a limit of 1 MiB, so nothing is
        // pruned yet.
        auto cache = New<TCountingCache>(FCache);
        for (const char* f : {"a", "b", "c"})
            cache->GetCachedFile(FDir / (std::string(f) + ".png"));
        cache->Unlock();
    }
    // With d added there are 400 bytes against a limit of 150. Dropping b and c leaves 200, still
    // too much, but a and d were handed out in this lock and must stay.
    auto cache = New<TCountingCache>(FCache, 150);  // room for one copy
    const UnicodeString d = cache->GetCachedFile(FDir / "d.png");
    const UnicodeString a = cache->GetCachedFile(FDir / "a.png");
    cache->Unlock();
    EXPECT_TRUE(FileExists(d)) << "handed out in this lock";
    EXPECT_TRUE(FileExists(a));
    EXPECT_FALSE(FileExists(FCache + u"/b.png_c_.conv"));
    EXPECT_FALSE(FileExists(FCache + u"/c.png_c_.conv"));
    auto ini = New<TIniFile>();
    ASSERT_TRUE(ini->LoadFromFile(FCache + u"/KovCache.ini"));
    TIniSection* main = TIniFile::FindSection(ini.Get(), u"main");
    // An entry consists of the escaped source path and two companion keys, for last access and
    // date. All three must go with the file, or the index would keep growing.
    const UnicodeString bKey = EscapeKeyText(FDir / "b.png");
    EXPECT_EQ(TIniList::FindKey(main, bKey), nullptr);
    EXPECT_EQ(TIniList::FindKey(main, bKey + u"_LastAccess?"), nullptr);
    EXPECT_EQ(TIniList::FindKey(main, bKey + u"_Date?"), nullptr);
    EXPECT_NE(TIniList::FindKey(main, EscapeKeyText(FDir / "a.png")), nullptr);
    EXPECT_NE(TIniList::FindKey(main, EscapeKeyText(FDir / "d.png")), nullptr);
}

TEST_F(FilesCache, CopiesUnusedForAMonthGoWhenTheFolderIsOverItsAgeLimit)
{
    Put("a.png", std::string(100, 'a'));
    Put("b.png", std::string(100, 'b'));
    auto cache = New<TCountingCache>(FCache, 1 << 20);
    cache->GetCachedFile(FDir / "a.png");
    cache->GetCachedFile(FDir / "b.png");
    cache->Unlock();
    // Age the hand-out of a; b's reads as no time at all, which counts as old too.
    cache->Lock();
    // The index is edited while the lock is held, and Unlock has to carry the edit to disk, where
    // the second object below finds it.
    TIniSection* main = cache->Index()->ForceSection(u"main");
    TIniList::WriteString(main, EscapeKeyText(FDir / "a.png") + u"_LastAccess?",
                          u"2020,1,0,1,0,0,0,0");
    TIniList::WriteString(main, EscapeKeyText(FDir / "b.png") + u"_LastAccess?", u"garbage");
    cache->Unlock();
    EXPECT_TRUE(FileExists(FCache + u"/a.png_c_.conv")) << "under the age limit: kept";
    // The two copies total 200 bytes, over the age limit of 150 and far below the size limit, so
    // only their age can remove them. Nothing is requested between Lock and Unlock, so neither
    // counts as in use.
    auto small = New<TCountingCache>(FCache, 1 << 20, 150);  // over the age limit only
    small->Lock();
    small->Unlock();
    EXPECT_FALSE(FileExists(FCache + u"/a.png_c_.conv"));
    EXPECT_FALSE(FileExists(FCache + u"/b.png_c_.conv"));
}

TEST_F(FilesCache, AnIndexNamingFilesOutsideTheCacheNeverDeletesThem)
{
    Put("a.png", "a");
    Put("victim.conv", "keep me");
    std::filesystem::create_directories(FDir.Path() / "cache");
    // Writes an index by hand that gives victim.conv, outside the cache folder, as the copy of
    // a.png. The date of year 1 cannot match the source, so the entry is stale, the case in which
    // a copy would normally be deleted.
    std::ofstream(FDir.Path() / "cache/KovCache.ini")
        << "[main]\r\n" << ToOsText(EscapeKeyText(FDir / "a.png")) << "="
        << ToOsText(EscapeKeyText(FDir / "victim.conv")) << "\r\n"
        << ToOsText(EscapeKeyText(FDir / "a.png")) << "_Date?=1,1,0,1,0,0,0,0\r\n";
    auto cache = New<TCountingCache>(FCache);
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png"), FCache + u"/a.png_c_.conv");
    cache->Unlock();
    EXPECT_TRUE(FileExists(FDir / "victim.conv"));
}

TEST_F(FilesCache, ALockHeldElsewhereIsWaitedForWithinItsBound)
{
    std::filesystem::create_directories(FDir.Path() / "cache");
    const std::string lockPath = (FDir.Path() / "cache/LockedKovCache.plf").string();
    // flock locks belong to the open file description, so this descriptor shuts out the cache even
    // though both are in one process.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    auto cache = New<TCountingCache>(FCache);
    cache->LockWaitMs = 100;
    KOV_EXPECT_THROW_MSG(cache->Lock(), ECacheLockError, lockPath + " is held by another");
    EXPECT_FALSE(cache->IsLocked());
    close(fd);  // as when the holder dies: the file stays, the lock goes
    cache->Lock();
    EXPECT_TRUE(cache->IsLocked());
    // Lock does not nest: a second call on an object that holds the lock is a programming error,
    // not a wait.
    EXPECT_THROW(cache->Lock(), EAssertionFailed);
    cache->Unlock();
}

TEST_F(FilesCache, ASecondOwnerComesAfterTheFirstAndReadsItsIndex)
{
    Put("a.png", "a");
    auto first = New<TCountingCache>(FCache);
    auto second = New<TCountingCache>(FCache);
    second->GetCachedFile(FDir / "a.png");  // its index is in memory, unchanged since
    second->Unlock();
    first->Lock();
    Put("b.png", "b");
    const UnicodeString b = first->GetCachedFile(FDir / "b.png");
    // A wait of 0 makes the refusal come at once while the first object holds the folder.
    second->LockWaitMs = 0;
    EXPECT_THROW(second->Lock(), ECacheLockError) << "the folder has one owner";
    first->Unlock();
    second->Lock();
    EXPECT_EQ(second->GetCachedFile(FDir / "b.png"), b) << "the index written meanwhile is read";
    // The one conversion is that of a.png; b.png was converted by the first object and comes from
    // its index.
    EXPECT_EQ(second->Conversions, 1);
    second->Unlock();
}

// New copies never take a name the folder holds, in any case and of any kind, including names
// that appeared there between two locks.
TEST_F(FilesCache, NewCopiesTakeNoNameTheFolderHolds)
{
    Put("a.png", "a");
    Put("b.png", "b");
    // A folder takes up number 1, and the two files below take the plain name and, in capitals,
    // number 0. The first free name for a.png is therefore number 2, and its variant gets 3.
    std::filesystem::create_directories(FDir.Path() / "cache" / "a.png_c_1.conv");
    Put("cache/a.png_c_.conv", "not ours");
    Put("cache/A.PNG_C_0.CONV", "not ours either");
    auto cache = New<TCountingCache>(FCache);
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png"), FCache + u"/a.png_c_2.conv");
    EXPECT_EQ(cache->GetCachedFile(FDir / "a.png|v"), FCache + u"/a.png_c_3.conv");
    cache->Unlock();
    Put("cache/b.png_c_.conv", "put there while the folder was free");
    EXPECT_EQ(cache->GetCachedFile(FDir / "b.png"), FCache + u"/b.png_c_0.conv");
    cache->Unlock();
    // The sizes are the lengths of the texts put there, so a foreign file that had been
    // overwritten would show.
    EXPECT_EQ(test::ReadBytes(FDir.Path() / "cache" / "a.png_c_.conv").size(), 8u);
    EXPECT_EQ(test::ReadBytes(FDir.Path() / "cache" / "A.PNG_C_0.CONV").size(), 15u);
    EXPECT_EQ(test::ReadBytes(FDir.Path() / "cache" / "b.png_c_.conv").size(), 35u);
}

TEST_F(FilesCache, ConvertorMakesPackedGraphicsOfPicturesAndNothingOfOthers)
{
    test::WriteBmp(FDir.Path() / "pic.bmp", 3, 2);
    // The extension passes as a picture but the content cannot be decoded, so the failure comes
    // from the conversion itself.
    Put("bad.png", "not a picture");
    auto cache = New<TCacheConvertor>(FCache);
    const UnicodeString p = cache->GetCachedFile(FDir / "pic.bmp");
    EXPECT_EQ(p, FCache + u"/pic.bmp_kovconv_.qxgfx");
    EXPECT_EQ(cache->GetCachedFile(FDir / "bad.png"), u"");
    cache->Unlock();
    TRef<TImage> image = LoadImageFromFile(p);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetBitmap()->Width(), 3);
    EXPECT_EQ(image->GetBitmap()->Height(), 2);
    auto ini = New<TIniFile>();
    ASSERT_TRUE(ini->LoadFromFile(FCache + u"/KovCache.ini"));
    // The default comes back, so a failed conversion leaves no entry in the index.
    EXPECT_EQ(ini->ReadString(u"main", EscapeKeyText(FDir / "bad.png"), u"-error"), u"-error");
}

}  // namespace
}  // namespace kov
