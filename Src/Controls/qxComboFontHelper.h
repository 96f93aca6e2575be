// qxComboFontHelper - font choosers: a button or an edit whose drop-down lists every installed
// family, each row with its name and a sample word drawn in the family itself, the recently
// chosen fonts on top above a separator line; type-to-find on a button, completion in an edit.
//
// The families come from a font source that enumerates on a worker of its own; the drop-down
// waits for it. The recent fonts are one program-wide list, stored with the settings as comma
// text. Main thread only (the source's worker excepted); the helper is a tag of its control.
#pragma once
#include "qxColors.h"
#include "qxFrameComboBox.h"
#include "qxFrameList.h"
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace kov {

class TFrameEdit;
class TFrameEditText;
class TTextElement;

// The installed families, listed on a worker thread; Wait blocks until the list is ready.
class TFontSource : public TRefObject {
public:
    // families given: ready at once (no worker).
    explicit TFontSource(std::vector<UnicodeString> families);
    // Starts the worker over the system's families.
    TFontSource();
    void Dispose() override;
    const std::vector<UnicodeString>& Wait();
    bool Ready() const { return FReady.load(std::memory_order_acquire); }

private:
    std::vector<UnicodeString> FFamilies;
    std::atomic<bool> FReady{false};
    std::thread FWorker;
};

// The recently chosen fonts, most recent first; only the first Limit are offered and saved.
struct TRecentFonts {
    std::vector<UnicodeString> Names;
    int32_t Limit = 5;
    // name moves to the front (removed where it was).
    void Use(const UnicodeString& name);
    std::vector<UnicodeString> Shown() const;
};

// The program-wide list.
TRecentFonts& RecentFonts();
// The first min(count, limit) names joined by "," (no spaces, no quoting).
UnicodeString RecentFontsToText(const TRecentFonts& list);
// Clears the list, then adds each field of text split at ",".
void TextToRecentFonts(TRecentFonts& list, const UnicodeString& text);

// The drop-down's entries: the recent names the families hold, in recent order, an empty entry
// (the separator) when there was one, then every family. recentRows: the count of recent names
// placed + 1.
std::vector<UnicodeString> FontListEntries(const std::vector<UnicodeString>& families,
                                           const TRecentFonts& recent, int32_t& recentRows);

// Type-to-find: a prefix that restarts after a pause of more than 500 ms.
class TFontSearchHelper : public TEventHandler {
public:
    // The row to select for the character c typed while row focused (-1: none) has the focus,
    // at now (ms); -1 when no name matches.
    int32_t FindNext(const std::vector<UnicodeString>& names, int32_t focused, char16_t c,
                     int64_t now);
    int64_t LastKeyTime = 0;
    bool Typed = false;  // LastKeyTime holds a key's time
    UnicodeString Prefix;
    TFrameList* List = nullptr;        // the open drop-down's list; not owned
    TFrameControl* Target = nullptr;   // the button or edit; not owned
};

// What an edit holds while completing: text and the selection (0-based).
struct TCompletionState {
    UnicodeString Text;
    int32_t SelStart = 0, SelLength = 0;
};
// Delete (forward) or Backspace: the next or previous character is selected when nothing is,
// then the selection goes.
void CompletionDelete(TCompletionState& s, bool forward);
// A typed character replaces the selection; when a name (first in list order) begins with the
// result, ignoring case, the text becomes that name with the added rest selected.
void CompletionType(TCompletionState& s, char16_t c, const std::vector<UnicodeString>& names);

class TFontListItem : public TFrameListItem {
public:
    TFontListItem(TFrameList* list, int32_t index, const UnicodeString& fontName, int32_t height);
    void Dispose() override;
    void Paint(TDrawSurfaceEx* surface) override;
    void ExposedChanged(bool exposed) override;
    void FocusChanged(bool focused) override;
    void SetSelected(bool b) override;
    // The spacer's size: 250 pixels (scaled) wide, Height high.
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    UnicodeString FontName;
    int32_t Height = 0;
    bool Laid = false;
    TFontParams SampleFont;
    TRef<TTextElement> NameText, SampleText;
    bool Separator = false;

private:
    void DropTexts();
};

class TFontComboHelper : public TComboHelper {
public:
    explicit TFontComboHelper(TFrameControl* host);
    void Dispose() override;
    void DoPopup(TComboData& data) override;
    void ControlKeyDown(TComboData& data, TKeyboardData& key) override;
    void Closed(bool cancelled, const UnicodeString& text) override;
    // A key typed into the open list: type-to-find over its rows.
    void TypeChar(char16_t c) override;
    // The families (waiting for the source) as the closed combo steps through them.
    void EnsureItems();

    int32_t RecentRows = 0;
    TRef<TFontSource> FontSource;
    int32_t RowHeight = 22;
    TRecentFonts* Recent = nullptr;  // not owned
    TRef<TFontSearchHelper> SearchHelper;
    // The clock of type-to-find (ms); tests put their own.
    std::function<int64_t()> Clock;
    TFrameEditText* Edit = nullptr;  // the attached edit's text, or nil for a button

private:
    bool FItemsLoaded = false;
    bool FInList = false;  // Items hold the drop-down's entries (recent rows on top)
};

// The font combo on a button (its caption shows the value) or an edit; nil when the control
// cannot take one.
TFontComboHelper* AttachFontComboToButton(TFrameControl* button, bool withArrow);
TFontComboHelper* AttachFontComboToEdit(TFrameEdit* edit);

}  // namespace kov
