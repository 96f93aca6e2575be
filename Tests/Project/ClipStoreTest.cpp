// The video clip store: masters and first slides of clips, orphan clips, clips copied with
// slides, start times and whether a show has audible video; the loader's clean-up of clips.
#include "IniTestDoc.h"
#include "KovObjectUtils.h"
#include "KovShowModel.h"
#include "KovProjectFile.h"
#include "KovUndo.h"
#include "OpenKovProjectFile.h"
#include "OsText.h"
#include "ProjectTestSupport.h"
#include "TestBytes.h"
#include "qxKovUtils.h"
#include "qxVideoSourceFactory.h"

namespace kov::test {
namespace {

// Three slides: clip A runs on slides 2 and 3, clip B starts on slide 3, clip C is used only by
// a video inside a keyframe block. Each test adds its own keys to the clips.
std::string ClipShow(const std::string& clipA, const std::string& slide2 = "",
                     const std::string& slide3 = "", const std::string& moreClips = "")
{
    // The slides end at 2000, 5000 and 9000, so slide 2 begins at 2000 and slide 3 at 5000.
    // StartSlideIdx counts from 0, which makes clip B's 2 the third slide. The clipA, slide2 and
    // slide3 texts are pasted inside the blocks of ClipA, V2 and V3 and must be whole lines ending
    // in a newline; moreClips takes complete blocks. V3 names its clip as {clip-a}, in lower case,
    // so the tests also see how ids of different letter case are matched.
    return "[Main]\nglobalversion=1\nminorversion=34\n"
           "[Times]\nopt_slidescount=3\nopt_synchpos1=2000\nopt_synchpos2=5000\n"
           "opt_synchpos3=9000\n"
           "[Tracks]\n"
           "object ClipA:VideoClip\n  ClipGUID={CLIP-A}\n  ClipCaption=Beach\n"
           "  FileName=/m/a.mp4\n" + clipA + "end\n"
           "object ClipB:VideoClip\n  ClipGUID={CLIP-B}\n  ClipCaption=Sea\n"
           "  FileName=/m/b.mp4\n  MasterID={V3B}\n  StartSlideIdx=2\nend\n"
           "object ClipC:VideoClip\n  ClipGUID={CLIP-C}\n  ClipCaption=Key\n"
           "  FileName=/m/c.mp4\n  MasterID={KV}\n  StartSlideIdx=0\nend\n" +
           moreClips +
           "[Slide1]\nobject Container:Root\n"
           "  object Pic:Image\n    ImageName=/m/p.jpg\n"
           "    object K:KeyPoint\n      object KV:Video\n        GUID={KV}\n"
           "        ClipGUID={CLIP-C}\n      end\n    end\n"
           "  end\nend\n"
           "[Slide2]\nobject Container:Root\n"
           "  object V2:Video\n    GUID={V2}\n    ClipGUID={CLIP-A}\n" + slide2 + "  end\nend\n"
           "[Slide3]\nobject Container:Root\n"
           "  object V3:Video\n    GUID={V3}\n    ClipGUID={clip-a}\n" + slide3 + "  end\n"
           "  object V3B:Video\n    GUID={V3B}\n    ClipGUID={CLIP-B}\n  end\nend\n";
}

// Gives null when the store has no object of that name, which the tests use to see that a clip is
// gone. The section is dereferenced directly, so the document must have a "Tracks" section.
TIniList* Clip(TIniFile* doc, const char16_t* name)
{
    return TIniFile::FindSection(doc, u"Tracks")->FindObject(name);
}

// Users are matched to a clip without regard to letter case, yet a stored MasterID is kept only
// when its object spells the clip's id as the clip does. A user with Master=1 beats a stored
// master: the first row stores V2 and marks V3, so V3 wins and StartSlideIdx becomes 2. With
// neither a mark nor a valid master the first user in slide order is taken, here V2 with index 1.
TEST(ClipStore, EachClipGetsItsMasterAndFirstSlide)
{
    // The Slide3 text of the second row gives V3 another ClipGUID line, in the clip's own
    // spelling. Without that line V3 does not hold as master, which is what the third row checks.
    const struct {
        std::string ClipA, Slide2, Slide3;
        const char16_t* Master;
        const char16_t* StartSlide;
        bool Changed;
        const char* Why;
    } rows[] = {
        {"MasterID={V2}\n", "", "Master=1\n", u"{V3}", u"2", true, "the marked user"},
        {"MasterID={V3}\nStartSlideIdx=2\n", "", "ClipGUID={CLIP-A}\n", u"{V3}", u"2", false,
         "a valid master"},
        {"MasterID={V3}\nStartSlideIdx=2\n", "", "", u"{V2}", u"1", true,
         "a master naming the clip in another case"},
        {"MasterID={NOPE}\n", "", "", u"{V2}", u"1", true, "an invalid master: the first user"},
        {"MasterID={V3B}\nStartSlideIdx=2\n", "", "", u"{V2}", u"1", true,
         "the master of another clip"},
        {"", "", "", u"{V2}", u"1", true, "no master yet"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIniFile> doc = IniDocFromText(ClipShow(r.ClipA, r.Slide2, r.Slide3));
        // The result tells whether the store was changed. Clip B already has its user V3B and
        // index 2, and clip C is left as it is, so the value depends on clip A alone.
        EXPECT_EQ(ReconcileClipMasters(DocumentSectionLookup(doc.Get())), r.Changed);
        TIniList* a = Clip(doc.Get(), u"ClipA");
        EXPECT_EQ(KeyOf(a, u"MasterID"), r.Master);
        EXPECT_EQ(KeyOf(a, u"StartSlideIdx"), r.StartSlide);
        // Clip C's only user sits in a keyframe block: it has none and keeps its keys.
        EXPECT_EQ(KeyOf(Clip(doc.Get(), u"ClipC"), u"MasterID"), u"{KV}");
    }
}

// Whether a clip goes is decided by its users, not by its MasterID: C has a MasterID and is
// removed, while A has one that belongs to another clip's user and is kept.
TEST(ClipStore, OnlyClipsNobodyPlaysAreRemoved)
{
    TRef<TIniFile> doc = IniDocFromText(
        ClipShow("MasterID={V3B}\n", "", "",
                 "object NoId:VideoClip\n  FileName=/m/x.mp4\nend\n"
                 "object Twin:VideoClip\n  ClipGUID={clip-b}\n  FileName=/m/twin.mp4\nend\n"));
    // No reconcile call comes first, so the clean-up has to settle the masters itself for A to end
    // up with {V2}.
    EXPECT_TRUE(RemoveOrphanClips(DocumentSectionLookup(doc.Get())));
    // A's master named another clip's user: A is kept with a master of its own. C (keyframe
    // user only) and the clip without an id go; the twin of B shares B's users and stays.
    EXPECT_EQ(KeyOf(Clip(doc.Get(), u"ClipA"), u"MasterID"), u"{V2}");
    EXPECT_TRUE(Clip(doc.Get(), u"ClipB"));
    EXPECT_FALSE(Clip(doc.Get(), u"ClipC"));
    EXPECT_FALSE(Clip(doc.Get(), u"NoId"));
    EXPECT_TRUE(Clip(doc.Get(), u"Twin"));
    // A second pass over the settled store must report no change, so the clean-up can be repeated
    // without marking a project as altered.
    EXPECT_FALSE(RemoveOrphanClips(DocumentSectionLookup(doc.Get())));
}

TEST(ClipStore, AClipWhoseMasterWasDeletedKeepsPlayingOnItsOtherSlides)
{
    // The stored master is valid at this point: V2 on slide 2, index 1. The test then takes that
    // object away and leaves V3 as the one remaining user.
    TRef<TIniFile> doc = IniDocFromText(ClipShow("MasterID={V2}\nStartSlideIdx=1\n"));
    TIniList* master = TIniFile::FindSection(doc.Get(), u"Slide2")
                           ->FindObject(u"Container")
                           ->FindObject(u"V2");
    // Detach takes the object out of its container, after which the test has to free it. The short
    // circuit keeps a failed lookup from being dereferenced.
    ASSERT_TRUE(master && master->Detach());
    Free(master);
    // The clip must survive although its MasterID now names nothing. V3 sits on the third slide,
    // so the index moves from 1 to 2 along with the master.
    RemoveOrphanClips(DocumentSectionLookup(doc.Get()));
    TIniList* a = Clip(doc.Get(), u"ClipA");
    ASSERT_TRUE(a);
    EXPECT_EQ(KeyOf(a, u"MasterID"), u"{V3}");
    EXPECT_EQ(KeyOf(a, u"StartSlideIdx"), u"2");
}

// Copying works in two steps: CollectUsedClips gathers the clips a slide plays into a section that
// travels with it, and MergeClips brings that section into the target's store, skipping ids
// already there.
TEST(ClipStore, ClipsTravelWithCopiedSlides)
{
    // The empty "Copied" section is appended so that the collected clips have a place to go within
    // the same document.
    TRef<TIniFile> from = IniDocFromText(ClipShow("MasterID={V2}\n") + "[Copied]\n");
    TIniSection* copied = TIniFile::FindSection(from.Get(), u"Copied");
    CollectUsedClips(TIniFile::FindSection(from.Get(), u"Slide3"),
                     TIniFile::FindSection(from.Get(), u"Tracks"), copied);
    // Slide 3 plays A and B, so two clips are expected and C stays out. As an ASSERT it also
    // guards the use of the first object below.
    ASSERT_EQ(TObjectList::GetCount(copied->ObjectList()), 2);
    // The copy keeps the store's spelling {CLIP-A}, although the slide asked for {clip-a}.
    EXPECT_EQ(KeyOf(copied->GetFirstObject(), u"ClipGUID"), u"{CLIP-A}");

    // The target already holds clip A (in another case): only B is added, once.
    TRef<TIniFile> to = IniDocFromText(
        "[Tracks]\nobject Mine:VideoClip\n  ClipGUID={clip-a}\n  FileName=/m/mine.mp4\nend\n");
    TIniSection* tracks = TIniFile::FindSection(to.Get(), u"Tracks");
    MergeClips(copied, tracks);
    // The repeat must add nothing: the target has Mine and ClipB after the first merge and still
    // has two clips after the second.
    MergeClips(copied, tracks);
    ASSERT_EQ(TObjectList::GetCount(tracks->ObjectList()), 2);
    // On an id clash the target's clip wins, so the file name stays mine.mp4 and does not become
    // the source's a.mp4.
    EXPECT_EQ(KeyOf(tracks->FindObject(u"Mine"), u"FileName"), u"/m/mine.mp4");
    EXPECT_EQ(KeyOf(tracks->FindObject(u"ClipB"), u"FileName"), u"/m/b.mp4");
    // The copy is the target's own: the source keeps its clip.
    EXPECT_TRUE(Clip(from.Get(), u"ClipB"));
}

TEST(ClipStore, ClipsAreFoundAndStartWithTheirFirstSlide)
{
    TRef<TIniFile> doc = IniDocFromText(ClipShow("MasterID={V2}\n"));
    TIniSection* tracks = TIniFile::FindSection(doc.Get(), u"Tracks");
    const TRef<TShowModel> show = ShowModelOf(doc.Get());
    // A clip starts where its first user's slide starts, which is the end of the slide before. V2
    // is on slide 2, so the answer is slide 1's end, 2000; B is first played on slide 3 and gets
    // 5000.
    EXPECT_EQ(GetClipStartTime(show.Get(), u"{clip-a}"), 2000);
    EXPECT_EQ(GetClipStartTime(show.Get(), u"{CLIP-B}"), 5000);
    EXPECT_EQ(GetClipStartTime(show.Get(), u"{CLIP-C}"), -1);  // keyframe users do not count
    EXPECT_EQ(GetClipStartTime(show.Get(), u"{NOPE}"), -1);
    // The slides and their ends are the times given, not the document's "Times".
    const TRef<TShowModel> given = ShowModelWithTimes(doc.Get(), TShowTimes{{700, 1500}});
    // With ends at 700 and 1500 there are two slides. Clip A on slide 2 now starts at 700, and
    // clip B, played on slide 3, has no start, which is reported as -1.
    EXPECT_EQ(GetClipStartTime(given.Get(), u"{clip-a}"), 700);
    EXPECT_EQ(GetClipStartTime(given.Get(), u"{CLIP-B}"), -1) << "past the given slides";
    // Captions are compared without regard to letter case: "sea" finds the clip captioned "Sea".
    EXPECT_EQ(FindClipByCaption(tracks, u"sea"), tracks->FindObject(u"ClipB"));
    EXPECT_EQ(FindClipByCaption(tracks, u"Lake"), nullptr);
    UnicodeString caption, guid;
    // The index counts from 0 in store order, so 2 is the third clip, ClipC.
    GetClipByIndex(tracks, 2, caption, guid);
    EXPECT_EQ(caption, u"Key");
    EXPECT_EQ(guid, u"{CLIP-C}");
    // Both strings still hold the third clip's values here. An index past the end has to clear
    // them, or a caller would go on with the clip read before.
    GetClipByIndex(tracks, 3, caption, guid);
    EXPECT_TRUE(caption.empty() && guid.empty());
    // With an empty id the question is not tied to one clip. Slide 2 has a video of its own, while
    // slide 1's video sits in a keyframe block and does not count.
    EXPECT_TRUE(UsesClip(TIniFile::FindSection(doc.Get(), u"Slide2"), u"", false));
    EXPECT_FALSE(UsesClip(TIniFile::FindSection(doc.Get(), u"Slide1"), u"", false));

    // The slide of the first user starts at 0.
    TRef<TIniFile> first = IniDocFromText(
        "[Main]\n[Times]\nopt_slidescount=1\n"
        "[Slide1]\nobject A:Audio\n  ClipGUID={X}\nend\n");
    // An audio object counts as a user too, the ids differ in letter case, and the document has no
    // "Tracks" section at all: the start time comes from the slides.
    EXPECT_EQ(GetClipStartTime(ShowModelOf(first.Get()).Get(), u"{x}"), 0);
    // Pictures only the media libraries read count with checkPictures.
    TRef<TIniFile> pics = IniDocFromText("[S]\nobject P:Image\n  ImageName=/m/a.HEIC\nend\n");
    EXPECT_FALSE(UsesClip(TIniFile::FindSection(pics.Get(), u"S"), u"{X}", false));
    EXPECT_TRUE(UsesClip(TIniFile::FindSection(pics.Get(), u"S"), u"{X}", true));
}

TEST(ClipStore, AudibleVideoIsUnmutedAtItsOwnSpeed)
{
    // Object completes the line "object O:" and so begins with the type; ClipKeys go into the one
    // clip of the store. The two Mute rows with a ClipGUID show the order of precedence: once an
    // object names a clip, the clip's Mute decides.
    const struct {
        const char* Object;
        const char* ClipKeys;
        bool Audible;
        const char* Why;
    } rows[] = {
        {"Video\n  FileName=/m/a.mp4\n", "", true, "a plain video"},
        {"Audio\n  FileName=/m/a.mp3\n", "", true, "an audio clip"},
        {"Video\n  FileName=/m/a.mp4\n  FPSMultiplier=2\n", "", false, "twice as fast"},
        {"Video\n  FileName=/m/a.mp4\n  UseSpeeds=1\n", "", false, "speed curve"},
        {"Video\n  FileName=/m/a.GIF\n", "", false, "a GIF never sounds"},
        {"Video\n  FileName=/m/a.mp4\n  Mute=1\n", "", false, "muted object"},
        {"Video\n  FileName=/m/a.mp4\n  ClipGUID={C}\n", "  Mute=1\n", false, "muted clip"},
        {"Video\n  FileName=/m/a.mp4\n  ClipGUID={C}\n  Mute=1\n", "", true,
         "the clip's settings count, not the object's"},
        {"Image\n  ImageName=/m/a.mp4\n", "", false, "no video"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        // The object is wrapped in a keyframe block, so the rows expecting true also show that
        // keyframe videos count here, unlike in the search for a clip's users. The document has no
        // "Times", hence no slide count to go by.
        TRef<TIniFile> doc = IniDocFromText(
            std::string("[Main]\n[Slide1]\nobject K:KeyPoint\n  object O:") + r.Object +
            "  end\nend\n[Tracks]\nobject C:VideoClip\n  ClipGUID={C}\n" + r.ClipKeys + "end\n");
        EXPECT_EQ(SlideHasAudibleVideo(TIniFile::FindSection(doc.Get(), u"Slide1"),
                                       TIniFile::FindSection(doc.Get(), u"Tracks")),
                  r.Audible);
        EXPECT_EQ(ProjectHasAudibleVideo(doc.Get()), r.Audible);
    }
    // A variant slide of the show's custom transition counts too.
    TRef<TIniFile> doc = IniDocFromText(
        "[Main]\nobject TheEffect:AnEffect\n  object c:custom\n    Slide_1=xyz\n"
        "    slide_2=abc\n  end\nend\n"
        "[Slide1]\n[effect_xyz]\nobject V:Video\n  FileName=/m/x.mp4\nend\n"
        "[effect_abc]\nobject V:Video\n  FileName=/m/a.mp4\n  Mute=1\nend\n");
    // Nothing counts yet: the unmuted video in effect_xyz hangs on a key spelled Slide_1, and the
    // one in effect_abc, under slide_2, is muted.
    EXPECT_FALSE(ProjectHasAudibleVideo(doc.Get()));
    // This is the one change between the two checks, so the new answer can come only from the
    // variant's video losing its Mute.
    TIniList::WriteString(TIniFile::FindSection(doc.Get(), u"effect_abc")->FindObject(u"V"),
                          u"Mute", u"0");
    EXPECT_TRUE(ProjectHasAudibleVideo(doc.Get()));
}

TEST(ClipStore, HostileStoresGiveResultsNotCrashes)
{
    // Clips sharing an id, objects sharing a GUID, users without one, a clip store of keys.
    TRef<TIniFile> doc = IniDocFromText(
        "[Tracks]\nClipGUID={A}\n"
        "object A1:VideoClip\n  ClipGUID={A}\n  MasterID=\nend\n"
        "object A2:VideoClip\n  ClipGUID={a}\n  MasterID={X}\nend\n"
        "[Slide1]\nobject X:Video\n  GUID={X}\n  ClipGUID={A}\nend\n"
        "object Y:Video\n  GUID={X}\n  ClipGUID={A}\n  Master=1\nend\n"
        "object Z:Audio\n  ClipGUID={A}\nend\n");
    // X and Y share the GUID {X}, so A1 gets that id whichever of them is chosen. Z has no GUID
    // and cannot serve as a master id. The loose ClipGUID key in "Tracks" must not be taken for a
    // clip.
    EXPECT_TRUE(ReconcileClipMasters(DocumentSectionLookup(doc.Get())));
    // Both clips have the id {A} apart from its letter case, so the same objects are users of both
    // and neither is an orphan.
    EXPECT_FALSE(RemoveOrphanClips(DocumentSectionLookup(doc.Get())));
    EXPECT_EQ(KeyOf(Clip(doc.Get(), u"A1"), u"MasterID"), u"{X}");
    EXPECT_FALSE(ReconcileClipMasters(DocumentSectionLookup(nullptr)));
    EXPECT_FALSE(RemoveOrphanClips(DocumentSectionLookup(nullptr)));
    EXPECT_EQ(GetClipStartTime(nullptr, u"{A}"), -1);
    // There is nothing to compare for these two calls; they pass by returning with a null store
    // and null targets.
    CollectUsedClips(TIniFile::FindSection(doc.Get(), u"Slide1"), nullptr, nullptr);
    MergeClips(nullptr, nullptr);
}

// The project loader reconciles and cleans the clip store through its hook, and the open
// project's sections are found through the slide list.
TEST(ClipStore, TheLoaderKeepsAClipWhoseMasterWasDeleted)
{
    TProgramEnv env;
    const std::filesystem::path file = env.Folder().Path() / "Clips.kov";
    std::string text = ClipShow("MasterID={V2}\nStartSlideIdx=1\n");
    // The master object of slide 2 was deleted and the project saved.
    const size_t at = text.find("  object V2:Video");
    // Cuts from the start of V2's block through the first "  end" line after it; the 6 is the
    // length of that line with its newline. The container keeps its own "end", so the text stays
    // well formed.
    text.erase(at, text.find("  end\n", at) + 6 - at);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteBytes(file, crlf);
    bool newer = false, converted = false;
    UnicodeString error;
    // The test calls neither the reconcile nor the clean-up function. The new master and the
    // missing ClipC checked below must therefore come from opening and loading.
    TRef<TIniFile> doc = OpenProjectFile(file.u16string(), u"", u"12.04", false, newer,
                                         converted, false, &error);
    ASSERT_TRUE(doc) << ToOsText(error);
    GetKovProgram()->CurrentProjectFile = file.u16string();
    auto project = New<TKovProject>();
    ASSERT_TRUE(LoadProjectIni(doc.Get(), project.Get(), &error)) << ToOsText(error);
    TIniSection* tracks = TIniFile::FindSection(project->Document(), u"Tracks");
    TIniList* a = tracks->FindObject(u"ClipA");
    ASSERT_TRUE(a);
    EXPECT_EQ(KeyOf(a, u"MasterID"), u"{V3}");
    EXPECT_EQ(KeyOf(a, u"StartSlideIdx"), u"2");
    EXPECT_FALSE(tracks->FindObject(u"ClipC"));

    auto wrapper = New<TCBWrapper>(project.Get());
    // Section names ignore letter case and number slides from 1, while the slide list counts from
    // 0: "sLiDe3" is item 2.
    EXPECT_EQ(wrapper->GetSection(u"sLiDe3"), project->Slides->GetItem(2)->GetSection());
    EXPECT_EQ(wrapper->GetSection(u"Slide4"), nullptr);
    EXPECT_EQ(wrapper->GetSection(u"Slide0"), nullptr);
    // The number does not fit a 32-bit integer. It has to be turned down like Slide0 and Slide4,
    // not wrapped round to some existing slide.
    EXPECT_EQ(wrapper->GetSection(u"Slide99999999999"), nullptr);
    EXPECT_EQ(wrapper->GetSection(u"Tracks"), tracks);
    // Marking slide 2's new video as master moves the clip's start.
    TIniList::WriteString(project->Slides->GetItem(2)->GetSection()->FindObject(u"Container")
                              ->FindObject(u"V3B"),
                          u"Master", u"1");
    // V3B was already the clip's master, so the id stays {V3B}, but the fresh mark alone makes the
    // call report a change.
    EXPECT_TRUE(ReconcileProjectClips(project.Get()));
    EXPECT_EQ(KeyOf(tracks->FindObject(u"ClipB"), u"MasterID"), u"{V3B}");
}

std::string DocumentText(TKovProject* p)
{
    // Gives the whole document as one string, so two states can be compared in every key. The
    // length is passed on explicitly, which keeps zero bytes, and the string is built before the
    // stream is released.
    auto s = New<TMemoryStream>();
    p->Document()->SaveToStream(s.Get(), false);
    return std::string(reinterpret_cast<const char*>(s->Data()), size_t(s->GetSize()));
}

// The project library's start-up has every undo state reconcile the clips: a clip whose master
// went gets the video that still plays it; a project without clips gains no "Tracks".
TEST(ClipStore, EveryUndoStateStartsFromReconciledMasters)
{
    TProgramEnv env;
    for (const bool withClip : {false, true}) {
        SCOPED_TRACE(withClip ? "a clip whose master went" : "no clips");
        auto p = New<TKovProject>();
        std::string text = "[Main]\nglobalversion=1\n[Slide1]\nobject Container:Root\n"
                           "  object V:Video\n    GUID={V}\n    FileName=/m/walk.mp4\n";
        // The same flag adds the object's ClipGUID and the clip itself, so the document has either
        // both or neither.
        if (withClip)
            text += "    ClipGUID={C}\n";
        text += "  end\nend\n[Times]\nopt_slidescount=1\nopt_synchpos1=3000\n";
        if (withClip)
            text += "[Tracks]\nobject ClipA:VideoClip\n  ClipGUID={C}\n  MasterID={Gone}\n"
                    "  FileName=/m/walk.mp4\nend\n";
        ASSERT_TRUE(LoadIniText(p->Document(), text));
        auto* undo = new TKovUndo(p.Get());
        // SetUndo hands back the undo object it replaces, which the caller must free. The new one
        // is used through the raw pointer from here on.
        Free(p->SetUndo(undo));
        // The call under test: the master {Gone} matches no object, and saving the state is what
        // replaces it with {V}.
        undo->SaveState();
        TIniSection* tracks = TIniFile::FindSection(p->Document(), u"Tracks");
        if (!withClip) {
            EXPECT_EQ(tracks, nullptr);
            continue;
        }
        ASSERT_NE(tracks, nullptr);
        EXPECT_EQ(KeyOf(tracks->FindObject(u"ClipA"), u"MasterID"), u"{V}");
    }
}

// Published shows carry their slides' number and count macros written out, counted as the
// writer counts them (not as the document's "Times" says).
TEST(ClipStore, APublishedShowsTextsHaveTheirSlideMacrosWrittenOut)
{
    auto show = New<TIniFile>();
    ASSERT_TRUE(LoadIniText(show.Get(),
                            "[Slide1]\nobject Container:Root\n  object T:Text\n"
                            "    Text=<%SlideIndex%>/<%SlidesCount%>\n  end\nend\n"
                            "[Slide2]\nobject Container:Root\n  object T:Text\n"
                            "    Text=<%slideindex%> of <%SlidesCount%>\n  end\nend\n"
                            "[Times]\nopt_slidescount=5\n"));
    // Three different counts are in play: two slide sections exist, "Times" says 5 and the caller
    // says 3. The texts must show the caller's 3.
    PrepareTextsForShow(show.Get(), 3);
    auto text = [&](const char16_t* slide) {
        return KeyOf(TIniFile::FindSection(show.Get(), slide)->FindObject(u"Container")
                         ->FindObject(u"T"), u"Text");
    };
    EXPECT_EQ(text(u"Slide1"), u"1/3");
    EXPECT_EQ(text(u"Slide2"), u"2 of 3") << "any case; a missing third slide ends the walk";
}

TEST(ClipStore, AVideoBecomesTheFirstUserOfANewClipInOneUndoStep)
{
    TProgramEnv env;
    auto p = New<TKovProject>();
    ASSERT_TRUE(LoadIniText(p->Document(),
                            "[Main]\nglobalversion=1\n[Slide1]\nname=A\n[Slide2]\n"
                            "object Container:Root\n  object V:Video\n    GUID={V}\n"
                            "    FileName=/m/walk.mp4\n    StartVideoTime=700\n    Master=1\n"
                            "  end\nend\n[Times]\nopt_slidescount=2\nopt_synchpos1=3000\n"
                            "opt_synchpos2=7000\n"));
    auto* undo = new TKovUndo(p.Get());
    Free(p->SetUndo(undo));
    // Saves the starting point first. The comparison text is taken after it because saving a state
    // may itself change the clips' masters.
    undo->SaveState();
    const std::string before = DocumentText(p.Get());
    TIniList* video = p->Slides->GetItem(1)->GetSection()->FindObject(u"Container")->FindObject(u"V");
    ASSERT_TRUE(video);
    // The slide index counts from 0, so 1 is slide 2, and it comes back as the clip's
    // StartSlideIdx. The document had no "Tracks" section; the call has to create it.
    ASSERT_TRUE(CreateClipFromObject(p.Get(), video, 1));
    TIniSection* tracks = TIniFile::FindSection(p->Document(), u"Tracks");
    ASSERT_TRUE(tracks);
    const UnicodeString guid = KeyOf(video, u"ClipGUID");
    TIniList* clip = FindVideoClip(tracks, guid);
    ASSERT_TRUE(clip) << "the object names its new clip";
    EXPECT_EQ(KeyOf(clip, u"FileName"), u"/m/walk.mp4");
    EXPECT_EQ(KeyOf(clip, u"StartVideoTime"), u"700");
    EXPECT_EQ(KeyOf(clip, u"MasterID"), u"{V}");
    EXPECT_EQ(KeyOf(clip, u"StartSlideIdx"), u"1");
    // The object came with Master=1. The choice now stands in the clip's MasterID, and the mark on
    // the object is turned off.
    EXPECT_EQ(KeyOf(video, u"Master"), u"0");
    EXPECT_FALSE(CreateClipFromObject(p.Get(), video, 1)) << "it has a clip already";
    // The second state closes the step. One Undo must then take back the new store as well as the
    // ClipGUID and Master keys written to the video.
    undo->SaveState();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(DocumentText(p.Get()), before) << "the store's change was recorded";
}

}  // namespace
}  // namespace kov::test
