// The user's slide defaults on a slide's main object.
#include "KovMainObjectUtils.h"
#include "ProjectEditTestSupport.h"

namespace kov::test {
namespace {

// Runs the three setters on a small slide and checks where their values land. A main picture with
// a number of key points other than one must come through untouched.
TEST(MainObject, OnlyASimpleMainObjectTakesTheDefaults)
{
    struct Row {
        const char* Keys;  // the main picture's key-point blocks
        bool Changed;
        const char* Why;
    } rows[] = {
        {"  object KeyPoint1:KeyPoint\n  end\n", true, "one key point"},
        {"  object K:keypoint\n  end\n", true, "type compared without case"},
        {"  object KeyPoint1:KeyPoint\n  end\n  object KeyPoint2:KeyPoint\n  end\n", false,
         "two key points: animated by the user"},
        {"", false, "no key point"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // Back has one key point too, so its missing FitMode further down shows that having a
        // single key point does not make an object the main one.
        TRef<TIniFile> doc = IniDocFromText(
            std::string("[Main]\nopt_global_ShadowEnable=1\nopt_global_ShadowSize=20\n"
                        "opt_global_ShadowColor=10,20,30\nopt_global_ShadowAngle=\xC3\xA9t\xC3\xA9\n"
                        "[Slide1]\nobject Root:Root\n object Back:Image\n  object KeyPoint1:KeyPoint\n"
                        "  end\n end\n object Pic:Image\n  FitMode=None\n") +
            r.Keys + " end\nend\n");
        TIniObject* root = Block(doc.Get(), u"Slide1:Root");
        TIniObject* pic = Block(doc.Get(), u"Slide1:Root:Pic");
        // CountKeyPoints hands back the first key point here; the scale checks below read it.
        TIniObject* first = nullptr;
        CountKeyPoints(pic, first);
        SetMainObjectFitMode(root, 1);
        SetKeyPointScale(root, 80);
        // Copies the opt_global_Shadow options of Main to the object, under names without the
        // opt_global_ prefix.
        ApplyGlobalShadow(root, TIniFile::FindSection(doc.Get(), u"Main"));
        if (!r.Changed) {
            EXPECT_EQ(Key(pic, u"FitMode"), u"None");
            EXPECT_EQ(Key(pic, u"ShadowSize"), u"<missing>");
            // Walks the key points that are there, two or none, because the scale would be written
            // to them and not to the picture.
            for (TIniObject* k = pic->GetFirstObject(); k; k = pic->GetNextObject(k))
                EXPECT_EQ(Key(k, u"ScaleX"), u"<missing>");
            continue;
        }
        // The fit mode and shadow go to the object, the scale to its key point.
        EXPECT_EQ(Key(pic, u"FitMode"), u"Cover");
        EXPECT_EQ(Key(pic, u"ScaleX"), u"<missing>");
        EXPECT_EQ(Key(first, u"ScaleX") + u"/" + Key(first, u"ScaleY"), u"80/80");
        EXPECT_EQ(Key(first, u"FitMode"), u"<missing>");
        EXPECT_EQ(Key(pic, u"ShadowEnable"), u"1");
        EXPECT_EQ(Key(pic, u"ShadowColor"), u"10,20,30");
        // Compared as the five stored UTF-8 bytes, so the value must be carried over without a
        // change of encoding on the way.
        const TByteString angle = TIniItem::GetRawValue(TIniList::FindKey(pic, u"ShadowAngle"));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(angle.Data()), size_t(angle.Length())),
                  "\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(Key(pic, u"ShadowOpacity"), u"");  // missing option: empty value
        // The other object is not the main one.
        EXPECT_EQ(Key(Block(doc.Get(), u"Slide1:Root:Back"), u"FitMode"), u"<missing>");
        // The mode number picks the stored word: 1 gave Cover, 0 gives PlaceInto, and a second
        // call replaces the first value.
        SetMainObjectFitMode(root, 0);
        EXPECT_EQ(Key(pic, u"FitMode"), u"PlaceInto");
    }
    TIniObject* none = nullptr;
    // A null object counts as having no key points.
    EXPECT_EQ(CountKeyPoints(nullptr, none), 0);
    SetKeyPointScale(nullptr, 50);  // nothing to do
}

}  // namespace
}  // namespace kov::test
