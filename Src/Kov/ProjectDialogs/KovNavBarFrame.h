// KovNavBarFrame - the navigation-bar page of the project options: the bar's schema, hiding
// and fades, scale, offset, place, hue and background, which buttons the bar shows in which
// order, and a live picture of the bar drawn by the show's own bar classes.
//
// Every value is a key of the project's "Main" section and reaches the project only through
// OK. Main thread only; the form owns the page, the caller the project.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <vector>

namespace kov {

class TCustomNavBar;
class TFormServices;
class TFrameCheckBox;
class TFrameImage;
class TFrameOptionsList;
class TGroupCheckListkBox;
class TKovProject;
class TOptionsProp;

// The seven buttons the page knows, in table order.
extern const char16_t* const kNavButtonIDs[7];
// The shown name of a button ID (the language's "NavigationBar"/"Action_<id>", the ID itself
// without a text); empty for an ID outside the table. Both ignore case.
UnicodeString NavBtnNameByID(const UnicodeString& id);
// The ID of a shown name; empty for a name of no button.
UnicodeString NavBtnIDByName(const UnicodeString& name);

// One row of the button list: a button ID and whether the bar shows it.
struct TNavButtonRow {
    UnicodeString ID;
    bool Checked = false;
    friend bool operator==(const TNavButtonRow&, const TNavButtonRow&) = default;
};
// The project's lists as rows: the shown buttons checked, then the others; in the Video schema
// the exit button last, checked as "opt_nav_videoexit" says. IDs outside the table, repeats
// and (in the Video schema) "exit" inside the lists are passed over.
std::vector<TNavButtonRow> ReadNavButtonRows(TKovProject* project, bool videoSchema);
// The rows back into both lists with their counts; in the Video schema the last row is the exit
// button: its check goes to "opt_nav_videoexit", it never counts as shown, and unchecked it is
// listed among the hidden ones.
void WriteNavButtonRows(TKovProject* project, const std::vector<TNavButtonRow>& rows,
                        bool videoSchema);

class TKovNavBarFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Rows and buttons over project; templateFolder holds the "<schema>.kovtpl" folders.
    void Build(TKovProject* project, const UnicodeString& templateFolder, bool darkPreview);
    // Every row from the project, then the button list, then the picture.
    void Load();
    // Every row and both button lists into the project.
    void Save();
    bool IsVideoSchema();
    // The bar made again from the schema's template; resetScale puts its default scale into
    // the scale field.
    void UpdatePreview(bool resetScale);
    std::vector<TNavButtonRow> ButtonRows();
    void SetButtonRows(const std::vector<TNavButtonRow>& rows);

    TKovProject* Project = nullptr;  // borrowed
    UnicodeString TemplateFolder;
    TFrameOptionsList* Options = nullptr;  // children: not owned
    TGroupCheckListkBox* Buttons = nullptr;
    TFramePanel* PreviewBox = nullptr;
    TFrameImage* PreviewImage = nullptr;
    TOptionsProp *SchemaRow = nullptr, *AutoHideRow = nullptr, *IntervalRow = nullptr;
    TOptionsProp *VideoScaleRow = nullptr, *ViewScaleRow = nullptr, *HueRow = nullptr;
    TOptionsProp *BackgroundRow = nullptr, *PositionRow = nullptr;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr;
    TRef<TCustomNavBar> Bar;
    TColor32 PreviewBackground = 0xFFFFFFFF;
    float PreviewScale = 1;  // the picture's scale in the preview

private:
    void LayoutSchema();
    int32_t FBusy = 0;
};

// The page over owner, modal; the project changes only with OK. The result is OK's.
bool ShowNavBarOptions(TKovProject* project, TFormServices* owner);
// The project options dialog sets it while its dark preview is on: the bar's picture then
// lies on grey.
extern bool ProjectOptionsDarkPreview;

}  // namespace kov
