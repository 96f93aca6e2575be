// Whole projects of older layouts (written from what each layout held) converted through the
// chain and compared with their reviewed golden documents, which must load again as projects
// of the current layout.
#include "OldLayoutTestSupport.h"
#include "qxKovConverter.h"
#include "qyFileStream.h"
#include <fstream>
#include <sstream>

namespace kov::test {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a missing golden document shows up as a failed comparison and not as an error here.
std::string ReadWhole(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drops every carriage return: a golden document may be stored with CRLF line ends, while the
// converted text it is compared with has plain LF.
std::string WithoutCR(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c != '\r')
            out.push_back(c);
    return out;
}

class TOldFixtureTest : public TOldLayoutTest {
protected:
    void SetUp() override
    {
        TOldLayoutTest::SetUp();
        // Installed once the base fixture is up; TearDown undoes the two in reverse order.
        StartOldLayoutConverter();
        OldLayoutServices().PrimaryScreenSize = [] { return TSize{1920, 1080}; };
        Images[u"photo.bmp"] = {160, 90};
        // Only the file's presence counts: its one byte is no bitmap, and the size of 160 x 90
        // comes from Images.
        std::ofstream(Dir.Path() / "photo.bmp") << "x";
    }
    void TearDown() override
    {
        FinishOldLayoutConverter();
        TOldLayoutTest::TearDown();
    }
    TTempFolder Dir;
};

TEST_F(TOldFixtureTest, EachLayoutConvertsWholeToItsGoldenDocument)
{
    const std::filesystem::path data = KOV_OLD_LAYOUTS;
    for (int layout : {1, 5, 8, 9, 10, 15, 20, 21, 22, 25, 28, 33}) {
        SCOPED_TRACE(layout);
        // Restarting the GUID count makes each golden document independent of the layouts
        // converted before it.
        Guids = 0;
        const std::string name = "layout" + std::to_string(layout);
        const std::filesystem::path copy = Dir.Path() / (name + ".kov");
        std::filesystem::copy_file(data / (name + ".kov"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        auto stream = New<TFileStream>(copy.u16string(), GENERIC_READ, FILE_SHARE_READ,
                                       OPEN_EXISTING);
        TRef<TKovConverter> conv = RunConverterChain(stream.Get(), 1204, copy.u16string(), {});
        ASSERT_TRUE(conv);
        EXPECT_LT(conv->SourceVersion, conv->TargetVersion) << "converted";
        TRef<TIniFile> doc = LoadConvertedProject(conv.Get());
        ASSERT_TRUE(doc);
        const std::string text = IniText(*doc);
        const std::filesystem::path golden = data / (name + ".golden.ini");
        // With KOV_WRITE_GOLDEN set, the golden file is replaced before it is read. The temporary
        // stream closes at the end of this statement, so the comparison below sees the whole new
        // text and then holds against what was just written.
        if (std::getenv("KOV_WRITE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << text;
        EXPECT_EQ(text, WithoutCR(ReadWhole(golden)));
        // The golden document is a current project: it passes the chain unchanged.
        auto again = New<TFileStream>(golden.u16string(), GENERIC_READ, FILE_SHARE_READ,
                                      OPEN_EXISTING);
        TRef<TKovConverter> same = RunConverterChain(again.Get(), 1204, golden.u16string(), {});
        ASSERT_TRUE(same);
        EXPECT_EQ(same->SourceVersion, same->TargetVersion);
        TRef<TIniFile> reloaded = LoadConvertedProject(same.Get());
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(IniText(*reloaded), text);
        EXPECT_EQ(reloaded->ReadInteger(u"times", u"opt_slidescount", 0), 2);
        EXPECT_EQ(reloaded->ReadInteger(u"main", u"MinorVersion", 0), 34);
    }
}

}  // namespace
}  // namespace kov::test
