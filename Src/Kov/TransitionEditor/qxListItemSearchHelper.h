// qxListItemSearchHelper - the search box a list places above its rows: a one-line edit with a
// hint and a clear button, a drop-down choosing the fields a row is matched on (name, category,
// author) and an optional drop-down of filter strings with check boxes.
//
// The box never touches the owner's rows: it reports every change of text, fields or filters
// through OnChange and the owner decides what to show. Its whole state goes into one string
// (GetSearchData) and back (SetSearchData) for the owner's settings. Searching as a whole
// follows the program setting ":Main:SearchInStyles:1": while it is off the box takes no height
// and reports nothing. Main thread only. The owner frees the box (Free), which leaves the
// controls to the host panel's tree.
#pragma once
#include "qxEvents.h"
#include "qxFrameList.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameCaption;
class TFrameCheckBox;
class TFrameEdit;
class TFrameEditText;
class TImage;
class TOptionsStore;
class TSearchHelper;

// Field bits of a search.
enum : uint8_t { sfName = 1, sfCategory = 2, sfAuthor = 4, sfAllFields = 7 };
// Fired by a filter row on itself when its check box changed.
constexpr int32_t kFilterRowChanged = 4197;

// The settings searching reads (":Main:SearchInStyles:1") and owners keep their state in; nil:
// the program's settings. Tests put a store of their own.
extern TOptionsStore* SearchSettingsStore;
TOptionsStore* SearchSettings();

using TSearchTextLookup =
    std::function<UnicodeString(const UnicodeString& key, const UnicodeString& def)>;
using TSearchChangeCallback = std::function<void(TSearchHelper* box, const UnicodeString& text,
                                                 uint8_t fields,
                                                 const std::vector<UnicodeString>& filters)>;
using TFilterCaptionCallback = std::function<UnicodeString(const UnicodeString& filter)>;

// The clear button inside the edit: a cross in a disc drawn in one of four states (0 disabled,
// 1 normal, 2 hot, 3 pressed), centred in the control; a left press and release on it is a Click.
class TFrameDelIcon : public TFrameControl {
public:
    explicit TFrameDelIcon(TDrawFrame* frame);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void Resize() override;

    void SetState(int32_t state);  // clamped to 0..3
    // The built-in picture drawn for the current state at the style's scale.
    UnicodeString PictureName() const;
    int32_t State = 0;

private:
    bool FPressed = false;
};

// A filter row: a check box in the caption area holding one filter string.
class TFrameListItem_CheckBox : public TFrameListItem {
public:
    TFrameListItem_CheckBox(TFrameList* list, int32_t index, const UnicodeString& filter);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Click() override;

    TFrameCheckBox* Box = nullptr;  // a child of the caption
    UnicodeString FilterValue;
    int32_t UpdateCount = 0;  // while above 0 a change does not recompute the "All" row
};

// The "All" row of the filter drop-down.
class TFrameListItem_CheckBoxRoot : public TFrameListItem {
public:
    TFrameListItem_CheckBoxRoot(TFrameList* list, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Click() override;

    TFrameCheckBox* Box = nullptr;
    int32_t Silent = 0;  // set by a check row recomputing it: no report of its own
};

class TSearchHelper : public TEventHandler {
public:
    // Builds the controls inside host (the host's tree owns them). fields 0 becomes sfName,
    // offered 0 becomes sfAllFields; with filter strings there is a filter drop-down.
    TSearchHelper(TFrameControl* host, TSearchTextLookup onText, uint8_t fields, uint8_t offered,
                  const std::vector<UnicodeString>& filters);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    UnicodeString GetText() const;
    void SetText(const UnicodeString& text);  // reports like typing
    // "1,text," or "0,,"; the name, category and author bits as "1"/"0"; "," and the selected
    // filters joined by ",". A "," or "\" of the text is written after a "\".
    UnicodeString GetSearchData() const;
    // Restores a state string without reporting; short or empty strings give an empty text, the
    // name field and no filter.
    void SetSearchData(const UnicodeString& data);
    static bool IsSearchEnabled();

    // Re-lays the controls out in the host.
    void Layout();
    void UpdateHint();
    void UpdateFieldPicture();
    void UpdateFilterPicture();
    // The drop-down lists, made (and filled) on first use.
    TFrameList* GetFieldList();
    TFrameList* GetFilterList();

    TFrameControl* HostPanel = nullptr;
    TFrameEdit* SearchEdit = nullptr;
    TFrameButton* FieldButton = nullptr;
    TFrameButton* FilterButton = nullptr;  // nil without filter strings
    uint8_t FieldFlags = sfName;
    uint8_t OfferedFields = sfAllFields;
    std::vector<UnicodeString> FilterStrings;
    std::vector<UnicodeString> SelectedFilters;  // empty: all
    TFrameDelIcon* ClearButton = nullptr;
    TFrameCaption* HintCaption = nullptr;
    TSearchTextLookup OnText;
    TSearchChangeCallback OnChange;
    TFilterCaptionCallback OnFilterCaption;
    bool FilterMarked = false;  // the filter picture carries the marker

private:
    UnicodeString Text(const UnicodeString& key, const UnicodeString& def) const;
    TFrameListItem* MakeFieldRow(TFrameList* list, int32_t index);
    TFrameListItem* MakeFilterRow(TFrameList* list, int32_t index, const UnicodeString& text);
    void FieldBoxChanged(TFrameCheckBox* box);
    void FilterRowChanged(TFrameListItem* row);
    void TextChanged();
    void Report();
    bool EditFocused() const;
    void FocusEdit();
    TFrameEditText* InnerEdit() const;
    int32_t FSettingText = 0;
    UnicodeString FLastText;
    std::vector<TFrameCheckBox*> FFieldBoxes;  // in the field list, by bit index
};

// Down in the search edit moves the focus to the owner's list; forgets either when it goes.
class TSearchKeyNavigateHelper : public TEventHandler {
public:
    TSearchKeyNavigateHelper(TFrameControl* list, TSearchHelper* search);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    TFrameControl* NavEdit = nullptr;
    TFrameControl* NavList = nullptr;
};

// The state string's pieces, for owners and fuzzing: false when data is too short to hold a
// text field (the pieces are then empty, fields sfName).
struct TSearchData {
    bool HasText = false;
    UnicodeString Text;
    uint8_t Fields = sfName;
    std::vector<UnicodeString> Filters;
};
TSearchData ParseSearchData(const UnicodeString& data);
UnicodeString FormatSearchData(const TSearchData& data);

}  // namespace kov
