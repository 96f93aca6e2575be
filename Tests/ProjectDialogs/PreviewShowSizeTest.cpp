// The show's size on a monitor, as the option pages' previews take it: full screen fills the
// monitor keeping the show's aspect, a window keeps its size when it fits and shrinks otherwise.
#include "KovPreviewShowSize.h"
#include "KovProject.h"
#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxUTF8.h"

namespace kov {
namespace {

TEST(PreviewShowSize, FullScreenFillsAndWindowsFit)
{
    struct TCase {
        const char* Name;
        const char16_t *W, *H, *Full;
        TSize Monitor, Want;
    };
    const TCase cases[] = {
        {"full screen, wider show", u"1920", u"1080", u"1", {1280, 1024}, {1280, 720}},
        {"full screen, smaller show grows", u"800", u"600", u"1", {1920, 1080}, {1440, 1080}},
        {"a window that fits", u"800", u"600", u"0", {1280, 1024}, {800, 600}},
        {"a window too large shrinks", u"1920", u"1080", u"0", {1280, 1024}, {1280, 720}},
        {"sizes that are no sizes", u"0", u"-5", u"0", {3840, 2160}, {1920, 1080}},
        {"no monitor", u"640", u"480", u"1", {0, 0}, {640, 480}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = New<TIniFile>();
        auto store = New<TIniOptionsStore>();
        store->Ini = doc.Get();
        store->WriteString(u":Main:opt_scr_width:", c.W);
        store->WriteString(u":Main:opt_scr_height:", c.H);
        store->WriteString(u":Main:opt_scr_full:", c.Full);
        // The project's keys have an empty section: a store of the project answers them from
        // "Main"; this document store is asked with the section named.
        struct TMainStore : TIniOptionsStore {
            UnicodeString ReadRaw(const UnicodeString& s, const UnicodeString& k) override
            {
                return TIniOptionsStore::ReadRaw(s.empty() ? u"Main" : s, k);
            }
        };
        auto main = New<TMainStore>();
        main->Ini = doc.Get();
        const TSize got = GetPreviewShowSize(main.Get(), c.Monitor);
        EXPECT_EQ(got.Width, c.Want.Width);
        EXPECT_EQ(got.Height, c.Want.Height);
    }
    const TSize none = GetPreviewShowSize(static_cast<TOptionsStore*>(nullptr), TSize{1280, 1024});
    EXPECT_EQ(none.Width, 1280) << "no store: a full-screen 1920 x 1080 show";
}

// The project's size as the option pages' previews, the project itself (through its option
// store) and the transition catalogue (through its document) take it: one size for every
// stored text, the default one for a side that is no number or one no show can have.
TEST(PreviewShowSize, EveryReaderTakesTheProjectsSizeAlike)
{
    struct TCase {
        const char16_t *W, *H;
        TSize Want;
    };
    const TCase cases[] = {
        {u"800", u"600", {800, 600}},     {u"0", u"-5", {1920, 1080}},
        {u"wide", u"tall", {1920, 1080}}, {u"800", u"0", {1920, 1080}},
        {u"1e3", u"600", {1920, 600}},   {u"40000", u"600", {1920, 1080}},
    };
    for (const TCase& c : cases) {
        auto project = New<TKovProject>();
        TIniFile* doc = project->Document();
        doc->WriteString(u"Main", u"opt_scr_width", c.W);
        doc->WriteString(u"Main", u"opt_scr_height", c.H);
        doc->WriteString(u"Main", u"opt_scr_full", u"0");
        SCOPED_TRACE(UnicodeToUTF8(c.W) + " x " + UnicodeToUTF8(c.H));
        const TSize preview = GetPreviewShowSize(project.Get(), TSize{0, 0});
        int32_t w = 0, h = 0;
        project->ScreenSizeChanged(w, h);
        TIniEffectManagerData catalogue(doc);
        const TSize got[] = {preview, {w, h},
                             {catalogue.GetScreenWidth(), catalogue.GetScreenHeight()}};
        for (const TSize& g : got) {
            EXPECT_EQ(g.Width, c.Want.Width);
            EXPECT_EQ(g.Height, c.Want.Height);
        }
    }
}

}  // namespace
}  // namespace kov
