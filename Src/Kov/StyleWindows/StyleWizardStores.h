// StyleWizardStores - the style stores of the create-style dialog and its text editor page.
//
// TStyleStorageHelper holds the program's built-in and user style stores (TKOVStyleStorage)
// with the two program texts every store carries. TStyleEditorHelper shows a stored style's
// "style.xml" description as text in a memo, lets the user edit it and saves the edited text,
// together with a copy of the project, as a style of the user store. Whatever the user typed
// for "guid" or "filename" never names a folder: the store picks both. Main thread only.
#pragma once
#include "qxEvents.h"
#include "KovShowModel.h"
#include "SysObj.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameControl;
class TFrameMemo;
class TIniFile;
class TKOVStyleStorage;
class TXMLElement;

class TStyleStorageHelper : public TRefObject {
public:
    // The built-in store on builtInFolder + "styles.ini" (an empty store when the two folders
    // name the same place), then the user store on userFolder + "styles.ini"; both get the
    // two program texts.
    TStyleStorageHelper(const UnicodeString& builtInFolder, const UnicodeString& userFolder,
                        const UnicodeString& buttonsFolder, const UnicodeString& versionText);
    void Dispose() override;

    // Appends a store; returns its index.
    int32_t AddStore(TKOVStyleStorage* store);
    // Nil outside 0 .. Count() - 1.
    TKOVStyleStorage* GetStore(int32_t index) const;
    TKOVStyleStorage* GetUserStore() const { return GetStore(UserIndex); }
    TKOVStyleStorage* GetBuiltInStore() const { return GetStore(BuiltInIndex); }
    int32_t Count() const { return int32_t(Stores.size()); }
    // Reloads every store's index that changed on disk, in order.
    void RefreshAll();
    bool UserStyleExists(const UnicodeString& guid) const;

    std::vector<TRef<TKOVStyleStorage>> Stores;
    int32_t BuiltInIndex = -1;
    int32_t UserIndex = -1;
    UnicodeString ButtonsFolder;
    UnicodeString VersionText;
};

// The program's stores: "Slide Styles" of its styles folder and of the user's styles and
// transitions folder.
TRef<TStyleStorageHelper> MakeProgramStyleStores();

class TStyleEditorHelper : public TEventHandler {
public:
    // Makes the memo on host and follows host's size.
    explicit TStyleEditorHelper(TFrameControl* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetStorages(TStyleStorageHelper* storages)
    {
        Storages = TRef<TStyleStorageHelper>::Share(storages);
    }
    void SetDefaults(const UnicodeString& text, const UnicodeString& subtype,
                     const UnicodeString& author);
    void SetVisible(bool visible);
    bool IsVisible() const;
    // Loads the description of the style file at path and keeps a copy of project (its
    // document, with the times already read); false (Template cleared) when the file holds no
    // "template" element; nothing for a nil project.
    bool LoadStyle(const UnicodeString& path, const TShowModel* project);
    // The description's text into the memo, one line per element, caret at the start.
    void ShowText();
    // Saves the memo's description with Project as a user style. guid gets the saved style's
    // GUID, or stays empty when nothing was saved (then Message says why, when it was not the
    // user's own refusal of an overwrite).
    void SaveStyle(UnicodeString& guid);
    // Lays the memo out in the host (margin 10, scaled).
    void Layout();

    TFrameMemo* Memo = nullptr;  // a child of the host
    TFrameControl* Host = nullptr;
    TRef<TStyleStorageHelper> Storages;
    UnicodeString Text;  // the owner's; the helper does not read it
    UnicodeString DefaultSubtype;
    UnicodeString DefaultAuthor;
    TRef<TXMLElement> Template;
    TRef<TShowModel> Project;  // the show the style is saved from
    UnicodeString Message;  // why the last SaveStyle saved nothing
};

// The text as the editor reads it back: the "template" element of the text, or nothing (with
// a reason in message) when the text is no XML or holds none.
TRef<TXMLElement> ParseStyleDescription(const UnicodeString& text, UnicodeString& message);
// The first of base, base + " 2", base + " 3" ... that no style of store is named.
UnicodeString FreeStyleName(TKOVStyleStorage* store, const UnicodeString& base);
// Blanks and control characters cut from both ends.
UnicodeString TrimStyleText(const UnicodeString& text);

}  // namespace kov
