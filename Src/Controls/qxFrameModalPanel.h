// qxFrameModalPanel - Ok and Cancel buttons at the edge of any panel, reporting the user's
// answer through a callback instead of ending a modal run.
//
// Windows that are not dialog forms but still want the Ok/Cancel pair with Enter and Escape
// derive their helpers from TModalFormHelper. The helper never closes anything itself. Main
// thread only; the buttons are children of the panel, the helper is the caller's (keep it
// alive as long as the panel, for example as one of the panel's tags).
#pragma once
#include "qxEvents.h"
#include "SysDefs.h"
#include <cstdint>
#include <functional>

namespace kov {

class TFrameButton;
class TFrameControl;

// Which buttons TModalFormHelper makes.
enum : int32_t { mfOk = 1, mfCancel = 2 };
// Answers reported through OnResult.
enum : int32_t { mrOk = 1, mrCancel = 2 };

class TModalFormHelper : public TEventHandler {
public:
    // flags: mfOk and/or mfCancel. The buttons size to their captions, at least the style's
    // default width; Ok is the form's default button, Cancel its cancel button.
    TModalFormHelper(TFrameControl* panel, int32_t flags);
    void Dispose() override;

    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    virtual void UpdateCaptions();
    virtual void AlignButtons();
    // OnText when set, else the "Common" translation of key.
    UnicodeString GetText(const UnicodeString& key, const UnicodeString& def);
    // The tallest button plus the spacing above and below (0 spacing-only without buttons).
    int32_t GetPanelHeight();
    // The dialog spacing at the panel's horizontal scale, truncated.
    int32_t Spacing();

    TFrameControl* Panel = nullptr;  // not owned; nil once destroyed
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    bool RightAligned = true;
    std::function<void(TModalFormHelper* helper, int32_t result)> OnResult;
    std::function<void(UnicodeString& text, const UnicodeString& key,
                       const UnicodeString& def)>
        OnText;

private:
    TFrameControl* FTop = nullptr;  // the panel's top-most ancestor, whose keys we hear
};

}  // namespace kov
