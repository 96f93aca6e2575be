// The theme editor's style rows: item values read and written, the repeat link's text and the
// repeat range typed into the edit in place.
#include "ThemeEditorTestSupport.h"
#include "ThemeEditorRows.h"
#include "qxFrameCaption.h"
#include "qxFrameEdit.h"
#include "qxInputTypes.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Checks a style row from both sides, each by a table. Item values of the form "GUID,Min|n,Max|n"
// go in through AddStyleRow and are read back as numbers, as link text and as the value to be
// saved, which is a normalized form and not always the input. Repeat ranges are typed into the
// edit in place and ended by a key or by selecting another row.
struct TRowValueCase {
    const char* Value;
    int Min, Max;
    const char* Link;
    const char* Saved;
    const char* Why;
};

// Min is saved only above 1 and Max only above Min. So "G,Min|5,Max|2" raises the maximum to 5 and
// is saved as "G,Min|5", while "G,Max|2" keeps its minimum of 1 unwritten.
constexpr TRowValueCase kRowValues[] = {
    {"G", 1, 1, "not repeated", "G", "a GUID alone"},
    {"G,Min|3", 3, 3, "repeat: 3", "G,Min|3", "a minimum alone is also the maximum"},
    {"G,Max|2", 1, 2, "repeat: 1-2", "G,Max|2", "a maximum alone"},
    {"G,Min|5,Max|2", 5, 5, "repeat: 5", "G,Min|5", "a maximum below the minimum rises"},
    {"G,Min|0", 1, 1, "not repeated", "G", "a minimum of 0 counts as 1"},
    {"G,Min|x", 1, 1, "not repeated", "G", "a minimum that is no number counts as 1"},
    {"G,max|4,MIN|2", 2, 4, "repeat: 2-4", "G,Min|2,Max|4", "keys without case, any order"},
    {"G,Min|2,Max|3,Max|9", 2, 3, "repeat: 2-3", "G,Min|2,Max|3", "a fourth field is ignored"},
    {"G,Other|7", 1, 1, "not repeated", "G", "unknown keys are ignored"},
    {"G,Min|99999999999", 1, 1, "not repeated", "G", "an overlong number counts as 1"},
};

TEST_F(ThemeEditorCase, RowsReadAndWriteTheirItemValues)
{
    for (const TRowValueCase& c : kRowValues) {
        SCOPED_TRACE(c.Why);
        // Rows pile up in one editor over the loop, so the returned index is needed to reach the
        // new one.
        const int32_t index = Editor->AddStyleRow(U(c.Value));
        auto* item = Editor->GetRowItem(index);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetMin(), c.Min);
        EXPECT_EQ(item->GetMax(), c.Max);
        EXPECT_EQ(S8(item->Link->GetText()), c.Link);
        EXPECT_EQ(S8(item->GetItemValue()), c.Saved);
    }
}

TEST_F(ThemeEditorCase, RowsShowTheStyleNameOrTheGuid)
{
    auto* known = Editor->GetRowItem(Editor->AddStyleRow(U(Guid(2))));
    // A row added directly stays even if its style is unknown. Loading a theme drops such an item
    // instead.
    auto* unknown = Editor->GetRowItem(Editor->AddStyleRow(u"{00000000-0000-0000-0000-0000000000AA}"));
    EXPECT_EQ(S8(known->NameCell->GetText()), "Two");
    EXPECT_EQ(S8(unknown->NameCell->GetText()), "{00000000-0000-0000-0000-0000000000AA}");
}

struct TRepeatEditCase {
    const char* Typed;
    uint16_t Key;
    int Min, Max;
    const char* Why;
};

// Each case starts from 2-3, so a result of 2 and 3 means the input was refused as a whole. "0-3"
// does not become 1-3, and "6-2" takes 6 for both ends.
constexpr TRepeatEditCase kRepeatEdits[] = {
    {"4", vkReturn, 4, 4, "one number"},
    {"2-6", vkReturn, 2, 6, "a range"},
    {"6-2", vkReturn, 6, 6, "a falling range keeps its first number"},
    {"x", vkReturn, 2, 3, "no number leaves the range"},
    {"0-3", vkReturn, 2, 3, "a first number of 0 leaves the range"},
    {"", vkReturn, 2, 3, "an empty edit leaves the range"},
    {"7", vkEscape, 2, 3, "Escape keeps the old range"},
};

TEST_F(ThemeEditorCase, TheRepeatEditAppliesOnlyWellFormedRanges)
{
    for (const TRepeatEditCase& c : kRepeatEdits) {
        SCOPED_TRACE(c.Why);
        auto* item = Editor->GetRowItem(Editor->AddStyleRow(U(Guid(1) + ",Min|2,Max|3")));
        item->OpenRepeatEdit();
        ASSERT_NE(item->RepeatEdit, nullptr);
        EXPECT_EQ(S8(item->RepeatEdit->GetText()), "2-3") << "the edit opens on the range";
        EXPECT_TRUE(item->RepeatEdit->GetVisible());
        item->RepeatEdit->SetText(U(c.Typed));
        TKeyboardData key{c.Key, 0, kdKeyDown, false};
        item->RepeatEdit->BubbleKey(key);
        // Escape must be marked handled as well as Enter, since the dialog itself closes on an
        // Escape that reaches it.
        EXPECT_TRUE(key.Handled);
        EXPECT_FALSE(item->RepeatEdit->GetVisible());
        EXPECT_EQ(item->GetMin(), c.Min);
        EXPECT_EQ(item->GetMax(), c.Max);
    }
}

TEST_F(ThemeEditorCase, DeselectingARowAppliesItsOpenEdit)
{
    auto* first = Editor->GetRowItem(Editor->AddStyleRow(U(Guid(1))));
    first->OpenRepeatEdit();
    first->RepeatEdit->SetText(u"3");
    // No key is sent: losing the selection alone commits the typed 3 as both minimum and maximum.
    Editor->AddStyleRow(U(Guid(2)));  // selects the new row
    EXPECT_FALSE(first->RepeatEdit->GetVisible());
    EXPECT_EQ(first->GetMin(), 3);
    EXPECT_EQ(S8(first->GetItemValue()), Guid(1) + ",Min|3");
}

}  // namespace
}  // namespace kov::test
