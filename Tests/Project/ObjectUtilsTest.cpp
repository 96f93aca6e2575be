// The shared operations on object blocks: old slide pictures, objects made images or videos,
// GIF animation keys, new ids, lookups, slide macros, stored choices and navigation-bar layouts.
#include "IniTestDoc.h"
#include "OsText.h"
#include "ProjectTestSupport.h"
#include "qxKovUtils.h"
#include <cstdlib>
#include <fstream>

namespace kov::test {
namespace {

// Finds a block by a colon-separated path, such as "Slide1:A:K" for block K inside object A of
// section Slide1. The result is null when the path leads nowhere or to something that is not a
// list, and it still belongs to the document, so the document must outlive it.
TIniList* ObjAt(TIniFile* doc, const UnicodeString& path)
{
    // A closing colon is added here, so callers write the path without one. The type is checked
    // before the cast because a path may also end at an item that is not a list.
    TIniItem* item = doc->ResolvePath(path + u":", u':', false);
    return item && item->Is<TIniList>() ? static_cast<TIniList*>(item) : nullptr;
}

// Checks the form only: 36 characters between two braces make 38. Placeholder ids in these tests,
// such as "{old}", are shorter and fail, so a pass also shows that a new id was written. The size
// is compared first, which keeps front and back from being called on empty text.
bool IsGuidText(const UnicodeString& s)
{
    return s.size() == 38 && s.front() == u'{' && s.back() == u'}';
}

TEST(SlideConverter, AnOldSlidePictureBecomesAnImageObject)
{
    const struct {
        const char* Keys;
        // Chooses the fit mode of the new image: false gives "PlaceInto", true gives "None".
        bool KeepSize;
        const char16_t* FitMode;  // nil: not converted
        const char* Why;
    } rows[] = {
        {"Picture=/p/a b.jpg\n", false, u"PlaceInto", "ShowPic missing counts as shown"},
        {"ShowPic=1\nPicture=/p/a b.jpg\n", true, u"None", "kept at its size"},
        {"ShowPic=0\nPicture=/p/a b.jpg\n", false, nullptr, "hidden picture"},
        {"ShowPic=1\nPicture=\n", false, nullptr, "no picture"},
    };
    auto converter = New<TKovSlideConverter>();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        // Each row gets its own document, because the conversion changes the slide in place.
        TRef<TIniFile> doc = IniDocFromText(std::string("[Slide1]\n") + r.Keys);
        TIniSection* slide = TIniFile::FindSection(doc.Get(), u"Slide1");
        converter->ConvertSlidePicture(slide, r.KeepSize);
        TIniObject* image = slide->FindObjectOfType(u"Image1", u"Image");
        if (!r.FitMode) {
            // A slide that is not converted must hold no object at all, not even an empty image
            // block.
            EXPECT_EQ(slide->GetFirstObject(), nullptr);
            continue;
        }
        // The checks below read through this pointer, so the row cannot go on without the image.
        ASSERT_TRUE(image);
        EXPECT_EQ(KeyOf(image, u"ImageName"), u"/p/a b.jpg");
        EXPECT_EQ(KeyOf(image, u"FitMode"), r.FitMode);
        EXPECT_TRUE(IsGuidText(KeyOf(image, u"GUID")));
        TIniObject* key = image->FindObjectOfType(u"KeyPoint1", u"KeyPoint");
        ASSERT_TRUE(key);
        // The image gets one keyframe block with no keys in it: the block has to exist, but it
        // states no values of its own.
        EXPECT_EQ(key->Count(), 0);
    }
}

TEST(ObjectConversion, VideosAndImagesKeepOnlyTheirOwnKeys)
{
    // P carries the keys that belong only to images and V those that belong only to videos. Both
    // also have an opacity, which must survive, and an old id, which must not. W has hardly any
    // keys, to show what a conversion leaves unwritten.
    TRef<TIniFile> doc = IniDocFromText(
        "[S]\n"
        "object P:Image\n  ImageName=/p/a.png\n  IsMask=1\n  MipLodBias=1\n  Filtering=2\n"
        "  Processing=1\n  AnimColumns=2\n  AnimRows=2\n  AnimInterval=100\n  AnimRepCount=0\n"
        "  AnimOffset=0\n  AnimCount=4\n  GUID={old}\n  Opacity=50\nend\n"
        "object V:Video\n  FileName=/p/v.mp4\n  DeinterlaceType=1\n  Duration=100\n"
        "  StartKOVTime=1\n  StartVideoTime=2\n  ClipGUID={c}\n  LoadFromDisk=1\n  Mute=1\n"
        "  Master=1\n  GUID={old}\n  Opacity=50\nend\n"
        "object W:Video\n  FileName=/p/w.mp4\nend\n");
    TIniList* p = ObjAt(doc.Get(), u"S:P");
    // The block is changed in place, so the pointer stays usable for the checks after the call.
    // Only its type and keys change.
    MakeVideoObject(p, u"/p/clip.mp4", 4200);
    EXPECT_EQ(TIniItem::GetValue(p), u"Video");
    EXPECT_EQ(KeyOf(p, u"FileName"), u"/p/clip.mp4");
    EXPECT_EQ(KeyOf(p, u"Duration"), u"4200");
    EXPECT_EQ(KeyOf(p, u"AutoRotate"), u"1");
    EXPECT_EQ(KeyOf(p, u"Opacity"), u"50");
    // The old id "{old}" has five characters and would fail this check, so the converted object
    // must have received a new one.
    EXPECT_TRUE(IsGuidText(KeyOf(p, u"GUID")));
    // These keys must be removed, not emptied: the helper's "<missing>" answer stands for a key
    // that is not there.
    for (const char16_t* gone :
         {u"ImageName", u"IsMask", u"MipLodBias", u"Filtering", u"Processing", u"AnimColumns",
          u"AnimRows", u"AnimInterval", u"AnimRepCount", u"AnimOffset", u"AnimCount"})
        EXPECT_EQ(KeyOf(p, gone), u"<missing>") << ToOsText(gone);

    TIniList* v = ObjAt(doc.Get(), u"S:V");
    // The opposite direction, with the last argument asking for a mask, which is written as
    // IsMask=1.
    MakeImageObject(v, u"/p/mask.png", true);
    EXPECT_EQ(TIniItem::GetValue(v), u"Image");
    EXPECT_EQ(KeyOf(v, u"ImageName"), u"/p/mask.png");
    EXPECT_EQ(KeyOf(v, u"IsMask"), u"1");
    EXPECT_EQ(KeyOf(v, u"Opacity"), u"50");
    EXPECT_NE(KeyOf(v, u"GUID"), u"{old}");
    for (const char16_t* gone :
         {u"FileName", u"DeinterlaceType", u"Duration", u"StartKOVTime", u"StartVideoTime",
          u"ClipGUID", u"LoadFromDisk", u"Mute", u"Master"})
        EXPECT_EQ(KeyOf(v, gone), u"<missing>") << ToOsText(gone);

    TIniList* w = ObjAt(doc.Get(), u"S:W");
    MakeImageObject(w, u"/p/w.png", false);
    // For an image that is not a mask the key is left out and not written as 0.
    EXPECT_EQ(KeyOf(w, u"IsMask"), u"<missing>");
}

TEST(ObjectConversion, AGifGetsTheAnimationKeysOfItsFrames)
{
    TTempFolder dir;
    // The upper-case extension is deliberate: a GIF has to be recognised by its name in any case.
    const std::string gif = (dir.Path() / "Anim.GIF").string();
    // The command makes three frames of one colour each. The quotes keep a folder name with spaces
    // in one piece, and any result other than 0 skips the test instead of failing it.
    if (std::system(("convert -delay 20 -size 8x6 xc:red xc:blue xc:lime -loop 3 '" + gif +
                     "' >/dev/null 2>&1")
                        .c_str()) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    TRef<TIniFile> doc = IniDocFromText("[S]\nobject A:Image\nend\nobject B:Image\nend\n");
    TIniList* a = ObjAt(doc.Get(), u"S:A");
    FillGifAnimKeys(a, dir / "Anim.GIF");
    EXPECT_EQ(KeyOf(a, u"AnimCount"), u"3");
    // One interval for each frame, in milliseconds. GIF delays count hundredths of a second, so a
    // delay of 20 becomes 200.
    EXPECT_EQ(KeyOf(a, u"AnimInterval"), u"200,200,200");
    // The repeat count the file holds: ImageMagick stores "-loop 3" as 2 repeats.
    EXPECT_EQ(KeyOf(a, u"AnimRepCount"), u"2");
    // The frames are laid out in a grid that needs at least one cell for each of them. The
    // fallback of 0 makes an absent key give a product of 0, which fails the check below.
    const int32_t cells = TIniItem::GetInteger(TIniList::FindKey(a, u"AnimColumns"), 0) *
                          TIniItem::GetInteger(TIniList::FindKey(a, u"AnimRows"), 0);
    EXPECT_GE(cells, 3);

    // Other files, missing ones and broken ones fill nothing.
    std::ofstream(dir.Path() / "broken.gif") << "GIF89a";
    // One block serves all three names, so a key written for any of them would show up in the
    // count.
    TIniList* b = ObjAt(doc.Get(), u"S:B");
    for (const std::u16string& name :
         {dir / "Anim.png", dir / "missing.gif", dir / "broken.gif"}) {
        FillGifAnimKeys(b, name);
        EXPECT_EQ(b->Count(), 0) << ToOsText(name);
    }
}

TEST(ObjectConversion, NewIdsSkipKeyframesAndMusicIdsAreFilled)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Main]\n"
        "object Music:Music\n"
        "  object T:TMusicTrack\n    GUID=\n"
        "    object I:TMusicItem\n      GUID={keep}\n    end\n"
        "  end\nend\n"
        "[Slide1]\n"
        "object A:Image\n  GUID={a}\n"
        "  object K:KeyPoint\n    GUID={k}\n  end\nend\n");
    // The image's id is replaced, but the keyframe inside it keeps "{k}": the walk over the slide
    // does not give keyframes new ids.
    NewObjectGuids(TIniFile::FindSection(doc.Get(), u"Slide1"));
    EXPECT_TRUE(IsGuidText(KeyOf(ObjAt(doc.Get(), u"Slide1:A"), u"GUID")));
    EXPECT_EQ(KeyOf(ObjAt(doc.Get(), u"Slide1:A:K"), u"GUID"), u"{k}");
    // Fills only what is empty: the track's blank id gets a value, while the item's "{keep}"
    // stays, so anything that refers to it still matches.
    EnsureMusicGuids(doc.Get());
    EXPECT_TRUE(IsGuidText(KeyOf(ObjAt(doc.Get(), u"Main:Music:T"), u"GUID")));
    EXPECT_EQ(KeyOf(ObjAt(doc.Get(), u"Main:Music:T:I"), u"GUID"), u"{keep}");
    // A null document is accepted and does nothing.
    EnsureMusicGuids(nullptr);
}

TEST(ObjectConversion, MusicBlocksWithoutAnIdKeyKeepNone)
{
    // Tracks and options never carry one (the music writer leaves it out): a project that holds
    // none saves as it was opened.
    TRef<TIniFile> doc = IniDocFromText(
        "[Main]\n"
        "object Music:Music\n"
        "  object Track0:TMusicTrack\n"
        "    object Item0:TMusicItem\n      FileName=a.mp3\n    end\n"
        "  end\nend\n");
    // The counterpart of the test above: an id key that is present but blank is filled, while a
    // block without the key is left without it.
    EnsureMusicGuids(doc.Get());
    for (const char16_t* path : {u"Main:Music", u"Main:Music:Track0", u"Main:Music:Track0:Item0"})
        EXPECT_EQ(TIniList::FindKey(ObjAt(doc.Get(), path), u"GUID"), nullptr);
    // The file name is still the item's only entry, so nothing else was added either.
    EXPECT_EQ(ObjAt(doc.Get(), u"Main:Music:Track0:Item0")->Count(), 1);
}

TEST(ObjectLookups, TransitionAndVideoObjectsAreFound)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject A:Image\nend\n"
        "[Slide2]\nobject G:Group\n  object K:KeyPoint\n"
        "    object V:Video\n      FileName=\n    end\n  end\nend\n"
        "[Slide3]\nobject V:Video\n  FileName=/p/third.mp4\nend\n"
        "[effect_abc]\n");
    TIniSection* slide1 = TIniFile::FindSection(doc.Get(), u"Slide1");
    // With false the call only looks, so a slide without a transition gives null and stays
    // unchanged.
    EXPECT_EQ(GetTransitionObject(slide1, false), nullptr);
    // With true the object is created when it is absent, and it starts with the default reference
    // and index 0.
    TIniObject* effect = GetTransitionObject(slide1, true);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetName(), u"TheEffect");
    EXPECT_EQ(KeyOf(effect, u"ref"), u"default");
    EXPECT_EQ(KeyOf(effect, u"stdidx"), u"0");
    // Asking again returns the object made before. The count of two below, the image and the
    // effect, shows that no second one was added.
    EXPECT_EQ(GetTransitionObject(slide1, true), effect);
    EXPECT_EQ(TObjectList::GetCount(slide1->ObjectList()), 2);

    // The keyframe video counts for the first video, but its file is empty.
    EXPECT_EQ(FindFirstVideo(TIniFile::FindSection(doc.Get(), u"Slide2"))->GetName(), u"V");
    // The search passes over Slide1, which has no video, and Slide2, whose video names no file,
    // and takes the first video with a file name from Slide3.
    EXPECT_EQ(GetFirstVideoFile(doc.Get()), u"/p/third.mp4");
    // The section is called effect_abc, so the lookup adds the prefix itself and ignores case.
    EXPECT_TRUE(FindEffectSection(doc.Get(), u"ABC"));
    EXPECT_FALSE(FindEffectSection(doc.Get(), u"abd"));
}

TEST(ObjectLookups, StabilisedVideosListTheirParts)
{
    // A is stabilised and gives its part, B is not stabilised and must be left out, and C sits in
    // a keyframe inside a group to show that the search goes down into nested blocks.
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide1]\nobject A:Video\n  FileName=/p/a.mp4\n  DoStabilize=1\n"
        "  StartVideoTime=1000\n  Duration=500.5\n  StabilizeStrength=7\nend\n"
        "object B:Video\n  FileName=/p/b.mp4\nend\n"
        "[Slide2]\nobject G:Group\n  object K:KeyPoint\n"
        "    object C:Video\n      FileName=/p/c.mp4\n      DoStabilize=1\n    end\n"
        "  end\nend\n");
    // Filled in parallel with the returned file names: index 0 in each list belongs to a.mp4 and
    // index 1 to c.mp4.
    std::vector<double> starts, ends;
    std::vector<int32_t> strengths;
    EXPECT_EQ(GetStabilisedVideos(doc.Get(), starts, ends, strengths),
              (std::vector<UnicodeString>{u"/p/a.mp4", u"/p/c.mp4"}));
    EXPECT_EQ(starts, (std::vector<double>{1000, 0}));
    // The end is the start plus the duration, 1000 + 500.5. C gives neither, so both of its values
    // are 0.
    EXPECT_EQ(ends, (std::vector<double>{1500.5, 0}));
    // A video that gives no strength is steadied at the decoder's default, as the show plays it.
    EXPECT_EQ(strengths, (std::vector<int32_t>{7, 10}));
}

TEST(ObjectLookups, MusicIsAudibleOnlyWithAFileToPlay)
{
    TTempFolder dir;
    // The content is a single letter and not real audio, so the rows that expect sound depend on
    // the file being there and not on decoding it.
    std::ofstream(dir.Path() / "song.mp3") << "x";
    const std::string song = (dir.Path() / "song.mp3").string();
    const struct {
        // Raw lines for the track and for the item. Each line must end with a line break, because
        // the text is pasted straight into the document below.
        std::string Track, Item;
        bool Audible;
        const char* Why;
    } rows[] = {
        {"", "FileName=" + song + "\n      Duration=3000\n", true, "a file with a duration"},
        {"", "FileName=" + song + "\n      Duration=3000\n      Volume=0\n", false, "silent"},
        {"", "FileName=" + song + "\n", false, "no duration"},
        {"", "FileName=" + song + "\n      Duration=0.4\n", false, "under a ms: plays nothing"},
        {"", "FileName=" + song + "\n      Duration=2.5e3\n", true, "a length in any number form"},
        {"IsMute=1\n", "FileName=" + song + "\n      Duration=3000\n", false, "muted track"},
        {"", "FileName=" + song + ".gone\n      Duration=3000\n", false, "missing file"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIniFile> doc = IniDocFromText("[Main]\nobject Music:Music\n"
                                            "  object T:TMusicTrack\n    " + r.Track +
                                            "    object I:TMusicItem\n      " + r.Item +
                                            "    end\n  end\nend\n");
        // Each row differs from the audible one in its volume, duration, mute flag or file. 2.5e3
        // must be read as 2500, while 0.4 is a valid number but too short to count.
        EXPECT_EQ(HasAudibleMusic(doc.Get()), r.Audible);
    }
    // Without a document there is nothing to hear, so the answer is false and not a failure.
    EXPECT_FALSE(HasAudibleMusic(nullptr));
}

TEST(StoredTexts, SlideMacrosBecomeNumbersInAnyCase)
{
    TRef<TIniFile> doc = IniDocFromText(
        "[Slide3]\n"
        "object T:Text\n  Text=Slide <%slideindex%> of <%SLIDESCOUNT%>\\n<%SlideIndex%>\nend\n"
        "object P:Text\n  Text=C:\\temp <%SlideIndex%>\nend\n"
        "object K:KeyPoint\n  object T:Text\n    Text=<%SlideIndex%>\n  end\nend\n");
    // The slide count comes first and the slide number second, so 10 and 3 give "Slide 3 of 10".
    // The stored line break is a backslash followed by n and has to stay as those two characters.
    ExpandSlideMacros(TIniFile::FindSection(doc.Get(), u"Slide3"), 10, 3);
    EXPECT_EQ(KeyOf(ObjAt(doc.Get(), u"Slide3:T"), u"Text"), u"Slide 3 of 10\\n3");
    // A stray backslash loses nothing.
    EXPECT_EQ(KeyOf(ObjAt(doc.Get(), u"Slide3:P"), u"Text"), u"C:\\temp 3");
    // Text below a keyframe block is not expanded and keeps its macro.
    EXPECT_EQ(KeyOf(ObjAt(doc.Get(), u"Slide3:K:T"), u"Text"), u"<%SlideIndex%>");
}

TEST(StoredTexts, ChoicesConvertBetweenNamesAndNumbers)
{
    const std::vector<UnicodeString> names = {u"Fit", u"Fill", u"Stretch"};
    const struct {
        const char16_t* Value;
        // A valid index must be below this as well as inside the list: "Stretch" is index 2, so a
        // limit of 2 rejects it. With -1 no index is valid.
        int32_t Limit;
        const char16_t* Index;  // NameToIndexText
        const char16_t* Name;   // IndexTextToName
    } rows[] = {
        {u"Fill", 3, u"1", u"Fit"},
        {u"1", 3, u"", u"Fill"},
        {u"7", 3, u"", u"Fit"},
        {u"Stretch", 2, u"", u"Fit"},
        {u"2", 2, u"", u"Fit"},
        {u"fill", 3, u"", u"Fit"},
        {u"", 3, u"", u"Fit"},
        {u"Fit", -1, u"", u"Fit"},
        {u"-1", 3, u"", u"Fit"},
    };
    // The two directions fail differently: an unknown name gives empty text, while an unusable
    // index gives the first name. "Fill" therefore becomes "1" one way, but "Fit" the other way,
    // since it is not a number. Names must match in case, so "fill" is unknown.
    for (const auto& r : rows) {
        SCOPED_TRACE(ToOsText(r.Value));
        EXPECT_EQ(NameToIndexText(r.Value, names, r.Limit), r.Index);
        EXPECT_EQ(IndexTextToName(r.Value, names, r.Limit), r.Name);
    }
    // With an empty list there is no first name to fall back on, so the text comes back as it was.
    EXPECT_EQ(IndexTextToName(u"2", {}, 3), u"2");
    EXPECT_EQ(JoinNumberedText(12, u"a:b"), u"12:a:b");
    UnicodeString rest = u"kept";
    // Without a colon the output variable is not touched, so the caller keeps its earlier value.
    TextAfterColon(u"none", rest);
    EXPECT_EQ(rest, u"kept");
    // The split is at the first colon only, which lets the text after the number hold colons
    // itself.
    TextAfterColon(u"12:a:b", rest);
    EXPECT_EQ(rest, u"a:b");
}

TEST(NavBarLayout, NewButtonsAreAddedAndDroppedOnesRemovedWithoutGaps)
{
    // Two buttons are the same when their names match without the last two characters, so Play01
    // here and Play05 in the update are one button. The status bar skips item2, so this layout has
    // a gap even before the merge.
    TRef<TIniFile> current = IniDocFromText(
        "[top-left]\nitem1=Play01\nitem2=Stop02\nitem3=Info03\nitem4=x\n"
        "[top-right]\nitem1=Exit01\nitem2=Moved02\n"
        "[statusbar-left]\nitem1=Time01\nitem3=Lost03\n");
    TRef<TIniFile> updated = IniDocFromText(
        "[top-left]\nitem1=Play05\nitem2=Info06\nitem3=Help07\nitem4=Moved08\nitem5=y\n"
        "[top-right]\nitem1=Exit01\n"
        "[bottom-left]\nitem1=Zoom01\n"
        "[statusbar-left]\nitem1=Time01\n");
    // Buttons that both layouts know keep the user's text and place, so Play01 is not replaced by
    // Play05. Info03 moves up into the place of the dropped Stop02, and the new Help07 goes to the
    // end, although the update lists it third.
    TRef<TIniFile> merged = MergeNavBarLayout(current.Get(), updated.Get());
    // Stop is gone; Help and Zoom are new; Moved stays where the user put it; "x" and "y" are
    // one button (nothing but their last two characters).
    const struct {
        const char16_t* Section;
        std::vector<UnicodeString> Items;
    } rows[] = {
        {u"top-left", {u"Play01", u"Info03", u"x", u"Help07"}},
        {u"top-right", {u"Exit01", u"Moved02"}},
        {u"bottom-left", {u"Zoom01"}},
        {u"statusbar-left", {u"Time01"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(ToOsText(r.Section));
        TIniSection* s = TIniFile::FindSection(merged.Get(), r.Section);
        ASSERT_TRUE(s);
        std::vector<UnicodeString> items;
        // Reading stops at the first absent number, so a gap left in the numbering would cut the
        // list short and fail the comparison.
        for (int32_t n = 1; TIniItem* key = s->FindKeyNumbered(u"item", n); ++n)
            items.push_back(TIniItem::GetValue(key));
        EXPECT_EQ(items, r.Items);
    }
    // The user's own layout is not touched; no update changes nothing.
    EXPECT_EQ(KeyOf(TIniFile::FindSection(current.Get(), u"top-left"), u"item2"), u"Stop02");
    // A null update still gives a usable layout, and no button is dropped from it: Stop02 is kept
    // here, though the merge above removed it.
    TRef<TIniFile> same = MergeNavBarLayout(current.Get(), nullptr);
    EXPECT_EQ(KeyOf(TIniFile::FindSection(same.Get(), u"top-left"), u"item2"), u"Stop02");
}

}  // namespace
}  // namespace kov::test
