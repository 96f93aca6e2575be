// The file of a slide's main picture.
#include "ShowTestSupport.h"
#include "qxKovSlideMainPicture.h"

namespace kov {
namespace {

// Reads small [Slide1] sections from text and checks which file GetSlideMainPicture picks from
// each. Among the numbered Image and Video objects the lowest ImageIndex decides, and an empty
// name means that no object qualified.
TEST(SlideMainPicture, LowestNumberedImageOrVideoWins)
{
    struct Case {
        const char* Section;
        const char16_t* File;
        const char* Why;
    };
    // An Image gives its file in ImageName, a Video in FileName. The skipped objects carry the
    // lower numbers on purpose: index 1 inside the KeyPoint would beat 4, and the Text's 0 would
    // beat the nested image's 2.
    const Case cases[] = {
        {"", u"", "no objects"},
        {"object a:Image\n  ImageName=/a.png\nend\n", u"", "unnumbered"},
        {"object a:Image\n  ImageIndex=x\n  ImageName=/a.png\nend\n", u"", "not a number"},
        {"object a:Image\n  ImageIndex=5\n  ImageName=/five.png\nend\n"
         "object b:Video\n  ImageIndex=3\n  FileName=/three.mp4\nend\n",
         u"/three.mp4", "a video may be the main picture"},
        {"object a:Image\n  ImageIndex=1\n  ImageName=/first.png\nend\n"
         "object b:Image\n  ImageIndex=1\n  ImageName=/last.png\nend\n",
         u"/last.png", "equal numbers: the last found"},
        {"object a:Image\n  ImageIndex=4\n  ImageName=/four.png\n"
         "  object k:KeyPoint\n    object v:Image\n      ImageIndex=1\n      ImageName=/k.png\n"
         "    end\n  end\nend\n",
         u"/four.png", "keyframe blocks are skipped"},
        {"object t:Text\n  ImageIndex=0\n  ImageName=/t.png\nend\n"
         "object f:Frame\n  object i:Image\n    ImageIndex=2\n    ImageName=/deep.png\n  end\nend\n",
         u"/deep.png", "other types do not count; nested objects do"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TRef<TIniFile> doc = test::ShowDoc(std::string("[Slide1]\n") + c.Section);
        EXPECT_EQ(GetSlideMainPicture(TIniFile::FindSection(doc.Get(), u"Slide1")), c.File);
    }
    // A null section gives the empty name too, just like a section without objects.
    EXPECT_EQ(GetSlideMainPicture(nullptr), u"");
}

}  // namespace
}  // namespace kov
