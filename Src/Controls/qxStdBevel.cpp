// qxStdBevel - bevels around one client control.
#include "qxStdBevel.h"
#include "qxControlsCommon.h"

namespace kov {

namespace {

TFrameBevel* MakeDefBevel(TDrawFrame* frame)
{
    return HandToParent(new TDefFrameBevel(frame), u"");
}

// Counts up for the life of the scope and down again on each way out, exceptions included. A
// counter lets scopes nest.
struct TBusyScope {
    int32_t& Counter;
    explicit TBusyScope(int32_t& c) : Counter(c) { ++Counter; }
    ~TBusyScope() { --Counter; }
};

}  // namespace

TFrameBevel::TFrameBevel(TDrawFrame* frame) : TFrameControl(frame) {}

// The first child becomes the client and later ones are ignored, until the client is destroyed and
// the place is free again.
void TFrameBevel::ChildAdded(TFrameControl* child)
{
    TFrameControl::ChildAdded(child);
    if (Client || !child)
        return;
    Client = child;
    child->GetEvents()->Add(fcResize, this);
    child->GetEvents()->Add(fcDestroy, this);
    child->GetEvents()->Add(fcMoved, this);
}

void TFrameBevel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    TFrameControl::HandleEvent(sender, code, param);
    if (!Client || sender != Client)
        return;
    switch (code) {
    case fcDestroy:
        Client = nullptr;
        break;
    case fcResize:
        // InResize marks a size the bevel itself is giving to the client, which must not size the
        // bevel in return. SkipNextAlign does the same the other way: Resize, called from SetSize,
        // leaves the client alone.
        if (!InResize && ClientAligned) {
            TPoint offset;
            const TPoint size = GetBevelSize(Client->Width(), Client->Height(), offset);
            SkipNextAlign = true;
            SetSize(size.X, size.Y);
            SkipNextAlign = false;  // no resize came: nothing to skip
        }
        break;
    case fcMoved:
        if (FollowClient && !SkipNextAlign && Busy == 0) {
            // The bevel takes over the client's move and puts the client back at its inner place.
            // With the bevel at 10, inner.Left 2 and the client moved to 7, the bevel goes to 15
            // and the client to 2. Busy hides the moves made here.
            const TRect inner = GetInnerRect(Width(), Height());
            const TPoint c = Client->GetPosition();
            const TPoint me = GetPosition();
            TBusyScope busy(Busy);
            SetPosition(me.X + c.X - inner.Left, me.Y + c.Y - inner.Top);
            Client->SetPosition(inner.Left, inner.Top);
        }
        break;
    default:
        break;
    }
}

void TFrameBevel::Resize()
{
    TFrameControl::Resize();
    if (!ClientAligned || !Client)
        return;
    if (SkipNextAlign) {
        SkipNextAlign = false;
        return;
    }
    const TRect inner = GetInnerRect(Width(), Height());
    // Busy keeps the client's move to its inner place from being followed as if it had been moved
    // from outside.
    TBusyScope busy(Busy);
    Client->SetPosition(inner.Left, inner.Top);
    InResize = true;
    try {
        Client->SetSize(inner.Right - inner.Left, inner.Bottom - inner.Top);
    } catch (...) {
        InResize = false;
        throw;
    }
    InResize = false;
}

int32_t TFrameBevel::HitTest(int32_t x, int32_t y)
{
    return MouseTransparent ? 0 : TFrameControl::HitTest(x, y);
}

TFrameBevel* CreateBevel(TFrameControl* parent, int32_t kind)
{
    TDrawFrame* frame = parent->CreateChildFrame();
    TFrameBevel* b = MakeDefBevel(frame);
    b->SetKind(kind);
    return b;
}

}  // namespace kov
