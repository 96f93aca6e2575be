/*
 * Tests the store of music durations on two levels. The first test feeds hand-built byte blocks to
 * TMusicTimeItems and checks which are accepted and that they are written back unchanged. The
 * others run TMusicTimesCache on a temporary folder, where a lookup opens the store, measures a
 * file only if its entry is absent or outdated, and saves MusicTimes.dat at close. Except in the
 * test of the real audio chain, Make installs a stub that counts measurements in a global, so a
 * test that checks the count resets it first.
 */
#include "CachesTestUtil.h"
#include "qxMusicTimesCache.h"
#include "qxTime.h"
#include "qyTypes.h"
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>

namespace kov {
namespace {

using Bytes = std::vector<uint8_t>;

// A string is a 32-bit count of UTF-16 units and then the units, all low byte first. The count is
// in units, not bytes: "ab" gives 2 and four bytes.
void PutStr(Bytes& b, const std::u16string& s)
{
    const uint32_t n = uint32_t(s.size());
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(n >> (8 * i)));
    for (char16_t c : s) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
}

// The version can be replaced to build a file that must be refused although the rest of its header
// is right.
Bytes Header(const std::u16string& version = u"1")
{
    Bytes b;
    PutStr(b, u"KOVMUSICTIMESCACHE");
    PutStr(b, version);
    return b;
}

// The order is fixed by the format: name, duration in milliseconds, the file's date and the date
// of last use, with no separators between them.
Bytes Record(const std::u16string& name, uint32_t ms, const std::u16string& fileTime,
             const std::u16string& lastUsed)
{
    Bytes b;
    PutStr(b, name);
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(ms >> (8 * i)));
    PutStr(b, fileTime);
    PutStr(b, lastUsed);
    return b;
}

Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MusicTimesFile, LoadsOnlyWholeFilesOfItsOwnHeader)
{
    const Bytes head = Header();
    const Bytes rec = Record(u"/m/a.mp3", 61234, u"2024,1,0,2,3,4,5,6", u"2024,2,0,2,3,4,5,6");
    Bytes longName = Header();
    // The bytes spell 0x8001, one unit over the limit. All 65538 bytes of the name really follow,
    // so the name itself is not cut short.
    longName.insert(longName.end(), {0x01, 0x80, 0, 0});  // 32769 units
    longName.resize(longName.size() + 65538, 'a');
    struct Case {
        Bytes Data;
        bool Ok;
        size_t Count;
        const char* Why;
    };
    // The 12 bytes in one of the cases are the least that can follow a name: 4 for the duration
    // and 4 for the count of each of two empty strings. A refused file yields no records at all,
    // not even the whole ones before the damage.
    const Case cases[] = {
        {Header(), true, 0, "the header and no records"},
        {Cat(Header(), rec), true, 1, "one record"},
        {Header(u"2"), false, 0, "another version"},
        {Bytes(head.begin(), head.end() - 1), false, 0, "a header cut short"},
        {Cat(Header(), Bytes(rec.begin(), rec.end() - 3)), false, 0, "a record cut short"},
        {Cat(Cat(Header(), rec), Bytes{1, 0, 0, 0, 'x', 0}), false, 0,
         "a name without the 12 bytes behind it"},
        {longName, false, 0, "a string over 32768 units"},
        {Bytes{0xFF, 0xFF, 0xFF, 0xFF}, false, 0, "a count of 4 G units"},
        {{}, false, 0, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TMusicTimeItems items;
        // An entry from before the load must be gone afterwards, whether the load succeeds or
        // fails.
        items.GetOrAdd(u"stale");
        EXPECT_EQ(items.LoadFromBytes(c.Data), c.Ok);
        EXPECT_EQ(items.Count(), c.Count);
    }
    TMusicTimeItems items;
    ASSERT_TRUE(items.LoadFromBytes(Cat(Header(), rec)));
    EXPECT_EQ(items.SaveToBytes(), Cat(Header(), rec)) << "written back as read";
    const TMusicTimeItem* a = items.Find(u"/m/a.mp3");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Duration, 61234u);
    EXPECT_EQ(a->LastUsed, u"2024,2,0,2,3,4,5,6");
    EXPECT_EQ(items.Find(u"/M/A.MP3"), nullptr) << "names are exact";
}

std::atomic<int> gMeasured{0};
// Returns the length of the path: a value the tests can work out, and one that differs from the
// real 1500 ms, so it shows which measurement was used.
uint32_t CountingMeasure(const UnicodeString& f)
{
    ++gMeasured;
    return uint32_t(f.size());
}

class MusicTimes : public ::testing::Test {
protected:
    TRef<TMusicTimesCache> Make()
    {
        auto c = New<TMusicTimesCache>(FFolder);
        c->MeasureDuration = &CountingMeasure;
        return c;
    }
    test::TTempFolder FDir;
    // Initialised from FDir and therefore declared after it.
    UnicodeString FFolder = FDir / "MusicTimes";
};

TEST_F(MusicTimes, DurationsComeThroughTheAudioChainOnceWhileTheFileIsUnchanged)
{
    test::WriteWav(FDir.Path() / "a.wav", 1500);
    std::ofstream(FDir.Path() / "noise.wav") << "not audio";
    auto cache = New<TMusicTimesCache>(FFolder);
    EXPECT_EQ(cache->GetDuration(FDir / "a.wav"), 1500u);
    // A file that cannot be decoded is remembered with duration 0, while a missing one is not
    // stored, which gives the two entries counted below.
    EXPECT_EQ(cache->GetDuration(FDir / "noise.wav"), 0u);
    EXPECT_EQ(cache->GetDuration(FDir / "missing.wav"), 0u);
    EXPECT_TRUE(std::filesystem::exists(FDir.Path() / "MusicTimes/MusicTimes.dat"));
    TMusicTimeItems saved;
    ASSERT_TRUE(saved.LoadFromBytes(test::ReadBytes(FDir.Path() / "MusicTimes/MusicTimes.dat")));
    EXPECT_EQ(saved.Count(), 2u) << "the missing file gets no entry";
    EXPECT_EQ(saved.Find(FDir / "a.wav")->Duration, 1500u);

    auto counted = Make();
    gMeasured = 0;
    // Lookups inside an explicit Lock share that one open period; without it, as above, each opens
    // and closes the store itself.
    counted->Lock();
    EXPECT_EQ(counted->GetDuration(FDir / "a.wav"), 1500u) << "read from the file";
    EXPECT_EQ(gMeasured, 0);
    // Only the date changes, not the content, and that alone makes the entry outdated.
    test::SetMTime(FDir.Path() / "a.wav", 1600000000);
    EXPECT_EQ(counted->GetDuration(FDir / "a.wav"), uint32_t((FDir / "a.wav").size()));
    EXPECT_EQ(gMeasured, 1) << "a touched file is measured again";
    counted->Unlock();
    // The lookups gave back what they took, so one Unlock was enough and a second is refused.
    EXPECT_THROW(counted->Unlock(), EAssertionFailed);
}

TEST_F(MusicTimes, PruningStartsAt170EntriesAndSparesThisPeriodsLookups)
{
    test::WriteWav(FDir.Path() / "new.wav", 10);
    // The total includes new.wav, which is added during the lookup. The file starts with total - 1
    // records: used.wav, /never/used and total - 3 old ones. For 170 that is 169 on disk and 170
    // at close.
    for (size_t total : {169u, 170u}) {
        SCOPED_TRACE(total);
        std::filesystem::create_directories(FDir.Path() / "MusicTimes");
        Bytes data = Header();
        std::ofstream(FDir.Path() / "used.wav") << "u";
        TSystemTime used;
        ASSERT_TRUE(GetFileDate(FDir / "used.wav", used));
        // The record carries the file's real date, so it is still valid, but its last use lies in
        // 2001. Only the lookup in this period can save it from pruning.
        data = Cat(data, Record(FDir / "used.wav", 5, SystemTimeToString(used),
                                u"2001,1,0,1,0,0,0,0"));
        // An empty last-use text means never used and is spared, unlike the unreadable "bad text"
        // below, which counts as old.
        data = Cat(data, Record(u"/never/used", 5, u"x", u""));
        // The number in the name keeps the names apart once the letters repeat after 26. Odd
        // entries have an old date, even ones an unreadable date.
        for (size_t i = 2; i < total - 1; ++i)
            data = Cat(data, Record(u"/old/" + std::u16string(1, char16_t(u'a' + i % 26)) +
                                        IntToStr(int32_t(i)),
                                    5, u"x", i % 2 ? u"2001,1,0,1,0,0,0,0" : u"bad text"));
        test::WriteBytes(FDir.Path() / "MusicTimes/MusicTimes.dat", data);
        auto cache = Make();
        cache->Lock();
        EXPECT_EQ(cache->Items().Count(), total - 1);
        cache->GetDuration(FDir / "used.wav");
        cache->GetDuration(FDir / "new.wav");  // an addition: the file is written at close
        cache->Unlock();
        TMusicTimeItems saved;
        ASSERT_TRUE(saved.LoadFromBytes(test::ReadBytes(FDir.Path() / "MusicTimes/MusicTimes.dat")));
        if (total == 169) {
            EXPECT_EQ(saved.Count(), 169u) << "nothing pruned below 170";
        } else {
            EXPECT_EQ(saved.Count(), 3u) << "used, new and the one never used";
            EXPECT_TRUE(saved.Find(FDir / "used.wav"));
            EXPECT_TRUE(saved.Find(u"/never/used"));
        }
    }
}

TEST_F(MusicTimes, ALockHeldElsewhereFailsWithinItsBoundAndLeavesTheCacheClosed)
{
    std::filesystem::create_directories(FDir.Path() / "MusicTimes");
    const std::string lockPath = (FDir.Path() / "MusicTimes/LockedMusicTimesCache.plf").string();
    // A separate descriptor holds the lock and so blocks the cache within the same process, until
    // close gives it up.
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    auto cache = Make();
    cache->LockWaitMs = 50;
    std::ofstream(FDir.Path() / "a.wav") << "a";
    KOV_EXPECT_THROW_MSG(cache->GetDuration(FDir / "a.wav"), ECacheLockError, lockPath);
    // The failed lookup had begun to open the store. If it left its use counted, this Unlock would
    // pass and later lookups would believe the lock was held.
    EXPECT_THROW(cache->Unlock(), EAssertionFailed) << "the use count is back at 0";
    close(fd);
    EXPECT_EQ(cache->GetDuration(FDir / "a.wav"), uint32_t((FDir / "a.wav").size()));
    EXPECT_TRUE(std::filesystem::exists(lockPath)) << "the lock file is never deleted";
}

TEST_F(MusicTimes, AnotherInstancesSaveIsSeenAtTheNextOpenAndADamagedFileIsReplaced)
{
    std::ofstream(FDir.Path() / "a.wav") << "a";
    std::ofstream(FDir.Path() / "b.wav") << "b";
    auto first = Make();
    auto second = Make();
    first->GetDuration(FDir / "a.wav");
    // The second object opens for the first time after the first has saved, so it loads a.wav and
    // writes both entries back.
    second->GetDuration(FDir / "b.wav");
    gMeasured = 0;
    // The first object still has only a.wav in memory, so finding b.wav requires a fresh read at
    // this open.
    first->Lock();
    EXPECT_TRUE(first->Items().Find(FDir / "b.wav")) << "reloaded: the file was replaced";
    first->Unlock();
    EXPECT_EQ(gMeasured, 0);
    // Three bytes do not even hold the length of the first header string, so the load fails.
    test::WriteBytes(FDir.Path() / "MusicTimes/MusicTimes.dat", Bytes{1, 2, 3});
    auto third = Make();
    third->GetDuration(FDir / "a.wav");
    TMusicTimeItems saved;
    EXPECT_TRUE(saved.LoadFromBytes(test::ReadBytes(FDir.Path() / "MusicTimes/MusicTimes.dat")));
    // The damaged file counts as empty: b.wav is lost, and only the new measurement of a.wav is
    // saved.
    EXPECT_EQ(saved.Count(), 1u);
}

}  // namespace
}  // namespace kov
