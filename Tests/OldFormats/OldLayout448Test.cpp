// The oldest layouts (1 to 9) rewritten into layout 10: timing, project options, backgrounds,
// comments and free objects, each checked by the keys the conversion must leave. A line is as
// high as its font size and half that wide per character; GUIDs are numbered.
#include "Kov_448To500Parcer2.h"
#include "OldLayoutTestSupport.h"
#include "qxKovConverter.h"
#include "qxTextServices.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fstream>

namespace kov::test {
namespace {

// The block at a "/"-separated path of block names below a section ("" for the section).
TIniList* ListAt(TIniFile& doc, const std::string& section, const std::string& path)
{
    TIniList* list = TIniFile::FindSection(&doc, UTF8ToUnicode(section));
    size_t start = 0;
    // An empty path skips the loop and gives the section itself. A block that is not found makes
    // list null, which ends the walk and is returned, so the caller can tell a missing block from
    // an empty one.
    while (list && start < path.size()) {
        // For "Image1/KeyPoint1" the first round takes characters 0 to 5 and goes on at 7; the
        // second finds no slash, ends at the length 16 and sets start to 17, which stops the loop.
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        list = list->FindObject(UTF8ToUnicode(path.substr(start, end - start)));
        start = end + 1;
    }
    return list;
}

// "<none>" for a missing key or block.
std::string KeyText(TIniFile& doc, const std::string& section, const std::string& path,
                    const std::string& key)
{
    TIniList* list = ListAt(doc, section, path);
    TIniItem* k = TIniList::FindKey(list, UTF8ToUnicode(key));
    // A key that is present but empty gives "", so a check can tell it from a missing key. The
    // comment cases rely on this for opt_defcomment, which must be there and empty.
    return k ? UnicodeToUTF8(TIniItem::GetValue(k)) : std::string("<none>");
}

struct TKeyCheck {
    const char* Section;
    const char* Path;
    const char* Key;
    const char* Want;
};

// One old project and the keys its conversion must leave. Only the listed keys are compared, so a
// case says nothing about other keys that the conversion writes.
struct T448Case {
    const char* Why;
    const char* Before;
    std::vector<TKeyCheck> Checks;
    // Sizes and positions become percent of this screen. Cases that leave it out are reckoned at
    // 800 x 600, where 8 pixels across and 6 down are one percent.
    TSize Screen{800, 600};
};

class TOld448Test : public TOldLayoutTest {
protected:
    void Run(const T448Case& c)
    {
        SCOPED_TRACE(c.Why);
        // The GUID counter starts again for each case, so the first object converted gets number 1
        // whatever ran before. Without it the expected GUIDs would depend on the order of the
        // cases.
        Guids = 0;
        TRef<TIniFile> doc = IniFromText(c.Before);
        // The conversion changes the document in place, so each case parses its own text. Reaching
        // version 10 is checked for every case, apart from its own list.
        Convert448Project(*doc, ProjectFile(), c.Screen);
        EXPECT_EQ(doc->ReadInteger(u"main", u"MinorVersion", 0), 10);
        for (const TKeyCheck& k : c.Checks)
            EXPECT_EQ(KeyText(*doc, k.Section, k.Path, k.Key), k.Want)
                << k.Section << " " << k.Path << " " << k.Key;
    }
    // Only the path is needed here; no project file is written. Its folder is the one in which
    // MakeFile puts the pictures.
    UnicodeString ProjectFile() const { return (Dir.Path() / "Old.kov").u16string(); }
    // The content is no picture at all. The file only has to exist, while its size in pixels comes
    // from the Images table of the test.
    void MakeFile(const char* name) { std::ofstream(Dir.Path() / name) << "x"; }
    TTempFolder Dir;
};

// Each opt_synchposN is the running end of slide N in milliseconds. An interval of 5 s with a 1500
// ms transition gives 6500, 13000, 19500. Stored points 3000 and 7000 become lengths 3000 and
// 4000, and the third slide falls back to the 5 s interval: 12000. A slide with its own times
// counts 3 s + 250 ms + 100 ms = 3350, and the next adds the show's 2000 + 500 to reach 5850. An
// interval of 0 counts as 1000.
const T448Case kTimingCases[] = {
    {"interval 5 s and 1500 ms transitions add up per slide",
     "[main]\nMinorVersion=5\nopt_usetimer=1\nopt_timerint=5\nopt_slidescount=3\n"
     "opt_fx_time=1500\nopt_fx_effectscount=2\nopt_fx_eff2=Fade\n[Slide1]\n[Slide2]\n[Slide3]\n",
     {{"main", "", "opt_synchpos1", "6500"},
      {"main", "", "opt_synchpos2", "13000"},
      {"main", "", "opt_synchpos3", "19500"},
      {"main", "", "opt_synch_count", "2"},
      {"main", "", "opt_synch_pointscount", "3"},
      {"main", "", "opt_syncmode", "0"},
      {"main", "", "opt_fx_neweffectscount", "2"},
      {"Slide1", "", "Pers_EndAction", "<none>"}}},
    {"an empty transition list adds no transition time",
     "[main]\nMinorVersion=5\nopt_usetimer=1\nopt_timerint=5\nopt_slidescount=3\n"
     "opt_fx_time=1500\nopt_fx_effectscount=2\nopt_fx_eff2=\n[Slide1]\n[Slide2]\n[Slide3]\n",
     {{"main", "", "opt_synchpos1", "5000"},
      {"main", "", "opt_synchpos2", "10000"},
      {"main", "", "opt_synchpos3", "15000"}}},
    {"stored points 3000 and 7000: their differences, then the interval",
     "[main]\nMinorVersion=7\nopt_synch=1\nopt_advsynch=1\nopt_synch_count=2\n"
     "opt_synchpos1=3000\nopt_synchpos2=7000\nopt_timerint=5\nopt_slidescount=3\n"
     "[Slide1]\n[Slide2]\n[Slide3]\n",
     {{"main", "", "opt_synchpos1", "3000"},
      {"main", "", "opt_synchpos2", "7000"},
      {"main", "", "opt_synchpos3", "12000"},
      {"main", "", "opt_syncmode", "1"},
      {"main", "", "opt_synchpermitcontrol", "<none>"}}},
    {"a stored 0 turns the points off: the slides keep their intervals",
     "[main]\nMinorVersion=7\nopt_synch=1\nopt_advsynch=1\nopt_synch_count=2\n"
     "opt_synchpos1=3000\nopt_synchpos2=0\nopt_timerint=5\nopt_slidescount=3\n"
     "[Slide1]\n[Slide2]\n[Slide3]\n",
     {{"main", "", "opt_synchpos1", "5000"},
      {"main", "", "opt_synchpos2", "10000"},
      {"main", "", "opt_synchpos3", "15000"}}},
    {"an interval of 0 is one second",
     "[main]\nMinorVersion=5\nopt_usetimer=1\nopt_timerint=0\nopt_TimerMs=0\n"
     "opt_slidescount=2\n[Slide1]\n[Slide2]\n",
     {{"main", "", "opt_synchpos1", "1000"}, {"main", "", "opt_synchpos2", "2000"}}},
    {"a slide's own timing and transition time",
     "[main]\nMinorVersion=8\nopt_usetimer=1\nopt_timerint=2\nopt_slidescount=2\n"
     "opt_fx_time=500\nopt_fx_effectscount=2\nopt_fx_eff2=x\n[Slide1]\nUsePersonal=1\n"
     "Pers_Timing=1\nTime=3\nTimeMs=250\nPers_Effect=1\nEffect_Class=2\nEffectTime=100\n[Slide2]\n",
     {{"main", "", "opt_synchpos1", "3350"}, {"main", "", "opt_synchpos2", "5850"}}},
    {"a manual show: each slide pauses, control is permitted, no comment without lines",
     "[main]\nMinorVersion=5\nopt_slidescount=2\n[Slide1]\n[Slide2]\n",
     {{"main", "", "opt_synchpermitcontrol", "1"},
      {"Slide1", "", "UsePersonal", "1"},
      {"Slide1", "", "Pers_EndAction", "pause"},
      {"Slide2", "", "Pers_EndAction", "pause"},
      {"Slide1", "TextComment", "FitMode", "<none>"}}},
    {"a timer show's slide without its own time pauses after 4 s",
     "[main]\nMinorVersion=9\nopt_usetimer=1\nopt_slidescount=1\n[Slide1]\nUsePersonal=1\n"
     "Pers_Timing=1\nTime=0\nTimeMS=0\n",
     {{"Slide1", "", "Pers_EndAction", "pause"}, {"Slide1", "", "Time", "4"}}},
};

// Shows without a timer or synchronisation have no times to add up, so their slides pause and
// control is permitted. A timer show's slide whose own time is 0 pauses too but gets 4 s, unlike
// an interval of 0 in the main section, which becomes one second. A timed slide must get no
// Pers_EndAction at all.
TEST_F(TOld448Test, SlideTimingBecomesRunningSynchronisationTimes)
{
    for (const T448Case& c : kTimingCases)
        Run(c);
}

// The comment shadow is derived in steps. In layout 5 the stored length 20 first becomes 31 and
// the offset 2; then 31 x 10 / 35 gives the size 8.857142 and 2 x 2 / 11 the distance 0.363636. In
// layout 8 the stored 35 and 11 are used as they are, which gives 10 and 2. Opacity 255 is 100
// percent.
const T448Case kOptionCases[] = {
    {"layout 5: the comment shadow grows and its offset is 2",
     "[main]\nMinorVersion=5\nopt_MainShadowLength=20\nopt_MainShadowOpacity=255\n",
     {{"main", "", "opt_MainShadowLength", "31"},
      {"main", "", "opt_MainShadowOffSet", "2"},
      {"main", "", "Comment_ShadowSize", "8.857142"},
      {"main", "", "Comment_ShadowDistance", "0.363636"},
      {"main", "", "Comment_ShadowOpacity", "100"},
      {"main", "", "MinorVersion", "10"}}},
    {"layout 8: shadow length and offset in percent",
     "[main]\nMinorVersion=8\nopt_MainShadowLength=35\nopt_MainShadowOffSet=11\n",
     {{"main", "", "opt_MainShadowLength", "35"},
      {"main", "", "Comment_ShadowSize", "10"},
      {"main", "", "Comment_ShadowDistance", "2"},
      {"main", "", "Comment_ShadowOpacity", "51"}}},
    {"below layout 2 the single music file becomes the list",
     "[main]\nMinorVersion=1\nopt_music=C:\\Music\\song.mp3\n",
     {{"main", "", "opt_usemusic", "1"},
      {"main", "", "opt_music_count", "1"},
      {"main", "", "opt_music1", "C:\\Music\\song.mp3"}}},
    {"from layout 2 the single music file is not read",
     "[main]\nMinorVersion=2\nopt_music=song.mp3\n",
     {{"main", "", "opt_usemusic", "1"}, {"main", "", "opt_music1", "<none>"}}},
    {"an unquoted exit program is quoted, a quoted one kept; so is a slide's",
     "[main]\nMinorVersion=6\nopt_runapponexitfn=C:\\Apps\\end.exe\nopt_slidescount=2\n"
     "[Slide1]\nUsePersonal=1\nRunAppFN=\"C:\\a b.exe\"\n[Slide2]\nUsePersonal=1\nRunAppFN=x.exe\n",
     {{"main", "", "opt_runapponexitfn", "\"C:\\Apps\\end.exe\""},
      {"Slide1", "", "RunAppFN", "\"C:\\a b.exe\""},
      {"Slide2", "", "RunAppFN", "\"x.exe\""}}},
    {"default comment, mosaic and navigation bar",
     "[main]\nMinorVersion=4\nopt_defcomment=Hello\nopt_fx_effectscount=3\n"
     "opt_fx_neweffectscount=1\n",
     {{"main", "", "opt_defcomment_count", "1"},
      {"main", "", "opt_defcomment1", "Hello"},
      {"main", "", "opt_fx_mosaic_dx", "8"},
      {"main", "", "opt_fx_mosaic_dy", "8"},
      {"main", "", "opt_fx_mosaic_sc", "10"},
      {"main", "", "opt_fx_neweffectscount", "3"},
      {"main", "", "opt_nav_viewscale", "9"},
      {"main", "", "opt_nav_schema", "Sky style"},
      {"main", "", "opt_nav_showbg", "1"},
      {"main", "", "opt_nav_hue", "0"},
      {"main", "", "opt_nav_offset", "1.5"},
      {"main", "", "opt_nav_fadein", "400"},
      {"main", "", "opt_nav_hidefadeout", "800"}}},
    {"control-panel captions in order; a missing one and a misspelt one go forward",
     "[main]\nMinorVersion=3\nopt_cpbuttons_count=5\nopt_cpbutton1=Exit\n"
     "opt_cpbutton2=Next slide\nopt_cpbutton3=Previous slide\nopt_cpbutton5=Exitt\n",
     {{"main", "", "opt_newnavbuttons_count", "5"},
      {"main", "", "opt_newnavbutton1", "exit"},
      {"main", "", "opt_newnavbutton2", "forward"},
      {"main", "", "opt_newnavbutton3", "backward"},
      {"main", "", "opt_newnavbutton4", "forward"},
      {"main", "", "opt_newnavbutton5", "forward"}}},
    {"a slide of layout 5: its transition code, own settings cleared where they match main",
     "[main]\nMinorVersion=5\nopt_timerint=3\nopt_bstyle=1\nopt_bname=bg.jpg\nopt_slidescount=2\n"
     "[Slide1]\nUsePersonal=1\nEffect=7\nTime=3\nbname=bg.jpg\n"
     "[Slide2]\nUsePersonal=1\nEffect=-1\nTime=9\nbstyle=3\nbcolor1=5\n",
     {{"Slide1", "", "Effect_Class", "9"},
      {"Slide1", "", "Effect_Type", "2"},
      {"Slide1", "", "Pers_Timing", "0"},
      {"Slide1", "", "Pers_Fon", "0"},
      {"Slide1", "", "Pers_Effect", "1"},
      {"Slide2", "", "Effect_Class", "-1"},
      {"Slide2", "", "Effect_Type", "-1"},
      {"Slide2", "", "Pers_Timing", "1"},
      {"Slide2", "", "Pers_Fon", "1"},
      {"Slide2", "", "Pers_Effect", "0"}}},
    {"layout 8 keeps the slide's own flags; layout 9 keeps its program as stored",
     "[main]\nMinorVersion=9\nopt_slidescount=1\n[Slide1]\nUsePersonal=1\nPers_Timing=1\n"
     "Pers_Fon=0\nRunAppFN=x.exe\nEffect=3\n",
     {{"Slide1", "", "Pers_Timing", "1"},
      {"Slide1", "", "Pers_Fon", "0"},
      {"Slide1", "", "RunAppFN", "x.exe"},
      {"Slide1", "", "Effect_Class", "<none>"}}},
};

// The slide cases show how a personal flag is decided in layout 5: a value equal to the main
// section's clears it. Time=3 against opt_timerint=3 gives Pers_Timing 0, and Time=9 gives 1; the
// same bg.jpg gives Pers_Fon 0. An Effect of -1 clears Pers_Effect, while 7 is split into class 9
// and type 2. A layout 9 slide keeps its flags, its program stays unquoted and its Effect is not
// split.
TEST_F(TOld448Test, ProjectOptionsTakeTheirLayout10Form)
{
    for (const T448Case& c : kOptionCases)
        Run(c);
}

TEST(Old448Tables, TransitionCodesMapToClassAndType)
{
    // Codes -1 to 14 run through the whole table, and 15, the first one past its end, must give
    // the same -1 pair as "no transition". The type is a text, not a number, since that is how it
    // is returned.
    const struct {
        int32_t Effect, Class;
        const char16_t* Type;
    } kCodes[] = {{-1, -1, u"-1"}, {0, 0, u"1"},  {1, 1, u"1"},  {2, 7, u"1"},  {3, 7, u"2"},
                  {4, 7, u"3"},    {5, 7, u"4"},  {6, 9, u"1"},  {7, 9, u"2"},  {8, 9, u"3"},
                  {9, 9, u"4"},    {10, 6, u"1"}, {11, 6, u"2"}, {12, 3, u"1"}, {13, 3, u"2"},
                  {14, 2, u"1"},   {15, -1, u"-1"}};
    for (const auto& c : kCodes) {
        SCOPED_TRACE(c.Effect);
        // Both results are set afresh in each round, so a code that wrote nothing could not pass
        // on the values of the one before.
        int32_t cls = 0;
        UnicodeString type;
        OldEffectClassAndType(c.Effect, cls, type);
        EXPECT_EQ(cls, c.Class);
        EXPECT_EQ(type, c.Type);
    }
}

TEST(Old448Tables, ControlPanelCaptionsNameTheBarsButtons)
{
    // The match is exact and follows the case of the letters: "Exit" is the exit button, but
    // "exit" falls through to forward like any unknown or empty caption. A panel therefore keeps
    // its number of buttons even when a caption cannot be read.
    const std::pair<const char16_t*, const char16_t*> kCaptions[] = {
        {u"First slide", u"home"}, {u"Next slide", u"forward"}, {u"Previous slide", u"backward"},
        {u"Pause", u"pause"},      {u"Print", u"print"},        {u"Help", u"help"},
        {u"Exit", u"exit"},        {u"exit", u"forward"},       {u"Error", u"forward"},
        {u"", u"forward"}};
    for (const auto& [caption, name] : kCaptions)
        EXPECT_EQ(MapNavButtonName(caption), name) << UnicodeToUTF8(caption);
}

TEST(Old448Tables, ActionsBecomeActionTexts)
{
    // Actions 6, 8, 9, 10 and 12 put the argument into their text, a slide number bare and the
    // others in single quotes. The rest ignore it, so "X" must not show up there. Both 0 and 13,
    // just past the table, give an empty text.
    const std::pair<int32_t, const char16_t*> kActions[] = {
        {0, u""},
        {1, u"Exit"},
        {2, u"NextSlide"},
        {3, u"PrevSlide"},
        {4, u"Help"},
        {5, u"GoToFirstSlide"},
        {6, u"GoToSlide(X)"},
        {7, u"Pause"},
        {8, u"OpenWebsite('X')"},
        {9, u"WriteEmail('X')"},
        {10, u"RunApp('X')"},
        {11, u"Print"},
        {12, u"RunAppAndExit('X')"},
        {13, u""},
    };
    for (const auto& [action, text] : kActions)
        EXPECT_EQ(OldActionText(action, u"X"), text) << action;
}

TEST(Old448Tables, NumbersStylesAndColoursOfTheOldLayout)
{
    // Old files hold numbers with either decimal sign, depending on the machine that wrote them,
    // so "12,5" and "12.5" must read alike. Blanks around a number are skipped, and a text that is
    // no number counts as 0 and raises no error.
    EXPECT_EQ(StrToFloatAny(u"12,5"), 12.5);
    EXPECT_EQ(StrToFloatAny(u"12.5"), 12.5);
    EXPECT_EQ(StrToFloatAny(u" -3 "), -3);
    EXPECT_EQ(StrToFloatAny(u"abc"), 0);
    EXPECT_EQ(StrToFloatAny(u""), 0);
    // The styles are bits: bold 1, italic 2, underline 4 and strike-out 8. Bold with underline is
    // 5 and italic with strike-out 10. A blank after the comma does no harm, and the unknown
    // fsWide adds nothing.
    EXPECT_EQ(ReadOldFontStyle(u"fsBold,fsUnderline"), 5);
    EXPECT_EQ(ReadOldFontStyle(u"fsItalic, fsStrikeOut,fsWide"), 10);
    EXPECT_EQ(ReadOldFontStyle(u""), 0);
    // Red is the lowest byte of a stored colour: 0x01 is 1, 0x80 is 128 and 0xFF is 255, so the
    // text comes out as red, green, blue.
    EXPECT_EQ(OldColorText(0x00FF8001), u"1,128,255");
    EXPECT_EQ(OldColorText(-16777201), u"15,0,0");  // a system colour keeps its low bytes
    EXPECT_EQ(CommentAnchorOf(u"Bottom"), 5);
    EXPECT_EQ(CommentAnchorOf(u"Center"), 8);
    // Names of positions are matched with their case, and an unknown one falls back to 1, the top,
    // as the comment case with "Botom" shows.
    EXPECT_EQ(CommentAnchorOf(u"bottom"), 1);
    EXPECT_EQ(CommentAnchorOf(u"Botom"), 1);
}

TEST_F(TOld448Test, BackgroundsTakeTheirSizeInPercentOfTheScreen)
{
    MakeFile("bg.jpg");
    MakeFile("tall.jpg");
    // Gives the pixel size by file name. A picture needs both this entry and its file in the
    // folder to be measured; none.jpg has neither and keeps the default of 10.
    Images[u"bg.jpg"] = {400, 300};
    MakeFile("wide.jpg");
    Images[u"tall.jpg"] = {30, 600};
    Images[u"wide.jpg"] = {1600, 300};
    // The smaller of the two shares counts. On 800 x 600, 400 x 300 is 50 percent both ways. 30 x
    // 600 is 3.75 percent of the width and is raised to 5. 1600 x 300 is 200 percent of the width
    // but 50 of the height, so 50 is taken. With a screen of 0 x 0 there is nothing to divide by,
    // and the default of 10 stays.
    const T448Case cases[] = {
        {"400 x 300 on 800 x 600, stored with another machine's folder",
         "[main]\nMinorVersion=5\nopt_bname=C:\\Shows\\bg.jpg\n", {{"main", "", "opt_bsize", "50"}}},
        {"a narrow picture is measured by its width, and never below 5",
         "[main]\nMinorVersion=5\nopt_bname=tall.jpg\n", {{"main", "", "opt_bsize", "5"}}},
        {"a wide picture is measured by its height",
         "[main]\nMinorVersion=5\nopt_bname=wide.jpg\n", {{"main", "", "opt_bsize", "50"}}},
        {"a missing picture",
         "[main]\nMinorVersion=5\nopt_bname=none.jpg\n", {{"main", "", "opt_bsize", "10"}}},
        {"a slide with its own background",
         "[main]\nMinorVersion=5\nopt_slidescount=1\n[Slide1]\nUsePersonal=1\nbname=bg.jpg\n",
         {{"Slide1", "", "bsize", "50"}, {"main", "", "opt_bsize", "10"}}},
        {"a screen of 0 x 0 measures nothing",
         "[main]\nMinorVersion=5\nopt_bname=bg.jpg\n", {{"main", "", "opt_bsize", "10"}}, {0, 0}},
    };
    for (const T448Case& c : cases)
        Run(c);
}

TEST_F(TOld448Test, PictureScaleAndShadowOfTheShowReachEachMainPicture)
{
    // The show's scale of 80 goes into the key point of the picture, and its shadow settings into
    // the picture itself. Slide1 also has a comment, yet the picture carries GUID 1, so it is
    // numbered before the comment. Slide2 names a picture but has ShowPic=0, so no Image1 may
    // appear there.
    const T448Case c{
        "opt_scrpercent 80 and opt_Shadow",
        "[main]\nMinorVersion=5\nopt_scr_full=1\nopt_scrpercent=80\nopt_Shadow=1\n"
        "opt_global_ShadowSize=20\nopt_slidescount=2\n[Slide1]\nPicture=a.jpg\n"
        "CommentsCount=1\nComment1=Hi\n[Slide2]\nPicture=b.jpg\nShowPic=0\n",
        {{"Slide1", "Image1", "ImageName", "a.jpg"},
         {"Slide1", "Image1", "FitMode", "PlaceInto"},
         {"Slide1", "Image1", "GUID", "{00000000-0000-0000-0000-000000000001}"},
         {"Slide1", "Image1/KeyPoint1", "ScaleX", "80"},
         {"Slide1", "Image1/KeyPoint1", "ScaleY", "80"},
         {"Slide1", "Image1", "ShadowEnable", "1"},
         {"Slide1", "Image1", "ShadowSize", "20"},
         {"Slide1", "Image1", "ShadowOpacity", "59"},
         {"Slide1", "Image1", "ShadowDistance", "1.5"},
         {"Slide2", "Image1", "ImageName", "<none>"}}};
    Run(c);
}

// "World!" is the longest line: 6 characters of 10 make 60. Two lines of 20 and half the spacing
// of 70 make 75. On 800 x 600 that is 7.5 percent of the width and 12.5 of the height. The stored
// offset 8 becomes 2, so a comment at the bottom stands at 100 - 2 = 98. Cases without an offset
// use 1.25, hence 98.75.
const T448Case kCommentCases[] = {
    {"the show's comment style: options of main and a comment at the bottom",
     "[main]\nMinorVersion=5\nopt_compos=Bottom\nopt_hideshadow=0\nopt_shadowColor=255\n"
     "opt_shadowSize=6\nopt_font.name=Verdana\nopt_font.size=20\nopt_font.style=fsBold,fsItalic\n"
     "opt_comm_align=Left\nopt_comm_height=10\nopt_font.color=65280\nopt_comm_offset=8\n"
     "opt_slidescount=1\n[Slide1]\nCommentsCount=2\nComment1=Hello\nComment2=World!\n",
     {{"main", "", "Comment_FontName", "Verdana"},
      {"main", "", "Comment_FontColor", "65280"},
      {"main", "", "Comment_Align", "Left"},
      {"main", "", "Comment_LinesSpacing", "70"},
      {"main", "", "Comment_FontStyle", "Bold,Italic"},
      {"main", "", "Comment_LineHeight", "3.3333333333333335"},
      {"main", "", "Comment_Offset", "2"},
      {"main", "", "Comment_Shadow", "1"},
      {"main", "", "Comment_ShadowColor", "255,0,0"},
      {"main", "", "Comment_ShadowAngle", "45"},
      {"main", "", "opt_defcomment", ""},
      {"Slide1", "TextComment", "Text", "\"Hello^&World!\""},
      {"Slide1", "TextComment", "GUID", "{00000000-0000-0000-0000-000000000001}"},
      {"Slide1", "TextComment", "FitMode", "Cover"},
      {"Slide1", "TextComment", "BitmapSize", "60,75"},
      {"Slide1", "TextComment", "MaxVisibleHeight", "12.5000000000000018"},
      {"Slide1", "TextComment", "MaxVisibleWidth", "7.5000000000000018"},
      {"Slide1", "TextComment", "ShadowEnable", "1"},
      {"Slide1", "TextComment", "ShadowDistance", "10"},
      {"Slide1", "TextComment", "ShadowColor", "255,0,0"},
      {"Slide1", "TextComment", "TextColor", "0,255,0"},
      {"Slide1", "TextComment", "FontStyle", "Bold,Italic"},
      {"Slide1", "TextComment", "TextAlign", "Left"},
      {"Slide1", "TextComment", "LineSpacing", "70"},
      {"Slide1", "TextComment/KeyPoint1", "ScaleX", "12.5000000000000018"},
      {"Slide1", "TextComment/KeyPoint1", "Position", "0,98"},
      {"Slide1", "TextComment/KeyPoint1", "CenterPos", "0,100"}}},
    {"a misspelt position is the top",
     "[main]\nMinorVersion=5\nopt_compos=Botom\nopt_slidescount=1\n[Slide1]\n"
     "CommentsCount=1\nComment1=x\n",
     {{"Slide1", "TextComment/KeyPoint1", "Position", "0,-98.75"},
      {"Slide1", "TextComment/KeyPoint1", "CenterPos", "0,-100"},
      {"Slide1", "TextComment", "FontName", "Arial"},
      {"Slide1", "TextComment", "ShadowEnable", "0"}}},
    {"a slide with its own font and position keeps the offset of main",
     "[main]\nMinorVersion=5\nopt_slidescount=1\n[Slide1]\nUsePersonal=1\nPers_TxtFont=1\n"
     "font.name=Courier\nfont.size=36\ncomm_position=Right\nfont.color=255\n"
     "CommentsCount=1\nComment1=own\n",
     {{"Slide1", "TextComment", "FontName", "Courier"},
      {"Slide1", "TextComment", "TextColor", "255,0,0"},
      {"Slide1", "TextComment/KeyPoint1", "Position", "98.75,0"},
      {"Slide1", "TextComment/KeyPoint1", "CenterPos", "100,0"},
      {"main", "", "Comment_FontName", "Arial"}}},
};

// The anchor decides the axis and the sign of the position: top is negative Y, bottom positive Y
// and right positive X, with the other coordinate 0. CenterPos goes the full 100 the same way, so
// it is the comment's own edge that lies against the border of the screen.
TEST_F(TOld448Test, CommentsBecomeCommentObjectsAtTheirAnchor)
{
    for (const T448Case& c : kCommentCases)
        Run(c);
}

TEST_F(TOld448Test, AutomaticCommentKindsReplaceTheSlidesLines)
{
    const char* const kTexts[] = {"<%MainImg.FileName%>", "<%MainImg.FileNameExt%>",
                                  "<%MainImg.PathName%>", "<%MainImg.PathNameExt%>",
                                  "<%SlideIndex%>"};
    // Runs from one below the first valid kind to one above the last, so both ends of the range
    // are tried along with the five kinds.
    for (int kind = -1; kind <= 5; ++kind) {
        SCOPED_TRACE(kind);
        TRef<TIniFile> doc = IniFromText(
            "[main]\nMinorVersion=5\nopt_setcomment=1\nopt_setcommentstyle=" +
            std::to_string(kind) +
            "\nopt_slidescount=2\n[Slide1]\nCommentsCount=2\nComment1=a\nComment2=b\n[Slide2]\n");
        Convert448Project(*doc, ProjectFile(), {800, 600});
        const bool automatic = kind >= 0 && kind <= 4;
        // The table is indexed only for kinds 0 to 4; for -1 and 5 the index would lie outside it.
        const std::string want = automatic ? kTexts[kind] : "";
        EXPECT_EQ(KeyText(*doc, "main", "", "opt_defcomment"), want);
        // An automatic kind replaces both lines of the slide with its one text. Otherwise the
        // lines are joined with "^&". The quotes belong to the stored value, while opt_defcomment
        // holds the text without them.
        EXPECT_EQ(KeyText(*doc, "Slide1", "TextComment", "Text"),
                  automatic ? "\"" + want + "\"" : "\"a^&b\"");
        // Even with an automatic kind, a slide that had no comment lines gets no comment object.
        EXPECT_EQ(KeyText(*doc, "Slide2", "TextComment", "Text"), "<none>") << "no lines";
    }
}

// Position is the centre of the object in percent, with 0 at the middle of the screen and 100 at
// its edge; the scale is the larger share of the screen. A picture of 200 x 100 at 300,250 has its
// centre at 400,300, so 0,0, and the scale 200 / 800 = 25. One of 100 x 100 at 10,0 has its centre
// at 60,50, which gives -85 and -83.33, and the scale 100 / 600 = 16.67.
TEST_F(TOld448Test, FreeObjectsArePlacedInPercentOfTheScreen)
{
    // The stored path points to another folder, and the file is found by its name beside the
    // project, so only "pic.jpg" is kept. It needs no entry in Images, as free objects carry their
    // own width and height.
    MakeFile("pic.jpg");
    // A group's Left and Top are percent of the room it leaves free on the screen. Group1 gives
    // 50.5 percent of 800 - 200 = 303 and 10 percent of 600 - 100 = 50, so its object's centre
    // 50,50 moves to 353,100: -11.75 and -66.67. Objects count groups from 0, so object1_Group=0
    // means Group1. Index 2 is past the two groups and adds nothing.
    const T448Case cases[] = {
        {"a picture 200 x 100 centred on 800 x 600 in full screen",
         "[main]\nMinorVersion=5\nopt_scr_full=1\nopt_slidescount=1\n[Slide1]\nObjectsCount=2\n"
         "Object1_Style=Picture\nobject1_PictureFN=C:\\Old\\pic.jpg\nobject1_Left=300\n"
         "object1_Top=250\nobject1_Width=200\nobject1_Height=100\nobject1_PictureShadow=1\n"
         "object1_PictureShadowLength=9\nobject1_PictureShadowOpacity=51\nobject1_action=8\n"
         "object1_action_dop=http://example.org\n"
         "Object2_Style=Picture\nobject2_PictureFN=none.jpg\nobject2_Left=10\nobject2_Top=0\n"
         "object2_Width=100\nobject2_Height=100\nobject2_Transparent=1\n"
         "object2_PictureShadow=1\n",
         {{"Slide1", "Image0", "ImageName", "pic.jpg"},
          {"Slide1", "Image0", "FitMode", "PlaceInto"},
          {"Slide1", "Image0", "PosMode", "Percent"},
          {"Slide1", "Image0", "Antialiased", "1"},
          {"Slide1", "Image0", "ShadowEnable", "1"},
          {"Slide1", "Image0", "ShadowSize", "4"},
          {"Slide1", "Image0", "ShadowDistance", "2"},
          {"Slide1", "Image0", "ShadowOpacity", "20"},
          {"Slide1", "Image0", "Action", "OpenWebsite('http://example.org')"},
          {"Slide1", "Image0/KeyPoint1", "ScaleX", "25"},
          {"Slide1", "Image0/KeyPoint1", "ScaleY", "25"},
          {"Slide1", "Image0/KeyPoint1", "Position", "0,0"},
          {"Slide1", "Image0/KeyPoint1", "CenterPos", "0,0"},
          {"Slide1", "Image1", "ImageName", "none.jpg"},
          {"Slide1", "Image1", "ShadowEnable", "0"},
          {"Slide1", "Image1/KeyPoint1", "ScaleX", "16.6666666666666679"},
          {"Slide1", "Image1/KeyPoint1", "Position", "-85,-83.3333333333333286"}}},
        {"groups with \",\" decimals offset their objects; one out of range does not",
         "[main]\nMinorVersion=5\nopt_slidescount=1\n[Slide1]\nGroupsCount=2\n"
         "Group1_Left=50,5\nGroup1_Top=10\nGroup1_Width=200\nGroup1_Height=100\n"
         "Group2_Left=x\nGroup2_Top=100\nGroup2_Width=0\nGroup2_Height=0\n"
         "ObjectsCount=3\nObject1_Style=Picture\nobject1_Group=0\nobject1_Width=100\n"
         "object1_Height=100\nObject2_Style=Picture\nobject2_Group=1\nobject2_Width=100\n"
         "object2_Height=100\nObject3_Style=Picture\nobject3_Group=2\nobject3_Width=100\n"
         "object3_Height=100\n",
         {{"Slide1", "Image0/KeyPoint1", "Position", "-11.75,-66.6666666666666572"},
          {"Slide1", "Image1/KeyPoint1", "Position", "-87.5,116.6666666666666572"},
          {"Slide1", "Image2/KeyPoint1", "Position", "-87.5,-83.3333333333333286"},
          {"Slide1", "Image0", "Antialiased", "0"}}},
        {"texts, a quoted hyperlink caption and a button with its caption",
         "[main]\nMinorVersion=5\nopt_slidescount=1\n[Slide1]\nObjectsCount=4\n"
         "Object1_Style=Text\nobject1_TextCount=2\nobject1_Text1=a\nobject1_Text2=b\n"
         "object1_Font_Size=20\nobject1_Font_Name=MS Sans Serif\nobject1_Font_Style_Bold=1\n"
         "object1_Font_Color=255\nobject1_HideShadow=0\nobject1_Shd_Color=65280\n"
         "object1_Comm_Height=4\nobject1_Left=0\nobject1_Top=0\n"
         "Object2_Style=Hyperlink\nobject2_Caption=\"go there\"\nobject2_Lnk_Color=255\n"
         "object2_Lnk_moved_Color=65280\nobject2_action=2\n"
         "Object3_Style=Button\nobject3_Caption=Next\nobject3_Width=100\nobject3_Height=50\n"
         "object3_Def_font_color=0\nobject3_Font_color=16711680\nobject3_action=3\n"
         "Object4_Style=Circle\n",
         {{"Slide1", "Text0", "Text", "\"a^&b\""},
          {"Slide1", "Text0", "FontName", "Microsoft Sans Serif"},
          {"Slide1", "Text0", "FontSize", "20"},
          {"Slide1", "Text0", "FontStyle", "Bold"},
          {"Slide1", "Text0", "TextColor", "255,0,0"},
          {"Slide1", "Text0", "ShadowEnable", "1"},
          {"Slide1", "Text0", "ShadowColor", "0,255,0"},
          {"Slide1", "Text0", "LineSpacing", "28"},
          {"Slide1", "Text0", "BitmapSize", "10,40"},
          {"Slide1", "Text0", "TextAlign", "center"},
          {"Slide1", "Text0", "TranspForClick", "0"},
          {"Slide1", "Text0", "FitMode", "PlaceInto"},
          {"Slide1", "Text0/KeyPoint1", "ScaleX", "6.666666666666667"},
          {"Slide1", "Text0/KeyPoint1", "Position", "-98.75,-93.3333333333333286"},
          {"Slide1", "Text1", "Text", "\"go there\""},
          {"Slide1", "Text1", "TextColor", "255,0,0"},
          {"Slide1", "Text1", "TextColorHover", "0,255,0"},
          {"Slide1", "Text1", "Action", "NextSlide"},
          {"Slide1", "Button0", "Theme", "Silver"},
          {"Slide1", "Button0", "BtnMinWidth", "200"},
          {"Slide1", "Button0", "Action", "PrevSlide"},
          {"Slide1", "Button0/KeyPoint1", "ScaleX", "12.5"},
          {"Slide1", "Button0/Text1", "Text", "\"Next\""},
          {"Slide1", "Button0/Text1", "TextColor", "0,0,255"},
          {"Slide1", "Button0/Text1", "TranspForClick", "1"},
          {"Slide1", "Button0/Text1/KeyPoint1", "Position", "0,0"},
          {"Slide1", "Button0/Text1/KeyPoint1", "ScaleX", "20"},
          {"Slide1", "Button0/Text1", "FitMode", "PlaceInto"},
          {"Slide1", "Button0/Text1", "BitmapSize", "20,10"},
          {"Slide1", "Button1", "Theme", "<none>"},
          {"Slide1", "Text2", "Text", "<none>"}}},
    };
    // In the last case objects are numbered from 0 for each kind: the circle becomes no object, so
    // neither Text2 nor Button1 may exist. The button's caption is a text inside it, measured
    // against the button and not the screen: "Next" takes 20 x 10 in a button of 100 x 50, so its
    // scale is 20. It lets clicks through, so that they reach the button.
    for (const T448Case& c : cases)
        Run(c);
}

// Zero and huge sizes, counts of 2^31-1, "^" at a text's end and a missing "main" convert
// cleanly and quickly: nothing divides by 0, nothing is written as "nan" or "inf".
TEST_F(TOld448Test, HostileValuesConvertCleanly)
{
    const std::string kHuge = "2147483647";
    // The first text puts huge counts beside sizes of 0, the second has no main section at all,
    // and the third uses a font size near the top of the double range, where a further
    // multiplication can overflow.
    const std::string texts[] = {
        "[main]\nMinorVersion=5\nopt_font.size=0\nopt_comm_height=5\nopt_slidescount=" + kHuge +
            "\nopt_cpbuttons_count=" + kHuge + "\nopt_synch=1\nopt_advsynch=1\nopt_synch_count=" +
            kHuge + "\nopt_fx_effectscount=" + kHuge + "\n[Slide1]\nCommentsCount=" + kHuge +
            "\nComment1=x^\nGroupsCount=" + kHuge + "\nObjectsCount=" + kHuge +
            "\nObject1_Style=Text\nobject1_TextCount=" + kHuge +
            "\nobject1_Text1=^\nobject1_Font_Size=0\nobject1_Height=0\n"
            "Object2_Style=Button\nobject2_Height=0\nobject2_Font_Size=" + kHuge + "\n",
        "[other]\nx=1\n",
        "[main]\nMinorVersion=1\nopt_font.size=1e308\nopt_timerint=" + kHuge +
            "\nopt_slidescount=3\n[Slide1]\nCommentsCount=1\nComment1=big\n[Slide2]\n[Slide3]\n",
    };
    // With a screen of 0 x 0 every share of the screen would divide by zero, so both texts and
    // screen sizes are crossed.
    for (const TSize screen : {TSize{800, 600}, TSize{0, 0}}) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(text.substr(0, 40));
            TRef<TIniFile> doc = IniFromText(text);
            Convert448Project(*doc, ProjectFile(), screen);
            const std::string out = IniText(*doc);
            EXPECT_EQ(doc->ReadInteger(u"main", u"MinorVersion", 0), 10);
            // The whole output is searched, names of sections and keys included. An input or a
            // written key that contains these letters in lower case would fail the check without
            // any bad number.
            EXPECT_EQ(out.find("nan"), std::string::npos) << out;
            EXPECT_EQ(out.find("inf"), std::string::npos) << out;
            // A bound on the size shows that a count of 2147483647 is not turned into that many
            // entries. The few objects that really exist need far less than this.
            EXPECT_LT(out.size(), 20000u);
        }
    }
}

TEST_F(TOld448Test, Layout10AndNewerAreLeftAlone)
{
    // The interval and the picture are there on purpose: in an older layout they would lead to new
    // keys, so an unchanged text shows that the conversion stopped before doing anything.
    const std::string text = "[main]\nMinorVersion=10\nopt_timerint=5\n[Slide1]\nPicture=a.jpg\n";
    TRef<TIniFile> doc = IniFromText(text);
    Convert448Project(*doc, ProjectFile(), {800, 600});
    EXPECT_EQ(IniText(*doc), text);
}

// The real font services measure "Arial" (Liberation Sans of the pinned fonts) at twice the size
// and halve: 18 points are 24 pixels, a line of them about 27, and a longer line is wider.
TEST(Old448Fonts, TextBlocksAreMeasuredByTheFontServices)
{
    // The services hang on a pointer that may be null in a test program without fonts; the test is
    // then skipped and does not count as failed.
    if (!FontUtils)
        GTEST_SKIP() << "no font services in this program";
    // Here the real measurement is wanted, not the made-up one with half the font size per
    // character, so the services are reset before anything is measured.
    ResetOldLayoutServices();
    TInParams p;
    p.FontSize = 18;
    p.Lines = {u"Hello", u"Hello, world"};
    const TTextBlockSize a = MeasureTextBlock(p);
    // The bounds are loose on purpose, since the height depends on the font. The lower one is the
    // 24 pixels of an 18 point font.
    EXPECT_GE(a.LineHeight, 24);
    EXPECT_LE(a.LineHeight, 32);
    // Without spacing, two lines are twice one line. The tolerance of 1 leaves room for the
    // rounding that comes from measuring at double size and halving.
    EXPECT_NEAR(a.Height, 2 * a.LineHeight, 1);
    p.Lines = {u"Hello"};
    const TTextBlockSize b = MeasureTextBlock(p);
    EXPECT_GT(a.Width, b.Width);
    EXPECT_GT(b.Width, 30);
    p.LineSpacing = 20;
    p.Lines = {u"a", u"b", u"c"};
    // Three lines have two gaps, and a spacing of 20 adds 20 in total, so each gap gets half of
    // it. The line height is taken from the first measurement, which holds as the font size has
    // not changed.
    EXPECT_NEAR(MeasureTextBlock(p).Height, 3 * a.LineHeight + 20, 2);
    // No lines at all must give a block of 0 x 0, even though the spacing of 20 is still set.
    p.Lines.clear();
    EXPECT_EQ(MeasureTextBlock(p).Width, 0);
    EXPECT_EQ(MeasureTextBlock(p).Height, 0);
}

}  // namespace
}  // namespace kov::test
