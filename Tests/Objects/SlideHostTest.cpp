// The slide host: generated pictures by name prefix, the executable identity.
#include "SlideTestSupport.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxGlyphCache.h"
#include <gtest/gtest.h>

namespace kov::test {
namespace {

// Checks how a slide host turns names into pictures: registered prefixes, the mask, effect
// resource, effect buffer and sized text forms, and plain names that go to the file accessor. The
// tests ask through LoadImage or GetImage, and the accessor's record of requests tells a generated
// picture from a file. PixelAt reads one pixel back from the bitmap behind an image, with alpha in
// the top byte. Generators and the font cache key are shared by the whole process, so tests that
// touch them must not rely on a fresh state.
TColor32 PixelAt(TImage* image, int32_t x, int32_t y)
{
    TSysBitmap* b = GetImageSysBitmap(image, true, false, false);
    const TFColorA c = b->Row32(y)[x];
    return ColorAToColor32(c);
}

// Shared by all calls of the generator, so the test sets it to zero before its first request.
int32_t gStandInCalls = 0;
TRef<TImage> StandInGenerator(TKovSlideHost&, const UnicodeString& name)
{
    ++gStandInCalls;
    return Picture(3, 2, 0xFF102030, A8R8G8B8);
}
// The host has to absorb this exception: the caller expects an empty result, not a throw.
TRef<TImage> ThrowingGenerator(TKovSlideHost&, const UnicodeString&)
{
    throw EImageError("no picture here");
}

TEST(SlideHost, DispatchesByPrefixAndFallsBackToTheAccessor)
{
    TSlideWorld w;
    // The registration does not belong to this world's host and would outlive it, so both prefixes
    // are removed again further down.
    RegisterImageGenerator(u"Shadow: ", &StandInGenerator);
    RegisterImageGenerator(u"Broken: ", &ThrowingGenerator);
    gStandInCalls = 0;
    TRef<TImage> shadow = w.Host->LoadImage(u"Shadow: 1,2,3");
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->Params.Width, 3);
    EXPECT_EQ(gStandInCalls, 1);
    EXPECT_TRUE(w.Accessor->Images.empty()) << "a generated name is not a file";
    EXPECT_EQ(w.Host->LoadImage(u"shadow: 1,2,3"), nullptr) << "prefixes are case-sensitive";
    // The lower-case name matches no prefix and is passed on as a file name, which costs one
    // request.
    EXPECT_EQ(w.Accessor->ImageAsks(u"shadow: 1,2,3"), 1);
    EXPECT_EQ(w.Host->LoadImage(u"Broken: x"), nullptr) << "a failing generator gives nothing";
    EXPECT_EQ(w.Host->GetImage(u"plain.png"), nullptr) << "no generator claims a file name";
    // Without its generator a prefix is an unclaimed name.
    EXPECT_TRUE(UnregisterImageGenerator(u"Shadow: "));
    EXPECT_TRUE(UnregisterImageGenerator(u"Broken: "));
    // The second removal finds nothing left and reports that.
    EXPECT_FALSE(UnregisterImageGenerator(u"Broken: "));
    EXPECT_EQ(w.Host->GetImage(u"Shadow: 1,2,3"), nullptr);
    EXPECT_EQ(w.Host->LoadImage(u""), nullptr);
}

TEST(SlideHost, MaskKeepsRealAlphaAndDerivesItOtherwise)
{
    TSlideWorld w;
    w.Accessor->Pictures[u"alpha.png"] = Picture(4, 4, 0x40FF0000, A8R8G8B8);
    w.Accessor->Pictures[u"photo.jpg"] = Picture(4, 4, 0xFF808080, R8G8B8);
    w.Accessor->Pictures[u"opaque.png"] = Picture(4, 4, 0xFF00C000, A8R8G8B8);
    struct Case {
        const char16_t* Name;
        uint32_t Alpha;
        const char* Why;
    };
    constexpr Case kCases[] = {
        {u"Mask: alpha.png", 0x40, "a real alpha channel stays"},
        {u"Mask: photo.jpg", 0x80, "no alpha: the brightest channel"},
        {u"Mask: opaque.png", 0xC0, "a fully opaque picture counts as none"},
    };
    // For opaque.png the alpha byte is 0xFF everywhere, so it is ignored and the mask takes the
    // largest of 0x00, 0xC0 and 0x00. An average would give 0x40 instead.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.Why);
        TRef<TImage> m = w.Host->LoadImage(c.Name);
        ASSERT_TRUE(m);
        // The mask carries its full prefixed name, which keeps it apart from the source picture.
        EXPECT_EQ(m->Params.FileName, UnicodeString(c.Name));
        EXPECT_EQ(PixelAt(m.Get(), 1, 1) >> 24, c.Alpha);
    }
    EXPECT_EQ(w.Host->LoadImage(u"Mask: missing.png"), nullptr);
}

TEST(SlideHost, PlaceholdersAndEffectResources)
{
    TSlideWorld w;
    std::vector<int32_t> asked;
    w.Host->GetEffectResource = [&](int32_t i) {
        asked.push_back(i);
        return Picture(2, 2, 0xFF0000FF, A8R8G8B8);
    };
    TRef<TImage> r = w.Host->LoadImage(u"EffectResource:7, 800, 600, 800, 600");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Params.Width, 800);
    EXPECT_EQ(r->Params.Height, 600);
    // The 2 x 2 resource is stretched to the size given after the index; the bottom right pixel
    // shows that it reaches the last row and column.
    EXPECT_EQ(PixelAt(r.Get(), 799, 599), 0xFF0000FFu);
    EXPECT_EQ(asked, std::vector<int32_t>{7});
    EXPECT_EQ(w.Host->LoadImage(u"EffectResource:x, 800, 600"), nullptr);
    EXPECT_EQ(w.Host->LoadImage(u"EffectResource:"), nullptr);
    w.Host->GetEffectResource = nullptr;
    EXPECT_EQ(w.Host->LoadImage(u"EffectResource:1, 1, 1"), nullptr);

    TRef<TImage> buffer = w.Host->LoadImage(u"SlideEffectBuffer:1, 800, 600");
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->Params.Width, 800);
    // The host reads Output through the callback it got from TSlideWorld, so the change counts for
    // the very next request.
    w.Output = {0, 0};
    EXPECT_EQ(w.Host->LoadImage(u"SlideEffectBuffer:1, 800, 600"), nullptr)
        << "no output size, no buffer";
}

TEST(SlideHost, TextWithSizeDrawsALabelledFrame)
{
    TSlideWorld w;
    TRef<TImage> p = w.Host->LoadImage(u"TextWithSize:200:100:Missing picture");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Params.Width, 200);
    EXPECT_EQ(p->Params.Height, 100);
    EXPECT_EQ(p->Params.FileName, u"Sized Text Zaglushka");
    EXPECT_EQ(PixelAt(p.Get(), 0, 0), 0xFFAAAAAAu) << "the frame";
    EXPECT_EQ(PixelAt(p.Get(), 3, 50), 0xFF646464u) << "inside the inset of round(2)";
    // The label sits in the middle 90 % x 20 %: some of its pixels are lighter.
    bool label = false;
    // Columns 10 to 189 are the middle 90 % of 200, and row 50 is half the height. One differing
    // pixel is enough, because the glyph shapes depend on the font.
    for (int32_t x = 10; x < 190 && !label; ++x)
        label = PixelAt(p.Get(), x, 50) != 0xFF646464u;
    EXPECT_TRUE(label);
    // Sizes a project may hold but that make no picture give none.
    for (const char16_t* bad : {u"TextWithSize:0:100:x", u"TextWithSize:100:-3:x",
                                u"TextWithSize:junk", u"TextWithSize:100000:100000:x"})
        EXPECT_EQ(w.Host->LoadImage(bad), nullptr);
}

TEST(SlideHost, TextNamesNeedTheirBlank)
{
    TSlideWorld w;
    EXPECT_EQ(w.Host->GetImage(u"Text:\"A\""), nullptr);
    EXPECT_EQ(w.Host->LoadImage(u"Text:\"A\""), nullptr);
    // Two calls but one request: GetImage stops at the generators, while LoadImage goes on to the
    // accessor.
    EXPECT_EQ(w.Accessor->ImageAsks(u"Text:\"A\""), 1) << "a file name, then";
}

TEST(SlideHost, ExecutableIdentityKeysTheFontCache)
{
    TTempFolder folder;
    const std::u16string text = u"ID-42";
    // The file holds a 32-bit little-endian count of UTF-16 units, not bytes, followed by the
    // units with the low byte first. Five characters make 4 + 10 = 14 bytes.
    std::string bytes = {char(text.size()), 0, 0, 0};
    for (char16_t ch : text) {
        bytes += char(ch & 0xFF);
        bytes += char(ch >> 8);
    }
    {
        // The stream is released at the end of this block, so the file is closed before a host
        // reads it.
        auto s = OpenFileStreamWrite(folder / "ExeGUID", true);
        s->Write(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                 int32_t(bytes.size()));
    }
    auto acc = New<TFolderAccessor>(folder.Path().u16string());
    auto host = New<TKovSlideHost>(acc.Get(), u"", [] { return TSize{1, 1}; },
                                   [](const UnicodeString&) { return nullptr; }, nullptr);
    EXPECT_EQ(FontCache->GetKey(), text);
    // A claimed length past the file's end is refused.
    {
        auto s = OpenFileStreamWrite(folder / "ExeGUID", true);
        // The count reads as 0x7FFFFFFF, but only one unit follows.
        const uint8_t junk[6] = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 0};
        s->Write(junk, 6);
    }
    auto host2 = New<TKovSlideHost>(acc.Get(), u"", [] { return TSize{1, 1}; },
                                    [](const UnicodeString&) { return nullptr; }, nullptr);
    // The key becomes empty instead of keeping the one the first host had set.
    EXPECT_EQ(FontCache->GetKey(), u"");
}

}  // namespace
}  // namespace kov::test
