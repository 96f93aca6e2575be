// The exponential slider scales of the shadow dialog (positions and values both ways, texts
// that are no numbers) and the angle dial (the angle a click gives, the needle's placement).
#include "ControlLibTestUtil.h"
#include "qxExpValueUtils.h"
#include "qxFrameRoundAngle.h"
#include "qxImage.h"
#include "qxLocal.h"
#include <cmath>
#include <numbers>

namespace kov {
namespace {

constexpr double kPi = std::numbers::pi;

// Each case ties one slider position to one value and checks both directions, so an error in
// either formula shows by itself.
TEST(ExpValueMap, ShadowScalesMapBothWays)
{
    struct TCase {
        const char* Name;
        TExpValueMap Map;
        double Position, Value;  // FromSlider(Position) == Value
    };
    const TCase cases[] = {
        {"distance at half travel", ShadowDistanceScale(), 50, 24.26},
        {"distance at the end", ShadowDistanceScale(), 100, 1000},
        {"distance 15", ShadowDistanceScale(), 43.70, 15},
        {"size at half travel", ShadowSizeScale(), 50, 20.44},
        {"size 16", ShadowSizeScale(), 43.53, 16},
        {"size at the start", ShadowSizeScale(), 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The tolerance grows with large values: 0.01 up to a value of 100, but 0.1 at 1000, where
        // a small step of the slider moves the value far.
        EXPECT_NEAR(c.Map.FromSlider(c.Position), c.Value, 0.01 * std::max(1.0, c.Value / 100));
        EXPECT_NEAR(c.Map.ToSlider(c.Value), c.Position, 0.01);
        // Going to a value and back must return the same position almost exactly, both ends of the
        // travel included.
        for (double x : {0.0, 1.0, 12.5, 50.0, 99.9, 100.0})
            EXPECT_NEAR(c.Map.ToSlider(c.Map.FromSlider(x)), x, 1e-9);
    }
}

TEST(ExpValueMap, TextsUseTheirDecimalsAndFallBackWhenNoNumber)
{
    const TExpValueMap d = ShadowDistanceScale(), s = ShadowSizeScale();
    // Half travel is 24.26, which the distance scale shows with one decimal as 24.3, while the
    // size scale keeps two and shows 20.44.
    EXPECT_EQ(d.SliderTextToValueText(u"50"), FloatToLocalStr(24.3, 1));
    EXPECT_EQ(d.SliderTextToValueText(u"50,0"), FloatToLocalStr(24.3, 1)) << "comma point";
    EXPECT_EQ(s.SliderTextToValueText(u"50"), FloatToLocalStr(20.44, 2));
    const UnicodeString fifteen = d.ValueTextToSliderText(u"15");
    // The slider text uses a point whatever the local decimal sign is, unlike the value texts
    // above.
    EXPECT_EQ(fifteen, FloatToLocalStr(d.ToSlider(15), 7, u'.')) << "7 decimals, point";
    EXPECT_EQ(fifteen.substr(0, 6), u"43.701");
    // Not a number: the slider text counts as position 0, the value text as the minimum.
    EXPECT_EQ(d.SliderTextToValueText(u"abc"), u"0");
    EXPECT_EQ(d.ValueTextToSliderText(u"abc"), u"0");
    EXPECT_EQ(s.ValueTextToSliderText(u""), u"0");
    // Below the minimum the slider rests at its start (no NaN text).
    EXPECT_EQ(d.ValueTextToSliderText(u"-5"), u"0");
}

// Each call spoils one thing in turn: a zero first argument, equal second and third arguments, a
// zero last argument.
TEST(ExpValueMap, InitRejectsDegenerateScales)
{
    TExpValueMap m;
    EXPECT_THROW(m.Init(0, 0, 100, 100), EAssertionFailed);
    EXPECT_THROW(m.Init(1, 5, 5, 100), EAssertionFailed);
    EXPECT_THROW(m.Init(1, 0, 100, 0), EAssertionFailed);
}

// Y grows downwards, so angles run clockwise on the screen: below the centre is a quarter turn and
// above it three quarters. Level right gives a full turn, not 0. For (30, 10) the offsets are 10
// and -10, which gives 7/4 pi.
TEST(DialAngle, AngleOfAPointAroundTheCentre)
{
    struct TCase {
        const char* Name;
        int32_t X, Y;
        double Angle;
    };
    const TCase cases[] = {
        {"below", 20, 35, kPi / 2},        {"above", 20, 5, 3 * kPi / 2},
        {"left", 2, 20, kPi},              {"level right", 38, 20, 2 * kPi},
        {"below right", 30, 30, kPi / 4},  {"above right", 30, 10, 7 * kPi / 4},
    };
    for (const TCase& c : cases)
        EXPECT_NEAR(DialAngleAt(20, 20, c.X, c.Y), c.Angle, 1e-12) << c.Name;
}

// Records each angle the dial reports. The callback captures this, so a host must stay where it
// was built and not be copied.
struct TDialHost {
    TDialHost()
    {
        Dial = CreateRoundAngle(Tree.Root->CreateChildFrame());
        Dial->SetPosition(10, 10);
        Dial->OnAngle = [this](double a) { Seen.push_back(a); };
    }
    test::TFixedTree Tree;
    TFrameRoundAngle* Dial = nullptr;
    std::vector<double> Seen;
};

TEST(GuiRoundAngle, ClicksAndDragsTurnTheNeedle)
{
    TDialHost h;
    ASSERT_TRUE(h.Dial->Face);
    ASSERT_EQ(h.Dial->Width(), h.Dial->Face->Params.Width);
    // Half the face; with the dial placed at (10, 10), its centre is at 10 + c in the tree's
    // coordinates.
    const int32_t c = h.Dial->Face->Params.Width / 2;
    // Below the centre.
    h.Tree.Mouse({10 + c, 10 + c + 10}, fkDown, fbLeft, ssLeft);
    EXPECT_TRUE(h.Dial->Tracking());
    ASSERT_EQ(h.Seen.size(), 1u);
    EXPECT_NEAR(h.Seen.back(), kPi / 2, 1e-12);
    // Dragged to the left of the centre, then above it.
    h.Tree.Mouse({10 + c - 10, 10 + c}, fkMove, 0, ssLeft);
    EXPECT_NEAR(h.Dial->GetAngle(), kPi, 1e-12);
    h.Tree.Mouse({10 + c, 10 + c - 10}, fkMove, 0, ssLeft);
    EXPECT_NEAR(h.Dial->GetAngle(), 3 * kPi / 2, 1e-12);
    h.Tree.Mouse({10 + c, 10 + c - 10}, fkUp, fbLeft, 0);
    EXPECT_FALSE(h.Dial->Tracking());
    const size_t n = h.Seen.size();
    // The same kind of move without the button held, and towards a new angle, so a dial still
    // tracking would add an entry.
    h.Tree.Mouse({10 + c + 10, 10 + c}, fkMove, 0, 0);
    EXPECT_EQ(h.Seen.size(), n) << "moves after the release turn nothing";
    // SetAngle does not report.
    h.Dial->SetAngle(1);
    EXPECT_EQ(h.Seen.size(), n);
}

TEST(GuiRoundAngle, NeedleStartsOnTheCentreAndPointsAlongTheAngle)
{
    TDialHost h;
    ASSERT_TRUE(h.Dial->Needle);
    const float cx = h.Dial->Face->Params.Width * 0.5f, cy = h.Dial->Face->Params.Height * 0.5f;
    const float nh = float(h.Dial->Needle->Params.Height);
    // The angles lie in different quadrants, since an error in a sign could cancel out at 0.
    for (double a : {0.0, kPi / 2, 2.0, kPi, 4.5}) {
        h.Dial->SetAngle(a);
        const TImageDrawParams p = h.Dial->NeedleTransform();
        // The middle of the needle's left edge.
        const float mx = p.Position.X + p.AxisY.X * nh * 0.5f;
        const float my = p.Position.Y + p.AxisY.Y * nh * 0.5f;
        EXPECT_NEAR(mx, cx, 1e-4) << a;
        EXPECT_NEAR(my, cy, 1e-4) << a;
        // The needle's length runs along (cos a, sin a): at a quarter turn that is (0, 1),
        // straight down, matching the angle a click below the centre gives.
        EXPECT_NEAR(p.AxisX.X, std::cos(a), 1e-6) << a;
        EXPECT_NEAR(p.AxisX.Y, std::sin(a), 1e-6) << a;
    }
}

}  // namespace
}  // namespace kov
