// Helpers of the timeline tests: a track list on a windowless tree that records its item
// notifications, and a surface that records what a paint asks for.
#pragma once
#include "ControlLibTestUtil.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFrameTrackList.h"
#include "qxImage.h"
#include "qxTextElement.h"
#include <vector>

namespace kov::test {

class TRecordingTrackList : public TFrameTrackList {
public:
    using TFrameTrackList::TFrameTrackList;
    void ItemNotify(TTrackItem*, TTrackItem*, int32_t code) override { Codes.push_back(code); }
    std::vector<int32_t> Codes;
};

// A 400 x 200 list at (0, 0) of the root, screen and root coordinates alike.
struct TTrackListCase {
    TFixedTree T;
    TRecordingTrackList* List =
        HandToParent(new TRecordingTrackList(T.Root->CreateChildFrame()), u"tracks");
    explicit TTrackListCase(double duration = 10000, double scale = 0.1)
    {
        List->SetSize(400, 200);
        List->Duration = duration;
        List->SetScale(scale);
        List->UpdateLayout();
    }
    TFrameTrack* AddTrack()
    {
        auto* t = HandToParent(new TFrameTrack(List), u"");
        List->InsertTrack(List->GetTrackCount(), t);
        return t;
    }
    static TTrackItem* AddItem(TFrameTrack* t, double start, double duration)
    {
        auto* item = HandToParent(new TTrackItem(t), u"");
        item->StartTime = start;
        item->Duration = duration;
        t->InsertItem(t->GetItemCount(), item);
        t->LayoutItems();
        return item;
    }
    // Root coordinates of a point of an item.
    static TPoint At(TTrackItem* item, int32_t x, int32_t y)
    {
        return item->ClientToScreen(x, y);
    }
    void Press(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkDown, fbLeft, ssLeft | mods); }
    void Drag(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkMove, 0, ssLeft | mods); }
    void Release(TPoint p, TShiftState mods = 0) { T.Mouse(p, fkUp, fbLeft, mods); }
};

// Records images drawn, tiled fills and texts; fills are counted.
class TRecordingSurface : public TDrawSurfaceEx {
public:
    struct TImageCall {
        TImage* Image;
        TRect Clip;
        TPoint At;
    };
    void FillRect(const TRect& r, TColor32 c, double) override { Fills.push_back({r, c}); }
    void TileImage(const TRect& r, TImage* image, TPoint origin) override
    {
        Tiles.push_back({image, r, origin});
    }
    void DrawText(TTextElement*, TPoint pos, const TRect& clip) override
    {
        Texts.push_back({nullptr, clip, pos});
    }
    void DrawImageAt(TImage* image, const TRect& clip, int32_t x, int32_t y) override
    {
        Images.push_back({image, clip, {x, y}});
    }
    void DrawImage(TImage*, const TRect&, TImageDrawParams&) override {}
    struct TFill {
        TRect R;
        TColor32 C;
    };
    std::vector<TFill> Fills;
    std::vector<TImageCall> Images, Tiles, Texts;
};

}  // namespace kov::test
