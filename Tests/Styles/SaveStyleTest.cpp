// A project saved as a style: placeholders renumbered per slide, pictures of placeholders shown
// elsewhere made references, files copied once under lower-case names, the stored copy trimmed
// (the caller's project untouched), refusals, and a replaced style keeping its media.
#include "ProjectBackEnd.h"
#include "StylesTestSupport.h"
#include "IniTestDoc.h"
#include "KovShowModel.h"
#include "qxCaseFolding.h"
#include "qxDOM.h"
#include "qxIni.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleApply.h"
#include "qxXMLUtils.h"
#include "qxXMLTemplates.h"
#include "SavedDocText.h"

namespace kov::test {
namespace {

// Writes a template description to disk and loads it back as an element. The default body links
// Slide1 and Slide3 and leaves Slide2 out, which the trimming checks depend on.
TRef<TXMLElement> Description(const fs::path& temp, const std::string& body = "<body><slide>"
                                                    "<sectionlink section=\"Slide1\"/></slide>"
                                                    "<slide><sectionlink section=\"Slide3\"/>"
                                                    "</slide></body>")
{
    // The counter lasts across calls, so a test that needs two descriptions gets two files instead
    // of overwriting the first.
    static int n = 0;
    const fs::path file = temp / ("d" + std::to_string(++n) + ".xml");
    WriteBytes(file, "<template name=\"Saved\" subtype=\"Mine\" aspect=\"4:3\" guid=\"{OLD}\">" +
                         body + "</template>");
    return LoadXMLElementFromFile(U(file.string()), u"template");
}

// An absent attribute reads as an empty string, the same as one present but empty.
std::string Attr(TXMLElement* e, const char16_t* name)
{
    const int32_t i = e->Attributes.IndexOf(name);
    return i < 0 ? "" : S8(e->Attributes[size_t(i)].Value);
}

class SaveStyle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The mixed-case name lets a test see that the copy in the store is written in lower case.
        WriteBytes(Store.Root() / "pics" / "Photo.JPG", "photo");
        Pic = (Store.Root() / "pics" / "Photo.JPG").string();
        // Slide1 has placeholders numbered 5, 2, 5 and a fixed picture without an index. Slide2
        // has a transition and a picture. On Slide3, Again names the same file as A and C but has
        // no index, and Own repeats the fixed picture.
        std::string t =
            "[Main]\nglobalversion=1\nminorversion=34\nobject Music:Music\n  FileName=song.mp3\n"
            "end\n[Slide1]\nobject Container:Root\n"
            "  object A:Image\n    ImageIndex=5\n    ImageName=/p/a.png\n  end\n"
            "  object B:Image\n    ImageIndex=2\n    ImageName=/p/b.png\n  end\n"
            "  object C:Image\n    ImageIndex=5\n    ImageName=/p/a.png\n  end\n"
            "  object Fixed:Image\n    ImageName=" + Pic + "\n  end\nend\n"
            "[Slide2]\nKFSD=1\nobject TheEffect:AnEffect\n  ref=fade\nend\n"
            "object Container:Root\n  object X:Image\n    ImageName=" + Pic + "\n  end\nend\n"
            "[Slide3]\nobject Container:Root\n  object Again:Image\n    ImageName=/p/a.png\n"
            "  end\n  object Own:Image\n    ImageName=" + Pic + "\n  end\nend\n"
            "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
            "opt_synchpos3=3000\n";
        Project = IniDocFromText(t);
        // The pictures named here are nowhere: every one measures 40 x 30.
        ProjectBackEnd().ImageSize = [](const UnicodeString&, int32_t& w, int32_t& h) {
            w = 40, h = 30;
            return true;
        };
        Storage = New<TKOVStyleStorage>(Store.IndexPath());
    }
    // The size hook lives in the shared back end, not in the fixture, so it is cleared here to
    // keep the 40 x 30 answer out of later tests.
    void TearDown() override { ProjectBackEnd().ImageSize = nullptr; }
    // Loads the source document that the saved element names in its filename attribute and keeps
    // it in Source, where At reads it. The pointer returned is good until the next call, which
    // replaces Source.
    TIniFile* Saved(TXMLElement* element)
    {
        Source = New<TIniFile>();
        Source->LoadFromFile(StylePathToNative(U(Attr(element, u"filename"))));
        return Source.Get();
    }
    // Reads one value from the document loaded last by a colon-separated path of section, objects
    // and key. Source is null until Saved has run, so Saved must come first.
    std::string At(const char* path)
    {
        return S8(TIniItem::GetValue(Source->ResolvePath(U(path), u':', false)));
    }
    // The project as the editor hands it over: its document with the times read once.
    const TShowModel* Model()
    {
        // The member holds the model so that the raw pointer outlives this call; the next call to
        // Model replaces it.
        ProjectShow = ShowModelOf(Project.Get());
        return ProjectShow.Get();
    }

    // Declared first and so destroyed last, after the storage and the documents that work with its
    // files.
    TStoreFolder Store;
    std::string Pic;
    TRef<TIniFile> Project;
    TRef<TShowModel> ProjectShow;
    TRef<TIniFile> Source;
    TRef<TKOVStyleStorage> Storage;
};

TEST_F(SaveStyle, AProjectBecomesAStyle)
{
    // The project's text is taken before saving and compared at the end, since the trimming must
    // touch the stored copy and not this document.
    const std::string before = SavedDocText(Project.Get());
    TRef<TXMLElement> d = Description(Store.Root());
    ASSERT_EQ(Storage->SaveStyle(d.Get(), Model()), 0);
    TXMLElement* element = d.Detach();  // the store has it now
    EXPECT_NE(Attr(element, u"guid"), "{OLD}") << "a new style gets a new GUID";
    EXPECT_EQ(Attr(element, u"minorversion"), "34");
    // Called for its effect: it fills Source for the At checks below.
    Saved(element);
    // 5, 2, 5 (the two 5s one picture) become 2, 1, 2.
    EXPECT_EQ(At("Slide1:Container:A:ImageIndex"), "2");
    EXPECT_EQ(At("Slide1:Container:B:ImageIndex"), "1");
    EXPECT_EQ(At("Slide1:Container:C:ImageIndex"), "2");
    // A placeholder's path gives way to a text with the picture's size, here the 40 and 30 from
    // the fixture's hook.
    EXPECT_EQ(At("Slide1:Container:A:ImageName"), "TextWithSize:40:30");
    // The picture of placeholder 2 of the first slide, shown on the third: a reference.
    EXPECT_EQ(At("Slide3:Container:%reference%-2,2:ImageName"), "TextWithSize:40:30");
    // One copy of a fixed picture used twice, under its name in lower case.
    const std::string copied = At("Slide1:Container:Fixed:ImageName");
    EXPECT_EQ(copied, At("Slide3:Container:Own:ImageName"));
    // The ten characters are the backslash and the nine of "photo.jpg", made from Photo.JPG.
    EXPECT_EQ(copied.substr(copied.size() - 10), "\\photo.jpg");
    EXPECT_EQ(ReadBytes(S8(StylePathToNative(U(copied)))), "photo");
    // The stored copy is trimmed: no music; a slide no template shows keeps its transition.
    EXPECT_EQ(Source->FindSection(Source.Get(), u"Main")->FindObject(u"Music"), nullptr);
    EXPECT_EQ(At("Slide2:KFSD"), "1");
    EXPECT_EQ(At("Slide2:TheEffect:ref"), "fade");
    // The description does not link Slide2, so its picture is dropped while its transition
    // settings stay.
    EXPECT_EQ(At("Slide2:Container:X:ImageName"), "");
    EXPECT_EQ(SavedDocText(Project.Get()), before) << "the caller's project stays as it was";
    TStyleInfo info;
    EXPECT_TRUE(Storage->FindStyle(U(Attr(element, u"guid")), info, kStyleKeyGUID));
}

TEST_F(SaveStyle, RefusalsWriteNothing)
{
    TRef<TXMLElement> first = Description(Store.Root());
    ASSERT_EQ(Storage->SaveStyle(first.Get(), Model()), 0);
    first.Detach();
    // Taken after the first save, so the final comparison shows that neither refusal added or
    // removed a path in the store.
    const auto tree = TreeOf(Store.Store());
    TRef<TXMLElement> same = Description(Store.Root());
    // This description still says {OLD} while the stored style got a new GUID, so the match comes
    // from something other than the GUID. With no OnConfirmOverwrite set, the save ends with 16.
    EXPECT_EQ(Storage->SaveStyle(same.Get(), Model()), 16)
        << "the same identity, nobody to allow the overwrite";
    TRef<TXMLElement> bodiless = Description(Store.Root(), "<slide/>");
    // A description without a body is refused with its own code, 32, and leaves a message.
    EXPECT_EQ(Storage->SaveStyle(bodiless.Get(), Model()), 32);
    EXPECT_FALSE(Storage->Messages.empty());
    EXPECT_EQ(TreeOf(Store.Store()), tree);
}

TEST_F(SaveStyle, AReplacedStyleKeepsItsMedia)
{
    TRef<TXMLElement> first = Description(Store.Root());
    ASSERT_EQ(Storage->SaveStyle(first.Get(), Model()), 0);
    TXMLElement* element = first.Detach();
    const std::string guid = Attr(element, u"guid");
    const std::string copied = S8(
        TIniItem::GetValue(Saved(element)->ResolvePath(u"Slide1:Container:Fixed:ImageName", u':',
                                                       false)));
    // The style edited again: its project refers to the media in the style's own folder.
    TRef<TIniFile> again = IniDocFromText(
        "[Main]\nglobalversion=1\nminorversion=34\n[Slide1]\nobject Container:Root\n"
        "  object Fixed:Image\n    ImageName=" + copied + "\n  end\nend\n[Slide3]\n"
        "[Times]\nopt_slidescount=3\nopt_synchpos1=1000\nopt_synchpos2=2000\n"
        "opt_synchpos3=3000\n");
    // Without this consent the second save would return 16, as in the refusal test.
    Storage->OnConfirmOverwrite = [](TKOVStyleStorage&, const UnicodeString&) { return true; };
    TRef<TXMLElement> replacing = Description(Store.Root());
    // The temporary model lives until the end of the full expression, long enough for the call.
    ASSERT_EQ(Storage->SaveStyle(replacing.Get(), ShowModelOf(again.Get()).Get()), 0);
    TXMLElement* replaced = replacing.Detach();
    EXPECT_EQ(Attr(replaced, u"guid"), guid) << "the replaced style's identity";
    const std::string now = S8(TIniItem::GetValue(
        Saved(replaced)->ResolvePath(u"Slide1:Container:Fixed:ImageName", u':', false)));
    // The bytes are compared rather than the path, as the replaced style may store the picture
    // under another name.
    EXPECT_EQ(ReadBytes(S8(StylePathToNative(U(now)))), "photo");
}

TEST(StyleFileNames, UniqueNamesCountUp)
{
    TStoreFolder store;
    WriteBytes(store.Store() / "{G}" / "style.xml", "x");
    // style.xml is taken, so the first free name is style_1.xml. The next check has a free name,
    // which gets no number, and a folder without its closing backslash, which is added.
    EXPECT_EQ(S8(UniqueFileName(u"%store%\\Slide Styles\\{G}\\", u"style", u".xml")),
              "%store%\\Slide Styles\\{G}\\style_1.xml");
    EXPECT_EQ(S8(UniqueFileName(u"%store%\\Slide Styles\\{G}", u"source", u".kov")),
              "%store%\\Slide Styles\\{G}\\source.kov");
    const UnicodeString folder = NewStyleFolder();
    // The fixed prefix is 21 characters: 7 for "%store%", 12 for "Slide Styles" and two
    // backslashes. The rest of the folder name is not compared.
    EXPECT_EQ(S8(folder.substr(0, 21)), "%store%\\Slide Styles\\");
}

}  // namespace
}  // namespace kov::test
