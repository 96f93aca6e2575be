// qxFrameColorHelper - the recent colours of the colour dialog, kept in the program settings.
//
// TColorDlgHelper turns any button into a colour button: it paints a swatch of its colour on the
// button and runs the colour dialog when the button is clicked (ColorDlgHelperOf finds or makes
// it). The recent-colour cache, the swatch image and the 48 basic colours of the presets page
// live here as well.
//
// The cache holds at most 16 32-bit colours, most recent first, mirrored into an INI list: its
// own in-memory list until the application shell binds the settings section "ColorCache"
// (keys "Count" and "Color0" .. "Color15", each colour an unsigned decimal number). Main
// thread only.
#pragma once
#include "SysObj.h"
#include "qxColors.h"
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIniList;

class TColorCache : public TRefObject {
public:
    static constexpr int32_t kMaxColors = 16;

    TColorCache();
    void Dispose() override;

    // Mirrors the cache into section (borrowed until the next Bind; nil unbinds) and reads the
    // colours from it. A stored count outside 0..16 is limited to that range; a missing or
    // unreadable key reads as 0; a value is truncated to 32 bits.
    void Bind(TIniList* section);
    int32_t GetCount() const { return int32_t(FColors.size()); }
    // The colour at index, or 0 for an index outside the list.
    TColor32 GetColor(int32_t index) const;
    // Ignored for an index outside the list; writes the key "Color<index>" when bound.
    void SetColor(int32_t index, TColor32 color);
    // Resizes (below 0 counts as 0); new colours are 0; dropped colours lose their keys.
    void SetCount(int32_t n);
    // One more colour (0) at the end; the former count.
    int32_t Append();
    // Moves color to the front, dropping the oldest when 16 are held; true when it was new.
    virtual bool Add(TColor32 color);

private:
    std::vector<TColor32> FColors;
    TIniList* FStore = nullptr;  // borrowed, or FOwnStore
    TRef<TIniList> FOwnStore;
};

class TImage;

// The 48 basic colours of the presets page, row by row (8 columns, 6 rows), opaque.
extern const TColor32 kBasicColors[48];

// Where a colour button's swatch sits on a button of the given size: 10 pixels (scaled,
// truncated) smaller in each direction, centred.
TRect ColorSwatchRect(int32_t buttonWidth, int32_t buttonHeight, double scale);
// The swatch of a colour button: the colour (opaque unless allowAlpha; a translucent one over a
// checkerboard of 6-pixel cells), fully transparent while undefined, always with a one-pixel
// frame of black at alpha 64. Nil for an empty size; the caller owns it.
TRef<TImage> MakeColorSwatchImage(int32_t width, int32_t height, TColor32 color, bool undefined,
                                  bool allowAlpha);

// color (sRGB) as the display shows it: mapped to the display's profile when that is not the
// built-in sRGB; alpha is kept.
TColor32 MapColorToDisplay(TColor32 color);
// Whether the display has a profile of its own (not the built-in sRGB).
bool DisplayHasOwnProfile();

class TFormServices;

// Called with the dialog's content after every change of its colour (live preview).
using TColorDialogChange = std::function<void(TFrameControl* sender)>;

// Runs the modal colour dialog over owner (a form services object; anything else answers false
// at once). Only when the user pressed Ok is color written and the answer true.
bool ExecuteColorDialog(TRefObject* owner, TColor32& color, bool allowAlpha,
                        const TColorDialogChange& onChange);

// The colour of the dialog's content sender; false when sender is not one.
bool ColorOfDialogPanel(TFrameControl* sender, TColor32& color);

// The swatch on a colour button: a child control of the button that paints the colour and runs
// the dialog on the button's Click. Clicks fall through it to the button.
class TColorDlgHelper : public TFrameControl {
public:
    TColorDlgHelper(TDrawFrame* frame, TFrameControl* button);
    void Dispose() override;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void Resize() override;
    int32_t HitTest(int32_t x, int32_t y) override { return 0; }

    // UndefinedColor while undefined, else the colour (opaque unless AllowAlpha).
    TColor32 GetColor() const;
    // Stores the colour (opaque unless AllowAlpha), leaves the undefined state and repaints.
    void SetColor(TColor32 color);
    void SetUndefined(bool value);
    bool IsUndefined() const { return Undefined; }
    // Runs the dialog as a click of the button does.
    void RunDialog();

    TFrameControl* Button = nullptr;  // the parent
    TRef<TImage> Swatch;
    // 0 idle, 1 dialog open, 2 closed with Ok, 3 cancelled while previewing.
    uint8_t DialogState = 0;
    // The form to own the dialog; empty: the button's form.
    std::function<TFormServices*()> OnGetForm;
    TColor32 UndefinedColor = 0xFFFFFFFFu;
    bool AllowAlpha = false;
    bool LivePreview = false;

private:
    void Layout();
    void RebuildSwatch();
    void Preview(TFrameControl* sender);
    TColor32 FColor = 0xFFFFFFFFu;
    bool Undefined = false;
    TFormServices* FForm = nullptr;
};

// The button's swatch helper, made on the button when it has none. Never nil.
TColorDlgHelper* ColorDlgHelperOf(TFrameControl* button);

// The program-wide cache, made on first use and freed when the control library finishes.
TColorCache* RecentColors();
void FinishColorHelperModule();

}  // namespace kov
