// Icon groups of resource containers, ICO and CUR files, and the icon service.
#include "qxIconUtils.h"
#include "ImageTestUtil.h"
#include "ImagingSeam.h"
#include "KovTest.h"
#include "PngTestWriter.h"
#include "ResTestWriter.h"
#include "SysPixelFormat.h"
#include "qxIcoFile.h"
#include "qxImage.h"
#include "qxResIconGroup.h"
#include "qxResUtils.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <fstream>
#include <optional>

namespace kov {
namespace {

using test::BuildIco;
using test::BuildIconGroup;
using test::BuildQxRes;
using test::IconDib32;
using test::StreamOf;
using test::TIcoImage;
using test::TResBytes;

// A w x h RGBA PNG of one colour.
TResBytes IconPng(uint32_t w, uint32_t h, uint16_t r, uint16_t g, uint16_t b, uint16_t a)
{
    // Every pixel gets the same four samples, so the order in which the loop fills the picture
    // does not matter, and a test can check whichever pixel it likes.
    test::TPngSpec spec;
    spec.Width = w;
    spec.Height = h;
    // Colour type 6 is PNG's truecolour with alpha. The writer therefore needs exactly four
    // samples a pixel, which the loop below supplies: 3 x 3 pixels give 36 samples.
    spec.ColorType = 6;
    for (uint32_t i = 0; i < w * h; ++i)
        spec.Samples.insert(spec.Samples.end(), {r, g, b, a});
    return test::WritePng(spec);
}

// Width and height are single bytes, as in a real icon directory, so 256 cannot be written and is
// passed as 0. The depth goes into Word6, the field that holds a hot spot coordinate in cursor
// files. Leaving out the data gives an entry that is good enough for tests that read only the
// directory.
TIcoImage IcoEntry(uint8_t w, uint8_t h, uint16_t bits, TResBytes data = {})
{
    TIcoImage im;
    im.Width = w;
    im.Height = h;
    im.Word6 = bits;
    im.Data = std::move(data);
    return im;
}

// A failed Open is reported with EXPECT rather than ASSERT because ASSERT macros return without a
// value and cannot be used in a function that returns one. The caller then goes on with the source
// as it is.
TRef<TQxResSource> IconContainer(const std::vector<test::TResItem>& items)
{
    auto source = New<TQxResSource>();
    auto s = StreamOf(BuildQxRes(items));
    EXPECT_TRUE(source->Open(s.Get(), false));
    return source;
}

// A container holding group "main" over the given images, as icons 1, 2, ...
TRef<TQxResSource> GroupContainer(const std::vector<TIcoImage>& images,
                                  const TResBytes& group)
{
    // The icons are named from 1 upwards, which has to agree with the 1 the tests pass to
    // BuildIconGroup. With an empty image list the container holds the group alone, so loading the
    // group can be told apart from loading its images.
    std::vector<test::TResItem> items = {{"icogrp", "main", group}};
    for (size_t i = 0; i < images.size(); ++i)
        items.push_back({"icon", std::to_string(i + 1), images[i].Data});
    return IconContainer(items);
}

// Entries, the size asked for, the entry chosen.
struct BestFitCase {
    std::vector<TIcoImage> Entries;
    int32_t Width, Height;
    // A zero-based index into Entries, in the order they are stored and not by size.
    int32_t Best;
    const char* Why;
};

TEST(ResIconGroup, ChoosesTheBestFittingEntry)
{
    test::TLeakCheck leaks;
    // For 24 x 24 among 48, 32 and 16, both 48 and 32 are large enough and 32 is the narrower, so
    // index 1 wins. For 64 x 64 the 48 is too small, and only reading the stored 0 as 256 makes
    // index 0 the fitting one.
    const BestFitCase rows[] = {
        {{IcoEntry(16, 16, 32), IcoEntry(32, 32, 32), IcoEntry(48, 48, 32)}, 32, 32, 1,
         "an exact size"},
        {{IcoEntry(48, 48, 32), IcoEntry(32, 32, 32), IcoEntry(16, 16, 32)}, 24, 24, 1,
         "the narrowest of the larger ones, in any order"},
        {{IcoEntry(16, 16, 32), IcoEntry(24, 24, 32)}, 32, 32, 1, "none fits: the largest"},
        {{IcoEntry(0, 0, 32), IcoEntry(48, 48, 32)}, 64, 64, 0, "a stored 0 is 256"},
        {{IcoEntry(32, 32, 8), IcoEntry(32, 32, 32)}, 32, 32, 1, "the deeper of equal sizes"},
        {{IcoEntry(16, 16, 32)}, 16, 16, 0, "one entry"},
    };
    for (const BestFitCase& r : rows) {
        SCOPED_TRACE(r.Why);
        // No icon is put in the container. Count and BestIndex must work from the group's
        // directory alone, without opening an image.
        TRef<TQxResSource> source = GroupContainer({}, BuildIconGroup(r.Entries, 1));
        auto group = New<TResIconGroup>(source.Get(), false);
        ASSERT_TRUE(group->Load(u"main"));
        EXPECT_EQ(group->Count(), int32_t(r.Entries.size()));
        EXPECT_EQ(group->BestIndex(r.Width, r.Height), r.Best);
    }
}

TEST(ResIconGroup, LoadsDibAndPngImages)
{
    test::TLeakCheck leaks;
    // The two images differ in format, size and colour, so a mix-up of entries shows at once. The
    // first is half transparent, which also proves that the alpha of a 32-bit DIB survives
    // loading.
    const std::vector<TIcoImage> images = {
        IcoEntry(2, 2, 32, IconDib32(2, 2, 0x80FF0000)),
        IcoEntry(3, 3, 32, IconPng(3, 3, 0, 255, 0, 255)),
    };
    TRef<TQxResSource> source = GroupContainer(images, BuildIconGroup(images, 1));
    auto group = New<TResIconGroup>(source.Get(), true);
    source.Reset();  // the group holds a reference of its own
    ASSERT_TRUE(group->Load(u"main"));
    TRef<TImage> dib = group->LoadBest(2, 2);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dib->Params.Width, 2);
    EXPECT_EQ(test::PixelArgb(dib->GetBitmap(), 1, 1), 0x80FF0000u);
    TRef<TImage> png = group->LoadBest(3, 3);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Params.Width, 3);
    EXPECT_EQ(test::PixelArgb(png->GetBitmap(), 2, 0), 0xFF00FF00u);
    // Valid indexes are 0 and 1 here. The nearest ones outside on either side give an empty
    // reference and not an exception.
    EXPECT_FALSE(group->LoadImage(2));
    EXPECT_FALSE(group->LoadImage(-1));
}

TEST(ResIconGroup, RefusesGroupsThatAreNotWellFormed)
{
    test::TLeakCheck leaks;
    const std::vector<TIcoImage> two = {IcoEntry(16, 16, 32), IcoEntry(32, 32, 32)};
    // Each of these starts from a well-formed group of two and breaks one thing. Together the
    // trailing byte and the missing byte show that the size must match the entry count exactly, in
    // both directions.
    TResBytes trailing = BuildIconGroup(two, 1);
    trailing.push_back(0);
    TResBytes cut = BuildIconGroup(two, 1);
    cut.resize(cut.size() - 1);
    TResBytes claimsMore = BuildIconGroup(two, 1);
    // Bytes 4 and 5 are the little-endian entry count, so the group now claims 65535 entries while
    // it has bytes for two. The count has to be checked against the size before it is used.
    claimsMore[4] = 0xFF;
    claimsMore[5] = 0xFF;
    struct Row {
        TResBytes Group;
        const char* Why;
    };
    // The last row is one byte shorter than the six-byte group header, so even the count is
    // incomplete.
    const Row rows[] = {
        {BuildIconGroup(two, 1, 2), "a cursor group"},
        {BuildIconGroup({}, 1), "no entries"},
        {trailing, "bytes after the last entry"},
        {cut, "the last entry cut"},
        {claimsMore, "a count far beyond the bytes"},
        {{0, 0, 1, 0, 1}, "five bytes"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TQxResSource> source = GroupContainer({}, r.Group);
        auto group = New<TResIconGroup>(source.Get(), false);
        EXPECT_FALSE(group->Load(u"main"));
        // A refused group must look empty afterwards: no entries are kept from the part that could
        // be read, and LoadBest answers with nothing.
        EXPECT_EQ(group->Count(), 0);
        EXPECT_FALSE(group->LoadBest(16, 16));
    }
    TRef<TQxResSource> source = GroupContainer({}, BuildIconGroup(two, 1));
    auto group = New<TResIconGroup>(source.Get(), false);
    // The same object is used for two failed loads and then a good one, so a failure must not
    // leave it unable to load later.
    EXPECT_FALSE(group->Load(u""));
    EXPECT_FALSE(group->Load(u"other"));
    EXPECT_TRUE(group->Load(u"main"));
    // Load succeeds because it needs only the directory. The absent icon resource is noticed when
    // the image is asked for, and gives an empty result.
    EXPECT_FALSE(group->LoadBest(16, 16)) << "the icons themselves are missing";
    EXPECT_THROW(New<TResIconGroup>(nullptr, false), EAssertionFailed);
}

// Detach gives up the local reference and the true argument hands it to the TIcoFile, which must
// release it. The leak check in the calling tests would notice if it did not.
TRef<TIcoFile> IcoOf(const TResBytes& bytes)
{
    return New<TIcoFile>(StreamOf(bytes).Detach(), true, u"test.ico");
}

TEST(IcoFile, ChoosesTheBestFittingEntry)
{
    test::TLeakCheck leaks;
    // The rules are close to those of the resource groups, but a stored 0 counts as 255 here and
    // not 256. Asked for 256, that entry is therefore too small, as is the 16, and wins only as
    // the widest smaller one. In the last row 16 x 64 counts as larger than 24 x 24 because 64
    // exceeds 24, although 16 does not.
    const BestFitCase rows[] = {
        {{IcoEntry(16, 16, 32), IcoEntry(32, 32, 32), IcoEntry(48, 48, 32)}, 24, 24, 1,
         "the narrowest larger one"},
        {{IcoEntry(48, 48, 32), IcoEntry(16, 16, 32), IcoEntry(32, 32, 32)}, 24, 24, 2,
         "the narrowest larger one, in another order"},
        {{IcoEntry(16, 16, 32), IcoEntry(32, 32, 32), IcoEntry(48, 48, 32)}, 64, 64, 2,
         "none larger: the widest smaller"},
        {{IcoEntry(0, 0, 32), IcoEntry(16, 16, 32)}, 255, 255, 0, "0 counts as 255: larger"},
        {{IcoEntry(0, 0, 32), IcoEntry(16, 16, 32)}, 256, 256, 0,
         "0 counts as 255: the widest smaller at 256"},
        {{IcoEntry(32, 32, 4), IcoEntry(32, 32, 32)}, 32, 32, 1, "the deeper of equal sizes"},
        {{IcoEntry(8, 8, 32), IcoEntry(16, 64, 32)}, 24, 24, 1,
         "larger in one dimension is larger"},
    };
    for (const BestFitCase& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIcoFile> ico = IcoOf(BuildIco(1, r.Entries));
        EXPECT_EQ(ico->BestIndex(r.Width, r.Height), r.Best);
    }
}

TEST(IcoFile, HostileDirectoriesLeaveNoEntries)
{
    test::TLeakCheck leaks;
    // The file is a 6-byte header, one 16-byte entry and then the image, which starts at byte 22.
    // The edits below and in the next test rely on these positions.
    const TResBytes good = BuildIco(1, {IcoEntry(2, 2, 32, IconDib32(2, 2, 0xFF112233))});
    TResBytes reserved = good;
    reserved[0] = 1;
    TResBytes claimsMore = good;
    claimsMore[4] = 0xFF;
    claimsMore[5] = 0xFF;
    struct Row {
        TResBytes Bytes;
        int32_t Count;
        const char* Why;
    };
    // A damaged directory is refused as a whole: the file claiming 65535 entries reports 0 and not
    // the one that is there. The cut row keeps 20 bytes, the header and 14 of the entry's 16. The
    // control row shows that the undamaged bytes do load, so the zeros come from the damage.
    const Row rows[] = {
        {good, 1, "control"},
        {BuildIco(3, {IcoEntry(2, 2, 32)}), 0, "type 3"},
        {BuildIco(1, {}), 0, "count 0"},
        {reserved, 0, "reserved word not 0"},
        {claimsMore, 0, "65535 entries claimed, one there"},
        {TResBytes(good.begin(), good.begin() + 20), 0, "the entry cut"},
        {{0, 0, 1}, 0, "the directory cut"},
        {{}, 0, "empty"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        TRef<TIcoFile> ico = IcoOf(r.Bytes);
        EXPECT_EQ(ico->Count(), r.Count);
        // With no entries there is no best index, so GetBestImage must give an empty reference
        // before it picks anything.
        if (r.Count == 0) {
            EXPECT_FALSE(ico->GetBestImage(16, 16, true));
        }
    }
}

TEST(IcoFile, ImagesAtHostileOffsetsAreMissing)
{
    test::TLeakCheck leaks;
    TResBytes past = BuildIco(1, {IcoEntry(2, 2, 32, IconDib32(2, 2, 0xFF112233))});
    // An entry's data offset is its last four bytes, little-endian, at 18 to 21 of the file. The
    // change turns 22 into 240, which this small file does not reach.
    past[18] = 0xF0;  // the data offset's third byte: far past the end
    // Sixty equal bytes have neither the PNG signature nor a usable DIB header, so neither decoder
    // can accept them.
    TResBytes garbage = BuildIco(1, {IcoEntry(2, 2, 32, TResBytes(60, 0xEE))});
    TResBytes cutPng = BuildIco(1, {IcoEntry(4, 4, 32, IconPng(4, 4, 1, 2, 3, 255))});
    // A PNG ends with a 12-byte closing chunk, so taking 30 bytes away also reaches into the chunk
    // before it.
    cutPng.resize(cutPng.size() - 30);
    TResBytes hugeDib = BuildIco(1, {IcoEntry(2, 2, 32, IconDib32(2, 2, 0xFF112233))});
    // The DIB starts at byte 22 and its 32-bit width lies at offset 4 of its header. Setting the
    // first and third byte of that field makes the width enormous while the directory entry still
    // says 2.
    hugeDib[22 + 4] = 0xFF;  // the DIB's width: 0x00FF0002 pixels
    hugeDib[22 + 6] = 0xFF;
    // PNG entries wider than any icon are refused before they are decoded.
    const TResBytes bigPng = BuildIco(1, {IcoEntry(0, 1, 32, IconPng(1025, 1, 1, 2, 3, 255))});
    // The pair pins down the limit: 1024 pixels are accepted and 1025 refused. The directory's
    // width is 0 in both, so the decision has to come from the PNG's own header.
    const TResBytes widest = BuildIco(1, {IcoEntry(0, 1, 32, IconPng(1024, 1, 1, 2, 3, 255))});
    EXPECT_TRUE(IcoOf(widest)->GetImage(0)) << "control: the widest icon image";
    for (const TResBytes& bytes : {past, garbage, bigPng}) {
        TRef<TIcoFile> ico = IcoOf(bytes);
        // The directory is intact, so the entry is still counted. Only fetching its image fails.
        ASSERT_EQ(ico->Count(), 1);
        EXPECT_FALSE(ico->GetImage(0));
    }
    // A PNG cut inside its data keeps the rows that arrived; a DIB beyond the bitmap limits
    // says so. Neither may crash.
    for (const TResBytes& bytes : {cutPng, hugeDib}) {
        TRef<TIcoFile> ico = IcoOf(bytes);
        // An image, an empty result and a TCommonException are all acceptable, which is why the
        // result is not looked at. Another kind of exception would leave the test body and fail
        // it.
        try {
            ico->GetImage(0);
        } catch (const TCommonException&) {
        }
    }
}

TEST(IcoFile, DecodesPngAndDibEntriesFromTheStreamsPosition)
{
    test::TLeakCheck leaks;
    TResBytes bytes = {'p', 'r', 'e'};  // the directory need not start the stream
    const TResBytes ico = BuildIco(1, {IcoEntry(2, 2, 32, IconDib32(2, 2, 0xFF102030)),
                                       IcoEntry(4, 4, 32, IconPng(4, 4, 255, 0, 0, 128))});
    bytes.insert(bytes.end(), ico.begin(), ico.end());
    auto s = StreamOf(bytes);
    // The position has to be set before the file object is made, since that is where it looks for
    // the directory. Offsets in the entries count from the directory, so the first image, stored
    // as 22 + 16 = 38, lies at byte 41 of the stream.
    s->SetPosition(3);
    auto file = New<TIcoFile>(s.Get(), false, u"x.ico");
    ASSERT_EQ(file->Count(), 2);
    EXPECT_FALSE(file->IsCursor());
    TRef<TImage> dib = file->GetImage(0);
    ASSERT_TRUE(dib);
    EXPECT_EQ(test::PixelArgb(dib->GetBitmap(), 0, 0), 0xFF102030u);
    TRef<TImage> png = file->GetImage(1);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->Params.Width, 4);
    // The alpha of 128 comes back as 0x80 and red is still 0xFF, so the bitmap holds straight and
    // not premultiplied colour.
    EXPECT_EQ(test::PixelArgb(png->GetBitmap(), 3, 3), 0x80FF0000u);
}

TEST(IcoFile, CursorsGiveTheirHotSpot)
{
    test::TLeakCheck leaks;
    // In a cursor's directory the two words that hold planes and bit count for an icon hold the
    // hot spot. The depth of 0 given here is only a placeholder, overwritten below.
    TIcoImage entry = IcoEntry(2, 2, 0, IconDib32(2, 2, 0xFF000000));
    entry.Word4 = 1;  // hot spot x
    entry.Word6 = 0;  // hot spot y
    TIcoImage second = IcoEntry(2, 2, 0, IconDib32(2, 2, 0xFFFFFFFF));
    second.Word4 = 7;
    second.Word6 = 9;
    const TResBytes cur = BuildIco(2, {entry, second});
    // Starting from -1 makes it possible to tell a hot spot left alone from one cleared to 0.
    TPoint hot{-1, -1};
    TRef<TImage> image = LoadIconFileImage(StreamOf(cur), 1, hot);
    ASSERT_TRUE(image);
    EXPECT_EQ(hot.X, 7);
    EXPECT_EQ(hot.Y, 9);
    hot = {-1, -1};
    EXPECT_FALSE(LoadIconFileImage(StreamOf(cur), 2, hot));
    EXPECT_EQ(hot.X, -1) << "an index past the entries leaves the hot spot";
    EXPECT_FALSE(LoadIconFileImage({}, 0, hot));
    TResBytes broken = cur;
    // Six header bytes and two 16-byte entries stay whole, followed by only 10 bytes of the first
    // image. The directory is thus readable and the failure lies in the image.
    broken.resize(6 + 32 + 10);
    EXPECT_FALSE(LoadIconFileImage(StreamOf(broken), 0, hot));
    // Entry 0 stores x as 1, so a 0 shows that the value was cleared and not taken from the
    // directory.
    EXPECT_EQ(hot.X, 0) << "an unreadable image clears it";
}

TEST(IcoFile, BestImageWithMipsStopsAboveTheWantedSize)
{
    test::TLeakCheck leaks;
    // Declared outside the block so that it outlives the TIcoFile, which the pixel check at the
    // end depends on.
    TRef<TImage> image;
    {
        TRef<TIcoFile> ico = IcoOf(BuildIco(1, {IcoEntry(64, 64, 32,
                                                         IconPng(64, 64, 0, 0, 255, 255))}));
        image = ico->GetBestImage(16, 16, true);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, 16) << "64 -> 32 -> 16: 16 is below twice 16";
        // The halving goes on only while the level is at least twice the wanted size. For 20 the
        // bound is 40: 64 is halved to 32, and 32 is below 40, so it stops there. Without mips the
        // entry comes at its full 64.
        EXPECT_EQ(ico->GetBestImage(20, 20, true)->Params.Width, 32);
        EXPECT_EQ(ico->GetBestImage(16, 16, false)->Params.Width, 64);
    }
    // The level belongs to the full image, which the new image keeps alive.
    EXPECT_EQ(test::PixelArgb(image->GetBitmap(), 15, 15), 0xFF0000FFu);
}

// A service that answers with one image, remembering what it was asked.
class TTestIconService : public TIconUtils {
public:
    explicit TTestIconService(TRef<TImage> image) : FImage(std::move(image)) {}
    TRef<TImage> LoadIconImage(const UnicodeString& location, int32_t width,
                               int32_t height) override
    {
        // The request is noted before the answer, so it can be checked even when the service was
        // given no image. Each call overwrites the last one.
        Asked = location;
        AskedWidth = width;
        AskedHeight = height;
        return FImage;
    }
    // A fixed answer that no file name could produce, so a test can see that the location came
    // from the type.
    UnicodeString GetTypeIconLocation(const UnicodeString&) override { return u"type"; }
    void Dispose() override
    {
        // The service's reference to the image is dropped here, before the base class finishes its
        // own disposal.
        FImage.Reset();
        TIconUtils::Dispose();
    }
    UnicodeString Asked;
    int32_t AskedWidth = 0, AskedHeight = 0;

private:
    TRef<TImage> FImage;
};

// Stands in for the seam's pixels-per-inch query. 144 is one and a half times the usual 96, which
// gives whole numbers when icon sizes are scaled.
int32_t IconTestPpi144()
{
    return 144;
}

class IconService : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The icon service and the seam are shared by the whole process. Both are put back here
        // even when a test stopped at a failed ASSERT, or the next test would meet this one's
        // service.
        SetIconUtils({});
        FSeam.reset();
    }
    TTestIconService* Install(TRef<TImage> image)
    {
        auto service = New<TTestIconService>(std::move(image));
        // The global service slot takes over keeping the object alive. The raw pointer is good
        // only until another service is installed or TearDown empties the slot.
        TTestIconService* raw = service.Get();
        SetIconUtils(service);
        return raw;
    }
    // Optional because a test may need the normal value first and the replaced one later, within
    // the same body.
    std::optional<TSeamScope<TImagingSeam>> FSeam;
};

TEST_F(IconService, DefaultSizeFollowsThePixelsPerInch)
{
    TTestIconService* service = Install({});
    EXPECT_FALSE(GetIconImage(u"", false, 0, 0));
    EXPECT_EQ(service->Asked, u"") << "an empty location never reaches the service";
    GetIconImage(u"x", false, 0, 0);
    EXPECT_EQ(service->AskedWidth, 32);
    EXPECT_EQ(service->AskedHeight, 32);
    // From here the default size is 32 x 144 / 96 = 48. The next call passes 0 only for the width,
    // so the width becomes 48 while the height of 20 is taken as given, without scaling.
    FSeam.emplace(ImagingSeam(), TImagingSeam{.IconPixelsPerInch = &IconTestPpi144});
    GetIconImage(u"x", false, 0, 20);
    EXPECT_EQ(service->AskedWidth, 48);
    EXPECT_EQ(service->AskedHeight, 20);
}

TEST_F(IconService, ExactSizeStretchesPremultiplied)
{
    // A 4 x 4 icon: left half opaque white, right half fully transparent black.
    test::TPngSpec spec;
    spec.Width = spec.Height = 4;
    spec.ColorType = 6;
    // Pixels with x below 2 get 255 in all four channels and the others 0, so the hard edge runs
    // down the middle of every row.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            spec.Samples.insert(spec.Samples.end(),
                                {uint16_t(x < 2 ? 255 : 0), uint16_t(x < 2 ? 255 : 0),
                                 uint16_t(x < 2 ? 255 : 0), uint16_t(x < 2 ? 255 : 0)});
    auto s = StreamOf(test::WritePng(spec));
    TRef<TImage> source = LoadImageFromStream(s.Get(), u"i.png", false);
    ASSERT_TRUE(source);
    Install(source);
    TRef<TImage> same = GetIconImage(u"x", true, 4, 4);
    EXPECT_EQ(same.Get(), source.Get()) << "the right size comes as it is";
    TRef<TImage> loose = GetIconImage(u"x", false, 7, 7);
    EXPECT_EQ(loose.Get(), source.Get()) << "not exact: as it is";
    // 7 and 3 are no multiples or divisors of 4, so the stretch has to mix pixels across the edge,
    // widening in one direction and shrinking in the other.
    TRef<TImage> exact = GetIconImage(u"x", true, 7, 3);
    ASSERT_TRUE(exact);
    ASSERT_NE(exact.Get(), source.Get());
    EXPECT_EQ(exact->Params.Width, 7);
    EXPECT_EQ(exact->Params.Height, 3);
    // Every partly transparent pixel keeps a white colour: no black creeps in from the
    // transparent side.
    TBitmap* straight = exact->Store()->GetMipBitmap(0, A8R8G8B8, nullptr);
    // Mixing opaque white and transparent black equally in straight colour would give grey, about
    // 0x80. Premultiplied mixing halves colour and alpha together, and dividing by the alpha
    // brings back white. The bound of 0xF0 leaves room for rounding at low alpha, and fully
    // transparent pixels are passed over because their colour means nothing.
    for (int32_t x = 0; x < 7; ++x) {
        const uint32_t p = test::PixelArgb(straight, x, 1);
        if ((p >> 24) != 0) {
            EXPECT_GE(p & 0xFF, 0xF0u) << "x " << x << " pixel " << std::hex << p;
        }
    }
    EXPECT_EQ(test::PixelArgb(straight, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(test::PixelArgb(straight, 6, 1) >> 24, 0u);
}

TEST_F(IconService, FileIconFallsBackToTheTypeIcon)
{
    TTestIconService* service = Install({});
    // A width of 0 ends the call before the service is asked for an image, so Asked is still
    // empty.
    EXPECT_FALSE(GetFileIconWithFallback(u"/a.txt", 0, 16));
    EXPECT_EQ(service->Asked, u"");
    EXPECT_FALSE(GetFileIconWithFallback(u"/a.txt", 16, 16));
    EXPECT_EQ(service->Asked, u"type") << "the file's own location is empty, then its type's";
    // The reference keeps the size it was asked for, zero included, even though there is no image
    // to go with it.
    TIconRef ref = GetFileIconRef(u"x", 0, 5);
    EXPECT_FALSE(ref.Image);
    EXPECT_EQ(ref.Width, 0);
    EXPECT_EQ(ref.Height, 5);
}

TEST_F(IconService, DefaultServiceNamesStockIconsAndPaths)
{
    test::TTempFolder folder;
    // The desktop's service takes its place at start-up.
    SetIconUtils(New<TDefIconUtils>());
    TRef<TIconUtils> service = GetIconUtils();
    ASSERT_TRUE(service);
    EXPECT_EQ(service.Get(), GetIconUtils().Get()) << "one service for the process";
    struct Row {
        int32_t Kind;
        const char16_t* Name;
    };
    // Kind 0 is valid and means no icon, so its name is empty. The kinds end at 6, and 7 is the
    // first one that raises the assertion.
    for (const Row& r : {Row{0, u""}, Row{1, u"dlg_error"}, Row{2, u"dlg_warning"},
                         Row{3, u"dlg_question"}, Row{4, u"dlg_information"}, Row{5, u"file"},
                         Row{6, u"folder"}}) {
        SCOPED_TRACE(r.Kind);
        EXPECT_EQ(service->GetStockIconLocation(r.Kind), r.Name);
    }
    EXPECT_THROW(service->GetStockIconLocation(7), EAssertionFailed);
    const UnicodeString dir = folder / "";
    EXPECT_EQ(service->GetFileIconLocation(dir), u"folder");
    // The file does not exist, yet it gets the ordinary file icon and no error.
    EXPECT_EQ(service->GetFileIconLocation(folder / "none.txt"), u"file");
    UnicodeString location;
    EXPECT_TRUE(service->GetFolderIconLocation(u"", location));
    EXPECT_EQ(location, u"folder");
    UnicodeString name;
    // The result is false, but the name is still filled in from the last part of the path, without
    // its trailing slash.
    EXPECT_FALSE(GetFolderDisplayName(folder / "sub/", name));
    EXPECT_EQ(name, u"sub");
}

TEST_F(IconService, DefaultServiceReadsTheCompiledInContainer)
{
    TRef<TResSource> container = OpenResSource(u"RES:ICONS.qxres");
    ASSERT_TRUE(container) << "the container built from the icon sources is in the program";
    TRef<TResList> groups = container->ListResources({kResIconGroup, {}}, 100);
    ASSERT_TRUE(groups);
    for (const char16_t* name : {u"dlg_error", u"dlg_warning", u"dlg_question",
                                 u"dlg_information", u"file", u"folder", u"KovVantorStudio",
                                 u"KovViewerX"}) {
        // The names are plain ASCII, so copying them character by character into a narrow string
        // loses nothing.
        SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
        EXPECT_NE(std::find(groups->Names.begin(), groups->Names.end(), name),
                  groups->Names.end());
        TRef<TImage> small = GetIconImage(name, true, 16, 16);
        ASSERT_TRUE(small);
        EXPECT_EQ(small->Params.Width, 16);
        // Without the exact flag the chosen entry is returned unstretched, which is why asking for
        // 100 gives 256.
        TRef<TImage> large = GetIconImage(name, false, 100, 100);
        ASSERT_TRUE(large);
        EXPECT_EQ(large->Params.Width, 256) << "the PNG entry";
    }
    // The error icon is a red disc: its centre is white (the cross), a point between the
    // cross's arms red, and its corner transparent.
    TRef<TImage> error = GetIconImage(u"dlg_error", false, 48, 48);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Params.Width, 48);
    EXPECT_EQ(test::PixelArgb(error->GetBitmap(), 24, 24), 0xFFFFFFFFu);
    // The mask keeps the alpha and the upper half of red. It accepts any opaque red from 0xD0 to
    // 0xDF and leaves green and blue unchecked, so small changes of shade do not break the test.
    EXPECT_EQ(test::PixelArgb(error->GetBitmap(), 24, 8) & 0xFFF00000u, 0xFFD00000u);
    EXPECT_EQ(test::PixelArgb(error->GetBitmap(), 0, 0) >> 24, 0u);
    EXPECT_FALSE(GetIconImage(u"no such icon", false, 16, 16));
    TRef<TImage> stock = GetIconImage(GetIconUtils()->GetStockIconLocation(sikFolder), true, 0, 0);
    ASSERT_TRUE(stock);
    EXPECT_EQ(stock->Params.Width, 32);
}

TEST(ShellIcon, ReadsIconFilesAndRefusesHugeSizes)
{
    test::TLeakCheck leaks;
    test::TTempFolder folder;
    const TResBytes ico = BuildIco(1, {IcoEntry(16, 16, 32, IconDib32(16, 16, 0xFF445566)),
                                       IcoEntry(32, 32, 32, IconDib32(32, 32, 0xFF778899))});
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the file is read.
    std::ofstream(folder.Path() / "a.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    // The number after the comma is the icon index. Of the 16 and 32 pixel images, 32 is the
    // narrowest that covers 20, and it comes back unstretched.
    TRef<TImage> image = ExtractShellIconAt(folder / "a.ico,0", 20, 20);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Params.Width, 32);
    EXPECT_FALSE(ExtractShellIcon(folder / "a.ico", 0, 70000, 16));
    // The index counts icons in the file and not sizes of one icon. An ICO file is a single icon,
    // so 1 is out of range although the directory has two entries.
    EXPECT_FALSE(ExtractShellIcon(folder / "a.ico", 1, 16, 16));
    EXPECT_FALSE(ExtractShellIcon(folder / "none.ico", 0, 16, 16));
    EXPECT_FALSE(ExtractShellIcon(folder / "a.txt", 0, 16, 16));
}

}  // namespace
}  // namespace kov
