// The slide clipboard: slides copied in order with their times, transitions, clips and linked
// sounds; pasted before the one selected slide or appended; transitions and resource files
// brought over; clipboard text of other programs refused or pasted without writing outside the
// resources folder.
#include "KovSlidesClipboard.h"
#include "ClipbrdTestScope.h"
#include "KovObjectUtils.h"
#include "ProjectCopyTestSupport.h"
#include "ProgramTypes.h"
#include "qxCaseFolding.h"
#include "qxClipbrd.h"
#include "qxKovEffects.h"
#include "qxKovMusicUtils.h"
#include "qxKovUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "qyTypes.h"

namespace kov::test {
namespace clipboardtest {

using namespace copysupport;

// The catalogue entry "Fancy" with two variants, each showing a picture of the resources
// folder's "Transitions/Fancy".
constexpr std::string_view kFancyEntry =
    "[Main]\n"
    "object TheEffect:AnEffect\n"
    "  object Fancy:custom\n"
    "    caption=Source's Fancy\n"
    "    sectionfield=dir\n"
    "    dir=11\n"
    "    key=checked\n"
    "    slide_10=v0\n"
    "    slide_01=v1\n"
    "  end\n"
    "end\n"
    "[effect_v0]\n"
    "object Root:Root\n"
    "  object Image1:Image\n"
    "    ImageName=%store%/Transitions/Fancy/v0.png\n"
    "  end\n"
    "end\n"
    "[effect_v1]\n"
    "object Root:Root\n"
    "  object Image1:Image\n"
    "    ImageName=%store%/Transitions/Fancy/v1.png\n"
    "  end\n"
    "end\n";

// Parses kFancyEntry into a scratch document, then gives the project its own copies: a clone of
// the entry under the catalogue's root, and the two variant sections in the project's document.
// The clone matters because the scratch document goes away when this function returns.
void AddFancyEntry(TKovProject* p, const UnicodeString& caption)
{
    auto tmp = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(tmp.Get(), kFancyEntry));
    TIniObject* entry =
        TIniFile::FindSection(tmp.Get(), u"Main")->FindObject(u"TheEffect")->FindObject(u"Fancy");
    // The caption is changed before the entry is cloned, so the clone carries it. Tests later read
    // the caption to tell whose entry survived a paste.
    TIniList::WriteString(entry, u"caption", caption);
    p->Effects->GetRootObject()->Add(entry->Clone());
    // The entry names its variants as v0 and v1, and their contents stand in sections called
    // effect_ plus that name. Both sections have to come along, or the entry would point at
    // nothing.
    for (const char16_t* v : {u"effect_v0", u"effect_v1"})
        p->Document()->ForceSection(v)->Assign(TIniFile::FindSection(tmp.Get(), v));
    // The entry and its sections were written straight into the trees and not through the
    // catalogue, so its cache is cleared last, once everything is in place.
    p->Effects->ClearCache();
}

// A slide refers to a catalogue entry by name alone, through the ref key of its transition object.
// Nothing here checks that the name exists, which is why SetUp adds the entry first.
void UseTransition(TSlide* slide, const UnicodeString& name)
{
    TIniObject* t = GetTransitionObject(slide->GetSection(), true);
    TIniList::WriteString(t, u"ref", name);
}

// Source has five slides with different durations, 1100 to 1500, so a test can tell from a
// duration which slide landed where. Its slide 2 uses the Fancy transition. Target has three equal
// slides of 2000.
class SlidesClipboard : public testing::Test {
protected:
    void SetUp() override
    {
        Dir = Env.Folder().Path() / "work";
        // Picture numbers start at 1 while slide indexes start at 0, so slide 0 shows s1.png and
        // slide 4 shows s5.png.
        for (int i = 1; i <= 5; ++i)
            WriteBytes(Dir / ("src/Src.resources/pics/s" + std::to_string(i) + ".png"), "pic");
        WriteBytes(Dir / "src/Src.resources/Transitions/Fancy/v0.png", "v0");
        WriteBytes(Dir / "src/Src.resources/Transitions/Fancy/v1.png", "v1");
        std::vector<UnicodeString> pictures;
        for (int i = 1; i <= 5; ++i)
            pictures.push_back(u"%store%/pics/s" + IntToStr(i) + u".png");
        Source = PictureProject({1100, 1200, 1300, 1400, 1500}, pictures);
        // The folder name follows the project's file name: Src.kov goes with Src.resources beside
        // it. The files written above rely on this match, and the tests expect Dst.resources for
        // Dst.kov in the same way.
        Source->SetFileName(U16(Dir / "src/Src.kov"));
        AddFancyEntry(Source.Get(), u"Source's Fancy");
        UseTransition(Source->Slides->GetItem(2), u"Fancy");
        // The target's pictures are bare names with no files behind them, so a file found below
        // dst after a paste was put there by the paste.
        Target = PictureProject({2000, 2000, 2000}, {u"t0", u"t1", u"t2"});
        Target->SetFileName(U16(Dir / "dst/Dst.kov"));
        // Just the project's folder is made here. Dst.resources is left out, so the paste has to
        // create it when it brings the first file.
        fs::create_directories(Dir / "dst");
        GetKovProgram()->TimelineLayout = false;
    }
    // Clears the old selection first, so the listed indexes are the whole selection afterwards and
    // an empty list selects nothing. The order of the indexes has no effect.
    void Select(TKovProject* p, std::initializer_list<int> indexes)
    {
        p->Slides->SetAllSelected(false);
        for (int i : indexes)
            p->Slides->GetItem(i)->SetSelected(true);
    }
    std::vector<UnicodeString> Pictures(TKovProject* p)
    {
        std::vector<UnicodeString> v;
        for (int32_t i = 0; i < p->Slides->GetCount(); ++i)
            v.push_back(PictureOfSlide(p, i));
        return v;
    }

    // Members are destroyed in reverse order of declaration, so the projects go first, then the
    // clipboard scope, and the program environment last. Keep Env on top.
    TProgramEnv Env;
    TClipbrdScope Clip{New<TProcessClipbrd>()};
    fs::path Dir;
    TRef<TKovProject> Source, Target;
};

TEST_F(SlidesClipboard, SelectedSlidesAreCopiedInSlideOrderWithTheirTimes)
{
    // The indexes are given out of order on purpose. The sections must follow the slides' order,
    // 0, 2, 3, hence the times 1100, 1300, 1400 below.
    Select(Source.Get(), {3, 0, 2});
    TRef<TIniFile> doc = BuildSlidesClipboard(Source.Get(), nullptr);
    ASSERT_TRUE(doc);
    // The paste needs the source folder to recognise which full paths belong to the source's
    // resources and may be turned back into %store% references.
    EXPECT_EQ(doc->ReadString(u"Main", u"PathToProjectStore", u""), U16(Dir / "src/Src.resources"));
    const int32_t times[] = {1100, 1300, 1400};
    for (int n = 1; n <= 3; ++n) {
        // Slide sections are numbered from 1, so section n is compared with times[n - 1].
        TIniSection* s = doc->FindSectionNumbered(u"Slide", n);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_EQ(KeyOf(s, u"CopiedSlideTime"), IntToStr(times[n - 1]));
        // The slide's undoid must stay behind. The text <missing> tells an absent key from one
        // stored with an empty value.
        EXPECT_EQ(KeyOf(s, u"undoid"), u"<missing>");
    }
    EXPECT_EQ(doc->FindSectionNumbered(u"Slide", 4), nullptr);
    // References into the resources folder travel as full paths.
    ASSERT_TRUE(doc->SaveToFile(U16(Dir / "clip.ini")));
    const std::string text = ReadBytes(Dir / "clip.ini");
    // Slide 2 of the source shows s3.png. Its stored %store% prefix must have been replaced by the
    // folder's real path, since the prefix would mean another folder in the target.
    EXPECT_NE(text.find("ImageName=" + (Dir / "src/Src.resources/pics/s3.png").string()),
              std::string::npos);
    EXPECT_NE(text.find("ImageName=" + (Dir / "src/Src.resources/Transitions/Fancy/v1.png").string()),
              std::string::npos)
        << "the transition's variants travel with full paths too";
    Select(Source.Get(), {});
    // With nothing selected there is no document at all, not one without slides, so callers can
    // test the result itself.
    EXPECT_FALSE(BuildSlidesClipboard(Source.Get(), nullptr));
}

TEST_F(SlidesClipboard, PastedBeforeTheOneSelectedSlideElseAppended)
{
    Select(Source.Get(), {0, 2, 4});
    ASSERT_TRUE(CopySlides(Source.Get(), nullptr));
    // One selected slide marks the place of insertion: the copies go before t1 and take indexes 1
    // to 3, and t1 moves to index 4.
    Select(Target.Get(), {1});
    Target->Slides->SetCurrentIndex(1, false);
    ASSERT_TRUE(PasteSlides(Target.Get()));
    const std::vector<UnicodeString> expected = {
        u"t0", u"%store%/pics/s1.png", u"%store%/pics/s3.png", u"%store%/pics/s5.png", u"t1",
        u"t2"};
    EXPECT_EQ(Pictures(Target.Get()), expected);
    EXPECT_EQ(DurationsOf(Target->Slides),
              (std::vector<int32_t>{2000, 1100, 1300, 1500, 2000, 2000}));
    EXPECT_EQ(Target->Slides->GetSelectedCount(), 3) << "the pasted slides are selected";
    // The loop steps by two because slides 0, 2 and 4 were copied, which show s1, s3 and s5.
    for (int i = 1; i <= 5; i += 2)
        EXPECT_TRUE(fs::exists(Dir / ("dst/Dst.resources/pics/s" + std::to_string(i) + ".png")));
    // s2.png belongs to a slide that was not copied. Files are brought over by reference, not by
    // copying the source's whole folder.
    EXPECT_FALSE(fs::exists(Dir / "dst/Dst.resources/pics/s2.png"));

    // Two selected slides give no single place to insert, so the paste appends: 6 + 3 = 9 slides,
    // with s5.png at index 8. It also shows that the first paste left the clipboard's contents
    // usable.
    Select(Target.Get(), {0, 5});
    ASSERT_TRUE(PasteSlides(Target.Get()));
    EXPECT_EQ(Target->Slides->GetCount(), 9);
    EXPECT_EQ(PictureOfSlide(Target.Get(), 8), u"%store%/pics/s5.png") << "appended";
}

TEST_F(SlidesClipboard, TransitionsComeWithTheirFilesUnlessTheTargetHasTheName)
{
    // Slide 2 is the one that uses Fancy. From here on the document is handed straight to
    // PasteSlidesFrom, without going through the clipboard.
    Select(Source.Get(), {2});
    TRef<TIniFile> doc = BuildSlidesClipboard(Source.Get(), nullptr);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(PasteSlidesFrom(Target.Get(), doc.Get()));
    TEffectProp* fancy = Target->Effects->FindStoredEffect(u"Fancy");
    ASSERT_NE(fancy, nullptr);
    EXPECT_EQ(fancy->GetValue(u"caption"), u"Source's Fancy");
    ASSERT_EQ(fancy->GetVariantCount(), 2);
    // Catalogues fold the names of the entries they copy: the folder is the entry's name.
    const std::string folder = "dst/Dst.resources/Transitions/" + UnicodeToUTF8(fancy->Obj->GetName());
    for (int v = 0; v < 2; ++v) {
        const std::string name = "v" + std::to_string(v) + ".png";
        EXPECT_TRUE(fs::exists(Dir / folder / name)) << name;
        // Variant v must show v0.png or v1.png in the order of the entry's lines. Sorting by key
        // name would put slide_01, which is v1, first.
        TIniSection* variant = fancy->GetEffectObject(v, false);
        ASSERT_NE(variant, nullptr);
        TIniObject* image = variant->FindObject(u"Root")->FindObject(u"Image1");
        EXPECT_EQ(KeyOf(image, u"ImageName"),
                  u"%store%/Transitions/" + fancy->Obj->GetName() + u"/" + UTF8ToUnicode(name));
    }

    // A target holding an entry of that name keeps it.
    auto other = PictureProject({1000}, {u"o"});
    // This project already has an entry called Fancy with another caption, so the name clashes
    // when the same slide is pasted.
    other->SetFileName(U16(Dir / "other/Other.kov"));
    AddFancyEntry(other.Get(), u"Target's Fancy");
    TRef<TIniFile> again = BuildSlidesClipboard(Source.Get(), nullptr);
    ASSERT_TRUE(PasteSlidesFrom(other.Get(), again.Get()));
    EXPECT_EQ(other->Effects->FindStoredEffect(u"Fancy")->GetValue(u"caption"), u"Target's Fancy");
    // The lookup by name returns one entry and would hide a duplicate, so all stored entries are
    // counted. SameText ignores case, which also catches a copy whose name was folded.
    int named = 0;
    for (int32_t i = 0; i < other->Effects->StoredCount(); ++i)
        named += SameText(other->Effects->GetEffect(i)->GetName(), u"Fancy");
    EXPECT_EQ(named, 1);
    // When the target keeps its own entry, the source's transition pictures are not needed and
    // must not be copied either.
    EXPECT_FALSE(fs::exists(Dir / "other/Other.resources/Transitions"));
}

TEST_F(SlidesClipboard, ClipsMergeOnceAndLinkedSoundsGetNewIds)
{
    // Slide 1 plays part of a clip and has a linked sound; slide 0 has none.
    TIniObject* clip = TIniObject::Create(Source->GetTracks(true), u"Clip1", u"VideoClip");
    TIniList::WriteString(clip, u"ClipGUID", u"{C}");
    TIniList::WriteString(clip, u"FileName", u"/media/film.mp4");
    // Two slides play the same clip, so adding the clip once per pasted slide would leave two
    // tracks with this ClipGUID. The count further down expects one.
    for (int i : {1, 2}) {
        TIniObject* video = TIniObject::Create(Source->Slides->GetItem(i)->GetRootContainer(),
                                               u"Video1", u"Video");
        TIniList::WriteString(video, u"ClipGUID", u"{C}");
    }
    TIniObject* track = TIniObject::Create(Source->GetMusicObject(), u"Track1", u"TMusicTrack");
    TIniObject* item = TIniObject::Create(track, u"Item1", u"TMusicItem");
    TIniList::WriteString(item, u"FileName", u"/media/voice.wav");
    TIniList::WriteString(item, u"GUID", u"{11111111-1111-1111-1111-111111111111}");
    TIniList::WriteString(item, u"Duration", u"900");
    // The link is the item's GUID repeated in the slide's text. Both have to be the same for the
    // sound to count as the slide's own.
    Source->Slides->GetItem(1)->SetLinkedAudio(u"{11111111-1111-1111-1111-111111111111}");

    Select(Source.Get(), {0, 1, 2});
    TRef<TIniFile> doc = BuildSlidesClipboard(Source.Get(), nullptr);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->FindSectionNumbered(u"Slide", 1)->FindObject(u"Linked"), nullptr)
        << "no linked sound, no object";
    // Section Slide2 is the source's slide 1. The sound travels inside the slide's section, in an
    // object called Linked.
    ASSERT_NE(doc->FindSectionNumbered(u"Slide", 2)->FindObject(u"Linked"), nullptr);

    Select(Target.Get(), {});
    ASSERT_TRUE(PasteSlidesFrom(Target.Get(), doc.Get()));
    int clips = 0;
    TIniSection* tracks = Target->GetTracks(false);
    for (TIniObject* o = tracks->GetFirstObject(); o; o = tracks->GetNextObject(o))
        clips += SameText(TIniList::ReadString(o, u"ClipGUID", u""), u"{C}");
    EXPECT_EQ(clips, 1);

    // The target had three slides and nothing was selected, so the copies start at index 3 and the
    // source's slide 1 arrives at index 4.
    TSlide* linked = Target->Slides->GetItem(4);
    const UnicodeString id = linked->GetLinkedAudio();
    // An identifier with its braces has 38 characters. It must be a new one, or the pasted sound
    // would share its identity with the source's.
    EXPECT_EQ(id.size(), 38u);
    EXPECT_NE(id, u"{11111111-1111-1111-1111-111111111111}");
    EXPECT_TRUE(Target->Slides->GetItem(3)->GetLinkedAudio().empty());
    // Linked serves the transport alone. Once its sound has joined the target's soundtrack, the
    // object is removed from the slide.
    EXPECT_EQ(linked->GetSection()->FindObject(u"Linked"), nullptr);
    TRef<TTrackListAuto> model = TRef<TTrackListAuto>::Adopt(Target->Slides->BuildSoundTracks());
    int32_t t = -1, i = -1;
    ASSERT_TRUE(model->FindItem(id, t, i)) << "the sound joined the soundtrack";
    EXPECT_EQ(model->GetTrack(t)->Items[size_t(i)].FileName, u"/media/voice.wav");
    EXPECT_EQ(model->GetTrack(t)->Items[size_t(i)].LinkIndex, 4);
}

TEST_F(SlidesClipboard, ForeignTextIsRefusedAndAMissingTimeGivesTheDefault)
{
    // This text has the look of a slide section but was put on the clipboard as plain text. It
    // must be refused, and the unchanged count shows that nothing was added on the way.
    Clipbrd()->SetText(u"[Slide1]\nCopiedSlideTime=5\n");
    EXPECT_FALSE(PasteSlides(Target.Get()));
    EXPECT_EQ(Target->Slides->GetCount(), 3);

    // Here the document is accepted but its slide has no CopiedSlideTime. The slide then gets the
    // list's default duration. An empty source folder does not stop the paste.
    auto doc = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(doc.Get(), "[Main]\nPathToProjectStore=\n[Slide1]\nx=1\n"));
    ASSERT_TRUE(PasteSlidesFrom(Target.Get(), doc.Get()));
    EXPECT_EQ(Target->Slides->GetItem(3)->GetDuration(), Target->Slides->GetDefDuration());
}

TEST_F(SlidesClipboard, ReferencesLeavingTheSourceFolderAreNeitherCopiedNorRebased)
{
    // The file really exists, so if the paste followed the reference out of the folder, a copy
    // would turn up below dst and the count would show it.
    WriteBytes(Dir / "outside/secret.png", "secret");
    const std::string src = (Dir / "src/Src.resources").string();
    struct Case {
        std::string Ref;
        bool Rebased;
    };
    // A reference is rebased if it is the source folder, a separator and a plain path. Parts such
    // as .. or a single dot, an empty part after a double slash, a folder name that merely begins
    // the same way (src plus x) and the folder itself are all left alone.
    const std::vector<Case> cases = {
        {src + "/pics/s1.png", true},
        {src + "/../../outside/secret.png", false},
        {src + "/pics/./s2.png", false},
        {src + "//etc/passwd", false},
        {src + "x/pics/s1.png", false},
        {"/etc/passwd", false},
        {src, false},
    };
    std::string text = "[Main]\nPathToProjectStore=" + src + "\n";
    // Case i goes into section i + 1 and lands on target slide 3 + i, after the target's own three
    // slides.
    for (size_t i = 0; i < cases.size(); ++i)
        text += "[Slide" + std::to_string(i + 1) + "]\nobject Container:Root\n  object Image1:Image\n"
                "    ImageName=" + cases[i].Ref + "\n  end\nend\n";
    auto doc = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(doc.Get(), text));
    ASSERT_TRUE(PasteSlidesFrom(Target.Get(), doc.Get()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Ref);
        const UnicodeString got = PictureOfSlide(Target.Get(), int32_t(3 + i));
        // A refused reference keeps its text exactly as it was. It is neither emptied nor
        // shortened, and the slide is still pasted.
        if (cases[i].Rebased)
            EXPECT_EQ(got, u"%store%/pics/s1.png");
        else
            EXPECT_EQ(got, UTF8ToUnicode(cases[i].Ref));
    }
    // Only the one plain reference was copied.
    int files = 0;
    // The whole of dst is walked, so a file written outside the pics folder would be counted too.
    // The project itself is not saved, so no other file is expected.
    for (const auto& e : fs::recursive_directory_iterator(Dir / "dst"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    EXPECT_TRUE(fs::exists(Dir / "dst/Dst.resources/pics/s1.png"));
}

TEST_F(SlidesClipboard, ALinkInTheResourcesFolderIsNotWrittenThrough)
{
    fs::create_directories(Dir / "dst/Dst.resources");
    fs::create_directories(Dir / "elsewhere");
    // The target's pics folder is a link to a folder elsewhere, so a plain write to pics/s1.png
    // would really create elsewhere/s1.png.
    fs::create_directory_symlink(Dir / "elsewhere", Dir / "dst/Dst.resources/pics");
    Select(Source.Get(), {0});
    TRef<TIniFile> doc = BuildSlidesClipboard(Source.Get(), nullptr);
    // The paste as a whole still succeeds. Just the file that would go through the link is left
    // out.
    ASSERT_TRUE(PasteSlidesFrom(Target.Get(), doc.Get()));
    EXPECT_FALSE(fs::exists(Dir / "elsewhere/s1.png"));
}

TEST_F(SlidesClipboard, TooManySlidesAreRefusedWhole)
{
    std::string text = "[Main]\n";
    // One section more than the limit. Empty sections are enough, since the number of slides alone
    // decides.
    for (int n = 1; n <= kMaxPastedSlides + 1; ++n)
        text += "[Slide" + std::to_string(n) + "]\n";
    auto doc = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(doc.Get(), text));
    // The document is refused whole, not cut down to the limit, so the target keeps its three
    // slides.
    EXPECT_FALSE(PasteSlidesFrom(Target.Get(), doc.Get()));
    EXPECT_EQ(Target->Slides->GetCount(), 3);
}

}  // namespace clipboardtest
}  // namespace kov::test
