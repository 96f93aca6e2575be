// The version probe with the old-layout converter installed: which converter a file's stated
// layout gets, whatever its marks, line ends, letter case and bytes.
#include "OldLayoutTestSupport.h"
#include "qxKovConverter.h"

namespace kov::test {
namespace {

// The bytes go in as they stand, with no terminator and no change of encoding. Writing leaves the
// position at the end, so it is set back to 0 for the probe. Callers keep the returned reference
// in a local, because the chain is handed only the raw pointer.
TRef<TMemoryStream> ProbeStream(const std::string& text)
{
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
             int32_t(text.size()));
    s->SetPosition(0);
    return s;
}

// Installs the old-layout factory over the default one for one test.
class TProbeTest : public TOldLayoutTest {
protected:
    void SetUp() override
    {
        TOldLayoutTest::SetUp();
        StartOldLayoutConverter();
    }
    // Undoes SetUp in reverse, so the default factory is back before the next test.
    void TearDown() override
    {
        FinishOldLayoutConverter();
        TOldLayoutTest::TearDown();
    }
};

TEST_F(TProbeTest, TheStatedLayoutPicksTheConverter)
{
    struct TCase {
        std::string Text;
        int32_t Version;  // 0: no converter; -1: refused as too old
        const char* Kind;  // "old", "current", "newer" or ""
        const char* Why;
    };
    const std::string body = "opt_slidescount=0\r\n";
    // The expected numbers show how layouts map to converter versions: layouts 1 and 9 give 448,
    // 10 gives 500, 15 gives 600, 20 gives 799, 33 gives 900, 34 gives 1100, and the rows above 34
    // give 1101. A text whose layout cannot be found or read as a positive number gets no
    // converter.
    const TCase cases[] = {
        {"[main]\r\nMinorVersion=20\r\n", 799, "old", "no mark"},
        {"\xEF\xBB\xBF[main]\r\nMinorVersion=20\r\n", 799, "old", "UTF-8 mark"},
        {"[MAIN]\r\nminorversion=20\r\n", 799, "old", "section and key case"},
        {"[ main ]\r\nMinorVersion=20\r\n", 0, "", "blanks inside the brackets"},
        {"[main]\r\n\tMinorVersion\t=\t20\t\r\n", 799, "old", "tabs around the key and value"},
        {"[main]\nMinorVersion=20\nx=1\n", 799, "old", "LF line ends"},
        {"[main]\r\nMinorVersion=20", 799, "old", "value at the end of the text"},
        {"[main]\r\nMinorVersion\nx=20\n", 0, "", "a key without = keeps to its own line"},
        {"[main]\r\nTitle=caf\xE9\r\nName=caf\xC3\xA9\r\nMinorVersion=15\r\n", 600, "old",
         "8-bit and UTF-8 bytes before the key"},
        {"[main]\r\nMinorVersion=15\xE9\r\n", 0, "", "a byte after the number"},
        {"[main]\r\n" + body, 0, "", "missing"},
        {"[main]\r\nMinorVersion=0\r\n", 0, "", "zero"},
        {"[main]\r\nMinorVersion=-3\r\n", 0, "", "negative"},
        {"[main]\r\nMinorVersion=abc\r\n", 0, "", "no number"},
        {"[main]\r\nMinorVersion=1\r\n", 448, "old", "the oldest layout"},
        {"[main]\r\nMinorVersion=9\r\n", 448, "old", "the last of the oldest layouts"},
        {"[main]\r\nMinorVersion=10\r\n", 500, "old", "the first layout of the ladder"},
        {"[main]\r\nMinorVersion=33\r\n", 900, "old", "the layout before the current one"},
        {"[main]\r\nMinorVersion=34\r\n", 1100, "current", "the current layout"},
        {"[main]\r\nMinorVersion=35\r\n", 1101, "newer", "one layout newer"},
        {"[main]\r\nMinorVersion=1000\r\n", 1101, "newer", "much newer"},
        {"", 0, "", "an empty file"},
        {"[", 0, "", "one byte"},
        {"\xEF\xBB", 0, "", "half a mark"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto stream = ProbeStream(c.Text);
        if (c.Version < 0) {
            EXPECT_THROW(RunConverterChain(stream.Get(), 1204, u"/p/Old.kov", {}),
                         EProjectLayoutError);
            continue;
        }
        TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, u"/p/x.kov", {});
        // No converter means a null reference and not an exception. The checks below would
        // dereference it, so the row ends here.
        if (c.Version == 0) {
            EXPECT_FALSE(conv);
            continue;
        }
        ASSERT_TRUE(conv);
        EXPECT_EQ(conv->SourceVersion, c.Version);
        const std::string kind = c.Kind;
        // Both casts are compared with the kind, so a "current" row passes only when the converter
        // is neither of the two classes.
        EXPECT_EQ(dynamic_cast<TKovConverter1*>(conv.Get()) != nullptr, kind == "old");
        EXPECT_EQ(dynamic_cast<TNewerVersionConverter*>(conv.Get()) != nullptr, kind == "newer");
        // A newer file targets its own version, 1101, which leaves source and target equal; the
        // other two kinds target 1100.
        EXPECT_EQ(conv->TargetVersion, kind == "newer" ? 1101 : 1100);
    }
}

TEST_F(TProbeTest, ACurrentFileLoadsByteForByteAndANewerOneUnchanged)
{
    for (const char* layout : {"34", "35"}) {
        SCOPED_TRACE(layout);
        // Ladder steps rewrite or take out opt_scr_ratio and bstyle in older files, so these keys
        // would show a step that ran when none should. The mark and the CRLF line ends are there
        // for the byte comparison.
        const std::string text = "\xEF\xBB\xBF[main]\r\nMinorVersion=" + std::string(layout) +
                                 "\r\nopt_scr_ratio=1.5\r\n[Slide1]\r\nbstyle=1\r\n";
        auto stream = ProbeStream(text);
        TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, u"x.kov", {});
        ASSERT_TRUE(conv);
        EXPECT_EQ(conv->SourceVersion, conv->TargetVersion) << "not converted";
        TRef<TIniFile> doc = LoadConvertedProject(conv.Get());
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->ReadString(u"main", u"opt_scr_ratio", u""), u"1.5") << "left as it was";
        if (std::string(layout) == "34") {
            auto copy = New<TMemoryStream>();
            // For the current layout Convert has to hand over the source itself: the size is
            // checked first, then every byte, mark and line ends included. The position is set
            // back before reading, as the copying leaves it at the end.
            ASSERT_TRUE(conv->Convert(*copy));
            EXPECT_EQ(copy->GetSize(), int64_t(text.size()));
            std::string bytes(text.size(), '\0');
            copy->SetPosition(0);
            copy->Read(std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()),
                       int32_t(bytes.size()));
            EXPECT_EQ(bytes, text);
        }
    }
}

TEST_F(TProbeTest, AnOlderFileComesBackConvertedToTheCurrentLayout)
{
    // Layout 32 leaves only the end of the ladder to run. Step 33 is the one that gives a Text
    // object Rasterize=0, and the default "?" below would show that the key is missing.
    auto stream = ProbeStream("[main]\r\nMinorVersion=32\r\n[Slide1]\r\nobject C:Root\r\n"
                              "  object T:Text\r\n  end\r\nend\r\n");
    TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, u"x.kov", {});
    ASSERT_TRUE(dynamic_cast<TKovConverter1*>(conv.Get()));
    TRef<TIniFile> doc = LoadConvertedProject(conv.Get());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ReadInteger(u"main", u"MinorVersion", 0), 34);
    TIniObject* root = TIniFile::FindSection(doc.Get(), u"Slide1")->FindObject(u"C");
    ASSERT_TRUE(root);
    EXPECT_EQ(TIniList::ReadString(root->FindObject(u"T"), u"Rasterize", u"?"), u"0");
    // Finished, the default factory is back: older layouts are refused again.
    FinishOldLayoutConverter();
    auto again = ProbeStream("[main]\r\nMinorVersion=33\r\n");
    EXPECT_THROW(RunConverterChain(again.Get(), 1204, u"x.kov", {}), EProjectLayoutError);
    // TearDown finishes the converter once more, so it is started again to keep the calls paired.
    StartOldLayoutConverter();
}

}  // namespace
}  // namespace kov::test
