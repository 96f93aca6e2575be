// qxFrameToolControls - the controls that stand in tool bar items, and their makers: tool
// buttons with an icon and an optional caption, and labels for status values.
//
// A maker is called as (tool bar helper, item frame, definition text) and returns the new
// control in that frame (the frame's parent holds it). Definitions are comma-separated: icon
// name, icon size (16), width (24; -1 fits the content), drop-down flag; a label's definition is
// its width. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qxFrameSliderCombobox.h"
#include <functional>
#include <vector>

namespace kov {

class TComboHelper;
class TFrameCaption;
class TFrameEdit;
class TFrameImage;
class TFrameList;
class TFrameListItem;
class TFrameSpeedButton;
class TImage;
class TToolBarHelper;

// The comment field of a tool bar: a label (the item's caption) and an edit with a drop-down
// button. Reports code 1 when the text changes and code 13 when the button is pressed.
class TFrameToolComment : public TFrameControl {
public:
    explicit TFrameToolComment(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetPreferredWidth() override;
    int32_t GetHeightForWidth(int32_t w) override;

    TFrameEdit* Edit = nullptr;      // children
    TFrameCaption* Label = nullptr;
    void Realign();
};

// The icon of that name through the bar's OnLoadIcon, else the name opened as an image file,
// at size x size; nil for an empty name or no picture.
TRef<TImage> LoadToolIcon(TToolBarHelper& helper, const UnicodeString& name, int32_t size);
// Adds the icon (size text in unscaled pixels, 16 when not a number) to caption, with the gap
// child "spacer" after it shown only while the caption has text. False when no icon was added.
bool SetToolIcon(TToolBarHelper& helper, TFrameCaption* caption, const UnicodeString& name,
                 const UnicodeString& size);

// Gives the bar's tool buttons and speed buttons that show no icon the icon their definition
// names (definitionOf: an item id's definition text), through the bar's OnLoadIcon: for
// items made before it was set.
void LoadToolIcons(TToolBarHelper& helper,
                   const std::function<UnicodeString(const UnicodeString& id)>& definitionOf);

TFrameControl* CreateToolSpeedButton(TToolBarHelper& helper, TDrawFrame* frame,
                                     const UnicodeString& definition);
TFrameControl* CreateToolButton(TToolBarHelper& helper, TDrawFrame* frame,
                                const UnicodeString& definition);
TFrameControl* CreateCommentItem(TToolBarHelper& helper, TDrawFrame* frame,
                                 const UnicodeString& definition);
TFrameControl* CreateLabelItem(TToolBarHelper& helper, TDrawFrame* frame,
                               const UnicodeString& definition);

// A list of folders the user's system offers ("drives", "links", "librarys"): fires code 1 on
// its events (main thread) when its content changes.
class TFolderSource : public TRefObject {
public:
    TFolderSource();
    void Dispose() override;
    TEvents* GetEvents() { return FEvents.Get(); }
    virtual int32_t Count() = 0;
    virtual UnicodeString DisplayName(int32_t index) = 0;
    virtual UnicodeString Path(int32_t index) = 0;
    virtual TRef<TImage> Icon(int32_t index, int32_t size) = 0;

private:
    TRef<TEvents> FEvents;
};

// One entry of the drive chooser's list.
class TFolderMenuInfo : public TRefObject {
public:
    TRef<TImage> Icon;
    UnicodeString Name;
    UnicodeString Path;
};

// The drive chooser: a drop-down list on a speed button offering the folder sources' entries,
// the chosen one shown on the button. Fires code 1 (the button as sender) when the user picks
// an entry.
class TDriveBtnHelper : public TEventHandler {
public:
    // folders: the folder source of a name (TToolBarHelper::OnFolderList); empty: none.
    TDriveBtnHelper(TFrameSpeedButton* button,
                    std::function<TFolderSource*(const UnicodeString& name)> folders);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void RebuildDrives();
    void ShowDriveEntry(const UnicodeString& name);
    // Shows the entry whose folder holds path (the longest such folder); no match changes
    // nothing.
    void SelectDrivePath(const UnicodeString& path);
    TFolderMenuInfo* EntryInfo(int32_t index) const;
    TEvents* GetEvents() { return FEvents.Get(); }
    TComboHelper* GetCombo() const { return FCombo.Get(); }
    // The list entries' texts ("-" is a divider), as the drop-down list holds them.
    const std::vector<UnicodeString>& Entries() const;

    TFrameSpeedButton* Button = nullptr;
    TFrameImage* IconControl = nullptr;  // in the button's caption once an entry was shown
    bool Subscribed = false;
    std::function<void(TDriveBtnHelper* helper, const UnicodeString& path)> OnFolder;

private:
    TFrameListItem* MakeListItem(TFrameList* list, int32_t index, const UnicodeString& text);
    void EntryChosen(const UnicodeString& text, bool final);
    TRef<TComboHelper> FCombo;  // the button's tags may go first
    TRef<TEvents> FEvents;
    std::function<TFolderSource*(const UnicodeString& name)> FFolders;
    std::vector<TRef<TFolderMenuInfo>> FInfos;  // beside the list's texts; nil for dividers
    std::vector<TRef<TFolderSource>> FHeard;
};

// The thumbnail-size slider's helper: reports value changes as code 1 on the target events
// given at creation (none: nothing).
class TToolScrollHelper : public qxFrameSliderCombobox::TScrollHelper {
public:
    TToolScrollHelper(TFrameControl* root, TEvents* target);
    TRef<TEvents> Target;
};

TFrameControl* CreateDriveItem(TToolBarHelper& helper, TDrawFrame* frame,
                               const UnicodeString& definition);
TFrameControl* CreateSizeSliderItem(TToolBarHelper& helper, TDrawFrame* frame,
                                    const UnicodeString& definition);

}  // namespace kov
