// KovShadowFrame - the drop-shadow dialog over one or several INI sections: colour with alpha,
// opacity, an angle dial, distance and size on exponential sliders, the spread curve, the 3D
// switch, and the user's presets.
//
// The dialog edits the sections through its store (KovShadowStore) and writes the preset list
// back when it goes. Main thread only; the form owns the dialog, the caller the sections.
#pragma once
#include "KovShadowStore.h"
#include "qxExpValueUtils.h"
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TFrameButton;
class TFrameImage;
class TImage;
class TFrameOptionsList;
class TFrameRoundAngle;
class TIniList;
class TMenuDesc;
class TOptionsProp;

// The picture of spread curve index (0..9; else the empty "spread preview" frame): 32 x 32,
// a frame in border, the inside in back, and for k = 0..27 the curve's level at
// floor(k * 2427 / 256) as a bar in bar from row 28 - floor(v * 27 / 256) down to row 29 of
// column k + 2.
TRef<TImage> MakeSpreadIcon(int32_t index, TColor32 border, TColor32 back, TColor32 bar);

// What the comment font page takes from the dialog; numbers that do not parse give 45, 1.5,
// 16 and 59, a colour that does not parse black.
struct TShadowDialogParams {
    double Angle = kDefShadowAngle, Distance = kDefShadowDistance, Size = kDefShadowSize;
    double Opacity = kDefShadowOpacity;
    int32_t SpreadIndex = 0;
    uint8_t Red = 0, Green = 0, Blue = 0;
    bool Shadow3D = false;
};

// The dialog: colour with alpha, opacity, angle with a dial, distance and size on exponential
// sliders, spread curve, 3D switch (objects only). It edits its store's sections directly.
class TKovShadowFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Fills the dialog for kind and loads the preset list from presetsFile (written back when
    // the dialog goes; empty: no file).
    void Build(TShadowKind kind, const UnicodeString& presetsFile);
    void ClearSections();
    void AddSection(TIniList* section);  // borrowed; must outlive the dialog's use of it
    // Loads every row from the sections and lets the sliders and the dial follow.
    void Reload();
    // Writes every row that holds a value into every section.
    void SaveToSections();
    TShadowDialogParams GetShadowParams();
    // The dialog's values as a preset would keep them, and a preset put into the rows.
    TDSPresetParams CurrentPresetParams();
    void ApplyPreset(const TDSPresetParams& params);
    // The preset menu as the presets button opens it (the caller owns it); item tags: 1 save,
    // 1000 + i apply preset i, 2000 + i delete preset i.
    TMenuDesc* BuildPresetMenu();
    // What a click on a menu item with tag does.
    void PresetCommand(int32_t tag);
    // Asks for a preset name (the proposal in name) and confirms a replacement or a deletion;
    // the defaults are the input box and the message box over the dialog's form.
    std::function<bool(UnicodeString& name)> AskPresetName;
    std::function<bool(const UnicodeString& text)> ConfirmPreset;

    // Called after every change the user makes.
    std::function<void(TKovShadowFrame*)> OnChange;

    TRef<TShadowSerializer> Store;
    TRef<TDSPresetList> Presets;
    UnicodeString PresetsFile;
    TFrameOptionsList* Options = nullptr;  // children: not owned
    TOptionsProp *ColorRow = nullptr, *OpacitySlider = nullptr, *OpacityEdit = nullptr;
    TOptionsProp *AngleEdit = nullptr, *DistanceSlider = nullptr, *DistanceEdit = nullptr;
    TOptionsProp *SizeSlider = nullptr, *SizeEdit = nullptr, *SpreadRow = nullptr;
    TOptionsProp *Shadow3DRow = nullptr;
    TFrameButton* PresetsButton = nullptr;
    TFrameImage* SpreadImage = nullptr;  // on the spread button
    TRef<TImage> SpreadIcons[11];        // the ten curves and the empty frame
    // The spread button shows the icon of its item.
    void RefreshSpreadIcon();
    TFrameRoundAngle* Dial = nullptr;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    TExpValueMap DistanceScale = ShadowDistanceScale();
    TExpValueMap SizeScale = ShadowSizeScale();

private:
    void Changed();
    void FollowOpacity(const UnicodeString& text, bool fromSlider);
    int32_t FUpdating = 0;
};

// The modal use of the project options and the comment font page: section must exist
// (assertion). Cancel puts back what the section held and calls onChange once; either way the
// dialog's values end in the section. True for OK.
bool ShowShadowDialog(TFormServices* owner, TShadowKind kind, TIniList* section,
                      const std::function<void(TKovShadowFrame*)>& onChange);

}  // namespace kov
