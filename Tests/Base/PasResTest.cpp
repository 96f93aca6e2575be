// Compiled-in data, the program's module resources and dynamic libraries.
#include "qxPasRes.h"
#include "KovTest.h"
#include "qxLibUtils.h"
#include "qxResUtils.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "winResUtils.h"
#include <gtest/gtest.h>
#include <cstring>

namespace kov {

// Generated from Tests/Data/Res by the resource packer: HELLO (raw data) and TESTICON (an icon
// group with its icons).
std::span<const TCompiledResource> BaseTestResources();

namespace {

// A block of one part: A = 1280, B = 10, a 10-byte name, 2 zero bytes, then 1280 bytes
// counting up from 1.
std::vector<uint8_t> MakePasBlock()
{
    // The length 8 is passed because the literal holds zero bytes; without it the string would end
    // before its first byte. In little-endian order 00 05 00 00 is 0x500 = 1280 and 0A 00 00 00 is
    // 10. The whole head takes 8 + 10 + 2 = 20 bytes.
    const std::string head = std::string("\x00\x05\0\0\x0A\0\0\0", 8) + "block.name" +
                             std::string(2, '\0');
    std::vector<uint8_t> b(head.begin(), head.end());
    // The cast wraps at 256, so i = 254 gives 255, i = 255 gives 0, and the last byte (i = 1279)
    // is 1280 mod 256 = 0.
    for (int i = 0; i < 1280; ++i)
        b.push_back(uint8_t(i + 1));
    return b;
}
const std::vector<uint8_t> kPasBlock = MakePasBlock();

// The unnamed second parameter is ignored, so the same block is served whatever value arrives
// there.
void ReadPasBlock(uint8_t* dest, int32_t, int32_t offset, int32_t count)
{
    CopyCompiledBlock(kPasBlock, dest, offset, count);
}

// A part without a name and with no payload.
void ReadEmptyPart(uint8_t* dest, int32_t, int32_t offset, int32_t count)
{
    // Both lengths are zero, so the eight header bytes are the entire block.
    static const uint8_t block[] = {0, 0, 0, 0, 0, 0, 0, 0};
    CopyCompiledBlock(block, dest, offset, count);
}

TEST(PasRes, ShowsThePayloadOfItsPart)
{
    test::TLeakCheck leaks;
    // The name passed here is not what PartName returns: the name stored in the block wins.
    auto s = New<TPasRes>(&ReadPasBlock, u"ignored", 0);
    EXPECT_EQ(s->PartCount(), 1);
    EXPECT_EQ(s->CurrentPart(), 0);
    EXPECT_EQ(s->PartName(), u"block.name");
    EXPECT_EQ(s->GetSize(), 1280);
    EXPECT_EQ(s->ReadByte(), kPasBlock[20]) << "the payload starts at 8 + 10 rounded up to 4";
    // Two of the 1280 bytes are left from here, so a request for 10 returns 2. The last of them is
    // 0, which differs from the filler 0xAA and so proves that it was written.
    s->SetPosition(1278);
    std::vector<uint8_t> buf(10, 0xAA);
    EXPECT_EQ(s->Read(buf, 0, 10), 2) << "reading past the end is short";
    EXPECT_EQ(buf[1], uint8_t(1280));
    EXPECT_EQ(s->Read(buf, 0, 10), 0);
    // Positions outside the data are clamped to 0 and to the size, not refused.
    s->SetPosition(-1);
    EXPECT_EQ(s->GetPosition(), 0);
    s->SetPosition(5000);
    EXPECT_EQ(s->GetPosition(), 1280);
    KOV_EXPECT_THROW_MSG(s->SetSize(3), EAssertionFailed, "TPasRes is Read Only");
    KOV_EXPECT_THROW_MSG(s->WriteByte(1), EAssertionFailed, "TPasRes is Read Only");

    auto empty = New<TPasRes>(&ReadEmptyPart, u"", 1);
    EXPECT_EQ(empty->GetSize(), 0);
    EXPECT_EQ(empty->PartName(), u"");
}

// Registers the generated resources for one test.
class CompiledResources : public ::testing::Test {
protected:
    void SetUp() override { RegisterCompiledResources(BaseTestResources()); }
    void TearDown() override { UnregisterCompiledResources(BaseTestResources()); }
};

// Reads from the current position without seeking, so the stream must be freshly opened. A short
// read would leave zero bytes at the end of the text and fail the comparison.
std::string StreamText(TStream& s)
{
    std::string text(size_t(s.GetSize()), '\0');
    s.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), 0,
           int32_t(text.size()));
    return text;
}

TEST_F(CompiledResources, ResNamesOpenCompiledInData)
{
    test::TLeakCheck leaks;
    // Neither the case of the prefix nor that of the name matters, and an extension is dropped
    // before the lookup. The trace shows just the first four characters, the prefix.
    for (const char16_t* name : {u"RES:HELLO", u"res:hello.txt", u"Res:Hello.anything"}) {
        SCOPED_TRACE(std::string(name, name + 4));
        TRef<TStream> s = ReadFile(name);
        ASSERT_TRUE(s);
        EXPECT_EQ(StreamText(*s), "Hello from the program.\n");
    }
    EXPECT_FALSE(ReadFile(u"RES:MISSING"));
    EXPECT_FALSE(ReadFile(u"RES:TESTICON")) << "an icon group is no raw data";
    UnregisterCompiledResources(BaseTestResources());
    EXPECT_FALSE(ReadFile(u"RES:HELLO")) << "gone with its table";
    // Registered again so that TearDown finds the table it removes.
    RegisterCompiledResources(BaseTestResources());
}

TEST_F(CompiledResources, TheProgramIsAModuleWithResources)
{
    test::TLeakCheck leaks;
    TRef<TResSource> source = OpenResSource(ExeName);
    ASSERT_TRUE(source) << "the program's own file opens as a module source";
    // The cast borrows the pointer; source keeps the object alive for the checks below.
    auto* module = dynamic_cast<TWinResSource*>(source.Get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Module(), kProgramResModule);
    EXPECT_TRUE(module->OwnsModule());

    TRef<TResList> groups = source->ListResources({kResIconGroup, {}}, 1);
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->Count(), 1);
    EXPECT_EQ(groups->Names[0], u"TESTICON");
    TRef<TResList> icons = source->ListResources({kResIcon, {}}, 100);
    ASSERT_TRUE(icons);
    EXPECT_EQ(icons->Count(), 5) << "the icon file's five images";
    // The five icons exist, yet 0 as the second argument gives no list at all.
    EXPECT_FALSE(source->ListResources({kResIcon, {}}, 0));
    EXPECT_FALSE(source->ListResources({2, u"x"}, 10)) << "a type that is no number";
    EXPECT_FALSE(source->ListResources({5, u"10"}, 10)) << "kinds above 2 have no type";
    // With kind 2 the type is a number written as text: 10 lists the raw data entry, while x above
    // cannot be read as a number.
    TRef<TResList> raw = source->ListResources({2, u"10"}, 10);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->Names, std::vector<UnicodeString>{u"HELLO"});

    std::vector<uint8_t> group;
    source->LoadResourceData(group, {kResIconGroup, {}}, u"testicon");
    // The directory has a 6-byte header and 14 bytes for each image, 6 + 5 * 14 = 76 in total.
    // Byte 2 is the low byte of the type word, which is 1 for icons.
    ASSERT_EQ(group.size(), 6u + 5 * 14) << "a group directory of five entries";
    EXPECT_EQ(group[2], 1);
    std::vector<uint8_t> icon;
    source->LoadResourceData(icon, {kResIcon, {}}, u"00005");
    EXPECT_GT(icon.size(), 8u) << "numeric names are numbers";
    EXPECT_EQ(icon[1], 'P') << "the 256-pixel image is a PNG";
    // There are five icons, so 6 is missing. The buffer still holds image 5 from the call above,
    // and a failed load has to empty it.
    source->LoadResourceData(icon, {kResIcon, {}}, u"6");
    EXPECT_TRUE(icon.empty());

    EXPECT_FALSE(OpenResSource(u"/usr/lib/other.dll")) << "no other module has resources";
    EXPECT_EQ(LoadResourceModule(u"/bin/sh"), 0u);
}

TEST(WinResSource, OpensOnlyWithAModule)
{
    test::TLeakCheck leaks;
    auto source = New<TWinResSource>();
    // Module 0 makes Open fail without a trace: Name stays empty and OwnsModule stays false.
    EXPECT_FALSE(source->Open(u"name", 0, true));
    EXPECT_EQ(source->Name, u"");
    EXPECT_FALSE(source->OwnsModule());
    EXPECT_FALSE(source->ListResources({kResIconGroup, {}}, 5));
    EXPECT_TRUE(source->Open(u"name", kProgramResModule, false));
    EXPECT_EQ(source->Name, u"name");
    source->Close();
    EXPECT_EQ(source->Module(), 0u);
    EXPECT_EQ(source->Name, u"");
}

TEST(Lib, LoadsBySearchOrByExpandedPath)
{
    test::TLeakCheck leaks;
    // With false the name goes to the system's library search as it stands, so FullPath is the
    // bare name and no folder.
    TRef<TLib> lib = New<TLib>(u"libz.so.1", false);
    ASSERT_TRUE(IsLibLoaded(lib.Get()));
    EXPECT_EQ(lib->FullPath, u"libz.so.1");
    EXPECT_NE(GetLibProc(lib.Get(), "zlibVersion"), nullptr);
    EXPECT_EQ(GetLibProc(lib.Get(), "noSuchEntry"), nullptr);
    // The object outlives its library. Lookups on an unloaded TLib, like those on a null pointer,
    // return null and do not fail.
    lib->Unload();
    EXPECT_FALSE(IsLibLoaded(lib.Get()));
    EXPECT_EQ(lib->Name, u"");
    EXPECT_EQ(GetLibProc(lib.Get(), "zlibVersion"), nullptr);
    EXPECT_EQ(GetLibProc(nullptr, "zlibVersion"), nullptr);

    EXPECT_FALSE(lib->Load(u"%APPPATH%/no-such-library.so", true))
        << "an expanded path that does not exist is not searched for";
    // FullPath is filled in before the load is tried, so the expanded path can be read even after
    // a failure.
    EXPECT_EQ(lib->FullPath.find(u'%'), UnicodeString::npos);
    EXPECT_FALSE(lib->Load(u"libno-such-library.so.9", false));
}

TEST(Lib, LoadOnceLoadsOnce)
{
    test::TLeakCheck leaks;
    TRef<TLib> lib;
    EXPECT_TRUE(LoadLibOnce(lib, u"libz.so.1", false));
    TLib* first = lib.Get();
    // False means that nothing new was loaded, not that loading failed: the reference already
    // holds the library and keeps the same object.
    EXPECT_FALSE(LoadLibOnce(lib, u"libz.so.1", false));
    EXPECT_EQ(lib.Get(), first);
    EXPECT_TRUE(IsLibLoaded(lib.Get()));
}

}  // namespace
}  // namespace kov
