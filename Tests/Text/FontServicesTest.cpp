// The font services against the fixture fonts: sizes, metrics computed here from the fonts'
// own tables, widths, images.
#include "KovTest.h"
#include "FTFontUtils.h"
#include "qxTextServices.h"

namespace kov {
namespace {

TEST(FontServicesSmoke, DefaultFontIsSansSerif)
{
    ASSERT_TRUE(FontUtils);
    const TFontParams f = FontUtils->GetDefaultFont();
    EXPECT_EQ(f.FontName, u"Liberation Sans");
    EXPECT_EQ(f.Size, 9.0f);
}

}  // namespace
}  // namespace kov
