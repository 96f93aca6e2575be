// kovEffectEditDlg - the dialog in which the user creates a transition or changes a user
// transition: its name, group, store, design time, variant type (one slide, a list of named
// variants or a table of direction buttons) and background.
//
// The dialog never edits the caller's entry directly: Execute copies it into a private
// catalogue (the working copy), the rows and blocks edit that copy, and on Ok StoreEntry writes
// the result back. A slide is edited in the object editor through a temporary one-slide project
// (the transition editor seam's EditSlide). Main thread only; the dialog owns its catalogue and blocks, the
// options list owns its lines.
#pragma once
#include "kovEffectTypeHelpers.h"
#include "qxEvents.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TFrameControl;
class TEffectCustomizeHelper;
class TEffectProp;
class TIniFile;
class TIniList;
class TKOVEffectManager;
class TKovProject;

class TKOVNewEffectDlg : public TEventHandler, public TEffectBlockHost {
public:
    // The dialog's rows fill owner (borrowed for the dialog's life).
    TKOVNewEffectDlg(TFrameControl* owner, bool allowVariants, int32_t screenWidth,
                     int32_t screenHeight);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Builds the fixed rows on the first call; renews the private catalogue.
    void Setup(bool openEditor, bool isNew);
    // Keys (section "Effects") behind the group and store drop-downs; false without the row.
    bool SetGroups(const UnicodeString& keys);
    bool SetStores(const UnicodeString& keys);
    // Edits a copy of entry; runModal (nil: no dialog runs, as a cancel) answers whether the
    // user left with Ok. On Ok the copy is written back into entry and storeIndex takes the
    // chosen store. False, with nothing written, for an entry without "key" or a cancel.
    bool Execute(TEffectProp* entry, int32_t defaultTime, int32_t& storeIndex,
                 const std::function<bool()>& runModal);
    void StoreEntry(TEffectProp* target);
    int32_t GetStoreIndex(int32_t def);
    // -1 none, 0 single, 1 list, 2 buttons.
    void SetVariantType(int32_t type);
    // The working copy's slide (the slide object of the catalogue) in the object editor through
    // a temporary project; true when the editor ran (the slide then holds its result).
    bool EditSlide(TIniList* slide);
    // The design time in ms the editor gets: the "edittime" seconds, else the slide's
    // "CustomEffTime", else 2000.
    int32_t EditTimeFor(TIniList* slide);
    // Seconds in the time edit for ms (2000 for no number): 3 decimals, trailing zeros cut.
    static UnicodeString SecondsText(const UnicodeString& ms);

    // TEffectBlockHost
    void EditSlide(const UnicodeString& name) override;
    void CopySlide(const UnicodeString& name) override;
    void PasteSlide(const UnicodeString& name) override;
    void RealignExtraLines() override;
    void DuplicateSlide(const UnicodeString& from, const UnicodeString& to) override;

    // The working copy's slide of that name; made (as an empty transition slide) when missing
    // and create is set.
    TIniList* WorkingSlide(const UnicodeString& name, bool create);
    TEffectProp* WorkingCopy();
    TFrameControl* FindRowEditor(const UnicodeString& name);

    bool AllowVariants;
    int32_t ScreenWidth, ScreenHeight;
    bool IsNew = false, OpenEditor = false;
    int32_t DesignTime = 0;
    std::vector<UnicodeString> StoreKeys, GroupKeys;
    std::vector<UnicodeString> GroupTexts;  // the group drop-down's items
    TFrameOptionsList* List = nullptr;
    int32_t FirstExtraLine = 0;
    int32_t VariantType = -1;
    TRef<TEffectListTypeHelper> ListBlock;
    TRef<TEffectButtonTypeHelper> ButtonBlock;
    TRef<TEffectCustomizeHelper> Background;
    bool Running = false;  // inside Execute: EditSlide may run the editor

private:
    void BuildFixedRows();
    void DeleteExtraLines();
    void PrepareListType(TEffectProp* entry, const UnicodeString& typeText);
    void PrepareButtonType(TEffectProp* entry, const UnicodeString& typeText);
    void PrepareCustomize();
    TEffectTypeHelper* Block(int32_t type);
    TFrameControl* FOwner;
    TRef<TIniFile> FIni;
    TRef<TKOVEffectManager> FCatalogue;
};

}  // namespace kov
