// qxKovAddMaskDialog - the dialog that makes a generated mask shape: the mask mode, the preset
// kind and its values, with a live preview; Ok gives the shape's "PresetedMask:" name.
//
// The name alone reproduces the picture (MaskGenerator). The component holds the rows and the
// preview; ShowAddMaskDialog runs it in a modal form. Main thread only; the form owns the
// component, the component its preview picture and generator.
#pragma once
#include "MaskGenerator.h"
#include "qxFormComponents.h"
#include <cstdint>

namespace kov {

class TFormServices;
class TFrameImage;
class TFrameOptionsList;
class TFrameSpeedButton;
class TOptionsLine;
class TOptionsProp;

// The preset kinds as the dialog lists them (the generator's kinds).
enum : uint8_t {
    kpmkType1 = 0, kpmkType2 = 1, kpmkLens = 2, kpmkWave = 3, kpmkCircleWaves = 4,
    kpmkPlasmaWaves = 5,
};
// The mask modes of the mode list.
enum : int32_t {
    kmmOpacity = 0, kmmDisplacement = 1, kmmChromaDisplacement = 2, kmmGradient = 3,
};
// What the dialog is asked for: the mode too (the mode row shows), opacity or displacement
// shapes only.
enum : int32_t { kamChooseMode = 2, kamOpacity = 0, kamDisplacement = 1 };

inline constexpr int32_t kAddMaskMaxSize = 1024;

// The first 13 characters are "PresetedMask:" (exact case).
bool IsPresetMaskName(const UnicodeString& name);
// A preset mask name of the kind Lens, Wave or CircleWaves.
bool IsDisplacementPresetMask(const UnicodeString& name);
// The value rows (lines 3..7) a kind shows, as bits 1 << line.
uint32_t AddMaskValueLines(uint8_t kind);

class TAddMaskComponent : public TFormComponent {
public:
    TAddMaskComponent(TFrameControl* owner, bool displacementFirst, int32_t purpose);
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Shows a "PresetedMask:" name's values (other names keep the family's defaults); the mode
    // row is not set from it.
    void LoadFromName(const UnicodeString& name);
    // The rows as a record: numbers that do not parse give their defaults, sizes 1..1024.
    TPresetMaskParams GetOptions();
    // The mode row's mode.
    int32_t GetMaskMode();
    uint8_t GetKind();
    void MaskModeChanged(int32_t mode);
    void UpdateForKind();
    // Makes the preview again when the rows give another mask than the last one.
    void UpdatePreview();

    bool DisplacementFirst = false;
    int32_t Purpose = kamOpacity;
    bool KindsDisplacement = false;  // the kind list holds Lens, Wave, CircleWaves
    TFrameOptionsList* Options = nullptr;
    TOptionsLine* Lines[8] = {};
    TOptionsProp* ModeRow = nullptr;
    TOptionsProp* KindRow = nullptr;
    TOptionsProp* WidthRow = nullptr;
    TOptionsProp* LinkRow = nullptr;
    TOptionsProp* HeightRow = nullptr;
    TOptionsProp* Value1Row = nullptr;
    TOptionsProp* Value1Caption = nullptr;
    TOptionsProp* Percent1 = nullptr;
    TOptionsProp* DirectionRow = nullptr;
    TOptionsProp* Value2Row = nullptr;
    TOptionsProp* Value2Caption = nullptr;
    TOptionsProp* Percent2 = nullptr;
    TOptionsProp* Value3Row = nullptr;
    TOptionsProp* Value3Caption = nullptr;
    TOptionsProp* ZeroRow = nullptr;
    TOptionsProp* AngleRow = nullptr;
    TFrameImage* PreviewImage = nullptr;
    TRef<TImage> PreviewPicture;
    TRef<TMaskGenerator> Generator;
    TPresetMaskParams LastOptions;
    bool PreviewValid = false;
    int32_t PreviewsMade = 0;  // how often a mask was generated for the preview
    int32_t Updating = 0;

private:
    void SetKindList(bool displacement, uint8_t shown);
    void SetLinkDown(bool down);
};

// Runs the dialog over owner (nil: centred on the screen) on name. Ok: true, name is the new
// "PresetedMask:" name. mode gets the mode row's mode on Ok and Cancel alike. purpose: 1 the
// mode is chosen too, 2 opacity shapes, 3 displacement shapes, others the family of name.
bool ShowAddMaskDialog(TFormServices* owner, UnicodeString& name, int32_t& mode, int32_t purpose,
                       bool displacementFirst);
// The dialog's purpose (kamChooseMode, kamOpacity, kamDisplacement) for a caller's code.
int32_t AddMaskPurpose(int32_t code, const UnicodeString& name);
// What the dialog hands back: Ok puts the rows' name into name; mode is the mode row's.
bool AddMaskDialogResult(TAddMaskComponent* dialog, bool ok, UnicodeString& name, int32_t& mode);
// The modal run is the library's back end (ObjectEditorBackEnd().AddMaskDialog).

}  // namespace kov
