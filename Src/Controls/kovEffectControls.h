// kovEffectControls - two small controls of the transition editor's parameter rows: the button
// table, a grid of picture buttons for directions, sides, corners or variants (any set pressed,
// with an optional all-button, or one pressed like radio buttons), and the check list, a
// vertical stack of check boxes or radio buttons reported as one control.
//
// Both fire Change (1) for a user's change; changes made by code fire nothing. Cell pictures
// come from the library's built-in pictures for the screen's scale step. Main thread only; the
// parent owns the controls, the controls own their buttons and pictures.
#pragma once
#include "qxFrameControls.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameCheckBox;
class TFrameRadioButton;
class TImage;

class TFrameButtonTable : public TFrameControl {
public:
    // Cells of 32 x 32 (scaled once here), gap 10, multiple selection, no all-button.
    explicit TFrameButtonTable(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Existing buttons keep their index (so they move when the column count changes); those
    // beyond the new count are freed. Counts below 0 count as 0.
    void SetGrid(int32_t columns, int32_t rows);
    TFrameButton* GetButton(int32_t column, int32_t row) const;
    int32_t IndexOf(const TFrameButton* button) const;
    TPoint CellOf(int32_t index) const;
    bool IsAllButton(int32_t column, int32_t row) const;
    // Cell size = trunc(scaled x scale) + fixed, in each direction.
    void SetCellSize(TSize fixed, TSize scaled);
    void SetGap(int32_t gap);
    void SetAllButton(int32_t column, int32_t row);
    void SetMultiSelect(bool flag);
    // The picture (nil: none) on the cell's caption, under the name "FrameImage".
    void SetCellImage(int32_t column, int32_t row, TImage* picture);
    void SetAllDown(bool flag);
    // Cuts the atlas of the style set's scale step (the last one for higher steps) into
    // columns x rows tiles and gives cell i the tile indexes[i] (-1: none); the cells become
    // squares of the tile size plus 15 scaled pixels. A grid below 1 x 1 changes nothing.
    void SetIcons(const std::vector<TRef<TImage>>& atlases, int32_t columns, int32_t rows,
                  const std::vector<int32_t>& indexes);
    void Layout();
    // What a click on the button does (as the user's click would), then Change.
    void ClickButton(TFrameButton* button);
    // Cell size and gap in pixels after scaling.
    TSize CellPixels();
    int32_t GapPixels();

    int32_t Columns = 0, Rows = 0;
    std::vector<TFrameButton*> Buttons;  // children
    int32_t AllButtonIndex = -1;
    int32_t Gap = 10;
    TSize CellFixed{32, 32};
    TSize CellScaled{0, 0};
    bool MultiSelect = true;
    std::vector<TRef<TImage>> Atlases;
    int32_t AtlasColumns = 0, AtlasRows = 0;
    std::vector<int32_t> IconIndexes;

private:
    TFrameButton* NewButton();
    double ScaleFactor();
};

class TFrameCheckList : public TFrameControl {
public:
    explicit TFrameCheckList(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // A new item (caption set by the caller), laid out under the others.
    TFrameCheckBox* AddCheckBox();
    TFrameRadioButton* AddRadioButton();
    int32_t Count() const { return int32_t(Items.size()); }
    bool IsChecked(int32_t index) const;
    // Fires no Change of the list (a radio button still unchecks its siblings).
    void SetChecked(int32_t index, bool flag);
    void Layout();

    std::vector<TFrameControl*> Items;  // children

private:
    void Added(TFrameControl* item);
    int32_t ItemGap();
};

TFrameButtonTable* CreateButtonTable(TDrawFrame* frame, const UnicodeString& name);
TFrameCheckList* CreateCheckList(TDrawFrame* frame, const UnicodeString& name);
// The value of the first "name:value" field named name (ignoring case); empty when none.
UnicodeString FindListValue(const std::vector<UnicodeString>& fields, const UnicodeString& name);

// The built-in table pictures: set "Dir2" (left, right), "Dir9" (the 3 x 3 directions, centre
// 4), "Three" (3 x 1) at the scale step of scale; nil outside the set.
TRef<TImage> GetEffectPicture(const UnicodeString& set, int32_t index, double scale);
// The icon atlas of the setup-string tables (8 x 3 icons), one picture per scale step.
std::vector<TRef<TImage>> GetEffectAtlases();

}  // namespace kov
