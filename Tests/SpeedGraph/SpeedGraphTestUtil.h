// Helpers of the speed graph's tests: a graph of 216 x 220 pixels at scale 1 over 10 s (50 ms
// a pixel, 100 % on row 106, 0 on row 206) that counts its events, pushed mouse records for
// its mouse layer and strip, and an INI node holding a speed list for the video's helper.
#pragma once
#include "ControlLibTestUtil.h"
#include "qxControlsCommon.h"
#include "qxIni.h"
#include "qxSpeedIntervalControls.h"
#include <vector>

namespace kov::test {

#define EXPECT_POINT(p, x, y)                                                                     \
    do {                                                                                          \
        const TPoint _p = (p);                                                                    \
        EXPECT_EQ(_p.X, (x));                                                                     \
        EXPECT_EQ(_p.Y, (y));                                                                     \
    } while (0)

struct TGraphCase {
    TGraphCase()
    {
        Root = HandToParent(new TSpeedRoot(Tree.Root->CreateChildFrame()), u"");
        Root->SetBoundsRect({0, 0, 216, 220});
        Root->OnChange = [this](bool flag) { (flag ? Changes : DragChanges)++; };
        Root->OnStartChange = [this](int32_t ms) { StartEvents.push_back(ms); };
        Root->OnEndChange = [this](int32_t ms) { EndEvents.push_back(ms); };
        Root->OnPositionChange = [this](int32_t ms) { PositionEvents.push_back(ms); };
    }
    void Load(const UnicodeString& text, int32_t duration = 10000)
    {
        Root->Clear();
        Root->LoadSpeedsText(text, duration);
        ResetCounts();
    }
    void ResetCounts()
    {
        Changes = DragChanges = 0;
        StartEvents.clear();
        EndEvents.clear();
        PositionEvents.clear();
    }
    TMouseEx Record(uint8_t kind, int32_t x, int32_t y, int32_t button)
    {
        TMouseEx m;
        m.Kind = kind;
        m.Button = button;
        m.Pos = {x, y};
        return m;
    }
    // Records for the mouse layer (layer and root pixels are the same).
    TMouseEx Send(uint8_t kind, int32_t x, int32_t y, int32_t button)
    {
        TMouseEx m = Record(kind, x, y, button);
        Root->MouseLayer->MouseEvent(m);
        return m;
    }
    void Press(int32_t x, int32_t y, int32_t button = fbLeft) { Send(fkDown, x, y, button); }
    TMouseEx Move(int32_t x, int32_t y) { return Send(fkMove, x, y, 0); }
    void Release(int32_t x, int32_t y, int32_t button = fbLeft) { Send(fkUp, x, y, button); }
    // Records for the handle strip under the graph.
    void Strip(uint8_t kind, int32_t x, int32_t y, int32_t button = fbLeft)
    {
        TMouseEx m = Record(kind, x, y, button);
        Root->MouseEvent(m);
    }
    bool Key(uint16_t key, TShiftState shift)
    {
        TKeyboardData k{key, shift, kdKeyDown, false};
        Root->BubbleKey(k);
        return k.Handled;
    }

    TFixedTree Tree;
    TSpeedRoot* Root = nullptr;
    int32_t Changes = 0, DragChanges = 0;
    std::vector<int32_t> StartEvents, EndEvents, PositionEvents;
};

// An INI node that switches speeds on with the given list.
struct TSpeedNode {
    explicit TSpeedNode(const UnicodeString& speeds)
    {
        TIniItem::SetValue(TIniList::ForceKey(Node, u"UseSpeeds"), u"1");
        TIniItem::SetValue(TIniList::ForceKey(Node, u"Speeds"), speeds);
    }
    TRef<TIniFile> Doc = New<TIniFile>();
    TIniList* Node = Doc->ForceSection(u"Video");
};

}  // namespace kov::test
