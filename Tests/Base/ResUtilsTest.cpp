// Resource sources and resource containers.
#include "BaseBackEnd.h"
#include "qxBackEnd.h"
#include "qxResUtils.h"
#include "KovTest.h"
#include "ResTestWriter.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include <gtest/gtest.h>
#include <fstream>

namespace kov {
namespace {

using test::BuildQxRes;
using test::TResBytes;

// Puts the bytes into a fresh memory stream and returns it at position 0. Empty input skips the
// write and gives a stream that holds nothing.
TRef<TMemoryStream> ResStreamOf(const TResBytes& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    // Writing leaves the position behind the last byte, so without the rewind a reader would start
    // at the end.
    s->SetPosition(0);
    return s;
}

// Gives an empty reference when Open refuses the bytes, so callers check the result before using
// it. Passing false leaves the local reference with s; the open source holds one of its own, which
// keeps the stream alive after this function returns.
TRef<TQxResSource> OpenContainer(const TResBytes& bytes)
{
    auto source = New<TQxResSource>();
    TRef<TMemoryStream> s = ResStreamOf(bytes);
    if (!source->Open(s.Get(), false))
        return {};
    return source;
}

std::string ResText(const std::vector<uint8_t>& data)
{
    return std::string(data.begin(), data.end());
}

// Lays out the 6-byte magic, the middle and a 4-byte little-endian index length: 10 bytes plus the
// middle. The length is written as given and not compared with the middle, which lets a case claim
// an index that does not fit.
TResBytes ResWithTail(const std::string& middle, uint32_t indexLength)
{
    TResBytes b = {'Q', 'X', 'R', 'E', 'S', '0'};
    b.insert(b.end(), middle.begin(), middle.end());
    test::ResPutLE32(b, indexLength);
    return b;
}

struct ContainerCase {
    TResBytes Bytes;
    bool Opens;
    const char* Why;
};

TEST(QxResSource, OpensOnlyWellFormedContainers)
{
    // Declared first so that it is destroyed last, after the streams and sources below have
    // dropped their references.
    test::TLeakCheck leaks;
    TResBytes badMagic = ResWithTail("", 0);
    badMagic[5] = '1';
    // Four zero bytes in the middle give 6 + 4 + 4 = 14 bytes. With "abcd" there are 4 bytes
    // between magic and trailer, so an index length of 5 would reach back into the magic. The
    // "[x]" index is exactly 10 bytes long and fills its room.
    const ContainerCase cases[] = {
        {ResWithTail(std::string(4, '\0'), 0), true, "smallest: 14 bytes, an empty index"},
        {ResWithTail("", 0), false, "10 bytes: magic and an empty index"},
        {ResWithTail("[x]\r\na=1\r\n", 10), true, "an index right after the magic"},
        {TResBytes{'Q', 'X', 'R', 'E', 'S', '0', 0, 0, 0, 0, 0, 0, 0}, false, "13 bytes"},
        {badMagic, false, "wrong magic"},
        {ResWithTail("abcd", 5), false, "index length one past the room there is"},
        {ResWithTail("", 0xFFFFFFFF), false, "index length that wraps around"},
        {ResWithTail("", 0x80000000), false, "index length of 2 GiB"},
        {{}, false, "empty stream"},
    };
    for (const ContainerCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto source = New<TQxResSource>();
        TRef<TMemoryStream> s = ResStreamOf(c.Bytes);
        EXPECT_EQ(source->Open(s.Get(), false), c.Opens);
        EXPECT_EQ(source->IsOpen(), c.Opens);
        // The local s accounts for one reference and an open source for the second. A refused Open
        // must not keep one, or the count would stay at 2.
        EXPECT_EQ(s->RefCount(), c.Opens ? 2 : 1) << "the source holds a reference while open";
    }
}

TEST(QxResSource, OwnedStreamIsReleasedOnFailureAndClose)
{
    test::TLeakCheck leaks;
    auto source = New<TQxResSource>();
    // Detach gives up the local reference and true hands it to the source, so the source must
    // release the stream even when Open fails. The same source object is then opened again, which
    // shows that a failure leaves it usable.
    EXPECT_FALSE(source->Open(ResStreamOf({'x'}).Detach(), true));
    EXPECT_TRUE(source->Open(ResStreamOf(BuildQxRes({}, "[a]\r\n")).Detach(), true));
    source->Close();
    EXPECT_FALSE(source->IsOpen());
    EXPECT_EQ(source->Index(), nullptr);
    EXPECT_FALSE(source->Open(nullptr, true));
}

TEST(QxResSource, LoadsEntriesByKindAndName)
{
    test::TLeakCheck leaks;
    // Each row is a section, an entry name and the entry's bytes. The kinds used below have to
    // lead to these sections: kResIconGroup to "icogrp", kResIcon to "icon".
    TRef<TQxResSource> source = OpenContainer(BuildQxRes({
        {"icogrp", "main", {'g', 'r', 'p'}},
        {"icon", "1", {'o', 'n', 'e'}},
        {"icon", "_x", {'u', 'x'}},
        {"DATA", "blob", {'b', 'l', 'o', 'b'}},
        {"DATA", "empty", {}},
    }));
    ASSERT_TRUE(source);
    std::vector<uint8_t> data;
    source->LoadResourceData(data, {kResIconGroup, {}}, u"main");
    EXPECT_EQ(ResText(data), "grp");
    source->LoadResourceData(data, {kResIcon, {}}, u"1");
    EXPECT_EQ(ResText(data), "one");
    source->LoadResourceData(data, {kResIcon, {}}, u"_x");
    EXPECT_EQ(ResText(data), "ux");
    source->LoadResourceData(data, {7, u"DATA"}, u"blob");
    EXPECT_EQ(ResText(data), "blob");
    // The vector still holds "blob" from the load before, so the empty result also shows that a
    // lookup without a hit clears it.
    source->LoadResourceData(data, {kResIcon, {}}, u"main");
    EXPECT_TRUE(data.empty()) << "the name is looked up in its kind's section only";
    EXPECT_FALSE(source->LoadResourceStream({7, u"DATA"}, u"empty"))
        << "an empty resource gives no stream";
    TRef<TMemStream> s = source->LoadResourceStream({7, u"DATA"}, u"blob");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetSize(), 4);
    EXPECT_EQ(s->GetPosition(), 0);
}

TEST(QxResSource, RefusesOffsetsAndLengthsOutsideTheFile)
{
    test::TLeakCheck leaks;
    // One good entry at offset 6 ("abc"), then index keys pointing everywhere.
    TResBytes b = {'Q', 'X', 'R', 'E', 'S', '0', 3, 0, 0, 0, 'a', 'b', 'c',
                   // offset 13: an entry whose length runs past the file
                   0xF0, 0, 0, 0,
                   // offset 17: a negative length
                   0xFF, 0xFF, 0xFF, 0xFF};
    // An index value is the offset of a 4-byte little-endian length, with the data right behind
    // it. So good=6 reads length 3 at bytes 6 to 9 and "abc" at 10 to 12. The index starts at 21
    // and is 89 bytes long, which makes the file 114 bytes; long=13 asks for 240 bytes from offset
    // 17 and runs past that.
    const std::string index =
        "[d]\r\ngood=6\r\nzero=0\r\nneg=-6\r\nword=abc\r\nlong=13\r\nminus=17\r\n"
        "past=100000\r\nhuge=99999999999\r\n";
    b.insert(b.end(), index.begin(), index.end());
    test::ResPutLE32(b, uint32_t(index.size()));
    TRef<TQxResSource> source = OpenContainer(b);
    ASSERT_TRUE(source);
    struct Row {
        const char16_t* Name;
        const char* Expected;
        const char* Why;
    };
    const Row rows[] = {
        {u"good", "abc", "control"},
        {u"zero", "", "offset 0 is missing"},
        {u"neg", "", "a negative offset is missing"},
        {u"word", "", "an offset that is no number is missing"},
        {u"long", "", "a length past the file's end"},
        {u"minus", "", "a negative length"},
        {u"past", "", "an offset past the file's end"},
        {u"huge", "", "an offset beyond 32 bits"},
        {u"none", "", "no such key"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // Starts with a stray byte so that a refused entry has to empty the vector; left
        // untouched, it would read "x" instead of "".
        std::vector<uint8_t> data = {'x'};
        source->LoadResourceData(data, {9, u"d"}, r.Name);
        EXPECT_EQ(ResText(data), r.Expected);
    }
}

TEST(QxResSource, ListsNamesWithoutTheirEscape)
{
    test::TLeakCheck leaks;
    TRef<TQxResSource> source = OpenContainer(BuildQxRes({
        {"icon", "1", {'a'}},
        {"icon", "_u", {'b'}},
        {"icon", "plain", {'c'}},
    }));
    ASSERT_TRUE(source);
    // Asks for one name and still expects three, in the order the entries were given. Names come
    // back as they were passed in, "_u" with its own underscore included.
    TRef<TResList> list = source->ListResources({kResIcon, {}}, 1);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Names, (std::vector<UnicodeString>{u"1", u"_u", u"plain"}))
        << "every name, whatever the count asked for";
    EXPECT_EQ(source->GetResourceName({kResIcon, {}}, 2), u"plain");
    // Three names have indexes 0 to 2, so 3 is one past the end; it and -1 give an empty name
    // rather than an error.
    EXPECT_EQ(source->GetResourceName({kResIcon, {}}, 3), u"");
    EXPECT_EQ(source->GetResourceName({kResIcon, {}}, -1), u"");
    TRef<TResList> none = source->ListResources({kResIconGroup, {}}, 10);
    ASSERT_TRUE(none) << "a kind without a section lists empty, not nothing";
    EXPECT_EQ(none->Count(), 0);
    auto closed = New<TQxResSource>();
    // A source that was never opened gives no list at all, unlike the open one above, whose absent
    // section gives an empty list.
    EXPECT_FALSE(closed->ListResources({kResIcon, {}}, 10));
}

TEST(QxResSource, ReadsAnIndexWithAByteOrderMark)
{
    test::TLeakCheck leaks;
    TResBytes b = {'Q', 'X', 'R', 'E', 'S', '0', 2, 0, 0, 0, 'h', 'i'};
    const std::string index = "\xEF\xBB\xBF[custom]\r\nname=6\r\n";
    b.insert(b.end(), index.begin(), index.end());
    // The stored length counts the three mark bytes as part of the index. The index begins at
    // offset 12, behind the magic, the length 2 and "hi".
    test::ResPutLE32(b, uint32_t(index.size()));
    TRef<TQxResSource> source = OpenContainer(b);
    ASSERT_TRUE(source);
    std::vector<uint8_t> data;
    source->LoadResourceData(data, {5, u"CUSTOM"}, u"name");
    EXPECT_EQ(ResText(data), "hi") << "section names compare without case";
}

TEST(QxResSource, EmptyNameIsAnAssertion)
{
    // The source is never opened, so the empty name must raise even when there is no container to
    // search.
    auto source = New<TQxResSource>();
    std::vector<uint8_t> data;
    EXPECT_THROW(source->LoadResourceData(data, {kResIcon, {}}, u""), EAssertionFailed);
}

TRef<TResSource> ResHookSource(const UnicodeString& name)
{
    auto s = New<TQxResSource>();
    s->Name = u"hook:" + name;
    return s;
}

TEST(OpenResSource, OpensContainersAndAsksTheHookForTheRest)
{
    test::TLeakCheck leaks;
    test::TTempFolder folder;
    const TResBytes bytes = BuildQxRes({{"icon", "a", {'z'}}});
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // OpenResSource looks for them. Binary mode keeps them from being translated.
        std::ofstream(folder.Path() / "good.QXRES", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(folder.Path() / "bad.qxres", std::ios::binary) << "not a container";
    }
    TRef<TResSource> good = OpenResSource(folder / "good.QXRES");
    ASSERT_TRUE(good) << "the extension compares without case";
    EXPECT_EQ(good->Name, folder / "good.QXRES");
    std::vector<uint8_t> data;
    good->LoadResourceData(data, {kResIcon, {}}, u"a");
    EXPECT_EQ(ResText(data), "z");

    {
        // Changes a copy of the current back end, so its other members stay as they are. The block
        // ends this scope before the next copy is taken, which keeps the two overrides apart.
        TBaseBackEnd none = BaseBackEnd();
        none.OpenResSource = nullptr;
        const TBackEndScope<TBaseBackEnd> scope(BaseBackEnd(), none);
        EXPECT_FALSE(OpenResSource(folder / "bad.qxres")) << "no opener: nothing";
    }
    TBaseBackEnd hooked = BaseBackEnd();
    hooked.OpenResSource = &ResHookSource;
    const TBackEndScope<TBaseBackEnd> scope(BaseBackEnd(), hooked);
    TRef<TResSource> viaHook = OpenResSource(folder / "bad.qxres");
    ASSERT_TRUE(viaHook) << "a container that does not open goes to the back end's opener";
    EXPECT_EQ(viaHook->Name, u"hook:" + (folder / "bad.qxres"));
    // The file need not exist: the name has no container extension, so it goes to the hook, which
    // is still installed and never touches the disk.
    EXPECT_TRUE(OpenResSource(u"x.exe"));
}

// The file part is the return value and the index comes back through the reference. For
// "/a,b/c.ico,2" the last comma gives "/a,b/c.ico" and 2. A tail that is no number is still cut
// off, with index 0, and an empty file part stays empty instead of being expanded to a folder.
TEST(SplitResPath, SplitsAtTheLastCommaAndExpands)
{
    struct Row {
        const char16_t* Path;
        UnicodeString File;
        int32_t Index;
        const char* Why;
    };
    const Row rows[] = {
        {u"/usr/lib/x.dll,-3", u"/usr/lib/x.dll", -3, "negative resource id"},
        {u"/a,b/c.ico,2", u"/a,b/c.ico", 2, "two commas: the last one splits"},
        {u"/a/c.ico", u"/a/c.ico", 0, "no comma"},
        {u"/a/c.ico,x", u"/a/c.ico", 0, "an index that is no number"},
        {u",5", u"", 5, "no file part"},
        {u"rel.ico,1", ExpandPath(u"rel.ico"), 1, "a relative file is expanded"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // Preset to a value no row expects, so a path without a usable index has to set 0 rather
        // than leave the variable alone.
        int32_t index = 99;
        EXPECT_EQ(SplitResPath(r.Path, index), r.File);
        EXPECT_EQ(index, r.Index);
    }
}

}  // namespace
}  // namespace kov
