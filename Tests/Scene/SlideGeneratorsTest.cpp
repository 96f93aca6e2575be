// The scene library's generated pictures reach slides by name through the slide host.
#include "KovTest.h"
#include "MaskGenerator.h"
#include "ObjectTestDoubles.h"
#include "qxImage.h"
#include "qxKovSlideHost.h"

namespace kov {
namespace {

TEST(SlideGenerators, PresetMasksAndShadowsAreFoundByName)
{
    test::TTempFolder folder;
    auto acc = New<test::TFolderAccessor>(folder.Path().u16string());
    auto host = New<TKovSlideHost>(acc.Get(), u"", [] { return TSize{1, 1}; },
                                   [](const UnicodeString&) { return nullptr; }, nullptr);
    TPresetMaskParams params;
    params.Kind = 1;  // Circle
    params.Width = 64;
    params.Height = 32;
    TRef<TImage> mask = host->GetImage(FormatPresetMaskName(params));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->Params.Width, 64);
    EXPECT_EQ(mask->Params.Height, 32);
    EXPECT_NE(FindImageGenerator(u"Shadow: 1:2:3"), nullptr);
    // A shadow of a picture the accessor does not have is no picture, not a failure.
    EXPECT_FALSE(host->GetImage(u"Shadow: missing.png"));
    EXPECT_EQ(acc->ImageAsks(u"PresetedMask:"), 0);  // generated, never looked up as a file
}

}  // namespace
}  // namespace kov
