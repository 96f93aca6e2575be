// kovEffectCustomize - the background block of the transition editor dialog: what is shown
// behind the two slides while the transition plays, and whether the slides' own background is
// transparent, edited in rows bound by key specs to the keys of one transition entry.
//
// The block's rows are the background options list (KovColorOptions) and a check box; the
// option store reads and writes the entry's keys directly. Main thread only; the dialog owns the
// block, the options list owns the lines, the block owns its store.
#pragma once
#include "kovEffectTypeHelpers.h"
#include "qxFrameOptionsUtils.h"

namespace kov {

class TBgFrameOptionsList;
class TEffectProp;
class TOptionsProp;

// An option store over the keys of a transition entry (the section of a key spec is ignored).
// "AspectRatio" is never written and "CoverMode" is always written "1". Rows whose names are
// no key specs are left alone.
class TEffectOptionsStore : public TOptionsStore {
public:
    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override;
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override;
    void SaveProp(TOptionsRowAccess& row, bool& stop) override;
    void LoadProp(TOptionsRowAccess& row, bool& stop) override;
    void IsPropModified(TOptionsRowAccess& row, bool& stop) override;

    TEffectProp* Entry = nullptr;  // borrowed; nil reads empty and writes nothing
};

class TEffectCustomizeHelper : public TEffectTypeHelper {
public:
    explicit TEffectCustomizeHelper(TFrameOptionsList* list) : TEffectTypeHelper(list) {}
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // Binds the block (its store, made once) to the entry: the dialog's working copy.
    void Init(TEffectProp* entry);
    void Load(const UnicodeString&, const std::vector<UnicodeString>&, bool) override {}
    void Build() override;
    // Shows the lines (built when missing) loaded from the bound entry.
    void Show() override;
    // Keeps the rows' values in the bound entry, then hides the lines.
    void Hide() override;
    UnicodeString GetTypeString() override { return {}; }
    UnicodeString GetItems() override { return {}; }

    // The rows from the bound entry; the background list then shows the lines of its choice.
    void LoadOptions();
    // The rows into target (the store is bound back to its entry afterwards).
    void SaveTo(TEffectProp* target);
    // The rows into the bound entry, so that changes outlive the lines: the dialog calls it
    // before it deletes the lines (a switch of the variant type), and before the object editor
    // opens.
    void KeepChanges();

    TBgFrameOptionsList* Background = nullptr;  // heard until it goes
    TOptionsProp* TransparentRow = nullptr;     // the slides' transparency, in the list
    TRef<TEffectOptionsStore> Store;
};

}  // namespace kov
