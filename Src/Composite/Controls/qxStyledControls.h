// qxStyledControls - the bridge from a style item to a control: per-scale style objects that
// read an item's numbers and hand out its state images, and the style-drawn thumb (the thumb of
// every scroll bar and the circle of every radio button).
//
// Style objects live in their item's cache list and are shared by every control of the same
// item and scale. Main thread only.
#pragma once
#include "qxControlStyles.h"
#include "qxControlStylesUtils.h"
#include "qxFrameControlStyles.h"
#include "qxFrameControls.h"
#include <cstdint>
#include <functional>

namespace kov {

class TImage;
class TIniList;

class TCustomStyle : public TRefObject {
public:
    TCustomStyle(TStyleItem* item, float scale) : Item(item), Store(item->Store), Scale(scale) {}
    // Reads the item's keys; nothing here.
    virtual void Load() {}

    TStyleState* GetStateImage(const UnicodeString& name);
    TRef<TStageView> GetView(const UnicodeString& name, int32_t width, int32_t height);
    // Swaps the view held in view for this state's at that size; true when it changed.
    bool UpdateView(TRef<TStageView>& view, const UnicodeString& name, int32_t width,
                    int32_t height);

    TStyleItem* Item;      // not owned: the item owns this object
    TStylesStore* Store;   // the item's store
    float Scale;
};

// The first object of class C in item's cache list made for exactly this scale, or nil.
template <class C>
C* FindCachedStyle(TStyleItem* item, float scale)
{
    static_assert(std::is_base_of_v<TCustomStyle, C>, "style classes descend from TCustomStyle");
    for (const auto& o : item->GetObjects())
        if (auto* c = dynamic_cast<C*>(o.Get()); c && c->Scale == scale)
            return c;
    return nullptr;
}

// A new style object (cache: appended to the item's cache list, which owns it), loaded.
template <class C>
C* CreateCustomStyle(TStyleItem* item, float scale)
{
    auto s = New<C>(item, scale);
    item->GetObjects().push_back(s);
    s->Load();
    return s.Get();
}

// The style set a control paints with: its tree's, or the light set at 96 pixels per inch.
TControlStyles* ControlStylesOf(TFrameControl* control);

// The style object of class C for the item name at the control's horizontal scale, shared.
template <class C>
C* GetControlStyle(TFrameControl* control, const UnicodeString& itemName)
{
    TControlStyles* styles = ControlStylesOf(control);
    const float scale = float(styles->ScaleX);
    TStyleItem* item = styles->FindStyle(itemName);
    if (C* c = FindCachedStyle<C>(item, scale))
        return c;
    return CreateCustomStyle<C>(item, scale);
}

// A number key of a style section, clamped into lo..hi; def when missing, not a number or not
// finite.
double ReadStyleNumber(TIniList* section, const UnicodeString& key, double def, double lo,
                       double hi);
// "l,t,r,b": each missing or bad field is def, each clamped into lo..hi.
void ReadStyleMargins(TIniList* section, const UnicodeString& key, double def, double lo,
                      double hi, double out[4]);

// Thumb modes.
enum : int32_t { tmNoClick = 0, tmClickOnRelease = 1, tmClickOnPress = 2 };

class TStyledThumb : public TFrameControl {
public:
    TStyledThumb(TDrawFrame* frame, TCustomStyle* style);
    void Dispose() override;

    // Keeps a reference to image (nil clears) and repaints.
    void SetOverlay(TImage* image);
    TImage* Overlay() const { return FOverlay.Get(); }
    void UpdateState();
    TStyleState* State() const { return FState; }
    bool Hot() const { return (FFlags & 1) != 0; }
    bool Pressed() const { return (FFlags & 2) != 0; }

    // Corrects the new position while dragging; nil: the thumb is not dragged.
    std::function<void(TStyledThumb* thumb, int32_t& x, int32_t& y)> DragProc;
    int32_t Mode = tmNoClick;
    int32_t Cursor = 0;

    void GetClientRect(TRect& r) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override;

private:
    void EnsureView();

    TCustomStyle* FStyle;
    TStyleState* FState = nullptr;
    TRef<TStageView> FView, FHitView;
    bool FViewDirty = true;
    TPoint FDragStart;
    TRef<TImage> FOverlay;
    uint8_t FFlags = 0;
};

void FinishStyledControlsModule();

}  // namespace kov
