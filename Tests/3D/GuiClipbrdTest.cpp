// The program's clipboard over SDL2 (offscreen driver): text shared with other programs and
// their changes found; images, rich text and HTML kept inside the program.
#include "ClipbrdTestScope.h"
#include "KovTest.h"
#include "SDLClipbrd.h"
#include "SysFastDIB.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxIni.h"
#include "qxIniClipboard.h"
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kov {
namespace {

class TClipChanges : public TEventHandler {
public:
    // Any event counts, whatever its sender or arguments, so the handler should be added for just
    // the one event under test.
    void HandleEvent(TRefObject*, int32_t, void*) override { ++Changes; }
    int Changes = 0;
};

// Counts its openings, so that a test sees which calls open the clipboard.
class TCountingClipbrd : public TSDLClipbrd {
public:
    bool Open() override
    {
        // Open is virtual, so openings the base class makes through it from its own methods are
        // counted too, as are nested ones.
        ++Opens;
        return TSDLClipbrd::Open();
    }
    int Opens = 0;
};

// Pixel (x, y) of any bitmap as A8R8G8B8 (formats without alpha read opaque).
uint32_t ClipPixel(const TBitmap* bmp, int32_t x, int32_t y)
{
    auto one = New<TDirectBitmap>(1, 1, A8R8G8B8);
    // Copying a single pixel leaves the conversion from the source format to CopyRect, so the
    // checks below can compare bitmaps of different formats.
    one->CopyRect(TRect{0, 0, 1, 1}, bmp, TPoint{x, y}, 0);
    uint32_t v;
    std::memcpy(&v, one->Row(0), 4);
    return v;
}

// A 5 x 3 bitmap (odd width: rows need padding) of the format with a colour per pixel.
TRef<TDirectBitmap> ClipPattern(TPixelFormat* format)
{
    auto argb = New<TDirectBitmap>(5, 3, A8R8G8B8);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Pixel (1, 1) becomes 0x66407FCF: alpha 0x66, red 0x40, green 0x7F, blue 0xCF. At (4,
            // 2) the alpha product is 0x132 and the shift drops its top bit, leaving 0x32. Columns
            // 0 and 4 share the red value but differ in blue.
            const uint32_t v = uint32_t(0x40 * (x % 4)) << 16 | uint32_t(0x7F * y) << 8 |
                               uint32_t(0xFF - 0x30 * x) | uint32_t(0x33 * (x + y)) << 24;
            std::memcpy(argb->Row(y) + 4 * x, &v, 4);
        }
    // The pattern is already in this format, so it goes out unconverted with its exact alpha
    // values.
    if (format == A8R8G8B8)
        return argb;
    auto bmp = New<TDirectBitmap>(5, 3, format);
    bmp->CopyFrom(argb.Get());
    return bmp;
}

TRef<TBitmap> ClipImage(TClipbrd* clip)
{
    // Adopt takes over the reference that GetImage hands out instead of adding one, which would
    // leak. An empty result means there is no image.
    return TRef<TBitmap>::Adopt(clip->GetImage());
}

void ExpectSamePixels(const TBitmap* expected, const TBitmap* got)
{
    // These checks come before the loops because the loops read both bitmaps by the expected size.
    // A failing ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_TRUE(got);
    ASSERT_EQ(got->Width(), expected->Width());
    ASSERT_EQ(got->Height(), expected->Height());
    for (int32_t y = 0; y < expected->Height(); ++y)
        for (int32_t x = 0; x < expected->Width(); ++x)
            EXPECT_EQ(ClipPixel(got, x, y), ClipPixel(expected, x, y)) << x << "," << y;
}

// Puts index into the pixel (x, y) of a bottom-up DIB of 1, 4 or 8 bits.
void SetDibIndex(TFastDIB* dib, int32_t x, int32_t y, uint8_t index)
{
    const int32_t bits = dib->BitCount();
    // Rows starts at the bottom line, so in a DIB of height 3 the top line y = 0 is Rows[2].
    uint8_t* row = dib->Rows[size_t(dib->AbsHeight - 1 - y)];
    const int32_t perByte = 8 / bits;
    // The leftmost pixel sits in the highest bits. With 4 bits, x = 2 gives byte 1 and shift 4,
    // and x = 3 gives byte 1 and shift 0; with 8 bits the shift is always 0.
    const int shift = 8 - bits * (x % perByte + 1);
    uint8_t& b = row[x / perByte];
    // Only this pixel's bits are cleared, so its neighbours in the byte survive. The index must be
    // below 1 << bits, or it would spill into them.
    b = uint8_t((b & ~(((1 << bits) - 1) << shift)) | index << shift);
}

TEST(GuiClipbrd, TextReachesOtherProgramsAndTheirChangesAreFound)
{
    // Declared first, the leak check is destroyed last, after every other local has let go of its
    // objects.
    test::TLeakCheck leaks;
    // A fresh one, so that its check timer goes with it at the end.
    auto clip = New<TSDLClipbrd>();
    // The ini functions further down take no clipboard argument; the scope is what makes them work
    // on this one.
    test::TClipbrdScope scope(clip);
    ASSERT_NE(dynamic_cast<TSDLClipbrd*>(scope.Saved()), nullptr)
        << "installed by the platform layer's start-up";
    auto changes = New<TClipChanges>();
    clip->Add(kClipboardChanged, changes.Get());
    // A second object reaches the text only through SDL, as another program would.
    auto other = New<TSDLClipbrd>();

    // The characters take two, three and four bytes in UTF-8, and the last is a surrogate pair in
    // UTF-16, so each length of the conversion is crossed both ways.
    const UnicodeString text = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
    clip->SetText(text);
    EXPECT_EQ(other->GetText(), text);
    // The result is ignored because this call only settles the text just put; the next one must
    // then find nothing.
    clip->CheckChanged();
    EXPECT_FALSE(clip->CheckChanged()) << "nothing new";

    other->SetText(u"copied elsewhere");
    EXPECT_TRUE(clip->CheckChanged());
    EXPECT_EQ(clip->GetText(), u"copied elsewhere");
    // One change is for the clipboard's own text and one for the text from the other object.
    EXPECT_EQ(changes->Changes, 2);

    auto doc = New<TIniFile>();
    doc->WriteString(u"Slide", u"Name", u"x");
    CopyIniToClipboard(doc.Get(), u"KovSlides");
    // The 18 characters are the 9 of the header, 2 for the line end and 7 for the section name in
    // brackets.
    EXPECT_EQ(other->GetText().substr(0, 18), u"KovSlides\r\n[Slide]");
    auto pasted = New<TIniFile>();
    ASSERT_TRUE(PasteIniFromClipboard(pasted.Get(), u"KovSlides"));
    EXPECT_EQ(pasted->ReadString(u"Slide", u"Name", {}), u"x");
    clip->RemoveHandler(changes.Get());
}

TEST(GuiClipbrd, TextPrefixIsFoundAtTheStartOnly)
{
    test::TLeakCheck leaks;
    auto clip = New<TSDLClipbrd>();
    test::TClipbrdScope scope(clip);
    struct Row {
        const char16_t* Clip;
        const char16_t* Prefix;
        bool IgnoreCase;
        bool Found;
        const char* Why;
    };
    // An empty prefix would match the start of any text. The last row, and the image check after
    // the loop, fix the rule that there must be a text before a prefix can be found.
    const Row rows[] = {
        {u";Kov-Slides-V9", u";Kov-Slides-V9", false, true, "the whole text"},
        {u";Kov-Slides-V9\r\n[Slide1]\r\nName=a", u";Kov-Slides-V9", false, true,
         "a header in a longer text"},
        {u";kov-slides-v9\r\nx", u";Kov-Slides-V9", false, false, "exact: case counts"},
        {u";kov-slides-v9\r\nx", u";Kov-Slides-V9", true, true, "ignoring case"},
        {u"\u00C4RGER und mehr", u"\u00E4rger", true, true, "case folding beyond ASCII"},
        {u";Kov", u";Kov-Slides-V9", true, false, "a text shorter than the prefix"},
        {u"x;Kov-Slides-V9", u";Kov-Slides-V9", false, false, "not at the start"},
        {u"", u"", false, false, "no text at all"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        clip->SetText(r.Clip);
        EXPECT_EQ(clip->HasTextPrefix(r.Prefix, r.IgnoreCase), r.Found);
    }
    ASSERT_TRUE(clip->SetImage(ClipPattern(R8G8B8).Get()));
    EXPECT_FALSE(clip->HasTextPrefix(u"", false)) << "an image leaves no text";
    // Every query above, found or not, has to close what it opened; one early return without a
    // Close would leave the depth above 0.
    EXPECT_EQ(clip->OpenDepth(), 0);
}

TEST(GuiClipbrd, OpeningsDecideWhatAPutReplaces)
{
    test::TLeakCheck leaks;
    auto clip = New<TCountingClipbrd>();
    test::TClipbrdScope scope(clip);
    TRef<TDirectBitmap> first = ClipPattern(R8G8B8);
    // Its size alone tells this bitmap from the 5 x 3 one, so its pixels are neither filled nor
    // compared.
    auto second = New<TDirectBitmap>(2, 2, R8G8B8);
    // The arrays carry no terminating zero, so the comparisons below also show that the byte count
    // comes back exactly.
    const uint8_t html[] = {'<', 'b', '>'};
    const uint8_t rtf[] = {'{', '\\', 'r', 't', 'f', '1', '}'};
    std::vector<uint8_t> data;

    // Text, then an image, in one opening: the image empties the clipboard.
    ASSERT_TRUE(clip->Open());
    clip->SetText(u"text first");
    ASSERT_TRUE(clip->SetImage(first.Get()));
    clip->Close();
    EXPECT_EQ(clip->GetText(), u"") << "the image took the text away from other programs too";
    ExpectSamePixels(first.Get(), ClipImage(clip.Get()).Get());

    // Two images in one opening leave the second; other kinds put in it stay beside it, and
    // the nesting counts.
    ASSERT_TRUE(clip->Open());
    ASSERT_TRUE(clip->Open());
    EXPECT_EQ(clip->OpenDepth(), 2);
    ASSERT_TRUE(clip->SetImage(first.Get()));
    // This HTML goes in between the two images. It is still there at the end, so within one
    // opening the second image replaces the first image and not the other kinds.
    ASSERT_TRUE(clip->SetCustomData(kClipHtml, html));
    // The inner Close takes the depth from 2 to 1, so the puts that follow still belong to the
    // outer opening and add to what is there.
    clip->Close();
    ASSERT_TRUE(clip->SetImage(second.Get()));
    ASSERT_TRUE(clip->SetCustomData(kClipRichText, rtf));
    clip->Close();
    clip->Close();  // one too many: nothing happens
    EXPECT_EQ(clip->OpenDepth(), 0);
    TRef<TBitmap> image = ClipImage(clip.Get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 2);
    ASSERT_TRUE(clip->GetCustomData(kClipHtml, data));
    EXPECT_EQ(data, std::vector<uint8_t>(std::begin(html), std::end(html)));
    ASSERT_TRUE(clip->GetCustomData(kClipRichText, data));
    EXPECT_EQ(data, std::vector<uint8_t>(std::begin(rtf), std::end(rtf)));

    // Without an opening every put replaces everything.
    ASSERT_TRUE(clip->SetCustomData(kClipHtml, html));
    // The HTML put had no opening around it, so it emptied the clipboard first and took the image
    // and the rich text of the last opening with it.
    EXPECT_FALSE(ClipImage(clip.Get()));
    EXPECT_FALSE(clip->GetCustomData(kClipRichText, data));
    clip->SetText(u"plain");
    EXPECT_FALSE(clip->GetCustomData(kClipHtml, data));
    EXPECT_EQ(clip->GetText(), u"plain");

    // Kinds other than rich text and HTML answer at once.
    const int opens = clip->Opens;
    // The marker value shows that a refused kind leaves the caller's vector as it was instead of
    // clearing it.
    data = {7};
    EXPECT_FALSE(clip->GetCustomData(2, data));
    EXPECT_EQ(clip->Opens, opens) << "kind 2 does not open the clipboard";
    EXPECT_EQ(data, std::vector<uint8_t>{7});
    // Puts that cannot be done report false: an unsupported kind, and an image that is null.
    EXPECT_FALSE(clip->SetCustomData(2, html));
    EXPECT_FALSE(clip->SetImage(nullptr));
}

TEST(GuiClipbrd, ImagesRoundTripInEveryLayout)
{
    test::TLeakCheck leaks;
    auto clip = New<TSDLClipbrd>();
    test::TClipbrdScope scope(clip);
    // Bitmaps: 24 bits as they are, 32 bits with their alpha, other formats as 32 bits.
    for (TPixelFormat* f : {R8G8B8, A8R8G8B8, A8B8G8R8}) {
        SCOPED_TRACE(f->BitsPerPixel);
        // Formats without alpha read as opaque on both sides of the comparison, so one check
        // serves all three formats.
        TRef<TDirectBitmap> bmp = ClipPattern(f);
        ASSERT_TRUE(clip->SetImage(bmp.Get()));
        ExpectSamePixels(bmp.Get(), ClipImage(clip.Get()).Get());
    }
    // 8-bit grey through a grey palette.
    TRef<TDirectBitmap> grey = ClipPattern(Y8);
    ASSERT_TRUE(clip->SetImage(grey.Get()));
    TRef<TBitmap> greyBack = ClipImage(clip.Get());
    ASSERT_TRUE(greyBack);
    // A grey byte g must come back with g in all three colour channels: 0x50 gives 0xFF505050.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(ClipPixel(greyBack.Get(), x, y), 0xFF000000u | grey->Row(y)[x] * 0x010101u);
    // 16 bits as 5-6-5 bit fields: each channel within one step of 5 (6) bits.
    TRef<TDirectBitmap> b565 = ClipPattern(B5G6R5);
    ASSERT_TRUE(clip->SetImage(b565.Get()));
    TRef<TBitmap> back565 = ClipImage(clip.Get());
    ASSERT_TRUE(back565);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            const uint32_t a = ClipPixel(b565.Get(), x, y), b = ClipPixel(back565.Get(), x, y);
            // One step of a 5-bit channel is 255 / 31, about 8, which sets the tolerance; alpha is
            // left out as the format has none.
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(a >> shift & 0xFF), int(b >> shift & 0xFF), 8) << x << "," << y;
        }

    // DIBs of every depth, palettes read through: 1, 4 and 8 bits (the last index of a
    // 256-entry palette, so all 1024 palette bytes are used), 16- and 32-bit bit fields.
    for (int32_t bits : {1, 4, 8}) {
        SCOPED_TRACE(bits);
        auto dib = New<TFastDIB>();
        dib->SetSize(5, 3, bits);
        const int32_t entries = 1 << bits;
        // Blue and red wrap at 8 bits for the higher entries, but green is 255 - i and so differs
        // for every entry, and a wrong index always shows.
        for (int32_t i = 0; i < entries; ++i)
            dib->Colors[i] = {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3 + 1), 0};
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x)
                SetDibIndex(dib.Get(), x, y, uint8_t((x + 2 * y) * 37 % entries));
        // The formula gives (4 + 2 * 2) * 37 % 256 = 40 for this pixel at 8 bits, so the last
        // entry has to be put there by hand.
        SetDibIndex(dib.Get(), 4, 2, uint8_t(entries - 1));
        ASSERT_TRUE(clip->SetDib(dib.Get()));
        TRef<TBitmap> got = ClipImage(clip.Get());
        ASSERT_TRUE(got);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                // The expected index repeats the formula that filled the DIB, with the same
                // exception for pixel (4, 2); the two must be changed together.
                const int32_t i = x == 4 && y == 2 ? entries - 1 : (x + 2 * y) * 37 % entries;
                const TRGBQuad& q = dib->Colors[i];
                EXPECT_EQ(ClipPixel(got.Get(), x, y),
                          0xFF000000u | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 |
                              q.rgbBlue)
                    << x << "," << y;
            }
    }
    // 16-bit bit fields (red highest) scale each channel to 8 bits; 32-bit ones keep the byte
    // no mask covers as the alpha.
    struct Field16 {
        uint16_t Word;
        uint32_t Argb;
    };
    // The full channels must reach 0xFF. The word 0x8000 is red 16 of 31, and 16 * 255 / 31 rounds
    // to 132, which is 0x84.
    const Field16 words[] = {{0xF800, 0xFFFF0000}, {0x07E0, 0xFF00FF00}, {0x001F, 0xFF0000FF},
                             {0x8000, 0xFF840000}, {0x0000, 0xFF000000}};
    auto d16 = New<TFastDIB>();
    d16->SetSizeEx(nullptr, 5, 1, 16, 5, 6, 5);
    // Without this a DIB set up as plain RGB could pass the test without the mask path ever
    // running.
    ASSERT_EQ(d16->Info.bmiHeader.biCompression, BI_BITFIELDS);
    for (int x = 0; x < 5; ++x) {
        // DIB words are stored low byte first. The DIB is one line high, so Rows[0] is the whole
        // picture and the row order does not matter.
        d16->Rows[0][2 * x] = uint8_t(words[x].Word);
        d16->Rows[0][2 * x + 1] = uint8_t(words[x].Word >> 8);
    }
    ASSERT_TRUE(clip->SetDib(d16.Get()));
    TRef<TBitmap> got16 = ClipImage(clip.Get());
    ASSERT_TRUE(got16);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(ClipPixel(got16.Get(), x, 0), words[x].Argb) << x;
    auto d32 = New<TFastDIB>();
    d32->SetSizeEx(nullptr, 5, 3, 32, 8, 8, 8);
    ASSERT_EQ(d32->Info.bmiHeader.biCompression, BI_BITFIELDS);
    TRef<TDirectBitmap> argb = ClipPattern(A8R8G8B8);
    // The bitmap made here works on the DIB's own pixels, so copying into the temporary fills d32,
    // with the pattern's alpha in the byte no mask covers.
    DibBitmapOf(d32.Get(), false)->CopyRect(TRect{0, 0, 5, 3}, argb.Get(), TPoint{0, 0}, 0);
    ASSERT_TRUE(clip->SetDib(d32.Get()));
    ExpectSamePixels(argb.Get(), ClipImage(clip.Get()).Get());
}

// A DIB block built byte by byte.
struct TBlock {
    std::vector<uint8_t> B;
    // Appends the low 16 bits, low byte first as DIB fields are stored, and drops the rest: 0x0102
    // becomes 02 01. Returning the block lets calls be chained in field order.
    TBlock& U16(uint32_t v)
    {
        B.push_back(uint8_t(v));
        B.push_back(uint8_t(v >> 8));
        return *this;
    }
    // The low word goes first, which keeps the whole value little-endian: a height of -2 becomes
    // FE FF FF FF.
    TBlock& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    TBlock& Bytes(std::initializer_list<uint8_t> v)
    {
        B.insert(B.end(), v);
        return *this;
    }
    // The 40-byte header.
    static TBlock Header(int32_t w, int32_t h, int bits, uint32_t compression,
                         uint32_t sizeImage = 0, uint32_t colorsUsed = 0)
    {
        TBlock b;
        b.U32(40).U32(uint32_t(w)).U32(uint32_t(h)).U16(1).U16(uint32_t(bits));
        b.U32(compression).U32(sizeImage).U32(0).U32(0).U32(colorsUsed).U32(0);
        return b;
    }
    // A palette of n entries, entry i = (blue i, green 0x10 i, red 0xFF - i).
    TBlock& Palette(int n)
    {
        // Each entry is four bytes in the order blue, green, red, unused. Green wraps from entry
        // 16 on, which PaletteArgb repeats with its cast.
        for (int i = 0; i < n; ++i)
            Bytes({uint8_t(i), uint8_t(0x10 * i), uint8_t(0xFF - i), 0});
        return *this;
    }
};

uint32_t PaletteArgb(int i)
{
    // The counterpart of Palette and to be kept in step with it: entry 1 is 0xFFFE1001.
    return 0xFF000000u | uint32_t(0xFF - i) << 16 | uint32_t(uint8_t(0x10 * i)) << 8 | uint32_t(i);
}

TEST(ClipboardDib, RunLengthBlocksMadeByHandDecode)
{
    test::TLeakCheck leaks;
    // RLE8, 4 x 3, bottom row first: a run of 4 x index 1 and the end of the line; a literal
    // of 3 (padded) and the end of the line; a move down one row; the end.
    TBlock rle8 = TBlock::Header(4, 3, 8, BI_RLE8).Palette(256);
    rle8.Bytes({4, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 0, 0, 2, 0, 1, 0, 1});
    TRef<TBitmap> a = ClipboardBlockToBitmap(rle8.B);
    ASSERT_TRUE(a);
    // Lines are listed from the top, while the runs start at the bottom. The last pixel of the
    // middle line and the whole top line are reached by no run and are expected to hold index 0.
    const int want8[3][4] = {{0, 0, 0, 0}, {2, 3, 4, 0}, {1, 1, 1, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ClipPixel(a.Get(), x, y), PaletteArgb(want8[y][x])) << x << "," << y;

    // RLE4, 5 x 2: a run of 5 alternating 1 and 2; a literal of 3 nibbles (2 bytes); the end.
    TBlock rle4 = TBlock::Header(5, 2, 4, BI_RLE4).Palette(16);
    // The run byte 0x12 alternates its nibbles, high one first: 1 2 1 2 1. The literal takes 3, 4
    // and 5 from 0x34 0x50 and ignores the last nibble; its two bytes are already even, so no
    // padding follows.
    rle4.Bytes({5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1});
    TRef<TBitmap> b = ClipboardBlockToBitmap(rle4.B);
    ASSERT_TRUE(b);
    const int want4[2][5] = {{3, 4, 5, 0, 0}, {1, 2, 1, 2, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(ClipPixel(b.Get(), x, y), PaletteArgb(want4[y][x])) << x << "," << y;
}

TEST(ClipboardDib, ShortOrLyingBlocksGiveNothing)
{
    test::TLeakCheck leaks;
    // Two pixels of 3 bytes are padded from 6 to 8 bytes a row, so these 12 bytes end in the
    // middle of the second row.
    const std::vector<uint8_t> rows24(12, 0x80);  // 12 of the 16 bytes 2 x 2 at 24 bits take
    struct Row {
        std::function<std::vector<uint8_t>()> Block;
        bool Good;
        const char* Why;
    };
    // The block is taken by value, so the tail is added to a copy and the finished bytes are
    // handed back.
    auto with = [](TBlock b, std::vector<uint8_t> tail) {
        b.B.insert(b.B.end(), tail.begin(), tail.end());
        return b.B;
    };
    // The controls are blocks close to the refused ones, which shows that the stated fault is what
    // gets a block refused. For example, an 8-bit block with no colour count needs 256 * 4 = 1024
    // palette bytes and gets 1000, while the control that declares 2 colours needs just 8,
    // followed by two rows of 4 bytes.
    const Row rows[] = {
        {[&] { return with(TBlock::Header(2, 2, 24, BI_RGB), std::vector<uint8_t>(16)); }, true,
         "control: a whole 2 x 2 picture"},
        {[&] { return with(TBlock::Header(2, -2, 24, BI_RGB), std::vector<uint8_t>(16)); }, true,
         "control: top-down"},
        {[&] { return std::vector<uint8_t>(39); }, false, "shorter than a header"},
        {[&] { return with(TBlock::Header(2, 2, 24, BI_RGB), rows24); }, false,
         "rows cut short"},
        {[&] { return with(TBlock::Header(2, 2, 24, BI_RGB, 8), std::vector<uint8_t>(16)); },
         false, "an image size below the rows'"},
        {[&] {
             auto b = with(TBlock::Header(2, 2, 24, BI_RGB), std::vector<uint8_t>(16));
             // Byte 0 is the low byte of the header size, so the header now claims 200 bytes in a
             // block of 40 + 16 = 56.
             b[0] = 200;
             return b;
         },
         false, "a header size beyond the block"},
        {[&] { return with(TBlock::Header(2, 2, 8, BI_RGB), std::vector<uint8_t>(1000)); },
         false, "a palette beyond the block"},
        {[&] { return with(TBlock::Header(2, 2, 8, BI_RGB, 0, 2).Palette(2), {0, 1, 0, 0, 1, 0, 0, 0}); },
         true, "control: a palette of the colours used"},
        {[&] { return with(TBlock::Header(2, 2, 16, BI_BITFIELDS), {0xFF, 0}); }, false,
         "masks beyond the block"},
        {[&] { return with(TBlock::Header(0, 2, 24, BI_RGB), std::vector<uint8_t>(16)); }, false,
         "no width"},
        {[&] { return with(TBlock::Header(2, 0, 24, BI_RGB), std::vector<uint8_t>(16)); }, false,
         "no height"},
        {[&] { return with(TBlock::Header(2, 2, 7, BI_RGB), std::vector<uint8_t>(16)); }, false,
         "no such bit count"},
        {[&] { return with(TBlock::Header(2, 2, 24, BI_RLE8), std::vector<uint8_t>(16)); },
         false, "runs of 24-bit pixels"},
        {[&] { return with(TBlock::Header(2, 2, 24, 4), std::vector<uint8_t>(16)); }, false,
         "an embedded JPEG"},
        {[&] { return with(TBlock::Header(30000, 30000, 32, BI_RGB), std::vector<uint8_t>(64)); },
         false, "beyond the bitmap limits"},
        {[&] { return with(TBlock::Header(4000, 4000, 8, BI_RLE8).Palette(256), {255, 1, 0, 1}); },
         false, "a few runs claiming a large picture"},
        {[&] { return with(TBlock::Header(4, 2, 8, BI_RLE8).Palette(256), {4, 1, 0, 0}); },
         false, "runs without an end"},
        {[&] { return with(TBlock::Header(4, 2, 8, BI_RLE8).Palette(256), {0, 5, 1, 2}); },
         false, "a literal beyond the block"},
        {[&] { return with(TBlock::Header(4, 2, 8, BI_RLE8).Palette(256), {0, 2, 9}); }, false,
         "a move cut short"},
        {[&] {
             // An image size of 2 covers the run 4, 1 but not the end mark 0, 1 after it, although
             // the block does contain it.
             return with(TBlock::Header(4, 2, 8, BI_RLE8, 2).Palette(256), {4, 1, 0, 1});
         },
         false, "an image size that cuts the runs short"},
        {[&] { return with(TBlock::Header(4, 2, 8, BI_RLE8).Palette(256), {255, 1, 0, 2, 200, 200, 9, 1, 0, 1}); },
         true, "runs past the picture are dropped, not written"},
        {[&] { return with(TBlock::Header(4, -2, 8, BI_RLE8).Palette(256), {4, 1, 0, 1}); },
         false, "top-down runs"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        const std::vector<uint8_t> block = r.Block();
        // Only whether a bitmap comes back is compared here; the pixels of run-length blocks are
        // checked in the test above.
        EXPECT_EQ(bool(ClipboardBlockToBitmap(block)), r.Good);
    }
}

TEST(GuiClipbrd, AForeignChangeDropsTheImageAndIsToldOnce)
{
    test::TLeakCheck leaks;
    auto clip = New<TSDLClipbrd>();
    test::TClipbrdScope scope(clip);
    auto changes = New<TClipChanges>();
    clip->Add(kClipboardChanged, changes.Get());
    auto other = New<TSDLClipbrd>();
    const uint8_t html[] = {'<', 'p', '>'};

    // The opening is needed to hold both kinds at once; outside one, the HTML put would remove the
    // image.
    ASSERT_TRUE(clip->Open());
    ASSERT_TRUE(clip->SetImage(ClipPattern(A8R8G8B8).Get()));
    ASSERT_TRUE(clip->SetCustomData(kClipHtml, html));
    clip->Close();
    // Settles the clipboard's own puts, so that the counter can start from zero and count only
    // what the other object causes.
    clip->CheckChanged();
    changes->Changes = 0;
    EXPECT_FALSE(clip->CheckChanged()) << "its own puts are no foreign change";
    EXPECT_TRUE(ClipImage(clip.Get()));

    other->SetText(u"from elsewhere");
    EXPECT_TRUE(clip->CheckChanged());
    EXPECT_FALSE(clip->CheckChanged());
    // The second check found nothing and told nobody, so one foreign text makes one event however
    // often it is checked.
    EXPECT_EQ(changes->Changes, 1);
    // Image and HTML live only inside this object, so they have to be dropped once another
    // program's text has taken the clipboard, or a paste would bring back stale content.
    EXPECT_FALSE(ClipImage(clip.Get()));
    std::vector<uint8_t> data;
    EXPECT_FALSE(clip->GetCustomData(kClipHtml, data));
    EXPECT_EQ(clip->GetText(), u"from elsewhere");
    clip->RemoveHandler(changes.Get());
}

}  // namespace
}  // namespace kov
