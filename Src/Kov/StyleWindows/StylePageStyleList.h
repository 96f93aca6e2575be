// StylePageStyleList - the style list of the Styles page: one entry per style name of the
// active category (aspect variants share one), high-priority styles first, between two thin
// dividers; keeps its selection across refills and reports selection changes, context-menu
// requests and double clicks.
//
// The entries are TFrameStyleListItem controls named by the GUID of the style they stand for.
// The parent owns the panel, the panel its list box. Main thread only.
#pragma once
#include "qxFrameControls.h"
#include "qyTypes.h"
#include <functional>
#include <unordered_set>

namespace kov {

class TFrameListBox;
class TFrameList;
class TKOVStyleStorage;
struct TMouseEx;

class TFrameKOVStylePanel : public TFrameControl {
public:
    explicit TFrameKOVStylePanel(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    void BubbleKey(TKeyboardData& key) override;

    // Refills the list with the styles of category (any case) in store, keeping the selected
    // style when it is still there, else selecting the first entry. translate: names through
    // the style name look-up. No store: the list stays empty.
    void FillStyles(const UnicodeString& category, TKOVStyleStorage* store, bool translate);
    // The selected entry's name (a style GUID), "" when none.
    UnicodeString GetSelectedName() const;
    // Activates and selects the first entry named guid (any case); false when there is none.
    bool SelectByName(const UnicodeString& guid);
    // The styles (a comma list of GUIDs) whose names show in bold; empty: none.
    void SetHighlighted(const UnicodeString& guids);
    void ApplyHighlight();
    bool IsHighlighted(const UnicodeString& guid) const;
    TFrameList* GetList() const;

    TFrameListBox* ListBox = nullptr;
    // Another entry became the selected one, or a left press fell on the selected entry.
    std::function<void(TFrameKOVStylePanel* sender)> OnChange;
    // mouse: the right-button release on an entry, nil for the context-menu key.
    std::function<void(TFrameKOVStylePanel* sender, TMouseEx* mouse)> OnMenu;
    std::function<void(TFrameKOVStylePanel* sender)> OnDoubleClick;

private:
    std::unordered_set<UnicodeString> FHighlighted;  // upper-case GUIDs
    bool FHasHighlight = false;
};

TFrameKOVStylePanel* CreateStylePanel(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
