// Object props and keyframes: loading project blocks, editing keyframes and writing them back.
#include "KovDocKeyPointKeys.h"
#include "ObjectsTestSupport.h"
#include "qxKovObjectFilters.h"
#include "qxKovObjectProps.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <clocale>
#include <cstring>

namespace kov {
namespace {

using test::KeyText;
using test::Std;
using test::TLeakCheck;
using test::TSlideFixture;

// One object of every type word, each with one keyframe keying every group.
constexpr const char* kEveryType =
    "  object A:Frame\n    GUID={00000000-0000-0000-0000-000000000001}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object B:box\n    GUID={00000000-0000-0000-0000-000000000002}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object C:Splitter\n    GUID={00000000-0000-0000-0000-000000000003}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object D:Image\n    GUID={00000000-0000-0000-0000-000000000004}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object E:Image\n    GUID={00000000-0000-0000-0000-000000000005}\n    AnimEnable=1\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object F:Text\n    GUID={00000000-0000-0000-0000-000000000006}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object G:Button\n    GUID={00000000-0000-0000-0000-000000000007}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object H:VIDEO\n    GUID={00000000-0000-0000-0000-000000000008}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object I:Viewport\n    GUID={00000000-0000-0000-0000-000000000009}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object J:MaskStencil\n    GUID={00000000-0000-0000-0000-00000000000A}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object K:MaskContent\n    GUID={00000000-0000-0000-0000-00000000000B}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object L:Audio\n    GUID={00000000-0000-0000-0000-00000000000C}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object M:RichText\n    GUID={00000000-0000-0000-0000-00000000000D}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object N:Gizmo\n    GUID={00000000-0000-0000-0000-00000000000E}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n"
    "  object O:AniImage\n    GUID={00000000-0000-0000-0000-00000000000F}\n"
    "    object KeyPoint1:KeyPoint\n      grps=255\n    end\n  end\n";

// Rows stand in the order of the blocks in kEveryType, and the test pairs them by index, so a
// block added there needs a row at the same place here.
struct TypeCase {
    const char* Name;
    uint8_t Type;
    // The type's mask applied to 255. Losing only the Frame bit (128) gives 127, keeping the low
    // six bits gives 63, and audio keeps 2 + 4 = 6.
    int32_t Groups;  // of "grps" 255 after masking
    const char* Why;
};
// D and E share the word Image and differ only in AnimEnable=1, which turns the type into
// kotAniImage and so costs the object its Frame group: 255 becomes 127.
constexpr TypeCase kTypes[] = {
    {"A", kotFrame, 127, "frames have no Frame group"},
    {"B", kotBox, 127, "type words ignore case"},
    {"C", kotSplitter, 0, "splitters never key a group"},
    {"D", kotImage, 255, "images keep all eight groups"},
    {"E", kotAniImage, 127, "an Image with AnimEnable is an animated image"},
    {"F", kotText, 127, "text has no Frame group"},
    {"G", kotButton, 127, "buttons"},
    {"H", kotVideo, 255, "video keeps all groups"},
    {"I", kotViewport, 127, "viewports"},
    {"J", kotMaskStencil, 0, "masks never key a group"},
    {"K", kotMaskContent, 0, "masks never key a group"},
    {"L", kotAudio, 6, "audio keeps Pos and Scale only"},
    {"M", kotRichText, 63, "rich text keeps groups 0-5"},
    {"N", kotUnknown, 63, "an unknown word is type 0"},
    {"O", kotAniImage, 127, "the word AniImage itself"},
};

TEST(ObjectProps, EveryTypeWordLoadsWithItsKeyedGroups)
{
    // Locals are destroyed in reverse order, so declaring this before the fixture makes it outlive
    // the fixture and the whole object tree.
    TLeakCheck leaks;
    TSlideFixture f;
    f.Load(kEveryType);
    // An assertion rather than an expectation: the loop below indexes children by table row and
    // must not run when the counts differ.
    ASSERT_EQ(f.Root->ChildCount(), int32_t(std::size(kTypes)));
    EXPECT_EQ(f.Root->Type, kotUnknown) << "Root is no object type";
    for (size_t i = 0; i < std::size(kTypes); ++i) {
        const TypeCase& c = kTypes[i];
        SCOPED_TRACE(c.Why);
        TKovObjectProps* p = f.Child(int32_t(i));
        EXPECT_EQ(Std(p->Name), c.Name);
        EXPECT_EQ(p->Type, c.Type);
        EXPECT_EQ(p->Parent, f.Root.Get());
        EXPECT_EQ(p->IndexInParent, int32_t(i));
        ASSERT_EQ(p->KeyFrames.Count(), 1);
        // The blocks all say grps=255, so a difference from 255 here comes from the type mask
        // applied on loading, not from the text.
        EXPECT_EQ(p->KeyFrames.Get(0)->Groups, c.Groups);
    }
}

// A keyframe block that is already in the project still loads for these types, with no group
// keyed. What is refused is adding another keyframe or changing the loaded one.
TEST(ObjectProps, SplittersAndMasksNeverGetKeyFrames)
{
    TSlideFixture f;
    f.Load(kEveryType);
    // Positions in kEveryType of C (Splitter), J (MaskStencil) and K (MaskContent), the three rows
    // of kTypes with an empty group mask.
    for (int32_t i : {2, 9, 10}) {
        TKovObjectProps* p = f.Child(i);
        SCOPED_TRACE(Std(p->Name));
        // The whole document is compared, so a write to any block would show. The text still says
        // grps=255 although Groups is 0 in memory: masking on load does not correct the file.
        const std::string before = test::SaveIniText(f.Doc.Get());
        EXPECT_EQ(p->AddKeyFrame(100, nullptr), nullptr);
        TKovKeyFrame* kf = p->KeyFrames.Get(0);
        // On audio, SetParam keys a group that the type mask lacks. On these types it must leave
        // both Groups and the block alone.
        kf->SetParam(kpOpacity, 10);
        kf->SetGroups(255);
        EXPECT_EQ(kf->Groups, 0);
        EXPECT_EQ(p->KeyFrames.Count(), 1);
        EXPECT_EQ(test::SaveIniText(f.Doc.Get()), before) << "nothing is written";
    }
}

// Case is ignored, but a longer word (Text2) or a mere beginning (Tex) does not match Text.
// Whatever matches nothing, the empty word included, is kotUnknown.
TEST(ObjectProps, ParseObjectTypeMatchesWholeWordsOnly)
{
    EXPECT_EQ(ParseObjectType(test::Bytes("richtext")), kotRichText);
    EXPECT_EQ(ParseObjectType(test::Bytes("Text2")), kotUnknown);
    EXPECT_EQ(ParseObjectType(test::Bytes("Tex")), kotUnknown);
    EXPECT_EQ(ParseObjectType(test::Bytes("")), kotUnknown);
}

// ---- Keyframe values ----

struct KeyCase {
    // Pasted in after an indent of six spaces. An empty string leaves a blank line, which makes a
    // keyframe block without any keys.
    const char* Keys;       // lines of the keyframe block
    int32_t Param;
    float Value;            // GetParam
    const char* Why;
};
// Reading does not fail on bad text, but the fallback depends on the key's form: a bad element of
// a pair reads 0, while a bad single value reads the key's default. So Position=x,7 gives x = 0,
// and ScaleX=junk gives 100.
constexpr KeyCase kKeys[] = {
    {"Position=5", kpPosX, 5, "a single number is x"},
    {"Position=5", kpPosY, 0, "and y the default"},
    {"Position=5,7", kpPosY, 7, "a pair"},
    {"Position=,7", kpPosX, 0, "an empty element reads 0"},
    {"Position=x,7", kpPosX, 0, "an unreadable element reads 0"},
    {"Position=1,2,3", kpPosY, 2, "extra elements are kept but not read"},
    {"CenterPos=-1.5,2.25", kpCenterX, -1.5f, "the second pair"},
    {"CenterPos=-1.5,2.25", kpCenterY, 2.25f, "the second pair's y"},
    {"ZPos=12.5", kpPosZ, 12.5f, "single keys"},
    {"ScaleX=junk", kpScaleX, 100, "an unreadable single gives the default"},
    {"Zoom=1e999", kpFrameS, 3.4028235e38f, "an overflowing number saturates"},
    {"", kpScaleY, 100, "a missing key gives the default"},
    {"", kpFrameS, 100, "Frame.S default"},
    {"Opacity=40", kpOpacity, 40, "Opacity"},
    {"Bokeh=3", kpBlurBokeh, 3, "Bokeh"},
};

TEST(KeyFrame, ValuesReadAsTheFileSays)
{
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(std::string("  object P:Image\n    GUID={00000000-0000-0000-0000-000000000001}\n"
                           "    object KeyPoint1:KeyPoint\n      ") +
               c.Keys + "\n    end\n  end\n");
        // No row expects -1, so a GetParam that left its output untouched would fail the
        // comparison.
        float v = -1;
        // The blocks have no grps line, yet the result must be true even for the row without any
        // key: a missing grps counts as keyed, and the value then falls back to its default.
        EXPECT_TRUE(TKovKeyFrame::GetParam(f.Child(0)->KeyFrames.Get(0), c.Param, v));
        EXPECT_EQ(v, c.Value);
    }
}

// The result tells whether the keyframe keys the parameter's group. The output is filled in either
// case, so callers can use the value without testing the result.
TEST(KeyFrame, GetParamOfAnUnkeyedGroupOrNilGivesTheDefault)
{
    TSlideFixture f;
    // grps=1 keys just the group of Opacity. ScaleX=50 is in the block but its group is not keyed,
    // so 100 must come back and not 50.
    f.Load("  object P:Image\n    GUID={00000000-0000-0000-0000-000000000001}\n"
           "    object KeyPoint1:KeyPoint\n      grps=1\n      ScaleX=50\n    end\n  end\n");
    float v = 0;
    EXPECT_FALSE(TKovKeyFrame::GetParam(f.Child(0)->KeyFrames.Get(0), kpScaleX, v));
    EXPECT_EQ(v, 100);
    EXPECT_FALSE(TKovKeyFrame::GetParam(nullptr, kpOpacity, v));
    EXPECT_EQ(v, 100);
    // Parameters run from 0 to 16, so 17 is the first index out of range. Passing no keyframe does
    // not skip the range check.
    EXPECT_THROW(TKovKeyFrame::GetParam(nullptr, 17, v), EAssertionFailed);
}

// One SetParam call on a block that starts with Keys, and the exact text it must leave under Key.
struct WriteCase {
    const char* Keys;
    int32_t Param;
    float Value;
    const char16_t* Key;
    const char* Text;
    const char* Why;
};
// Pairs and single keys are formatted differently. The float nearest 0.1 is about 0.10000000149:
// in a pair it is written with its many digits, in a single key it is rounded to six decimals and
// loses its trailing zeros, giving 0.1. The float nearest 33.333333 is about 33.33333206, hence
// 33.333332.
constexpr WriteCase kWrites[] = {
    {"Position=5", kpPosY, 7, u"Position", "5,7", "the other element is kept as text"},
    {"", kpPosY, 7, u"Position", ",7", "a missing first element stays empty"},
    {"Position=a,b,c", kpPosX, 2, u"Position", "2,b,c", "further elements are kept"},
    {"", kpPosX, 0.1f, u"Position", "0.1000000014901161", "pairs show the single's rounding"},
    {"CenterPos=1,2", kpCenterY, -0.5f, u"CenterPos", "1,-0.5", "the centre pair"},
    {"", kpOpacity, 0.1f, u"Opacity", "0.1", "singles have 6 decimals"},
    {"", kpScaleX, 33.333333f, u"ScaleX", "33.333332", "6 decimals of the single"},
    {"", kpAngle, 90, u"Angle", "90", "no trailing point"},
    {"", kpFrameY, -0.0f, u"OffsY", "0", "negative zero"},
};

// One setter call has four effects checked here: the key's text, the group bit in Groups and in
// the grps key, the list's change count, and the value that later reads return.
TEST(KeyFrame, SetParamWritesTheExactText)
{
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(std::string("  object P:Image\n    GUID={00000000-0000-0000-0000-000000000001}\n"
                           "    object KeyPoint1:KeyPoint\n      grps=0\n      ") +
               c.Keys + "\n    end\n  end\n");
        TKovKeyFrame* kf = f.Child(0)->KeyFrames.Get(0);
        // Taken after loading, so that only the change made by SetParam is counted.
        const int32_t before = f.Child(0)->KeyFrames.ChangeCount();
        kf->SetParam(c.Param, c.Value);
        EXPECT_EQ(KeyText(kf->Node, c.Key), c.Text);
        // The block starts with grps=0, so the one bit set must come from SetParam, which keys the
        // group of the parameter it writes. Opacity is in group 0, for example, and gives 1 << 0 =
        // 1.
        EXPECT_EQ(kf->Groups, 1 << ObjectParamTable[c.Param].Group);
        EXPECT_EQ(KeyText(kf->Node, u"grps"), std::to_string(kf->Groups));
        EXPECT_GT(f.Child(0)->KeyFrames.ChangeCount(), before);
        float v = 0;
        EXPECT_TRUE(TKovKeyFrame::GetParam(kf, c.Param, v));
        // Compared as floats, so the row that sets -0.0 passes whichever sign of zero comes back.
        EXPECT_EQ(v, c.Value) << "the cache follows the setter";
    }
}

// The two setters treat the type mask differently. SetParam adds the bit of the written group even
// though audio's mask is 6 and lacks it, while SetGroups replaces the whole set by the masked
// argument.
TEST(KeyFrame, SetParamOnAudioKeysTheGroupWithoutTheTypeMask)
{
    TSlideFixture f;
    f.Load("  object S:Audio\n    GUID={00000000-0000-0000-0000-000000000001}\n"
           "    object KeyPoint1:KeyPoint\n      grps=0\n    end\n  end\n");
    TKovKeyFrame* kf = f.Child(0)->KeyFrames.Get(0);
    kf->SetParam(kpOpacity, 50);
    EXPECT_EQ(kf->Groups, 1);
    // 255 & 6 is 6. The opacity bit that SetParam had set is gone, since SetGroups does not merge
    // with the earlier value.
    kf->SetGroups(255);
    EXPECT_EQ(kf->Groups, 6) << "SetGroups masks by type";
    EXPECT_EQ(KeyText(kf->Node, u"grps"), "6");
    const int32_t count = f.Child(0)->KeyFrames.ChangeCount();
    // 134 & 6 is 6 again. The comparison is made after masking, so a request that differs only in
    // bits the type cannot have does not count as a change.
    kf->SetGroups(6 | 128);
    EXPECT_EQ(f.Child(0)->KeyFrames.ChangeCount(), count) << "same masked value: no change";
}

// Expected times are absolute milliseconds from the slide's beginning, for a slide of 5000 with an
// incoming transition of 1000 and an outgoing one of 500.
struct TimeCase {
    // May hold two lines. The second brings its own indent, because the test adds one in front of
    // the first line only.
    const char* Keys;
    double Time;
    const char* Why;
};
// The number is cut to whole milliseconds and saturated to 32 bits, then added to the point its
// origin names. With PrevEffectEnd and 100 that is 1000 + 100 = 1100, with SlideEnd and -500 it is
// 5000 - 500 = 4500.
constexpr TimeCase kTimeCases[] = {
    {"Time=1500.9", 1500, "the fraction is ignored"},
    {"Time=-250", -250, "negative offsets"},
    {"Time=abc", 0, "unreadable reads 0"},
    {"Time=99999999999", 2147483647, "beyond 32 bits saturates"},
    {"Time=-99999999999", -2147483648.0, "and below"},
    {"Origin=PrevEffectEnd\n      Time=100", 1100, "after the incoming transition (1000)"},
    {"Origin=nexteffectbegin\n      Time=0", 4500, "origins ignore case: 5000 - 500"},
    {"Origin=SlideEnd\n      Time=-500", 4500, "from the slide end"},
    {"Origin=Somewhere\n      Time=7", 7, "an unknown origin is the slide begin"},
};

TEST(KeyFrame, TimesReadFromOriginAndWholeMilliseconds)
{
    for (const TimeCase& c : kTimeCases) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(std::string("  object P:Image\n    GUID={00000000-0000-0000-0000-000000000001}\n"
                           "    object KeyPoint1:KeyPoint\n      ") +
               c.Keys + "\n    end\n  end\n");
        EXPECT_EQ(f.Child(0)->KeyFrames.Get(0)->Time, c.Time);
    }
}

// The object model names each number of a keyframe by the document's key and takes the key's
// default: what it reads and writes, the publisher, the templates and the editors read alike.
TEST(KeyFrame, EveryNumberIsReadAndWrittenUnderItsDocumentKey)
{
    // Either Key or Pair is set in a row, not both. The test branches on Key and takes its absence
    // to mean a pair.
    struct TCase {
        int32_t Param;
        const TDocFloatKey* Key;  // nil: a member of a pair
        const TDocTextKey* Pair;
        // Element within the pair, 0 for the first and 1 for the second. Rows with a Key of their
        // own leave it at 0.
        int32_t Member;
    };
    const TCase cases[] = {
        {kpOpacity, &DocKey::KeyOpacity, nullptr, 0},
        {kpPosX, nullptr, &DocKey::KeyPosition, 0},
        {kpPosY, nullptr, &DocKey::KeyPosition, 1},
        {kpPosZ, &DocKey::KeyDepth, nullptr, 0},
        {kpScaleX, &DocKey::KeyScaleX, nullptr, 0},
        {kpScaleY, &DocKey::KeyScaleY, nullptr, 0},
        {kpAngle, &DocKey::KeyAngle, nullptr, 0},
        {kpAngleX, &DocKey::KeyAngleX, nullptr, 0},
        {kpAngleY, &DocKey::KeyAngleY, nullptr, 0},
        {kpCenterX, nullptr, &DocKey::KeyCenter, 0},
        {kpCenterY, nullptr, &DocKey::KeyCenter, 1},
        {kpBlur, &DocKey::KeyBlur, nullptr, 0},
        {kpBlurDir, &DocKey::KeyBlurDirection, nullptr, 0},
        {kpBlurBokeh, &DocKey::KeyBokeh, nullptr, 0},
        {kpFrameS, &DocKey::KeyZoom, nullptr, 0},
        {kpFrameX, &DocKey::KeyFrameOffsetX, nullptr, 0},
        {kpFrameY, &DocKey::KeyFrameOffsetY, nullptr, 0},
    };
    // A new parameter makes this fail until it gets a row, so none can be added without stating
    // its document key.
    ASSERT_EQ(std::size(cases), size_t(kObjectParamCount));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Param);
        const char16_t* name = c.Key ? c.Key->Name : c.Pair->Name;
        // 12.25 has an exact binary form, so the value read as float and the one read through the
        // document key can be compared without a tolerance. For a pair the other element is 0,
        // which would expose swapped elements.
        const char* value = c.Key ? "=12.25" : c.Member ? "=0,12.25" : "=12.25,0";
        const std::string stored = UnicodeToUTF8(name) + value;
        // Two rounds for each parameter: first without the key, where the default must appear,
        // then with the key stored.
        for (const std::string& keys : {std::string(), stored}) {
            TSlideFixture f;
            f.Load("  object P:Image\n    GUID={P}\n    object KeyPoint1:KeyPoint\n      " +
                   keys + "\n    end\n  end\n");
            TKovKeyFrame* kf = f.Child(0)->KeyFrames.Get(0);
            // The default is taken from the key's own definition, so the object model and the
            // document key cannot drift apart unnoticed. Elements of a pair default to 0.
            const float def = c.Key ? float(c.Key->Default) : 0.0f;
            EXPECT_EQ(kf->StoredParam(c.Param), keys.empty() ? def : 12.25f) << keys;
            if (c.Key) {
                EXPECT_EQ(ReadDoc(kf->Node, *c.Key), keys.empty() ? def : 12.25);
            }
        }
        // A fresh document for the write direction, with grps=0 so that the bit checked at the end
        // can only come from SetParam.
        TSlideFixture f;
        f.Load("  object P:Image\n    GUID={P}\n    object KeyPoint1:KeyPoint\n      grps=0\n"
               "    end\n  end\n");
        TKovKeyFrame* kf = f.Child(0)->KeyFrames.Get(0);
        kf->SetParam(c.Param, 3.5f);
        if (c.Key) {
            EXPECT_EQ(ReadDoc(kf->Node, *c.Key), 3.5);
        } else {
            // Writing the second element leaves the missing first one empty, hence the leading
            // comma. Writing the first alone adds no comma.
            EXPECT_EQ(ReadDoc(kf->Node, *c.Pair), c.Member ? u",3.5" : u"3.5");
        }
        EXPECT_EQ(ReadDoc(kf->Node, DocKey::KeyGroups), 1 << ObjectParamTable[c.Param].Group);
    }
}

// ---- GUIDs and reloading ----

TEST(ObjectProps, AMissingOrEmptyGUIDIsMadeAndWritten)
{
    // A has no GUID key at all and B an empty one. Both must be treated alike, as props are
    // matched by GUID on reload.
    TSlideFixture f;
    f.Load("  object A:Box\n  end\n  object B:Box\n    GUID=\n  end\n");
    for (int32_t i = 0; i < 2; ++i) {
        const std::string guid = Std(f.Child(i)->GUID);
        // 32 hex digits, 4 dashes and 2 braces make 38 characters. Asserted because the loop below
        // indexes up to 36.
        ASSERT_EQ(guid.size(), 38u);
        EXPECT_EQ(guid.front(), '{');
        EXPECT_EQ(guid.back(), '}');
        for (size_t k = 1; k < 37; ++k) {
            // With the opening brace at 0, digit runs of 8, 4, 4, 4 and 12 put the dashes at 9,
            // 14, 19 and 24.
            if (k == 9 || k == 14 || k == 19 || k == 24)
                EXPECT_EQ(guid[k], '-');
            else
                EXPECT_TRUE(std::isxdigit(uint8_t(guid[k])) && !std::islower(uint8_t(guid[k])));
        }
        // Loading changes the document here: the new GUID goes into the block at once, so that a
        // later load finds the same one.
        EXPECT_EQ(KeyText(f.ChildBlock(i), u"GUID"), guid);
    }
    EXPECT_NE(Std(f.Child(0)->GUID), Std(f.Child(1)->GUID));
}

// Shared by the reload and the lookup tests: B has two keyframes, and C has a nested object for
// checks that must reach below the first level.
constexpr const char* kThree =
    "  object A:Box\n    GUID={A}\n  end\n"
    "  object B:Text\n    GUID={B}\n"
    "    object KeyPoint1:KeyPoint\n      Time=0\n    end\n"
    "    object KeyPoint2:KeyPoint\n      Time=100\n    end\n  end\n"
    "  object C:Image\n    GUID={C}\n    object Inner:Box\n      GUID={I}\n    end\n  end\n";

TEST(ObjectProps, ReloadKeepsPropsByGUIDAndKeyFramesByPosition)
{
    TLeakCheck leaks;
    TSlideFixture f;
    f.Load(kThree);
    // These pointers stand for identity. The test is about getting the very same objects back
    // after a reload, not equal copies.
    TKovObjectProps* a = f.Child(0);
    TKovObjectProps* b = f.Child(1);
    TKovObjectProps* c = f.Child(2);
    TKovObjectProps* inner = c->Children.at(0);
    TKovKeyFrame* k0 = b->KeyFrames.Get(0);
    TKovKeyFrame* k1 = b->KeyFrames.Get(1);
    // The document is edited behind the props' back, as another editor would do. Nothing in the
    // props tree changes until LoadFromNode runs again.
    TIniObject* root = test::RootBlock(f.Doc.Get());
    // Reorder: C, A, new D, B.
    root->Insert(0, c->Node);
    // Created after the blocks then in root, which are C, A and B. Moving B to the end afterwards
    // gives C, A, D, B.
    TIniObject* d = TIniObject::Create(root, u"D", u"Box");
    TIniItem::SetValue(TIniList::ForceKey(d, u"GUID"), u"{D}");
    root->Insert(root->Count(), b->Node);
    // Matching by GUID lets C, A and B keep their props although all three stand at other
    // positions. Only D, whose GUID was not there before, gets a new one.
    f.Root->LoadFromNode(root, f.Times);
    ASSERT_EQ(f.Root->ChildCount(), 4);
    EXPECT_EQ(f.Child(0), c);
    EXPECT_EQ(f.Child(1), a);
    EXPECT_EQ(Std(f.Child(2)->GUID), "{D}");
    EXPECT_EQ(f.Child(3), b);
    EXPECT_EQ(c->Children.at(0), inner) << "the subtree is kept too";
    // Position and parent are set again for reused children too, since a reused props may come
    // from another index: C moved from 2 to 0.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Child(i)->IndexInParent, i);
        EXPECT_EQ(f.Child(i)->Parent, f.Root.Get());
    }
    ASSERT_EQ(b->KeyFrames.Count(), 2);
    EXPECT_EQ(b->KeyFrames.Get(0), k0) << "keyframe objects are kept by position";
    EXPECT_EQ(b->KeyFrames.Get(1), k1);
    // A block removed: its props goes.
    Free(a->Node);
    // This drops the props whose block was freed, so a must not be used from here on. The check
    // that follows looks it up by GUID instead.
    f.Root->LoadFromNode(root, f.Times);
    EXPECT_EQ(f.Root->ChildCount(), 3);
    EXPECT_EQ(f.Root->FindChild(test::Bytes("{A}")), nullptr);
}

// Three blocks share {X}. A lookup gives the first of them, yet a reload must not merge them: each
// block gets a props of its own, and the ones already there stay in place.
TEST(ObjectProps, DuplicateGUIDsMatchTheFirst)
{
    TSlideFixture f;
    f.Load("  object A:Box\n    GUID={X}\n  end\n  object B:Box\n    GUID={X}\n  end\n"
           "  object C:Box\n    GUID={Y}\n  end\n  object D:Box\n    GUID={Z}\n  end\n"
           "  object E:Box\n    GUID={X}\n  end\n");
    ASSERT_EQ(f.Root->ChildCount(), 5);
    EXPECT_EQ(f.Root->FindChild(test::Bytes("{X}")), f.Child(0)) << "the hashed lookup too";
    EXPECT_EQ(f.Root->FindChild(test::Bytes("{Z}")), f.Child(3));
    TKovObjectProps* first = f.Child(0);
    TKovObjectProps* second = f.Child(1);
    f.Root->LoadFromNode(test::RootBlock(f.Doc.Get()), f.Times);
    EXPECT_EQ(f.Child(0), first);
    EXPECT_EQ(f.Child(1), second);
}

// FindInTree searches all levels below the given props for a GUID. FindSameInTree takes a props of
// one tree and finds its counterpart in another tree loaded from the same text.
TEST(ObjectProps, FindInTreeAndFindSameInTree)
{
    TSlideFixture one;
    one.Load(kThree);
    TSlideFixture two;
    two.Load(kThree);
    TKovObjectProps* inner = one.Child(2)->Children.at(0);
    EXPECT_EQ(one.Root->FindInTree(test::Bytes("{I}")), inner);
    EXPECT_EQ(one.Root->FindInTree(test::Bytes("{Q}")), nullptr);
    EXPECT_EQ(TKovObjectProps::FindSameInTree(two.Root.Get(), inner), two.Child(2)->Children.at(0));
    // The roots correspond to each other as roots: the Container block has no GUID that could be
    // matched.
    EXPECT_EQ(TKovObjectProps::FindSameInTree(two.Root.Get(), one.Root.Get()), two.Root.Get());
    EXPECT_EQ(TKovObjectProps::FindSameInTree(nullptr, inner), nullptr);
}

// ---- Adding, sorting, saving ----

TEST(ObjectProps, AddKeyFrameWithoutTemplateKeysNothingButWritesEveryValue)
{
    // The nested Child shows where the new block goes: keyframes are placed ahead of child
    // objects.
    TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n    object Child:Box\n      GUID={Q}\n    end\n"
           "  end\n");
    TKovObjectProps* p = f.Child(0);
    TKovKeyFrame* kf = p->AddKeyFrame(1234.5, nullptr);
    ASSERT_NE(kf, nullptr);
    EXPECT_EQ(kf->Groups, 0);
    // Every parameter is written although grps is 0, so the block holds a full set of values for
    // groups that get keyed later. Origin and Time come last, as they are written once the
    // keyframe has its place.
    EXPECT_EQ(test::SaveIniText(f.Doc.Get()),
              "[Slide]\nobject Container:Root\n  object P:Image\n    GUID={P}\n"
              "    object KeyPoint1:KeyPoint\n      Opacity=100\n      grps=0\n"
              "      Position=0,0\n      ZPos=0\n      ScaleX=100\n      ScaleY=100\n"
              "      Angle=0\n      AngleX=0\n      AngleY=0\n      CenterPos=0,0\n"
              "      Blur=0\n      BlurDir=0\n      Bokeh=0\n      Zoom=100\n      OffsX=0\n"
              "      OffsY=0\n      Origin=SlideBegin\n      Time=1234\n    end\n"
              "    object Child:Box\n      GUID={Q}\n    end\n  end\nend\n")
        << "before the first child object; 1234.5 rounds to even";
}

TEST(ObjectProps, AddKeyFrameTakesTheTemplatesKeyedGroups)
{
    TSlideFixture f;
    // ScaleX=70 is stored in the first keyframe but its group is not keyed, which separates the
    // template's stored value from the one in effect.
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      grps=1\n      Opacity=30\n      ScaleX=70\n"
           "      Time=0\n    end\n"
           "    object KeyPoint2:KeyPoint\n      grps=1\n      Opacity=60\n      Time=2000\n"
           "    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    // Must run before AddKeyFrame, which takes the values of unkeyed groups from Values. 1000 lies
    // halfway between the keyframes at 0 and 2000, so Opacity is halfway from 30 to 60, that is
    // 45.
    p->CalcAtTime(1000, false);
    EXPECT_FLOAT_EQ(p->Values[kpOpacity], 45);
    TKovKeyFrame* templ = p->KeyFrames.Get(0);
    // Opacity becomes 30, as the template keys it, not the current 45. ScaleX becomes the current
    // 100, not the template's unkeyed 70.
    TKovKeyFrame* kf = p->AddKeyFrame(1000, templ);
    ASSERT_EQ(p->KeyFrames.Count(), 3);
    EXPECT_EQ(kf->Index, 1) << "sorted between the two";
    EXPECT_EQ(kf->Groups, 1);
    EXPECT_EQ(KeyText(kf->Node, u"Opacity"), "30") << "keyed group: the template's value";
    EXPECT_EQ(KeyText(kf->Node, u"ScaleX"), "100") << "unkeyed: the current value";
    EXPECT_EQ(Std(kf->Node->Name()), "KeyPoint2");
    // Index and name are not enough: the block itself must stand between the other two in the
    // document, since keyframes are loaded from the blocks in order.
    TIniObject* block = p->Node;
    EXPECT_EQ(Std(block->GetFirstObject()->Name()), "KeyPoint1");
    EXPECT_EQ(Std(block->GetNextObject(block->GetFirstObject())->Name()), "KeyPoint2");
    EXPECT_EQ(block->GetNextObject(block->GetFirstObject()), kf->Node);
    EXPECT_EQ(KeyText(kf->Node, u"Origin"), "PrevEffectEnd") << "1000 ends the transition in";
    EXPECT_EQ(KeyText(kf->Node, u"Time"), "0");
    // Adding a keyframe saves the others' times too. This block had no Origin line before and has
    // one now.
    EXPECT_EQ(KeyText(p->KeyFrames.Get(2)->Node, u"Origin"), "SlideBegin");
    EXPECT_EQ(KeyText(p->KeyFrames.Get(2)->Node, u"Time"), "2000");
}

TEST(ObjectProps, SortingIsStableAndRenumbersTheBlocks)
{
    TSlideFixture f;
    // Loaded in the order 300, 100, 100. Opacity=5 marks the third block and x=1 is a plain key
    // between blocks, so both can be followed through the reordering.
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      Time=300\n    end\n"
           "    x=1\n"
           "    object KeyPoint2:KeyPoint\n      Time=100\n    end\n"
           "    object KeyPoint3:KeyPoint\n      Time=100\n      Opacity=5\n    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    ASSERT_EQ(p->KeyFrames.Count(), 3);
    TIniObject* second = p->KeyFrames.Get(0)->Node;
    EXPECT_EQ(Std(second->Name()), "KeyPoint2") << "equal times keep their order";
    EXPECT_EQ(Std(p->KeyFrames.Get(1)->Node->Name()), "KeyPoint3");
    // Loading sorts only the list. The blocks keep their old order and names until SaveTimes, and
    // this flag remembers that they are out of step.
    EXPECT_TRUE(p->KeyFrames.Reordered());
    p->SaveTimes(false, false);
    EXPECT_FALSE(p->KeyFrames.Reordered());
    const std::string text = test::SaveIniText(f.Doc.Get());
    // The blocks are moved and renumbered to follow the list. x=1 stays in the object but ends up
    // behind the three keyframe blocks.
    EXPECT_NE(text.find("    object KeyPoint1:KeyPoint\n      Time=100\n      Origin=SlideBegin\n"
                        "    end\n    object KeyPoint2:KeyPoint\n      Time=100\n      Opacity=5\n"
                        "      Origin=SlideBegin\n    end\n    object KeyPoint3:KeyPoint\n"
                        "      Time=300\n      Origin=SlideBegin\n    end\n    x=1\n"),
              std::string::npos)
        << text;
    for (int32_t j = 0; j < 3; ++j)
        EXPECT_EQ(p->KeyFrames.Get(j)->Index, j);
}

// A time given to the keyframe, and the Origin and Time texts that SaveTime must write for it.
struct SaveCase {
    double Time;
    const char* Origin;
    const char* Text;
    const char* Why;
};
// A time within 1e-4 of a transition edge or the slide's end is saved as offset 0 from that point,
// so it follows when the slide's times change. Other times count from SlideBegin, rounded to whole
// milliseconds with halves going to the even neighbour: 2500.5 gives 2500 and 2501.5 gives 2502.
constexpr SaveCase kSaves[] = {
    {1000, "PrevEffectEnd", "0", "the incoming transition's end"},
    {1000.00005, "PrevEffectEnd", "0", "within 1e-4"},
    {4500, "NextEffectBegin", "0", "the outgoing transition's start"},
    {5000, "SlideEnd", "0", "the slide end"},
    {2500.5, "SlideBegin", "2500", "halves round to even"},
    {2501.5, "SlideBegin", "2502", "halves round to even, up"},
    {-20, "SlideBegin", "-20", "before the slide"},
    {1e12, "SlideBegin", "2147483647", "saturated to 32 bits"},
};

TEST(KeyFrame, SaveTimePicksTheOriginAndRoundsHalvesToEven)
{
    for (const SaveCase& c : kSaves) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load("  object P:Image\n    GUID={P}\n    object KeyPoint1:KeyPoint\n    end\n  end\n");
        TKovKeyFrame* kf = f.Child(0)->KeyFrames.Get(0);
        // SetTime changes the time in memory, and the SaveTime call after it is what writes both
        // keys.
        kf->SetTime(c.Time);
        kf->SaveTime();
        EXPECT_EQ(KeyText(kf->Node, u"Origin"), c.Origin);
        EXPECT_EQ(KeyText(kf->Node, u"Time"), c.Text);
    }
}

TEST(KeyFrame, AKeyFrameAtZeroWithoutIncomingTransitionIsSavedFromItsEnd)
{
    TSlideFixture f;
    // With no incoming transition, its end and the slide's beginning are both 0. The transition's
    // end is preferred, so the keyframe moves along if a transition is added later.
    f.Times = {5000, 0, 0};
    f.Load("  object P:Image\n    GUID={P}\n    object KeyPoint1:KeyPoint\n    end\n  end\n");
    f.Child(0)->SaveTimes(false, false);
    EXPECT_EQ(KeyText(f.Child(0)->KeyFrames.Get(0)->Node, u"Origin"), "PrevEffectEnd");
}

TEST(ObjectProps, RescaleTimesScalesRoundsAndFixesOrigins)
{
    TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      Origin=PrevEffectEnd\n      Time=0\n    end\n"
           "    object KeyPoint2:KeyPoint\n      Time=1251\n    end\n"
           "    object Q:Box\n      GUID={Q}\n"
           "      object KeyPoint1:KeyPoint\n        Time=10\n      end\n    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    // Loading may leave the list marked as changed. Clearing the mark first makes the check after
    // RescaleTimes meaningful.
    p->KeyFrames.MarkChanged(false);
    p->RescaleTimes({10000, 2000, 1000}, 2, false);
    EXPECT_FALSE(p->KeyFrames.IsChanged()) << "the changed state is left as it was";
    // The first keyframe stood at the end of the old incoming transition, 1000, and 1000 * 2 is
    // 2000. The second goes from 1251 to 2502.
    EXPECT_EQ(p->KeyFrames.Get(0)->Time, 2000);
    EXPECT_EQ(p->KeyFrames.Get(1)->Time, 2502);
    EXPECT_EQ(p->Children.at(0)->KeyFrames.Get(0)->Time, 20) << "children too";
    // With true as first argument the origin is SlideBegin throughout. Otherwise 2000, the end of
    // the new incoming transition, would be saved as PrevEffectEnd with offset 0.
    p->SaveTimes(true, false);
    EXPECT_EQ(KeyText(p->KeyFrames.Get(0)->Node, u"Origin"), "SlideBegin") << "fixed origins";
    EXPECT_EQ(KeyText(p->KeyFrames.Get(0)->Node, u"Time"), "2000");
    p->RescaleTimes({10000, 2000, 1000}, 0, true);
    EXPECT_EQ(p->TimeScale, 1) << "scale 0 behaves as 1";
    EXPECT_EQ(p->KeyFrames.Get(1)->Time, 2502);
    // The factor now works from the saved 2502 and not from the 1251 first loaded: 2502 * 0.5 =
    // 1251.
    p->RescaleTimes({10000, 2000, 1000}, 0.5, true);
    EXPECT_EQ(p->KeyFrames.Get(1)->Time, 1251);
}

// The two delta times trim the visible range, the first from the slide's beginning and the second
// from its end. While a scale is in force, the getters return scaled values and the block still
// holds the unscaled ones.
TEST(ObjectProps, DeltaTimesScaleAndWriteBack)
{
    TSlideFixture f;
    f.Load("  object P:Box\n    GUID={P}\n    DeltaTime1=100\n    DeltaTime2=250.5\n  end\n");
    TKovObjectProps* p = f.Child(0);
    int32_t start = 0, end = 0;
    EXPECT_TRUE(p->GetVisibleRange(start, end));
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 5000 - 250) << "250.5 rounds to even";
    p->RescaleTimes(f.Times, 2, true);
    EXPECT_EQ(p->GetDeltaTime(0), 200);
    // Compared with the scaled value, 100 * 2 = 200, so this is no change and the stored 100 is
    // left alone.
    p->SetDeltaTime(0, 200);
    EXPECT_EQ(KeyText(p->Node, u"DeltaTime1"), "100") << "unchanged within 1e-4";
    // With true as second argument the scaled delta times go into the block and TimeScale returns
    // to 1. Without that reset they would be scaled again on the next read.
    p->SaveTimes(false, true);
    EXPECT_EQ(p->TimeScale, 1);
    EXPECT_EQ(KeyText(p->Node, u"DeltaTime1"), "200");
    // 250.5 * 2 = 501: the scale applies to the stored fraction, not to the 250 that the visible
    // range rounds it to.
    EXPECT_EQ(KeyText(p->Node, u"DeltaTime2"), "501");
}

TEST(ObjectProps, TreeNodeSelectionAndSelFrames)
{
    TSlideFixture f;
    f.Load("  object P:Box\n    GUID={P}\n  end\n");
    TKovObjectProps* p = f.Child(0);
    // Without a TreeNode key the flags are 1. Bit 2 marks the selection, so a selected object has
    // 1 | 2 = 3.
    EXPECT_EQ(p->TreeNode, 1);
    EXPECT_TRUE(p->SetTreeNodeFlag(2, true));
    // The result tells whether the flags changed, so setting a bit that is already set returns
    // false.
    EXPECT_FALSE(p->SetTreeNodeFlag(2, true));
    EXPECT_TRUE(p->IsSelected());
    EXPECT_EQ(KeyText(p->Node, u"TreeNode"), "3");
    p->SetSelFrames(u"1,2");
    UnicodeString sel;
    EXPECT_TRUE(p->GetSelFrames(sel));
    EXPECT_EQ(sel, u"1,2");
    p->SetSelected(false);
    EXPECT_FALSE(p->GetSelFrames(sel)) << "clearing the selection drops the frames";
    // Deselecting takes the flags from 3 back to the default 1, and the key is then removed
    // instead of being written as 1.
    EXPECT_EQ(TIniList::FindKey(p->Node, u"TreeNode"), nullptr) << "1 is not written";
}

TEST(ObjectProps, TextTransformAndAspect)
{
    TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n    EnableAspect=1\n    Aspect=2\n  end\n");
    TKovObjectProps* p = f.Child(0);
    EXPECT_FALSE(p->HasTextTransform());
    EXPECT_TRUE(p->SetTextTransform(true, u"a=1", 1500.5));
    UnicodeString params;
    int64_t base = 0;
    p->GetTextTransform(params, base);
    EXPECT_EQ(params, u"a=1");
    // The time was given as 1500.5 and comes back as a whole number.
    EXPECT_EQ(base, 1500);
    // The picture's own aspect is 400 / 300, about 1.33. The frame keeps the full width at 0.01, a
    // hundredth per percent, and its height factor grows to 300 * 2 / 400 * 0.01 = 0.015.
    p->ApplyAspect(400, 300);  // 2 > 4/3: the frame is wider than the picture
    EXPECT_FLOAT_EQ(p->FrameFactorX, 0.01f);
    EXPECT_FLOAT_EQ(p->FrameFactorY, 300 * (2.0 / 400) * 0.01);
    // Here the picture is the wider one with 800 / 200 = 4, so the height keeps 0.01 and the width
    // factor becomes 800 / 400 * 0.01 = 0.02.
    p->ApplyAspect(800, 200);  // 2 < 4
    EXPECT_FLOAT_EQ(p->FrameFactorX, 800 / (200 * 2.0) * 0.01);
    EXPECT_FLOAT_EQ(p->FrameFactorY, 0.01f);
    // A props that was not loaded has no block to write to, so the setter must report false.
    auto unbound = New<TKovObjectProps>();
    EXPECT_FALSE(unbound->SetTextTransform(true, u"", 0));
}

TEST(KeyFrame, FreeingAKeyFrameTakesItOutOfItsList)
{
    TLeakCheck leaks;
    TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      Time=0\n    end\n"
           "    object KeyPoint2:KeyPoint\n      Time=10\n    end\n"
           "    object KeyPoint3:KeyPoint\n      Time=20\n    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    TKovKeyFrame* last = p->KeyFrames.Get(2);
    // While other keyframes remain, the editor gets the block it may remove. For the last
    // remaining one the answer is nil.
    EXPECT_EQ(p->KeyFrames.Get(1)->RemovableNode(), p->KeyFrames.Get(1)->Node);
    // Freeing the keyframe is enough: it leaves its list by itself, and those behind it move up
    // and get a new Index.
    Free(p->KeyFrames.Get(1));
    ASSERT_EQ(p->KeyFrames.Count(), 2);
    EXPECT_EQ(p->KeyFrames.Get(1), last);
    EXPECT_EQ(last->Index, 1);
    Free(p->KeyFrames.Get(0));
    EXPECT_EQ(p->KeyFrames.Get(0)->RemovableNode(), nullptr) << "the last one stays";
    // A segment needs two keyframes, so falling to one must also clear the counter.
    EXPECT_EQ(p->SegmentCounter, 0) << "one keyframe left: segments reset";
}

TEST(ObjectProps, LoadAndSaveWithoutEditIsByteIdentical)
{
    // Collects text that a careless rewrite would alter: a comment, a fractional Time, a number
    // that reads nan, long decimals, a filter revision, an unknown nested block, a splitter with a
    // keyframe and a second section. Each object has a GUID, as a missing one would be generated
    // and written.
    const std::string text =
        "; a slide\n[Slide]\nobject Container:Root\n"
        "  object P:Image\n    GUID={11111111-2222-3333-4444-555555555555}\n"
        "    TreeNode=3\n    DeltaTime1=12.5\n    AnimEnable=0\n"
        "    object KeyPoint1:KeyPoint\n      grps=255\n      Origin=PrevEffectEnd\n"
        "      Time=0\n      Position=0.1000000014901161,-3\n      Opacity=50\n"
        "      object Levels:Filter\n        id={F}\n        $rev=3\n        Min=10\n      end\n"
        "      object HSL:Filter\n        id={G}\n        Hue=90\n      end\n"
        "      object Whatever:Thing\n      end\n    end\n"
        "    object KeyPoint2:KeyPoint\n      grps=1\n      Time=2500.75\n      Opacity=nan\n"
        "    end\n"
        "    object T:Text\n      GUID={T}\n    end\n  end\n"
        "  object S:Splitter\n    GUID={S}\n    object KeyPoint1:KeyPoint\n    end\n  end\n"
        "end\n\n[Other]\nk=v\n";
    auto doc = test::LoadIniText(text);
    auto props = New<TKovObjectProps>();
    props->LoadFromNode(test::RootBlock(doc.Get()), {5000, 1000, 500});
    // Calculating values is a read-only use of the document and must not write either.
    props->CalcAtTime(1200, true);
    EXPECT_EQ(test::SaveIniText(doc.Get()), text);
    // Shows that the filters were really loaded, so the unchanged text is not the result of
    // skipping them.
    EXPECT_NE(props->Children.at(0)->KeyFrames.Get(0)->Filters, nullptr);
}

TEST(KeyFrame, FiltersChainInBlockOrderAndAreKeptWhenUnchanged)
{
    TLeakCheck leaks;
    TSlideFixture f;
    // Unknown sits between two known kinds, so the chain must close over the gap: F3, then F1.
    f.Load("  object P:Image\n    GUID={P}\n    object KeyPoint1:KeyPoint\n"
           "      object Levels:Filter\n        id={F1}\n      end\n"
           "      object Unknown:Filter\n        id={F2}\n      end\n"
           "      object Invert:Filter\n        id={F3}\n      end\n    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    TKovKeyFrame* kf = p->KeyFrames.Get(0);
    ASSERT_NE(kf->Filters, nullptr);
    // Asserted because the lines below follow this pointer.
    ASSERT_NE(kf->Filters->Next, nullptr);
    EXPECT_EQ(kf->Filters->Next->Next, nullptr) << "an unknown kind yields no filter";
    EXPECT_EQ(Std(kf->Filters->Id), "{F3}") << "the chain's first member is the last block";
    EXPECT_EQ(Std(kf->Filters->Next->Id), "{F1}");
    EXPECT_TRUE(kf->GroupHasModifiers(kgColor));
    TObjectFilter* levels = kf->Filters->Next;
    TObjectFilter* invert = kf->Filters;
    invert->BumpRevision();  // written to its block: still the same id and revision
    // Changes the id in the block only, leaving the loaded filter with the old one. The reload
    // must notice the difference.
    TIniItem::SetValue(TIniList::FindKey(levels->Node, u"id"), u"{F9}");
    // Reloads this object from its own block. The keyframe is kept by position, so kf stays valid
    // while its filter chain is compared anew.
    p->LoadFromNode(p->Node, f.Times);
    EXPECT_EQ(kf->Filters, invert) << "same id and revision: kept";
    EXPECT_NE(kf->Filters->Next, levels) << "another id: made again";
    EXPECT_EQ(Std(kf->Filters->Next->Id), "{F9}");
}

}  // namespace
}  // namespace kov

namespace kov {
namespace {

TEST(ObjectProps, KeyFrameSpanAndRange)
{
    test::TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      Time=100\n    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    double first = 0, span = 0;
    // A single keyframe has no successor, so its span reaches to the slide's end: 5000 - 100 =
    // 4900.
    p->GetKeyFrameSpan(first, span);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(span, 4900) << "one keyframe: up to the slide's end";
    p->KeyFrames.Get(0)->SetTime(100.75);
    p->AddKeyFrame(2000.25, nullptr);
    // Sets the exact fraction on the second keyframe, as the span below is expected without
    // rounding: 2000.25 - 100.75 = 1899.5.
    p->KeyFrames.Get(1)->SetTime(2000.25);
    p->GetKeyFrameSpan(first, span);
    EXPECT_EQ(span, 2000.25 - 100.75);
    int32_t a = 0, b = 0;
    // The range is in whole milliseconds and rounds outwards, down at the start and up at the end,
    // so both keyframes lie within it.
    EXPECT_TRUE(p->GetKeyFrameRange(a, b));
    EXPECT_EQ(a, 100) << "truncated";
    EXPECT_EQ(b, 2001) << "rounded up";
    // Without keyframes there is no range to report, and the span starts at 0.
    auto empty = New<TKovObjectProps>();
    EXPECT_FALSE(empty->GetKeyFrameRange(a, b));
    empty->GetKeyFrameSpan(first, span);
    EXPECT_EQ(first, 0);
}

TEST(ObjectProps, RenameKeyPointsCountsOnlyTheBlocksStillThere)
{
    test::TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      Time=0\n    end\n"
           "    object KeyPoint2:KeyPoint\n      Time=10\n    end\n"
           "    object KeyPoint3:KeyPoint\n      Time=20\n    end\n  end\n");
    TKovObjectProps* p = f.Child(0);
    TIniObject* third = p->KeyFrames.Get(2)->Node;
    // The editor took the block out first (it keeps it, for undo).
    TIniObject* removed = p->KeyFrames.Get(1)->Node;
    // Only the block leaves the document. The keyframe is still in the list, which is the state
    // that RenameKeyPoints has to cope with.
    ASSERT_TRUE(removed->Detach());
    // A detached block no longer has a parent to free it, so the reference takes over ownership
    // and releases it at the end of the test.
    auto kept = TRef<TIniObject>::Adopt(removed);
    p->RenameKeyPoints();
    // The numbering skips the detached block instead of leaving a gap: the first stays KeyPoint1
    // and the third becomes KeyPoint2.
    EXPECT_EQ(test::Std(third->Name()), "KeyPoint2");
}

TEST(ObjectProps, ChildListOperations)
{
    TLeakCheck leaks;
    auto parent = New<TKovObjectProps>();
    TKovObjectProps* kids[3];
    for (int32_t i = 0; i < 3; ++i) {
        kids[i] = new TKovObjectProps;
        // Made with plain new and not New, so this step has to be called by hand before the object
        // is used.
        AfterConstruction(kids[i]);
        // AddChild returns the new child's position, and the parent owns the child from here on.
        EXPECT_EQ(parent->AddChild(kids[i]), i);
    }
    EXPECT_EQ(parent->IndexOfChild(kids[2]), 2);
    EXPECT_EQ(parent->DeleteChildren(0, 1), 1);
    EXPECT_EQ(parent->IndexOfChild(kids[0]), -1);
    // The children behind the removed one move up, so the last goes from 2 to 1.
    EXPECT_EQ(kids[2]->IndexInParent, 1);
    // A start beyond the end removes nothing and returns 0 instead of failing.
    EXPECT_EQ(parent->DeleteChildren(5, 1), 0);
    Free(kids[0]);  // removed without release: the caller's
    parent->ClearChildren();
    EXPECT_EQ(parent->ChildCount(), 0);
}

TEST(ObjectProps, NumbersReadTheSameInACommaDecimalLocale)
{
    // Project files always use ".", whatever the interface language and the C library say.
    const char16_t savedSeparator = DecimalSeparator;
    DecimalSeparator = u',';
    // With a null name setlocale only reports the current locale. The text is copied because later
    // calls may overwrite the returned string.
    const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
    // Takes the first comma locale that is installed. If there is none, the test still runs, with
    // DecimalSeparator alone set to a comma.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            break;
    test::TSlideFixture f;
    f.Load("  object P:Image\n    GUID={P}\n"
           "    object KeyPoint1:KeyPoint\n      ZPos=2.5\n      Position=0.25,1\n    end\n"
           "  end\n");
    TKovKeyFrame* kf = f.Child(0)->KeyFrames.Get(0);
    // Writing is done under the comma settings as well: the text must become 1.5, as a comma would
    // read as the separator of a pair.
    kf->SetParam(kpScaleX, 1.5f);
    // Both settings are global to the process, so they are put back before the checks and do not
    // reach other tests.
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
    DecimalSeparator = savedSeparator;
    EXPECT_EQ(kf->StoredParam(kpPosZ), 2.5f);
    EXPECT_EQ(kf->StoredParam(kpPosX), 0.25f);
    EXPECT_EQ(kf->StoredParam(kpPosY), 1);
    EXPECT_EQ(KeyText(kf->Node, u"ScaleX"), "1.5");
}

}  // namespace
}  // namespace kov
