// The outlines a published show carries are those of the texts the player shows: a text with
// macros is named as the same text written out with the player's answers.
#include "IniTestDoc.h"
#include "KovShowModel.h"
#include "PublishTestSupport.h"
#include "ShowVectorTexts.h"
#include "qxKovFileAccessor2.h"
#include "qxKovSlide.h"
#include "qxKovSlideUtils3.h"
#include "qxKovSource2.h"
#include "qxTextImage.h"
#include <algorithm>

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
TRef<TShowModel> ShowWithText(const fs::path& picture, const std::string& text)
{
    const std::string doc =
        "[Main]\nopt_scr_width=320\nopt_scr_height=180\n[Times]\nopt_slidescount=3\n"
        "opt_synchpos1=1000\nopt_synchpos2=2000\nopt_synchpos3=3000\n"
        "[Slide1]\n[Slide2]\nobject Container:Root\n object I:Image\n  ImageName=" +
        picture.string() + "\n end\n object T:Text\n  Text=" + text +
        "\n  FontName=DejaVu Sans\n end\nend\n[Slide3]\n";
    return ShowModelOf(IniDocFromText(doc).Get());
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

// A text is drawn from its stored picture for "1" only; any other value draws it from its font,
// so the show carries its outlines (this reader and the text object took "01" or "+1" as a
// picture while the editor and the file scan took them as text).
TEST(VectorTextNames, OnlyTextsDrawnFromTheirFontAreNamed)
{
    TTempFolder dir;
    const fs::path picture = dir.Path() / "photo.bmp";
    WriteFile(picture, GreyBmp(8, 8));
    struct Case {
        const char* Value;
        size_t Named;
    };
    for (const Case& c : {Case{"1", 0}, Case{"0", 1}, Case{"01", 1}, Case{"+1", 1},
                          Case{"yes", 1}}) {
        const std::string text = std::string("words\n  Rasterize=") + c.Value;
        EXPECT_EQ(ShowVectorTextNames(ShowWithText(picture, text).Get()).size(), c.Named)
            << c.Value;
    }
}

// The disk's files, keeping every name asked for.
class TRecordingFiles : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        Asked.push_back(name);
        return Files->OpenStream(name);
    }
    TRef<TImage> GetImage(const UnicodeString& name) override { return Files->GetImage(name); }
    bool ResolveFileName(UnicodeString& name) override { return Files->ResolveFileName(name); }
    TRef<TFileAccessor> Files = New<TFileAccessor>(New<TRealFileSource>().Get());
    std::vector<UnicodeString> Asked;
};

// A show of three slides and the custom dialog "About", which holds a picture and the texts.
std::string ShowWithDialog(const fs::path& picture, const std::vector<std::string>& texts)
{
    std::string doc =
        "[Main]\nopt_scr_width=320\nopt_scr_height=180\nopt_customdialogscount=1\n"
        "custom_dialog2=About\n[Times]\nopt_slidescount=3\nopt_synchpos1=1000\n"
        "opt_synchpos2=2000\nopt_synchpos3=3000\n[Slide1]\n[Slide2]\n[Slide3]\n"
        "[dialog_2_]\nobject Container:Root\n object I:Image\n  ImageName=" +
        picture.string() + "\n end\n";
    for (size_t i = 0; i < texts.size(); ++i)
        doc += " object T" + std::to_string(i) + ":Text\n  Text=" + texts[i] +
               "\n  FontName=DejaVu Sans\n end\n";
    return doc + "end\n";
}

// The player builds a dialog when it is opened, over whichever slide: it shows the slide
// number of no slide, the show's count and its own picture's facts. Every outline it asks for
// is carried.
TEST(VectorTextNames, DialogMacrosAreNamedAsThePlayerAsks)
{
    TTempFolder dir;
    const fs::path picture = dir.Path() / "photo.bmp";
    WriteFile(picture, GreyBmp(64, 48));
    const std::vector<std::string> macros = {
        "Slide <%SlideIndex%> of <%SlidesCount%>",
        "<%MainImg1.Width%> x <%MainImg1.Height%>",
        "<%MainImg1.FileNameExt%>",
        "plain words",
    };
    const std::vector<UnicodeString> carried =
        ShowVectorTextNames(
            ShowModelOf(IniDocFromText(ShowWithDialog(picture, macros)).Get()).Get());
    const std::vector<UnicodeString> written = ShowVectorTextNames(
        ShowModelOf(IniDocFromText(ShowWithDialog(picture, {"Slide 0 of 3", "64 x 48",
                                                            "photo.bmp", "plain words"}))
                        .Get())
            .Get());
    ASSERT_EQ(carried.size(), written.size());
    for (size_t i = 0; i < carried.size(); ++i)
        EXPECT_EQ(UnicodeToUTF8(carried[i]), UnicodeToUTF8(written[i]));

    auto files = New<TRecordingFiles>();
    TRef<TIniFile> played = IniDocFromText(ShowWithDialog(picture, macros));
    auto source = New<qxKovSource2::TKovSource>(files.Get(), played.Get());
    auto producer = New<TSlideProducer>(source.Get(), false);
    producer->SetViewSize({320, 180}, 100, 100, false);
    ASSERT_TRUE(producer->CreateDialogSlide(u"About"));
    std::vector<std::string> asked, missing;
    for (const UnicodeString& name : files->Asked)
        if (name.starts_with(VectorTextNamePrefix))
            asked.push_back(UnicodeToUTF8(name));
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_EQ(asked.size(), macros.size()) << "each text of the dialog asks for its outlines";
    for (const std::string& name : asked)
        if (std::none_of(carried.begin(), carried.end(), [&](const UnicodeString& c) {
                return UnicodeToUTF8(EscapeIniText(c).ToUnicode()) == name;
            }))
            missing.push_back(name);
    EXPECT_TRUE(missing.empty()) << "not carried: " << testing::PrintToString(missing);
}

}  // namespace
}  // namespace kov::test
