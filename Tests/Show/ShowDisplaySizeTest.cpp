// The size a show takes on a monitor of a stand-in desktop.
#include "FakeDesktop.h"
#include "ShowDisplaySize.h"
#include "ShowTestSupport.h"
#include "qxFrameOptionsUtils.h"

namespace kov {
namespace {

TEST(ShowDisplaySize, FitsTheShowIntoTheMonitor)
{
    struct TShowCase {
        std::vector<TRect> Monitors;
        const char* Ini;
        bool Fit;
        int32_t W, H;
        const char* Why;
    };
    // Row 1 must run before a monitor is known, and row 3 gets its size from the monitor of row 2.
    // The shape is kept: 1280 * 1080 / 1920 = 720, and for the portrait show 1080 * 1080 / 1920 =
    // 607.5, rounded to 608.
    const TShowCase cases[] = {
        {{{0, 0, 0, 0}},
         "opt_scr_width=1920\nopt_scr_height=1080\nopt_scr_full=0\n", true, 1920, 1080,
         "no monitor size yet: the show's own"},
        {{{0, 0, 1280, 1024}},
         "opt_scr_width=1920\nopt_scr_height=1080\nopt_scr_full=0\n", true, 1280, 720,
         "a narrower monitor"},
        {{{0, 0, 0, 0}},
         "opt_scr_width=1920\nopt_scr_height=1080\nopt_scr_full=0\n", true, 1280, 720,
         "empty bounds: the monitor found before"},
        {{{0, 0, 1920, 1080}}, "opt_scr_width=1080\nopt_scr_height=1920\nopt_scr_full=1\n",
         false, 608, 1080, "full screen, portrait show"},
        {{{0, 0, 1920, 1080}}, "opt_scr_width=800\nopt_scr_height=600\nopt_scr_full=1\n", true,
         800, 600, "fit keeps a show that fits"},
        {{{0, 0, 1280, 1024}}, "opt_scr_width=1920\nopt_scr_height=0\nopt_scr_full=0\n", true,
         1280, 720, "a stored height of 0 reads as 1080"},
        {{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}},
         "opt_scr_width=1920\nopt_scr_height=1080\nopt_scr_full=0\n", true, 1280, 720,
         "the monitor holding most of the rectangle"},
        {{{0, 0, 1920, 1080}}, "opt_scr_width=1\nopt_scr_height=4000\nopt_scr_full=0\n", true,
         6, 1080, "at least 6"},
    };
    for (const TShowCase& c : cases) {
        SCOPED_TRACE(c.Why);
        test::TFakeDesktop desk(c.Monitors);
        auto doc = test::IniDocFromText(std::string("[P]\n") + c.Ini);
        auto store = New<TItemOptionsStore>();
        store->List = TIniFile::FindSection(doc.Get(), u"P");
        // With two monitors the rectangle has 20 of its 500 columns on the first and 480 on the
        // second, which is therefore chosen.
        const TRect at = c.Monitors.size() > 1 ? TRect{1900, 10, 2400, 500} : TRect{10, 10, 50, 50};
        const TSize s = GetShowDisplaySize(at, store.Get(), c.Fit);
        EXPECT_EQ(s.Width, c.W);
        EXPECT_EQ(s.Height, c.H);
    }
}

}  // namespace
}  // namespace kov
