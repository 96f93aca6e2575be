// The main window's settings record in the options document: defaults, fix-ups, the round
// trip of every key, and damaged documents.
#include "KovMainSettings.h"
#include "ProjectTestSupport.h"
#include "qxUTF8.h"
#include "qyTypes.h"
#include "winShellFolders.h"
#include <fstream>

namespace kov::test {
namespace {

// The path's narrow text is taken as UTF-8, so an expected value has the same text type as the
// settings fields and can be compared with them directly.
UnicodeString PathText(const std::filesystem::path& p) { return UTF8ToUnicode(p.string()); }

// An output stream does not create folders, so the parents are made first. The stream is a
// temporary and closes at the end of its statement, so the file is complete on disk before the
// caller goes on.
void Touch(const std::filesystem::path& p)
{
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

// The record a missing document gives at scale 1 on a 1920-pixel screen.
TMainSettings ExpectedDefaults(const TSettingsScreen& screen)
{
    // Starts from the type's own initial values and replaces only what depends on the folders or
    // the screen. A field not set here is therefore expected to load as its plain initial value.
    TMainSettings d;
    d.FileListFolder = GetScreenFolder();
    d.DialogPath = GetDocumentsFolder(false, false);
    // The width is compared before scaling: 1920 gives 690, while 1600 at scale 1.5 gives 500 *
    // 1.5 = 750.
    d.FileViewAndTreeWidth = screen.ScaleXOf(screen.Width >= 1601 ? 690 : 500);
    d.TreeViewWidth = screen.ScaleXOf(200);
    d.FileViewColumns = {screen.ScaleXOf(200), screen.ScaleXOf(100), screen.ScaleXOf(100)};
    d.SlideViewHeight = screen.ScaleYOf(180);
    d.TimelineHeight = screen.ScaleYOf(250);
    d.FullScrSlideItemSize = screen.ScaleXOf(184);
    return d;
}

TEST(MainSettings, MissingDocumentGivesEveryDefault)
{
    TProgramEnv env;
    // The environment's home folder has no Pictures folder yet, and the first screen folder check
    // below depends on that.
    const std::filesystem::path home = env.Folder().Path() / "home";
    // The two screens lie on either side of the 1601-pixel limit, and the second also shows that
    // sizes are multiplied by the scale.
    for (const TSettingsScreen screen : {TSettingsScreen{1, 1, 1920}, TSettingsScreen{1.5, 1.5, 1600}}) {
        SCOPED_TRACE(screen.ScaleX);
        TMainSettings s;
        LoadMainSettings(nullptr, s, screen);
        EXPECT_TRUE(s == ExpectedDefaults(screen));
        // A document without any keys has to give the same record as no document at all.
        auto empty = New<TIniFile>();
        TMainSettings t;
        LoadMainSettings(empty.Get(), t, screen);
        EXPECT_TRUE(t == s);
    }
    const TSettingsScreen wide{1.5, 1.5, 1600};
    // These two are written as plain numbers, so they do not lean on the scaling calls that the
    // expected record uses: 500 * 1.5 and 250 * 1.5.
    EXPECT_EQ(DefaultMainSettings(wide).FileViewAndTreeWidth, 750) << "a screen below 1601 pixels";
    EXPECT_EQ(DefaultMainSettings(wide).TimelineHeight, 375);
    // The screen folder: the pictures folder when there is one, else the home folder.
    EXPECT_EQ(GetScreenFolder(), PathText(home));
    // Created only now, because the check above needs the home folder to be the answer. The second
    // call must notice the new folder, so the result cannot be remembered from the first call.
    std::filesystem::create_directories(home / "Pictures");
    EXPECT_EQ(GetScreenFolder(), PathText(home / "Pictures"));
}

// Every field away from its default, with files and folders that exist.
TMainSettings Unusual(const std::filesystem::path& root)
{
    TMainSettings s;
    // The recent projects, the linked root and the file list folder must exist on disk, because
    // loading drops or replaces those that have vanished.
    Touch(root / "a.kov");
    Touch(root / "b.kov");
    std::filesystem::create_directories(root / "roots/one");
    std::filesystem::create_directories(root / "browse");
    s.LastProject = PathText(root / "a.kov");
    s.SynchVPixel = 7;
    s.SynchFormWidth = 333;
    s.CurrentLanguage = u"French";
    s.FavFonts = {u"DejaVu Sans", u"DejaVu Serif"};
    s.FileListFolder = PathText(root / "browse");
    s.EditorPage = 2;
    s.EditorScale = u"150";
    s.EditorAutoScale = false;
    s.EditorOrigSizePercents = true;
    s.EditorBorderCanvasPixels = true;
    // This folder does not exist and must still come back unchanged: unlike the file list folder,
    // it is not replaced when it is absent.
    s.DialogPath = u"/some/where";
    s.TextCommentPreviewBg = 255;
    s.DefaultTemplate = u"Wedding";
    s.TemplatesFolder = u"/t/templates";
    // Ends in a slash while the templates folder does not. Both have to return exactly as set.
    s.UserStylesFolder = u"/t/styles/";
    s.LockAllTracks = true;
    s.TimelineKeyPoints = false;
    s.ScaleKeyframesInEditor = true;
    s.ScaleKeyframesOnPureTime = true;
    s.Import1Dir = u"/imp";
    s.UseExif = false;
    s.UseManualRotations = false;
    s.LockZoomAxis = false;
    s.LockMaskSize = false;
    s.PreviewsOnFolders = false;
    s.NewPauseMode = false;
    // The fractions in this record, such as 0.125, 12.5 and -2.25, are exact in binary, so the
    // round trip can be compared with plain equality.
    s.TimelineScale = 0.125;
    s.TimelineShowTimePoints = false;
    s.StylesExportPath = u"/exp";
    s.FileViewSections = {11, 12, 13};
    s.SlideViewSections = {21, 22};
    s.FileViewAndTreeWidth = 444;
    s.TreeViewWidth = 155;
    s.FileViewColumns = {31, 32, 33};
    s.SlideViewHeight = 222;
    s.TimelineHeight = 321;
    s.ShowTree = false;
    s.ShowTreeTablet = true;
    s.SaveBackupInitDir = u"/bak";
    s.GridCell = 12.5f;
    // Alpha is the top byte, then red, green and blue. The test below expects this value as text
    // with alpha last.
    s.GridColor = 0x80102030;
    s.GridColor2 = 0xFF405060;
    s.GridOffsetX = 0.5f;
    s.GridOffsetY = -2.25f;
    s.GridMagnetism = false;
    s.GridSizeInPixels = false;
    s.GridHorCellNumber = 4;
    s.GridVertCellNumber = 6;
    s.CustomEffectPath = u"/fx";
    s.FileSortMode = 3;
    s.FileSortReverse = true;
    s.SavedToolbarsPath = u"/bars";
    s.MusicInitDir = u"/music";
    s.SoundInitDir = u"/sound";
    s.SlideOptionsPage = 3;
    s.AdvPropLeft = 10;
    s.AdvPropTop = 20;
    s.AdvPropTextCommentLeft = 30;
    s.AdvPropTextCommentTop = 40;
    s.FileViewItemScale = 65.5;
    s.CustSynchWidth = 99;
    s.MainFormSizePos = u"1,2,800,600,0";
    s.FileViewItemWidth = 140;
    s.SlideViewItemWidth = 120;
    s.SlideViewItemHeight = 160;
    s.FullScrSlideItemSize = 200;
    s.SlideViewTableHeight = 90;
    // Stored as the word "timeline". The main layout is left at its initial value, because loading
    // does not accept the timeline there.
    s.TimelineMode = 1;
    s.TableViewOfSlideList = true;
    s.FullScreenItemWidth = 300;
    s.FullScreenItemHeight = 200;
    s.FullScreenShowText = false;
    s.FileViewHorizontalView = 0;
    s.SlideViewHorizontalView = 0;
    s.RecentProjectsLimit = 7;
    // The order is b before a, so a loader that sorted or reversed the list would fail the
    // comparison.
    s.RecentProjects = {PathText(root / "b.kov"), PathText(root / "a.kov")};
    s.LinkedRoots = {PathText(root / "roots/one")};
    return s;
}

TEST(MainSettings, EveryFieldSurvivesSaveAndLoad)
{
    TProgramEnv env;
    const TMainSettings s = Unusual(env.Folder().Path());
    auto doc = New<TIniFile>();
    SaveMainSettings(doc.Get(), s);
    // A fresh record, so a field that is not saved, or not read, comes back with its default and
    // breaks the equality below.
    TMainSettings back;
    LoadMainSettings(doc.Get(), back, {});
    EXPECT_TRUE(back == s);
    EXPECT_EQ(back.GridOffsetX, 0.5f) << "the offsets are read as numbers";

    // Every key of the record is in the document under its own name.
    const std::pair<const char16_t*, const char16_t*> keys[] = {
        {u"Options", u"opt_lastop"}, {u"Options", u"SynchVPixel"}, {u"Options", u"Synch_FormWidth"},
        {u"Options", u"CurrentLanguage"}, {u"Options", u"Language_Detected"},
        {u"Options", u"FavFonts"}, {u"Main", u"FileListFolder"}, {u"Main", u"sav_editorpage"},
        {u"Main", u"sav_editorscale"}, {u"Main", u"sav_editorautoscale"},
        {u"Main", u"sav_editororigsizepercents"}, {u"Main", u"sav_editorbordercanvaspixels"},
        {u"Main", u"DialogPath"}, {u"Main", u"sav_textcommentpreviewbg"}, {u"Main", u"DefTemplate"},
        {u"Main", u"TemplatesFolder"}, {u"Main", u"StylesAndEffectsFolder"},
        {u"Main", u"sav_lockalltracks"}, {u"Main", u"sav_timeline_keypoints"},
        {u"Main", u"sav_scalekeyframesineditor"}, {u"Main", u"sav_scalekeyframesonpuretime"},
        {u"Main", u"Import1Dir"}, {u"Main", u"UseExif"}, {u"Main", u"UseManualRotations"},
        {u"Main", u"sav_lockzoomaxis"}, {u"Main", u"sav_lockmasksize"},
        {u"Main", u"PreviewsOnFolders"}, {u"Main", u"sav_newpausemode"},
        {u"Main", u"sav_timeline_scale"}, {u"Main", u"sav_timeline_showtimepoints"},
        {u"Main", u"sav_styles_exportpath"}, {u"Main", u"FileView_Section0"},
        {u"Main", u"FileView_Section2"}, {u"Main", u"SlideView_Section1"},
        {u"Main", u"FileViewAndTree"}, {u"Main", u"TreeView_Width"}, {u"Main", u"FileViewColumn3"},
        {u"Main", u"SlideViewHeight"}, {u"Main", u"TimelineHeight"}, {u"Main", u"ShowTree"},
        {u"Main", u"ShowTreeTablet"}, {u"Main", u"SaveBackup_InitDir"}, {u"Main", u"Grid_Cell"},
        {u"Main", u"Grid_Color"}, {u"Main", u"Grid_Color2"}, {u"Main", u"Grid_OffsetX"},
        {u"Main", u"Grid_OffsetY"}, {u"Main", u"Grid_Magnetism"}, {u"Main", u"Grid_SizeInPixels"},
        {u"Main", u"Grid_HorCellNumber"}, {u"Main", u"Grid_VertCellNumber"},
        {u"Main", u"CustomEffectPath"}, {u"Main", u"SortMode"}, {u"Main", u"ReverseOrder2"},
        {u"MainForm", u"CustSynchWidth"}, {u"Main", u"SavedToolbarsPath"},
        {u"Main", u"kov_MusicInitDir"}, {u"Main", u"kov_SoundInitDir"},
        {u"Main", u"FormSlide_OpenedPage"}, {u"Main", u"AdvProp_Left"},
        {u"Main", u"AdvPropTextComment_Top"}, {u"Main", u"sav_FileViewItemScale"},
        {u"FileViewAndSlideView", u"FileView_ItemWidth"},
        {u"FileViewAndSlideView", u"FileView_ShowText"},
        {u"FileViewAndSlideView", u"SlideView_ItemHeight"},
        {u"FileViewAndSlideView", u"FullScrSlideItemSize"},
        {u"FileViewAndSlideView", u"SlideViewTableHeight"}, {u"FileViewAndSlideView", u"Layout"},
        {u"FileViewAndSlideView", u"TableViewOfSlideList"},
        {u"FileViewAndSlideView", u"MainLayout"},
        {u"FileViewAndSlideView", u"FullScreenShowText"},
        {u"FileViewAndSlideView", u"SlideView_HorizontalView"},
        {u"RecentProjects", u"RecentLst_Limit"}, {u"RecentProjects", u"RecentLst_Count"},
        {u"RecentProjects", u"RecentLst2"}, {u"LinkedRoots", u"Count"}, {u"LinkedRoots", u"Path1"},
        {u"MainForm", u"MainFormSizePos"}};
    // The round trip alone would also pass if saving and loading shared a misspelt key, so the
    // names are checked on their own. The fallback text tells an absent key from one stored with
    // an empty value.
    for (const auto& [section, key] : keys)
        EXPECT_NE(doc->ReadString(section, key, u"<missing>"), u"<missing>")
            << UnicodeToUTF8(section) << "/" << UnicodeToUTF8(key);
    // Traced from 0x80102030: red 0x10 is 16, green 0x20 is 32, blue 0x30 is 48 and alpha 0x80 is
    // 128, which moves from the front to the end.
    EXPECT_EQ(doc->ReadString(u"Main", u"Grid_Color", {}), u"16,32,48,128") << "r,g,b,a";
    EXPECT_EQ(doc->ReadString(u"FileViewAndSlideView", u"Layout", {}), u"timeline");
    EXPECT_EQ(doc->ReadString(u"FileViewAndSlideView", u"MainLayout", {}), u"slides");
    // The sort mode is stored as a word, not as its number: 3 is written as "ModifiedDate".
    EXPECT_EQ(doc->ReadString(u"Main", u"SortMode", {}), u"ModifiedDate");
    EXPECT_EQ(doc->ReadString(u"FileViewAndSlideView", u"SlideView_ShowText", u"<missing>"),
              u"<missing>") << "read, never written";
}

// One row of the fix-up table: a single key with its stored text, and a check on the record that
// loading makes of it.
struct TFixUp {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Stored;
    // A check instead of an expected value, since the rows look at fields of different types and
    // some look at two fields at once.
    std::function<bool(const TMainSettings&)> Holds;
    const char* Why;
};

TEST(MainSettings, LoadFixesUpDamagedAndSpecialValues)
{
    TProgramEnv env;
    // Each row stores one key, so everything else in the record is a default. A stored value can
    // end differently from an absent one: a tree width of 0 becomes 372, while an absent width
    // gives 200. Bad values are not all treated alike either: a recent limit of 99999 is cut to
    // the maximum, but -2 falls back to 10.
    const TFixUp kCases[] = {
        {u"Options", u"SynchVPixel", u"0", [](auto& s) { return s.SynchVPixel == 3; }, "0 is 3"},
        {u"Main", u"TreeView_Width", u"0", [](auto& s) { return s.TreeViewWidth == 372; },
         "0 follows the 1920-pixel screen"},
        {u"Main", u"TimelineHeight", u"20", [](auto& s) { return s.TimelineHeight == 100; },
         "at least 100"},
        {u"FileViewAndSlideView", u"MainLayout", u"timeline",
         [](auto& s) { return s.MainLayout == 0; }, "the main layout is never the timeline"},
        {u"FileViewAndSlideView", u"Layout", u"timeline",
         [](auto& s) { return s.TimelineMode == 1 && s.MainLayout == 0; },
         "a missing main layout takes the layout, then the fix-up"},
        {u"Main", u"Grid_OffsetX", u"0.5", [](auto& s) { return s.GridOffsetX == 0.5f; },
         "offsets keep their decimals"},
        {u"Main", u"Grid_OffsetY", u"-1.75", [](auto& s) { return s.GridOffsetY == -1.75f; },
         "negative offsets keep their decimals"},
        {u"Main", u"sav_timeline_scale", u"abc", [](auto& s) { return s.TimelineScale == 0.02; },
         "not a number"},
        {u"Main", u"sav_timeline_scale", u"nan", [](auto& s) { return s.TimelineScale == 0.02; },
         "not a finite number"},
        {u"Main", u"sav_timeline_scale", u"-3", [](auto& s) { return s.TimelineScale == 0.02; },
         "a zoom below 0"},
        {u"Main", u"FileViewColumn1", u"-5", [](auto& s) { return s.FileViewColumns[0] == 200; },
         "a negative width"},
        {u"Main", u"SlideViewHeight", u"tall", [](auto& s) { return s.SlideViewHeight == 180; },
         "a height that is not a number"},
        {u"Main", u"SortMode", u"Size", [](auto& s) { return s.FileSortMode == 2; }, "known key"},
        {u"Main", u"SortMode", u"Colour", [](auto& s) { return s.FileSortMode == 0; },
         "unknown key"},
        {u"Main", u"Grid_Color", u"not,a,colour,at,all",
         [](auto& s) { return s.GridColor == 0xFF00FFFF; }, "a colour of five fields"},
        {u"Options", u"FavFonts", u"A, B,C,D,E,F,G",
         [](auto& s) { return s.FavFonts.size() == 5 && s.FavFonts[1] == u"B"; },
         "five favourite fonts at most"},
        {u"RecentProjects", u"RecentLst_Limit", u"99999",
         [](auto& s) { return s.RecentProjectsLimit == kMaxRecentProjectsLimit; }, "huge limit"},
        {u"RecentProjects", u"RecentLst_Limit", u"-2",
         [](auto& s) { return s.RecentProjectsLimit == 10; }, "negative limit"},
        {u"Main", u"FileListFolder", u"/no/such/folder",
         [](auto& s) { return s.FileListFolder == GetScreenFolder(); }, "a vanished folder"},
    };
    for (const TFixUp& c : kCases) {
        SCOPED_TRACE(c.Why);
        // A new document for each row keeps the stored text of one case from reaching the next.
        auto doc = New<TIniFile>();
        doc->WriteString(c.Section, c.Key, c.Stored);
        TMainSettings s;
        // The default screen has scale 1 and 1920 pixels, which is why the rows can expect
        // unscaled sizes such as 100, 180 and 200.
        LoadMainSettings(doc.Get(), s, {});
        EXPECT_TRUE(c.Holds(s));
    }
    auto doc = New<TIniFile>();
    doc->WriteString(u"Main", u"TimelineHeight", u"20");
    TMainSettings s;
    // The lower limit grows with the vertical scale: 20 is below 100 * 1.5, so the height becomes
    // 150, where the same text at scale 1 gives 100.
    LoadMainSettings(doc.Get(), s, {1.5, 1.5, 1920});
    EXPECT_EQ(s.TimelineHeight, 150) << "ScaleY(100) at 1.5";
}

TEST(MainSettings, VanishedRecentProjectsAndRootsAreDroppedAndStayGone)
{
    TProgramEnv env;
    const std::filesystem::path root = env.Folder().Path();
    auto doc = New<TIniFile>();
    // The vanished files stand between the existing ones, so dropping them has to close gaps in
    // the middle of the list and not just shorten its end.
    const char* files[] = {"p1.kov", "gone1.kov", "p2.kov", "gone2.kov", "p3.kov"};
    doc->WriteString(u"RecentProjects", u"RecentLst_Count", u"5");
    for (int i = 0; i < 5; ++i) {
        // A reverse search limited to position 0 is a test for a prefix: only names that begin
        // with "gone" are left off the disk.
        if (std::string(files[i]).rfind("gone", 0) != 0)
            Touch(root / files[i]);
        // Stored entries count from 1, so files[0] goes under RecentLst1 and files[4] under
        // RecentLst5.
        doc->WriteString(u"RecentProjects", u"RecentLst" + IntToStr(i + 1), PathText(root / files[i]));
    }
    std::filesystem::create_directories(root / "kept");
    doc->WriteString(u"LinkedRoots", u"Count", u"2");
    // The lost root comes first, so the kept one has to move from Path2 to Path1 when the record
    // is saved.
    doc->WriteString(u"LinkedRoots", u"Path1", PathText(root / "lost"));
    doc->WriteString(u"LinkedRoots", u"Path2", PathText(root / "kept"));
    TMainSettings s;
    LoadMainSettings(doc.Get(), s, {});
    // Stops the test here on a wrong size, since the next check reads the element at index 1.
    ASSERT_EQ(s.RecentProjects.size(), 3u);
    EXPECT_EQ(s.RecentProjects[1], PathText(root / "p2.kov")) << "order kept";
    ASSERT_EQ(s.LinkedRoots.size(), 1u);
    // Saved into the same document, which still holds the five old entries and two old roots.
    // Writing the shorter lists is not enough: the keys beyond the new counts have to be removed
    // as well.
    SaveMainSettings(doc.Get(), s);
    EXPECT_EQ(doc->ReadString(u"RecentProjects", u"RecentLst_Count", {}), u"3");
    // RecentLst4 held gone2.kov before the save.
    EXPECT_EQ(doc->ReadString(u"RecentProjects", u"RecentLst4", u"<none>"), u"<none>");
    EXPECT_EQ(doc->ReadString(u"LinkedRoots", u"Path1", {}), PathText(root / "kept"));
    EXPECT_EQ(doc->ReadString(u"LinkedRoots", u"Path2", u"<none>"), u"<none>");
}

TEST(MainSettings, HugeCountsAreCapped)
{
    TProgramEnv env;
    auto doc = New<TIniFile>();
    // The largest 32-bit signed count, with no entry keys behind it. Loading has to finish in
    // reasonable time and give empty lists instead of trusting the number or adding blank entries.
    doc->WriteString(u"RecentProjects", u"RecentLst_Count", u"2147483647");
    doc->WriteString(u"LinkedRoots", u"Count", u"2147483647");
    TMainSettings s;
    LoadMainSettings(doc.Get(), s, {});
    EXPECT_TRUE(s.RecentProjects.empty());
    EXPECT_TRUE(s.LinkedRoots.empty());
}

}  // namespace
}  // namespace kov::test
