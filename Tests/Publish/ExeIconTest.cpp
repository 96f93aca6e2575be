// The icon rewrite of a published player: the group directory of an icon file, the rewrite on
// a resource table, and what it does to this system's programs.
#include "PublishTestSupport.h"
#include "qxExeIcon.h"
#include <cstring>
#include <map>

namespace kov::test {
namespace {

// An icon file of images of the given sizes (bytes of image i are all i + 1).
std::string IconFile(std::initializer_list<uint32_t> sizes)
{
    std::string f;
    auto w16 = [&](uint32_t v) { f += char(v & 0xFF), f += char(v >> 8 & 0xFF); };
    auto w32 = [&](uint32_t v) { w16(v & 0xFFFF), w16(v >> 16); };
    w16(0), w16(1), w16(uint32_t(sizes.size()));
    uint32_t offset = uint32_t(6 + 16 * sizes.size()), i = 0;
    for (uint32_t s : sizes) {
        f += char(16 << i), f += char(16 << i), f += char(0), f += char(0);
        w16(1), w16(32), w32(s), w32(offset);
        offset += s;
        ++i;
    }
    i = 0;
    for (uint32_t s : sizes)
        f += std::string(s, char(++i));
    return f;
}

std::span<const uint8_t> Bytes(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

uint16_t Word(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }

TEST(ExeIcon, AThreeImageIconGivesA48ByteGroupNamingIcons1To3)
{
    const std::string ico = IconFile({40, 50, 60});
    const TIconGroup g = BuildIconGroup(Bytes(ico));
    ASSERT_EQ(g.GroupData.size(), 48u);
    EXPECT_EQ(Word(g.GroupData, 2), 1) << "type: icon";
    EXPECT_EQ(Word(g.GroupData, 4), 3) << "count";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const size_t e = 6 + 14 * i;
        EXPECT_EQ(0, std::memcmp(&g.GroupData[e], ico.data() + 6 + 16 * i, 8)) << "first 8 bytes";
        EXPECT_EQ(Word(g.GroupData, e + 8), 40 + 10 * i) << "size";
        EXPECT_EQ(Word(g.GroupData, e + 12), i + 1) << "identifier";
        ASSERT_EQ(g.Images[i].size(), 40 + 10 * i);
        EXPECT_EQ(g.Images[i][0], i + 1);
    }
}

TEST(ExeIcon, IconFilesThatClaimMoreThanTheyHoldAreRefused)
{
    const std::string good = IconFile({8});
    std::string countsPast = good;
    countsPast[4] = 2;  // two entries, one there
    std::string imagePast = good;
    imagePast[6 + 8] = char(0xFF);  // an image of 255 bytes in a file of 31
    std::string offsetWraps = good;
    for (int i = 12; i < 16; ++i)
        offsetWraps[size_t(6 + i)] = char(0xFF);  // an offset near 4 GiB
    const struct {
        std::string Bytes;
        const char* Why;
    } cases[] = {
        {"", "empty"},
        {good.substr(0, 5), "shorter than the header"},
        {countsPast, "count past the entries"},
        {imagePast, "image past the end"},
        {offsetWraps, "offset past the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_THROW(BuildIconGroup(Bytes(c.Bytes)), EIconFileError);
    }
}

// Resources of one pretend executable, and what an update wrote into it.
struct TFakeResources {
    std::vector<TResourceRecord> Before;
    std::vector<TResourceRecord> Written;
    bool Began = false, Committed = false, Discarded = false;
    int FailAt = -1;  // the write that fails

    TResourceApi Api()
    {
        TResourceApi api;
        api.ReadResources = [this](const UnicodeString&, std::vector<TResourceRecord>& r) {
            r = Before;
            return true;
        };
        api.BeginUpdate = [this](const UnicodeString&, bool deleteExisting) -> void* {
            Began = deleteExisting;
            return this;
        };
        api.UpdateResource = [this](void*, const TResourceRecord& r) {
            if (int(Written.size()) == FailAt)
                return false;
            Written.push_back(r);
            return true;
        };
        api.EndUpdate = [this](void*, bool discard) {
            (discard ? Discarded : Committed) = true;
            return true;
        };
        return api;
    }
};

TResourceRecord Res(uint16_t type, TResourceId name, std::string data)
{
    return {TResourceId::Of(type), std::move(name), 0x0407, {data.begin(), data.end()}};
}

TEST(ExeIcon, TheUpdateKeepsEveryResourceButTheOldIconsAndGroups)
{
    TTempFolder dir;
    WriteFile(dir.Path() / "show.ico", IconFile({40, 50, 60}));
    TFakeResources fake;
    fake.Before = {
        Res(kResIcon, TResourceId::Of(uint16_t(1)), "old icon"),
        Res(kResGroupIcon, TResourceId::Of(u"APPICON"), "group one"),
        Res(kResGroupIcon, TResourceId::Of(u"OTHER"), "group two"),
        Res(16, TResourceId::Of(uint16_t(1)), "version information"),
        Res(24, TResourceId::Of(uint16_t(1)), "manifest"),
    };
    ASSERT_TRUE(UpdateIconWith(fake.Api(), u"player", dir / "show.ico"));
    EXPECT_TRUE(fake.Began) << "existing resources are deleted first";
    EXPECT_TRUE(fake.Committed);
    std::map<uint16_t, int> icons;
    int groups = 0;
    for (const TResourceRecord& r : fake.Written) {
        if (r.Type == TResourceId::Of(kResIcon)) {
            EXPECT_EQ(r.Language, kResLangEnglishUS);
            ++icons[r.Name.Int];
        } else if (r.Type == TResourceId::Of(kResGroupIcon)) {
            ++groups;
            EXPECT_EQ(r.Name, TResourceId::Of(kMainIconName));
            EXPECT_EQ(r.Data.size(), 48u);
        }
    }
    EXPECT_EQ(icons, (std::map<uint16_t, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(groups, 1) << "both old groups are gone";
    ASSERT_EQ(fake.Written.size(), 6u);
    EXPECT_EQ(std::string(fake.Written[4].Data.begin(), fake.Written[4].Data.end()),
              "version information");
    EXPECT_EQ(fake.Written[4].Language, 0x0407);
    EXPECT_EQ(std::string(fake.Written[5].Data.begin(), fake.Written[5].Data.end()), "manifest");
}

TEST(ExeIcon, AFailingWriteDiscardsTheUpdateAndRaises)
{
    TTempFolder dir;
    WriteFile(dir.Path() / "show.ico", IconFile({40}));
    TFakeResources fake;
    fake.FailAt = 1;  // the group
    EXPECT_THROW(UpdateIconWith(fake.Api(), u"player", dir / "show.ico"), EOSError);
    EXPECT_TRUE(fake.Discarded);
    EXPECT_FALSE(fake.Committed);
}

TEST(ExeIcon, ThisSystemsProgramsKeepTheirBytes)
{
    TTempFolder dir;
    WriteFile(dir.Path() / "show.ico", IconFile({40, 50}));
    std::string elf(65536, '\0');
    std::ifstream("/proc/self/exe", std::ios::binary).read(elf.data(), std::streamsize(elf.size()));
    WriteFile(dir.Path() / "player", elf);
    EXPECT_FALSE(UpdateIcon(dir / "player", dir / "show.ico"));
    EXPECT_EQ(ReadFile(dir.Path() / "player"), elf);

    // A copy onto a new file is the source's bytes; onto an existing file it is refused and
    // the file stays.
    EXPECT_TRUE(ReplaceExeIcon(dir / "player", dir / "copy", dir / "show.ico"));
    EXPECT_EQ(ReadFile(dir.Path() / "copy"), elf);
    WriteFile(dir.Path() / "taken", "someone's file");
    EXPECT_FALSE(ReplaceExeIcon(dir / "player", dir / "taken", dir / "show.ico"));
    EXPECT_EQ(ReadFile(dir.Path() / "taken"), "someone's file");
    EXPECT_FALSE(ReplaceExeIcon(dir / "missing", dir / "new", dir / "show.ico"));
    EXPECT_FALSE(fs::exists(dir.Path() / "new"));
}

}  // namespace
}  // namespace kov::test
