// The name-keyed image cache: growth past the first table, replacing and removing entries,
// and entries that go with their stores.
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxImage.h"
#include "qxImageCache.h"
#include <gtest/gtest.h>
#include <string>

namespace kov {
namespace {

// Each call builds its own 2 by 2 bitmap and image, so the tests can tell the store of one image
// from that of another.
TRef<TImage> SmallImage()
{
    auto bmp = New<TDirectBitmap>(2, 2, R8G8B8);
    return CreateImageFromBitmap(bmp.Get(), true, u"cached");
}

TEST(ImageCache, GrowsPastThirtyTwoNamesAndFindsThemAll)
{
    auto cache = New<TImageCache>();
    auto image = SmallImage();
    // The names run from 'A' up to 'A' + 32. The first 32 entries fit in 32 buckets; the 33rd, at
    // i = 32, makes the table double to 64, and the lookups below check that no name was lost in
    // the move.
    for (int i = 0; i < 33; ++i) {
        cache->Put(u"shadow" + std::u16string(1, char16_t(u'A' + i)), image->Store());
        EXPECT_EQ(cache->BucketCount(), i < 32 ? 32 : 64) << i;
    }
    EXPECT_EQ(cache->Count(), 33);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(cache->Find(u"shadow" + std::u16string(1, char16_t(u'A' + i))), image->Store());
    EXPECT_EQ(cache->Find(u"shadowa"), image->Store()) << "'A' + 32";
    EXPECT_EQ(cache->Find(u"SHADOWa"), nullptr) << "names compare byte for byte";
    EXPECT_EQ(cache->Find(u"shadow\u00e9"), nullptr);
    EXPECT_EQ(cache->Find(u"missing"), nullptr);
}

TEST(ImageCache, PutReplacesRemoveForgetsAndTagsFollowTheStore)
{
    auto cache = New<TImageCache>();
    auto first = SmallImage();
    auto second = SmallImage();
    const auto tagged = [](TImage* image) {
        return image->Store()->FindTag<TImageLink>();
    };

    PutImage(cache.Get(), u"a", first.Get());
    TImageLink* link = tagged(first.Get());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Name, "a");
    EXPECT_EQ(link->RefCount(), 1) << "the store's tag list holds the only reference";

    // Putting another store under a name already in use adds no entry. The same link object moves
    // from the first store's tags to the second's, so the pointer taken above still compares
    // equal.
    cache->Put(u"a", second->Store());
    EXPECT_EQ(cache->Count(), 1);
    EXPECT_EQ(tagged(first.Get()), nullptr) << "the first store no longer lists the link";
    EXPECT_EQ(tagged(second.Get()), link);
    TRef<TImage> got = GetImage(cache.Get(), u"a");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Store(), second->Store());

    // Remove is as strict about case as Find: "A" does not match the entry "a" and the call
    // returns false.
    EXPECT_FALSE(cache->Remove(u"A"));
    EXPECT_EQ(cache->Count(), 1);
    // Putting a null image under a name removes its entry.
    PutImage(cache.Get(), u"a", nullptr);
    EXPECT_EQ(cache->Count(), 0);
    EXPECT_EQ(tagged(second.Get()), nullptr);
    EXPECT_FALSE(GetImage(cache.Get(), u"a"));

    // The entry goes when its store goes; the cache does not keep stores alive.
    {
        // The count is read while this image is still in scope; leaving the block releases its
        // store, and the entry goes without a call to Remove.
        auto gone = SmallImage();
        cache->Put(u"gone", gone->Store());
        got.Reset();
        EXPECT_EQ(cache->Count(), 1);
    }
    EXPECT_EQ(cache->Count(), 0);
    EXPECT_EQ(cache->Find(u"gone"), nullptr);

    // Clearing the cache leaves the stores without its tags.
    cache->Put(u"b", first->Store());
    // The first image outlives the cache here, so its store can still be asked for tags
    // afterwards.
    cache.Reset();
    EXPECT_EQ(tagged(first.Get()), nullptr);
}

}  // namespace
}  // namespace kov
