// The editor grid's settings (defaults with and without a store, cell numbers raised to 1,
// colours with their alpha both ways) and the snapping of moved objects onto grid lines and
// slide edges, as one table on a slide of 1000 x 1000 view pixels.
#include "KovEditorGrid.h"

#include "KovTest.h"
#include "qxFrameOptionsUtils.h"
#include "qxIni.h"
#include "qxKovObjects4.h"
#include <cstring>

namespace kov::test {
namespace {

// Widens byte by byte, so it is right for ASCII keys and values only.
UnicodeString U(const char* s)
{
    return UnicodeString(s, s + strlen(s));
}

// A settings document in memory with an options store on top. Put and Get go to the document
// directly, so they show the stored text without the store's conversions.
struct TGridDoc {
    TRef<TIniFile> Doc = New<TIniFile>();
    TRef<TIniOptionsStore> Store = New<TIniOptionsStore>();
    TGridDoc() { Store->Ini = Doc.Get(); }
    void Put(const char* key, const char* value)
    {
        Doc->WriteString(u"ObjectEditor", U(key), U(value));
    }
    // The question mark stands out from real values, so a key that was not written is noticed.
    UnicodeString Get(const char* key) { return Doc->ReadString(u"ObjectEditor", U(key), u"?"); }
};

TEST(EditorGrid, DefaultsWithAndWithoutAStore)
{
    TGridDoc d;
    TEditorGridSettings s;
    // A value other than the default shows that reading an empty store overwrites the field.
    s.Cell = 1;
    ReadGridSettings(s, d.Store.Get());
    // A fresh record and an empty store have to agree, otherwise the first save would change the
    // look of the grid.
    EXPECT_EQ(s, TEditorGridSettings{});
    EXPECT_EQ(s.Cell, 50);
    EXPECT_EQ(s.Color, 0xFF00FFFFu) << "the stored key's default is cyan";
    EXPECT_EQ(s.Color2, 0xFFFF8040u);
    EXPECT_TRUE(s.Magnetism && s.SizeInPixels);
    EXPECT_EQ(s.HorCellNumber, 10);
    ReadGridSettings(s, nullptr);
    EXPECT_EQ(s, GridDefaultSettings);
    EXPECT_EQ(s.Color, 0xFFFFFF00u) << "without a store the lines are yellow";
}

TEST(EditorGrid, StoredValuesAreReadAsTheySay)
{
    struct TCase {
        const char* Key;
        const char* Value;
        TEditorGridSettings Want;
    };
    // Changes one field of a default record. Comparing whole records then also proves that a
    // stored key leaves the other fields at their defaults.
    auto with = [](auto change) {
        TEditorGridSettings s;
        change(s);
        return s;
    };
    // Counts are raised to 1, but the cell size is read as stored, even 0.5; the snapping code
    // applies its own minimum. The number after a colour is its alpha in decimal, so 128 gives
    // 0x80. Malformed numbers and colours fall back to the default.
    const TCase cases[] = {
        {"Grid_HorCellNumber", "0", with([](auto& s) { s.HorCellNumber = 1; })},
        {"Grid_VertCellNumber", "-7", with([](auto& s) { s.VertCellNumber = 1; })},
        {"Grid_Cell", "0.5", with([](auto& s) { s.Cell = 0.5f; })},
        {"Grid_Cell", "wide", with([](auto&) {})},
        {"Grid_OffsetX", "-12.5", with([](auto& s) { s.OffsetX = -12.5f; })},
        {"Grid_Color", "#00FFFF,128", with([](auto& s) { s.Color = 0x8000FFFF; })},
        {"Grid_Color", "255,0,0", with([](auto& s) { s.Color = 0xFFFF0000; })},
        {"Grid_Color2", "#12345", with([](auto&) {})},
        {"Grid_Color2", "#GG0000", with([](auto&) {})},
        {"Grid_Magnetism", "0", with([](auto& s) { s.Magnetism = false; })},
        {"Grid_SizeInPixels", "0", with([](auto& s) { s.SizeInPixels = false; })},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        TGridDoc d;
        d.Put(c.Key, c.Value);
        TEditorGridSettings s;
        ReadGridSettings(s, d.Store.Get());
        EXPECT_EQ(s, c.Want);
    }
}

TEST(EditorGrid, WrittenTextsAndRoundTrip)
{
    TGridDoc d;
    // The fields are cell, two colours, two offsets, magnetism, size in pixels and the two counts.
    // The fractions 12.5 and 7.25 are exact in binary, so the round trip can be compared for
    // equality.
    TEditorGridSettings s{12.5f, 0xFF00FFFF, 0x80FF8040, -5, 7.25f, false, false, 3, 4};
    WriteGridSettings(d.Store.Get(), s);
    EXPECT_EQ(d.Get("Grid_Cell"), u"12.5");
    // Full alpha is left out of the text, while 0x80 is appended as 128.
    EXPECT_EQ(d.Get("Grid_Color"), u"#00FFFF");
    EXPECT_EQ(d.Get("Grid_Color2"), u"#FF8040,128");
    EXPECT_EQ(d.Get("Grid_OffsetY"), u"7.25");
    EXPECT_EQ(d.Get("Grid_Magnetism"), u"0");
    EXPECT_EQ(d.Get("Grid_VertCellNumber"), u"4");
    TEditorGridSettings back;
    ReadGridSettings(back, d.Store.Get());
    EXPECT_EQ(back, s);
}

// Object corners in view pixels, clockwise from the top left, on a square slide whose corner is at
// 0, 0. The view and the slide have the same size here, so a cell measures as many view pixels as
// slide units.
TGridSnapFrame Frame(float l, float t, float r, float b, float size = 1000)
{
    TGridSnapFrame f;
    f.Object[0] = {l, t};
    f.Object[1] = {r, t};
    f.Object[2] = {r, b};
    f.Object[3] = {l, b};
    f.Slide[0] = {0, 0};
    f.Slide[1] = {size, 0};
    f.Slide[2] = {size, size};
    f.Slide[3] = {0, size};
    f.SlideSize = {size, size};
    return f;
}

TEST(EditorGrid, SnappingCases)
{
    auto grid = [](auto change) {
        TEditorGridSettings s;
        change(s);
        return s;
    };
    const auto plain = grid([](auto&) {});
    struct TCase {
        const char* Name;
        TGridSnapFrame F;
        TEditorGridSettings S;
        bool ToGrid, ToFrame;
        bool Snaps;
        float Dx, Dy;
    };
    // Grid targets lie half a pixel past the line, slide edges exactly on the edge. With cells of
    // 50, a left side at 112.5 is 12 from 100.5 and stays, while a top at 97.5 moves 3. An offset
    // of 20 percent is 10 units and puts a line at 140, so 141 moves to 140.5. In the case of the
    // nearer edge, the edge is 5 away and the grid move is -4.5 by 8; the edge is compared with
    // that whole move, so x takes -5 although its grid line is closer.
    const TCase cases[] = {
        {"12 left and 3 down: 3 down only", Frame(112.5f, 97.5f, 212.5f, 197.5f), plain, true,
         true, true, 0, 3},
        {"12 and 15 away: nothing", Frame(112.5f, 85.5f, 212.5f, 185.5f), plain, true, true,
         false, 0, 0},
        {"an edge on a line still gets half a pixel", Frame(100, 100, 200, 200), plain, true,
         true, true, 0.5f, 0.5f},
        {"already in place", Frame(100.5f, 100.5f, 200.5f, 200.5f), plain, true, true, true, 0,
         0},
        {"cells below 10 pixels measure 10", Frame(13, 100.5f, 23, 200.5f),
         grid([](auto& s) { s.Cell = 5; }), true, false, true, -2.5f, 0},
        {"cell 0 measures 10 too", Frame(13, 100.5f, 23, 200.5f),
         grid([](auto& s) { s.Cell = 0; }), true, false, true, -2.5f, 0},
        {"cells by number", Frame(245, 195, 300, 260), grid([](auto& s) {
             // Lines are then 1000 / 4 = 250 and 1000 / 5 = 200 apart, so 245 goes to 250.5 and
             // 195 to 200.5, both 5.5 away.
             s.SizeInPixels = false;
             s.HorCellNumber = 4;
             s.VertCellNumber = 5;
         }),
         true, false, true, 5.5f, 5.5f},
        {"offset in percent of a cell", Frame(141, 100.5f, 241, 200.5f),
         grid([](auto& s) { s.OffsetX = 20; }), true, false, true, -0.5f, 0},
        {"ties go to the right and bottom edges", Frame(8, 8, 8, 8, 16), plain, false, true,
         true, 8, 8},
        {"only edges without the grid", Frame(6, 300, 106, 400), plain, false, true, true, -6,
         0},
        {"an edge nearer than the whole grid move wins", Frame(5, 92.5f, 105, 192.5f), plain,
         true, true, true, -5, 8},
        {"a grid line 19.5 away leaves that direction", Frame(6, 325.5f, 106, 425.5f),
         grid([](auto& s) { s.OffsetX = s.OffsetY = 50; }), true, false, true, 0, 0},
        {"an edge beats a far grid line", Frame(6, 325.5f, 106, 425.5f),
         grid([](auto& s) { s.OffsetX = s.OffsetY = 50; }), true, true, true, -6, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starting at -1 shows that both outputs are set to 0 even when nothing snaps.
        float dx = -1, dy = -1;
        EXPECT_EQ(GridSnapDisplacement(c.F, c.S, c.ToGrid, c.ToFrame, dx, dy), c.Snaps);
        EXPECT_FLOAT_EQ(dx, c.Dx);
        EXPECT_FLOAT_EQ(dy, c.Dy);
    }
}

TEST(EditorGrid, MovesAreSolvedInTheOwnersAxes)
{
    // Ax and Ay are the view vectors of one step along the owner's axes. The result is the pair of
    // steps whose sum gives the wanted view move.
    struct TCase {
        const char* Name;
        float Dx, Dy;
        TPointF Ax, Ay;
        uint8_t Mode;
        TPointF Want;
    };
    // With a 400 wide owner 20 becomes 10 percent, so 100 percent is half the width. For the
    // quarter turn, 0, 10 is ten steps along Ax, hence 10, 0. The parallel axes have a determinant
    // of 1 * 2 - 1 * 2 = 0 and no solution, so the move is zero instead of a division by it.
    const TCase cases[] = {
        {"percent of a 400 wide owner", 20, 0, {1, 0}, {0, 1}, kpmPercent, {10, 0}},
        {"absolute", 20, 0, {1, 0}, {0, 1}, kpmAbsolute, {20, 0}},
        {"an owner shown twice as large", 20, -8, {2, 0}, {0, 2}, kpmAbsolute, {10, -4}},
        {"an owner turned a quarter", 0, 10, {0, 1}, {-1, 0}, kpmAbsolute, {10, 0}},
        {"degenerate axes move nothing", 20, 5, {1, 1}, {2, 2}, kpmAbsolute, {0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPointF m = GridPositionMove(c.Dx, c.Dy, c.Ax, c.Ay, c.Mode, {400, 300});
        EXPECT_FLOAT_EQ(m.X, c.Want.X);
        EXPECT_FLOAT_EQ(m.Y, c.Want.Y);
    }
}

}  // namespace
}  // namespace kov::test
