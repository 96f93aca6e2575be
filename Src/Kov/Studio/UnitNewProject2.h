// UnitNewProject2 - the new-project dialog: the project's name and its screen aspect with the
// frame size in pixels (presets, or a custom size of 1 to 30000 pixels each way). A variant
// asks for the name only. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>

namespace kov {

class TComboHelper;
class TFrameEdit;
class TFrameOptionsList;
class TOptionsLine;
class TOptionsProp;

struct TProjectAspectPreset {
    const char16_t* Value;
    int32_t Width, Height;
};
// "5-4" ... "Custom" (size 0: unchanged), in the combo's order.
extern const TProjectAspectPreset kAspectPresets[8];

class TKovNewProjectFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Setup(bool nameOnly);
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    // The aspect's item value ("16-9", "Custom"): presets write their size into the fields.
    void SetAspect(const UnicodeString& value);
    UnicodeString Aspect() const { return FAspect; }
    // The size fields' values, kept within 1 to 30000.
    int32_t SizeValue(bool height);
    void SetSize(int32_t width, int32_t height);
    bool SizeFieldsVisible() const;
    int32_t ContentHeight();
    // Sizes the dialog and its form to the rows shown (the size row comes and goes).
    void FitToContent();

    TFrameOptionsList* OptionsList = nullptr;
    TFrameEdit* NameEdit = nullptr;
    TOptionsLine* ScreenLine = nullptr;
    TFrameButton* AspectCombo = nullptr;
    TComboHelper* AspectHelper = nullptr;
    TFrameEdit* WidthEdit = nullptr;
    TFrameEdit* HeightEdit = nullptr;
    TOptionsLine* SizeLine = nullptr;
    TFrameButton* OkButton = nullptr;
    TFrameButton* CancelButton = nullptr;
    bool Confirmed = false;

private:
    UnicodeString FAspect = u"16-9";
    bool FFitted = false;  // laid out once: later aspect changes resize the form
    bool FNameOnly = false;
    bool FWritingSize = false;  // the preset's size going into the fields
};

// Runs the dialog over owner: false when cancelled; else name and (unless nameOnly) the size.
bool ShowNewProjectDialog(TFormServices* owner, bool nameOnly, int32_t& width, int32_t& height,
                          UnicodeString& name);
// The name-only variant as a plain question: caption and prompt over one edit holding text;
// true when confirmed (text holds the edit).
bool ShowNameDialog(TFormServices* owner, const UnicodeString& caption,
                    const UnicodeString& prompt, UnicodeString& text);
// Made, filled and laid out on services' root, not shown (tests and ShowNewProjectDialog).
TKovNewProjectFrame* CreateNewProjectFrame(TFormServices* services, bool nameOnly,
                                           const UnicodeString& name);

}  // namespace kov
