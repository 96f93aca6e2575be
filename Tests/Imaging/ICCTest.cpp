/*
 * Converts one-row bitmaps between the built-in sRGB and Adobe RGB profiles and checks the
 * channels, then covers refusals, profile descriptions and profile files. IccReferenceRgb gives
 * the expected colours by running the conversion on 24-bit pixels, and the tests for other pixel
 * formats compare against it. The first test is therefore the one that checks the reference itself
 * for plausible values. TransformBitmapRect takes the destination profile before the source
 * profile, while TICCColorTransform takes the source first.
 */
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxICCColorProfile.h"
#include "qxICCUtils.h"
#include "winColorDirectory.h"
#include <lcms2.h>
#include <cmath>
#include <cstring>
#include <fstream>

namespace kov {
namespace {

// Colours spread over the cube, with one grey and the corners.
constexpr uint8_t kIccColors[][3] = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},  {0, 255, 0},
                                     {0, 0, 255},   {128, 128, 128}, {30, 200, 90}, {240, 120, 10}};
// Has to equal the number of rows in kIccColors, since the loops index the table up to it.
constexpr int kIccCount = 8;

// R8G8B8 holds blue, green, red.
TRef<TSysBitmap> IccBgrBitmap()
{
    auto b = CreateSysBitmap(kIccCount, 1, R8G8B8);
    for (int i = 0; i < kIccCount; ++i) {
        uint8_t* p = b->ScanLine(0) + 3 * i;
        p[0] = kIccColors[i][2];
        p[1] = kIccColors[i][1];
        p[2] = kIccColors[i][0];
    }
    return b;
}

// The reference: the same colours as 24-bit pixels, converted sRGB -> Adobe RGB.
std::vector<std::array<int, 3>> IccReferenceRgb()
{
    auto b = IccBgrBitmap();
    // Source and destination are the same bitmap, so this also runs the conversion in place.
    // EXPECT is used because a fatal ASSERT can't be placed in a function that returns a value.
    EXPECT_TRUE(TransformBitmapRect(b.Get(), b.Get(), {0, 0, kIccCount, 1}, {0, 0},
                                    AdobeRGBProfile->Data, SRGBProfile->Data, 0));
    std::vector<std::array<int, 3>> rgb;
    for (int i = 0; i < kIccCount; ++i) {
        const uint8_t* p = b->ScanLine(0) + 3 * i;
        // Turns the stored blue, green, red order round, so that ref[i][0] is red.
        rgb.push_back({p[2], p[1], p[0]});
    }
    return rgb;
}

TEST(ICC, ConvertsBetweenProfiles)
{
    const auto ref = IccReferenceRgb();
    // Adobe RGB has a wider gamut: saturated sRGB green mixes in red and blue there; grey stays
    // grey.
    EXPECT_GT(ref[3][0], 40);
    EXPECT_GT(ref[3][2], 20);
    // Entry 5 is the grey (128, 128, 128); its channels may differ by 1 from rounding.
    EXPECT_NEAR(ref[5][0], ref[5][1], 1);
    EXPECT_NEAR(ref[5][1], ref[5][2], 1);
    EXPECT_EQ(ref[1], (std::array<int, 3>{255, 255, 255}));
    // Same profile both ways: nothing moves.
    auto b = IccBgrBitmap();
    ASSERT_TRUE(TransformBitmapRect(b.Get(), b.Get(), {0, 0, kIccCount, 1}, {0, 0},
                                    SRGBProfile->Data, SRGBProfile->Data, 0));
    auto orig = IccBgrBitmap();
    for (int i = 0; i < 3 * kIccCount; ++i)
        EXPECT_NEAR(b->ScanLine(0)[i], orig->ScanLine(0)[i], 1) << i;
}

TEST(ICC, HonoursEachFormatsLayoutAndAlpha)
{
    const auto ref = IccReferenceRgb();
    struct Case {
        // The address of the global format pointer, which is read only when the case runs.
        TPixelFormat* const* Format;
        int R, G, B, A;  // byte positions; A -1: none
        bool Premultiplied;
        const char* Why;
    };
    const Case cases[] = {
        {&A8R8G8B8, 2, 1, 0, 3, false, "blue lowest, alpha copied"},
        {&A8B8G8R8, 0, 1, 2, 3, false, "red lowest"},
        {&B8G8R8, 0, 1, 2, -1, false, "24 bits, red lowest"},
        {&A8r8g8b8, 2, 1, 0, 3, true, "premultiplied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        const TPixelFormat* f = *c.Format;
        const int size = f->BytesPerPixel;
        auto src = CreateSysBitmap(kIccCount, 1, *c.Format);
        for (int i = 0; i < kIccCount; ++i) {
            uint8_t* p = src->ScanLine(0) + size * i;
            // Alpha alternates between 128 for even pixels and 255 for odd ones, so a constant or
            // misplaced alpha is noticed.
            const int a = c.A < 0 ? 255 : (i % 2 ? 255 : 128);
            // Scales by alpha with rounding: 200 at alpha 128 is stored as (200 * 128 + 127) / 255
            // = 100.
            const auto pm = [&](int v) { return c.Premultiplied ? (v * a + 127) / 255 : v; };
            p[c.R] = uint8_t(pm(kIccColors[i][0]));
            p[c.G] = uint8_t(pm(kIccColors[i][1]));
            p[c.B] = uint8_t(pm(kIccColors[i][2]));
            if (c.A >= 0)
                p[c.A] = uint8_t(a);
        }
        // A separate destination, so the alpha found there must have come through the conversion.
        auto dst = CreateSysBitmap(kIccCount, 1, *c.Format);
        ASSERT_TRUE(TransformBitmapRect(dst.Get(), src.Get(), {0, 0, kIccCount, 1}, {0, 0},
                                        AdobeRGBProfile->Data, SRGBProfile->Data, 0));
        for (int i = 0; i < kIccCount; ++i) {
            SCOPED_TRACE(i);
            const uint8_t* p = dst->ScanLine(0) + size * i;
            const int a = c.A < 0 ? 255 : p[c.A];
            if (c.A >= 0) {
                EXPECT_EQ(a, i % 2 ? 255 : 128);
            }
            // Undoes the scaling: 100 at alpha 128 gives 100 * 255 / 128 = 199, not the original
            // 200. The lower bound of 1 avoids dividing by zero if alpha came out as 0, since the
            // check above doesn't stop the test.
            const auto straight = [&](int v) { return c.Premultiplied ? v * 255 / std::max(a, 1) : v; };
            // At alpha 128 one stored step is worth about two steps of straight colour, so
            // rounding costs more there.
            const int tol = c.Premultiplied && a < 255 ? 4 : 1;
            EXPECT_NEAR(straight(p[c.R]), ref[size_t(i)][0], tol);
            EXPECT_NEAR(straight(p[c.G]), ref[size_t(i)][1], tol);
            EXPECT_NEAR(straight(p[c.B]), ref[size_t(i)][2], tol);
        }
    }
}

TEST(ICC, WidensIntoSixteenBitChannelsWithOpaqueAlpha)
{
    const auto ref = IccReferenceRgb();
    auto src = IccBgrBitmap();
    auto dst = CreateSysBitmap(kIccCount, 1, A16R16G16B16);
    ASSERT_TRUE(TransformBitmapRect(dst.Get(), src.Get(), {0, 0, kIccCount, 1}, {0, 0},
                                    AdobeRGBProfile->Data, SRGBProfile->Data, 0));
    for (int i = 0; i < kIccCount; ++i) {
        uint16_t px[4];
        std::memcpy(px, dst->ScanLine(0) + 8 * i, 8);
        EXPECT_EQ(px[3], 0xFFFF);
        // 257 is 65535 / 255, so it brings a 16-bit channel back to the 0 to 255 scale of the
        // reference. px[2] is red and px[0] is blue.
        EXPECT_NEAR(px[2] / 257.0, ref[size_t(i)][0], 1.0);
        EXPECT_NEAR(px[0] / 257.0, ref[size_t(i)][2], 1.0);
    }
    // 32 bits from 24: alpha comes out opaque too.
    auto d32 = CreateSysBitmap(kIccCount, 1, A8R8G8B8);
    // Goes through the transform object instead of TransformBitmapRect, so the opaque alpha is
    // checked on both routes.
    ASSERT_TRUE(New<TICCColorTransform>(SRGBProfile, AdobeRGBProfile)->TransformTo(d32.Get(), src.Get()));
    for (int i = 0; i < kIccCount; ++i)
        EXPECT_EQ(d32->ScanLine(0)[4 * i + 3], 255);
}

TEST(ICC, RefusesWhatItCannotConvertAndClipsRectangles)
{
    auto b565 = CreateSysBitmap(4, 4, B5G6R5);
    // A marker value: a refused conversion must leave the pixels as they were.
    b565->ScanLine(0)[0] = 77;
    EXPECT_FALSE(New<TICCColorTransform>(SRGBProfile, AdobeRGBProfile)->Transform(b565.Get()));
    EXPECT_EQ(b565->ScanLine(0)[0], 77);
    EXPECT_FALSE(IsLcmsPixelFormat(Y8));
    EXPECT_TRUE(IsLcmsPixelFormat(R8G8B8));

    auto src = IccBgrBitmap();
    auto dst = CreateSysBitmap(4, 2, R8G8B8);
    // Partly outside: only the part inside both is written.
    ASSERT_TRUE(TransformBitmapRect(dst.Get(), src.Get(), {2, 1, 10, 5}, {0, 0},
                                    SRGBProfile->Data, SRGBProfile->Data, 0));
    // Byte 6 is the blue of pixel (2, 0), one row above the rectangle, so it must not be written.
    // The source has a single row, which lands on row 1 of the destination.
    EXPECT_EQ(dst->ScanLine(0)[6], 0);
    EXPECT_NEAR(dst->ScanLine(1)[6 + 3], 255, 1);  // pixel (3, 1) is source pixel 1: white
    // Starts at column 4 of a bitmap 4 wide, so nothing is left after clipping, and that counts as
    // failure rather than as an empty success.
    EXPECT_FALSE(TransformBitmapRect(dst.Get(), src.Get(), {4, 0, 8, 2}, {0, 0},
                                     SRGBProfile->Data, SRGBProfile->Data, 0));
    const std::vector<uint8_t> junk(200, 7);
    // Unreadable and empty profile data both have to end in a plain false.
    EXPECT_FALSE(TransformBitmapRect(dst.Get(), src.Get(), {0, 0, 4, 1}, {0, 0}, junk,
                                     SRGBProfile->Data, 0));
    EXPECT_FALSE(TransformBitmapRect(dst.Get(), src.Get(), {0, 0, 4, 1}, {0, 0}, {},
                                     SRGBProfile->Data, 0));
}

// A profile made with the engine, described as given.
std::vector<uint8_t> IccProfileDescribed(const char* text)
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", text);
    cmsWriteTag(p, cmsSigProfileDescriptionTag, mlu);
    // cmsWriteTag keeps its own copy, so the text object can be freed before the profile is saved.
    cmsMLUfree(mlu);
    cmsUInt32Number n = 0;
    // With a null buffer the engine only reports the size needed; the second call then fills a
    // buffer of that size.
    cmsSaveProfileToMem(p, nullptr, &n);
    std::vector<uint8_t> bytes(n);
    cmsSaveProfileToMem(p, bytes.data(), &n);
    cmsCloseProfile(p);
    return bytes;
}

TEST(ICC, DescriptionsLoseTrailingControlCharacters)
{
    EXPECT_EQ(GetIccProfileDescription(SRGBProfile->Data), u"sRGB IEC61966-2.1");
    EXPECT_EQ(GetIccProfileDescription(IccProfileDescribed("My Screen\r\n")), u"My Screen");
    // Ten bytes are shorter than the 128-byte ICC header, so this can't be a profile and the
    // description is empty.
    EXPECT_EQ(GetIccProfileDescription(std::vector<uint8_t>(10, 1)), u"");
    auto t = CreateColorTransform(SRGBProfile, AdobeRGBProfile);
    ASSERT_TRUE(t);
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(t.Get()));
    // False asks for the source profile's name and true for the destination's.
    EXPECT_EQ(t->GetProfileName(false), u"sRGB IEC61966-2.1");
    EXPECT_EQ(t->GetProfileName(true), GetIccProfileDescription(AdobeRGBProfile->Data));
}

TEST(ICC, ProfileFilesAreCheckedAndSizeLimited)
{
    test::TLeakCheck leaks;
    test::TTempFolder dir;
    auto write = [&](const std::string& name, std::vector<uint8_t> bytes, size_t padTo) {
        // Pads with zeros up to padTo and never shortens, so 0 writes the bytes unchanged.
        bytes.resize(std::max(bytes.size(), padTo), 0);
        std::ofstream f(dir.Path() / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir / name;
    };
    {
        auto p = LoadIccProfileFile(write("srgb.icc", SRGBProfile->Data, 0));
        // Compares pointers: the very same built-in object has to come back, not an equal copy.
        EXPECT_EQ(p.Get(), SRGBProfile);  // recognised as the built-in one
        auto adobe = LoadIccProfileFile(write("adobe.icc", AdobeRGBProfile->Data, 0));
        ASSERT_TRUE(adobe);
        EXPECT_EQ(adobe->ProfileName, dir / "adobe.icc");
        EXPECT_EQ(adobe->Data, AdobeRGBProfile->Data);
        // 8388607 is one byte under 8 MiB and is accepted, while 8388608 just below is refused.
        // The content is the same valid profile both times, so only the size decides.
        EXPECT_TRUE(LoadIccProfileFile(write("max.icc", AdobeRGBProfile->Data, 8388607)));
    }
    EXPECT_FALSE(LoadIccProfileFile(write("big.icc", AdobeRGBProfile->Data, 8388608)));
    EXPECT_FALSE(LoadIccProfileFile(write("junk.icc", std::vector<uint8_t>(500, 3), 0)));
    EXPECT_FALSE(LoadIccProfileFile(dir / "missing.icc"));

    // The path is passed as a variable because the call may change it; after a failure it must
    // still hold the name given.
    UnicodeString path = dir / "adobe.icc";
    EXPECT_TRUE(ResolveColorProfilePath(path));
    path = u"surely-no-such-profile.icc";
    EXPECT_FALSE(ResolveColorProfilePath(path));
    EXPECT_EQ(path, u"surely-no-such-profile.icc");
    // The display's profile path: DisplayProfileTest.
}

}  // namespace
}  // namespace kov
