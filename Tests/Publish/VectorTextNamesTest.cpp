// The outlines a published show carries are those of the texts the player shows: a text with
// macros is named as the same text written out with the player's answers.
#include "IniTestDoc.h"
#include "PublishTestSupport.h"
#include "ShowVectorTexts.h"

namespace kov::test {
namespace {

// A 24-bit BMP of w x h, grey.
std::string GreyBmp(int32_t w, int32_t h)
{
    const uint32_t stride = (uint32_t(w) * 3 + 3) & ~3u, size = 54 + stride * uint32_t(h);
    std::string b(size, '\x80');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
    };
    b[0] = 'B', b[1] = 'M';
    put(2, size, 4), put(6, 0, 4), put(10, 54, 4), put(14, 40, 4), put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4), put(26, 1, 2), put(28, 24, 2);
    for (size_t at = 30; at < 54; ++at)
        b[at] = 0;
    return b;
}

// A show of three slides; the second holds a picture and a text.
TRef<TIniFile> ShowWithText(const fs::path& picture, const std::string& text)
{
    const std::string doc =
        "[Main]\nopt_scr_width=320\nopt_scr_height=180\n[Times]\nopt_slidescount=3\n"
        "opt_synchpos1=1000\nopt_synchpos2=2000\nopt_synchpos3=3000\n"
        "[Slide1]\n[Slide2]\nobject Container:Root\n object I:Image\n  ImageName=" +
        picture.string() + "\n end\n object T:Text\n  Text=" + text +
        "\n  FontName=DejaVu Sans\n end\nend\n[Slide3]\n";
    return IniDocFromText(doc);
}

TEST(VectorTextNames, MacrosAreNamedWithThePlayersAnswers)
{
    TTempFolder dir;
    const fs::path picture = dir.Path() / "photo.bmp";
    WriteFile(picture, GreyBmp(64, 48));
    const std::string file = picture.string();
    struct Case {
        const char* macros;
        std::string shown;
    };
    const Case cases[] = {
        {"Slide <%SlideIndex%> of <%SlidesCount%>", "Slide 2 of 3"},
        {"<%MainImg1.Width%> x <%MainImg1.Height%>", "64 x 48"},
        {"<%MainImg1.FileNameExt%>", "photo.bmp"},
        {"plain words", "plain words"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.macros);
        const std::vector<UnicodeString> got =
            ShowVectorTextNames(ShowWithText(picture, c.macros).Get());
        const std::vector<UnicodeString> want =
            ShowVectorTextNames(ShowWithText(picture, c.shown).Get());
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(UnicodeToUTF8(got[0]), UnicodeToUTF8(want[0]));
    }
}

}  // namespace
}  // namespace kov::test
