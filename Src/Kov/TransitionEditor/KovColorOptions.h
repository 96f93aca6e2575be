// KovColorOptions - the background options list: a choice among the default background, a
// solid colour, a gradient, an image and (for transitions) the neighbouring slides, with the
// detail rows of the chosen kind.
//
// The choices are radio lines of an owner options list; the details are lines of this list,
// anchored beside the solid-colour choice so they appear next to the choices. The rows carry no
// key specs: the embedding dialog names them (ChoiceRows, DetailRows) to bind them to its option
// store, loads them, then calls UpdateState. Main thread only; the owner list's tree owns this
// list and its rows.
#pragma once
#include "qxFrameOptionsList.h"
#include <array>
#include <cstdint>

namespace kov {

class TFrameAnchor;

// Indexes of TBgFrameOptionsList::ChoiceRows.
enum : int32_t { bgcDefault = 0, bgcSolid, bgcGradient, bgcImage, bgcFromSlide, bgcCount };
// Indexes of TBgFrameOptionsList::DetailRows.
enum : int32_t {
    bgdColor = 0,
    bgdGradient1,
    bgdGradient2,
    bgdGradientStyle,
    bgdImageFile,
    bgdImageSize,
    bgdFromSlide,
    bgdCount
};
// Indexes of TBgFrameOptionsList::DetailLines.
enum : int32_t { bglSolid = 0, bglGradient, bglGradientStyle, bglImageFile, bglImageSize,
                 bglFromSlide, bglCount };

class TBgFrameOptionsList : public TFrameOptionsList {
public:
    // Made inside owner (usually the owner list's content), not filling it.
    explicit TBgFrameOptionsList(TFrameControl* owner);
    void Dispose() override;
    // Layout mode 0 and the anchor margins left 174, top -4, right 35, bottom 0 (scaled).
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Adds the choice lines to ownerList (required: assertion), the detail lines to this list,
    // and anchors this list beside the solid-colour choice. Call once, after InitControls and
    // after any change of LayoutMode or the anchor margins.
    void Setup(TFrameOptionsList* ownerList, bool fromSlide, bool withDefault);
    // Enables the choices and details by the owner's "chk_pers_fon" check box (when there is
    // one) and shows the detail lines of the checked choice.
    void UpdateState();
    // Whether the embedding dialog's switch of a personal background is on (true without one).
    bool BackgroundEnabled();

    TFrameOptionsList* OwnerList = nullptr;  // borrowed
    bool FromSlideRow = false;
    bool DefaultRow = false;
    std::array<TOptionsProp*, bgcCount> ChoiceRows{};     // in the owner list; nil when absent
    std::array<TOptionsProp*, bgdCount> DetailRows{};     // nil when absent
    std::array<TOptionsLine*, bglCount> DetailLines{};    // nil when absent
    // 0: the details stand in fixed columns; 2: their columns follow the list's width. Also
    // the format of the choice lines in the owner list.
    int32_t LayoutMode = 0;
    int32_t AnchorLeft = 0, AnchorTop = 0, AnchorRight = 0, AnchorBottom = 0;
    TRef<TFrameAnchor> Anchor;

private:
    void SetupFormats();
    void PlaceColumns();
    void Browse();
    void FitHeight();
};

// A new list inside owner (for an embedding options list: its Panel), initialised; the owner's
// tree holds it. Set LayoutMode and the anchor margins, then call Setup.
TBgFrameOptionsList* CreateBgFrameOptionsList(TFrameControl* owner);

}  // namespace kov
