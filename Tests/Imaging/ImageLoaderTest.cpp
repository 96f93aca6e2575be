// The loader registry (trial order, extensions, stream ownership) and the packed-graphics
// reader.
#include "ImagingBackEnd.h"
#include "qxBackEnd.h"
#include "ImageTestUtil.h"
#include "KovTest.h"
#include "SysBitmapLoader.h"
#include "SysGfxLoader.h"
#include "qxByteString.h"
#include "qxColorProfile.h"
#include "qxImage.h"
#include "qxStreamUtils.h"
#include <fstream>
#include <string>
#include <vector>

namespace kov {
namespace {

using test::MakeGfx;
using test::PixelArgb;
using test::RawDeflate;
using test::StreamOf;
using test::TBmpBuilder;

// A 2 x 2 BMP: red, green / blue, white (top row first), 24 or 32 bits.
std::vector<uint8_t> SmallBmp(uint16_t bits = 24, uint8_t alpha = 0)
{
    TBmpBuilder b;
    b.Width = 2;
    b.Height = 2;
    b.BitCount = bits;
    // A BMP stores blue first, then green and red, so an 0xRRGGBB value is written from its low
    // byte up. Only 32-bit pixels get a fourth byte, the alpha.
    auto px = [&](uint32_t rgb) {
        std::vector<uint8_t> p = {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)};
        if (bits == 32)
            p.push_back(alpha);
        return p;
    };
    auto row = [&](uint32_t a, uint32_t c) {
        auto r = px(a);
        auto s = px(c);
        r.insert(r.end(), s.begin(), s.end());
        return r;
    };
    // BMP rows run from the bottom up. The blue and white row comes first here and ends up below
    // the red and green one.
    b.Rows = {row(0x0000FF, 0xFFFFFF), row(0xFF0000, 0x00FF00)};
    return b.Build();
}

// The sizes are strings because the header stores text, which lets a test pass something malformed
// such as "12a".
std::vector<std::pair<std::string, std::string>> Header(const std::string& w = "2",
                                                        const std::string& h = "2")
{
    return {{"File", "C:\\pics\\a.png"}, {"Width", w}, {"Height", h}, {"OriginalSize", "70"}};
}

// The registry's test loaders log the order they are offered a stream in.
std::vector<std::string> gOffered;
// While set, every test loader raises after logging. A test that sets it must clear it again,
// since the flag outlives the test.
bool gRaise = false;

// Loaders are registered as plain function pointers and cannot carry data. Making the letter and
// the answer template parameters gives each loader a function of its own.
template <char Name, bool Accept>
TRef<TBitmapStore> LogLoader(TStream* stream, const UnicodeString& name, bool owns,
                             const TLoadCallback& cb)
{
    gOffered.push_back(std::string(1, Name));
    if (gRaise)
        throw EStreamReadError("loader failed");
    // A loader that refuses leaves the stream's reference alone, even with owns set, and so does
    // one that raises. Only the loader that returns a store releases it. Otherwise the stream
    // would be released twice, once here and once by LoadBitmapStore.
    if (!Accept)
        return {};
    auto bmp = CreateDirectSysBitmap(1, 1, R8G8B8);
    TRef<TBitmapStore> store = New<TWrapperBitmapStore>(name, bmp.Get(), true, cb);
    if (owns)
        Free(stream);
    return store;
}

void RegisterTestLoaders()
{
    // The registry belongs to the process and several tests call this function. A second
    // registration would make each letter turn up twice in the log.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The extensions are written in different styles on purpose: with a star, in capitals, with
    // leading blanks, or bare. The registry has to reduce them to one form. 'a' refuses and stands
    // before both 'b' and 'c', so the log shows that trying goes on after a refusal.
    RegisterImageLoader(&LogLoader<'a', false>, {u"*.KOVTST", u"kovtst2"});
    RegisterImageLoader(&LogLoader<'b', true>, {u"  .kovtst"});
    RegisterImageLoader(&LogLoader<'c', true>, {u"kovtst2"});
    RegisterImageLoader(&LogLoader<'p', false>, {u"png"});
}

TEST(ImageLoaders, TrialOrderByExtension)
{
    test::TLeakCheck leaks;
    RegisterTestLoaders();
    struct TCase {
        const char* Why;
        const char16_t* Name;
        std::vector<uint8_t> Bytes;
        std::vector<std::string> Offered;
    };
    // The eight bytes of the PNG signature and two more: enough to be recognised by content, but
    // no picture that could be decoded.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0};
    // For the name without an extension, 'a' refuses and 'b' accepts, so 'c' and 'p' are never
    // reached. The PNG rows have no test loader for bmp, so 'p' can only be offered the stream
    // because of its content.
    const TCase cases[] = {
        {"in registration order, the first store wins", u"x.kovtst", {1, 2, 3}, {"a", "b"}},
        {"extensions ignore case and were normalised", u"/d/x.KovTst2", {1}, {"a", "c"}},
        {"a name without an extension goes to every loader", u"/d/noext", {1}, {"a", "b"}},
        {"PNG data under .bmp goes to the PNG loaders", u"x.bmp", png, {"p"}},
        {"also under .BMP", u"x.BMP", png, {"p"}},
        {"no loader for the extension", u"x.unknown", {1}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        gOffered.clear();
        auto s = StreamOf(c.Bytes);
        LoadBitmapStore(s.Get(), c.Name, false, {});
        EXPECT_EQ(gOffered, c.Offered);
        // Looking at the content to choose a loader must not move the stream.
        EXPECT_EQ(s->GetPosition(), 0);
    }
}

TEST(ImageLoaders, OwnedStreamsAreReleasedInEveryOutcome)
{
    test::TLeakCheck leaks;
    RegisterTestLoaders();
    // Detach leaves one reference, which goes to the loader, and AddRef adds the test's own. A
    // count of 1 afterwards means the loader side released its reference exactly once, and the
    // test can still read the count without touching a dead object.
    auto handOver = [](const std::vector<uint8_t>& bytes) {
        TStream* s = StreamOf(bytes).Detach();
        TRefObject::AddRef(s);  // the test keeps one to look at
        return s;
    };
    {
        TStream* s = handOver({1});
        EXPECT_TRUE(LoadBitmapStore(s, u"x.kovtst", true, {}));
        EXPECT_EQ(s->RefCount(), 1);
        Free(s);
    }
    {
        TStream* s = handOver({1});
        EXPECT_FALSE(LoadBitmapStore(s, u"x.unknown", true, {}));
        EXPECT_EQ(s->RefCount(), 1) << "released once more when nobody took it";
        Free(s);
    }
    {
        TStream* s = handOver({1});
        gRaise = true;
        // 'a' is the first loader for this extension, so it raises before 'b' can accept. The
        // exception has to reach the caller and the owned stream must still be released.
        EXPECT_THROW(LoadBitmapStore(s, u"x.kovtst", true, {}), EStreamReadError);
        gRaise = false;
        EXPECT_EQ(s->RefCount(), 1) << "and when a loader raised";
        Free(s);
    }
    // The opposite case: with owns false the caller's single reference must be left alone.
    auto kept = StreamOf({1});
    EXPECT_FALSE(LoadBitmapStore(kept.Get(), u"x.unknown", false, {}));
    EXPECT_EQ(kept->RefCount(), 1);
}

TEST(ImageLoaders, OpenImagesFromFilesBytesAndStreams)
{
    test::TLeakCheck leaks;
    test::TTempFolder dir;
    {
        // The inner block closes the file, so the bytes are written out before it is loaded.
        std::ofstream f(dir.Path() / "pic.bmp", std::ios::binary);
        const auto bytes = SmallBmp();
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    TRef<TImage> fromFile = LoadImageFromFile(dir / "pic.bmp");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->Params.Width, 2);
    EXPECT_EQ(fromFile->Params.FileName, dir / "pic.bmp");
    EXPECT_EQ(PixelArgb(fromFile->GetBitmap(), 0, 0), 0xFFFF0000u);
    // A file that is not there gives an empty image and not an exception.
    EXPECT_FALSE(LoadImageFromFile(dir / "missing.bmp"));

    const auto gfx = MakeGfx(Header(), RawDeflate(SmallBmp()));
    TByteString bytes;
    bytes.SetBuffer(gfx.data(), int32_t(gfx.size()));
    TRef<TImage> fromBytes = LoadImageFromBytes(bytes, u"cache.qxgfx");
    ASSERT_TRUE(fromBytes);
    // The type of the store shows which reader took the bytes.
    EXPECT_TRUE(dynamic_cast<TGfxBitmapStore*>(fromBytes->Store()));

    // The rotation hook is asked while the store is made.
    int asked = 0;
    TRef<TImage> fromStream;
    {
        // The hook is in place only until the end of this block, so later tests do not see it.
        // Returning nullptr asks for no step after loading.
        const TBackEndScope<TImagingBackEnd> rotation(
            ImagingBackEnd(), {.LoadRotation = [&](TImageParams& p) -> TPostLoadProc {
                ++asked;
                // The hook is called when the size is already known, so it may base its decision
                // on it.
                EXPECT_EQ(p.Width, 2);
                return nullptr;
            }});
        auto s = StreamOf(SmallBmp());
        fromStream = LoadImageFromStreamNoOwn(s.Get(), u"s.dib");
    }
    // The stream and the hook are both gone by now and the image is still held. The count of one
    // shows that the hook was asked once for the whole load.
    ASSERT_TRUE(fromStream);
    EXPECT_EQ(asked, 1);
}

TEST(ImageLoaders, PackedGraphicsComeFirstWhateverTheName)
{
    test::TLeakCheck leaks;
    const auto gfx = MakeGfx(Header(), RawDeflate(SmallBmp()));
    // The content decides here, even against an extension that has a loader of its own, a name
    // with a suffix after a bar, or no extension. The failure message prints the first five
    // characters, so every name in this list needs at least five.
    for (const char16_t* name : {u"a.qxgfx", u"a.bmp", u"a.DIB", u"a.png", u"a.gif|framesatlas",
                                 u"noextension"}) {
        auto s = StreamOf(gfx);
        TRef<TBitmapStore> store = LoadBitmapStore(s.Get(), name, false, {});
        EXPECT_TRUE(dynamic_cast<TGfxBitmapStore*>(store.Get())) << std::string(name, name + 5);
    }
    auto bmp = StreamOf(SmallBmp());
    TRef<TBitmapStore> store = LoadBitmapStore(bmp.Get(), u"a.bmp", false, {});
    ASSERT_TRUE(store);
    EXPECT_FALSE(dynamic_cast<TGfxBitmapStore*>(store.Get())) << "a BMP goes to the BMP loader";
}

TEST(PackedGraphics, LoadsAndDecodesOnFirstUse)
{
    test::TLeakCheck leaks;
    auto s = StreamOf(MakeGfx(Header(), RawDeflate(SmallBmp())));
    TRef<TBitmapStore> store = LoadGfxStore(s.Get(), u"/x/a.qxgfx", false, {});
    ASSERT_TRUE(store);
    EXPECT_EQ(s->GetPosition(), s->GetSize()) << "the payload was copied";
    // The cast needs no check because LoadGfxStore is called directly and makes only this kind of
    // store.
    auto* gfx = static_cast<TGfxBitmapStore*>(store.Get());
    // The file name kept in the header is the original picture's. The name passed to the loader
    // goes to the colour profile instead, as checked below.
    EXPECT_EQ(gfx->Image()->FileName, u"C:\\pics\\a.png");
    EXPECT_EQ(gfx->Image()->OriginalSize, 70);
    EXPECT_EQ(store->Params.Width, 2);
    // The format is 32-bit although the payload is a 24-bit BMP. It is known from the header
    // stage, before anything is decoded.
    EXPECT_EQ(store->Params.PixelFormat, A8R8G8B8);
    ASSERT_TRUE(dynamic_cast<TDumpColorProfile*>(store->ColorProfile.Get()));
    EXPECT_EQ(store->ColorProfile->ProfileName, u"/x/a.qxgfx");
    EXPECT_TRUE(store->ColorProfile->Data.empty());
    TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
    EXPECT_EQ(PixelArgb(l0, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelArgb(l0, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelArgb(l0, 0, 1), 0xFF0000FFu);
    // The same pointer comes back, so the first GetMipBitmap call decoded the payload and later
    // users share that bitmap.
    EXPECT_EQ(gfx->Image()->GetBitmap(), l0) << "decoded once";
    EXPECT_EQ(store->GetMipBitmap(1, nullptr, nullptr)->Width(), 1);
}

TEST(PackedGraphics, TransparentPayloadStaysTransparentOnlyForPng)
{
    test::TLeakCheck leaks;
    // Every pixel of this payload has alpha 0, which could mean a transparent picture or a writer
    // that left the byte unused.
    const auto gfx = MakeGfx(Header(), RawDeflate(SmallBmp(32, 0)));
    struct TCase {
        const char16_t* Name;
        uint32_t Alpha;
    };
    // The extension settles the question, in any case of letters: under .png the zeros are kept,
    // and under the other names the picture becomes opaque with alpha 255.
    for (const TCase& c : {TCase{u"a.png", 0}, TCase{u"a.PnG", 0}, TCase{u"a.qxgfx", 255},
                           TCase{u"a.bmp", 255}, TCase{u"a.dib", 255}}) {
        auto s = StreamOf(gfx);
        TRef<TBitmapStore> store = LoadGfxStore(s.Get(), c.Name, false, {});
        ASSERT_TRUE(store);
        EXPECT_EQ(PixelArgb(store->GetMipBitmap(0, nullptr, nullptr), 1, 1) >> 24, c.Alpha)
            << std::string(c.Name, c.Name + 4);
    }
}

TEST(PackedGraphics, HeaderRules)
{
    test::TLeakCheck leaks;
    using TPairs = std::vector<std::pair<std::string, std::string>>;
    struct TCase {
        const char* Why;
        TPairs Pairs;
        bool Loads;
        int32_t Width;
    };
    // " $2" passes because a leading blank is allowed and a dollar sign introduces hexadecimal.
    // "12a" fails as a whole and is not cut to 12. With "file" in small letters the required
    // "File" is missing. For rows that do not load, the width is unused.
    const TCase cases[] = {
        {"the four keys", Header("2", "2"), true, 2},
        {"another order and extra keys",
         {{"Extra", "1"}, {"OriginalSize", "70"}, {"Height", "2"}, {"File", "f"}, {"Width", "2"}},
         true, 2},
        {"a repeated key: the first value wins",
         {{"Width", "2"}, {"Width", "9"}, {"Height", "2"}, {"File", "f"}, {"OriginalSize", "1"}},
         true, 2},
        {"integer text by the usual rules", Header(" $2", "2"), true, 2},
        {"no OriginalSize", {{"File", "f"}, {"Width", "2"}, {"Height", "2"}}, false, 0},
        {"Width 12a", Header("12a", "2"), false, 0},
        {"no pairs", {}, false, 0},
        {"keys compare with case", {{"file", "f"}, {"Width", "2"}, {"Height", "2"},
                                    {"OriginalSize", "1"}}, false, 0},
        {"negative height", Header("2", "-2"), false, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        std::vector<uint8_t> bytes = {7, 7};  // the file starts inside a larger stream
        const auto gfx = MakeGfx(c.Pairs, RawDeflate(SmallBmp()));
        bytes.insert(bytes.end(), gfx.begin(), gfx.end());
        auto s = StreamOf(bytes);
        // Starting at 2 shows that a failed load goes back to where it began and not to the start
        // of the stream.
        s->SetPosition(2);
        auto image = New<TGfxImage>();
        EXPECT_EQ(image->LoadFromStream(*s, u"n", false), c.Loads);
        if (c.Loads)
            EXPECT_EQ(image->Width, c.Width);
        else
            EXPECT_EQ(s->GetPosition(), 2);
    }
}

TEST(PackedGraphics, TruncatedFilesFailQuietly)
{
    test::TLeakCheck leaks;
    // No payload is added, so all the cuts below fall inside the header.
    const auto full = MakeGfx(Header(), {});
    struct TCase {
        const char* Why;
        size_t Keep;
    };
    // Magic only; one byte of the count; a value cut inside its bytes; a length cut.
    for (const TCase& c : {TCase{"magic only", 4}, TCase{"half a count", 5},
                           TCase{"a value cut short", 14}, TCase{"a length cut", 7}}) {
        SCOPED_TRACE(c.Why);
        auto s =
            StreamOf(std::vector<uint8_t>(full.begin(), full.begin() + ptrdiff_t(c.Keep)));
        auto image = New<TGfxImage>();
        // With the last argument true only the header is read. The failure therefore comes from
        // the cut and not from the absent payload.
        EXPECT_FALSE(image->LoadFromStream(*s, u"n", true));
        EXPECT_EQ(s->GetPosition(), 0);
        s->SetPosition(0);
        EXPECT_FALSE(LoadGfxStore(s.Get(), u"n.qxgfx", false, {}));
    }
    // Not packed graphics at all: passed over with the stream where it was.
    for (auto bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'Q', 'X', 'G'}, SmallBmp()}) {
        // The first two inputs are shorter than the four-byte magic and the third is a BMP. In
        // each case the stream has to stay usable for the next loader.
        auto s = StreamOf(bytes);
        EXPECT_FALSE(LoadGfxStore(s.Get(), u"a.bmp", false, {}));
        EXPECT_EQ(s->GetPosition(), 0);
    }
}

TEST(PackedGraphics, HeaderOnlyReadsTheSize)
{
    test::TLeakCheck leaks;
    auto s = StreamOf(MakeGfx(Header("640", "480"), {}));
    auto image = New<TGfxImage>();
    ASSERT_TRUE(image->LoadFromStream(*s, u"n", true));
    EXPECT_EQ(image->Width, 640);
    EXPECT_EQ(image->Height, 480);
    EXPECT_EQ(image->GetBitmap(), nullptr) << "no payload was read";
}

TEST(PackedGraphics, DamagedPayloadsGiveAGreenPicture)
{
    test::TLeakCheck leaks;
    // One mebibyte of zeros packs into very little, while a 2 x 2 picture needs under a hundred
    // bytes. Unpacking has to stop at what the picture can use.
    std::vector<uint8_t> zeros(1 << 20, 0);
    // A valid BMP in itself, 3 pixels wide with 9 bytes a row. It is wrong only because the header
    // promises a width of 2.
    TBmpBuilder other;
    other.Width = 3;
    other.Height = 2;
    other.Rows = {std::vector<uint8_t>(9, 1), std::vector<uint8_t>(9, 2)};
    struct TCase {
        const char* Why;
        std::vector<uint8_t> Payload;
    };
    const TCase cases[] = {
        {"not deflate data", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"no payload at all", {}},
        {"deflate data of no BMP", RawDeflate({1, 2, 3, 4, 5, 6, 7, 8})},
        {"a BMP of another size than the header's", RawDeflate(other.Build())},
        {"far more data than the picture can need", RawDeflate(zeros)},
        {"a deflate stream cut short", [] {
             // Half the deflate stream leaves the start valid, so the error shows up only while
             // unpacking.
             auto d = RawDeflate(SmallBmp());
             d.resize(d.size() / 2);
             return d;
         }()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = StreamOf(MakeGfx(Header(), c.Payload));
        TRef<TBitmapStore> store = LoadGfxStore(s.Get(), u"a.qxgfx", false, {});
        // The header is sound, so a store is made in every case. The damage is found at the first
        // request for a bitmap, which must still deliver a picture of the header's size, all
        // opaque green.
        ASSERT_TRUE(store);
        TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
        ASSERT_EQ(l0->Width(), 2);
        ASSERT_EQ(l0->Height(), 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(PixelArgb(l0, x, y), 0xFF00FF00u);
    }
}

TEST(PackedGraphics, RefusesHugeHeadersAndReadsItsOwn64BitPayloads)
{
    test::TLeakCheck leaks;
    // 100000 x 100000 is ten thousand million pixels, more than 32 bits can count. The size is
    // refused by an exception while the header is handled, before any bitmap is made, and the
    // stream goes back to its start.
    auto huge = StreamOf(MakeGfx(Header("100000", "100000"), {}));
    EXPECT_THROW(LoadGfxStore(huge.Get(), u"a.qxgfx", false, {}), EBitmapTooLarge);
    EXPECT_EQ(huge->GetPosition(), 0);

    TBmpBuilder b;
    b.Width = 2;
    b.Height = 2;
    b.BitCount = 64;
    // One pixel as four little-endian 16-bit channels, blue first: 0x1000, 0x2000, 0x3000 and
    // alpha 0x4000.
    const std::vector<uint8_t> px = {0, 0x10, 0, 0x20, 0, 0x30, 0, 0x40};
    std::vector<uint8_t> row(px);
    row.insert(row.end(), px.begin(), px.end());
    b.Rows = {row, row};
    auto s = StreamOf(MakeGfx(Header(), RawDeflate(b.Build())));
    TRef<TBitmapStore> store = LoadGfxStore(s.Get(), u"text.qxgfx", false, {});
    TBitmap* l0 = store->GetMipBitmap(0, nullptr, nullptr);
    EXPECT_EQ(l0->PixelFormat(), A16R16G16B16);
    // The upper byte of each channel remains, in the order alpha, red, green, blue. The alpha of
    // 0x40 is kept although the name does not end in .png, since the payload is not wholly
    // transparent.
    EXPECT_EQ(PixelArgb(l0, 1, 1), 0x40302010u);
}

TEST(PackedGraphics, ProgressOfAPartialStreamGoesOnThroughTheDecoding)
{
    test::TLeakCheck leaks;
    // A picture large enough to take a few chunks.
    TBmpBuilder b;
    // 300 pixels of 3 bytes make 900 bytes a row, a multiple of four, so the BMP rows need no
    // padding.
    b.Width = 300;
    b.Height = 200;
    for (int y = 0; y < 200; ++y) {
        std::vector<uint8_t> row(900);
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t(i * 7 + size_t(y) * 13);
        b.Rows.push_back(row);
    }
    auto bytes = MakeGfx(Header("300", "200"), RawDeflate(b.Build()));
    auto file = StreamOf(bytes);
    // The partial stream covers the whole file and carries the progress handler. Both it and the
    // file have to live until the decoding below is over.
    auto part = New<TPartialStream>(*file, 0, int64_t(bytes.size()), false);
    int calls = 0;
    part->SetProgressHandler([&](TPartialStream&) { ++calls; }, 1024);
    TRef<TBitmapStore> store = LoadGfxStore(part.Get(), u"a.qxgfx", false, {});
    ASSERT_TRUE(store);
    // The payload has been copied by now, so calls made merely for reading the stream are already
    // counted. Anything beyond this number has to come from the decoding.
    const int afterLoad = calls;
    store->GetMipBitmap(0, nullptr, nullptr);
    EXPECT_GT(calls, afterLoad) << "the decoding reported through the caller's handler";
}

}  // namespace
}  // namespace kov
