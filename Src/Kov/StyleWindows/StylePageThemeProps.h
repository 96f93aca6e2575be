// StylePageThemeProps - the property list of a theme on the themes page: the theme's author and
// comment, its style and picture counts, the time settings and the union of the numeric and
// text options of all its styles (an option two styles share shows once).
//
// The list attaches itself to its owner control and is freed with it; it owns its values
// section. Changes reach OnChange, except while the list loads (UpdateCount above 0). Main
// thread only.
#pragma once
#include "StylePageItems.h"
#include "qxEvents.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameListBox;
class TIniSection;
class TStyleInfoListItem;
class TFrameButton;
class TStyleTimeListItem;
class TThemeItemEx;

// The style at index of theme, loaded; nil when it cannot be.
using TThemeTemplateGetter = std::function<TRef<TKovTemplate>(TThemeItemEx* theme, int32_t index)>;

class TStylePropList : public TEventHandler {
public:
    explicit TStylePropList(TFrameControl* owner);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    virtual void Resize();

    TFrameList* GetList() const;
    void BeginUpdate() { ++UpdateCount; }
    void EndUpdate() { UpdateCount = UpdateCount > 0 ? UpdateCount - 1 : 0; }
    // Refills the list for theme; nothing without a getter.
    void ShowTheme(TThemeItemEx* theme, const TThemeTemplateGetter& getter, TIniList* values,
                   int32_t styleCount, int32_t pictureCount);
    // (Re)makes the time item for a theme lasting durationMs, keeping the slider where it was;
    // its list position.
    int32_t SetTime(int32_t durationMs, bool known);
    bool IsDurationKnown() const;
    double GetSpeedFactor() const;
    // Copies section into Values and loads the items from it.
    void SetValues(TIniList* section);
    void LoadValues();
    // "time" = the speed factor, then every option (text options as "Text").
    void SaveValues(TIniList* section);
    void SetVisible(bool visible);
    // The "BtnThemeRandom" button above the list, made on first need; its clicks go to handler.
    // Hidden, the panel above the list takes no room.
    void ShowRandomButton(bool visible, TEventHandler* handler);

    TFrameControl* Owner = nullptr;
    TFrameListBox* ListBox = nullptr;
    TStyleTimeListItem* TimeItem = nullptr;
    TStyleInfoListItem* InfoItem = nullptr;
    TFrameButton* RandomButton = nullptr;  // in the list's top panel
    TRef<TIniSection> Values;
    int32_t UpdateCount = 0;
    std::function<void(TStylePropList* list)> OnChange;

private:
    void AddInfo(const std::vector<UnicodeString>& lines);
    void AddAuthorGroup(const UnicodeString& author, const UnicodeString& comment);
};

}  // namespace kov
