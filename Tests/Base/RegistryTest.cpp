/*
 * Checks a registry that lives in a text file, with keys as sections and values as lines. Changes
 * gather in a document in memory and reach the file when a key is closed, while edits made to the
 * file from outside show up in later reads. The tests use either handles from Make, which they
 * close themselves, or the one key that OpenKey leaves open in Reg for ReadString and
 * GetValueSize. The file name is shared by the whole process, so the fixture sets it before each
 * test and clears it afterwards; setting it again drops the document and forces a fresh read.
 */
#include "KovTest.h"
#include "winRegistry2.h"
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kov {
namespace {

// Gives text as the bytes of its UTF-16 units in machine order. With the closing zero "abc" takes
// 8 bytes and "" takes 2; without it "abc" takes 6.
std::vector<uint8_t> RegText(std::u16string_view text, bool terminated = true)
{
    std::vector<uint8_t> out((text.size() + (terminated ? 1 : 0)) * 2, 0);
    // The vector starts out as zeros, so the last two bytes already form the terminator.
    std::memcpy(out.data(), text.data(), text.size() * 2);
    return out;
}

// Each test keeps its keys in a document of its own temporary folder.
struct Registry : testing::Test {
    void SetUp() override { SetRegistryFileName(File()); }
    // Runs before the members are destroyed, so the registry lets go of the file while Folder
    // still exists.
    void TearDown() override { SetRegistryFileName({}); }
    UnicodeString File() const { return Folder / "cfg/Registry.ini"; }
    // Opened as binary so that line ends arrive unchanged. A missing file gives empty text, which
    // lets a test look before the first write.
    std::string FileText() const
    {
        std::ifstream in(Folder.Path() / "cfg/Registry.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteFileText(const std::string& text) const
    {
        std::filesystem::create_directories(Folder.Path() / "cfg");
        std::ofstream(Folder.Path() / "cfg/Registry.ini", std::ios::binary) << text;
    }
    // A key made for writing under HKEY_CURRENT_USER.
    HKEY Make(const UnicodeString& path)
    {
        HKEY key = 0;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // with a result. A failed creation therefore returns the handle as the call left it.
        EXPECT_TRUE(Reg->CreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key));
        return key;
    }

    // Declared first and so destroyed last, after Reg has been released.
    test::TLeakCheck Leaks;
    test::TTempFolder Folder;
    TRef<TRegistry> Reg = CreateRegistry();
};

TEST_F(Registry, ValuesComeBackByteForByteFromTheWrittenFile)
{
    struct TCase {
        const char* Why;
        uint32_t Type;
        std::vector<uint8_t> Data;
    };
    // Some entries do not fit the plain form of their type, such as a single byte as text or a
    // number of two bytes. They still have to come back with the same type, size and bytes.
    const TCase cases[] = {
        {"plain text", REG_SZ, RegText(u"shell32.dll,3")},
        {"text with quotes and a leading blank", REG_SZ, RegText(u" \"a\" = b ")},
        {"empty text", REG_SZ, RegText(u"")},
        {"text with a tab cannot stand on one line", REG_SZ, RegText(u"a\tb")},
        {"text without its zero", REG_SZ, RegText(u"abc", false)},
        {"odd byte count", REG_SZ, {0x41}},
        {"number", REG_DWORD, {0x0A, 0, 0, 0x80}},
        {"number of the wrong size", REG_DWORD, {1, 2}},
        {"empty binary", REG_BINARY, {}},
        {"binary", REG_BINARY, {0, 0xFF, 0x10}},
        {"multi text", REG_MULTI_SZ, RegText(std::u16string(u"a\0b\0", 4))},
        {"expandable text", REG_EXPAND_SZ, RegText(u"%TEMP%\\x")},
    };
    const HKEY key = Make(u"Software\\Maker\\Values");
    // The names run from va to vl in table order, so vg is the number and vj the three-byte binary
    // checked in the file text below.
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_TRUE(Reg->SetValue(key, u"v" + std::u16string(1, u'a' + char16_t(i)),
                                  cases[i].Type, cases[i].Data))
            << cases[i].Why;
    // The key is still open here, so pending changes have to be written before the document is
    // dropped. The handle stays usable afterwards.
    SetRegistryFileName(File());  // forget the document: everything is read from the file
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Why);
        // The type starts at a value no case uses, so a call that does not set it is noticed.
        uint32_t type = 99, size = 0;
        const UnicodeString name = u"V" + std::u16string(1, u'A' + char16_t(i));
        // An empty buffer asks only for type and size, and the call succeeds.
        ASSERT_TRUE(Reg->QueryValue(key, name, type, {}, size)) << "names ignore case";
        EXPECT_EQ(type, cases[i].Type);
        ASSERT_EQ(size, cases[i].Data.size());
        // One byte larger than needed, because for the empty binary value an exact buffer would be
        // empty and count as a size query. The spare byte is removed before comparing.
        std::vector<uint8_t> data(size + 1, 0xCC);
        ASSERT_TRUE(Reg->QueryValue(key, name, type, data, size));
        data.pop_back();
        EXPECT_EQ(data, cases[i].Data);
        // A one-byte value is left out: its short buffer would have no bytes and again be a size
        // query, which succeeds.
        if (size > 1) {
            std::vector<uint8_t> small(size - 1);
            EXPECT_FALSE(Reg->QueryValue(key, name, type, small, size)) << "too small";
            EXPECT_EQ(size, cases[i].Data.size()) << "the size needed";
        }
    }
    const std::string text = FileText();
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Maker\\Values]"), std::string::npos);
    EXPECT_NE(text.find("va=\"shell32.dll,3\""), std::string::npos) << text;
    // The bytes 0A 00 00 80 are little-endian and are written as one number, 8000000A.
    EXPECT_NE(text.find("vg=dword:8000000A"), std::string::npos) << text;
    EXPECT_NE(text.find("vj=hex(3):00,FF,10"), std::string::npos) << text;
    Reg->CloseKeyHandle(key);
}

TEST_F(Registry, ReadStringTellsEmptyTextFromMissingValues)
{
    const HKEY key = Make(u"Software\\Maker");
    ASSERT_TRUE(Reg->SetValue(key, u"", REG_SZ, RegText(u"default")));
    ASSERT_TRUE(Reg->SetValue(key, u"empty", REG_SZ, RegText(u"")));
    ASSERT_TRUE(Reg->SetValue(key, u"bare", REG_SZ, RegText(u"abc", false)));
    // Read as UTF-16 these four bytes would be "AB", so getting the default back shows that the
    // type is checked and not the content.
    ASSERT_TRUE(Reg->SetValue(key, u"number", REG_DWORD, std::vector<uint8_t>{65, 0, 66, 0}));
    // The text has two zeros of its own before the terminator; ReadString cuts off all three.
    ASSERT_TRUE(Reg->SetValue(key, u"padded", REG_SZ, RegText(std::u16string(u"ab\0\0", 4))));
    Reg->CloseKeyHandle(key);

    // Keys made through CreateKey do not become the open key of Reg, so there is nothing to read
    // from yet.
    EXPECT_EQ(Reg->ReadString(u"", u"def"), u"def") << "no key open";
    // Separators at both ends of the path are accepted.
    ASSERT_TRUE(Reg->OpenKey(HKEY_CURRENT_USER, u"\\Software\\Maker\\", 0));
    EXPECT_EQ(Reg->ReadString(u"", u"def"), u"default");
    EXPECT_EQ(Reg->ReadString(u"empty", u"def"), u"");
    EXPECT_EQ(Reg->ReadString(u"missing", u"def"), u"def");
    EXPECT_EQ(Reg->ReadString(u"bare", u"def"), u"abc") << "the last character stays";
    EXPECT_EQ(Reg->ReadString(u"padded", u"def"), u"ab");
    EXPECT_EQ(Reg->ReadString(u"number", u"def"), u"def") << "a number is no text";
    // Empty text still stores its two-byte terminator, which tells it from a missing value with
    // -1.
    EXPECT_EQ(Reg->GetValueSize(u"empty"), 2);
    EXPECT_EQ(Reg->GetValueSize(u"missing"), -1);
    // A failed OpenKey also closes the key that was open before, so a value found a moment ago is
    // now missing.
    EXPECT_FALSE(Reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Other", 0));
    EXPECT_FALSE(Reg->IsOpen);
    EXPECT_EQ(Reg->GetValueSize(u"empty"), -1);
}

TEST_F(Registry, SubKeysEnumerateDeleteAndKeepTheirOrder)
{
    // Longer than the 255 characters Windows allows for a key name, so a buffer of that size would
    // cut it off.
    const std::u16string longName(300, u'k');
    for (const UnicodeString& path : {UnicodeString(u"Soft\\B\\deep\\er"), UnicodeString(u"Soft\\A"), u"Soft\\" + longName,
                                      UnicodeString(u"Soft\\b\\other")})
        Reg->CloseKeyHandle(Make(path));
    ASSERT_TRUE(Reg->OpenKey(HKEY_CURRENT_USER, u"Soft", 0));
    std::vector<UnicodeString> names;
    UnicodeString name;
    // EnumSubKey returns false past the last sub-key, which ends the loop.
    for (uint32_t i = 0; Reg->EnumSubKey(i, name); ++i)
        names.push_back(name);
    // B was only implied by B\deep\er, and b\other is the same key in another case. It keeps its
    // first spelling and its place before A.
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"B", u"A", longName}))
        << "a key implied by a deeper one counts once, whatever its case";
    ASSERT_TRUE(Reg->OpenKey(HKEY_CURRENT_USER, u"SOFT\\b", 0)) << "made on the way";

    HKEY soft = 0;
    ASSERT_TRUE(Reg->OpenKeyEx(HKEY_CURRENT_USER, u"Soft", KEY_READ, soft));
    EXPECT_FALSE(Reg->DeleteKey(soft, u"A")) << "a key opened for reading";
    HKEY writable = 0;
    ASSERT_TRUE(Reg->OpenKeyEx(HKEY_CURRENT_USER, u"Soft", KEY_ALL_ACCESS, writable));
    // Keys are deleted from the bottom up: B\deep is refused as long as er exists.
    EXPECT_FALSE(Reg->DeleteKey(writable, u"B\\deep")) << "it has a sub-key";
    EXPECT_TRUE(Reg->DeleteKey(writable, u"B\\deep\\er"));
    EXPECT_TRUE(Reg->DeleteKey(writable, u"a"));
    EXPECT_FALSE(Reg->DeleteKey(writable, u"a")) << "gone";
    EXPECT_FALSE(Reg->SetValue(soft, u"x", REG_SZ, RegText(u"y"))) << "read access only";
    EXPECT_EQ(Reg->CloseKeyHandle(soft), 0);
    EXPECT_EQ(Reg->CloseKeyHandle(soft), 6) << "closed already";
    EXPECT_EQ(Reg->CloseKeyHandle(writable), 0);
    EXPECT_EQ(Reg->CloseKeyHandle(HKEY_CURRENT_USER), 0) << "roots stay open";
}

TEST_F(Registry, NamesTheDocumentCannotHoldAreRefused)
{
    const HKEY key = Make(u"Software");
    struct TCase {
        const char* Why;
        UnicodeString Name;
    };
    // A value is stored as a line of name=value, so each of these names would be read back as
    // something else: a=b, for instance, would become the name a with a value starting at b.
    const TCase values[] = {
        {"the default value's own mark", u"@"},
        {"an equals sign", u"a=b"},
        {"a comment mark in front", u";note"},
        {"a section mark in front", u"[x"},
        {"a blank at the end", u"name "},
        {"a line break", u"a\nb"},
        {"an object line", u"object a"},
        {"an end line", u"end of it"},
    };
    for (const TCase& c : values) {
        SCOPED_TRACE(c.Why);
        EXPECT_FALSE(Reg->SetValue(key, c.Name, REG_SZ, RegText(u"x")));
    }
    EXPECT_TRUE(Reg->SetValue(key, u"endless", REG_SZ, RegText(u"x")))
        << "a keyword that runs on is a name";
    HKEY sub = 0;
    // A key is stored as a section header in brackets, where ] would end the name early.
    EXPECT_FALSE(Reg->CreateKey(key, u"a]b", KEY_READ, sub));
    EXPECT_FALSE(Reg->CreateKey(key, u" lead", KEY_READ, sub));
    // One byte more than the largest value allowed.
    EXPECT_FALSE(Reg->SetValue(key, u"big", REG_BINARY,
                               std::vector<uint8_t>(kMaxRegistryValueBytes + 1)));
    Reg->CloseKeyHandle(key);
}

TEST_F(Registry, FollowsTheFileWhenAnotherProgramChangesIt)
{
    // Closing the new key writes it to the file; the same key is then opened again and stays open
    // while the file is replaced.
    Reg->CloseKeyHandle(Make(u"Software\\Maker"));
    ASSERT_TRUE(Reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Maker", 0));
    EXPECT_EQ(Reg->ReadString(u"", u"none"), u"none");
    // The @ line is the default value. In broken, 0g is no hex byte; in short, the last byte has
    // one digit; in bad type, the number does not fit into 32 bits. The bytes of typed are 61 00
    // 62 00 and a closing zero, which is "ab".
    WriteFileText(
        "[HKEY_CURRENT_USER\\Software\\Maker]\r\n"
        "@=written by hand\r\n"
        "broken=hex(3):0g\r\n"
        "short=hex(3):00,1\r\n"
        "bad type=hex(99999999999):00\r\n"
        "typed=hex(1):61,00,62,00,00,00\r\n");
    EXPECT_EQ(Reg->ReadString(u"", u"none"), u"written by hand") << "a line in no form is text";
    EXPECT_EQ(Reg->ReadString(u"typed", u"none"), u"ab");
    for (const char16_t* damaged : {u"broken", u"short", u"bad type"}) {
        SCOPED_TRACE(std::string(damaged, damaged + std::char_traits<char16_t>::length(damaged)));
        // A damaged line counts as a missing value and does not disturb the others in its section.
        EXPECT_EQ(Reg->GetValueSize(damaged), -1);
    }
    std::filesystem::remove(Folder.Path() / "cfg/Registry.ini");
    EXPECT_EQ(Reg->ReadString(u"", u"none"), u"none") << "the key went with the file";
}

TEST_F(Registry, ChangesReachTheFileWhenTheKeyIsClosed)
{
    const HKEY key = Make(u"Software\\Maker");
    ASSERT_TRUE(Reg->SetValue(key, u"a", REG_SZ, RegText(u"1")));
    EXPECT_EQ(FileText().find("a=\"1\""), std::string::npos) << "not yet";
    EXPECT_EQ(Reg->CloseKeyHandle(key), 0);
    EXPECT_NE(FileText().find("a=\"1\""), std::string::npos);

    // A settings folder that cannot be made: the close reports the lost change.
    WriteFileText("");
    // Registry.ini is now an ordinary file, so no folder can be created below it and saving has to
    // fail.
    SetRegistryFileName(Folder / "cfg/Registry.ini/sub/Registry.ini");
    // Making the key still succeeds because it changes only the document in memory; the failure
    // appears when the handle is closed.
    const HKEY lost = Make(u"Software\\Maker");
    EXPECT_EQ(Reg->CloseKeyHandle(lost), 29);
    EXPECT_FALSE(Reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Maker", 0)) << "dropped";
}

TEST_F(Registry, SaveKeyWritesTheKeyWithItsSubKeys)
{
    const HKEY key = Make(u"Software\\Maker");
    ASSERT_TRUE(Reg->SetValue(key, u"top", REG_SZ, RegText(u"1")));
    const HKEY sub = Make(u"Software\\Maker\\Sub");
    ASSERT_TRUE(Reg->SetValue(sub, u"low", REG_SZ, RegText(u"2")));
    // The name starts with the same text as Software\Maker, so a comparison by prefix alone,
    // without the separator that must follow, would save this key too.
    Reg->CloseKeyHandle(Make(u"Software\\Makers"));  // a neighbour, not a sub-key
    const UnicodeString out = Folder / "saved.ini";
    ASSERT_TRUE(Reg->SaveKey(key, out));
    EXPECT_FALSE(Reg->SaveKey(key, out)) << "the file exists";

    SetRegistryFileName(out);  // the saved file read as a registry of its own
    // The saved sections carry the full path from the root key, so the keys are found under the
    // same names.
    ASSERT_TRUE(Reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Maker\\Sub", 0));
    EXPECT_EQ(Reg->ReadString(u"low", {}), u"2");
    ASSERT_TRUE(Reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Maker", 0));
    EXPECT_EQ(Reg->ReadString(u"top", {}), u"1");
    EXPECT_FALSE(Reg->OpenKey(HKEY_CURRENT_USER, u"Software\\Makers", 0));
    Reg->CloseKeyHandle(key);
    Reg->CloseKeyHandle(sub);
}

TEST_F(Registry, ValuesEnumerateInTheOrderWritten)
{
    const HKEY key = Make(u"Software\\Enum");
    ASSERT_TRUE(Reg->SetValue(key, u"b", REG_DWORD, std::vector<uint8_t>{1, 0, 0, 0}));
    ASSERT_TRUE(Reg->SetValue(key, u"", REG_SZ, RegText(u"d")));
    ASSERT_TRUE(Reg->SetValue(key, u"a", REG_SZ, RegText(u"x")));
    // The name was stored as b and is found without regard to case; the second attempt finds
    // nothing.
    ASSERT_TRUE(Reg->DeleteValue(key, u"B"));
    EXPECT_FALSE(Reg->DeleteValue(key, u"b"));
    std::vector<UnicodeString> names;
    UnicodeString name;
    uint32_t type = 0, size = 0;
    // The empty buffer asks for no data, only names. Deleting b closes the gap, so the default
    // value with its empty name now has index 0 and a has index 1.
    for (uint32_t i = 0; Reg->EnumValue(key, i, name, type, {}, size); ++i)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<UnicodeString>{u"", u"a"}));
    Reg->CloseKeyHandle(key);
}

}  // namespace
}  // namespace kov
