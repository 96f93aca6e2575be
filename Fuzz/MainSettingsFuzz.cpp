// Fuzz target: any bytes as the options document the main window loads its settings from.
// Loading never raises, every size and count stays within its bounds, and after one save and
// load the record is a fixed point of saving and loading.
#include "FuzzCommon.h"
#include "KovMainSettings.h"
#include "qxIni.h"
#include <cmath>
#include <cstdint>

namespace {

// Runs on the freshly loaded record and again on the reloaded one, so a save that writes a value
// the loader then takes out of bounds is caught too.
void CheckBounds(const kov::TMainSettings& s)
{
    using namespace kov;
    // Zero passes here. The three arrays are sampled at one index each, so their other entries go
    // unchecked.
    for (int32_t v : {s.SlideViewHeight, s.TreeViewWidth, s.FileViewAndTreeWidth,
                      s.FileViewItemWidth, s.SlideViewItemWidth, s.SlideViewItemHeight,
                      s.FullScrSlideItemSize, s.SlideViewTableHeight, s.FullScreenItemWidth,
                      s.FullScreenItemHeight, s.FileViewColumns[0], s.FileViewSections[1],
                      s.SlideViewSections[0]})
        if (v < 0)
            fuzz::FuzzFail("a negative size");
    if (s.TimelineHeight < 100)
        fuzz::FuzzFail("timeline below its minimum");
    if (s.SynchVPixel == 0 || s.MainLayout != 0 || s.TimelineMode > 1)
        fuzz::FuzzFail("a fix-up did not run");
    // Negating "> 0" also catches NaN, which "<= 0" would let through; infinity passes "> 0",
    // hence the separate isfinite test.
    if (!(s.TimelineScale > 0) || !std::isfinite(s.TimelineScale) || !std::isfinite(s.GridCell) ||
        !std::isfinite(s.GridOffsetX) || !std::isfinite(s.FileViewItemScale))
        fuzz::FuzzFail("a number out of range");
    // The stored list is held to kMaxStoredListEntries, not to RecentProjectsLimit, so a list
    // longer than the user's limit still passes.
    if (s.FavFonts.size() > size_t(kMaxFavFonts) || s.RecentProjectsLimit < 1 ||
        s.RecentProjectsLimit > kMaxRecentProjectsLimit ||
        s.RecentProjects.size() > size_t(kMaxStoredListEntries) ||
        s.LinkedRoots.size() > size_t(kMaxStoredListEntries))
        fuzz::FuzzFail("a list beyond its cap");
    if (s.FileSortMode < 0 || s.FileSortMode > 4)
        fuzz::FuzzFail("unknown sort key");
}

// Saves into a new, empty document, so keys of the input document cannot reach the second load.
kov::TMainSettings RoundTrip(const kov::TMainSettings& s, const kov::TSettingsScreen& screen)
{
    auto doc = kov::New<kov::TIniFile>();
    kov::SaveMainSettings(doc.Get(), s);
    kov::TMainSettings back;
    kov::LoadMainSettings(doc.Get(), back, screen);
    return back;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    auto stream = fuzz::FuzzStream(data, size);
    if (!doc->LoadFromStream(stream.Get()))
        return 0;
    // Every load in a run gets this same screen, so a difference between records cannot come from
    // the screen.
    const TSettingsScreen screen{1.25, 1.5, 1366};
    TMainSettings s;
    LoadMainSettings(doc.Get(), s, screen);
    CheckBounds(s);
    // The first trip may still alter values: s is never compared with once, only once with its own
    // round trip.
    const TMainSettings once = RoundTrip(s, screen);
    CheckBounds(once);
    if (!(RoundTrip(once, screen) == once))
        fuzz::FuzzFail("saving and loading changed the record");
    return 0;
}
