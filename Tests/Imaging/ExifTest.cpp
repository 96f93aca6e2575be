/*
 * Builds small JPEG files in memory, reads them back through TExif and compares the fields and
 * display texts with known values. TExifWriter makes the tags, Tiff arranges them in two
 * directories, and Jpeg wraps the result in an APP1 segment. Most tests then go through ReadExif,
 * which loads the bytes into a fresh TExif, so one case cannot lend values to the next. The last
 * test keeps a single TExif across several loads instead, because what a load clears or keeps is
 * its subject.
 */
#include "ExifTestWriter.h"
#include "JpegExif.h"
#include "KovTest.h"
#include "qxStream.h"
#include <fstream>

namespace kov {
namespace {

using test::ExifBytes;
using test::TExifWriter;

// Writing leaves the position at the end of the data, so it is set back to 0 before the stream is
// handed out. Without that a reader would start behind the last byte and find nothing.
TRef<TMemoryStream> ExifStream(const ExifBytes& bytes)
{
    auto s = New<TMemoryStream>();
    // Empty input skips the write and gives a stream of length 0, which the truncation test needs
    // for its cut at 0 bytes.
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

TExif ReadExif(const ExifBytes& bytes)
{
    TExif e;
    auto s = ExifStream(bytes);
    e.LoadFromStream(*s);
    return e;
}

// The same tags and values in either byte order, so that one list of expected results serves both.
// The first list becomes the first directory, the second the EXIF sub-directory; a tag moved to
// the other list would no longer test the same path.
ExifBytes CameraFile(bool bigEndian)
{
    const TExifWriter w(bigEndian);
    // The first eight bytes are the character code that EXIF puts before a user comment, and the
    // text follows. The blanks on both sides of the word are there to be trimmed: the expected
    // value is "hello".
    ExifBytes comment = {'A', 'S', 'C', 'I', 'I', 0, 0, 0, ' ', 'h', 'e', 'l', 'l', 'o', ' '};
    return TExifWriter::Jpeg(w.Tiff(
        {
            w.Ascii(271, "Abc"),  // four bytes with the zero: inside the entry
            w.Ascii(272, "Model X-100 \xC3\xA9t\xC3\xA9"),  // UTF-8
            w.Ascii(270, "caf\xE9  "),  // not UTF-8: the ANSI code page; trailing blanks go
            w.Short(274, 6),
            w.Rational(282, 72, 1),
            w.Rational(283, 300, 2),
            w.Ascii(306, "2020:02:29 13:14:15"),
            w.Ascii(33432, "(c) Someone"),
        },
        {
            w.Rational(33434, 10, 1250),
            w.Rational(33437, 28, 10),
            w.Short(34850, 1),
            w.Short(34855, 400),
            w.Ascii(36867, "2020:02:28 10:00:00"),
            w.Rational(37377, 7, 1),
            w.Rational(37378, 4, 1),
            w.Rational(37381, 35, 10),
            w.Short(37383, 5),
            w.Short(37384, 4),
            w.Short(37385, 25),
            w.Rational(37386, 50, 1),
            w.Undefined(37510, comment),
            w.Long(40962, 4000),
            w.Short(40963, 3000),
        }));
}

TEST(Exif, ReadsTheSameValuesFromBothByteOrders)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian (MM)" : "little-endian (II)");
        const TExif e = ReadExif(CameraFile(big));
        EXPECT_TRUE(e.ExifFound);
        EXPECT_EQ(e.Make, u"Abc");
        EXPECT_EQ(e.Model, u"Model X-100 \u00E9t\u00E9");
        EXPECT_EQ(e.ImageDescription, u"caf\u00E9");
        EXPECT_EQ(e.Orientation, 6);
        EXPECT_EQ(e.OrientationText, u"Rotated 90 right");
        EXPECT_EQ(e.XResolution, 72u);
        // The tag holds 300/2 and 300 is expected, so the field carries the numerator and not the
        // quotient 150.
        EXPECT_EQ(e.YResolution, 300u);
        EXPECT_EQ(e.DateTime, u"2020:02:29 13:14:15");
        EXPECT_EQ(e.Copyright, u"(c) Someone");
        // 10/1250 is reduced by its numerator: 1250 / 10 = 125, hence 1/125.
        EXPECT_EQ(e.ExposureTime, u"1/125 seconds");
        EXPECT_EQ(e.FNumber, u"2.8");
        EXPECT_EQ(e.ExposureProgram, 1);
        EXPECT_EQ(e.ExposureProgramText, u"Manual Control");
        EXPECT_EQ(e.ISOSpeed, 400);
        EXPECT_EQ(e.DateTimeOriginal, u"2020:02:28 10:00:00");
        // The tag stores an APEX value, the base 2 logarithm of the inverse time: 7/1 gives 2^7 =
        // 128, hence 1/128 seconds.
        EXPECT_EQ(e.ShutterSpeed, u"1/128 seconds");
        EXPECT_EQ(e.Aperture, u"4.0");
        // 35/10 is expected as its plain quotient 3.5, with no APEX conversion.
        EXPECT_EQ(e.MaxAperture, u"3.5");
        EXPECT_EQ(e.MeteringModeText, u"Pattern");
        EXPECT_EQ(e.LightSource, 4);
        // The number itself is kept in LightSource even where the list of names has no text for
        // it.
        EXPECT_EQ(e.LightSourceText, u"Unknown");
        EXPECT_EQ(e.FlashText, u"Flash (Auto)");
        EXPECT_EQ(e.FocalLength, u"50/1 mm");
        EXPECT_EQ(e.UserComment, u"hello");
        EXPECT_EQ(e.PixelWidth, 4000u);
        EXPECT_EQ(e.PixelHeight, 3000u);
        UnicodeString iso;
        e.ISOText(iso);
        EXPECT_EQ(iso, u"400");
    }
}

// Each case puts a single tag in a file of its own and checks the text derived from its number.
// Values at both ends of the lists are included, since a lookup that is off by one shows there
// first.
TEST(Exif, NamesOfCodedValues)
{
    struct Case {
        uint16_t Tag, Value;
        const char16_t* Text;
        const char* Why;
    };
    const Case cases[] = {
        {274, 1, u"Normal", "orientation 1"},
        {274, 8, u"Rotated 90 left", "orientation 8"},
        {274, 9, u"Unknown", "orientation past the list"},
        {34850, 0, u"Unknown", "program 0"},
        {34850, 9, u"Unknown", "program past the list"},
        {34850, 8, u"Landscape Mode", "program 8"},
        {37383, 2, u"Center Weighted Average", "metering 2"},
        {37384, 10, u"Flash", "light source 10"},
        {37384, 2, u"Flourescent", "light source 2, as the system spells it"},
        {37384, 255, u"Other", "light source 255"},
        {37385, 0, u"No Flash", "flash 0"},
        {37385, 7, u"Flash Strobe", "flash 7"},
    };
    const TExifWriter w(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Orientation belongs in the first directory, the other tags in the EXIF sub-directory.
        // When the second list is empty, Tiff writes no pointer entry to a sub-directory, so the
        // orientation cases also cover files without one.
        const bool first = c.Tag == 274;
        const TExif e = ReadExif(TExifWriter::Jpeg(
            w.Tiff(first ? std::vector{w.Short(c.Tag, c.Value)} : std::vector<test::TExifTag>{},
                   first ? std::vector<test::TExifTag>{} : std::vector{w.Short(c.Tag, c.Value)})));
        // Pairs each tag with the text it should fill. A tag added to the table needs its own
        // branch here, because whatever is not matched is compared with FlashText.
        const UnicodeString& text = c.Tag == 274     ? e.OrientationText
                                    : c.Tag == 34850 ? e.ExposureProgramText
                                    : c.Tag == 37383 ? e.MeteringModeText
                                    : c.Tag == 37384 ? e.LightSourceText
                                                     : e.FlashText;
        EXPECT_EQ(text, c.Text);
    }
}

TEST(Exif, RationalTexts)
{
    struct Case {
        uint16_t Tag;
        uint32_t Num, Den;
        const char16_t* Text;
        const char* Why;
    };
    // For the f-number, 4/1 is 4.00 with two decimals and loses one zero to become 4.0, while 1/3
    // stays 0.33. For the shutter speed, APEX 0 is 2^0 = 1 and so 1/1. Values too large for the
    // power have fixed results, an empty text or 1 second, and a zero denominator must give an
    // empty text instead of a division.
    const Case cases[] = {
        {33434, 1, 1000000, u"0 seconds", "a millionth is written 0"},
        {33434, 0, 5, u"0/5 seconds", "zero numerator is not reduced"},
        {33434, 3, 10, u"3/10 seconds", "numerator does not divide"},
        {33437, 4, 1, u"4.0", "one trailing zero goes"},
        {33437, 1, 3, u"0.33", "two decimals"},
        {33437, 1, 0, u"", "zero denominator is no number"},
        {37377, 20000, 1, u"", "APEX past 16000"},
        {37377, 70000, 1, u"1 seconds", "APEX from 65535 on"},
        {37377, 0, 1, u"1/1 seconds", "APEX 0: one second"},
    };
    const TExifWriter w(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TExif e = ReadExif(TExifWriter::Jpeg(w.Tiff({}, {w.Rational(c.Tag, c.Num, c.Den)})));
        // A tag other than the two named here is compared with ShutterSpeed, so a new kind of tag
        // needs a branch.
        const UnicodeString& text =
            c.Tag == 33434 ? e.ExposureTime : c.Tag == 33437 ? e.FNumber : e.ShutterSpeed;
        EXPECT_EQ(text, c.Text);
    }
}

TEST(Exif, TextEntriesOfNoBytesReadEmpty)
{
    // Count 0 in either directory: an empty text (nothing to copy), and the entries after it
    // are still read.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian (MM)" : "little-endian (II)");
        const TExifWriter w(big);
        // The empty entries are written out by hand because Ascii appends a zero byte and so
        // cannot make a count of 0. The filled entries between and after them show that the reader
        // still steps on by whole entries.
        const TExif e = ReadExif(TExifWriter::Jpeg(w.Tiff(
            {{271, 2, 0, {}}, w.Ascii(272, "Model"), {270, 2, 0, {}}},
            {{37510, 7, 0, {}}, {36867, 2, 0, {}}, w.Short(34855, 200)})));
        EXPECT_TRUE(e.ExifFound);
        EXPECT_EQ(e.Make, u"");
        EXPECT_EQ(e.Model, u"Model");
        EXPECT_EQ(e.ImageDescription, u"");
        EXPECT_EQ(e.UserComment, u"");
        EXPECT_EQ(e.DateTimeOriginal, u"");
        EXPECT_EQ(e.ISOSpeed, 200);
    }
}

// ISOText writes to its argument when a speed was found and otherwise leaves it as it was. The
// first file is just a start and an end marker, so "keep" must survive; in the second the tag is
// present with value 0, which reads "Auto".
TEST(Exif, IsoTextOnlyWhenFound)
{
    const TExifWriter w(false);
    UnicodeString text = u"keep";
    ReadExif({0xFF, 0xD8, 0xFF, 0xD9}).ISOText(text);
    EXPECT_EQ(text, u"keep");
    ReadExif(TExifWriter::Jpeg(w.Tiff({}, {w.Short(34855, 0)}))).ISOText(text);
    EXPECT_EQ(text, u"Auto");
}

TEST(Exif, FindsTheBlockWhereItCanBe)
{
    const TExifWriter w(false);
    const ExifBytes tiff = w.Tiff({w.Short(274, 3)}, {});
    // A segment length counts its own two bytes: 8 is those two and the six characters. This is an
    // APP1 segment too, so the marker alone does not identify the EXIF block.
    const ExifBytes xmp = {0xFF, 0xE1, 0, 8, 'h', 't', 't', 'p', ':', '/'};
    // Length 3 is the two length bytes and one data byte, which makes a segment of five bytes. The
    // EXIF segment then starts at 2 + 5 = 7, an odd offset.
    ExifBytes oddApp0 = {0xFF, 0xE0, 0, 3, 0};
    // 0x03E8 is 1000, the two length bytes and 998 of data. The EXIF segment then starts at 2 +
    // 1002 = 1004, well past byte 67.
    ExifBytes farAway = {0xFF, 0xE2, 0x03, 0xE8};
    farAway.resize(4 + 998, 0);
    struct Case {
        ExifBytes File;
        bool Found;
        const char* Why;
    };
    const std::vector<Case> cases = {
        {TExifWriter::Jpeg(tiff, false), true, "right after the start of image"},
        {TExifWriter::Jpeg(tiff, true), true, "after a JFIF segment"},
        {TExifWriter::Jpeg(tiff, false, oddApp0), true, "at an odd offset"},
        {TExifWriter::Jpeg(tiff, false, farAway), true, "past byte 67: the byte search"},
        {TExifWriter::Jpeg(tiff, false, xmp), true, "after an XMP segment"},
        {{0x89, 'P', 'N', 'G'}, false, "no JPEG"},
        {{0xFF, 0xD8, 0xFF, 0xDB, 0, 4, 0, 0, 0xFF, 0xD9}, false, "no APP1"},
        {{0xFF, 0xD8}, false, "nothing after the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TExif e = ReadExif(c.File);
        EXPECT_EQ(e.ExifFound, c.Found);
        EXPECT_EQ(e.Orientation, c.Found ? 3 : 0);
    }
}

TEST(Exif, TruncatedBlockKeepsWhatWasRead)
{
    const TExifWriter w(false);
    ExifBytes file = TExifWriter::Jpeg(
        w.Tiff({w.Short(274, 8), w.Ascii(271, "Maker Name Long")}, {w.Short(34855, 200)}));
    // Every cut must be safe; a cut after the first entry keeps the orientation.
    for (size_t n = 0; n < file.size(); ++n) {
        ExifBytes cut(file.begin(), file.begin() + n);
        // There is nothing to compare here: the step passes when the call returns, and an
        // exception would fail the test.
        ReadExif(cut);
    }
    // Start of image 2, JFIF segment 18, APP1 marker with length and signature 10, TIFF header 8,
    // entry count 2, first entry 12: 52 bytes. The cut at 52 + 3 ends inside the second entry, so
    // the orientation is complete while the sub-directory with the ISO speed is out of reach.
    const size_t firstEntryEnd = 2 + 18 + 10 + 8 + 2 + 12;
    const TExif e = ReadExif(ExifBytes(file.begin(), file.begin() + firstEntryEnd + 3));
    EXPECT_TRUE(e.ExifFound);
    EXPECT_EQ(e.Orientation, 8);
    EXPECT_EQ(e.ISOSpeed, 0);
}

TEST(Exif, LoadFromStreamClearsAndLoadFromFileKeepsForMissingFiles)
{
    test::TTempFolder dir;
    const ExifBytes file = CameraFile(false);
    {
        // The inner block closes the file, and so flushes it, before LoadFromFile opens it.
        std::ofstream f(dir.Path() / "photo.jpg", std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    TExif e;
    e.LoadFromFile(dir / "photo.jpg");
    EXPECT_EQ(e.Orientation, 6);
    e.LoadFromFile(dir / "missing.jpg");
    EXPECT_EQ(e.Orientation, 6);
    // A stream that opens but holds no EXIF block resets the fields, unlike the missing file
    // above, which left the orientation at 6.
    auto s = ExifStream({0xFF, 0xD8});
    e.LoadFromStream(*s);
    EXPECT_EQ(e.Orientation, 0);
    EXPECT_TRUE(e.Make.empty());
}

}  // namespace
}  // namespace kov
