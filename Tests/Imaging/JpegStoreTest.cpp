/*
 * Writes JPEG files in memory with WriteJpeg, loads them through LoadImageFromStream or
 * LoadJpegStore, and compares the decoded mip levels with the pixels that went in. Loading reads
 * only the header and keeps the file's bytes; pixels are decoded when a level is asked for, so
 * damage in the scan shows at JpegLevel or GetBitmap and not at load. Some tests therefore alter
 * the bytes after writing, and set callbacks or flags between loading and the first level. Source
 * pixels are in R, G, B order, while the bitmaps hold B, G, R.
 */
#include "ImagingSeam.h"
#include "JpegTestWriter.h"
#include "KovTest.h"
#include "SysBitmap.h"
#include "SysJpegLoader.h"
#include "SysPixelFormat.h"
#include "qxColorProfile.h"
#include "qxImage.h"
#include "qxStream.h"
#include <cstring>
#include <utility>
#include <set>

namespace kov {
namespace {

using test::JpegBytes;
using test::TJpegSpec;

TRef<TMemoryStream> JpegStream(const JpegBytes& bytes)
{
    auto s = New<TMemoryStream>();
    if (!bytes.empty())
        s->Write(bytes, int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

// The stream goes out of scope here although no level has been decoded yet; later decoding works
// from the bytes the loader holds in Data->Bytes.
TRef<TImage> JpegImage(const JpegBytes& bytes)
{
    auto s = JpegStream(bytes);
    return LoadImageFromStream(s.Get(), u"photo.jpg", false);
}

// The component count goes both into the spec and into the ramp, because WriteJpeg takes its row
// stride from the spec and reads Pixels by it.
TJpegSpec JpegRamp(int w, int h, int components = 3)
{
    TJpegSpec s;
    s.Width = w;
    s.Height = h;
    s.Components = components;
    s.Pixels = test::JpegRampPixels(w, h, components);
    return s;
}

// Asking for a level is what triggers its decoding. The pointer is not the caller's to release,
// and the tests keep the image alive for as long as they use it.
TSysBitmap* JpegLevel(const TImage& img, int level)
{
    auto* b = dynamic_cast<TSysBitmap*>(img.Store()->GetMipBitmap(level, nullptr, nullptr));
    EXPECT_TRUE(b);
    return b;
}

TEST(JpegStore, DecodesTheFirstLevelsAtReducedScale)
{
    struct Case {
        int W, H;
        bool Progressive;
        const char* Why;
    };
    const Case cases[] = {
        {400, 300, false, "even sizes"},
        {401, 301, true, "odd sizes round up, progressive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TJpegSpec s = JpegRamp(c.W, c.H);
        s.Progressive = c.Progressive;
        auto img = JpegImage(test::WriteJpeg(s));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Params.PixelFormat, R8G8B8);
        auto* store = dynamic_cast<TJpegBitmapStore*>(img->Store());
        ASSERT_TRUE(store);
        EXPECT_EQ(store->Loader()->Data->IsProgressive, c.Progressive);
        // Expected sizes are halved rounding up at each level: 401 x 301 gives 201 x 151, 101 x
        // 76, 51 x 38 and 26 x 19.
        int w = c.W, h = c.H;
        // The library's classic reduced scales end at 1/8, which is level 3, so level 4 also
        // covers the step beyond them.
        for (int level = 0; level <= 4; ++level) {
            SCOPED_TRACE(level);
            TSysBitmap* b = JpegLevel(*img, level);
            EXPECT_EQ(b->Width(), w);
            EXPECT_EQ(b->Height(), h);
            EXPECT_EQ(b->PixelFormat(), R8G8B8);
            // The middle pixel is close to the ramp at its place (blue, green, red bytes).
            const int x = w / 2, y = h / 2;
            const uint8_t* p = b->ScanLine(y) + 3 * x;
            // Maps the pixel back to level 0 and keeps it inside the picture. At level 4 of the
            // 401-pixel width, w is 26, x is 13 and the source column is 208.
            const int sx = std::min(x << level, c.W - 1), sy = std::min(y << level, c.H - 1);
            const uint8_t* want = &s.Pixels[(size_t(sy) * c.W + sx) * 3];
            // The margin has to cover reduction as well as compression: a level 4 pixel stands for
            // 16 rows, whose centre lies 7.5 rows below the row compared, about 6 steps of the
            // vertical ramp at 301 rows.
            EXPECT_NEAR(p[2], want[0], 8);
            EXPECT_NEAR(p[1], want[1], 8);
            EXPECT_NEAR(p[0], want[2], 8);
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
    }
}

// The loader keeps the file from the stream's position to its end, read in pieces: a file
// of a few bytes, and one (padded after its end marker) that takes several pieces.
TEST(JpegStore, KeepsTheWholeFileFromTheStreamPosition)
{
    const JpegBytes photo = test::WriteJpeg(JpegRamp(64, 48));
    for (const size_t padding : {size_t(0), size_t(200000)}) {
        SCOPED_TRACE(padding);
        JpegBytes file(photo);
        // These bytes follow the end marker, so they do not affect the picture, but they belong to
        // the stream and must be kept.
        for (size_t i = 0; i < padding; ++i)
            file.push_back(uint8_t(i * 7));
        auto s = New<TMemoryStream>();
        const std::vector<uint8_t> lead = {'l', 'e', 'a', 'd'};
        s->Write(lead, 4);
        s->Write(file, int32_t(file.size()));
        // Loading starts behind the four lead bytes, so a loader that went back to 0 would keep
        // them and fail the comparison below.
        s->SetPosition(4);
        auto img = LoadImageFromStream(s.Get(), u"photo.jpg", false);
        ASSERT_TRUE(img);
        auto* store = dynamic_cast<TJpegBitmapStore*>(img->Store());
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->Loader()->Data->Bytes == file);
        EXPECT_EQ(JpegLevel(*img, 0)->Width(), 64);
    }
}

TEST(JpegStore, GreyFilesKeepEveryGreyLevel)
{
    // 256 flat 8 x 8 blocks, one per grey level: each decodes to its level.
    TJpegSpec s;
    s.Width = 128;
    s.Height = 128;
    s.Components = 1;
    s.Quality = 100;
    // Block row times 16 plus block column gives the level: the pixel at x 20, y 9 lies in row 1,
    // column 2 and gets 18. A flat block has no detail to lose, so quality 100 brings it back to
    // within 1.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            s.Pixels.push_back(uint8_t((y / 8) * 16 + x / 8));
    auto img = JpegImage(test::WriteJpeg(s));
    ASSERT_TRUE(img);
    TSysBitmap* b = JpegLevel(*img, 0);
    std::set<int> levels;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const uint8_t* p = b->ScanLine(y) + 3 * x;
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            ASSERT_NEAR(p[0], (y / 8) * 16 + x / 8, 1);
            levels.insert(p[0]);
        }
    // Since a level may be off by 1, neighbours can fall together, which is why a few fewer than
    // 256 are accepted.
    EXPECT_GT(levels.size(), 250u);  // no palette of 236 dithered levels
}

TEST(JpegStore, CmykFilesBecomeTheirColours)
{
    // Cyan, magenta, yellow, half black, white: as ink amounts.
    const uint8_t inks[5][4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 128}, {0, 0, 0, 0}};
    // Each channel is what the inks leave of white: (255 - ink) * (255 - black) / 255. Black 128
    // with no other ink leaves 127 in all three.
    const int rgb[5][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {127, 127, 127}, {255, 255, 255}};
    // Both ways of storing ink must give the same colours; the Adobe marker in the file is what
    // tells them apart.
    for (bool adobe : {true, false}) {
        SCOPED_TRACE(adobe ? "Adobe: inverted" : "plain ink amounts");
        TJpegSpec s;
        s.Width = 40;
        s.Height = 8;
        s.Components = 4;
        s.AdobeMarker = adobe;
        s.Quality = 100;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 40; ++x)
                for (int c = 0; c < 4; ++c) {
                    const uint8_t ink = inks[x / 8][c];
                    // With the Adobe marker the samples are stored inverted, so full ink is
                    // written as 0 and no ink as 255.
                    s.Pixels.push_back(adobe ? uint8_t(255 - ink) : ink);
                }
        auto img = JpegImage(test::WriteJpeg(s));
        ASSERT_TRUE(img);
        // The file has no profile, and turning CMYK into RGB must not attach one.
        EXPECT_FALSE(img->Store()->ColorProfile);
        for (int level = 0; level < 2; ++level) {
            TSysBitmap* b = JpegLevel(*img, level);
            for (int i = 0; i < 5; ++i) {
                SCOPED_TRACE(i);
                // Samples the middle of each 8-pixel patch, away from the edges where neighbouring
                // colours mix. Patch 2 is read at x 20 on level 0 and at x 10 on level 1.
                const uint8_t* p = b->ScanLine(b->Height() / 2) + 3 * ((8 * i + 4) >> level);
                EXPECT_NEAR(p[2], rgb[i][0], 6);
                EXPECT_NEAR(p[1], rgb[i][1], 6);
                EXPECT_NEAR(p[0], rgb[i][2], 6);
            }
        }
    }
}

// Builds the payload of one ICC segment: 12 bytes of signature including its zero, the piece's
// number counted from 1, the total count, then the profile bytes from "from" up to but not
// including "to".
JpegBytes IccPiece(const std::vector<uint8_t>& profile, size_t from, size_t to, int seq, int count)
{
    JpegBytes p = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, uint8_t(seq),
                   uint8_t(count)};
    p.insert(p.end(), profile.begin() + long(from), profile.begin() + long(to));
    return p;
}

TEST(JpegStore, ProfilesComeFromTheIccSegmentsInSequence)
{
    const std::vector<uint8_t>& adobe = AdobeRGBProfile->Data;
    const size_t half = adobe.size() / 2;
    // At 16 bytes this is longer than the 14-byte ICC header, so it has to be passed over for its
    // signature and not for its length.
    const JpegBytes mpf = {'M', 'P', 'F', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    struct Case {
        std::vector<std::pair<int, JpegBytes>> Markers;
        bool Found;
        const char* Why;
    };
    // A profile is taken only when the pieces are complete: the numbers put them in order whatever
    // their place in the file, and a missing, repeated or miscounted piece means no profile at
    // all. The picture itself loads in every case.
    const std::vector<Case> cases = {
        {{{JPEG_APP0 + 2, mpf}, {JPEG_APP0 + 2, IccPiece(adobe, 0, adobe.size(), 1, 1)}}, true,
         "one piece, after a segment of another kind"},
        {{{JPEG_APP0 + 2, IccPiece(adobe, half, adobe.size(), 2, 2)},
          {JPEG_APP0 + 2, IccPiece(adobe, 0, half, 1, 2)}},
         true, "two pieces in reverse file order"},
        {{{JPEG_APP0 + 2, IccPiece(adobe, 0, half, 1, 2)}}, false, "a piece missing"},
        {{{JPEG_APP0 + 2, IccPiece(adobe, 0, half, 1, 2)},
          {JPEG_APP0 + 2, IccPiece(adobe, half, adobe.size(), 2, 3)}},
         false, "the counts disagree"},
        {{{JPEG_APP0 + 2, IccPiece(adobe, 0, half, 1, 2)},
          {JPEG_APP0 + 2, IccPiece(adobe, 0, half, 1, 2)}},
         false, "a piece twice"},
        {{{JPEG_APP0 + 2, JpegBytes{'I', 'C', 'C'}}}, false, "too short"},
        {{}, false, "no APP2 at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TJpegSpec s = JpegRamp(16, 16);
        s.Markers = c.Markers;
        const JpegBytes file = test::WriteJpeg(s);
        auto img = JpegImage(file);
        ASSERT_TRUE(img);
        TColorProfile* p = img->Store()->ColorProfile.Get();
        EXPECT_EQ(p != nullptr, c.Found);
        if (p) {
            EXPECT_EQ(p->Data, adobe);
        }
    }
    TJpegSpec s = JpegRamp(16, 16);
    s.Markers = {{JPEG_APP0 + 2, IccPiece(SRGBProfile->Data, 0, SRGBProfile->Data.size(), 1, 1)}};
    // Compares pointers, not contents: an embedded copy of the sRGB profile has to lead to the
    // shared SRGBProfile object.
    EXPECT_EQ(JpegImage(test::WriteJpeg(s))->Store()->ColorProfile.Get(), SRGBProfile);
}

TEST(JpegStore, RefusedAndDamagedFiles)
{
    test::TLeakCheck leaks;
    struct Case {
        JpegBytes File;
        const char* Why;
    };
    // These files are refused with a null result and no exception. The last one has a well-formed
    // frame header whose height and width are both 0.
    const std::vector<Case> cases = {
        {{0xFF, 0xD8}, "SOI and nothing else: no header"},
        {{0x89, 'P', 'N', 'G'}, "no JPEG"},
        {{0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0, 0xFF, 0xDA, 0, 8, 1, 1, 0,
          0, 0x3F, 0},
         "size 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        // Two bytes in front make the starting position 2, so a refusal that rewound the stream to
        // 0 would be noticed.
        JpegBytes padded = {7, 7};
        padded.insert(padded.end(), c.File.begin(), c.File.end());
        auto s = JpegStream(padded);
        s->SetPosition(2);
        EXPECT_FALSE(LoadJpegStore(s.Get(), u"a.jpg", false, {}));
        EXPECT_EQ(s->GetPosition(), 2);
    }
    // A frame header beyond the bitmap limits is said so before anything is decoded.
    const JpegBytes huge = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0xF0, 0x00, 0xF0, 0x00, 1, 1, 0x11,
                            0, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0};
    // Height and width are F0 00 each, 61440 pixels. Unlike the refusals above this one throws,
    // and the stream still has to be back where it started.
    auto hs = JpegStream(huge);
    EXPECT_THROW(LoadJpegStore(hs.Get(), u"a.jpg", false, {}), EBitmapTooLarge);
    EXPECT_EQ(hs->GetPosition(), 0);

    // Quantisation tables removed: the header reads, decoding fails with a catchable error.
    JpegBytes file = test::WriteJpeg(JpegRamp(32, 32));
    // Steps from marker to marker, starting behind SOI. The length counts its own two bytes but
    // not the marker, so a segment takes 2 + len bytes.
    for (size_t i = 2; i + 4 < file.size();) {
        const size_t len = size_t(file[i + 2]) << 8 | file[i + 3];
        if (file[i + 1] == 0xDB) {
            // After the erase the next segment has moved down to i, so the loop goes on without
            // advancing; advancing would skip it, and a second table right behind the first would
            // survive.
            file.erase(file.begin() + long(i), file.begin() + long(i + 2 + len));
            continue;
        }
        // The entropy-coded data after the scan header has no length fields, so stepping has to
        // end here.
        if (file[i + 1] == 0xDA)
            break;
        i += 2 + len;
    }
    auto img = JpegImage(file);
    ASSERT_TRUE(img);
    KOV_EXPECT_THROW_MSG(img->GetBitmap(), EJpegError, "JPEG error #");
}

// Where the entropy-coded data of a baseline file's scan starts.
size_t JpegScanStart(const JpegBytes& file)
{
    for (size_t i = 2; i + 4 < file.size();) {
        const size_t len = size_t(file[i + 2]) << 8 | file[i + 3];
        // Skips the scan header itself, marker and length included, to reach the first coded byte.
        if (file[i + 1] == 0xDA)
            return i + 2 + len;
        i += 2 + len;
    }
    // Position 0 holds SOI and can never be a scan start, so 0 stands for no scan found; callers
    // assert on it before using the result.
    return 0;
}

// A stray marker (FF 34) part way through the scan, as a damaged copy carries it: the library
// reads no further and fails on the marker. The rows before it are the picture's at every
// level; the file is named once, whatever the number of levels asked for.
TEST(JpegStore, AScanCutByAStrayMarkerShowsTheRowsBeforeIt)
{
    const JpegBytes good = test::WriteJpeg(JpegRamp(64, 64));
    JpegBytes bad = good;
    const size_t scan = JpegScanStart(good);
    ASSERT_GT(scan, 0u);
    // The middle of the coded data, with the 2 bytes of the end marker left out. A scan starting
    // at 600 in a file of 2602 bytes gives 600 + 2000 / 2 = 1600.
    const size_t at = scan + (good.size() - 2 - scan) / 2;
    bad[at] = 0xFF;
    bad[at + 1] = 0x34;
    auto goodImage = JpegImage(good);
    auto s = JpegStream(bad);
    TRef<TImage> badImage = LoadImageFromStream(s.Get(), u"/photos/stray-marker.jpg", false);
    ASSERT_TRUE(badImage);
    // Capturing has to begin before the first level is asked for, because the damage is reported
    // while decoding.
    testing::internal::CaptureStderr();
    std::vector<TSysBitmap*> levels;
    for (int level = 0; level <= 4; ++level)
        ASSERT_NO_THROW(levels.push_back(JpegLevel(*badImage, level))) << level;
    const std::string said = testing::internal::GetCapturedStderr();
    auto* store = dynamic_cast<TJpegBitmapStore*>(badImage->Store());
    ASSERT_TRUE(store);
    EXPECT_NE(store->Loader()->Damage.find("JPEG error #"), std::string::npos);
    const size_t named = said.find("/photos/stray-marker.jpg");
    ASSERT_NE(named, std::string::npos) << said;
    // Searching on from one character past the first hit finds any second mention, so five levels
    // must give a single report.
    EXPECT_EQ(said.find("/photos/stray-marker.jpg", named + 1), std::string::npos) << said;
    EXPECT_NE(said.find("shown as far as it decodes"), std::string::npos) << said;
    // Level 0: the first block rows as the undamaged file decodes them.
    TSysBitmap* whole = JpegLevel(*goodImage, 0);
    TSysBitmap* cut = levels[0];
    ASSERT_EQ(cut->Width(), 64);
    ASSERT_EQ(cut->Height(), 64);
    // The bytes before the cut are the same in both files, so these rows must match exactly and
    // not just closely.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(std::memcmp(cut->ScanLine(y), whole->ScanLine(y), 64 * 3), 0) << "row " << y;
}

// A plate of one colour in place of a damaged picture, as the file accessor's stand-in is.
TRef<TBitmap> GreenStandIn(TBitmapStore* store, const UnicodeString&)
{
    // The plate has the full size of the picture; smaller levels are expected to be made from it.
    TRef<TSysBitmap> plate = CreateSysBitmap(store->Params.Width, store->Params.Height, R8G8B8);
    plate->FillRect(TRect{0, 0, store->Params.Width, store->Params.Height},
                    RGBAToColor32(0, 255, 0, 255));
    return plate;
}

// A file cut short in its scan decodes with grey in place of the missing rows: the library
// only warns, yet the picture is damaged like one with a stray marker. A store that stands in
// for damaged pictures (a slide's) shows its stand-in for both; a whole file stays the picture.
TEST(JpegStore, AFileCutShortIsDamagedAndStandsInWhereAsked)
{
    const JpegBytes good = test::WriteJpeg(JpegRamp(64, 64));
    const size_t scan = JpegScanStart(good);
    ASSERT_GT(scan, 0u);
    // Keeps a third of the coded data and drops the rest together with the end marker.
    JpegBytes cut(good.begin(), good.begin() + long(scan + (good.size() - scan) / 3));
    JpegBytes stray = good;
    const size_t at = scan + (good.size() - 2 - scan) / 2;
    stray[at] = 0xFF;
    stray[at + 1] = 0x34;
    const struct {
        const char* Why;
        JpegBytes File;
        const char* Damage;  // empty: none
    } cases[] = {
        {"whole", good, ""},
        {"cut short", cut, "Premature end of JPEG file"},
        {"stray marker", stray, "JPEG error #"},
    };
    const TSeamScope<TImagingSeam> seam(ImagingSeam(), {.DamagedLevel = &GreenStandIn});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // As any reader of pictures gets it: the rows that decoded, the damage said.
        testing::internal::CaptureStderr();
        auto plain = JpegImage(c.File);
        ASSERT_TRUE(plain);
        TSysBitmap* rows = JpegLevel(*plain, 0);
        // Ends the capture; the text is dropped because this test reads the damage from the
        // loader.
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(rows->Width(), 64);
        const std::string& damage =
            dynamic_cast<TJpegBitmapStore*>(plain->Store())->Loader()->Damage;
        if (*c.Damage)
            EXPECT_NE(damage.find(c.Damage), std::string::npos) << damage;
        else
            EXPECT_EQ(damage, "");
        // The ramp's green is 0 along the top row, while the plate's is 255.
        EXPECT_NE(rows->ScanLine(0)[1], 255) << "the first row is the picture's";
        // As a slide gets it.
        auto s = JpegStream(c.File);
        TRef<TImage> slide = LoadImageFromStream(s.Get(), u"/photos/slide.jpg", false);
        ASSERT_TRUE(slide);
        dynamic_cast<TSysBitmapStore*>(slide->Store())->StandInWhenDamaged = true;
        TSysBitmap* shown = JpegLevel(*slide, 0);
        TSysBitmap* small = JpegLevel(*slide, 2);
        ASSERT_EQ(shown->Width(), 64);
        ASSERT_EQ(small->Width(), 16);
        // Full green with no blue in the first pixel marks the plate; the undamaged ramp has
        // hardly any green there.
        const bool standIn = shown->ScanLine(0)[1] == 255 && shown->ScanLine(0)[0] == 0;
        EXPECT_EQ(standIn, *c.Damage != 0);
        // Level 2 is 16 rows high, so row 8 corresponds to source row 32, where the ramp's green
        // is about 129 and cannot pass for the plate's 255.
        EXPECT_EQ(small->ScanLine(8)[1] == 255 && small->ScanLine(8)[0] == 0, standIn)
            << "smaller levels come from the stand-in too";
    }
}

TEST(JpegStore, ProgressEndsAtOne)
{
    auto img = JpegImage(test::WriteJpeg(JpegRamp(64, 48)));
    std::vector<float> seen;
    // Returning true lets the work go on. The callback is in place before GetBitmap, which does
    // the decoding it reports on.
    img->Store()->OnProgress = [&](float p) {
        seen.push_back(p);
        return true;
    };
    img->GetBitmap();
    ASSERT_FALSE(seen.empty());
    // Only the two ends are fixed: the first report is 0 and the last is 1, with the number of
    // steps between them left open.
    EXPECT_FLOAT_EQ(seen.front(), 0.0f);
    EXPECT_FLOAT_EQ(seen.back(), 1.0f);
}

}  // namespace
}  // namespace kov
