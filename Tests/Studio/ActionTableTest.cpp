// The main window's action table in English: the menu bar, its menus and the ten lists as a
// committed text dump, every caption found in "English.ini"; the slide panel's events record
// and the media kinds of file names.
#include "KovActionTable.h"
#include "KovLangTexts.h"
#include "KovTest.h"
#include "NewSlidePanelEvents.h"
#include "qxActions.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include <filesystem>
#include <fstream>

namespace kov {
namespace {

// Reads the bytes as they are, in binary mode so that line ends are not translated. A file that
// cannot be opened gives an empty string, so a missing dump shows up as a failed comparison in the
// test and not as an error here.
std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The five sets of the main window with the program's English texts.
class ActionTable : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(KOV_ENGLISH_INI, Dir.Path() / "English.ini");
        LoadLanguageFiles(UTF8ToUnicode(Dir.Path().string()), u"English");
        // The root set has to exist first, because each of the four calls after it takes the set
        // as its argument.
        Root = TRef<TActionsSet>::Adopt(KovRegisterRootActions());
        KovRegisterFileViewActions(Root.Get());
        KovRegisterSlideActions(Root.Get());
        KovRegisterAudioTrackActions(Root.Get());
        KovRegisterMainMenuActions(Root.Get());
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the sets are let go while the language texts are
        // still loaded.
        Root = nullptr;
        FreeLanguageFiles();
    }
    test::TTempFolder Dir;
    TRef<TActionsSet> Root;
};

TEST_F(ActionTable, TheEnglishDumpOfTheMenuBarAndTheTenListsIsTheCommittedOne)
{
    std::string dump = "[Menu bar]\n";
    TRef<TMainMenuActionsHelper> bar =
        TRef<TMainMenuActionsHelper>::Adopt(KovBuildMainMenu(Root.Get(), nullptr));
    ASSERT_EQ(bar->Entries.size(), 7u);
    // Each entry of the bar is wrapped in a one-item list of its own, so that the dump function,
    // which takes a list, writes the entry together with its submenu.
    for (const TActionsList::TItem& e : bar->Entries) {
        TActionsList entry(nullptr);
        entry.Add(e.Action, e.SubList);
        dump += DumpActionsList(&entry);
    }
    // The order of the rows is the order of the sections in the committed file, so moving or
    // renaming a row changes the dump.
    const std::pair<const char*, TActionsList* (*)(TActionsSet*)> lists[] = {
        {"Recent projects", &KovRecentProjectsList},
        {"Audio track popup", &KovAudioTrackPopupList},
        {"Timeline popup", &KovTimelinePopupList},
        {"Tool bar popup", &KovToolbarPopupList},
        {"Audio add", &KovAudioAddList},
        {"Audio tool bar popup", &KovAudioToolbarPopupList},
        {"File list popup", &KovFileListPopupList},
        {"Slide list popup", &KovSlideListPopupList},
        {"Publish", &KovPublishList},
        {"Save", &KovSaveList},
    };
    for (const auto& [name, make] : lists)
        dump += std::string("[") + name + "]\n" + DumpActionsList(make(Root.Get()));
    const std::string golden = std::string(KOV_TEST_DATA) + "/Studio/MainMenuDump.txt";
    // The variable counts as set whatever its value, even an empty one. The stream is a temporary
    // that is closed at the end of its statement, so in an update run the comparison below already
    // reads the text just written.
    if (std::getenv("KOV_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << dump;
    EXPECT_EQ(dump, ReadFileText(golden));
    // A caption without a text begins with a question mark. This check still fails in an update
    // run, where the comparison above cannot.
    EXPECT_EQ(dump.find("\"?"), std::string::npos) << "a caption key missing in English.ini";
}

TEST_F(ActionTable, IdsOfTheRootSetResolveThereFirstAndSharedShortcutsFollowTheTable)
{
    TAction* a = Root->FindById(2001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Owner, Root.Get()) << "2001 exists in the root and the slide set";
    // 3019 and 3020 share Alt+C: the later row, 3020, is tried first.
    int32_t ran = 0;
    // The set is reached through the action's Owner. The recorded id becomes 3020 only if that
    // action belongs to the same set as 3019; it stays 0 if the handler is not run.
    TActionsSet* slides = Root->FindById(3019)->Owner;
    slides->SetHandlers([&](TActionsSet*, TAction* x) { ran = x->Id; }, nullptr);
    EXPECT_TRUE(Root->HandleShortcut('C', ssAlt));
    EXPECT_EQ(ran, 3020);
    for (int32_t id : {100002, 100003, 100004})
        EXPECT_EQ(Root->FindById(id)->Shortcuts.front().Key,
                  id == 100002 ? 179 : id == 100003 ? 178 : 166);
}

TEST(SlidePanelEvents, UnassignedEntriesGiveTheirDefaults)
{
    auto events = New<TSlidePanelEvents>();
    TRef<TSlideEventsCaller> caller = New<TSlideEventsCaller>(nullptr, events.Get());
    EXPECT_TRUE(caller->CanRenderThumbnails());
    EXPECT_FALSE(caller->IsPreviewPlaying());
    EXPECT_EQ(caller->GetCachedThumbnail(u"a.jpg"), nullptr);
    EXPECT_FALSE(caller->InsertFiles(-1, 0, {u"a.jpg"}));
    EXPECT_FALSE(caller->ShowPopupMenu({}, nullptr));
    EXPECT_EQ(TSlideEventsCaller::GetTimelineHeight(nullptr), 0);
    TSlideEventsCaller::SetTimelineHeight(nullptr, 5);  // a nil caller does nothing
    caller->SlideDoubleClick(1, true);  // unassigned: nothing is posted
    // Assigned after the caller was made, so the caller has to look the handler up in the events
    // object at the time of the call and not copy it when it is constructed.
    events->OnSlideDoubleClick = [&](TRefObject* sender, int32_t button) {
        EXPECT_EQ(sender, nullptr);
        EXPECT_EQ(button, 2);
    };
    caller->SlideDoubleClick(2, false);
    EXPECT_THROW(TSlideEventsCaller(nullptr, nullptr), EAssertionFailed);
}

TEST(MediaKinds, FileNamesSortByTheirExtension)
{
    test::TTempFolder dir;
    // A real folder with a picture's extension: the kind must come from the disk here, because the
    // name alone would give an image.
    std::filesystem::create_directories(dir.Path() / "photos.jpg");
    struct TCase {
        UnicodeString Name;
        uint32_t Kind;
    };
    // The upper-case MP4 shows that case does not matter. Apart from the folder, the test creates
    // none of these, so their kind comes from the name alone.
    const TCase cases[] = {
        {u"clip.MP4", mkVideo},       {u"song.flac", mkAudio},
        {u"photo.qxgfx", mkImage},    {u"notes.txt", mkOtherFile},
        {u"noextension", mkOtherFile},
        {UTF8ToUnicode((dir.Path() / "photos.jpg").string()), mkFolder},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Name));
        EXPECT_EQ(GetMediaKind(c.Name), c.Kind);
    }
    const std::vector<UnicodeString> mixed = {u"a.jpg", u"b.avi", u"c.mp3", u"d.txt", u"e.png"};
    // The result is a union of bits. The first four names are of four different kinds and give the
    // four bits set in 0x40000007; e.png is another image and would add nothing.
    EXPECT_EQ(MediaKindsOf(mixed), 0x40000007u);
    EXPECT_EQ(MediaKindsScanned(), 4) << "the scan stops once every kind was seen";
    std::vector<UnicodeString> picked;
    // With a null list the files are counted without being collected. The second call must give
    // the same count and keep the order of the input.
    EXPECT_EQ(FilterFilesByKind(nullptr, mixed, mkImage | mkVideo), 3);
    EXPECT_EQ(FilterFilesByKind(&picked, mixed, mkImage | mkVideo), 3);
    EXPECT_EQ(picked, (std::vector<UnicodeString>{u"a.jpg", u"b.avi", u"e.png"}));
}

}  // namespace
}  // namespace kov
