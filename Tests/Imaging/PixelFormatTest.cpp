// Pixel formats: name parsing, the shared formats and the registry.
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "TestBytes.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kov {
namespace {

using test::B;

// Throws for a bad name, as GetPixelFormat does, so the result can be used without a null check.
TCommonPixelFormat* Common(const char* name)
{
    return AsCommonPixelFormat(GetPixelFormat(B(name)));
}

// The channel letters from the first byte (lowest bits) up, with their widths: "B8G8R8A8".
std::string ChannelsFromLowest(const TCommonPixelFormat* f)
{
    // Items starts at the lowest bits, the reverse of the name: A8R8G8B8 gives "B8G8R8A8". Letters
    // keep their case, so premultiplied channels show as "b8g8r8A8".
    std::string s;
    for (const TPixValue& ch : f->Channels.Items)
        s += char(ch.Letter) + std::to_string(ch.Bits);
    return s;
}

TEST(PixelFormatTest, SharedFormatsHaveTheirLayouts)
{
    struct TCase {
        TPixelFormat* Format;
        const char* Name;
        int32_t Bytes;
        const char* FromLowest;
        // Luma does not count as colour, nor X as alpha. Premul follows the lower-case letters.
        // BitFields is set in this table just for the two formats with 5- and 6-bit channels;
        // 16-bit channels are whole bytes and leave it clear.
        bool Color, Luma, Alpha, Premul, BitFields;
    };
    const TCase cases[] = {
        {Y8, "Y8", 1, "Y8", false, true, false, false, false},
        {A8, "A8", 1, "A8", false, false, true, false, false},
        {Y16, "Y16", 2, "Y16", false, true, false, false, false},
        {R8G8B8, "R8G8B8", 3, "B8G8R8", true, false, false, false, false},
        {A8R8G8B8, "A8R8G8B8", 4, "B8G8R8A8", true, false, true, false, false},
        {A16R16G16B16, "A16R16G16B16", 8, "B16G16R16A16", true, false, true, false, false},
        {B8G8R8, "B8G8R8", 3, "R8G8B8", true, false, false, false, false},
        {A8B8G8R8, "A8B8G8R8", 4, "R8G8B8A8", true, false, true, false, false},
        {B5G6R5, "B5G6R5", 2, "R5G6B5", true, false, false, false, true},
        {B5G5R5X1, "B5G5R5X1", 2, "X1R5G5B5", true, false, false, false, true},
        {X8B8G8R8, "X8B8G8R8", 4, "R8G8B8X8", true, false, false, false, false},
        {A8r8g8b8, "A8r8g8b8", 4, "b8g8r8A8", true, false, true, true, false},
        {A8b8g8r8, "A8b8g8r8", 4, "r8g8b8A8", true, false, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An assertion, because the lines below read through the pointer; a null format ends the
        // whole test, not just this case.
        ASSERT_NE(c.Format, nullptr);
        // Other code compares formats by pointer, which works only while a name leads to one
        // object.
        EXPECT_EQ(c.Format, GetPixelFormat(B(c.Name))) << "one object per name";
        EXPECT_TRUE(c.Format->Name.SameBytes(B(c.Name)));
        EXPECT_EQ(c.Format->BytesPerPixel, c.Bytes);
        EXPECT_EQ(c.Format->BitsPerPixel, c.Bytes * 8);
        EXPECT_EQ(ChannelsFromLowest(AsCommonPixelFormat(c.Format)), c.FromLowest);
        EXPECT_EQ(c.Format->HasColor, c.Color);
        EXPECT_EQ(c.Format->HasLuma, c.Luma);
        EXPECT_EQ(c.Format->HasAlpha, c.Alpha);
        EXPECT_EQ(c.Format->Premultiplied, c.Premul);
        EXPECT_EQ(c.Format->HasBitFields, c.BitFields);
    }
}

TEST(PixelFormatTest, ParsesOtherNames)
{
    struct TCase {
        const char* Name;
        // An empty string means that the name must be refused.
        const char* FromLowest;
        int32_t Bytes;
        const char* Why;
    };
    // Sizes are rounded up to whole bytes: R5G6B4 has 15 bits and takes 2 bytes. Dropped letters
    // take no room, so R8G8B8X stays at 3 bytes.
    const TCase cases[] = {
        {"X8", "X8", 1, "padding alone is a format"},
        {"y8", "y8", 1, "lower-case luma"},
        {"R8G8B8Q", "", 0, "a letter that is no channel"},
        {"R8G8B8X", "B8G8R8", 3, "a trailing letter without width is dropped"},
        {"RG8", "G8", 1, "a second letter before the width replaces the first"},
        {"R5G6B4", "B4G6R5", 2, "15 bits take two bytes"},
        {"R32", "R32", 4, "the widest channel"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        if (!*c.FromLowest) {
            EXPECT_THROW(GetPixelFormat(B(c.Name)), EPixelFormatError);
            continue;
        }
        TCommonPixelFormat* f = Common(c.Name);
        EXPECT_EQ(ChannelsFromLowest(f), c.FromLowest);
        EXPECT_EQ(f->BytesPerPixel, c.Bytes);
    }
    EXPECT_TRUE(Common("y8")->HasLuma);
    // The lower-case letter sets the premultiplied flag even though y8 has no alpha channel.
    EXPECT_TRUE(Common("y8")->Premultiplied);
    EXPECT_NE(GetPixelFormat(B("y8")), Y8) << "names compare byte for byte";
    // The layout equals that of R8G8B8, but the registry goes by the spelling, so two names with
    // one layout are two objects and compare unequal as pointers.
    EXPECT_NE(GetPixelFormat(B("R8G8B8X")), R8G8B8) << "a name of its own";
    const TCommonPixelFormat* x8 = Common("X8");
    // Padding alone sets none of the three flags.
    EXPECT_FALSE(x8->HasColor || x8->HasLuma || x8->HasAlpha);
}

TEST(PixelFormatTest, RefusesNamesThatAreNoFormat)
{
    // The limits are 1 to 32 bits for a channel and 128 for a pixel; the last name adds up to 4 *
    // 32 + 8 = 136. The very long width must be refused as well, not wrapped round to a small
    // number that would pass.
    const char* bad[] = {
        "",              // nothing
        "8R8",           // a width before any letter
        "RGB",           // letters without widths
        "R0G8",          // a zero width
        "R8 G8",         // a blank between channels
        "a8R8G8B8",      // lower-case a is no channel letter
        "x8",            // nor is lower-case x
        "R33",           // wider than a channel can be
        "R99999999999",  // a width that would overflow
        "R32G32B32A32X8",  // more than 128 bits
    };
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        // All of these share one message, whatever rule the name breaks.
        KOV_EXPECT_THROW_MSG(GetPixelFormat(B(name)), EPixelFormatError,
                             "Invalid pixel format name");
    }
    // The UTF-16 form must lead to the same object as the byte form, not to a second one.
    EXPECT_EQ(GetPixelFormatByText(u"A8R8G8B8"), A8R8G8B8);
}

TEST(PixelFormatTest, AsCommonFindsTheRegistryObject)
{
    // A format object made elsewhere (another subsystem's own class) resolves by its name.
    class TForeignFormat : public TPixelFormat {
    public:
        // Sets nothing but the name, so the lookup has only that to go by.
        explicit TForeignFormat(const char* name) { Name = B(name); }
    };
    // Declared before the foreign format, hence destroyed after it: the format has already been
    // released when the leak check ends.
    test::TLeakCheck leaks;
    TRef<TForeignFormat> foreign = New<TForeignFormat>("A8R8G8B8");
    // The result is the shared object and not the one passed in, so the caller gets channel data
    // the foreign object does not have.
    EXPECT_EQ(AsCommonPixelFormat(foreign.Get()), A8R8G8B8);
    EXPECT_EQ(AsCommonPixelFormat(A8R8G8B8), A8R8G8B8);
    EXPECT_EQ(AsCommonPixelFormat(nullptr), nullptr);
}

TEST(PixelFormatTest, NewFormatsStayOffTheLeakCount)
{
    test::TLeakCheck leaks;
    // Taken as a starting point because formats made by earlier tests stay in the registry; only
    // the difference means anything.
    const int32_t before = PixelFormatCount();
    // This must be the first use of the name, or the count would not rise. No other test in this
    // file uses it, and new tests should leave it alone.
    GetPixelFormat(B("R1G1B1A1X4"));
    EXPECT_EQ(PixelFormatCount(), before + 1);
    // The second lookup finds the entry, so the count stays where it was.
    GetPixelFormat(B("R1G1B1A1X4"));
    EXPECT_EQ(PixelFormatCount(), before + 1);
}

TEST(PixelFormatTest, RacingThreadsGetOneObject)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        // A new name in each round, R4G4B4A1 to R4G4B4A20, so that the object does not exist yet
        // when the threads start. The string is built beforehand and the threads only read it.
        const TByteString name = B("R4G4B4A" + std::to_string(round + 1));
        std::atomic<int> ready{0};
        std::vector<TPixelFormat*> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                // Holds the early threads until the last has started, so that the lookups collide.
                while (ready.load() < kThreads) {
                }
                got[size_t(t)] = GetPixelFormat(name);
            });
        for (auto& th : threads)
            th.join();
        // Read after the joins, so all elements are filled. Two objects for one name would show as
        // different pointers.
        for (TPixelFormat* f : got)
            EXPECT_EQ(f, got[0]);
    }
}

}  // namespace
}  // namespace kov
