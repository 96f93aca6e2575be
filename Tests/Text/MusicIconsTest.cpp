// Music icons: one store per extension, the label drawn where it belongs, the
// ".audiopreview" names and slots refilled after their store has gone.
#include "KovTest.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxMusicIcons.h"
#include "qxPasRes.h"
#include "qxStream.h"
#include "SysPixelFormat.h"

namespace kov {
namespace {

// The stream is empty, so the picture can depend on the name alone.
TRef<TImage> Open(const UnicodeString& name)
{
    auto none = New<TMemoryStream>();
    return LoadImageFromStreamNoOwn(none.Get(), name);
}

// Gives null when the image's store is of another type. The tests use the result directly and so
// rely on the name having led to a music icon.
TMusIcoStore* StoreOf(const TRef<TImage>& image)
{
    return dynamic_cast<TMusIcoStore*>(image->Store());
}

// The base picture with the label blended at the centre, 21 pixels above the bottom.
std::vector<uint32_t> Expected(const TMusIcoStore& store, const UnicodeString& text)
{
    // The base picture has to be 256 by 256, since the offsets below use that number. Each row is
    // copied to y * Width, so RowBytes must be four bytes per pixel for the rows to fit side by
    // side.
    const TDirectBitmap* base = store.BaseIcon->GetDirectBitmap();
    std::vector<uint32_t> px(size_t(base->Width() * base->Height()));
    for (int32_t y = 0; y < base->Height(); ++y)
        std::memcpy(&px[size_t(y * base->Width())], base->Row(y), size_t(base->RowBytes()));
    TRef<TImage> label = RenderExtensionLabel(text);
    const TDirectBitmap* l = label->GetDirectBitmap();
    // A label 100 pixels wide starts at (256 - 100) / 2 = 78. One wider than the picture would
    // start at a negative place, so it begins at 0 and the inner loop cuts it off at the right
    // edge.
    const int32_t x0 = std::max((256 - l->Width()) / 2, 0);
    // A label 50 pixels high starts at row 256 - 50 - 21 = 185 and ends with row 234.
    const int32_t y0 = 256 - l->Height() - 21;
    for (int32_t y = 0; y < l->Height(); ++y)
        for (int32_t x = 0; x < l->Width() && x0 + x < 256; ++x) {
            uint32_t s;
            std::memcpy(&s, l->Row(y) + size_t(x) * 4, 4);
            BlendColor32Over(px[size_t((y0 + y) * 256 + x0 + x)], s);
        }
    return px;
}

// Copies the picture row by row in the same layout as Expected, so that the two vectors can be
// compared directly.
std::vector<uint32_t> Level0(const TRef<TImage>& image)
{
    const TDirectBitmap* b = image->GetDirectBitmap();
    std::vector<uint32_t> px(size_t(b->Width() * b->Height()));
    for (int32_t y = 0; y < b->Height(); ++y)
        std::memcpy(&px[size_t(y * b->Width())], b->Row(y), size_t(b->RowBytes()));
    return px;
}

TEST(MusicIcons, OneStorePerExtensionWithItsLabel)
{
    // The two mp3 names differ in case and folder and must still share a store. All three images
    // stay referenced while their stores are compared.
    TRef<TImage> a = Open(u"A.MP3");
    TRef<TImage> b = Open(u"dir/b.mp3");
    TRef<TImage> c = Open(u"c.wav");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->Store(), b->Store());
    EXPECT_NE(a->Store(), c->Store());
    EXPECT_EQ(a->Params.Width, 256);
    EXPECT_EQ(a->Params.Height, 256);
    EXPECT_EQ(a->Params.PixelFormat, A8R8G8B8);
    // Compared inside EXPECT_TRUE, so a failure reports a plain false and does not print 65536
    // pixels.
    EXPECT_TRUE(Level0(a) == Expected(*StoreOf(a), u"mp3"));
    EXPECT_TRUE(Level0(c) == Expected(*StoreOf(c), u"wav"));
    EXPECT_FALSE(Level0(a) == Level0(c));
}

TEST(MusicIcons, LabelIsGreyAndAboutFiftyPixelsHigh)
{
    TRef<TImage> label = RenderExtensionLabel(u"mp3");
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->Params.Height, 50, 4) << "50 by the measured height, margins included";
    const TDirectBitmap* l = label->GetDirectBitmap();
    int32_t solid = 0;
    for (int32_t y = 0; y < l->Height(); ++y)
        for (int32_t x = 0; x < l->Width(); ++x) {
            uint32_t p;
            std::memcpy(&p, l->Row(y) + size_t(x) * 4, 4);
            // Holds for the fully transparent pixels too: the colour is the same everywhere and
            // only alpha carries the shape of the letters.
            EXPECT_EQ(p & 0xFFFFFF, 0x626262u);
            solid += (p >> 24) == 255;
        }
    EXPECT_GT(solid, 100);
}

TEST(MusicIcons, AudioPreviewNamesAskForTheExtensionInFront)
{
    // This image is held to the end of the test. If it were released, its store could go and the
    // preview would get a new one, which would say nothing about sharing.
    TRef<TImage> flac = Open(u"other.flac");
    TRef<TImage> preview = Open(u"song.flac.audiopreview");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->Store(), flac->Store());
    TRef<TImage> song = Open(u"song.FLAC.audiopreview");
    EXPECT_EQ(song->Store(), flac->Store());

    // No audio preview suffix here: the icon is asked for directly, and the store takes the file
    // name of the request that made it.
    TRef<TImage> aiff = LoadMusicIcon(u"clip.aiff");
    ASSERT_TRUE(aiff);
    EXPECT_EQ(aiff->Store()->Params.FileName, u"clip.aiff");
    EXPECT_TRUE(Level0(aiff) == Expected(*StoreOf(aiff), u"aiff"));

    // Only the store that made the slot names it.
    TRef<TImage> fresh = LoadMusicIcon(u"fresh.m4a");
    EXPECT_EQ(fresh->Store()->Params.FileName, u"fresh.m4a");
}

TEST(MusicIcons, FreedSlotIsRefilled)
{
    // The slot number outlives the inner block while the image does not. The end of the block
    // drops the last reference, so the store goes, yet the slot stays tied to the extension and
    // the next ogg name fills it again.
    int32_t slot = -1;
    {
        TRef<TImage> first = Open(u"x.ogg");
        slot = StoreOf(first)->CacheIndex;
        EXPECT_GE(slot, 0);
    }
    TRef<TImage> again = Open(u"y.ogg");
    EXPECT_EQ(StoreOf(again)->CacheIndex, slot);
    // The name of the second request shows that this is a new store and not the first one still
    // alive.
    EXPECT_EQ(again->Store()->Params.FileName, u"y.ogg") << "a fresh store";
    EXPECT_TRUE(Level0(again) == Expected(*StoreOf(again), u"ogg"));
}

TEST(MusicIcons, LongLabelsAreCutAndNoExtensionGivesNoLabel)
{
    TRef<TImage> wide = LoadMusicIcon(u"x.averyveryverylongextension");
    const std::vector<uint32_t> px = Level0(wide);
    EXPECT_EQ(px.size(), 256u * 256u);
    const TDirectBitmap* wbase = StoreOf(wide)->BaseIcon->GetDirectBitmap();
    int32_t changedAtLeft = 0;
    // The label ends 21 pixels above the bottom, before row 235, so these rows cover it. Column 40
    // lies well left of where a short centred label would begin; a changed pixel there means that
    // the long label starts at the left edge.
    for (int32_t y = 150; y < 235; ++y) {
        uint32_t b;
        std::memcpy(&b, wbase->Row(y) + 4 * 40, 4);
        changedAtLeft += px[size_t(y * 256 + 40)] != b;
    }
    EXPECT_GT(changedAtLeft, 0) << "drawn from x = 0, where the card begins";

    TRef<TImage> bare = LoadMusicIcon(u"noext");
    const TDirectBitmap* base = StoreOf(bare)->BaseIcon->GetDirectBitmap();
    std::vector<uint32_t> want(256 * 256);
    // 1024 bytes are one row of 256 pixels at four bytes each. Without an extension the picture
    // must equal the base exactly.
    for (int32_t y = 0; y < 256; ++y)
        std::memcpy(&want[size_t(y * 256)], base->Row(y), 1024);
    EXPECT_TRUE(Level0(bare) == want);
}

}  // namespace
}  // namespace kov
