// qxKovObjectPropListRows - the rows of the property panel's "Properties" tab: one row object
// per row of the property table, made once with the panel; the value text each row exchanges
// with the selected objects, the merge of several objects' texts, and the change flow from an
// editor to the panel.
//
// Rows never cache objects: they read the panel's selection on every refresh. The row objects
// belong to the panel (it frees them); their editors belong to the panel's static list. Main
// thread only.
#pragma once
#include "qxEvents.h"
#include "qxFrameOptionsList.h"
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace kov {

class TColorDlgHelper;
class TMenuDesc;
class TFloatEditHelper;
class TKovObjectPropList;
class TKovObjectProps;
class TPropCfg;

// The text child of an object: the object itself for a text, the first child of a button;
// nil for other types.
TKovObjectProps* GetTextProps(TKovObjectProps* object);

// Merges the texts of several objects: a plain text survives only when every text equals it;
// a '|'-parted text (parts true) keeps the parts all texts agree on and empties the others.
UnicodeString MergePropTexts(std::span<const UnicodeString> texts, bool parts);

// A stored Windows colour number and an alpha text as the colour rows show them ("#RRGGBB",
// then "," and the alpha when below 255); and back (alpha text empty for 255).
UnicodeString FillColorText(const UnicodeString& color, const UnicodeString& alpha);
void ParseFillColorText(const UnicodeString& text, UnicodeString& color, UnicodeString& alpha);

// Exchanges the first colour and alpha of a box with its second of every object whose fill is a
// gradient as the box draws it (DocKey::BoxFill); the number of objects changed.
int32_t SwapGradientColors(std::span<TKovObjectProps* const> objects);

// The "Manage font" link's menu, titled "FontTemplate": save the first object's font as the
// default (command "font_set_as_def", enabled only for one selected object) and reset to the
// factory font ("font_reset_to_factory").
void FillFontTemplateMenu(TMenuDesc* menu, int32_t selectedCount);

// File dialog modes of the file rows and the action argument.
enum : uint8_t { bfPlain = 0, bfApplication = 1, bfShow = 2 };

// The filter kinds of the file dialog in mode for the media the selection shows (plain mode).
std::vector<int32_t> BrowseFilterKinds(uint8_t mode, bool pictures, bool videos, bool audio);
// The argument list menu of an action (go to slide, open dialog): "n. " and the entry, or "n. "
// and the no-name text with n as command for an empty entry; one disabled item for no entries.
void FillArgumentListMenu(TMenuDesc* menu, const std::vector<UnicodeString>& entries);

class TSimplePropHelper : public TEventHandler {
public:
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Makes editor the main editor: its change, edit-finished and (edits) key events reach
    // the row.
    void SetMainProp(TOptionsProp* editor);
    // A sub-editor in line whose changes reach the row.
    TOptionsProp* AddSubProp(TOptionsLine* line, TOptionsPropFactory factory,
                             const UnicodeString& setup);
    void AddDependent(TSimplePropHelper* dependent) { Dependents.push_back(dependent); }
    // Shows or hides every line of the row when the state changes.
    void SetRowVisible(bool visible);

    // The value text of one object, and its write.
    void ReadFromObject(UnicodeString& text, TKovObjectProps* object);
    void WriteToObject(TKovObjectProps* object, const UnicodeString& text);
    // Merges the selected objects' texts and shows the result; true when a dependent row's
    // visibility changed.
    bool LoadFromObjects();
    void WriteToObjects();
    UnicodeString GetEditorValue();
    // Shows text in the editors (skipped while the user types into the row); true when a
    // dependent row's visibility changed.
    bool SetEditorValue(const UnicodeString& text);
    // The row's value changed: the panel writes it to every selected object.
    void Changed(bool cancelled);
    // A click on the row's button or link: the commands the row carries out itself (the
    // gradient's colour swap); false when it has none (the panel's host may).
    bool RunCommand();
    // Colour rows: the colour dialog previews on the slide; its steps reach HandleEvent.
    void AttachColorPreview();
    // The main-object index box (the index button of the main-object row): a positive
    // whole number goes to every selected picture, animated picture and video.
    void EditMainObjectIndex();
    // The rich text editor over the first selected object; Ok writes every selected object.
    void EditRichText();
    // The text animation dialog over the first selected object; Ok writes every selected one.
    void EditTextAnimation();
    // A file row's or the action argument's drop-down button: the add-mask chooser for a
    // preset mask name, the slide or dialog list of a go-to-slide or open-dialog action, else
    // the file dialog.
    void DropDown();
    // The file dialog (modes below) started in the folder of the row's value; a chosen file
    // that differs from the value is taken and reported. Application and show modes quote the
    // path; show mode tells what is wrong with a file that is no show this version runs.
    void BrowseFile(uint8_t mode);
    // A chosen item of the row's menus (text macros, font templates, argument lists).
    void MenuChosen(TMenuDesc* menu);
    // The menu the last link click made when there was no window to show it in; the caller
    // frees it.
    TMenuDesc* LastMenu = nullptr;
    // The values the selected objects had before the first previewed colour, by GUID.
    std::vector<std::pair<TByteString, UnicodeString>> PreviewSaved;
    bool HasSubProps() const { return !SubProps.empty(); }

    TKovObjectPropList* Owner = nullptr;  // not owned
    TFrameOptionsList* List = nullptr;    // the panel's static list
    TPropCfg* Row = nullptr;              // the table's row
    int32_t FirstLine = 0, EndLine = 0;
    bool Visible = false;
    TOptionsProp* MainProp = nullptr;       // editors: the list's
    TOptionsProp* CaptionProp = nullptr;
    TOptionsProp* Secondary = nullptr;      // the button of a check box with a button
    std::vector<TOptionsProp*> SubProps;
    TFloatEditHelper* FloatHelper = nullptr;
    int32_t Suppress = 0;  // above 0: the row's own editors' changes are ignored
    int32_t Live = 0;      // above 0: the editor is not rewritten (the user types)
    UnicodeString Value, LastShown;
    bool HasPictures = false, HasVideos = false, HasAudio = false;
    std::vector<TSimplePropHelper*> Dependents;  // rows of the same panel
    int32_t ActionKind = 0;
    int32_t TypeCount = 0;  // visible-row bookkeeping of the panel

    // Takes text as the row's value, shows it and reports the change; nothing when it is the
    // value already.
    void TakeValue(const UnicodeString& text);
    // A dialog wrote the selected objects itself: the rows show their values again and one
    // change is reported.
    void CommandDone();

private:
    bool ApplyDependents(const UnicodeString& text);
    TColorDlgHelper* PreviewSwatch = nullptr;  // the colour editor's swatch, when live
    void ColorPreviewStep(uint8_t state);
    TKovObjectProps* FindPreviewed(const TByteString& guid) const;
};

}  // namespace kov
