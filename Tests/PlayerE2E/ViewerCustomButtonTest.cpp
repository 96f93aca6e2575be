// KovViewerX draws a custom button ("CustomBtn:" preset text as the button's theme): the
// frame's button is the preset's None image as the button producer scales it onto the slide.
#include "../Player/PlayerTestUtil.h"
#include "E2ETestUtil.h"
#include "SysBitmap.h"
#include "qxBitmap.h"
#include "qxButtonGenerator.h"
#include "qxImage.h"
#include "qxUTF8.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace kov {
namespace {

// A blue button with rounded corners, a quarter of the slide high, on a green slide.
const std::string kPreset =
    "{None:{FillColor:{FillType:1,Color1:\"FFFF0000\",Color2:\"FF800000\"},"
    "Border:{Radius:0.4,Width:0.1,Color:\"FFFFFFFF\"}},Hot:{},Pressed:{}}";
constexpr int kGreen[3] = {0, 128, 0};

std::string ButtonShow()
{
    const char* nl = "\r\n";
    std::string t = std::string("[Main]") + nl + "minorversion=34" + nl + "opt_scr_width=320" +
                    nl + "opt_scr_height=180" + nl + "object TheEffect:AnEffect" + nl +
                    "  time=1000" + nl + "end" + nl + "[Times]" + nl + "opt_slidescount=1" +
                    nl + "opt_synchpos1=2000" + nl + "[Slide1]" + nl + "bstyle=1" + nl +
                    "bcolor=32768" + nl + "object TheEffect:AnEffect" + nl + "  ref=quick" + nl +
                    "end" + nl + "object Container:Root" + nl + " object B:Button" + nl +
                    "  Theme=CustomBtn:" + kPreset + nl + "  ShadowEnable=0" + nl +
                    "  object KeyPoint:KeyPoint" + nl + "   Time=0" + nl + "   grps=4" + nl +
                    "   ScaleX=25" + nl + "   ScaleY=25" + nl + "  end" + nl + " end" + nl +
                    "end" + nl;
    return t;
}

// Pixel (x, y) of the image as B, G, R, A bytes.
const uint8_t* ImagePixel(TImage* image, int x, int y)
{
    if (auto* d = dynamic_cast<TDirectBitmap*>(image->GetBitmap()))
        return d->Row(y) + size_t(x) * 4;
    return reinterpret_cast<const uint8_t*>(
        dynamic_cast<TSysBitmap*>(image->GetBitmap())->Row32(y) + x);
}

TEST(ViewerCustomButton, TheFrameShowsThePresetsNoneImage)
{
    test::TTempFolder dir;
    const std::filesystem::path show = dir.Path() / "button.kov";
    std::ofstream(show, std::ios::binary) << ButtonShow();
    const std::filesystem::path out = dir.Path() / "out";
    std::string err;
    ASSERT_EQ(test::RunProgram(test::PlayerEnv() + "'" KOV_VIEWER_EXE "' -filename '" +
                                   show.string() + "' --headless --out '" + out.string() + "'",
                               err),
              0)
        << err;
    const test::TBmpPicture frame =
        test::ReadBmp(test::ReadTextFile((out / "frame_00020.bmp").u16string()));
    ASSERT_FALSE(frame.Empty());
    // The button: what is not the slide's green.
    int left = frame.W, top = frame.H, right = -1, bottom = -1;
    for (int y = 0; y < frame.H; ++y)
        for (int x = 0; x < frame.W; ++x) {
            const std::vector<int> p = frame.At(x, y);
            if (std::abs(p[0] - kGreen[0]) + std::abs(p[1] - kGreen[1]) +
                    std::abs(p[2] - kGreen[2]) > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GT(right - left, 60) << "no button on the frame";
    const int w = right - left + 1, h = bottom - top + 1;
    EXPECT_NEAR(double(w) / h, 1200.0 / 400, 0.15);
    // The None image over the green, averaged down to the button's box.
    auto g = New<TButtonGenerator>();
    g->LoadFromText(UTF8ToUnicode(kPreset));
    TRef<TImage> none = g->RenderState(0);
    ASSERT_TRUE(none);
    std::vector<std::array<int, 3>> want(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int x0 = x * 1200 / w, x1 = (x + 1) * 1200 / w;
            const int y0 = y * 400 / h, y1 = (y + 1) * 400 / h;
            double sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* p = ImagePixel(none.Get(), sx, sy);
                    const double a = p[3] / 255.0;
                    for (int c = 0; c < 3; ++c)
                        sum[c] += p[2 - c] * a + kGreen[c] * (1 - a);
                }
            const double n = double(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 3; ++c)
                want[size_t(y) * size_t(w) + size_t(x)][size_t(c)] = int(std::lround(sum[c] / n));
        }
    // Pixels near an edge of the expected picture (its outline, the border's sides, the corner
    // curves the producer cuts apart) may fall a pixel or two aside in the program's filtering:
    // they are left out; every other pixel matches.
    auto wantAt = [&](int x, int y) {
        return want[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
    };
    int compared = 0, worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<int, 3> e = wantAt(x, y);
            bool edge = false;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    for (int c = 0; c < 3; ++c)
                        edge = edge ||
                               std::abs(wantAt(x + dx, y + dy)[size_t(c)] - e[size_t(c)]) > 24;
            if (edge)
                continue;
            ++compared;
            const std::vector<int> got = frame.At(left + x, top + y);
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(got[size_t(c)] - e[size_t(c)]));
        }
    EXPECT_GT(compared, w * h * 3 / 4);
    EXPECT_LE(worst, 8) << "largest channel difference from the None image";
}

}  // namespace
}  // namespace kov
