// The INI engine's filtered write: key lines left out by name and depth, from compact lists
// and from lists whose items were made alike.
#include "IniTestDoc.h"
#include "OsText.h"
#include "qxIniInterfaces.h"

namespace kov::test {
namespace {

bool DropDollarAndTopX(std::span<const uint8_t> name, int32_t level)
{
    return name[0] == '$' || (level == 0 && name.size() == 1 && name[0] == 'x');
}

std::string Filtered(TIniItem* node)
{
    auto saver = New<TBytesTextSaver>();
    WriteIniFiltered(saver.Get(), node, &DropDollarAndTopX);
    saver->Finish();
    return ToOsText(saver->Text().ToUnicode());
}

TEST(IniFilteredWrite, LeavesOutTheKeysTheFilterNamesAtTheirDepth)
{
    const char* text = "[S]\nx=1\n$a=2\n; $comment\nobject O:T\n  x=3\n  $b=4\n"
                       "  object K:KeyPoint\n    $c=5\n    y=6\n  end\nend\nz=7\n";
    const std::string want = "[S]\r\n; $comment\r\nobject O:T\r\n  x=3\r\n"
                             "  object K:KeyPoint\r\n    y=6\r\n  end\r\nend\r\nz=7\r\n";
    TRef<TIniFile> compact = IniDocFromText(text);
    EXPECT_EQ(Filtered(TIniFile::FindSection(compact.Get(), u"S")), want);
    TRef<TIniFile> made = IniDocFromText(text);
    made->MakeAllItems();
    EXPECT_EQ(Filtered(TIniFile::FindSection(made.Get(), u"S")), want);
    // Nothing is left out without a filter, and the document itself is unchanged.
    auto saver = New<TBytesTextSaver>();
    WriteIniFiltered(saver.Get(), TIniFile::FindSection(made.Get(), u"S"), nullptr);
    saver->Finish();
    EXPECT_NE(ToOsText(saver->Text().ToUnicode()).find("$a=2"), std::string::npos);
}

}  // namespace
}  // namespace kov::test
