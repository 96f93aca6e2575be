// Form services without windows: placement on stand-in monitors (default bounds, placement
// texts, fitting), the root tag, form components filling their owner, modal bookkeeping when
// the loop raises, menus from text, the popup shadow, hint word scanning and wrapping, and the
// image panel's centring.
#include "Controls/ControlsTestUtil.h"
#include "FakeDesktop.h"
#include "FormServicesTestUtil.h"
#include "KovTest.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxDrawFormServices.h"
#include "qxFormComponents.h"
#include "qxFormServices.h"
#include "qxFrameHint.h"
#include "qxImage.h"
#include "qxImagePanel.h"
#include "qxMenuServices.h"
#include <stdexcept>

namespace kov {
namespace {

// Drives the form services through TPlainServices, which keeps bounds, visibility and the
// maximized state in plain fields, so a test sets them directly and reads the outcome back. The
// placement tests set up a fake desktop first, because every expected rectangle is worked out from
// its monitors and work areas. The frame-based tests hang controls on a TControlTree and tie the
// services to its root, which is how a control finds them. EXPECT_RECT compares rectangles through
// SameBounds and prints the edges actually found.
bool SameBounds(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The macro evaluates r several times, so pass an expression without side effects. It ends without
// a semicolon so that callers can append their own message with <<.
#define EXPECT_RECT(r, l, t, rr, b) \
    EXPECT_TRUE(SameBounds((r), TRect{l, t, rr, b})) \
        << (r).Left << "," << (r).Top << "," << (r).Right << "," << (r).Bottom

// Two monitors side by side: a 1920 x 1080 primary with a 40-pixel task bar, a 1280 x 1024
// right of it.
struct TwoMonitors {
    // The first list holds whole monitors, the second their work areas. Only the primary differs,
    // 1080 against 1040 at the bottom, so a result computed from the wrong list shows up in the
    // vertical numbers.
    test::TFakeDesktop Desktop{{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}},
                               {{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}}};
};

// The margins come off the primary's 1920 x 1040 work area: 15% of 1920 is 288 on the left and
// right, 10% of 1040 is 104 at the top and bottom, which gives 1920 - 288 = 1632 and 1040 - 104 =
// 936.
TEST(FormPlacement, DefaultBoundsLeaveFifteenAndTenPercentOfTheWorkArea)
{
    TwoMonitors m;
    auto s = New<test::TPlainServices>();
    s->SetDefaultBounds();
    EXPECT_RECT(s->Bounds, 288, 104, 1632, 936);
}

TEST(FormPlacement, FittingMovesOntoTheLargerPartCentresWideFormsAndLostOnes)
{
    TwoMonitors m;
    // In the second row 220 pixels lie on the primary and 380 on the second monitor, so the second
    // wins and the left edge moves to 1920. In the third the bottom edge passes 1040 by 160, so
    // the form moves up by 160. The fourth is 1600 wide against a 1280 work area whose middle is
    // 2560, hence 2560 - 800 = 1760. The last centres 400 x 300: (1920 - 400) / 2 = 760 and (1040
    // - 300) / 2 = 370.
    struct Case {
        TRect From;
        TRect To;
        const char* Why;
    } cases[] = {
        {{100, 100, 900, 700}, {100, 100, 900, 700}, "inside one work area: untouched"},
        {{1700, 100, 2300, 500}, {1920, 100, 2520, 500}, "most of it on the second monitor"},
        {{1500, 900, 1800, 1200}, {1500, 740, 1800, 1040}, "pushed up off the task bar"},
        {{1800, 0, 3400, 300}, {1760, 0, 3360, 300}, "wider than the second: centred there"},
        {{5000, 5000, 5400, 5300}, {760, 370, 1160, 670}, "on no monitor: centred on the primary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto s = New<test::TPlainServices>();
        s->Bounds = c.From;
        s->FitToMonitor(false);
        EXPECT_RECT(s->Bounds, c.To.Left, c.To.Top, c.To.Right, c.To.Bottom);
    }
}

// A placement text holds the offset of the form's centre from the centre of the reference
// rectangle, then width and height, and a fifth field of 1 only when the form is maximized.
// Storing offsets from the centre is why one text can be applied to a different reference.
TEST(FormPlacement, SavedTextsRestoreTheSameNormalBoundsAndTheMaximizedField)
{
    TwoMonitors m;
    const TRect ref{0, 0, 1920, 1040};
    auto s = New<test::TPlainServices>();
    s->Bounds = {660, 220, 1460, 820};  // 800 x 600, centre 100 right of the reference centre
    EXPECT_EQ(SaveFormPlacement(s.Get(), ref), u"100,0,800,600");
    s->Maximized = true;
    EXPECT_EQ(SaveFormPlacement(s.Get(), ref), u"100,0,800,600,1");
    // An empty reference falls back to the form's work area. Here that equals ref, so the text
    // does not change.
    EXPECT_EQ(SaveFormPlacement(s.Get(), {}), u"100,0,800,600,1") << "empty: the work area";

    // The defaults passed below are 640 x 480. Centred on (960, 520) they give 640, 280, 1280,
    // 760, the rectangle of most fallback rows. With a width of 800 and the default height the
    // left edge is 960 - 400 = 560. A width above the limit takes the reference's 1920, while one
    // that overflows the number counts as unreadable and takes the default 640.
    struct Case {
        const char16_t* Text;
        TRect Want;
        bool Maximized;
        const char* Why;
    } cases[] = {
        {u"100,0,800,600", {660, 220, 1460, 820}, false, "the saved text"},
        {u"100,0,800,600,1", {660, 220, 1460, 820}, true, "maximized"},
        {u"100,0,800,600,2", {660, 220, 1460, 820}, false, "a fifth field other than 1"},
        {u"", {640, 280, 1280, 760}, false, "empty: the default size centred"},
        {u"5,5", {645, 285, 1285, 765}, false, "offsets only"},
        {u"x,,800", {560, 280, 1360, 760}, false, "non-numeric fields take defaults"},
        {u"0,0,-5,0", {640, 280, 1280, 760}, false, "negative and zero sides"},
        {u"0,0,99999,480", {0, 280, 1920, 760}, false, "a side above the limit: the work area's"},
        {u"0,0,99999999999,480", {640, 280, 1280, 760}, false, "overflowing: the default"},
        {u"2147483647,-2147483648,640,480", {640, 280, 1280, 760}, false,
         "offsets far off every monitor: centred on the primary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        auto r = New<test::TPlainServices>();
        RestoreFormPlacement(r.Get(), c.Text, ref, 640, 480);
        EXPECT_RECT(r->Bounds, c.Want.Left, c.Want.Top, c.Want.Right, c.Want.Bottom);
        EXPECT_EQ(r->Maximized, c.Maximized);
        // Checked for every row, so no text, however odd, can produce a form wider than the limit.
        EXPECT_LE(r->Bounds.Width(), kMaxFormSide);
    }
}

// Large values come from every source at once: the text asks for a width of 40000, its height of 0
// is unusable and brings in the default 70000, and the reference is 90000 square. Both sides must
// still end at the limit, and the offsets are read unchanged.
TEST(FormPlacement, ReaderNeverGivesASideAboveTheLimit)
{
    const TFormPlacement p = ReadPlacementText(u"1,2,40000,0", 50000, 70000, {90000, 90000});
    EXPECT_EQ(p.DX, 1);
    EXPECT_EQ(p.DY, 2);
    EXPECT_EQ(p.W, kMaxFormSide);
    EXPECT_EQ(p.H, kMaxFormSide);
}

// The lookup starts at a child control and answers with the services tagged on its root. Giving
// the services another root has to clear the tag on the old one, otherwise controls there would
// still find a form they no longer belong to.
TEST(FormServices, RootTagFindsTheFormAndMovesWithTheRoot)
{
    test::TControlTree tree;
    test::TControlTree other;
    auto child = New<TFrameControl>(tree.Root->CreateChildFrame());
    EXPECT_EQ(FormServicesOf(child.Get()), nullptr) << "a root without a tag";
    auto s = New<test::TPlainServices>();
    s->SetRootControl(tree.Root.Get());
    EXPECT_EQ(FormServicesOf(child.Get()), s.Get());
    s->SetRootControl(other.Root.Get());
    EXPECT_EQ(FormServicesOf(child.Get()), nullptr);
    EXPECT_EQ(FormServicesOf(other.Root.Get()), s.Get());
    s->SetRootControl(nullptr);
    EXPECT_EQ(FormServicesOf(other.Root.Get()), nullptr);
    EXPECT_EQ(s->RootTag, nullptr);
    // Drops the test's reference before the services and both trees go out of scope.
    child.Reset();
}

TEST(FormServices, FillOwnerComponentFollowsEveryResizeLessItsMargins)
{
    test::TControlTree tree;
    auto s = New<test::TPlainServices>();
    s->SetRootControl(tree.Root.Get());
    tree.Root->SetSize(200, 100);
    auto* c = new TFormComponent(tree.Root.Get(), false);
    Free(c);  // the root holds it
    EXPECT_EQ(c->FormServices, s.Get());
    // Set before SetFillOwner, so that the first placement already respects them: 200 x 100 less 4
    // on each side is 4, 4, 196, 96.
    c->MarginLeft = c->MarginTop = c->MarginRight = c->MarginBottom = 4;
    c->SetFillOwner(true);
    EXPECT_RECT(c->GetBoundsRect(), 4, 4, 196, 96);
    tree.Root->SetSize(300, 150);
    EXPECT_RECT(c->GetBoundsRect(), 4, 4, 296, 146);
    // Once filling is off the component keeps its last bounds, even though the root shrinks to 100
    // x 50 and no longer contains them.
    c->SetFillOwner(false);
    tree.Root->SetSize(100, 50);
    EXPECT_RECT(c->GetBoundsRect(), 4, 4, 296, 146);
    // The services are declared after the tree and so are destroyed first; the root is untagged
    // before that happens.
    s->SetRootControl(nullptr);
}

// ShowModal records the owner and raises its modal count before the loop runs, and must undo both
// when an exception leaves the loop. Otherwise the owner would stay busy for good.
TEST(FormServices, ShowModalRestoresOwnerAndCountsWhenTheLoopRaises)
{
    auto owner = New<test::TPlainServices>();
    auto earlier = New<test::TPlainServices>();
    auto dialog = New<test::TPlainServices>();
    // An owner is set beforehand so that the test can tell restoring the former value from merely
    // clearing it.
    dialog->ModalOwner = earlier.Get();
    dialog->ModalLoop = [&] {
        EXPECT_EQ(dialog->ModalOwner, owner.Get());
        EXPECT_EQ(owner->ModalCount, 1);
        EXPECT_TRUE(owner->IsBusy());
        throw std::runtime_error("loop failed");
    };
    EXPECT_THROW(dialog->ShowModal(owner.Get()), std::runtime_error);
    EXPECT_EQ(dialog->ModalOwner, earlier.Get());
    EXPECT_EQ(owner->ModalCount, 0);
    EXPECT_FALSE(owner->IsBusy());
    // Without a loop function DoShowModal returns true at once; the old one would raise again.
    dialog->ModalLoop = nullptr;
    EXPECT_TRUE(dialog->ShowModal(nullptr)) << "no owner is allowed";
}

// Commas separate the items and bars separate caption, command and shortcut within an item; the
// shortcut may be missing, as in the third item.
TEST(FormServices, MenuFromTextMakesOneItemPerPartWithValidShortcuts)
{
    TMenuDesc* m = TFormServices::MenuFromText(u"Edit", u"Cut|cut|Ctrl+X,Copy|copy|Nonsense+,Go|go");
    ASSERT_EQ(m->Count(), 3);
    EXPECT_EQ(m->Title, u"Edit");
    EXPECT_EQ(m->Items[0].Caption, u"Cut");
    EXPECT_EQ(m->Items[0].Command, "cut");
    // The low 16 bits of a shortcut hold the key and the bits from 16 up the shift state, so
    // Ctrl+X reads as 8 above 'X'.
    EXPECT_EQ(m->Items[0].ShortCut & 0xFFFF, 'X');
    EXPECT_EQ((m->Items[0].ShortCut >> 16) & 15, 8) << "Ctrl";
    EXPECT_EQ(m->Items[1].ShortCut, 0) << "an unparsable shortcut is left out";
    EXPECT_EQ(m->Items[2].Command, "go");
    EXPECT_EQ(m->Items[2].Disabled, 0);
    // The caller owns the menu that MenuFromText returns.
    Free(m);
}

// The last argument says whether the menu is handed over. A menu that is handed over must be
// released even when nothing can be shown, and one that is not must keep its count.
TEST(FormServices, PopupMenuWithoutMenuOrMenuServicesShowsNothing)
{
    auto s = New<test::TPlainServices>();
    EXPECT_FALSE(PopupMenu(s.Get(), nullptr, 0, 0, true)) << "nil menu: nothing freed";
    auto kept = New<TMenuDesc>(u"kept");
    EXPECT_FALSE(PopupMenu(s.Get(), kept.Get(), 0, 0, false));
    EXPECT_EQ(kept->RefCount(), 1) << "not handed over: untouched";
    auto* given = new TMenuDesc(u"given");
    // The second reference raises the count to 2 and keeps the object alive, so that it can still
    // be inspected after PopupMenu has released the first.
    auto watch = TRef<TMenuDesc>::Share(given);
    EXPECT_FALSE(PopupMenu(nullptr, given, 0, 0, true));
    EXPECT_EQ(watch->RefCount(), 1) << "handed over: released";
}

TEST(PopupShadow, AlphaEasesInFromTheEdgesAndTheMiddleStaysClear)
{
    TRef<TDirectBitmap> b = TDrawFormServices::MakeShadowBitmap(20, 20, 8, 0xFF000000);
    // Each pixel takes four bytes with alpha in the last one, so the alpha of column x sits at x *
    // 4 + 3.
    auto alpha = [&](int32_t x, int32_t y) { return b->Row(y)[x * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    for (int32_t y = 8; y < 12; ++y)
        for (int32_t x = 8; x < 12; ++x)
            EXPECT_EQ(alpha(x, y), 0) << "middle " << x << "," << y;
    // Stops at 7 because the clear middle starts at 8, where alpha drops back to 0. The right edge
    // is read mirrored, from column 19 inwards.
    for (int32_t i = 1; i < 8; ++i) {
        EXPECT_GE(alpha(i, 10), alpha(i - 1, 10)) << "left edge " << i;
        EXPECT_GE(alpha(10, i), alpha(10, i - 1)) << "top edge " << i;
        EXPECT_GE(alpha(19 - i, 10), alpha(20 - i, 10)) << "right edge " << i;
    }
    EXPECT_EQ(alpha(4, 10), 127) << "f = 127.5 eases to just below half";
    // With a border of 0 there is nothing to ease, so even the last pixel of the 3 x 2 bitmap is
    // fully opaque.
    TRef<TDirectBitmap> solid = TDrawFormServices::MakeShadowBitmap(3, 2, 0, 0xFF102030);
    EXPECT_EQ(solid->Row(1)[2 * 4 + 3], 255);
}

// Positions count from 1. The word ab fills 3 and 4, so e lands on the tab at 5 and p behind it at
// 6. The word cd ends at 7, giving 8 and 9. The failing third call leaves e at 9, one past the
// eight characters.
TEST(HintWords, ScannerSkipsBlanksAndStopsAtTheEnd)
{
    const UnicodeString t = u"  ab\tcd ";
    int32_t e = 1, p = 1;
    ASSERT_TRUE(NextHintWord(t, e, p));
    EXPECT_EQ(e, 5);
    EXPECT_EQ(p, 6);
    ASSERT_TRUE(NextHintWord(t, e, p));
    EXPECT_EQ(e, 8);
    EXPECT_EQ(p, 9);
    EXPECT_FALSE(NextHintWord(t, e, p));
    EXPECT_EQ(e, 9);
}

TEST(HintWrap, LongWordsStandAloneBlanksDropAtBreaksLeadingBlanksStay)
{
    test::TControlTree tree;
    auto c = New<TFrameControl>(tree.Root->CreateChildFrame());
    auto* hint = GetControlHint(c.Get());
    ASSERT_NE(hint, nullptr);
    const TFontParams font = tree.Styles->DefFont;
    auto width = [&](const UnicodeString& s) {
        return c->Frame()->CreateTextElement(s, 1, int32_t(s.size()), font, 0)->GetWidth();
    };
    const int32_t word = width(u"Extraordinarily");
    // Guards the arithmetic below: with a width near zero the derived limit would say nothing
    // about wrapping.
    ASSERT_GT(word, 20);
    // The first word measures 1.2 times the limit: it stands alone.
    const int32_t limit = word * 100 / 120;
    ASSERT_TRUE(hint->WrapText(u"Extraordinarily big  hint", limit));
    // Only a minimum is asked for, because the real font decides whether the two short words share
    // the second line.
    ASSERT_GE(hint->Lines.size(), 2u);
    EXPECT_EQ(hint->Lines[0], u"Extraordinarily");
    EXPECT_EQ(hint->Lines[1].front(), u'b') << "blanks at the break are dropped";
    ASSERT_TRUE(hint->WrapText(u"  a b", 100000));
    ASSERT_EQ(hint->Lines.size(), 1u);
    EXPECT_EQ(hint->Lines[0], u"  a b") << "leading blanks stay";
    // Two words of 5000 letters against a limit of 50: a word too wide for the limit is never
    // split, so there are exactly two lines.
    const UnicodeString many(5000, u'w');
    ASSERT_TRUE(hint->WrapText(many + u" " + many, 50));
    EXPECT_EQ(hint->Lines.size(), 2u) << "any length wraps";
    c.Reset();
}

TEST(HintLookup, SetControlHintRemovesCreatesAndReuses)
{
    test::TControlTree tree;
    auto c = New<TFrameControl>(tree.Root->CreateChildFrame());
    EXPECT_EQ(SetControlHint(nullptr, u"", kHintNoWrap), nullptr);
    TFrameControlHint* a = SetControlHint(c.Get(), u"one");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(FindControlHint(c.Get()), a);
    EXPECT_EQ(a->Lines, std::vector<UnicodeString>{u"one"});
    EXPECT_EQ(SetControlHint(c.Get(), u"two"), a) << "reused";
    EXPECT_EQ(a->Lines, std::vector<UnicodeString>{u"two"});
    // Empty text removes the hint, so the pointer in a is not used after this call.
    EXPECT_EQ(SetControlHint(c.Get(), u""), nullptr);
    EXPECT_EQ(FindControlHint(c.Get()), nullptr) << "removed";
    EXPECT_NE(SetControlHint(c.Get(), u"three"), nullptr) << "made again";
    c.Reset();
}

// A picture is scaled down to fit but not enlarged, then centred. The 40 x 20 one starts at (100 -
// 40) / 2 = 30 and (80 - 20) / 2 = 30. The 200 x 100 one halves to 100 x 50 with its top at 15. At
// a panel width of 50 it becomes 50 x 25, and (80 - 25) / 2 = 27.5 is cut to 27.
TEST(ImagePanel, PicturesAreFittedCentredAndRefittedOnResize)
{
    test::TControlTree tree;
    TImagePanel* panel = CreateImagePanel(tree.Root->CreateChildFrame(), u"preview");
    panel->SetSize(100, 80);
    EXPECT_TRUE(panel->PictureRect().IsEmpty());
    auto small = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(40, 20, A8R8G8B8));
    TRef<TImage> img = CreateImageFromBitmap(small.Get(), true, u"small");
    panel->SetImage(img.Get());
    EXPECT_RECT(panel->PictureRect(), 30, 30, 70, 50) << "smaller: its own size, centred";
    auto big = TRef<TDirectBitmap>::Adopt(new TDirectBitmap(200, 100, A8R8G8B8));
    TRef<TImage> bigImg = CreateImageFromBitmap(big.Get(), true, u"big");
    panel->SetImage(bigImg.Get());
    EXPECT_RECT(panel->PictureRect(), 0, 15, 100, 65) << "fitted with its aspect";
    panel->SetSize(50, 80);
    EXPECT_RECT(panel->PictureRect(), 0, 27, 50, 52) << "refitted";
    // A failed load also drops the picture shown before.
    EXPECT_FALSE(panel->LoadImage(u"/nonexistent/picture.png"));
    EXPECT_TRUE(panel->PictureRect().IsEmpty());
}

}  // namespace
}  // namespace kov
