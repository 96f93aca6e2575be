// The text macros menu: its items and submenus, the command-to-macro map, and every macro
// answered by a slide whose image was tagged at test time with exiftool.
#include "KovTextMacrosMenu.h"
#include "PropTableTestSupport.h"
#include "SlideTestSupport.h"
#include "Kov_MacrosToTextParser.h"
#include "qxKovText.h"
#include "qxKovTextMacros.h"
#include "qxMenuServices.h"
#include "qxUTF8.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <map>

namespace kov::test {
namespace {

// Commands of a menu level as one text: "2,3,-,..." with ">" before a submenu's own list.
std::string Outline(const TMenuDesc* menu)
{
    std::string out;
    for (const TMenuItemDesc& item : menu->Items) {
        // Testing the text built so far, not the index, puts a comma before each entry but the
        // first.
        if (!out.empty())
            out += ",";
        // A separator prints as "-" whatever its command is, so it stays distinct from a submenu's
        // own item, which prints "-1".
        out += item.IsSeparator() ? std::string("-") : item.Command;
        if (item.SubMenu)
            out += ">[" + Outline(item.SubMenu) + "]";
    }
    return out;
}

TEST(TextMacrosMenu, HoldsTheMacrosWithTheirSubmenus)
{
    // The texts must be installed before the menu is filled, as captions are looked up then. Any
    // key not listed falls back to the caller's default, which leaves the second item's caption
    // empty.
    TLanguageFixture lang({{u"Main menu", u"Edit_ForComment_picturename", u"File name"},
                           {u"FileInfoFormEx", u"99", u"EXIF"},
                           {u"FileInfoFormEx", u"200", u"IPTC"},
                           {u"FileInfoFormEx", u"205", u"City"}});
    auto menu = TRef<TMenuDesc>::Adopt(new TMenuDesc(u"TextMacros"));
    FillTextMacrosMenu(menu.Get(), u"TextMacros");
    // Separators take an index too: the main level has three, so the two submenu items sit at 13
    // and 14, and City (205) is at 13 inside the second. Command 209 is absent here on purpose;
    // the map test covers it.
    EXPECT_EQ(Outline(menu.Get()),
              "2,3,4,5,6,7,-,8,9,-,10,11,-,-1>[12,13,14,15],-1>[215,201,210,214,202,-,203,204,"
              "211,212,213,-,208,205,206,207]");
    EXPECT_EQ(menu->Items[0].Caption, u"File name");
    EXPECT_EQ(menu->Items[1].Caption, u"") << "a caption missing in every language is empty";
    const TMenuItemDesc& exif = menu->Items[13];
    const TMenuItemDesc& iptc = menu->Items[14];
    EXPECT_EQ(exif.Caption, u"EXIF");
    EXPECT_EQ(iptc.Caption, u"IPTC");
    EXPECT_EQ(exif.SubMenu->Title, u"TextMacros");
    EXPECT_EQ(iptc.SubMenu->Title, u"TextMacros");
    EXPECT_EQ(iptc.SubMenu->Items[13].Caption, u"City");
}

TEST(TextMacrosMenu, MapsCommandsToMacros)
{
    struct Case { const char16_t* Command; const char16_t* Macro; const char* Why; };
    // Valid commands form two ranges, 2 to 15 and 201 to 215. Anything else, including text that
    // only starts with a number, must give an empty macro instead of a neighbour's.
    const Case kCases[] = {
        {u"2", u"<%MainImg1.FileName%>", "first item"},
        {u"11", u"<%SlidesCount%>", "last item of the main level"},
        {u"15", u"<%MainImg1.Exif.Date%>", "EXIF submenu"},
        {u"215", u"<%MainImg1.IPTC.CaptionWriter%>", "IPTC submenu"},
        {u"209", u"<%MainImg1.IPTC.OTR%>", "no item carries it, the map does"},
        {u"-1", u"", "submenu items and separators"},
        {u"1", u"", "below the first"},
        {u"16", u"", "between the levels"},
        {u"216", u"", "past the last"},
        {u"", u"", "empty"},
        {u"12x", u"", "not an integer"},
        {u"99999999999999", u"", "overflow"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(UnicodeToUTF8(TextMacroById(c.Command)), UnicodeToUTF8(c.Macro));
    }
}

TEST(TextMacrosMenu, AChosenItemHandsItsMacroToTheOwner)
{
    auto owner = New<TKovTextMacrosMenu>();
    std::vector<UnicodeString> got;
    owner->OnInsert = [&got](const UnicodeString& macro) { got.push_back(macro); };
    owner->Popup(nullptr, 0, 0);  // nothing before Build
    owner->Build();
    owner->Build();  // rebuilt: the old menu is gone and the new one answers
    ASSERT_NE(owner->Menu, nullptr);
    EXPECT_EQ(owner->Menu->Title, u"");
    // Click takes a position in its own menu level, not a command: position 1 holds command 3, the
    // file name with extension.
    owner->Menu->Click(1);
    owner->Menu->Items[13].SubMenu->Click(3);   // EXIF date
    owner->Menu->Items[14].SubMenu->Click(13);  // IPTC city
    owner->Menu->Click(13);                     // the submenu's own item: no macro
    // The count also proves that the early Popup inserted nothing. The fourth entry shows that the
    // handler runs even when the command has no macro, passing an empty text.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], u"<%MainImg1.FileNameExt%>");
    EXPECT_EQ(got[1], u"<%MainImg1.Exif.Date%>");
    EXPECT_EQ(got[2], u"<%MainImg1.IPTC.City%>");
    EXPECT_EQ(got[3], u"");
}

// Every item's macro (and the hidden OTR one) expands on a slide whose image carries the
// tags, through the text object's own answers.
TEST(TextMacrosMenu, EveryMacroIsAnsweredForATaggedPicture)
{
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool is not installed";
    TSlideWorld w;
    // Two nested folders let the folder name ("trip") differ from the relative path
    // ("pics/trip/").
    std::filesystem::create_directories(w.Folder.Path() / "pics" / "trip");
    const std::string jpg = (w.Folder.Path() / "pics" / "trip" / "shot.jpg").string();
    // Unequal sides, 24 by 16, would expose a swapped width and height.
    ASSERT_EQ(std::system(("convert -size 24x16 xc:blue " + jpg).c_str()), 0);
    // Each value is different, so a macro wired to the wrong tag fails. The single date-time feeds
    // two macros: the time for 14 and the date for 15. Shell quotes keep values with spaces whole.
    const std::string tags =
        "'-EXIF:ImageDescription=Desc' '-EXIF:UserComment=Note' "
        "'-EXIF:DateTimeOriginal=2021:03:04 05:06:07' '-IPTC:Writer-Editor=Wri' "
        "'-IPTC:ObjectName=Title' '-IPTC:Headline=Head' '-IPTC:Caption-Abstract=Capt' "
        "'-IPTC:SpecialInstructions=Spec' '-IPTC:By-line=Eva' '-IPTC:By-lineTitle=Boss' "
        "'-IPTC:Credit=Cred' '-IPTC:Source=Src' '-IPTC:CopyrightNotice=Copy' "
        "'-IPTC:Country-PrimaryLocationName=Norway' '-IPTC:City=Bergen' "
        "'-IPTC:Sub-location=Pier' '-IPTC:Province-State=Vestland' "
        "'-IPTC:OriginalTransmissionReference=Otr'";
    // Tagging comes before the slide loads the picture, so the tags are already in the file when
    // it is read.
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original " + tags + " " + jpg).c_str()), 0);
    w.Host->SlideCount = 4;
    w.LoadObjects("object I:Image\nImageName=pics/trip/shot.jpg\nend\nobject T:Text\nText=x\nend\n");
    // The index counts from zero, so 2 is expected to show as slide number 3, out of the 4 set on
    // the host.
    w.Slide->Index = 2;
    w.Slide->UpdateAndPlace(0, false, true);
    auto* text = dynamic_cast<TKovText*>(w.Child(1));
    ASSERT_TRUE(text);
    auto parser = New<TMTParser>();
    // The parser gets each macro's value through this handler, which passes the question to the
    // text object on the slide. The pointer is borrowed, so the slide must outlive the parsing.
    parser->OnGetValue = [text](const UnicodeString& m, int32_t n, UnicodeString& v) {
        GetMacroValue(*text, m, n, v);
    };
    const std::map<int32_t, std::string> expected = {
        {2, "shot"}, {3, "shot.jpg"}, {4, "pics/trip/shot"}, {5, "pics/trip/shot.jpg"},
        {6, "trip"}, {7, "pics/trip/"}, {8, "24"}, {9, "16"},
        {10, "3"}, {11, "4"}, {12, "Desc"}, {13, "Note"}, {14, "05:06:07"},
        {15, "2021:03:04"}, {201, "Title"}, {202, "Spec"}, {203, "Eva"}, {204, "Boss"},
        {205, "Bergen"}, {206, "Pier"}, {207, "Vestland"}, {208, "Norway"}, {209, "Otr"},
        {210, "Head"}, {211, "Cred"}, {212, "Src"}, {213, "Copy"}, {214, "Capt"},
        {215, "Wri"}};
    for (const auto& [command, value] : expected) {
        SCOPED_TRACE(command);
        const UnicodeString macro = TextMacroById(command);
        // An unmapped command stops the test here, before an empty macro reaches the parser; a
        // wrong value below only records a failure and the loop goes on.
        ASSERT_FALSE(macro.empty());
        EXPECT_EQ(UnicodeToUTF8(parser->Parse(macro)), value);
    }
}

}  // namespace
}  // namespace kov::test
