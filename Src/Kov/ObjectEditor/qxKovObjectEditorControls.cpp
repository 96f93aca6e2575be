// qxKovObjectEditorControls - the object editor's floating controls, trackers and menu helper.
#include "qxKovObjectEditorControls.h"

#include "qxBitmap.h"
#include "qxControlsCommon.h"
#include "qxDrawSurface.h"
#include "qxFormServices.h"
#include "qxFrameControlStyles.h"
#include "qxCommFrameControls.h"
#include "qxImage.h"
#include "qxKovTimeText.h"
#include "qxMenuServices.h"
#include "qxTextElement.h"
#include "qxTextServices.h"
#include "qyExceptions.h"
#include <cmath>

namespace kov {

namespace {

// Whole part towards minus infinity for values above -1000000, as the editor's layout
// always rounded (cheaper than floor and the same over the range it meets).
int32_t FloatPanelFloor(float v)
{
    // The offset makes the sum positive, so the truncating cast rounds down: -0.25 becomes
    // 999999.75, then 999999, then -1. The sum is taken in double because a float near a million
    // would lose the finer fractions.
    return int32_t(double(v) + 1000000.0) - 1000000;
}

int32_t FloatPanelCeil(float v)
{
    const int32_t f = FloatPanelFloor(v);
    return float(f) < v ? f + 1 : f;
}

// Keeps the sign of its argument: 10.7 gives 0.7, and -1.25 gives -0.25.
double FracOf(double v)
{
    return v - std::trunc(v);
}

}  // namespace

// ---- TFrameFloatPanel

void TFrameFloatPanel::SetColor(TColor32 color)
{
    Color = color;
    Invalidate();
}

void TFrameFloatPanel::SetFloatRect(const TRectF& rect)
{
    // The frame takes the smallest whole-pixel box around the rectangle, and LocalRect keeps the
    // exact edges relative to that box. Left 3.25 and Right 5.5 give bounds 3 to 6 and local edges
    // 0.25 to 2.5, which Paint fills.
    const int32_t l = FloatPanelFloor(rect.Left), t = FloatPanelFloor(rect.Top);
    SetBoundsRect({l, t, FloatPanelCeil(rect.Right), FloatPanelCeil(rect.Bottom)});
    LocalRect = {rect.Left - float(l), rect.Top - float(t), rect.Right - float(l),
                 rect.Bottom - float(t)};
    FloatRect = rect;
    Invalidate();
}

void TFrameFloatPanel::Paint(TDrawSurfaceEx* surface)
{
    surface->FillRectF(LocalRect, Color);
}

int32_t TFrameFloatPanel::HitTest(int32_t x, int32_t y)
{
    return HitTestable ? TFrameControl::HitTest(x, y) : 0;
}

// ---- TSmartTracker

void TSmartTracker::SetX(double x)
{
    X = x;
    const TControlStyles* styles = GetStyles();
    const float s = styles ? float(styles->ScaleX) : 1.0f;
    // Line thickness: 1 up to a scale of 1.5, above that the whole part of the scale plus a half,
    // so a scale of 2 gives 2.5.
    const float b = s > 1.5f ? float(std::max(1, int32_t(s))) + 0.5f : 1.0f;
    if (!Line)
        Line = HandToParent(new TFrameFloatPanel(CreateChildFrame()), u"Line");
    Line->SetColor(Color);
    const TPoint at = GetPosition();
    // The position is split in two: the frame takes the whole part of X, and the child line
    // carries the fraction inside it. For X = 10.3 the frame goes to 10 and d is 0.3.
    SetPosition(int32_t(std::trunc(X)), at.Y);
    double d = FracOf(X);
    // Without smoothing the fraction snaps to 0 or 1, so at thickness 1 the line covers exactly
    // one pixel column: 10.3 draws at 10, 10.7 at 11.
    if (!Smooth)
        d = d < 0.5 ? 0 : 1;
    const float left = float(d) - (b - 1) / 2;
    Line->SetFloatRect({left, 0, left + b, float(Height())});
}

void TSmartTracker::SetSmooth(bool on)
{
    if (Smooth == on)
        return;
    Smooth = on;
    // The snapping happens inside SetX, so the unchanged position has to be applied again.
    SetX(X);
}

void TSmartTracker::SetLabel(int64_t ms, int32_t room, int32_t band)
{
    if (!Label) {
        Label = HandToParent(new TFramePanel(CreateChildFrame()), u"Label");
        Label->SetColor(0);
        Label->SetHitMode(0);
    }
    // Seconds with three decimals; minutes join once the time reaches them.
    Label->SetCaption(FormatTimeText(MsToTimeRecord(ms), ms < 0, tdSeconds | tdMilliseconds,
                                     false));
    const int32_t w = Label->GetPreferredWidth();
    Label->SetSize(w, Label->GetHeightForWidth(w));
    // The label normally sits to the right of the line. When room is too small it flips to the
    // left by the same gap: with e = 8 and a width of 40, a room of 45 is less than 48, so the
    // label starts at -48 and ends at -8.
    int32_t e = ScaleX(7) + int32_t(std::lround(FracOf(X)));
    if (room < Label->Width() + e)
        e = -e - Label->Width();
    Label->SetPosition(e, (band - Label->Height()) / 2);
}

void TSmartTracker::ConstrainSize(int32_t& w, int32_t& h)
{
    TFrameControl::ConstrainSize(w, h);
    // Two pixels hold a line of thickness 1 at any fraction from 0 up to and including 1.
    w = 2;
}

void TSmartTracker::Resize()
{
    // SetX takes the line's height from the frame, so a new size means laying the line out again.
    // Before the first SetX there is no line, and resizing must not create one.
    if (Line)
        SetX(X);
    TFrameControl::Resize();
}

int32_t TSmartTracker::HitTest(int32_t, int32_t)
{
    return 0;
}

// ---- edges and shortcuts

TRect EdgeRect(uint8_t side, int32_t w, int32_t h)
{
    switch (side) {
    case 0: return {0, 0, 1, h};
    case 1: return {0, 0, w, 1};
    case 2: return {w - 1, 0, w, h};
    case 3: return {0, h - 1, w, h};
    default: break;
    }
    AssertFailed("edge side outside 0..3", __FILE__, __LINE__);
}

void TShortcutList::Add(const TShortCut& sc, int32_t id)
{
    // The size of Pairs is the capacity and Count is the number of slots in use, growing 16, 32,
    // 64. Slots from Count onwards hold no shortcut, so readers must stop at Count.
    const int32_t capacity = int32_t(Pairs.size());
    if (Count >= capacity) {
        // A count past twice the room means the list was written around Add.
        if (capacity > 0 && Count >= 2 * capacity)
            AssertFailed("shortcut list count out of step", __FILE__, __LINE__);
        Pairs.resize(size_t(capacity == 0 ? 16 : capacity * 2));
    }
    Pairs[size_t(Count)] = {sc, id};
    ++Count;
}

// Walks the menu depth first and adds each non-zero key with the item's Tag as its id. An item
// with a submenu contributes only what lies below it. The recursion passes false, so freeMenu
// releases just the outermost menu, once its items have been read.
void CollectMenuShortcuts(TShortcutList& list, TMenuDesc* menu, bool freeMenu)
{
    if (!menu)
        return;
    for (const TMenuItemDesc& item : menu->Items) {
        if (item.SubMenu) {
            CollectMenuShortcuts(list, item.SubMenu, false);
            continue;
        }
        const TShortCut sc = TMenuDesc::UnpackShortCut(item.ShortCut);
        if (sc.Key != 0)
            list.Add(sc, item.Tag);
    }
    if (freeMenu)
        Free(menu);
}

// Returns an index into Pairs, not the command id, or -1 when nothing matches. With duplicates the
// earliest entry wins.
int32_t FindShortcut(const TShortcutList& list, uint8_t modifiers, uint16_t key)
{
    for (int32_t i = 0; i < list.Count && i < int32_t(list.Pairs.size()); ++i) {
        const TShortCut& sc = list.Pairs[size_t(i)].Shortcut;
        // Mask selects which modifier bits matter. With Mask 6 and Modifiers 2, pressed modifiers
        // 3 match because 3 & 6 is 2, while 6 does not.
        if (sc.Modifiers == (modifiers & sc.Mask) && sc.Key == key)
            return i;
    }
    return -1;
}

// ---- TMeasureLabel

namespace {

// The muted text of the editor's unit labels: the selection colour a little towards the text.
TFColor MeasureLabelColor(TControlStyles* styles)
{
    if (!styles)
        return MakeColor3(96, 96, 96);
    return BlendColor3(Color32ToColor3(styles->SelFone), styles->TxtFont.Colors.Color, 96);
}

}  // namespace

TMeasureLabel::TMeasureLabel(TDrawFrame* frame) : TFrameControl(frame)
{
    TextColor = ValueColor = MeasureLabelColor(GetStyles());
}

void TMeasureLabel::Dispose()
{
    // Detaching comes first, so the anchor no longer holds this label as an event listener while
    // it is being torn down.
    SetAnchor(nullptr);
    Open.Reset();
    Value.Reset();
    Close.Reset();
    TFrameControl::Dispose();
}

void TMeasureLabel::SetText(const UnicodeString& text)
{
    Text = text;
    Relayout();
}

void TMeasureLabel::SetUnits(const std::vector<UnicodeString>& units, int32_t high, int32_t max)
{
    Units.clear();
    if (max < 0)
        return;
    // high is the last index, not a count: high = 4 with max = 3 keeps three units. The sum is
    // 64-bit so that the largest high cannot overflow. UnitIndex and the displayed text stay as
    // they were.
    const int64_t n = std::min<int64_t>(int64_t(high) + 1, max);
    for (int64_t i = 0; i < n && i < int64_t(units.size()); ++i)
        Units.push_back(units[size_t(i)]);
}

void TMeasureLabel::ResetHover()
{
    Hover = false;
    Relayout();
}

void TMeasureLabel::SetAnchor(TFrameControl* anchor)
{
    // The old registrations go before new ones are made, so setting the same anchor twice does not
    // register twice. The destroy event is needed to drop the pointer in time, the resize event to
    // follow the anchor's edge.
    if (Anchor) {
        Anchor->GetEvents()->Remove(fcDestroy, this);
        Anchor->GetEvents()->Remove(fcResize, this);
    }
    Anchor = anchor;
    if (Anchor) {
        Anchor->GetEvents()->Add(fcDestroy, this);
        Anchor->GetEvents()->Add(fcResize, this);
    }
    Place();
}

void TMeasureLabel::Place()
{
    if (!Anchor)
        return;
    // Lines up the text baselines when the anchor has one: 14 against 11 puts the label at y = 3.
    // Otherwise the label is centred vertically. The coordinates are relative to the anchor, as
    // CreateMeasureLabel makes the label its child.
    const int32_t y = Anchor->Baseline > 0 ? Anchor->Baseline - Baseline
                                           : (Anchor->Height() - Height()) / 2;
    SetPosition(Anchor->Width(), y);
}

// Rebuilds all three text pieces from the current text, colours, hover and enabled state, so any
// change to one of these must be followed by a call here.
void TMeasureLabel::Relayout()
{
    TDrawFrame* frame = Frame();
    if (!frame)
        return;
    TFontParams font;
    GetFont(font);
    const bool enabled = IsEnabled();
    TFColor disabled = MakeColor3(128, 128, 128);
    if (TControlStyles* styles = GetStyles())
        disabled = Color32ToColor3(styles->Shadow3D);
    auto make = [&](const UnicodeString& text, const TFColor& color, bool underline) {
        TFontParams f = font;
        f.Colors.Color = enabled ? color : disabled;
        if (underline)
            f.Style |= 4;
        return frame->CreateTextElement(text, 1, int32_t(text.size()), f, 0);
    };
    Open = make(u" (", TextColor, false);
    Value = make(Text, ValueColor, Hover && enabled);
    Close = make(u")", TextColor, false);
    int32_t ascent = 0, descent = 0, x = 0;
    int32_t* xs[3] = {&OpenX, &ValueX, &CloseX};
    TTextElement* els[3] = {Open.Get(), Value.Get(), Close.Get()};
    for (int i = 0; i < 3; ++i) {
        *xs[i] = x;
        // A missing piece still gets its x recorded but takes up no width.
        if (!els[i])
            continue;
        const TFontMetrics m = els[i]->GetMetrics();
        ascent = std::max(ascent, m.Ascent);
        descent = std::max(descent, m.Descent);
        x += els[i]->GetWidth();
    }
    // Baseline and size must both be set before Place, which reads them to align the label with
    // its anchor.
    Baseline = ascent;
    SetSize(x, ascent + descent);
    ClientRect = kEmptyRect;
    for (int i = 0; i < 3; ++i)
        if (els[i])
            ClientRect = UnionRect(ClientRect, els[i]->GetLineRect({*xs[i], ascent}));
    Place();
    Invalidate();
}

void TMeasureLabel::Paint(TDrawSurfaceEx* surface)
{
    const int32_t xs[3] = {OpenX, ValueX, CloseX};
    TTextElement* els[3] = {Open.Get(), Value.Get(), Close.Get()};
    for (int i = 0; i < 3; ++i)
        if (els[i])
            surface->DrawText(els[i], {xs[i], Baseline - els[i]->GetMetrics().Ascent},
                              kNoClipRect);
}

void TMeasureLabel::GetClientRect(TRect& r)
{
    r = ClientRect;
}

void TMeasureLabel::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    if (IsLeftPressAlone(mouse)) {
        Click();
        // The underline comes on with a press, not when the pointer enters, and MouseLeave or
        // ResetHover takes it off again. The second layout is needed because Click has already
        // laid out the text with the old hover state.
        Hover = true;
        Relayout();
    }
}

void TMeasureLabel::MouseLeave()
{
    TFrameControl::MouseLeave();
    Hover = false;
    Relayout();
}

void TMeasureLabel::EnabledChanged()
{
    TFrameControl::EnabledChanged();
    Relayout();
}

// The index must lie within Units; both callers ensure this with a modulo. The change event fires
// last, so listeners see the new unit and the finished layout.
void TMeasureLabel::PickUnit(int32_t index)
{
    UnitIndex = index;
    Text = Units[size_t(index)];
    Relayout();
    FireEvent(fcChange, nullptr);
}

void TMeasureLabel::Click()
{
    TFrameControl::Click();
    // Each click steps to the next unit and wraps: with three units, index 2 goes to 0.
    if (!Units.empty())
        PickUnit(int32_t((int64_t(UnitIndex) + 1) % int64_t(Units.size())));
}

void TMeasureLabel::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (Anchor && sender == Anchor) {
        if (code == fcDestroy)
            Anchor = nullptr;
        else if (code == fcResize)
            Place();
        return;
    }
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    if (menu && code == fcClick && menu->Title == u"measure" && !Units.empty()) {
        const int64_t n = int64_t(Units.size());
        // Folds any tag into the list, negative ones included. With three units, -1 becomes 2 and
        // 7 becomes 1.
        PickUnit(int32_t(((int64_t(menu->GetSelectedTag()) % n) + n) % n));
        return;
    }
    TFrameControl::HandleEvent(sender, code, param);
}

TMeasureLabel* CreateMeasureLabel(TFrameControl* anchor, const UnicodeString& text)
{
    // The wheel belongs to the number field the label stands beside.
    const int32_t wheel = GWheelEnabled;
    GWheelEnabled = 0;
    TMeasureLabel* label;
    try {
        label = HandToParent(new TMeasureLabel(anchor->CreateChildFrame()), u"Measure");
    } catch (...) {
        // The wheel switch is global, so it must be restored on the failure path as well as after
        // success.
        GWheelEnabled = wheel;
        throw;
    }
    GWheelEnabled = wheel;
    // Text goes first: SetAnchor places the label at once and needs its height and baseline.
    label->SetText(text);
    label->SetAnchor(anchor);
    return label;
}

namespace qxKovObjectEditorControls {

// ---- TResizePanel

void TResizePanel::Dispose()
{
    // Goes through SetImage so that an owned image is freed and a borrowed one is merely
    // forgotten.
    SetImage(nullptr, false);
    TFrameControl::Dispose();
}

void TResizePanel::SetColor(TColor32 color)
{
    if (FillColor == color)
        return;
    FillColor = color;
    Invalidate();
}

void TResizePanel::SetImage(TImage* image, bool owned)
{
    const bool had = Image != nullptr;
    if (Image && ImageOwned)
        Free(Image);
    Image = image;
    ImageOwned = owned && image;
    if (had || image)
        Invalidate();
}

void TResizePanel::MouseEvent(TMouseEx& mouse)
{
    TFrameControl::MouseEvent(mouse);
    const TPoint origin = ClientToScreen(0, 0);
    const bool heldBefore = (mouse.Shift & (ssLeft | ssRight | ssMiddle)) != 0;
    if (mouse.Kind == fkDown) {
        if (mouse.Button == fbLeft && !(mouse.Shift & (ssRight | ssMiddle))) {
            // The grab point is stored relative to the panel, while origin is read anew for each
            // event. Pressed at 103 on a panel at 100, GrabX is 3; a move to 110 gives dx = 110 -
            // 3 - 100 = 7. The panel is then at 107, so the same pointer position yields 0.
            GrabX = mouse.ScreenPos.X - origin.X;
            GrabY = mouse.ScreenPos.Y - origin.Y;
            Dragging = true;
        }
    } else if (mouse.Kind == fkMove) {
        if (Dragging && (mouse.Shift & ssLeft)) {
            const int32_t dx = (Axes & 1) ? mouse.ScreenPos.X - GrabX - origin.X : 0;
            const int32_t dy = (Axes & 2) ? mouse.ScreenPos.Y - GrabY - origin.Y : 0;
            // Marked only when the bar really moves: a drag along a locked axis would
            // otherwise leave the mark for the next move made by code.
            if (dx != 0 || dy != 0) {
                MovingByDrag = true;
                const TPoint at = GetPosition();
                SetPosition(at.X + dx, at.Y + dy);
            }
        }
    } else if (mouse.Kind == fkUp) {
        // Releasing another button while one is still held does not end the drag; releasing the
        // left one does.
        if (!heldBefore || mouse.Button == fbLeft)
            Dragging = false;
    } else {
        Dragging = false;
    }
    if (Axes != 0)
        mouse.Cursor = Axes == 1 ? 1 : Axes == 2 ? 2 : 8;
}

void TResizePanel::Moved()
{
    // The mark is handed over and cleared before the base call, so code run from there can read
    // LastMoveByDrag, and a later move made by code reports false.
    LastMoveByDrag = MovingByDrag;
    MovingByDrag = false;
    TFrameControl::Moved();
}

int32_t TResizePanel::HitTest(int32_t x, int32_t y)
{
    // The margins widen the grab area beyond the drawn bar: a width of 4 with HitLeft and HitRight
    // of 3 accepts x from -3 to 6.
    return x >= -HitLeft && x < Width() + HitRight && y >= -HitTop && y < Height() + HitBottom;
}

void TResizePanel::Paint(TDrawSurfaceEx* surface)
{
    // A colour whose top byte is zero is skipped. The order matters: the edge is drawn over the
    // fill, and the image over both.
    if (FillColor >> 24)
        surface->FillRect({0, 0, Width(), Height()}, FillColor);
    if (EdgeColor >> 24)
        surface->FillRect(EdgeRect(EdgeSide, Width(), Height()), EdgeColor);
    if (Image) {
        const TBitmap* b = Image->GetBitmap();
        if (b)
            surface->DrawImageAt(Image, kNoClipRect, (Width() - b->Width()) / 2,
                                 (Height() - b->Height()) / 2);
    }
}

// ---- TMenuHelper

TMenuHelper::TMenuHelper(TFrameControl* owner, bool attach)
{
    FormServices = owner ? FormServicesOf(owner) : nullptr;
    if (owner && attach)
        owner->AddTag(this);
    Menu = new TMenuDesc(u"");
    Menu->AddClickHandler(this, true, fcClick);
}

void TMenuHelper::Dispose()
{
    if (Menu) {
        // The handler is removed while the menu still exists, then the menu is freed.
        Menu->RemoveHandler(this);
        Free(Menu);
        Menu = nullptr;
    }
    TEventHandler::Dispose();
}

void TMenuHelper::AddCommand(const UnicodeString& caption, int32_t id)
{
    Menu->AddTagItem(caption, id, true);
}

void TMenuHelper::AddSeparator()
{
    Menu->AddSeparator();
}

// Applies to the item added last, so call it directly after AddCommand. Text that cannot be parsed
// clears that item's shortcut.
void TMenuHelper::SetShortcutText(const UnicodeString& text)
{
    TShortCut sc;
    if (Menu->Count() == 0)
        return;
    if (TextToShortCut(text, sc))
        Menu->SetShortCut(sc.Key, sc.Modifiers, Menu->Count() - 1);
    else
        Menu->ClearShortCut(Menu->Count() - 1);
}

void TMenuHelper::HandleEvent(TRefObject* sender, int32_t code, void*)
{
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    if (code != fcClick || !menu || !Callback)
        return;
    // The unsigned comparison rejects a negative selection along with one past the end: -1 turns
    // into 4294967295.
    if (uint32_t(menu->Selected) >= uint32_t(menu->Count()))
        return;
    TMenuItemDesc& item = menu->Items[size_t(menu->Selected)];
    uint8_t check = item.CheckState;
    // The second argument tells the callback to carry out the command; QueryMenuItems passes false
    // to ask for its state. Here check is a copy, so changes to it do not reach the item.
    Callback(CallbackData, true, item.Tag, check);
}

namespace {

// Asks the callback about every item; a submenu is enabled when one of its items is.
bool QueryMenuItems(TMenuDesc* menu, TMenuHelper::TCallback callback, void* data)
{
    bool any = false;
    for (TMenuItemDesc& item : menu->Items) {
        if (item.IsSeparator())
            continue;
        bool enabled;
        item.CheckState = 0;
        if (item.SubMenu) {
            // The recursion runs for every submenu even after an enabled item was found, since
            // each item's state must be refreshed.
            enabled = QueryMenuItems(item.SubMenu, callback, data);
        } else {
            uint8_t check = 0;
            enabled = callback(data, false, item.Tag, check);
            item.CheckState = check;
        }
        item.Disabled = enabled ? 0 : 1;
        any = any || enabled;
    }
    return any;
}

bool AnyItemEnabled(const TMenuDesc* menu)
{
    for (const TMenuItemDesc& item : menu->Items)
        if (!item.IsSeparator() && !item.Disabled &&
            (!item.SubMenu || AnyItemEnabled(item.SubMenu)))
            return true;
    return false;
}

void RenewClickHandler(TMenuDesc* menu, TMenuHelper* helper)
{
    // Removing first keeps repeated popups from stacking up handlers. Going through the submenus
    // here also reaches those added after the constructor registered the top menu.
    menu->RemoveHandler(helper);
    menu->AddAs(13, fcClick, helper);
    for (TMenuItemDesc& item : menu->Items)
        if (item.SubMenu)
            RenewClickHandler(item.SubMenu, helper);
}

}  // namespace

bool TMenuHelper::Popup(TPoint at, bool query)
{
    if (!Callback || !Menu)
        return false;
    // With query the callback refreshes every item's state first; without it the states already
    // stored decide. A menu with nothing enabled is not shown, and the result is false.
    const bool any = query ? QueryMenuItems(Menu, Callback, CallbackData) : AnyItemEnabled(Menu);
    if (!any)
        return false;
    RenewClickHandler(Menu, this);
    return PopupMenu(FormServices, Menu, at.X, at.Y, false);
}

}  // namespace qxKovObjectEditorControls

qxKovObjectEditorControls::TResizePanel* CreateResizePanel(TFrameControl* parent)
{
    return HandToParent(new qxKovObjectEditorControls::TResizePanel(parent->CreateChildFrame()),
                        u"");
}

}  // namespace kov
