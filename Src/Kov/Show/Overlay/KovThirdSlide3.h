// KovThirdSlide3 - the show overlay: what a running show draws above its slides (the logo,
// custom dialogs that may hold the show, the navigation panel fading with mouse idleness) and
// the order of the letterbox bars against the panel; it routes the mouse to dialogs and panel.
//
// The engine makes one per opened show and calls Update and Draw once a frame under its lock;
// video export makes one without a panel. Everything runs on the thread that owns the
// engine's draw call (the main thread); the overlay has no locks. It owns its panel, logo,
// colour table, dialogs and idle detector; the root item, the document and the file accessor
// are borrowed for its life. Fades and idleness run on an injectable millisecond clock.
#pragma once
#include "DrawItems.h"
#include "KovNavigationPanel3.h"
#include "MouseMoveDetection.h"
#include "SysObj.h"
#include "qxActionStrings.h"
#include <functional>
#include <vector>

namespace kov {

struct TShowOptions;
class TColorProfile;
class TCustomColoringTexture;
class TFileAccessorIntf;
class TIniFile;
class TKovDialog;
class TKovSlide;
class TKovObject;
class TSysBitmap;

// One image the overlay draws.
struct TBmpData {
    TRef<TImage> Image;
    TBitmapDrawParams Params;
    float X = 0, Y = 0;
    TPointF Origin{0, 0};
    TPointF AxisX{1, 0}, AxisY{0, 1};
};

// Paints a root item's letterbox bars with the drawer's current view: the show engine's parts
// table (EngineParts.PaintLetterbox), PaintRootLetterbox where it has none: the hider bars of a
// scene root item (TRootItem), nothing for others.
using TPaintLetterboxFunc = void (*)(TDrawItem* rootItem, TDrawer& drawer);
void PaintRootLetterbox(TDrawItem* rootItem, TDrawer& drawer);

// Logo sizes are percentages of the show's height; larger ones are taken as this.
constexpr double kMaxLogoSizePercent = 1000;

class TThirdSlide : public TDrawItem {
public:
    using TClock = std::function<uint32_t()>;
    explicit TThirdSlide(TClock clock = {});
    void Dispose() override;

    bool Draw(TDrawer& drawer) override;
    void Update(double showTime);
    bool IsModal() const;
    // The window's new client size: a panel placed in the window is laid out again.
    void SetWindowSize(TSize size);
    // kind 0 move, 1 down, 2 up; other kinds are not the overlay's (ignored).
    void MouseEvent(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind,
                    ObjectAction& action, TKovObject*& hitObject, bool& handled);
    // 0 no panel or idle, 2 over the panel, 1 otherwise.
    int32_t GetCursorState();

    // Dialogs. ShowDialog takes over the caller's reference; a slide that is no dialog page
    // (TKovDialog) is released and nothing opens.
    void ShowDialog(TKovSlide* dialog);
    void StartClosingDialog(int32_t index);
    void CloseDialog(int32_t index);
    TKovDialog* TopDialog() const;
    TKovDialog* FindDialog(const UnicodeString& name, int32_t& index) const;
    void CloseDialogsForNavigation();

    int32_t AddImage(TImage* image, const TBitmapDrawParams& params, const TRect& rect);
    void ReplaceImage(int32_t index, TImage* image, const TBitmapDrawParams& params,
                      const TRect& rect);

    uint8_t WndBottom = 1;
    TRect ShowRect{0, 0, 1920, 1080};
    TSize WindowSize;
    TDrawItem* RootItem = nullptr;  // borrowed
    TIniFile* Ini = nullptr;        // borrowed
    TSize DesignSize;
    TRef<TNavPanel> NavPanel;
    double Duration = 0, InitialVolume = 1;
    TRef<TMouseMoveDetector> IdleDetector;
    std::function<bool()> IsPlaying;
    std::function<void(double)> OnSeek;
    std::function<void(double)> OnVolume;
    std::function<void()> OnPlayPause;
    std::vector<TBmpData> Images;
    uint8_t AutoHide = 0;
    int32_t HideFadeMs = 1000, ShowFadeMs = 500;
    float PanelOpacity = 100;
    int32_t PanelImageIndex = 999, PanelSecondImageIndex = 999;
    int32_t LogoIndex = -1;
    TFileAccessorIntf* FileAccessor = nullptr;  // borrowed
    TRef<TImage> LogoImage;
    TRef<TSysBitmap> LogoLut;
    TRef<TCustomColoringTexture> LogoLutTexture;  // made on first draw on a GPU drawer
    std::vector<TRef<TKovDialog>> Dialogs;
    uint32_t DialogFadeStart = 0, DialogFadeEnd = 0;
    uint8_t FadePending = 0, Closing = 0;
    int32_t CurrentDialog = 0;
    float CurrentDialogOpacity = 0;
    uint8_t FitFlag = 0;
    uint8_t PanelHidden = 0;
    uint32_t PanelFadeStart = 0, PanelFadeEnd = 0;
    uint8_t HidePanel = 0;

    uint32_t Now() const;
    // The letterbox bars painted by the last Draw (0 or 1).
    int32_t LastBarsPainted = 0;

    // The panel's image callbacks: a new record for index -1, else the record replaced with
    // the parameters already there (the fade's opacity stays).
    void OnNavImage(TImage* image, const TBitmapDrawParams& params, const TRect& rect,
                    int32_t& index, bool second);

private:
    friend class TOverlayImageRun;
    void DrawImages(TDrawer& drawer, size_t from, size_t to);
    TClock FClock;
};

// What CreateShowOverlay is given.
struct TShowOverlayParams {
    TFileAccessorIntf* FileAccessor = nullptr;  // must be given (assertion)
    TIniFile* Ini = nullptr;                    // must be given (assertion)
    // What the show plays by (read during the call); nil: the options of Ini.
    const TShowOptions* Options = nullptr;
    double Duration = 0;
    double Volume = 1;
    TSize WindowSize;
    std::function<bool()> IsPlaying;
    std::function<void(double)> OnSeek;
    std::function<void(double)> OnVolume;
    std::function<void()> OnPlayPause;
    bool NoPanel = false;       // video export
    bool PlainOverlay = false;  // the authoring program's preview: no panel either
    TDrawItem* RootItem = nullptr;
    TColorProfile* DisplayProfile = nullptr;  // the logo's target; null: the display's
    int32_t PixelsPerInch = 96;               // the screen's, for a bar drawn at pixel size
    TThirdSlide::TClock Clock;                // empty: SysTickCount
};

// The overlay of a show: logo and panel from the show's "Main" options. A show without
// "Main" gets an overlay without logo and panel.
TRef<TThirdSlide> CreateShowOverlay(const TShowOverlayParams& params);

}  // namespace kov
