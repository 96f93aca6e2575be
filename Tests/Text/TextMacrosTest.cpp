// Text macros and the IPTC reader (JPEGs tagged at test time by exiftool).
#include "KovTest.h"
#include "Kov_MacrosToTextParser.h"
#include "VumExifIPTC.h"
#include "VumExifJpegUtils.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include <cstdio>
#include <fstream>
#include <map>

namespace kov {
namespace {

// Plays the application that owns the macro values. A test fills Values, and the parser made by
// Parser() asks for what it needs through the callback. The lookup is by exact name and number, so
// keys must be written the way the parser asks for them, not the way the text spells them:
// "<%slideindex%>" in a text is still found under "<%SlideIndex%>".
struct TMacroHost {
    std::map<std::pair<UnicodeString, int32_t>, UnicodeString> Values;
    std::vector<std::pair<UnicodeString, int32_t>> Asked;

    TRef<TMTParser> Parser()
    {
        auto p = New<TMTParser>();
        // The callback keeps a bare pointer to the host, so the host must outlive the parser. The
        // tests declare the host first, which destroys it last.
        p->OnGetValue = [this](const UnicodeString& m, int32_t n, UnicodeString& v) {
            Asked.push_back({m, n});
            auto it = Values.find({m, n});
            // A pair without a value gives an empty string, not an error; the parser then puts a
            // space in the text, as the "<%MainImgx.Width%>" case expects.
            v = it == Values.end() ? UnicodeString() : it->second;
        };
        return p;
    }
};

TEST(TextMacros, ReplacesSlideAndImageMacros)
{
    TMacroHost host;
    // Slide macros are asked for by their whole text with number 1. Image macros are asked for by
    // the part from the dot on, with the image number beside it, or -1 when the text names no
    // number.
    host.Values[{u"<%SlideIndex%>", 1}] = u"2";
    host.Values[{u"<%SlidesCount%>", 1}] = u"3";
    host.Values[{u".PathNameExt%>", -1}] = u"C:\\Photos\\Trip\\a.jpg";
    // FileName, FileNameExt, PathName, FolderPath and FolderName have no values of their own: the
    // parser cuts them all from this one path. The two dots show that only the last extension
    // goes, and the slashes here and backslashes above show that both separators count.
    host.Values[{u".PathNameExt%>", 1}] = u"/home/u/Photos/Trip/beach.photo.jpg";
    // There is only one separator here, so nothing lies between the last two and the folder name
    // is empty.
    host.Values[{u".PathNameExt%>", 2}] = u"C:\\a.jpg";
    host.Values[{u".Width%>", 1}] = u"640";
    host.Values[{u".Width%>", 2}] = u"99";
    // Date and Time get the same full value; the parser keeps the part before the blank for the
    // one and the part after it for the other.
    host.Values[{u".Exif.Date%>", 1}] = u"2024:05:06 07:08:09";
    host.Values[{u".Exif.Time%>", 1}] = u"2024:05:06 07:08:09";
    host.Values[{u".IPTC.City%>", 1}] = u"Oslo";
    TRef<TMTParser> p = host.Parser();
    struct Case { const char16_t* In; const char16_t* Out; const char* Why; };
    // In "a <%MainImg1 b" the head is the nine characters "<%MainImg", so the digit after it stays
    // in the text. The same happens to the first macro of "<%MainImg1 <%MainImg2.Width%>", while
    // the second is replaced as usual.
    const Case kCases[] = {
        {u"Slide <%SlideIndex%> of <%SlidesCount%>", u"Slide 2 of 3", "slide macros"},
        {u"<%slideindex%>/<%SLIDESCOUNT%>", u"2/3", "case does not matter"},
        {u"<%MainImg.FileName%>", u"a", "no number: the main image (-1)"},
        {u"<%MainImg1.FolderName%>", u"Trip", "folder between the last two separators"},
        {u"<%MainImg2.FolderName%>", u" ", "a file in the root: empty, and empty is a space"},
        {u"<%MainImg1.FileNameExt%>", u"beach.photo.jpg", "file name"},
        {u"<%MainImg1.FileName%>", u"beach.photo", "without the last extension"},
        {u"<%MainImg1.PathName%>", u"/home/u/Photos/Trip/beach.photo", "path without extension"},
        {u"<%MainImg1.FolderPath%>", u"/home/u/Photos/Trip/", "folder with its separator"},
        {u"<%mainimg1.width%> px", u"640 px", "asked as is"},
        {u"<%MainImg1.Exif.Date%> at <%MainImg1.Exif.Time%>", u"2024:05:06 at 07:08:09",
         "date and time parts"},
        {u"<%MainImg1.IPTC.City%>", u"Oslo", "IPTC field"},
        {u"<%MainImgx.Width%>", u" ", "a number that is none: -1"},
        {u"a <%MainImg1 b", u"a 1 b", "no suffix: only the head goes"},
        {u"<%MainImg1 <%MainImg2.Width%>", u"1 99",
         "an unterminated macro does not eat the next one"},
        {u"<%Other%>", u"<%Other%>", "other macros stay"},
    };
    // One parser serves all the cases, so nothing from one text may carry over into the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UnicodeToUTF8(p->Parse(c.In)), UnicodeToUTF8(c.Out));
    }
}

// Replaced text must not be scanned again. Here the values contain the very macros they replace,
// so a second scan would go on without end.
TEST(TextMacros, ValuesHoldingMacrosAreNotExpandedAgain)
{
    TMacroHost host;
    host.Values[{u"<%SlideIndex%>", 1}] = u"<%SlideIndex%><%SlideIndex%>";
    host.Values[{u".Exif.Comment%>", -1}] = u"<%MainImg.Exif.Comment%>";
    // The file name is what lies between the last slash and the last dot, which here is
    // "<%MainImg.FileName%>" itself, with its inner dot kept.
    host.Values[{u".PathNameExt%>", -1}] = u"/x/<%MainImg.FileName%>.jpg";
    TRef<TMTParser> p = host.Parser();
    EXPECT_EQ(p->Parse(u"<%SlideIndex%>!"), u"<%SlideIndex%><%SlideIndex%>!");
    EXPECT_EQ(p->Parse(u"<%MainImg.Exif.Comment%> <%MainImg.FileName%>"),
              u"<%MainImg.Exif.Comment%> <%MainImg.FileName%>");
    // A parser without a callback refuses to parse, even a text that holds no macro.
    EXPECT_THROW(New<TMTParser>()->Parse(u"x"), EAssertionFailed);
}

// ---- IPTC ----

bool HaveExiftool()
{
    // The shell returns a status other than 0 when it can't find the program, so one call covers
    // both a missing and a broken exiftool.
    return std::system("exiftool -ver >/dev/null 2>&1") == 0;
}

// Returns what the command writes to standard output. A pipe that can't be opened gives an empty
// string and the exit status is dropped, so callers notice a failure only by the missing text.
std::string RunCommandOutput(const std::string& cmd)
{
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        pclose(f);
    }
    return out;
}

// Loads the file into a memory stream. A file that can't be opened gives an empty stream, not an
// error.
TRef<TMemoryStream> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
             int32_t(bytes.size()));
    // Writing leaves the position at the end; without the rewind the reader would find nothing.
    s->SetPosition(0);
    return s;
}

// exiftool's value of one tag in its JSON output (a string or a list joined by "|").
std::string ExiftoolValue(const std::string& json, const std::string& tag)
{
    // The quotes and the colon belong to the search: they keep "By-line" from matching
    // "By-lineTitle".
    const size_t at = json.find("\"" + tag + "\":");
    if (at == std::string::npos)
        return std::string();
    // The 3 stands for the two quotes and the colon around the name.
    size_t i = at + tag.size() + 3;
    while (json[i] == ' ')
        ++i;
    std::string out;
    const bool list = json[i] == '[';
    if (list)
        ++i;
    for (;;) {
        while (json[i] == ' ' || json[i] == ',')
            ++i;
        // Anything but a quote ends the value: the closing bracket of a list, or a bare number,
        // which gives an empty string.
        if (json[i] != '"')
            break;
        ++i;
        std::string v;
        while (json[i] != '"') {
            // The character after a backslash is taken as it is, so an escaped quote doesn't end
            // the string.
            if (json[i] == '\\')
                ++i;
            v += json[i++];
        }
        ++i;
        out += (out.empty() ? "" : "|") + v;
        if (!list)
            break;
    }
    return out;
}

// Uses the same "|" as ExiftoolValue, so that a list from the reader and one from exiftool compare
// as plain strings.
std::string Joined(const std::vector<UnicodeString>& v)
{
    std::string s;
    for (const UnicodeString& x : v)
        s += (s.empty() ? "" : "|") + UnicodeToUTF8(x);
    return s;
}

TEST(IPTCReader, ReadsWhatExiftoolWrote)
{
    if (!HaveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    test::TTempFolder dir;
    struct Case { const char* Charset; const char* Why; };
    for (const Case& c : {Case{"UTF8", "UTF-8 envelope"}, Case{"Latin", "Windows-1252"}}) {
        SCOPED_TRACE(c.Why);
        const std::string jpg = (dir.Path() / (std::string(c.Charset) + ".jpg")).string();
        ASSERT_EQ(std::system(("convert -size 8x8 xc:gray " + jpg).c_str()), 0);
        // Only the UTF-8 file gets a coded character set in its envelope, and UTF8Encoded must
        // follow from that. Repeated options such as By-line and Keywords write several datasets
        // of one number, and the quotes keep the blanks around the headline.
        const std::string cmd =
            "exiftool -q -overwrite_original -charset iptc=" + std::string(c.Charset) +
            (std::string(c.Charset) == "UTF8" ? " -IPTC:CodedCharacterSet=UTF8" : "") +
            " '-IPTC:City=Zürich' '-IPTC:Headline= Café headline ' -IPTC:By-line=Ann"
            " -IPTC:By-line=Bob '-IPTC:By-lineTitle=Photographer' -IPTC:Keywords=one"
            " -IPTC:Keywords=two '-IPTC:Caption-Abstract=Sea and sky'"
            " -IPTC:DateCreated=20231231 -IPTC:Urgency=1 " + jpg;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // exiftool prints its JSON in UTF-8 whatever the charset in the file, so one comparison
        // serves both cases.
        const std::string json = RunCommandOutput("exiftool -j -IPTC:all " + jpg);
        auto data = New<TIPTCData>();
        data->LoadFromJPEG(*FileBytes(jpg));
        EXPECT_EQ(data->UTF8Encoded, std::string(c.Charset) == "UTF8");
        EXPECT_EQ(UnicodeToUTF8(data->GetString(90)), ExiftoolValue(json, "City"));
        // The literal is needed besides exiftool's value: if the tag were missing on both sides,
        // two empty strings would compare equal.
        EXPECT_EQ(UnicodeToUTF8(data->GetString(90)), "Zürich");
        EXPECT_EQ(UnicodeToUTF8(data->GetString(105)), ExiftoolValue(json, "Headline"));
        EXPECT_EQ(UnicodeToUTF8(data->GetString(120)), ExiftoolValue(json, "Caption-Abstract"));
        EXPECT_EQ(Joined(data->GetRepeated(80)), ExiftoolValue(json, "By-line"));
        std::vector<UnicodeString> list;
        data->GetKeywords(list);
        EXPECT_EQ(Joined(list), ExiftoolValue(json, "Keywords"));
        data->GetBylineValues(list);
        // Titles are matched to names by position; there is one title for two names, so Bob's
        // stays empty.
        EXPECT_EQ(Joined(list), "Ann=Photographer|Bob=");
        // GetString keeps the blanks around the headline, as exiftool does; only FirstTrimmed
        // removes them.
        EXPECT_EQ(TIPTCData::FirstTrimmed(data->GetRepeated(105)), u"Café headline");
        EXPECT_EQ(data->GetDate(2, 55), 45291);  // 31 December 2023
        // The file holds 1 and the reader reports 8, so the stored digit is not passed on as it
        // is. Without the dataset the result is 0, as DatesAndCodes checks.
        EXPECT_EQ(data->Urgency(), 8);
    }
}

// The bytes of a dataset are the marker 0x1C, the record, the dataset number, a size with the high
// byte first, and the data: 0x1C, 2, 5, 0, 1, 'T' is dataset 5 of record 2 with one character. A
// size with the top bit set gives instead the number of size bytes that follow.
TEST(IPTCReader, DatasetHeadersAndSizes)
{
    auto load = [](std::vector<uint8_t> bytes, TIPTCData& d) {
        auto s = New<TMemoryStream>();
        s->Write(std::span<const uint8_t>(bytes), int32_t(bytes.size()));
        s->SetPosition(0);
        d.LoadFromStream(*s);
    };
    // One object takes all the loads, so each load must also drop what the one before it left.
    auto d = New<TIPTCData>();
    // An extended size of four bytes, then a plain tag.
    load({0x1C, 2, 120, 0x80, 0x04, 0, 0, 0, 3, 'a', 'b', 'c', 0x1C, 2, 5, 0, 1, 'T', 0, 0, 0,
          0, 0},
         *d);
    EXPECT_EQ(d->GetString(120), u"abc");
    EXPECT_EQ(d->GetString(5), u"T");
    EXPECT_EQ(d->GetString(6), u"");
    try {
        // Three size bytes are refused, and the message must carry that count. EXPECT_THROW checks
        // only the type, hence the try block.
        load({0x1C, 2, 120, 0x80, 0x03, 0, 0, 3, 'a', 'b', 'c', 0, 0}, *d);
        ADD_FAILURE();
    } catch (const EInvalidIPTCData& e) {
        EXPECT_STREQ(e.what(), "Invalid IPTC tag size field (3)");
    }
    EXPECT_THROW(load({0x1C, 10, 1, 0, 1, 'x', 0, 0}, *d), EInvalidIPTCData);
    // A size of almost 4 GiB beyond the data: a read error before anything is allocated; the
    // tag read before stays.
    EXPECT_THROW(load({0x1C, 2, 5, 0, 1, 'T', 0x1C, 2, 120, 0x80, 0x04, 0xFF, 0xFF, 0xFF, 0xF0,
                       'a', 'b'},
                      *d),
                 EStreamReadError);
    EXPECT_EQ(d->GetString(5), u"T");
    // Not starting with the marker: no datasets.
    load({'x', 1, 2, 3, 4, 5, 6}, *d);
    EXPECT_TRUE(d->IsEmpty());
    // Windows-1252 without an envelope; numeric envelope datasets as numbers.
    load({0x1C, 1, 0, 0, 2, 0x01, 0x02, 0x1C, 2, 90, 0, 2, 0x80, 0xE9, 0, 0, 0, 0, 0}, *d);
    // The two bytes are read high byte first: 0x0102 is 258.
    EXPECT_EQ(d->GetEnvelopeString(0), u"258");
    // Byte 0x80 tells the encodings apart: it is the euro sign in Windows-1252 but a control
    // character in Latin-1.
    EXPECT_EQ(d->GetString(90), u"\u20AC\u00E9");
}

TEST(IPTCReader, DatesAndCodes)
{
    auto d = New<TIPTCData>();
    // Fills the sections directly, without a stream. Records count from 1 and Sections from 0,
    // hence the minus one.
    auto set = [&](uint8_t record, uint8_t dataset, const std::string& v) {
        d->Sections[record - 1].AddTagAtEnd(dataset).Data.assign(v.begin(), v.end());
    };
    set(2, 55, "20230229");
    set(2, 62, "20240229");
    set(2, 30, "18991230");
    set(2, 42, "07");
    set(2, 131, "l");
    set(1, 60, "9");
    // 2023 has no 29 February, and a date that doesn't exist gives 0, the same as no date.
    EXPECT_EQ(d->GetDate(2, 55), 0);
    // 45291 is 31 December 2023; 31 days of January and 29 of February make 45351.
    EXPECT_EQ(d->GetDate(2, 62), 45351);
    EXPECT_FALSE(d->Sections[1].Sorted);  // appended out of order: searches go to the end
    EXPECT_EQ(d->GetDate(2, 30), 0);      // the day the count starts
    // A record number beyond the sections gives 0 too, not an access out of range.
    EXPECT_EQ(d->GetDate(12, 30), 0);
    EXPECT_EQ(d->ActionAdvised(), 7);
    EXPECT_EQ(d->ImageOrientation(), u'L');
    EXPECT_EQ(d->EnvelopePriority(), 9);
    EXPECT_EQ(d->Urgency(), 0);
}

TEST(IPTCReader, JPEGWithoutIPTCLeavesTheDataEmpty)
{
    test::TTempFolder dir;
    const std::string jpg = (dir.Path() / "plain.jpg").string();
    ASSERT_EQ(std::system(("convert -size 8x8 xc:red " + jpg).c_str()), 0);
    auto d = New<TIPTCData>();
    // The tag put in beforehand makes the check mean something: the object ends up empty only if
    // loading clears it.
    d->Sections[1].AddTagAtEnd(5);
    d->LoadFromJPEG(*FileBytes(jpg));
    EXPECT_TRUE(d->IsEmpty());
    auto notJpeg = New<TMemoryStream>();
    // A JPEG without IPTC is a normal, empty result, but a stream that isn't a JPEG, here one of
    // no bytes, is an error.
    EXPECT_THROW(d->LoadFromJPEG(*notJpeg), EInvalidJPEGHeader);
}

}  // namespace
}  // namespace kov
