// kovEffectHelper3 - the transition list panel: global and project transitions grouped under two
// dividers with a search box above them, a preview area the host fills and the option rows of
// the chosen transition below it; and the row classes of its list.
//
// The panel holds two catalogues of its own (global: the store and the user's transitions;
// project: the project's), each over a document of its own; the host resets them, imports
// entries from other catalogues and asks for a rebuild, then reads the choice back from them.
// Single-choice panels (one slide's options) pick one transition with radio rows and list the
// virtual time-mode entries; multiple-choice panels (the project's options) use check rows and
// tri-state group rows. Changes the panel makes itself run locked, so the events they cause
// are not taken for the user's. Main thread only; the host's tree owns the panel, the panel
// owns its catalogues, documents and marks.
#pragma once
#include "qxFrameList.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TEffectProp;
class TFrameCheckBox;
class TFrameListBox;
class TFrameOptionsList;
class TFramePanel;
class TFrameRadioButton;
class TIniFile;
class TIniObject;
class TIniSection;
class TKOVEffectManager;
class TSearchHelper;
class TSearchKeyNavigateHelper;
class TSplitterPanel;
class TTreeItem;

// Fired by a transition or group row when the user changed its state.
constexpr int32_t kEffRowToggled = 116;
// Colours of the panel.
constexpr uint32_t kViewerPanelColor = 0xFFDCDCDC;
constexpr uint32_t kEffDividerLineColor = 0xFFD5DFE5;

// A transition or group row with a state: 0 unchecked, 1 mixed, 2 checked.
class TFrameListItem_Eff : public TFrameListItem {
public:
    using TFrameListItem::TFrameListItem;
    // Space (no modifier) on the focused row: state 2 from 0, else 0, and event 116.
    void KeyEvent(TKeyboardData& key) override;
    // Changes the control without firing its own change.
    virtual void SetState(int32_t state) = 0;
    virtual int32_t GetState() = 0;
    int32_t Spacer = 0;  // width of the leading spacer in the caption
};

class TFrameListItem_Check : public TFrameListItem_Eff {
public:
    TFrameListItem_Check(TFrameList* list, int32_t index, int32_t spacer);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void SetState(int32_t state) override;
    int32_t GetState() override;

    TFrameCheckBox* Box = nullptr;
    uint8_t LastReported = 0;
};

class TFrameListItem_Radio : public TFrameListItem_Eff {
public:
    TFrameListItem_Radio(TFrameList* list, int32_t index, int32_t spacer);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void SetState(int32_t state) override;  // any non-zero state checks
    int32_t GetState() override;            // 1 when checked

    TFrameRadioButton* Radio = nullptr;
};

// The "global" and "project" dividers: the caption and a line after it; never selectable.
class TFrameListItem_EffDiv : public TFrameListItem {
public:
    TFrameListItem_EffDiv(TFrameList* list, int32_t index);
    void Paint(TDrawSurfaceEx* surface) override;
    int32_t GetHeightForWidth(int32_t w) override;
    void SetSelectable(bool) override {}
    TItemPadding GetPadding() override;

    int32_t VertPadding = 10 / 2;
};

class TKOVEffectHelper : public TFrameControl {
public:
    // screenW/H: the show's screen size (0 gives 1920 x 1080 for the preview); entries whose
    // "minorversion" is above maxMinorVersion are not listed.
    TKOVEffectHelper(TDrawFrame* frame, bool singleChoice, int32_t screenW, int32_t screenH,
                     int32_t maxMinorVersion);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

    // Set-up and loading.
    void SetGroupStateSection(TIniSection* section);  // the panel keeps a reference
    void Reset();
    // Entries of source into the panel's catalogues (project or global); true when one was
    // added. Names already listed take the source's keys and variants.
    bool ImportCatalogue(TKOVEffectManager* source, bool intoProject, bool markUser);
    void Rebuild();

    // Look-ups; nil for empty or unknown names.
    TEffectProp* FindEffect(const UnicodeString& name);
    TEffectProp* GetSelectedEffect();
    // Focuses the row of name, clearing a search text that hides it; without such a row the
    // first checked entry's, else a default one.
    void SelectEffect(const UnicodeString& name);
    TTreeItem* FindEffectNode(const UnicodeString& name);
    TEffectProp* FindEntryFrom(int32_t index);
    TEffectProp* PrepareEffect(const UnicodeString& name, bool prepare);
    bool ApplyToCatalogue(TEffectProp* entry);
    bool DeleteEffect(const UnicodeString& name);
    void SetUserMark(const UnicodeString& name, bool user);
    void SetPrepared(const UnicodeString& name);
    bool IsSingleChoice() const { return SingleChoice; }
    void Lock() { ++LockCount; }
    void Unlock() { LockCount = LockCount > 0 ? LockCount - 1 : 0; }
    bool IsLocked() const { return LockCount > 0; }
    TPoint GetSplitterPositions();
    void SetSplitterPositions(int32_t x, int32_t y);
    TRect GetPreviewRect();
    TRect GetViewerScreenRect();
    UnicodeString LangText(const UnicodeString& key, const UnicodeString& def);
    UnicodeString EffectText(const UnicodeString& text, const UnicodeString& def);

    // The search box's change callback and the tree filter of every node.
    void ApplySearch(const UnicodeString& text, uint8_t fields,
                     const std::vector<UnicodeString>& filters);
    bool FilterNode(TTreeItem* node);

    bool SingleChoice = false;
    TFrameListBox* EffectList = nullptr;
    TRef<TSearchHelper> Search;
    TRef<TSearchKeyNavigateHelper> SearchKeys;
    std::vector<UnicodeString> ShownNames;  // folded names already listed
    TFramePanel* RightPanel = nullptr;
    TFramePanel* ViewerPanel = nullptr;
    TFrameOptionsList* PropertyList = nullptr;
    TSplitterPanel* EffectSplitter = nullptr;
    TSplitterPanel* ViewerSplitter = nullptr;
    TRef<TIniFile> GlobalDocument, ProjectDocument;
    TRef<TIniSection> UserMarks, PreparedMarks;
    TRef<TKOVEffectManager> GlobalEffects, ProjectEffects;
    int32_t ScreenWidth = 0, ScreenHeight = 0;
    int32_t LockCount = 0;
    TRef<TIniSection> GroupStates;
    std::function<TEffectProp*(const UnicodeString& name)> OnGetSourceEffect;
    std::function<void(TFrameControl* sender, int32_t x, int32_t y)> OnContextMenu;
    bool Modified = false;
    // The project checks no transition, so its default (with or without a time of its own)
    // plays none: the options of those two entries say so.
    bool DefaultPlaysNone = false;
    int32_t MaxTime = 2147483647;
    int32_t MaxMinorVersion = 34;

private:
    struct TGroupEntry;
    TFrameList* List() const;
    void NewCatalogues();
    void FillGroups(TKOVEffectManager* catalogue, TIniObject* states);
    TFrameListItem* AddGroupRow(const UnicodeString& group, TIniObject* states);
    void AddTransitionRow(TTreeItem* groupNode, const UnicodeString& name);
    void LinkGroupState(TTreeItem* node, TIniObject* states);
    TTreeItem* NodeOf(TFrameListItem* row) const;
    TFrameListItem* FocusedRow();
    void FillPropertyList(TEffectProp* entry);
    void SelectionChanged();
    void RowToggled(TFrameListItem_Eff* row);
    void BringInLine(TTreeItem* node);
    void RecomputeGroup(TTreeItem* groupNode);
    void OptionChanged(TFrameControl* sender);
    void LayoutRightPanel();
    // The option rows' columns for the property list's width, and the rows placed in them.
    void LayoutOptionRows();
    void PlaceCenterTarget();
    bool MatchesSearch(TTreeItem* node);
    // Clears the search when it hides node (a transition row).
    void RevealFromSearch(TTreeItem* node);
    std::vector<TRef<TTreeItem>> FGroupNodes;  // the roots; children are theirs
    UnicodeString FSearchQuery;  // case- and accent-folded; empty: no search
    uint8_t FSearchRule = 0;     // the accent rule of the query
    uint8_t FSearchFields = 1;
    int32_t FSearchExpanding = 0;
    int32_t FSelecting = 0;
};

}  // namespace kov
