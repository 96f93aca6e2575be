// ThemeEditorRows - the style rows of the theme editor's options list: one row per theme
// entry with the style's name and a link showing its repeat range, an edit in place for the
// range, and the selection cover that makes a row selectable.
//
// An entry is stored as an item value: the style GUID, then optionally "Min|n" and "Max|n"
// (see ThemeItemValue). The row objects are tags of their options-list line and die with it.
// Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxFrameControls.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameCaption;
class TFrameEdit;
class TOptionsLine;
struct TStyleInfo;

// Fired by a line selection whenever its selected flag changes.
constexpr int32_t kLineSelectionChanged = 101;

// The style lookup of the rows: fills info and answers true when some store (or, with
// themeFolder, the edited theme's own folder) knows the GUID.
using TThemeStyleLookup =
    std::function<bool(const UnicodeString& guid, TStyleInfo& info, bool themeFolder)>;

// A theme entry's value: the GUID (text before the first comma) and its repeat range. Fields 2
// and 3 may hold "Min|n" or "Max|n" (keys without case); numbers below 1 or not numbers count as
// 1; the maximum is at least the minimum; other fields are ignored.
struct TThemeItemRange {
    UnicodeString Guid;
    int32_t Min = 1, Max = 1;
};
TThemeItemRange ParseThemeItemValue(const UnicodeString& value);
// The GUID; ",Min|n" when the minimum is above 1; ",Max|n" when the maximum is above the
// minimum and above 1.
UnicodeString ThemeItemValue(const UnicodeString& guid, int32_t min, int32_t max);
// A typed range: "4" or "2-6" ("6-2" gives 6 to 6). False (nothing set) when the first number
// is not a number above 0.
bool ParseRepeatText(const UnicodeString& text, int32_t& min, int32_t& max);

// Covers an options-list line and makes it selectable: a press selects it, and a selected line
// paints the list theme's selected background.
class TFrameLineSelection : public TFrameControl {
public:
    // A child of the line, sized to the line, below the line's cells.
    explicit TFrameLineSelection(TOptionsLine* line);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void MouseEvent(TMouseEx& mouse) override;
    // Fires kLineSelectionChanged when the flag changes.
    void SetSelected(bool selected);
    bool IsSelected() const { return Selected; }

    TOptionsLine* Line = nullptr;  // the owner
    bool Selected = false;
};

// The selection cover of line; nil when it has none.
TFrameLineSelection* LineSelectionOf(TOptionsLine* line);

// Names nested here: the themes document has an entry class of the same name.
namespace qxThemeEditControls {

// The data of one style row and its cells: the name cell and the repeat link, whose click opens
// an edit in place (Enter or leaving it applies, Escape drops the text).
class TStyleThemeItem : public TEventHandler {
public:
    // Builds the row's cells on line (which must carry its TFrameLineSelection already) and
    // reads value. The line keeps the item as a tag.
    TStyleThemeItem(const UnicodeString& value, TOptionsLine* line, TThemeStyleLookup lookup);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    int32_t GetMin() const { return Min; }
    int32_t GetMax() const { return Max; }
    // Min becomes at least 1 and Max at least Min; the link text follows. Not reported.
    void SetRepeat(int32_t min, int32_t max);
    UnicodeString GetItemValue() const { return ThemeItemValue(Guid, Min, Max); }
    const UnicodeString& GetGuid() const { return Guid; }
    // Applies a typed range (see ParseRepeatText); false when it was refused.
    bool ParseRepeat(const UnicodeString& text);
    // The link's click: selects the row and shows the edit over the link with the range.
    void OpenRepeatEdit();
    // Applies (when asked) and hides the edit in place.
    void CloseRepeatEdit(bool apply);
    UnicodeString GetLinkText() const;
    UnicodeString GetNameText() const;

    TThemeStyleLookup Lookup;
    TOptionsLine* Line = nullptr;
    TFrameLineSelection* Selection = nullptr;
    TFrameCaption* NameCell = nullptr;
    TFrameCaption* Link = nullptr;
    TFrameEdit* RepeatEdit = nullptr;  // made on first use

private:
    void UpdateCaption();
    UnicodeString Guid;
    int32_t Min = 1, Max = 1;
};

}  // namespace qxThemeEditControls

}  // namespace kov
