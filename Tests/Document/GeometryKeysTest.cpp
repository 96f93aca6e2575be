// An object's size: each side read alone, one reading for every object that carries it, and the
// writer putting what the reader takes back.
#include "KovDocGeometryKeys.h"
#include "KovTest.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include <string>

namespace kov {
namespace {

// Each row is read twice, once bare and once with the default {7, 9}, which tells a stored zero
// from a side that could not be read: "0,0" gives {0, 0} both times, while an empty value gives
// {0, 0} and then {7, 9}. A negative, fractional or overflowing side counts as unreadable without
// spoiling the other, so "-5,10" gives {0, 10} and then {7, 10}.
TEST(GeometryKeys, ObjectSizeReadsEachSideAlone)
{
    const struct {
        const char* Value;  // nullptr: no key
        TSize Size;         // without a default of the reader's
        TSize Given;        // with missing sides taken from {7, 9}
    } cases[] = {
        {nullptr, {0, 0}, {7, 9}},
        {"", {0, 0}, {7, 9}},
        {"1600,900", {1600, 900}, {1600, 900}},
        {" 1600 ,\t900 ", {1600, 900}, {1600, 900}},
        {"+16,+9", {16, 9}, {16, 9}},
        {"300", {300, 0}, {300, 9}},
        {"300,", {300, 0}, {300, 9}},
        {",200", {0, 200}, {7, 200}},
        {"300,x", {300, 0}, {300, 9}},
        {"12abc,1e3", {0, 0}, {7, 9}},
        {"1.5,2.5", {0, 0}, {7, 9}},
        {"nan,inf", {0, 0}, {7, 9}},
        {"-5,10", {0, 10}, {7, 10}},
        {"0,0", {0, 0}, {0, 0}},
        {"100,50,7", {100, 50}, {100, 50}},
        {"2147483647,99999999999", {2147483647, 0}, {2147483647, 9}},
        {"100;50", {0, 0}, {7, 9}},
        {"1 00,5 0", {0, 0}, {7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(none)");
        auto doc = New<TIniFile>();
        TIniList* obj = doc->ForceSection(u"Slide1");
        if (c.Value)
            TIniList::WriteString(obj, u"Size", UTF8ToUnicode(c.Value));
        const TSize plain = ReadObjectSize(obj);
        EXPECT_EQ(plain.Width, c.Size.Width);
        EXPECT_EQ(plain.Height, c.Size.Height);
        const TSize given = ReadObjectSize(obj, {7, 9});
        EXPECT_EQ(given.Width, c.Given.Width);
        EXPECT_EQ(given.Height, c.Given.Height);
    }
    // A null list yields the caller's default. Since 4 differs from 3, a height taken from the
    // width's default would fail here.
    EXPECT_EQ(ReadObjectSize(static_cast<TIniList*>(nullptr), {3, 4}).Height, 4);
}

TEST(GeometryKeys, ObjectSizeWrittenAsReadBack)
{
    auto doc = New<TIniFile>();
    TIniList* obj = doc->ForceSection(u"Slide1");
    TIniList::WriteString(obj, u"GUID", u"{A}");
    // The second write must replace the value of the first: GUID and a single Size make the two
    // keys counted below.
    WriteObjectSize(obj, {1600, 900});
    WriteObjectSize(obj, {1024, 185});
    EXPECT_EQ(TIniList::ReadString(obj, u"Size", u""), u"1024,185");
    EXPECT_EQ(obj->NamedCount(), 2) << "one key, made once";
    EXPECT_EQ(ReadObjectSize(obj).Height, 185);
    EXPECT_EQ(ObjectSizeFieldSpec(2), u".Size.2");
}

}  // namespace
}  // namespace kov
