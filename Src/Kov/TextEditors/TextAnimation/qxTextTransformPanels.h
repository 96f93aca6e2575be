// qxTextTransformPanels - the panels of the text animation options' pages: the effect panel
// (off, mirror, preset or user-defined effect; duration; glyph style; storing and removing
// presets) and the order panel of one text level (ordered or not, groups with their order and
// time share).
//
// Both are made by CreateTextOptionsList and live as children of the list. The questions the
// effect panel asks (a preset name, an overwrite or removal confirmation) go through replaceable
// functions so they can be answered without a window. Main thread only.
#pragma once
#include "qxTextTransformAnimationProps.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TIcoImage;

class TKeyFrameOptions : public TTextOptionsPanel {
public:
    TKeyFrameOptions(TTextOptionsList* list, int32_t direction);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Save() override;
    void BuildItems() override;

    // "eff:" menu commands: ".no" switches the direction off; ".eq" and ".rev" mirror the in
    // effect; anything else names a preset (global first, then the user's).
    void SelectEffectStyle(const UnicodeString& style);
    void CustomizeEffect();
    void StorePreset();
    void RemovePreset();

    int32_t Direction = 0;
    UnicodeString EffectStyle, GlyphStyle, LastPresetName;
    TPanelOptionItem *StyleRow = nullptr, *StoreRow = nullptr, *CustomizeRow = nullptr,
                     *DurationRow = nullptr, *GlyphStyleRow = nullptr, *ReverseRow = nullptr;

    // Asks for a preset name (name holds the default); global is shown as the "Global Store"
    // box when offered (null when not) and receives its state. False: cancelled.
    std::function<bool(UnicodeString& name, bool* global)> AskPresetName;
    // Ok (true) or Cancel on a message with the caption.
    std::function<bool(const UnicodeString& text, const UnicodeString& caption)> Confirm;
};

class TGlyphOrderOptions : public TTextOptionsPanel {
public:
    TGlyphOrderOptions(TTextOptionsList* list, int32_t direction, int32_t level);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BuildItems() override;
    void Commit() override;
    void Load() override;
    // Removes group n (1-based): the later groups' keys move up one and the count drops by one.
    void DeleteGroup(int32_t n);

    int32_t Direction = 0;
    int32_t Level = 0;  // 0 glyphs, 1 words, 2 lines
    bool ReadOnly = false;
    int32_t GroupCount = 1;
    TPanelOptionItem *Divider = nullptr, *OrderBox = nullptr, *SplitRow = nullptr,
                     *AddRow = nullptr;
    struct TGroupRows {
        TPanelOptionItem *Header = nullptr, *Dir = nullptr, *Time = nullptr;
        TIcoImage* Delete = nullptr;
    };
    std::vector<TGroupRows> Groups;
};

}  // namespace kov
