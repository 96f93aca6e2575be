// Colour profiles: the built-in profiles, recognising sRGB, the transform factory's rules, the
// lookup cube of a single colour and the readers of embedded profiles.
#include "ImageTestUtil.h"
#include "ImagingBackEnd.h"
#include "ImagingSeam.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "qxBackEnd.h"
#include "qxColorProfile.h"
#include "qxStream.h"
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kov {
namespace {

// Transforms of the tests: each pixel through Map, counting the transforms made.
std::atomic<int> gTransformsMade{0};

// Rewrites a bitmap in place, passing each byte of its pixels through one plain function. Because
// that function needs nothing from the profiles, the tests can foresee results without real colour
// management, and a profile's bytes may be nonsense.
class TMapTransform : public TColorTransform {
public:
    TMapTransform(TColorProfile* s, TColorProfile* d, uint8_t (*map)(uint8_t))
        : TColorTransform(s, d), Map(map) {}
    bool Transform(TSysBitmap* bmp) override
    {
        for (int32_t y = 0; y < bmp->Height(); ++y) {
            uint8_t* row = bmp->ScanLine(y);
            // The count is in bytes, not pixels: 10 pixels of 3 bytes make 30 calls. Any alpha
            // byte would be mapped like the colours, while padding at the end of a row stays
            // untouched.
            for (int32_t i = 0; i < bmp->Width() * bmp->BytesPerPixel(); ++i)
                row[i] = Map(row[i]);
        }
        return true;
    }
    // Only the in-place form is supported; false tells the caller that nothing was written.
    bool TransformTo(TSysBitmap*, TSysBitmap*) override { return false; }
    uint8_t (*Map)(uint8_t);
};

// Being linear, this map adds no error of its own to the cube's interpolation, so a small fixed
// tolerance is enough below.
uint8_t Invert(uint8_t v) { return uint8_t(255 - v); }
uint8_t Same(uint8_t v) { return v; }

TRef<TColorTransform> InvertingFactory(TColorProfile* s, TColorProfile* d)
{
    // Counts calls of the factory, whatever it returns, so the tests can also prove that a factory
    // was not asked.
    ++gTransformsMade;
    return New<TMapTransform>(s, d, &Invert);
}
TRef<TColorTransform> IdentityFactory(TColorProfile* s, TColorProfile* d)
{
    ++gTransformsMade;
    return New<TMapTransform>(s, d, &Same);
}
// Answers with the shared empty transform, which means "none is needed" and ends the search. A
// null answer, as from NoFactory, means "none from here" and lets the next factory be asked.
TRef<TColorTransform> EmptyFactory(TColorProfile*, TColorProfile*)
{
    ++gTransformsMade;
    return GetEmptyColorTransform();
}
TRef<TColorTransform> NoFactory(TColorProfile*, TColorProfile*)
{
    ++gTransformsMade;
    return {};
}

// Makes the back end's colour transforms with f for one test (Use: another factory) and puts
// the library's own back.
class TFactoryScope {
public:
    explicit TFactoryScope(TColorTransformFunc f)
    {
        Use(f);
        // Only the constructor clears the counter. A test that swaps factories through Use keeps
        // its count and must clear it by hand if it wants a fresh one.
        gTransformsMade = 0;
    }
    // The display profile is global, so a test that sets one must not leave it to the next. This
    // body runs before FBackEnd is destroyed, thus while the test's factory is still installed.
    ~TFactoryScope() { SetDisplayColorProfile(nullptr, true); }
    void Use(TColorTransformFunc f)
    {
        // The earlier scope ends before the next one starts, so two never overlap.
        FBackEnd.reset();
        FBackEnd.emplace(ImagingBackEnd(), TImagingBackEnd{.ColorTransform = f});
    }

private:
    std::optional<TBackEndScope<TImagingBackEnd>> FBackEnd;
};

// The text takes 17 bytes, so at + 17 must not exceed size. The result is no valid ICC profile:
// the rest is spaces, and only the text can make it pass for sRGB.
std::vector<uint8_t> BytesWithTextAt(size_t at, size_t size)
{
    std::vector<uint8_t> b(size, 0x20);
    const std::string t = "sRGB IEC61966-2.1";
    std::copy(t.begin(), t.end(), b.begin() + ptrdiff_t(at));
    return b;
}

TEST(ColorProfile, BuiltInProfilesAreIccProfiles)
{
    struct TCase {
        TColorProfile* Profile;
        const char16_t* Name;
    };
    const TCase cases[] = {{SRGBProfile, u"sRGB"},         {YUVsRGBProfile, u"YUVsRGB"},
                           {AdobeRGBProfile, u"AdobeRGB"}, {BT2020Profile, u"BT2020"},
                           {BT2020G24Profile, u"BT2020_G24"}, {FunkyRGBProfile, u"FunkyRGB"}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(c.Profile);
        EXPECT_EQ(c.Profile->ProfileName, c.Name);
        const std::vector<uint8_t>& d = c.Profile->Data;
        // Stops the test here if the data is short, since the checks below index up to byte 39.
        ASSERT_GT(d.size(), 128u);
        // ICC header: the size (big-endian) and the signature "acsp" at 36.
        const uint32_t size = uint32_t(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
        EXPECT_EQ(size, d.size());
        EXPECT_EQ(std::string(d.begin() + 36, d.begin() + 40), "acsp");
    }
    // Two built-in profiles may hold equal bytes and still be separate objects with their own
    // names, so bytes alone do not tell which one is meant.
    EXPECT_EQ(YUVsRGBProfile->Data, SRGBProfile->Data);
    EXPECT_NE(AdobeRGBProfile->Data, SRGBProfile->Data);
}

TEST(ColorProfile, ProfileFromDataRecognisesSRGB)
{
    test::TLeakCheck leaks;
    EXPECT_FALSE(ProfileFromData({}, u"none"));
    // The built-in profile is shared and already has owners, so only the change in its count says
    // anything.
    const int32_t before = SRGBProfile->RefCount();
    {
        TRef<TColorProfile> p = ProfileFromData(BytesWithTextAt(100, 1000), u"a.icc");
        EXPECT_EQ(p.Get(), SRGBProfile);
        // Recognition hands out one more reference to the built-in object instead of making a
        // copy.
        EXPECT_EQ(SRGBProfile->RefCount(), before + 1);
        // Our own sRGB bytes carry the description too.
        EXPECT_EQ(ProfileFromData(std::vector<uint8_t>(SRGBProfile->Data), u"x").Get(),
                  SRGBProfile);
    }
    EXPECT_EQ(SRGBProfile->RefCount(), before);
    struct TCase {
        const char* Why;
        size_t At, Size;
    };
    // The text counts only if it lies wholly within the first 512 bytes. Starting at 500 it fills
    // bytes 500 to 516 and so runs past the limit.
    for (const TCase& c : {TCase{"text at byte 600", 600, 1000},
                           TCase{"text crossing byte 512", 500, 1000}}) {
        TRef<TColorProfile> p = ProfileFromData(BytesWithTextAt(c.At, c.Size), u"b.icc");
        EXPECT_NE(p.Get(), SRGBProfile) << c.Why;
        EXPECT_EQ(p->ProfileName, u"b.icc");
        EXPECT_EQ(p->Data.size(), c.Size);
    }
}

TEST(ColorProfile, TransformFactoryRules)
{
    // Declared first, hence destroyed last, after the references and scopes below have let go of
    // their objects.
    test::TLeakCheck leaks;
    {
        TFactoryScope none(nullptr);
        EXPECT_FALSE(CreateColorTransform(SRGBProfile, AdobeRGBProfile)) << "no factory";
    }
    TFactoryScope scope(&IdentityFactory);
    EXPECT_FALSE(CreateColorTransform(SRGBProfile, SRGBProfile)) << "one profile";
    // A null destination stands for the display's profile, which is sRGB while none is set. Both
    // sides are then the same profile.
    EXPECT_FALSE(CreateColorTransform(nullptr, nullptr)) << "both sRGB without a display";
    // The calls above were settled before the factory was reached.
    EXPECT_EQ(gTransformsMade, 0);
    TRef<TColorTransform> t = CreateColorTransform(nullptr, AdobeRGBProfile);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->SourceProfile(), SRGBProfile);
    EXPECT_EQ(t->DestProfile(), AdobeRGBProfile);
    EXPECT_EQ(t->GetProfileName(true), u"");
    SetDisplayColorProfile(FunkyRGBProfile, false);
    EXPECT_EQ(GetDisplayColorProfile().Get(), FunkyRGBProfile);
    // With a display profile set, the null destination now resolves to it instead of sRGB.
    TRef<TColorTransform> toDisplay = CreateColorTransform(AdobeRGBProfile, nullptr);
    ASSERT_TRUE(toDisplay);
    EXPECT_EQ(toDisplay->DestProfile(), FunkyRGBProfile);
    scope.Use(&EmptyFactory);
    // The empty transform is turned into null for the caller, so null covers both "not needed" and
    // "not available".
    EXPECT_FALSE(CreateColorTransform(nullptr, AdobeRGBProfile)) << "no transform needed";
    // The program's seam is asked first; where it has none the library's own answers.
    scope.Use(&IdentityFactory);
    // The three transforms asked for above have been counted too, and would spoil the 2 expected
    // below.
    gTransformsMade = 0;
    {
        const TSeamScope<TImagingSeam> seam(ImagingSeam(), {.ColorTransform = &NoFactory});
        TRef<TColorTransform> own = CreateColorTransform(SRGBProfile, AdobeRGBProfile);
        ASSERT_TRUE(own);
        EXPECT_EQ(own->DestProfile(), AdobeRGBProfile);
        EXPECT_EQ(gTransformsMade, 2) << "the seam's, then the library's";
    }
    {
        const TSeamScope<TImagingSeam> seam(ImagingSeam(), {.ColorTransform = &EmptyFactory});
        EXPECT_FALSE(CreateColorTransform(SRGBProfile, AdobeRGBProfile))
            << "the seam says none is needed: the library's own is not asked";
    }
    // One shared object, so it can be recognised by comparing pointers.
    EXPECT_EQ(GetEmptyColorTransform().Get(), GetEmptyColorTransform().Get());
}

TEST(ColorProfile, ConvertColorThroughTheCube)
{
    test::TLeakCheck leaks;
    TFactoryScope scope(&InvertingFactory);
    auto p = New<TColorProfile>(std::vector<uint8_t>{1, 2, 3}, u"test");
    // At v = 100 the second colour is (100, 155, 33), which must come back within 2 of (155, 100,
    // 222).
    for (int v = 0; v < 256; ++v) {
        // Every grey and some colours. The lattice values (8i + i div 4) are read at c x 31/255,
        // so even a linear transform comes back up to 2 off.
        for (auto c : {MakeColor3(uint8_t(v), uint8_t(v), uint8_t(v)),
                       MakeColor3(uint8_t(v), uint8_t(255 - v), uint8_t(v / 3))}) {
            const TFColor out = TColorProfile::ConvertColor(p.Get(), c);
            EXPECT_LE(std::abs(int(out.r) - (255 - c.r)), 2) << v;
            EXPECT_LE(std::abs(int(out.g) - (255 - c.g)), 2) << v;
            EXPECT_LE(std::abs(int(out.b) - (255 - c.b)), 2) << v;
        }
    }
    // 512 conversions went through p, yet the factory was asked once.
    EXPECT_EQ(gTransformsMade, 1) << "the cube is built once";

    scope.Use(&IdentityFactory);
    // A new profile is needed here: p keeps the cube built with the inverting factory, whatever
    // factory is installed later.
    auto q = New<TColorProfile>(std::vector<uint8_t>{4}, u"identity");
    // The ends of the range land exactly (255 within the last step).
    EXPECT_EQ(TColorProfile::ConvertColor(q.Get(), MakeColor3(0, 255, 0)).g, 255);
    EXPECT_EQ(TColorProfile::ConvertColor(q.Get(), MakeColor3(0, 255, 0)).r, 0);
    for (int v = 0; v < 256; ++v) {
        const TFColor out = TColorProfile::ConvertColor(q.Get(), MakeColor3(uint8_t(v), 0, 255));
        EXPECT_LE(std::abs(int(out.r) - v), 2) << v;
        // Green and blue sit on the ends of the lattice, 0 and 8 x 31 + 31 div 4 = 255, so they
        // must be exact; red mostly falls between lattice values.
        EXPECT_EQ(out.g, 0);
        EXPECT_EQ(out.b, 255);
    }
}

TEST(ColorProfile, ConvertColorWithoutATransformKeepsTheColour)
{
    test::TLeakCheck leaks;
    TFactoryScope scope(&NoFactory);
    const TFColor c = MakeColor3(10, 20, 30);
    auto p = New<TColorProfile>(std::vector<uint8_t>{1}, u"p");
    // The first round fails to get a transform; the later ones must return the colour unchanged
    // without asking again.
    for (int i = 0; i < 3; ++i) {
        const TFColor out = TColorProfile::ConvertColor(p.Get(), c);
        EXPECT_EQ(out.r, 10);
        EXPECT_EQ(out.b, 30);
    }
    EXPECT_EQ(gTransformsMade, 1) << "a failed cube is not tried again";
    EXPECT_EQ(TColorProfile::ConvertColor(nullptr, c).g, 20) << "no display profile";
    EXPECT_EQ(TColorProfile::ConvertColor(SRGBProfile, c).g, 20) << "sRGB needs no transform";
}

TEST(ColorProfile, CubeBuiltOnceAcrossThreads)
{
    test::TLeakCheck leaks;
    TFactoryScope scope(&InvertingFactory);
    // Fresh, so its cube is not built yet and the four threads compete to build it.
    auto p = New<TColorProfile>(std::vector<uint8_t>{1}, u"shared");
    std::vector<std::thread> threads;
    // The threads only count their misses; the verdict is given once they have all ended.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int v = 0; v < 256; v += 5)
                if (std::abs(TColorProfile::ConvertColor(p.Get(), MakeColor3(uint8_t(v), 0, 0)).r -
                             (255 - v)) > 2)
                    ++wrong;
        });
    // Joining comes before the checks and before p and scope go away, since the threads use p by
    // reference and the installed factory.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gTransformsMade, 1);
}

// Readers of the tests, registered once for their own extensions.
TRef<TColorProfile> ReaderThatConsumes(TStream& s, const UnicodeString&,
                                       const TColorProfileReaderEntry&)
{
    // Leaves the stream three bytes further on, which the next reader must not notice.
    uint8_t b[3];
    s.Read(b, 3);  // reads and then finds nothing
    return {};
}
TRef<TColorProfile> ReaderThatRaises(TStream& s, const UnicodeString&,
                                     const TColorProfileReaderEntry&)
{
    // Moves the stream before failing, so the position has to be restored after an exception as
    // well.
    s.ReadByte();
    throw EStreamReadError("damaged");
}
TRef<TColorProfile> ReaderThatFinds(TStream& s, const UnicodeString&,
                                    const TColorProfileReaderEntry&)
{
    // The name is left empty on purpose of the test below, which expects the loader to fill in the
    // path.
    return New<TColorProfile>(std::vector<uint8_t>{s.ReadByte()}, UnicodeString());
}

void RegisterTestProfileReaders()
{
    // Registrations outlast a test, so a repeated run in the same process must not add the readers
    // again.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterColorProfileReader(&ReaderThatConsumes, {u".kovicc"});
    // The different case of the extension shows that matching ignores case.
    RegisterColorProfileReader(&ReaderThatRaises, {u".KOVICC"});
    RegisterColorProfileReader(&ReaderThatFinds, {u".kovicc"});
}

TEST(ColorProfile, ReadersTakeTurnsFromTheSamePosition)
{
    test::TLeakCheck leaks;
    RegisterTestProfileReaders();
    auto s = test::StreamOf({7, 42, 43, 44, 45});
    // Starting at 1 tells a restored position from a rewind to the start: the readers must see 42,
    // whereas a rewind would give 7.
    s->SetPosition(1);
    TRef<TColorProfile> p = LoadColorProfile(s.Get(), u"/pics/a.KovIcc");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Data, std::vector<uint8_t>{42}) << "the third reader starts where the first did";
    EXPECT_EQ(p->ProfileName, u"/pics/a.KovIcc");
    EXPECT_FALSE(LoadColorProfile(s.Get(), u"a.png")) << "no reader for the extension";
    // A missing file gives null, not an exception.
    EXPECT_FALSE(LoadColorProfileFromFile(u"/nonexistent/a.kovicc"));

    test::TTempFolder dir;
    {
        // The inner block closes the file, so its bytes are written out before it is loaded.
        std::ofstream f(dir.Path() / "b.kovicc", std::ios::binary);
        f << "xyz";
    }
    TRef<TColorProfile> fromFile = LoadColorProfileFromFile(dir / "b.kovicc");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->Data, std::vector<uint8_t>{'x'});
}

}  // namespace
}  // namespace kov
