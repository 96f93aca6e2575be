// StylePageAdvice - the top and middle of the style property panel: the "Style Information"
// group telling how the chosen pictures fit the style (with a button to add pictures when they
// do not), and the apply option rows (keep slide order).
//
// The advice item is a list item; the apply options are an event handler that inserts its own
// rows into the list and forgets them when the list goes. Main thread only.
#pragma once
#include "StylePageItems.h"
#include <cstdint>

namespace kov {

class TFrameButton;
class TFrameCheckBox;

// What the advice group shows for a style taking base pictures once and step per repeat, with
// used pictures chosen.
struct TStylePictureAdvice {
    UnicodeString UsedText, NeedText;
    bool ShowAddButton = false;
};
TStylePictureAdvice MakeStylePictureAdvice(int32_t base, int32_t step, int32_t used);

class TPropInfoListItem : public TFrameStylePropListItem {
public:
    TPropInfoListItem(TFrameList* list, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    // Counts from the style (fixed and per-repeat pictures); nil counts as none.
    void SetCounts(TKovTemplate* style, int32_t used);
    void UpdateTexts();

    TFrameGroupPanel* Group = nullptr;
    TFrameCaption* UsedLabel = nullptr;
    TFrameCaption* NeedLabel = nullptr;
    TFrameButton* AddButton = nullptr;  // fires kStyleAddPictures on the item when clicked
    int32_t BaseCount = 0, StepCount = 0, UsedCount = 0;
};

class TStyleApplyOptionItem : public TEventHandler {
public:
    // Rows go into list from index on.
    TStyleApplyOptionItem(TFrameList* list, int32_t index);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Replaces the rows when either flag changed. The transition row is made hidden.
    void SetOptions(bool keepOrder, bool keepTransition);

    TFrameList* List = nullptr;  // nil once the list is gone
    int32_t Index = 0;
    bool KeepOrderShown = false, KeepTransitionShown = false;
    TFrameCheckBox* OrderCheck = nullptr;       // "CtrlID_CheckBoxOrder"
    TFrameCheckBox* TransitionCheck = nullptr;  // "CtrlID_CheckBoxTransition"
};

}  // namespace kov
