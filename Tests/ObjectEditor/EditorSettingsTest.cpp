// The editor's "ObjectEditor" settings on a settings document: the key order of reading and of
// writing, defaults on an empty document, hostile stored values clamped or defaulted, a round
// trip, and when the modal editor's placement is stored.
#include "qxKovObjectEditorSettings.h"

#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include <string>
#include <vector>

namespace kov::test {
namespace {

// Cuts each character to one byte, which is lossless for the ASCII keys and values used here.
std::string Narrow(const UnicodeString& s)
{
    return std::string(s.begin(), s.end());
}

// Notes every key read or written, in order.
class TRecordingStore : public TIniOptionsStore {
public:
    // The key is noted before the base class looks it up, so a key that is missing from the
    // document is recorded too.
    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override
    {
        Reads.push_back(Narrow(key));
        return TIniOptionsStore::ReadRaw(section, key);
    }
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override
    {
        Writes.push_back(Narrow(key));
        TIniOptionsStore::WriteRaw(section, key, value);
    }
    std::vector<std::string> Reads, Writes;
};

// A document in memory behind a recording store. Access has to go through Store to be noted.
struct TSettingsDoc {
    TRef<TIniFile> Doc = New<TIniFile>();
    TRef<TRecordingStore> Store = New<TRecordingStore>();
    TSettingsDoc() { Store->Ini = Doc.Get(); }
    void Put(const char* key, const char* value)
    {
        Store->WriteRaw(u"ObjectEditor", UnicodeString(key, key + strlen(key)),
                        UnicodeString(value, value + strlen(value)));
        // Forgets the writes made while preparing the document, so a test sees just those of the
        // code it calls.
        Store->Writes.clear();
    }
};

// Kept once because reading and writing use the same order within the grid block; only the place
// of the block differs.
const std::vector<std::string> kGridKeys = {
    "Grid_Cell", "Grid_Color", "Grid_Color2", "Grid_OffsetX", "Grid_OffsetY",
    "Grid_Magnetism", "Grid_SizeInPixels", "Grid_HorCellNumber", "Grid_VertCellNumber"};

// The first list is taken by value and extended, so the shared grid keys stay unchanged.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b,
                              std::vector<std::string> c = {})
{
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

TEST(EditorSettings, ReadsEveryKeyInTheEditorsOrder)
{
    TSettingsDoc d;
    ReadObjectEditorSettings(d.Store.Get(), true);
    // These are the names in users' settings, so they are compared letter by letter, including the
    // spelling of HideSelctionOnDraging. A renamed key would make the editor miss values saved
    // earlier.
    EXPECT_EQ(d.Store->Reads,
              Join({"Scale", "Pos", "CloseWindowMode", "Grid_Enabled"}, kGridKeys,
                   {"IgnoreNonSelected", "HideSelctionOnDraging", "SafeTVZone", "GlobalKFTime",
                    "ShowWaveforms", "WaveformScale", "WaveformFullView", "ActiveTab",
                    "PropModes", "ShadowPos", "TimelineH", "TracksH", "PropsW", "PropsDiv",
                    "KFScale"}));
    d.Store->Reads.clear();
    ReadObjectEditorSettings(d.Store.Get(), false);
    // Scale stays first, so without Pos the next key moves up to index 1.
    EXPECT_EQ(d.Store->Reads[1], "CloseWindowMode") << "embedded: no window placement";
}

TEST(EditorSettings, WritesEveryKeyInTheEditorsOrder)
{
    TSettingsDoc d;
    WriteObjectEditorSettings(d.Store.Get(), TObjectEditorSettings{}, true);
    // Writing is not the reading order: Scale and Pos come last here and first there. With the
    // flag off, Pos is left out and Scale ends the list.
    EXPECT_EQ(d.Store->Writes,
              Join({"CloseWindowMode", "KFScale", "TimelineH", "TracksH", "PropsW", "PropsDiv",
                    "ActiveTab", "PropModes", "ShadowPos", "IgnoreNonSelected",
                    "HideSelctionOnDraging", "SafeTVZone", "GlobalKFTime", "ShowWaveforms",
                    "WaveformScale", "WaveformFullView"},
                   kGridKeys, {"Grid_Enabled", "Scale", "Pos"}));
    d.Store->Writes.clear();
    WriteObjectEditorSettings(d.Store.Get(), TObjectEditorSettings{}, false);
    EXPECT_EQ(d.Store->Writes.back(), "Scale");
}

TEST(EditorSettings, EmptyDocumentAndNoStoreGiveTheDefaults)
{
    TSettingsDoc d;
    EXPECT_EQ(ReadObjectEditorSettings(d.Store.Get(), true), TObjectEditorSettings{});
    // A missing store is a normal case: reading gives the defaults and writing returns without
    // doing anything.
    EXPECT_EQ(ReadObjectEditorSettings(nullptr, true), TObjectEditorSettings{});
    WriteObjectEditorSettings(nullptr, TObjectEditorSettings{}, true);  // nothing to do
}

TEST(EditorSettings, RoundTripKeepsEveryValue)
{
    TSettingsDoc d;
    TObjectEditorSettings s;
    s.Scale = u"150%";
    s.Pos = u"10,20,800,600";
    s.CloseWindowMode = 2;
    s.GridEnabled = true;
    // Positional, so a new field in the middle of the grid record would shift these values.
    s.Grid = {25, 0xFF123456, 0xFFABCDEF, -5, 7, false, false, 3, 4};
    s.IgnoreNonSelected = true;
    s.HideSelectionOnDragging = false;
    s.SafeTVZone = true;
    s.GlobalKFTime = false;
    s.ShowWaveforms = true;
    s.WaveformScale = 150;
    s.WaveformCompact = false;
    s.ActiveTab = 0;
    s.PropModes = u"px,%";
    s.ShadowPos = u"1,2";
    s.TimelineH = 260;
    s.TracksH = 120;
    s.PropsW = 340;
    s.PropsDiv = 380;
    s.KFScale = 150;
    WriteObjectEditorSettings(d.Store.Get(), s, true);
    // The stored flag is the opposite of the field: WaveformCompact false is written as a full
    // view of 1. Reading has to turn it round again, or the setting would flip with each save.
    EXPECT_EQ(Narrow(d.Store->ReadRaw(u"ObjectEditor", u"WaveformFullView")), "1");
    EXPECT_EQ(Narrow(d.Store->ReadRaw(u"ObjectEditor", u"Grid_Color")), "#123456");
    EXPECT_EQ(ReadObjectEditorSettings(d.Store.Get(), true), s);
}

// One stored key and the four numbers expected after reading. The columns the key does not touch
// must show their defaults: 200, 100, 10 and 100.
struct StoredCase {
    const char* Key;
    const char* Value;
    int32_t TimelineH, KFScale, HorCells, WaveformScale;
    const char* Why;
};
// A number out of range goes to the nearest limit, while a text that is no number takes the
// default, so -40 gives 0 but tall gives 200. The fourteen digit value must not wrap round when
// narrowed to 32 bits, which could yield a harmless looking size.
constexpr StoredCase kStored[] = {
    {"TimelineH", "-40", 0, 100, 10, 100, "a negative height is clamped to 0"},
    {"TimelineH", "1000000000", kMaxEditorPaneSize, 100, 10, 100, "10^9 is clamped"},
    {"TimelineH", "tall", 200, 100, 10, 100, "text takes the default"},
    {"TimelineH", "99999999999999", kMaxEditorPaneSize, 100, 10, 100, "past 32 bits is clamped"},
    {"KFScale", "0", 200, kMinKFScale, 10, 100, "a zero mark size is clamped up"},
    {"Grid_HorCellNumber", "0", 200, 100, 1, 100, "at least one grid cell"},
    {"WaveformScale", "-1", 200, 100, 10, kMinWaveformScale, "a negative scale"},
};

TEST(EditorSettings, HostileStoredValuesAreClampedOrDefaulted)
{
    for (const StoredCase& c : kStored) {
        SCOPED_TRACE(c.Why);
        TSettingsDoc d;
        d.Put(c.Key, c.Value);
        const TObjectEditorSettings s = ReadObjectEditorSettings(d.Store.Get(), true);
        EXPECT_EQ(s.TimelineH, c.TimelineH);
        EXPECT_EQ(s.KFScale, c.KFScale);
        EXPECT_EQ(s.Grid.HorCellNumber, c.HorCells);
        EXPECT_EQ(s.WaveformScale, c.WaveformScale);
    }
}

TEST(EditorSettings, BadColoursAndModesTakeTheDefaults)
{
    // Four bad keys in one document: a colour with five digits, one with letters that are not
    // hexadecimal, and two numbers out of range. The colours fall back to the defaults, while 7 is
    // lowered to 2 and -3 raised to 0, so the wrong keys do not affect one another.
    TSettingsDoc d;
    d.Put("Grid_Color", "#12345");
    d.Put("Grid_Color2", "#GG0000");
    d.Put("CloseWindowMode", "7");
    d.Put("ActiveTab", "-3");
    const TObjectEditorSettings s = ReadObjectEditorSettings(d.Store.Get(), true);
    EXPECT_EQ(s.Grid.Color, TEditorGridSettings{}.Color);
    EXPECT_EQ(s.Grid.Color2, TEditorGridSettings{}.Color2);
    EXPECT_EQ(s.CloseWindowMode, 2);
    EXPECT_EQ(s.ActiveTab, 0);
}

// Store is the expected answer for an editor window and its owner, each given by rectangle and
// maximized flag.
struct PlacementCase {
    TRect Editor;
    bool EditorMax;
    TRect Owner;
    bool OwnerMax;
    bool Store;
    const char* Why;
};
// The placement is kept when the rectangles differ, unless both windows are maximized. In the
// second row they differ but both are maximized, so nothing is stored. In the fifth the flags
// differ but the rectangles are equal, which is also no reason to store. The last row differs with
// just one maximized, so it is stored.
constexpr PlacementCase kPlacements[] = {
    {{0, 0, 800, 600}, false, {0, 0, 800, 600}, false, false, "covering the owner exactly"},
    {{0, 0, 800, 600}, true, {10, 10, 50, 50}, true, false, "both maximized"},
    {{0, 0, 0, 0}, false, {5, 5, 5, 5}, false, false, "two empty rectangles are equal"},
    {{10, 0, 810, 600}, false, {0, 0, 800, 600}, false, true, "moved away"},
    {{0, 0, 800, 600}, true, {0, 0, 800, 600}, false, false,
     "only the editor maximized, same rectangle"},
    {{0, 0, 900, 700}, true, {0, 0, 800, 600}, false, true, "only the editor maximized"},
};

TEST(EditorSettings, PlacementIsStoredOnlyWhenItDiffersFromTheOwner)
{
    for (const PlacementCase& c : kPlacements) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(ShouldStoreEditorPlacement(c.Editor, c.EditorMax, c.Owner, c.OwnerMax),
                  c.Store);
    }
}

}  // namespace
}  // namespace kov::test
