// The show's size on a monitor, as the option pages' previews take it: full screen fills the
// monitor keeping the show's aspect, a window keeps its size when it fits and shrinks otherwise.
#include "KovPreviewShowSize.h"
#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"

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

}  // namespace
}  // namespace kov
