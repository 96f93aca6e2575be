// The project of a custom transition: designed for 2000 ms and opened at 1000 ms, its key
// points and videos follow the new duration; without a design time only the duration is set.
#include "StylesTestSupport.h"
#include "IniTestDoc.h"
#include "KovProject.h"
#include "qxEffectProject.h"
#include "qxIni.h"

namespace kov::test {
namespace {

// Checks how MakeCustomEffectProject turns the section of a transition into a project of one slide
// with a requested duration. The text here states a design time of 2000, so opening it at 1000
// halves what is scaled. The test reads the results through At and then repeats the call with a
// section lacking a design time and with none.
const char kEffectSlide[] =
    "[S]\nCustomEffTime=2000\nobject Container:Root\n  object A:Image\n"
    "    object K1:KeyPoint\n      Origin=SlideBegin\n      Time=1500\n    end\n"
    "    object K2:KeyPoint\n      Origin=PrevEffectEnd\n      Time=100\n    end\n"
    "    object K3:KeyPoint\n      Origin=SlideEnd\n      Time=-300\n    end\n  end\n"
    "  object V:Video\n    FPSMultiplier=1\n  end\nend\n";

// Follows a path of object names separated by colons down to a single value.
std::string At(TIniList* section, const char* path)
{
    return S8(TIniItem::GetValue(section->ResolvePath(U(path), u':', false)));
}

TEST(EffectProject, ATransitionOpenedAtAnotherDurationScalesItsKeyPoints)
{
    TRef<TIniFile> doc = IniDocFromText(kEffectSlide);
    TIniSection* node = doc->FindSection(doc.Get(), u"S");
    TRef<TKovProject> p = MakeCustomEffectProject(node, 1000);
    ASSERT_EQ(p->Slides->GetCount(), 1);
    TSlide* slide = p->Slides->GetItem(0);
    EXPECT_EQ(slide->GetDuration(), 1000);
    TIniSection* s = slide->GetSection();
    EXPECT_EQ(At(s, "CustomEffTime"), "1000");
    // 1500 * 1000 / 2000 is 750. K2, counted from the previous effect's end, is scaled from 100 to
    // 50 and counted from the slide's begin instead.
    EXPECT_EQ(At(s, "Container:A:K1:Time"), "750");
    EXPECT_EQ(At(s, "Container:A:K2:Origin"), "SlideBegin");
    EXPECT_EQ(At(s, "Container:A:K2:Time"), "50");
    EXPECT_EQ(At(s, "Container:A:K3:Time"), "-300") << "other origins stay";
    // Half the time needs twice the playing speed, so the multiplier goes from 1 to 2.
    EXPECT_EQ(At(s, "Container:V:FPSMultiplier"), "2");

    TRef<TIniFile> undesigned = IniDocFromText("[S]\nobject Container:Root\n  object A:Image\n"
                                               "    object K:KeyPoint\n      Origin=SlideBegin\n"
                                               "      Time=1500\n    end\n  end\nend\n");
    TRef<TKovProject> q =
        MakeCustomEffectProject(undesigned->FindSection(undesigned.Get(), u"S"), 1000);
    EXPECT_EQ(At(q->Slides->GetItem(0)->GetSection(), "Container:A:K:Time"), "1500");
    EXPECT_EQ(At(q->Slides->GetItem(0)->GetSection(), "CustomEffTime"), "1000");

    // A null section is allowed and gives a new slide with default modes.
    TRef<TKovProject> fresh = MakeCustomEffectProject(nullptr, 2000);
    TIniSection* d = fresh->Slides->GetItem(0)->GetSection();
    EXPECT_EQ(At(d, "ScaleMode"), "1");
    EXPECT_EQ(At(d, "CoverMode"), "1");
    EXPECT_EQ(fresh->Slides->GetItem(0)->GetDuration(), 2000);
}

}  // namespace
}  // namespace kov::test
