// The rich text view repaints only what an edit changed: each edit below is painted twice, once
// into a bitmap that keeps the last picture and repaints only the area the view invalidated,
// once wholly into a fresh bitmap; the two must be the same to the byte. Real text (DejaVu Sans
// from the fixture fonts) on the CPU drawer, edits through the editing engine.
#include "SysDevDrawer.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxCommFrameControls.h"
#include "qxDrawForm.h"
#include "qxDrawFrameUtils.h"
#include "qxDrawFrames.h"
#include "qxFrameRichText.h"
#include "qxFrameRichTextEditor.h"
#include "qxImageTextElement.h"
#include "qxInputTypes.h"
#include "qxTextServices.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kov {
namespace {

using RichTextStore::TTextPosition;

// The picture's size in pixels. The view is 20 narrower and starts at 10, which leaves a grey
// strip of 10 on either side.
constexpr int32_t kW = 360, kH = 260;

class TRepaintDrawer : public TSysDevDrawer {
protected:
    // Fixes the format at three bytes a pixel. Pixels and Difference both count on that when they
    // multiply by 3.
    TRef<TDirectBitmap> CreateBuffer(int32_t w, int32_t h) override
    {
        return New<TDirectBitmap>(w, h, R8G8B8);
    }
};

// Real text elements; what the frames invalidate is gathered for the next paint.
class TRepaintDevice : public TFrameDevice {
public:
    TRepaintDevice() : TFrameDevice(96, 96) {}
    // One rectangle around everything invalidated since the last Repaint. Two small changes far
    // apart therefore count as the whole area between them.
    TRect Dirty{};
    void UpdatePendingChanged(bool) override {}
    // With the origin at 0, 0 screen coordinates are picture coordinates, so ClientToScreen can be
    // compared directly with the dirty rectangle.
    TPoint GetScreenOrigin(TDrawFrame*) override { return {0, 0}; }
    void InvalidateRect(const TRect& r) override { Dirty = UnionRect(Dirty, r); }
    TRef<TTextElement> CreateTextElement(const UnicodeString& text, int32_t start, int32_t count,
                                         const TFontParams& font, int32_t direction) override
    {
        return CreateImageTextElement(text, start, count, font, direction);
    }
    void GetFontMetrics(TFontMetrics& m, const TFontParams& font) override
    {
        m = FontUtils->GetFontMetrics(font);
    }
};

// A bitmap and the surface that paints the frame tree into it.
struct TCanvas {
    // The surface paints through the drawer, so the drawer is made first and given its bounds
    // before the surface is created on it.
    TRef<TRepaintDrawer> Drawer = New<TRepaintDrawer>();
    TRef<TDevDrawSurface> Surface;

    TCanvas(TFrameDevice* device, TDrawFrame* root)
    {
        Drawer->SetBounds(0, {0, 0, kW, kH});
        Surface = New<TDevDrawSurface>(Drawer.Get());
        // The callback keeps plain pointers to the device and the root frame, so a canvas must be
        // gone before either of them is.
        Surface->SetPaintCallback([device, root](TDevDrawSurface* s) {
            TRect clip;
            // The clip is the area handed to Paint, and the frames are painted within it. Whatever
            // lies outside keeps its old pixels, which is how a missed invalidation comes to
            // light.
            s->GetPaintArea(clip);
            device->PaintFrames(s, root, {0, 0}, clip);
        });
    }
    std::vector<uint8_t> Pixels() const
    {
        std::vector<uint8_t> out;
        const TDirectBitmap* b = Drawer->Bitmap();
        // Copies row by row and takes kW * 3 bytes from each, so padding at the end of a row
        // cannot enter the comparison. The result is packed: 360 * 260 * 3 = 280800 bytes.
        for (int32_t y = 0; y < kH; ++y)
            out.insert(out.end(), b->Row(y), b->Row(y) + kW * 3);
        return out;
    }
};

// Empty when the pictures are the same; else how many pixels differ and their bounds.
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int64_t n = 0;
    TRect bounds{};
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            // Both buffers must be full pictures from Pixels. The pixel at x = 5, y = 2 starts at
            // byte (2 * 360 + 5) * 3 = 2175.
            const size_t i = size_t(y * kW + x) * 3;
            if (std::memcmp(&a[i], &b[i], 3) == 0)
                continue;
            ++n;
            bounds = UnionRect(bounds, {x, y, x + 1, y + 1});
        }
    if (n == 0)
        return {};
    return std::to_string(n) + " pixels differ within (" + std::to_string(bounds.Left) + ", " +
           std::to_string(bounds.Top) + ") - (" + std::to_string(bounds.Right) + ", " +
           std::to_string(bounds.Bottom) + ")";
}

// Holds a view with four paragraphs and a kept picture of it. A test makes an edit, calls Repaint
// to bring the picture up to date in part, and compares it with WholePicture.
struct FrameRichTextRepaint : ::testing::Test {
    TRef<TRepaintDevice> Device = New<TRepaintDevice>();
    TRef<TDrawFrame> RootFrame = TDrawFrame::CreateRoot(Device.Get());
    TRef<TFramePanel> Root;  // grey where the view is not
    TFrameRichText* View = nullptr;
    TRef<TFrameRichTextEditor> Editor = New<TFrameRichTextEditor>();
    std::unique_ptr<TCanvas> Kept;
    TRect LastDirty{};

    void SetUp() override
    {
        // The update stays open until the end of TearDown. Changes are gathered meanwhile, and
        // Repaint collects them itself through UpdateRegions.
        BeginFrameUpdate();
        Root = New<TFramePanel>(RootFrame.Get());
        Root->SetSize(kW, kH);
        Root->SetColor(RGBAToColor32(90, 90, 90, 255));
        View = New<TFrameRichText>(Root->CreateChildFrame(), false).Get();
        View->PageColor = RGBAToColor32(20, 30, 60, 255);
        View->AutoHeight = true;
        View->SetSize(kW - 20, kH);
        View->SetPosition(10, -6);  // the first line partly above the window
        auto* store = View->Store.Get();
        store->StyleFactory->SetFont("DejaVu Sans", 12, 0);
        const char16_t* paragraphs[] = {
            u"Short line.\r",
            (u"A longer paragraph that wraps over several lines of the view, with words "
             u"enough to fill three of them at this width and some more.\r"),
            u"Bold and coloured\r", u"fin",
        };
        // The first three pieces end with a paragraph break and the last does not, which makes
        // blocks 0 to 3. Style and colour are set on each round because they would otherwise carry
        // over from the third piece to the fourth.
        for (int i = 0; i < 4; ++i) {
            store->StyleFactory->SetFontStyleBit(0, i == 2);
            store->StyleFactory->SetColor(i == 2 ? 0xFF4040 : 0xFFFFFF);
            store->InsertText(paragraphs[i]);
        }
        Editor->AttachStore(store);
        View->SetFocus();
        Editor->AttachView(View, 1, 1);
        if (Editor->Caret)
            Editor->Caret->SetVisible(false);  // blinking is the caret's own repaint
        // The text is laid out before the first Repaint, which gives the kept bitmap the full
        // picture that later partial paints build on.
        View->FormatText(true);
        Kept = std::make_unique<TCanvas>(Device.Get(), RootFrame.Get());
        Repaint();
    }
    void TearDown() override
    {
        // The canvas goes first because its callback points at the device and the root frame. The
        // store's listener is cleared before Root is released, since the view lives in Root's
        // tree.
        Kept.reset();
        Editor->AttachView(nullptr, 1, 1);
        Editor.Reset();
        View->Store->Listener = nullptr;
        Root.Reset();
        RootFrame.Reset();
        EndFrameUpdate();
    }
    // Paints what was invalidated into the kept bitmap; returns that area in pixels.
    int64_t Repaint()
    {
        // Turns the pending changes into calls of InvalidateRect, so it has to come before Dirty
        // is read.
        Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, kW, kH});
        const TRect dirty = IntersectRects(Device->Dirty, {0, 0, kW, kH});
        // Emptied before painting, so that anything invalidated during the paint is kept for the
        // next call.
        Device->Dirty = {};
        LastDirty = dirty;
        // With nothing invalidated the kept bitmap stays as it is. LastDirty is already set by
        // then and is empty too.
        if (dirty.IsEmpty())
            return 0;
        Kept->Surface->Paint(dirty);
        return int64_t(dirty.Right - dirty.Left) * (dirty.Bottom - dirty.Top);
    }
    std::vector<uint8_t> WholePicture()
    {
        // A new bitmap holds nothing from earlier paints, so it shows what the frames look like
        // now. Dirty is left alone, and calling this does not hide an area still to be repainted.
        TCanvas fresh(Device.Get(), RootFrame.Get());
        fresh.Surface->Paint({0, 0, kW, kH});
        return fresh.Pixels();
    }
    // Calls the engine directly instead of going through the control tree, so the focus plays no
    // part in it.
    void Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        Editor->KeyDown(k);
    }
    // Takes an offset within the given paragraph, not one through the whole text. The closing
    // Repaint uses up what the move itself invalidated, so the next one measures the edit alone.
    void Place(int32_t offset, int32_t block)
    {
        View->Store->SetSelection({offset, block}, {offset, block});
        Editor->SyncSelection();
        Repaint();
    }
};

TEST_F(FrameRichTextRepaint, TypingRepaintsOnlyItsLine)
{
    const std::vector<uint8_t> before = Kept->Pixels();
    Place(6, 1);
    EXPECT_EQ(Difference(Kept->Pixels(), before), "") << "a caret move repaints no text";
    Editor->ReplaceSelection(u"x");
    const int64_t area = Repaint();
    // The bounds work as a pair: above zero shows that the edit was noticed, and 360 * 40 = 14400
    // of the picture's 93600 pixels shows that it stayed near its line.
    EXPECT_GT(area, 0);
    // One line of 12-point text and its margins, not the view.
    EXPECT_LE(area, int64_t(kW) * 40) << "repainted " << area << " pixels";
    // The picture must also have changed, or the equality below would hold for an edit that drew
    // nothing.
    EXPECT_NE(Difference(Kept->Pixels(), before), "");
    EXPECT_EQ(Difference(Kept->Pixels(), WholePicture()), "");
}

TEST_F(FrameRichTextRepaint, ANewLineRepaintsFromItsParagraphDown)
{
    struct TCase {
        const char16_t* Text;
        const char* Why;
    };
    for (const TCase& c : {TCase{u"\r", "a paragraph break"},
                           TCase{u" and words that wrap onto a line of their own", "a wrap"}}) {
        SCOPED_TRACE(c.Why);
        // Both cases run on the same view, so the height is read anew each time. AutoHeight lets
        // the view grow with its text, which shows that a line was really added.
        const int32_t before = View->Height();
        Place(17, 2);  // the end of "Bold and coloured"
        const auto* block = static_cast<TFrameTextBlock*>(View->Store->GetBlock(2));
        // Read before the edit, since the edit lays the paragraph out again.
        const int32_t top = block->Panel->ClientToScreen(0, 0).Y;
        Editor->ReplaceSelection(c.Text);
        Repaint();
        EXPECT_GT(View->Height(), before);
        EXPECT_GE(LastDirty.Top, top - 2) << "what is above the paragraph stays";
        EXPECT_EQ(Difference(Kept->Pixels(), WholePicture()), "");
    }
}

// Runs a chain of edits and compares the two pictures after each. Every step starts from the text
// and selection the one before it left, so their order matters: Enter splits the paragraph again
// just where Backspace joined it.
void EditAndCompare(FrameRichTextRepaint& test)
{
    struct TStep {
        const char* Why;
        std::function<void(FrameRichTextRepaint&)> Do;
    };
    const TStep steps[] = {
        {"typing at the end of the first line",
         [](auto& t) { t.Place(11, 0), t.Editor->ReplaceSelection(u"!"); }},
        {"typing that rewraps the long paragraph",
         [](auto& t) { t.Place(2, 1), t.Editor->ReplaceSelection(u"much much "); }},
        {"Backspace at a paragraph's start joins it to the one before",
         [](auto& t) { t.Place(0, 2), t.Key(vkBack); }},
        {"Enter splits it again", [](auto& t) { t.Editor->ReplaceSelection(u"\r"); }},
        {"Shift+Down selects across paragraphs", [](auto& t) { t.Key(vkDown, ssShift); }},
        {"Shift+Right extends the selection", [](auto& t) { t.Key(vkRight, ssShift); }},
        {"a style bit on the selection", [](auto& t) { t.Editor->SetStyleBit(1, true); }},
        {"a colour on the selection", [](auto& t) { t.Editor->SetTextColor(0xFF00FF00); }},
        {"typing over the selection", [](auto& t) { t.Editor->ReplaceSelection(u"y"); }},
        {"a selection collapsed by a move", [](auto& t) {
             // The selection is painted before Right collapses it. Without the Repaint between
             // them the highlight would never reach the kept bitmap, and its removal would not be
             // tested.
             t.Key(vkLeft, ssShift), t.Key(vkLeft, ssShift), t.Repaint(), t.Key(vkRight);
         }},
        {"Delete at a paragraph's end", [](auto& t) { t.Key(vkEnd), t.Key(vkDelete); }},
        {"undo", [](auto& t) { t.Editor->UndoRedo(false); }},
        {"Ctrl+A", [](auto& t) { t.Editor->SelectAll(); }},
        {"everything deleted", [](auto& t) { t.Key(vkDelete); }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Why);
        step.Do(test);
        test.Repaint();
        // Stops at the first difference, because later steps would paint over a picture that is
        // already wrong.
        ASSERT_EQ(Difference(test.Kept->Pixels(), test.WholePicture()), "");
    }
}

TEST_F(FrameRichTextRepaint, EveryEditLooksAsIfPaintedWhole)
{
    EditAndCompare(*this);
}

TEST_F(FrameRichTextRepaint, EveryEditLooksAsIfPaintedWholeAtAnUnevenZoom)
{
    // An edge at 10 units now falls at 13.7 pixels, so an invalidated area rounded inwards would
    // leave a stale row or column. The zoomed picture is compared once before the edits, so a
    // failure there is not blamed on the first step.
    View->SetZoom(1.37);  // edges fall between pixels
    Repaint();
    ASSERT_EQ(Difference(Kept->Pixels(), WholePicture()), "");
    EditAndCompare(*this);
}


}  // namespace
}  // namespace kov
