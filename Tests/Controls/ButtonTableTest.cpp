// The button table (all-button in both selection modes, hidden cells, regridding, scaled gaps,
// icon atlases), the direction atlas's icons read from their pixels, and the check list (code
// changes fire nothing, clicks do).
#include "ControlLibTestUtil.h"
#include "kovEffectControls.h"
#include "qxImage.h"
#include "qxCommFrameControls.h"
#include "qxFrameControlStyles.h"
#include "qxStdFrameControls.h"
#include "SysBitmap.h"
#include <cmath>

namespace kov {
namespace {

// Checks button tables and check lists by clicking their controls in a fixed control tree, and
// direction icons by measuring their pixels. A TChangeCount listens for fcChange, which shows
// whether an action reported a change as well as what state it left. For the atlases, IconInk
// turns one icon into weighted points, InkAxis finds the line they lie along, and HeadAhead tells
// which end of that line is the wide one. Those measures are in icon sides, so the same limits
// hold for all four atlas sizes.
struct TChangeCount : TEventHandler {
    void HandleEvent(TRefObject*, int32_t code, void*) override { Count += code == fcChange; }
    int Count = 0;
};

// A three by three table with its all-button in the centre, which is index 4 (row 1 * 3 + column
// 1). Changes is registered by address, so it has to stay in place while the table can still fire
// events.
struct TTableCase {
    explicit TTableCase(float ppi = 96) : Tree(ppi)
    {
        Table = CreateButtonTable(Tree.Root->CreateChildFrame(), u"table");
        Table->SetGrid(3, 3);
        Table->SetAllButton(1, 1);
        Table->GetEvents()->Add(fcChange, &Changes);
    }
    TFrameButton* B(int32_t i) { return Table->Buttons[size_t(i)]; }
    test::TFixedTree Tree;
    TFrameButtonTable* Table = nullptr;
    TChangeCount Changes;
};

TEST(ButtonTable, TheAllButtonFollowsTheOtherCellsInMultipleSelection)
{
    TTableCase c;
    // Every index but 4, so the all-button itself is not clicked and can change only by following
    // the others.
    const int others[] = {0, 1, 2, 3, 5, 6, 7, 8};
    for (int k = 0; k < 8; ++k) {
        c.B(others[k])->Click();
        EXPECT_EQ(c.B(4)->GetDown(), k == 7) << "pressed with the eighth";
    }
    // Eight clicks gave eight events: the all-button going down with the last one does not report
    // a change of its own.
    EXPECT_EQ(c.Changes.Count, 8);
    // Clicking the all-button while it is down releases all nine cells, itself included.
    c.B(4)->Click();
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(c.B(i)->GetDown()) << i;
    // A hidden cell ignores clicks and does not count for the all-button.
    c.B(8)->SetVisible(false);
    // Calls the table's click handling directly, so the check rests on the table ignoring the
    // hidden cell and not on the button refusing the click.
    c.Table->ClickButton(c.B(8));
    EXPECT_FALSE(c.B(8)->GetDown());
    // Six of the seven visible cells besides the all-button; number 7 is still up, so the
    // all-button must stay up.
    for (int i : {0, 1, 2, 3, 5, 6})
        c.B(i)->Click();
    EXPECT_FALSE(c.B(4)->GetDown());
    c.B(7)->Click();
    EXPECT_TRUE(c.B(4)->GetDown()) << "the hidden cell is not waited for";
}

TEST(ButtonTable, SingleSelectionActsLikeRadioButtons)
{
    TTableCase c;
    c.Table->SetMultiSelect(false);
    // The all-button has no use when one cell at most can be down, so it is disabled until
    // multiple selection returns.
    EXPECT_FALSE(c.B(4)->IsEnabled());
    c.B(0)->Click();
    c.B(2)->Click();
    EXPECT_FALSE(c.B(0)->GetDown());
    EXPECT_TRUE(c.B(2)->GetDown());
    c.B(2)->Click();
    EXPECT_TRUE(c.B(2)->GetDown()) << "a second click keeps it";
    // Three clicks, three events: the repeated click on button 2 is reported although the
    // selection stays the same.
    EXPECT_EQ(c.Changes.Count, 3);
    c.Table->SetMultiSelect(true);
    EXPECT_TRUE(c.B(4)->IsEnabled());
}

TEST(ButtonTable, RegriddingKeepsTheFirstButtonsAndGapsScale)
{
    TTableCase c;
    // The pointers are kept to show that regridding reuses the same button objects and does not
    // make new ones.
    TFrameButton* first[4] = {c.B(0), c.B(1), c.B(2), c.B(3)};
    c.Table->SetGrid(2, 2);
    ASSERT_EQ(c.Table->Buttons.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.B(i), first[i]);
    // GetButton takes the column first, then the row. With two columns, index 2 is row 1, column
    // 0; in the old grid it ended the first row.
    EXPECT_EQ(c.Table->GetButton(0, 1), first[2]) << "button 2 moves to the second row";
    EXPECT_EQ(c.Table->AllButtonIndex, -1) << "the centre cell went";
    // Column 2 is outside the two-column grid, which gives null.
    EXPECT_EQ(c.Table->GetButton(2, 0), nullptr);
    // Two cells of 32 and one gap of 10 make 74. The second column starts at 32 + 10 = 42, so
    // there is no margin at the outer edges.
    EXPECT_EQ(c.Table->GetPreferredWidth(), 32 * 2 + 10);
    EXPECT_EQ(c.B(3)->GetBoundsRect().Left, 42);
    // A grid without columns is allowed and leaves no buttons, whatever the number of rows.
    c.Table->SetGrid(0, 5);
    EXPECT_TRUE(c.Table->Buttons.empty());

    TTableCase wide(144);
    // 144 ppi is a scale of 1.5. The cast cuts 4.5 to 4, and 4 * 1.5 is 6; rounding up to 5 would
    // have given 7.
    wide.Table->SetGap(int32_t(3 * 1.5));
    EXPECT_EQ(wide.Table->GapPixels(), 6) << "trunc(4 x 1.5)";
    // Scaling the cell twice would give 72.
    EXPECT_EQ(wide.Table->CellPixels().Width, 48) << "32 scaled once at creation";
}

TEST(ButtonTable, IconsComeFromTheAtlasOfTheScaleStep)
{
    TTableCase c;
    std::vector<TRef<TImage>> atlases = GetEffectAtlases();
    ASSERT_EQ(atlases.size(), 4u);
    // Nine icon numbers for nine cells, from an atlas of 8 columns and 3 rows; 23 is the last icon
    // in it. The centre cell is given number 4 but shows no icon, as it is the all-button.
    c.Table->SetIcons(atlases, 8, 3, {0, 1, 2, 3, 4, 5, 6, 7, 23});
    EXPECT_EQ(c.Table->CellPixels().Width, 20 + 15);
    EXPECT_EQ(c.Table->Width(), c.Table->GetPreferredWidth());
    EXPECT_TRUE(c.B(0)->GetCaption()->FindControl(u"FrameImage", false));
    EXPECT_FALSE(c.B(4)->GetCaption()->FindControl(u"FrameImage", false)) << "the all-button";
    // Broken atlases change nothing and crash nothing.
    c.Table->SetIcons(atlases, 0, 3, {0});
    // An atlas of 8 by 3 has icons 0 to 23, so both 99 and -1 are out of range.
    c.Table->SetIcons({atlases[0]}, 8, 3, {99, -1});
    c.Table->SetIcons({}, 8, 3, {0});
    EXPECT_TRUE(GetEffectPicture(u"Dir9", 8, 1.5));
    EXPECT_EQ(GetEffectPicture(u"Dir9", 8, 2.0)->Params.Width, 54);
    EXPECT_FALSE(GetEffectPicture(u"Dir2", 2, 1.0));
    // Keys are compared without regard to case and the first match wins: "Dir:left" is taken
    // before "dir:right". A key that is not in the list gives an empty value.
    EXPECT_TRUE(FindListValue({u"a:1", u"Dir:left", u"dir:right"}, u"DIR") == u"left");
    EXPECT_TRUE(FindListValue({u"a:1"}, u"b").empty());
}

// The direction icons' ink is dark on the light panels and light on the dark ones.
TEST(ButtonTable, IconsStandOutFromTheirPanelInBothThemes)
{
    for (const int32_t theme : {0, 1}) {
        SCOPED_TRACE(theme ? "dark" : "light");
        test::TFixedTree tree(96, theme);
        TFrameButtonTable* table = CreateButtonTable(tree.Root->CreateChildFrame(), u"table");
        table->SetGrid(2, 1);
        table->SetIcons(GetEffectAtlases(), 8, 3, {3, 4});
        auto* icon = dynamic_cast<TFrameImage*>(
            table->Buttons[0]->GetCaption()->FindControl(u"FrameImage", false));
        ASSERT_NE(icon, nullptr);
        TSysBitmap* pixels = GetImageSysBitmap(icon->GetImage(), true, false, false);
        // The mean brightness is weighted by alpha, so clear pixels count for nothing and soft
        // edges count in part. An opaque white pixel adds 65025 to the sum and 255 to the weight,
        // a mean of 255.
        double inkLuma = 0, inkWeight = 0;
        for (int32_t y = 0; y < pixels->Height(); ++y)
            for (int32_t x = 0; x < pixels->Width(); ++x) {
                const TFColorA p = pixels->Row32(y)[x];
                inkLuma += p.a * (0.299 * p.r + 0.587 * p.g + 0.114 * p.b);
                inkWeight += p.a;
            }
        // An icon without ink would make the division below 0 / 0.
        ASSERT_GT(inkWeight, 0);
        const TColor32 panel = tree.Styles->DlgFone;
        const double panelLuma = 0.299 * ((panel >> 16) & 255) + 0.587 * ((panel >> 8) & 255) +
                                 0.114 * (panel & 255);
        // The absolute difference serves both themes: against a panel of brightness 240 the ink
        // must be darker than 144, and against one of 40 lighter than 136.
        EXPECT_GT(std::abs(inkLuma / inkWeight - panelLuma), 96) << "the ink against the panel";
    }
}

// The ink of one icon of a direction atlas: each pixel's alpha at its centre, placed in icon
// sides from the icon's centre (y down).
struct TInk {
    // U and V run from -0.5 to 0.5 and A is above 0 up to 1, as clear pixels are left out.
    double U, V, A;
};

std::vector<TInk> IconInk(TSysBitmap* atlas, int32_t side, int32_t index)
{
    std::vector<TInk> ink;
    // Icons are numbered row by row, eight to a row: number 11 with a side of 20 starts at x 60, y
    // 20.
    const int32_t x0 = index % 8 * side, y0 = index / 8 * side;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            if (const uint8_t a = atlas->Row32(y0 + y)[x0 + x].a)
                ink.push_back({(x + 0.5) / side - 0.5, (y + 0.5) / side - 0.5, a / 255.0});
    return ink;
}

// Which of the four axes (horizontal, vertical, up-left to down-right, up-right to
// down-left) the ink spreads along most.
int32_t InkAxis(const std::vector<TInk>& ink)
{
    // Unit vectors, so that the spreads can be compared. V grows downward, which makes 1, 1 the
    // axis from up-left to down-right.
    constexpr double kAxes[4][2] = {
        {1, 0}, {0, 1}, {M_SQRT1_2, M_SQRT1_2}, {M_SQRT1_2, -M_SQRT1_2}};
    int32_t best = 0;
    // Below any possible spread, so the first axis is always taken at first; a later one must be
    // strictly greater to replace it.
    double most = -1;
    for (int32_t k = 0; k < 4; ++k) {
        double spread = 0;
        // Adds up the squared distance along the axis from the icon's centre, weighted by alpha.
        // An opaque pixel at U 0.4, V 0 adds 0.16 to the horizontal axis, nothing to the vertical
        // and 0.08 to each diagonal.
        for (const TInk& i : ink)
            spread += i.A * std::pow(i.U * kAxes[k][0] + i.V * kAxes[k][1], 2);
        if (spread > most) {
            most = spread;
            best = k;
        }
    }
    return best;
}

// Where the wide part of the ink lies along the direction (dx, dy) (a unit vector): from +1
// (all of it ahead of the ink's centre, as an arrow's head) to -1 (all of it behind). half 1
// or -1 weighs only the ink on that side of the icon's centre, directions counted outward.
double HeadAhead(const std::vector<TInk>& ink, double dx, double dy, int half = 0)
{
    std::vector<std::pair<double, double>> along;  // position along, squared distance across
    double sum = 0, weight = 0;
    for (const TInk& i : ink) {
        // With half -1 the sign is turned, so a positive position means outward on either side,
        // and ink on the other side or on the middle line is skipped.
        const double p = (i.U * dx + i.V * dy) * (half ? half : 1);
        if (half && p <= 0)
            continue;
        // Squaring the distance across makes the wide head outweigh the thin shaft: ink 0.25 off
        // the line weighs 25 times as much as ink 0.05 off it.
        along.emplace_back(p, std::pow(i.V * dx - i.U * dy, 2) * i.A);
        sum += p * i.A;
        weight += i.A;
    }
    // The mean uses alpha alone, not the distance across, so it marks the centre of the ink and
    // the head can lie ahead of it or behind.
    const double mean = weight > 0 ? sum / weight : 0;
    double signed_ = 0, total = 0;
    // The ratio of signed to absolute moments stays within -1 and 1. Offsets 0.2 with weight 0.06
    // and -0.1 with weight 0.01 give 0.011 / 0.013, about 0.85. Ink that lies exactly on the line
    // has no weight and gives 0.
    for (const auto& [p, w] : along) {
        signed_ += (p - mean) * w;
        total += std::abs(p - mean) * w;
    }
    return total > 0 ? signed_ / total : 0;
}

TEST(DirectionAtlas, EachIconShowsTheDirectionOfItsNumber)
{
    enum TKind { Single, Inward, Outward, Dash, Mark, Empty };
    struct IconCase {
        int32_t X, Y;  // the direction (single arrows) or the axis (pairs)
        TKind Kind;
        const char* What;
    };
    // The position in the table is the icon's number, so the order must not change. Numbers 0 to 7
    // go round the cells about a centre row by row, leaving the centre out.
    constexpr IconCase kIcons[24] = {
        {-1, -1, Single, "0 up-left"}, {0, -1, Single, "1 up"}, {1, -1, Single, "2 up-right"},
        {-1, 0, Single, "3 left"}, {1, 0, Single, "4 right"}, {-1, 1, Single, "5 down-left"},
        {0, 1, Single, "6 down"}, {1, 1, Single, "7 down-right"},
        {1, 0, Inward, "8 inward, horizontal"}, {0, 1, Inward, "9 inward, vertical"},
        {1, 1, Inward, "10 inward, up-left to down-right"},
        {1, -1, Inward, "11 inward, up-right to down-left"},
        {1, 0, Outward, "12 double-headed, horizontal"},
        {0, 1, Outward, "13 double-headed, vertical"},
        {1, 1, Outward, "14 double-headed, up-left to down-right"},
        {1, -1, Outward, "15 double-headed, up-right to down-left"},
        {0, 0, Dash, "16 the empty cell's dash"}, {0, 0, Mark, "17 the select-all mark"},
        {0, 0, Empty, "18"}, {0, 0, Empty, "19"}, {0, 0, Empty, "20"}, {0, 0, Empty, "21"},
        {0, 0, Empty, "22"}, {0, 0, Empty, "23"},
    };
    // The axis index InkAxis gives for a direction or axis.
    auto axisOf = [](int32_t x, int32_t y) { return y == 0 ? 0 : x == 0 ? 1 : x == y ? 2 : 3; };
    const std::vector<TRef<TImage>> atlases = GetEffectAtlases();
    ASSERT_EQ(atlases.size(), 4u);
    // The side of one icon in each atlas, in the order GetEffectAtlases returns them: 20 times 1,
    // 1.25, 1.5 and 2.
    const int32_t sides[] = {20, 25, 30, 40};
    for (size_t step = 0; step < 4; ++step) {
        TSysBitmap* atlas = GetImageSysBitmap(atlases[step].Get(), true, false, false);
        ASSERT_TRUE(atlas);
        const int32_t side = sides[step];
        ASSERT_EQ(atlas->Width(), 8 * side);
        ASSERT_EQ(atlas->Height(), 3 * side);
        for (int32_t n = 0; n < 24; ++n) {
            const IconCase& c = kIcons[n];
            SCOPED_TRACE(testing::Message() << "icon " << c.What << ", " << side << " px");
            const std::vector<TInk> ink = IconInk(atlas, side, n);
            if (c.Kind == Empty) {
                EXPECT_TRUE(ink.empty());
                continue;
            }
            ASSERT_FALSE(ink.empty());
            // Diagonals are brought to unit length, as HeadAhead needs: 1, 1 becomes about 0.707,
            // 0.707. The dash and the mark have length 0 and are divided by 1 instead.
            const double len = std::hypot(c.X, c.Y);
            const double dx = c.X / (len > 0 ? len : 1), dy = c.Y / (len > 0 ? len : 1);
            switch (c.Kind) {
            case Single:
                // The axis is the same for left and right, so the head's position is needed to
                // tell opposite arrows apart.
                EXPECT_EQ(InkAxis(ink), axisOf(c.X, c.Y));
                EXPECT_GT(HeadAhead(ink, dx, dy), 0.3) << "the head leads";
                break;
            case Inward:
            case Outward:
                EXPECT_EQ(InkAxis(ink), axisOf(c.X, c.Y));
                // Measured whole, the two heads of a pair would cancel out, so each half is
                // measured by itself, outward from the centre.
                for (int half : {1, -1}) {
                    const double head = HeadAhead(ink, dx, dy, half);
                    if (c.Kind == Inward)
                        EXPECT_LT(head, -0.15) << "the heads point at the centre";
                    else
                        EXPECT_GT(head, 0.15) << "the heads point away from the centre";
                }
                break;
            case Dash:
            case Mark: {
                // The starting values lie outside the range of U and V, so the first point
                // replaces them all.
                double left = 1, right = -1, top = 1, bottom = -1;
                for (const TInk& i : ink) {
                    left = std::min(left, i.U);
                    right = std::max(right, i.U);
                    top = std::min(top, i.V);
                    bottom = std::max(bottom, i.V);
                }
                if (c.Kind == Dash) {
                    // The extents run between pixel centres and so come out one pixel short: ink 8
                    // pixels wide in a 20-pixel icon measures 7 / 20 = 0.35.
                    EXPECT_LT(bottom - top, 0.25) << "flat";
                    EXPECT_GT(right - left, 2 * (bottom - top)) << "wider than high";
                    EXPECT_LT(right - left, 0.6) << "short";
                } else {
                    EXPECT_NEAR(right - left, bottom - top, 0.1) << "round";
                    EXPECT_GT(right - left, 0.5);
                }
                break;
            }
            // Empty icons have left the loop body by the continue above; the case only completes
            // the list of kinds.
            case Empty:
                break;
            }
        }
    }
}

TEST(CheckList, ChangesByCodeFireNothingAndClicksDo)
{
    test::TFixedTree tree;
    TFrameCheckList* list = CreateCheckList(tree.Root->CreateChildFrame(), u"list");
    list->SetSize(200, 100);
    TChangeCount changes;
    list->GetEvents()->Add(fcChange, &changes);
    TFrameCheckBox* box = list->AddCheckBox();
    TFrameRadioButton* r1 = list->AddRadioButton();
    list->AddRadioButton();
    EXPECT_EQ(list->Count(), 3);
    EXPECT_GT(r1->GetBoundsRect().Top, box->GetBoundsRect().Top);
    // Sets all three rows by code. Row 2 unchecks its fellow radio button in row 1, while the
    // check box in row 0 is not part of that group and stays checked.
    list->SetChecked(0, true);
    list->SetChecked(1, true);
    list->SetChecked(2, true);
    EXPECT_EQ(changes.Count, 0);
    EXPECT_TRUE(list->IsChecked(0));
    EXPECT_FALSE(list->IsChecked(1)) << "the radio buttons uncheck each other";
    EXPECT_TRUE(list->IsChecked(2));
    // Toggle stands for the user's click and is reported once, unlike SetChecked.
    box->Toggle();
    EXPECT_EQ(changes.Count, 1);
    // An index past the last of the three rows reads as unchecked.
    EXPECT_FALSE(list->IsChecked(5));
}

}  // namespace
}  // namespace kov
