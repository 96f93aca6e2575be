// The object property table: the rows each object type shows, the rows of a mixed selection,
// numbered-field keys, captions and the action-type list.
#include "qxKovObjectPropListCfg.h"

#include "ObjectsTestSupport.h"
#include "PropTableTestSupport.h"
#include "qxIni.h"
#include "qxKovObjectProps.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// "0, 4-8, 18" as the list of indexes.
std::vector<int32_t> Ranges(std::string_view text)
{
    // Reads parts between commas, each a number or a range with both ends included, so "4-8" adds
    // five indexes. The dash is taken as the range sign, so negative numbers cannot be written. An
    // empty text gives an empty list.
    std::vector<int32_t> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string part(text.substr(at, end - at));
        const size_t dash = part.find('-');
        // stoi skips the blank after a comma. Without a dash, substr runs to the end of the part
        // and reads the single number.
        const int32_t first = std::stoi(part.substr(0, dash));
        const int32_t last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        for (int32_t i = first; i <= last; ++i)
            out.push_back(i);
        // Steps over the comma. After the last part this lies past the end of the text and ends
        // the loop.
        at = end + 1;
    }
    return out;
}

// std::span has no equality operator, so the rows are copied into a vector that can be compared
// and printed.
std::vector<int32_t> ToVector(std::span<const int32_t> s) { return {s.begin(), s.end()}; }

TEST(PropTable, EachTypeShowsItsRows)
{
    struct Case { uint8_t Type; const char* Rows; const char* Why; };
    // The full row list of each type, written out independently of the table's masks. A new row or
    // a changed mask must be entered here for the types it touches, and the count of 88 below
    // changes with an added row.
    const Case kCases[] = {
        {kotUnknown, "0, 18-20, 77-87", "an untyped object"},
        {kotFrame, "0, 4-8, 18-20, 30, 77-87", "Frame"},
        {kotBox, "0, 4-8, 18-20, 30, 77-87", "Box"},
        {kotSplitter, "", "Splitter has no rows"},
        {kotImage, "0-1, 3, 17-23, 30-40, 77-87", "Image"},
        {kotAniImage, "0-1, 3, 17-29, 77-87", "AniImage"},
        {kotText, "0, 17-20, 56-66, 77-81, 84-87", "Text"},
        {kotButton, "0, 17-21, 56-61, 65, 68-82, 84-87", "Button"},
        {kotVideo, "0, 2-3, 18-20, 30-40, 46-55, 77-87", "Video"},
        {kotViewport, "0, 7-16, 18-20, 77-81, 83-87", "Viewport"},
        {kotMaskStencil, "0, 9", "MaskStencil"},
        {kotMaskContent, "0", "MaskContent: the name only"},
        {kotAudio, "0, 2, 41-45", "Audio"},
        {kotRichText, "0, 7-8, 18-20, 67, 77-87", "RichText"},
    };
    TPropCfgList* t = GetPropCfgList();
    ASSERT_EQ(t->Count(), 88);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        const std::string rows = c.Rows;
        // Comparing vectors checks the order as well: the rows must come in ascending index order,
        // without duplicates.
        EXPECT_EQ(ToVector(t->RowsOfType(c.Type)),
                  rows.empty() ? std::vector<int32_t>() : Ranges(rows));
    }
    // A type number outside the known ones, above or below, gives an empty list and not an error.
    EXPECT_TRUE(t->RowsOfType(14).empty());
    EXPECT_TRUE(t->RowsOfType(-1).empty());
}

TEST(PropTable, IsBuiltOnceWithEveryMaskWrittenOut)
{
    TPropCfgList* t = GetPropCfgList();
    // The table is shared: a second call returns the same object, so a change made to a row
    // through one pointer is seen by all users.
    EXPECT_EQ(GetPropCfgList(), t);
    for (int32_t i = 0; i < t->Count(); ++i) {
        SCOPED_TRACE(i);
        // A row's Index must equal its place in the table, because dependencies find their
        // controlling row by subtracting from Index.
        EXPECT_EQ(t->GetRow(i)->Index, i);
        EXPECT_NE(t->GetRow(i)->Types, 0);
        // Types has one bit per object type, at 1 << type. The splitter's bit must be clear in all
        // rows, which is why the splitter shows none.
        EXPECT_EQ(t->GetRow(i)->Types & (1 << kotSplitter), 0);
    }
    EXPECT_EQ(t->GetRow(-1), nullptr);
    EXPECT_EQ(t->GetRow(88), nullptr);
    // This list has no TypeMask set, so AddRow has no types to give the row and asserts. Code that
    // builds a list must set TypeMask before its first AddRow.
    auto empty = New<TPropCfgList>();
    EXPECT_THROW(empty->AddRow(u"x", pkText, u"Key"), EAssertionFailed)
        << "a row without object types is a programming error";
}

TEST(PropTable, ASelectionShowsTheRowsAllItsTypesHave)
{
    struct Case { std::vector<uint8_t> Types; const char* Rows; const char* Why; };
    // The result is the set of rows that all selected types share. Image has 17-23 and Text has
    // 17-20, so 17-20 remains. One type without rows, or an unknown number such as 200, empties
    // the result, and an empty selection has no rows rather than all of them.
    const Case kCases[] = {
        {{kotImage, kotText}, "0, 17-20, 77-81, 84-87", "Image and Text"},
        {{kotText, kotImage}, "0, 17-20, 77-81, 84-87", "the order does not matter"},
        {{kotImage, kotImage}, "0-1, 3, 17-23, 30-40, 77-87", "one type twice"},
        {{kotAudio, kotMaskContent}, "0", "only the name is common"},
        {{kotImage, kotSplitter}, "", "a splitter shows nothing"},
        {{}, "", "nothing selected"},
        {{kotImage, 200}, "", "an unknown type number"},
    };
    TPropCfgList* t = GetPropCfgList();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        const std::string rows = c.Rows;
        EXPECT_EQ(t->RowsOfSelection(c.Types),
                  rows.empty() ? std::vector<int32_t>() : Ranges(rows));
    }
}

TEST(PropTable, NumberedFieldRowsEditOneFieldOfTheirKey)
{
    TPropCfgList* t = GetPropCfgList();
    TPropCfg* width = t->GetRow(7);
    TPropCfg* height = t->GetRow(8);
    EXPECT_EQ(width->Key, u"Size");
    // Tag is the number of the comma-separated field within the key, counted from 1. Width and
    // height share "Size" and differ only in Tag.
    EXPECT_EQ(width->Tag, 1);
    EXPECT_EQ(height->Key, u"Size");
    EXPECT_EQ(height->Tag, 2);
    struct Case { const char* Keys; const char16_t* Typed; const char16_t* Shown; const char* Stored; const char* Why; };
    // Saving replaces field 2 and keeps the rest: "1,2,3" becomes "1,9,3". With no key, field 1
    // must still be written as an empty field, giving ",7", or the height would be read back as
    // the width. Blanks around fields are dropped on loading and saving.
    const Case kCases[] = {
        {"Size=640,480", u"300", u"480", "640,300", "the height only"},
        {"Size=640, 480", u"300", u"480", "640,300", "blanks around a field"},
        {"Size=640", u"300", u"", "640,300", "a missing field is added"},
        {"", u"7", u"", ",7", "no key: the width stays empty"},
        {"Size=1,2,3", u"9", u"2", "1,9,3", "later fields are kept"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TSlideFixture f;
        f.Load(std::string("object B:Box\n") + c.Keys + "\nend\n");
        TKovObjectProps* box = f.Child(0);
        UnicodeString shown;
        // Load comes before save, because the save changes the key that the Shown column
        // describes.
        ASSERT_TRUE(LoadPlainValue(height, box, shown));
        EXPECT_EQ(shown, c.Shown);
        ASSERT_TRUE(SavePlainValue(height, box, c.Typed));
        EXPECT_EQ(UnicodeToUTF8(box->ReadString(u"Size", u"")), c.Stored);
    }
}

TEST(PropTable, CheckBoxesWithValuePairsAndListsDefaultToTheirFirstValue)
{
    TPropCfgList* t = GetPropCfgList();
    TSlideFixture f;
    f.Load("object I:Image\nFiltering=Nearest\nend\n");
    TKovObjectProps* image = f.Child(0);
    UnicodeString v;
    ASSERT_TRUE(LoadPlainValue(t->GetRow(21), image, v));
    // Row 21 is a check box whose two states are stored as words: "Nearest" is on and "Default" is
    // off. The editor sees only "1" and "0", and saving "0" must write the word.
    EXPECT_EQ(v, u"1");
    SavePlainValue(t->GetRow(21), image, u"0");
    EXPECT_EQ(image->ReadString(u"Filtering", u""), u"Default");
    ASSERT_TRUE(LoadPlainValue(t->GetRow(83), image, v));
    EXPECT_EQ(v, u"PlaceInto") << "an empty list key shows the first value";
    // A row without a key cannot be handled by the plain functions. They answer false, and the
    // value has to come from elsewhere.
    EXPECT_FALSE(LoadPlainValue(t->GetRow(0), image, v)) << "the name row has no key";
}

TEST(PropTable, CaptionsAreLanguageKeysOrLiterals)
{
    TLanguageFixture lang({{u"Objects", u"M_Obj_Name", u"Name"},
                           {u"AdjustPicture", u"Label8", u"Columns"}});
    struct Case { const char16_t* Caption; const char16_t* Shown; const char* Why; };
    // The text before the colon is the section, and an empty one means "Objects". Text without a
    // colon, or with nothing after it, is shown as it stands. A key that is not found shows its
    // name after "!", so ":Missing" becomes "!Missing".
    const Case kCases[] = {
        {u":M_Obj_Name", u"Name", "section Objects"},
        {u"AdjustPicture:Label8", u"Columns", "named section"},
        {u":Missing", u"!Missing", "a missing key is marked"},
        {u"x", u"x", "literal"},
        {u"-", u"-", "literal separator"},
        {u"\u2013", u"\u2013", "en dash"},
        {u"", u"", "no caption"},
        {u"a:", u"a:", "a colon at the end is no key"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UnicodeToUTF8(PropCaptionText(c.Caption)), UnicodeToUTF8(c.Shown));
    }
}

TEST(PropTable, TheActionListMarksMissingCaptionsAndStoresTheNames)
{
    // Only two captions are given, so the other entries show the marking.
    TLanguageFixture lang({{u"objects", u"type_None", u"No action"},
                           {u"objects", u"type_Next", u"Next slide"}});
    UnicodeString captions, values;
    BuildActionTypeList(captions, values);
    // Values are joined by commas and captions by bars, with "-" as a separator entry in both. The
    // two lists must have the same number of entries in the same order, since a caption stands for
    // the value at its place. A missing caption is marked with the value's name, not with its
    // language key: "!RunPresentation".
    EXPECT_EQ(values, u"None,-,RunPresentation,RunPresentationAndReturn,RunApp,RunAppAndExit,-,"
                      u"Print,Help,OpenWebsite,WriteEmail,-,NextSlide,PrevSlide,GoToFirstSlide,"
                      u"GoToSlide,Pause,Exit,-,OpenDialog,CloseDialog");
    EXPECT_EQ(captions,
              u"No action|-|!RunPresentation|!RunPresentationAndReturn|!RunApp|!RunAppAndExit|-|"
              u"!Print|!Help|!OpenWebsite|!WriteEmail|-|Next slide|!PrevSlide|!GoToFirstSlide|"
              u"!GoToSlide|!Pause|!Exit|-|!OpenDialog|!CloseDialog");
    // Row 86 stores the value, whatever its caption shows.
    TPropCfg* row = GetPropCfgList()->GetRow(86);
    EXPECT_EQ(row->ItemValues.find(u"OpenWebsite") != UnicodeString::npos, true);
    TSlideFixture f;
    f.Load("object T:Text\nend\n");
    SavePlainValue(row, f.Child(0), u"OpenWebsite");
    EXPECT_EQ(f.Child(0)->ReadString(u"Action", u""), u"OpenWebsite");
    // The first value is what an object without the key shows, so "None" must stay first in the
    // list.
    EXPECT_EQ(row->GetFirstValue(), u"None");
}

TEST(PropTable, TheButtonThemeListEndsWithCustom)
{
    TLanguageFixture lang({{u"objects", u"M_Obj_BtnStyleDarkGlass", u"Dark glass"}});
    // The key is made from the theme name without its blank: "Dark Glass" looks up
    // M_Obj_BtnStyleDarkGlass. "aqua" has no text and is shown by its own name, without the "!" of
    // the action list.
    const UnicodeString names[] = {u"aqua", u"Dark Glass"};
    UnicodeString captions, values;
    BuildButtonThemeList(names, captions, values);
    EXPECT_EQ(values, u"aqua,Dark Glass,-,Custom");
    EXPECT_EQ(captions, u"aqua|Dark glass|-|Custom");
    // The same two strings are passed again: the result must replace the old contents, not add to
    // them. Without themes the separator and "Custom" remain.
    BuildButtonThemeList({}, captions, values);
    EXPECT_EQ(values, u"-,Custom");
}

TEST(PropTable, DependenciesNameTheirControllingRow)
{
    TPropCfgList* t = GetPropCfgList();
    struct Case { int32_t Row; int32_t Control; TPropVisibility Rule; };
    // Each case names the row, its controlling row and the exact rule. The control may stand above
    // or below: row 6 is two below row 4, while row 58 reaches row 86 with an offset of -28.
    // Moving a row in the table shifts these distances, so its offset must change with it.
    const Case kCases[] = {
        {5, 4, &VisibleWhenFilled}, {6, 4, &VisibleForGradient}, {11, 10, &VisibleWhenOn},
        {12, 10, &VisibleForMaskMode2}, {14, 10, &VisibleForMaskMode2},
        {15, 10, &VisibleForMaskMode3}, {16, 10, &VisibleForMaskMode4},
        {32, 31, &VisibleWhenOn}, {37, 33, &VisibleWhenOn}, {40, 38, &VisibleWhenOn},
        {48, 47, &VisibleWhenOff}, {58, 86, &VisibleWhenActionSet},
        {59, 86, &VisibleWhenActionSet},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Row);
        const TPropCfg* row = t->GetRow(c.Row);
        EXPECT_EQ(row->Index - row->DependOffset, c.Control);
        EXPECT_EQ(row->DependPredicate, c.Rule);
    }
    // Offset 0 means that no other row controls these.
    for (int32_t i = 41; i <= 45; ++i)
        EXPECT_EQ(t->GetRow(i)->DependOffset, 0) << i;
    // The defaults of SetDependency.
    auto list = New<TPropCfgList>();
    // Any mask other than 0 will do here; AddRow only needs the rows to have a type.
    list->TypeMask = 1;
    TPropCfg* on = list->AddRow(u"a", pkCheck, u"A")->SetDependency(1);
    EXPECT_EQ(on->DependPredicate, &VisibleWhenOn);
    // When no rule is named, the sign picks it: positive gives VisibleWhenOn and negative gives
    // VisibleWhenOff. The distance is then stored without the sign, so -1 still means the row
    // directly above.
    TPropCfg* off = list->AddRow(u"b", pkCheck, u"B")->SetDependency(-1);
    EXPECT_EQ(off->DependPredicate, &VisibleWhenOff);
    EXPECT_EQ(off->DependOffset, 1);
    // Setting a handler also changes the row's role, and the setters return the row so that calls
    // can be chained.
    EXPECT_EQ(list->AddRow(u"c", pkText, u"C")->SetHandler(&MinWidthHandler)->Role, prHandler);
}

}  // namespace
}  // namespace kov::test

namespace kov::test {
namespace {

// Every language key the table, the action list, the macros menu and the shipped templates
// name has an English text.
TEST(PropTable, EveryCaptionKeyHasAnEnglishText)
{
    auto english = New<TIniFile>();
    // A failed load must stop the test here, or all the keys below would be reported as missing.
    ASSERT_TRUE(english->LoadFromFile(
        UTF8ToUnicode(std::string(KOV_TEST_DATA) + "/../../Data/English.ini")));
    std::vector<std::pair<UnicodeString, UnicodeString>> keys;
    // Splits a caption by the same rule as PropCaptionText. Literals and a colon at the end have
    // no key and are passed over; ":M_Obj_Name" is filed under "Objects".
    auto addCaption = [&keys](const UnicodeString& caption) {
        const size_t colon = caption.find(u':');
        if (colon == UnicodeString::npos || colon + 1 >= caption.size())
            return;
        keys.emplace_back(colon == 0 ? UnicodeString(u"Objects") : caption.substr(0, colon),
                          caption.substr(colon + 1));
    };
    TPropCfgList* t = GetPropCfgList();
    for (const TPropCfg* row : t->Rows) {
        addCaption(row->Caption);
        addCaption(row->GroupCaption);
        // Row 86 is left out because its captions are finished texts from the action list, not
        // keys. The action keys are written out by hand further down instead, so a new action
        // needs its key added there.
        if (row->Kind == pkList && row->Index != 68 && row->Index != 86) {
            size_t at = 0;
            // With <= the part after the last bar is handled too. For "a|b" the parts start at 0
            // and 2, then at becomes 4, past the size of 3, and the loop ends. An empty list gives
            // one empty caption, which addCaption passes over.
            while (at <= row->ItemCaptions.size()) {
                size_t bar = row->ItemCaptions.find(u'|', at);
                if (bar == UnicodeString::npos)
                    bar = row->ItemCaptions.size();
                addCaption(row->ItemCaptions.substr(at, bar - at));
                at = bar + 1;
            }
        } else if (row->Kind == pkCheckButton) {
            // A check button has a single caption, so there are no bars to split at.
            addCaption(row->ItemCaptions);
        }
    }
    // Keys that are named in code and cannot be collected from the rows. They need adding by hand
    // when code starts to use a new one.
    for (const char16_t* key : {u"type_None", u"type_Slideshow", u"type_SlideshowAndReturn",
                                u"type_Run", u"type_Run1", u"type_Print", u"type_Help",
                                u"type_Web", u"type_Email", u"type_Next", u"type_Prev",
                                u"type_First", u"type_Ident", u"type_Pause", u"type_Exit",
                                u"type_OpenDialog", u"type_CloseDialog",
                                u"M_Obj_BtnStyleCustomize", u"ComboVideo1", u"ComboVideo2",
                                u"ComboVideo3", u"DisableFilter", u"Button_Remove",
                                u"M_LabelOrderFront", u"M_LabelOrderBack",
                                u"M_LabelOrderFrontOne", u"M_LabelOrderBackOne"})
        keys.emplace_back(u"Objects", key);
    // These names are stored in the language file with the prefix "Edit_ForComment_", in the
    // section "Main menu".
    for (const char16_t* key :
         {u"picturename", u"picturename_ext", u"picturepath", u"picturepath_ext",
          u"picturefolder", u"picturefolderpath", u"picturewidth", u"pictureheight",
          u"picturenumber", u"SlidesCount", u"ExifDescription", u"ExifComment", u"ExifTime",
          u"ExifDate"})
        keys.emplace_back(u"Main menu", u"Edit_ForComment_" + UnicodeString(key));
    // In this section the keys are plain numbers, turned into text for the lookup. The list has
    // gaps, so it is not a range.
    for (int32_t k : {99, 200, 201, 202, 203, 204, 205, 206, 207, 208, 210, 211, 212, 213, 214,
                      215})
        keys.emplace_back(u"FileInfoFormEx", IntToStr(k));
    for (const auto& [section, key] : keys) {
        SCOPED_TRACE(UnicodeToUTF8(section + u":" + key));
        // The default is a control character that no real text would be, so getting it back means
        // the key is absent. A key that is present but empty passes. EXPECT lets the loop go on,
        // so one run names all missing keys.
        EXPECT_NE(english->ReadString(section, key, u"\x01"), u"\x01");
    }
}

}  // namespace
}  // namespace kov::test
