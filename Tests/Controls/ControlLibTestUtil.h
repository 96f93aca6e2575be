// Helpers of the control library's tests: a tree on the fixed-advance text device, form
// services without a window whose modal run is a script of the test, and a surface that paints
// fills into a pixel grid.
#pragma once
#include "Controls/ControlsTestUtil.h"
#include "GuiBackEndScopes.h"
#include "FixedTextDevice.h"
#include "KovTest.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxInputTypes.h"
#include <functional>
#include <vector>

namespace kov::test {

// Gives control tests a world without windows. TFixedTree builds a root control on a text device
// with fixed advances and turns points and keys into dispatched events; TScriptedServices wraps
// such a tree as a form whose modal run is a callback; TPixelSurface records fills for checking by
// pixel. The proxy makers wrap plain controls as option rows that exchange their state as text,
// and two functions carry ini documents to and from strings through a memory stream. The rectangle
// check reports the actual edges on a mismatch.
inline testing::AssertionResult RectIs(const TRect& r, int32_t l, int32_t t, int32_t rr, int32_t b)
{
    if (r.Left == l && r.Top == t && r.Right == rr && r.Bottom == b)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rectangle (" << r.Left << ", " << r.Top << ", "
                                       << r.Right << ", " << r.Bottom << ")";
}
#define EXPECT_RECT(r, l, t, rr, b) EXPECT_TRUE(::kov::test::RectIs((r), (l), (t), (rr), (b)))

// A 400 x 300 root with the light style set (theme 1: the dark one) on the fixed-advance
// device.
struct TFixedTree {
    // Built in order of need: the frame takes the device, the styles take the store and the
    // resolution, and the root takes frame and styles. The root gets the focus at the end so that
    // Key has a receiver.
    explicit TFixedTree(float ppi = 96, int32_t theme = 0)
    {
        Device = New<TFixedTextDevice>(ppi);
        RootFrame = TDrawFrame::CreateRoot(Device.Get());
        Styles = New<TControlStyles>(GetStylesStore(theme), ppi, ppi);
        Root = New<TStyledTestRoot>(RootFrame.Get(), Styles.Get());
        Root->SetSize(400, 300);
        Root->SetFocus();
    }
    // Children go while the root, its frame, the styles and the device still exist; then the root
    // is released before its frame.
    ~TFixedTree()
    {
        BeginFrameUpdate();
        Root->FreeChildren();
        Root.Reset();
        RootFrame.Reset();
        EndFrameUpdate();
    }
    void Mouse(TPoint p, uint8_t kind, int32_t button, TShiftState shift)
    {
        // Refreshes the regions first so that the hit test sees the present layout, since a test
        // may have moved controls after the last event. The area stays 400 x 300 even after the
        // root is resized.
        Device->UpdateRegions(RootFrame.Get(), {0, 0}, {0, 0, 400, 300});
        Device->DispatchMouse(RootFrame.Get(), p, p, shift, kind, button, true);
    }
    bool Key(uint16_t key, TShiftState shift = 0)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        Root->DispatchKey(k);
        return k.Handled;
    }
    TRef<TFixedTextDevice> Device;
    TRef<TDrawFrame> RootFrame;
    TRef<TControlStyles> Styles;
    TRef<TStyledTestRoot> Root;
};

// Services over a fixed tree, no window. The modal run calls Script (keys, clicks) and answers
// what Close was last given; Closed tells whether anything ended the run.
class TScriptedServices : public TFormServices {
public:
    explicit TScriptedServices(uint8_t kind) : TFormServices(kind)
    {
        SetRootControl(Tree.Root.Get());
    }
    // Tree holds the root control and frees it itself, so the services let go of it before the
    // base cleans up.
    void Dispose() override
    {
        SetRootControl(nullptr);
        TFormServices::Dispose();
    }
    UnicodeString GetCaption() override { return Caption; }
    void SetCaption(const UnicodeString& t) override { Caption = t; }
    // State 0 is visibility; other states read false and writes to them are dropped.
    bool GetState(int32_t i) override { return i == 0 && Visible; }
    void SetState(int32_t i, bool v) override
    {
        if (i == 0)
            Visible = v;
    }
    TRect DoGetBoundsRect() override { return Bounds; }
    void SetBoundsRect(const TRect& r) override { Bounds = r; }
    // Keeps the top left corner and resizes the root as well, which SetBoundsRect does not do.
    void SetClientSize(int32_t w, int32_t h) override
    {
        Bounds.Right = Bounds.Left + w;
        Bounds.Bottom = Bounds.Top + h;
        Tree.Root->SetSize(w, h);
    }
    bool IsActive() override { return true; }
    bool DoShowModal(TFormServices*) override
    {
        // Clearing both flags drops a Close from an earlier run. Without a Script, or with one
        // that never calls Close, the run answers false.
        Result = false;
        Closed = false;
        Visible = true;
        if (Script)
            Script(this);
        Visible = false;
        return Result;
    }
    void FlushUpdates() override {}
    bool ShowPopup(TFormServices*) override { return true; }
    // Notes the answer and does not interrupt Script, which runs to its own end; a later call
    // replaces the result.
    void Close(bool result) override
    {
        Result = result;
        Closed = true;
    }
    TRect GetNormalBounds() override { return Bounds; }
    bool KeyState(uint16_t) override { return false; }

    TFixedTree Tree;
    UnicodeString Caption;
    TRect Bounds{0, 0, 400, 300};
    bool Visible = false, Result = false, Closed = false;
    static inline std::function<void(TScriptedServices*)> Script;
};

// While alive, CreateFormServices makes scripted services.
struct TScriptedFormsScope {
    TScriptedFormsScope()
    {
        test::BeginFormServices([](uint8_t kind, TColor32) -> TFormServices* {
            return new TScriptedServices(kind);
        });
    }
    ~TScriptedFormsScope()
    {
        test::EndFormServices();
        // A script may capture a test's locals, so it must not outlast the scope.
        TScriptedServices::Script = nullptr;
    }
};

// Paints fills into a grid of w x h pixels (0 where nothing was painted).
class TPixelSurface : public TDrawSurfaceEx {
public:
    TPixelSurface(int32_t w, int32_t h) : W(w), H(h), Pixels(size_t(w * h), 0) {}
    // Right and bottom are exclusive, and the rectangle is clipped to the grid: from -2 to 3
    // paints columns 0 to 2. A colour replaces what was there without blending, and the last
    // argument is ignored.
    void FillRect(const TRect& r, TColor32 c, double) override
    {
        for (int32_t y = std::max(0, r.Top); y < std::min(H, r.Bottom); ++y)
            for (int32_t x = std::max(0, r.Left); x < std::min(W, r.Right); ++x)
                Pixels[size_t(y * W + x)] = c;
    }
    void DrawText(TTextElement*, TPoint, const TRect&) override {}
    void DrawImageAt(TImage*, const TRect&, int32_t, int32_t) override {}
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
    TColor32 At(int32_t x, int32_t y) const { return Pixels[size_t(y * W + x)]; }
    int32_t W, H;
    std::vector<TColor32> Pixels;
};

}  // namespace kov::test

// Option rows over plain controls, as pages build them until the row kinds exist: a check box
// ("1", "0", "2" mixed), a radio button ("1", "0") and a caption standing in for a text edit.
#include "qxCommFrameControls.h"
#include "qxControlsCommon.h"
#include "qxFrameCaption.h"
#include "qxFrameOptionsList.h"
#include "qxIni.h"
#include "qxStdFrameControls.h"
#include "qxStream.h"
#include <string>

namespace kov::test {

inline TOptionsProp* CreateCheckProxy(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameCheckBox* cb = FrameCheckBoxFactory(p->CreateChildFrame(), u"");
    // When w is set the new text is applied first; t is then read back from the control in both
    // cases. The numbers are crossed: text 1 is state 2 and text 2 is state 1. Other text, say 7,
    // becomes state 0 and comes back as 0.
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* c = static_cast<TFrameCheckBox*>(e);
        if (w)
            c->SetState(nt == u"1" ? 2 : nt == u"2" ? 1 : 0);
        t = c->GetState() == 2 ? u"1" : c->GetState() == 1 ? u"2" : u"0";
    };
    p->SetEditor(cb, cb->GetCaption());
    return p;
}

inline TOptionsProp* CreateRadioProxy(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameRadioButton* rb = FrameRadioButtonFactory(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        // The cast holds because SetEditor below names this radio button as the editor.
        auto* r = static_cast<TFrameRadioButton*>(e);
        if (w)
            r->SetChecked(nt == u"1");
        t = r->GetChecked() ? u"1" : u"0";
    };
    p->SetEditor(rb, rb->GetCaption());
    return p;
}

inline TOptionsProp* CreateTextProxy(TDrawFrame* frame)
{
    auto* p = HandToParent(new TOptionsPropProxy(frame), u"");
    TFrameCaption* c = CreateFrameCaption(p->CreateChildFrame(), u"");
    p->Accessor = [](UnicodeString& t, TFrameControl* e, const UnicodeString& nt, bool w) {
        auto* c = static_cast<TFrameCaption*>(e);
        if (w)
            c->SetText(nt);
        t = c->GetText();
    };
    p->SetEditor(c, nullptr);
    return p;
}

inline TRef<TIniFile> IniFromText(const std::string& text)
{
    auto doc = New<TIniFile>();
    auto s = New<TMemoryStream>();
    s->Write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
             int32_t(text.size()));
    // Writing left the position at the end; loading has to start at 0.
    s->SetPosition(0);
    doc->LoadFromStream(s.Get());
    return doc;
}

inline std::string IniText(TIniFile* doc)
{
    auto s = New<TMemoryStream>();
    doc->SaveToStream(s.Get(), false);
    // Sized from the stream before reading, so the whole document fits.
    std::string r(size_t(s->GetSize()), '\0');
    s->SetPosition(0);
    s->Read(std::span(reinterpret_cast<uint8_t*>(r.data()), r.size()), 0, int32_t(r.size()));
    return r;
}

}  // namespace kov::test
