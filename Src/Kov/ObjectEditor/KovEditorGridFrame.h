// KovEditorGridFrame - the small modal dialog in which the user sets up the object editor's
// alignment grid: its two colours, the cell size in pixels or as numbers of cells across and
// down, magnetism and the offset.
//
// Every change goes to the slide view at once (the grid switched on), so closing the dialog,
// Escape included, keeps what was applied. The record and its storage are KovEditorGrid's; the
// editor writes the view's grid to its settings when it closes. Main thread only; the form owns
// the component.
#pragma once
#include "KovEditorGrid.h"
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFormServices;
class TFrameOptionsList;
class TOptionsLine;
class TOptionsProp;
class TSlideView3D;

// The texts of the dialog's edits as typed.
struct TGridDialogTexts {
    UnicodeString Cell, HorCells, VertCells, OffsetX, OffsetY;
};
// The edits' texts into g: a cell that is no whole number is 100, cell numbers 10, offsets 0;
// the cell and the cell numbers are at least 1 (a cell of 0 drew a line per pixel), the cell
// numbers at most kMaxGridCells, the offsets within -100..100. Other fields stay.
void ApplyGridDialogTexts(TEditorGridSettings& g, const TGridDialogTexts& texts);

class TEditorGridComponent : public TFrameDialogForm {
public:
    TEditorGridComponent(TFrameControl* owner, bool fillOwner);
    void InitControls() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Fills the controls from Grid (nothing is applied meanwhile).
    void LoadControls();
    // The controls into Grid; hands it to the view (grid on) and to OnChange.
    void Apply();
    // Pixels: the cell edit shows, else the two cell-number edits.
    void ShowSizeEdits(bool inPixels);

    TSlideView3D* View = nullptr;
    TFrameOptionsList* OptionsList = nullptr;
    TOptionsProp* ColorEdit = nullptr;
    TOptionsProp* Color2Edit = nullptr;
    TOptionsProp* InPixelsCheck = nullptr;
    TOptionsProp* MagnetismCheck = nullptr;
    TOptionsProp* CellEdit = nullptr;
    TOptionsProp* OffsetXEdit = nullptr;
    TOptionsProp* OffsetYEdit = nullptr;
    TOptionsProp* HorCellsEdit = nullptr;
    TOptionsProp* VertCellsEdit = nullptr;
    std::function<void(const TEditorGridSettings&)> OnChange;
    TEditorGridSettings Grid;
    bool Loading = false;
    int32_t Applied = 0;  // how often Apply ran
};

// Runs the dialog over owner on view's grid, placed at the owner's top left plus (x, y). The
// form's modal result (false after Escape or the form's close).
bool ShowEditorGridDialog(TFormServices* owner, TSlideView3D* view, int32_t x, int32_t y);
// The modal run is the library's back end (ObjectEditorBackEnd().EditorGridDialog).

}  // namespace kov
