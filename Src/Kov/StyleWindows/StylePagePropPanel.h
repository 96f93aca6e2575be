// StylePagePropPanel - the style property panel beside the preview of the Styles page: picture
// advice, time settings, the style's options, the apply options and the author and comment of
// the chosen style, in one scrolling list.
//
// The panel saves the user's settings into the style's values section (property GUID = value,
// "Text" = quoted comment, "time" = speed factor) and answers the build's questions about single
// values. It fires kStyleTimeChanged and kStyleValueChanged on itself. What it needs of the page
// (the number of chosen pictures, the selected slides, the picture dialog) comes through the
// callbacks below. The owner control owns the panel; a refill frees every earlier item, so
// references to items must not outlive it. Main thread only.
#pragma once
#include "StylePageItems.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameListBox;
class TPropInfoListItem;
class TStyleOptionsItem;
class TStyleTimeListItem;

class TFrameStylePropertyPanel : public TFrameControl {
public:
    explicit TFrameStylePropertyPanel(TDrawFrame* frame);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Resize() override;

    // Refills the list for style (borrowed for the panel's life or the next refill), whose own
    // duration is durationMs, with the user's values (borrowed likewise; may be nil).
    void ShowStyle(TKovTemplate* style, int32_t durationMs, TIniList* values);
    // In place of a style's settings: its information group holding text alone (why the
    // chosen style cannot be used).
    void ShowRefusal(const UnicodeString& text);
    // "time" = the speed factor, then every option's value.
    void SaveValues(TIniList* values);
    // The value of the option named name: its count (1 for an option, else 0); the text goes
    // into results[0] when results is not empty.
    int32_t GetPropValue(const UnicodeString& name, std::vector<UnicodeString>& results);
    double GetSpeedFactor();
    void UpdatePictureInfo(TKovTemplate* style);
    void SetTimeReadOnly(bool flag);
    // Asks the page for pictures; reports kStyleValueChanged when some were added.
    void AddPictures();

    TFrameList* GetList() const;
    TStyleTimeListItem* FindTimeItem() const;
    TPropInfoListItem* FindInfoItem() const;
    TStyleOptionsItem* FindOptionsItem() const;

    TFrameListBox* ListBox = nullptr;
    int32_t Duration = 0;  // ms, the duration the time item last reported
    // The page's answers: the pictures chosen, the slides selected in the project, and the
    // picture dialog (true when pictures were added).
    std::function<int32_t()> PictureCount;
    std::function<int32_t()> SelectedSlideCount;
    std::function<bool()> OnAddPictures;

private:
    int32_t FUpdating = 0;
};

// A values section's "time" as a usable speed factor: missing, unreadable or not positive
// gives 1.0; anything else is held within 0.01 .. 100.
double ReadStyleSpeedFactor(TIniList* values);

}  // namespace kov
