// qxToolBarStore - the configurable tool bars of a window: named bars filled from INI layouts,
// items found, moved and changed by id across the bars, captions translated through the
// store's redirection keys, and the item factory that reads per-item definitions.
//
// The store owns no bar: each helper lives as a tag of its host. Sections given at creation are
// copied and never written. Main thread only.
#pragma once
#include "qxFrameToolBar.h"
#include <functional>
#include <vector>

namespace kov {

class TIniFile;
class TIniSection;
class TIniList;

// The item kinds the factory chooses between.
enum class TToolItemKind : uint8_t {
    Separator,
    Spacer,
    Comment,
    PublishButton,
    ToolButton,       // a plain tool button
    DriveChooser,
    SizeSlider,
    Label,
    SpeedButton,
};

// Which kind an item id makes on a tool bar of that name (the first rule that matches: the
// built-in items, the comment, the publish button on the top bars, the drive chooser, the size
// slider, the label ids, then speed buttons on the top bars and for the project and undo
// commands, plain buttons elsewhere).
TToolItemKind ToolItemKindFor(const UnicodeString& id, const UnicodeString& toolBarName);

// The item controls register their makers here (empty until they do): (helper, frame, extra
// text) -> control.
using TToolItemMaker = std::function<TFrameControl*(TToolBarHelper& helper, TDrawFrame* frame,
                                                    const UnicodeString& extra)>;
void SetToolItemMaker(TToolItemKind kind, TToolItemMaker maker);
const TToolItemMaker& GetToolItemMaker(TToolItemKind kind);

class TToolBarStore : public TEventHandler {
public:
    // section: the redirection keys ("localkey_" + id), copied.
    explicit TToolBarStore(TIniList* section);
    void Dispose() override;

    // (id, tool bar name, out extra) -> the maker of the item, empty when the id is unknown.
    std::function<TToolItemMaker(const UnicodeString& id, const UnicodeString& toolBarName,
                                 UnicodeString& extra)>
        ItemFactory;
    // Handed to every bar the store adds (TToolBarHelper's members of the same names).
    std::function<TRef<TImage>(const UnicodeString& name, int32_t size)> OnLoadIcon;
    std::function<TFolderSource*(const UnicodeString& name)> OnFolderList;
    // Sets OnLoadIcon of the store and of the bars it holds, whose items made before get their
    // icons through it (LoadToolIcons).
    void SetIconLoader(std::function<TRef<TImage>(const UnicodeString& name, int32_t size)> loader);

    // kind 0 a tool bar, 1 a status bar; a helper already registered under the name is freed.
    TToolBarHelper* AddToolBar(const UnicodeString& name, TFrameControl* host, int32_t kind,
                               uint8_t alignment);
    TToolBarHelper* GetToolBar(const UnicodeString& name) const;
    int32_t GetToolBarCount() const { return int32_t(FBars.size()); }
    TFrameControl* FindItem(const UnicodeString& id) const;
    TFrameControl* ExtractItemAnywhere(const UnicodeString& id);
    // Makes the bar show exactly the shown lines of the layout (keys prefix + 1, 2, ...).
    void LoadToolBar(const UnicodeString& name, TIniList* section, const UnicodeString& prefix);
    void RealignAll();
    void GetItemCaption(UnicodeString& text, const UnicodeString& id) const;
    TFrameControl* SetItemCaption(const UnicodeString& id, const UnicodeString& text);
    bool IsItemEnabled(const UnicodeString& id) const;
    TFrameControl* SetItemEnabled(const UnicodeString& id, bool enabled);
    TFrameControl* SetItemHint(const UnicodeString& id, const UnicodeString& text);
    // The comment item's edit text, replaced only when it differs.
    TFrameControl* SetCommentText(const UnicodeString& id, const UnicodeString& text);
    // Through the "localkey_" + id redirection, else def.
    void TranslateItem(UnicodeString& text, const UnicodeString& id, const UnicodeString& def);

private:
    std::vector<std::pair<UnicodeString, TToolBarHelper*>> FBars;  // registration order
    TRef<TIniSection> FSettings;
};

// The item factory over a definitions section (item id -> definition text, copied).
class TToolControlHelper : public TRefObject {
public:
    explicit TToolControlHelper(TIniList* section);
    // The maker of the kind ToolItemKindFor chooses; extra receives the item's definition.
    TToolItemMaker CreateItem(const UnicodeString& id, const UnicodeString& toolBarName,
                              UnicodeString& extra);

private:
    TRef<TIniSection> FDefinitions;
};

// A tool bar file ("toolbarconf.ini", a layout) read into a new document; a missing or
// unreadable file gives an empty one, so the bars come up empty rather than failing.
TRef<TIniFile> LoadToolBarFile(const UnicodeString& file);

// A store whose item factory makes only what the catalogue (its section "Settings", copied)
// defines, besides separators and spacers; controls receives the factory's context.
TRef<TToolBarStore> CreateCatalogueStore(TIniFile* catalogue, TRef<TToolControlHelper>& controls);

}  // namespace kov
