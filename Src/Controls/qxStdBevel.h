// qxStdBevel - a wrapper control that holds one client control, sizes itself to it and keeps
// the client at its inner rectangle; bevels are made through a replaceable factory.
//
// TDefFrameBevel, the default kind, has no border of its own. Main thread only; the parent
// owns the bevel, the bevel its client.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>

namespace kov {

class TFrameBevel : public TFrameControl {
public:
    explicit TFrameBevel(TDrawFrame* frame);

    virtual int32_t GetKind() = 0;
    virtual void SetKind(int32_t kind) = 0;
    // The inner rectangle of a bevel of that size.
    virtual TRect GetInnerRect(int32_t width, int32_t height) = 0;
    // The bevel's size for a client of that size, and the client's offset in it.
    virtual TPoint GetBevelSize(int32_t clientWidth, int32_t clientHeight, TPoint& offset) = 0;
    virtual void SetState1(bool on) { FState1 = on; }
    virtual void SetState2(bool on) { FState2 = on; }
    virtual TRect GetBounds() = 0;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void ChildAdded(TFrameControl* child) override;
    int32_t HitTest(int32_t x, int32_t y) override;

    TFrameControl* Client = nullptr;  // a child: not owned; nil once destroyed
    bool ClientAligned = true;
    bool FollowClient = false;
    int32_t Busy = 0;
    bool SkipNextAlign = false;
    bool MouseTransparent = true;
    bool InResize = false;

protected:
    bool FState1 = false, FState2 = false;
};

class TDefFrameBevel : public TFrameBevel {
public:
    using TFrameBevel::TFrameBevel;
    int32_t GetKind() override { return Kind; }
    void SetKind(int32_t kind) override { Kind = kind; }
    TRect GetInnerRect(int32_t width, int32_t height) override { return {0, 0, width, height}; }
    TPoint GetBevelSize(int32_t w, int32_t h, TPoint& offset) override
    {
        offset = {0, 0};
        return {w, h};
    }
    TRect GetBounds() override { return {0, 0, Width(), Height()}; }
    int32_t Kind = 0;
};

// A bevel (a TDefFrameBevel) on a new child frame of parent, which owns it, with its kind set.
TFrameBevel* CreateBevel(TFrameControl* parent, int32_t kind);


}  // namespace kov
