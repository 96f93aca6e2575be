// Tool bar configurations and ".kovbar" profiles as entry lists: reading, writing, merging.
#include "KovToolbarProfile.h"
#include "ProjectTestSupport.h"

namespace kov::test {
namespace {

// Checks the conversion between tool bar sections and a flat list of entries, each holding a
// command, a visible flag and an area number. Read turns profile text into a document and then
// into entries, while the other tests start from entries and go through WriteToolbarProfile or
// MergeToolbarProfile. Entry order matters in the comparisons.
std::vector<TToolbarProfileEntry> Read(std::string_view text)
{
    auto doc = New<TIniFile>();
    EXPECT_TRUE(LoadIniText(doc.Get(), text));
    return ReadToolbarProfile(doc.Get());
}

TEST(ToolbarProfile, ReadsAreasInOrderAndStopsWhereTheFileSays)
{
    const auto entries = Read(
        "[statusbar-left]\nitem1=zoom,1\n"
        "[top-left]\nitem1=newproject,1\nitem2=separator,0\nitem3=saveproject,0\n"
        "item4=spacer,1\nitem5=newproject,1\nitem6=undo,1\n"
        "[bottom-left]\nitem1=a,1\nitem2=b,1\nitem4=c,1\n"
        "[top-right]\nitem1=publish,1\nitem2=zoomin\nitem3=redo,1\n");
    // Areas are numbered 0 top-left, 1 top-right, 2 bottom-left and 3 statusbar-left, whatever
    // their order in the text. The missing item3 hides "c", and "zoomin" without a flag hides
    // "redo".
    const std::vector<TToolbarProfileEntry> expected = {
        {u"newproject", true, 0}, {u"saveproject", false, 0}, {u"spacer", true, 0},
        {u"undo", true, 0},       {u"publish", true, 1},      {u"a", true, 2},
        {u"b", true, 2},          {u"zoom", true, 3}};
    EXPECT_EQ(entries, expected)
        << "hidden separator dropped, hidden command kept, duplicate dropped, a gap and a value "
           "without its flag end the section, the areas in their fixed order";
    EXPECT_TRUE(Read("").empty());
    EXPECT_TRUE(ReadToolbarProfile(nullptr).empty());
}

TEST(ToolbarProfile, WritesTheAreasFromScratchAndReadsBackTheSame)
{
    const std::vector<TToolbarProfileEntry> entries = {
        {u"newproject", true, 0}, {u"separator", true, 0}, {u"preview", false, 1},
        {u"zoom", true, 3}};
    auto doc = New<TIniFile>();
    doc->WriteString(u"top-left", u"item9", u"stale,1");
    doc->WriteString(u"Other", u"x", u"1");
    WriteToolbarProfile(doc.Get(), entries);
    EXPECT_EQ(ReadToolbarProfile(doc.Get()), entries);
    EXPECT_EQ(doc->ReadString(u"top-right", u"item1", {}), u"preview,0");
    // Asked of the document directly, since reading stops at the missing item3 and would never
    // reach a leftover item9.
    EXPECT_EQ(doc->ReadString(u"top-left", u"item9", u"<gone>"), u"<gone>");
    EXPECT_EQ(doc->ReadString(u"Other", u"x", u"<gone>"), u"1") << "other bars stay";
}

TEST(ToolbarProfile, MergeCompletesAgainstTheDefaults)
{
    const std::vector<TToolbarProfileEntry> defaults = {
        {u"newproject", true, 0}, {u"saveproject", true, 0}, {u"publish", true, 1},
        {u"zoom", false, 3}};
    const std::vector<TToolbarProfileEntry> profile = {
        {u"saveproject", false, 1}, {u"separator", true, 1}, {u"unknown", true, 1},
        {u"newproject", true, 2}};
    // The profile's flag and area win over the defaults. "unknown" has no default and is dropped,
    // a separator needs none, and the missing "publish" and "zoom" are added to their areas with
    // their default flags.
    const std::vector<TToolbarProfileEntry> expected = {
        {u"saveproject", false, 1}, {u"separator", true, 1}, {u"publish", true, 1},
        {u"newproject", true, 2},   {u"zoom", false, 3}};
    EXPECT_EQ(MergeToolbarProfile(profile, defaults), expected);
}

}  // namespace
}  // namespace kov::test
