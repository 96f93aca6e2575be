// qxKovSlideControls - the small duration field of slide thumbnails and the slide table: a
// framed single-line editor that admits only duration text while typing, steps by 500 ms with
// the arrow keys and the wheel, commits on Enter or on leaving after an edit, reverts on
// Escape, and mirrors its text into linked fields so one edit changes every selected slide.
//
// The texts themselves are qxKovSlideControls::FormatDuration / ParseDuration (qxKovTimeText).
// Main thread only. The field owns its editor (a child control); linked fields are borrowed and
// must be unlinked (UnlinkAll) before either goes. Event 1 (fcChange) reports a committed Value.
#pragma once
#include "qxFrameControls.h"
#include "qxStdFrameEdit.h"
#include "qxColors.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameEditText;

// How far one arrow key or wheel notch moves a duration.
inline constexpr int32_t kDurationStepMs = 500;

class TSlideTimeEdit : public TFrameControl {
public:
    explicit TSlideTimeEdit(TDrawFrame* frame);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void Paint(TDrawSurfaceEx* surface) override;
    void FocusChanged(bool focused) override;
    void BubbleKey(TKeyboardData& key) override;
    void MouseEvent(TMouseEx& mouse) override;

    // Hidden while HideZero and ms < 1; the text follows a new value.
    void SetValue(int32_t ms);
    void SetHideZero(bool hide);
    void SetMaxWidth(int32_t w);
    // A wheel record while focused steps the text; true when it was one.
    bool HandleWheel(TMouseEx& mouse);
    // other mirrors this field (shows its text while this one is focused); the slot index.
    int32_t LinkEdit(TSlideTimeEdit* other);
    void UnlinkAll();
    // A field this one was linked to let go of it.
    void EndLinkedUpdate();
    // Parses the text, adds delta, clamps at 0, writes the text back and selects it.
    void Step(int32_t delta);
    void Layout();
    // The text typed, or the formatted Value.
    UnicodeString GetText() const;

    int32_t Value = 0;
    TFrameEditText* Edit = nullptr;  // child control
    bool HideZero = false;
    std::vector<TSlideTimeEdit*> Linked;  // borrowed
    int32_t UpdateCount = 0;
    int32_t MaxWidth = 0;
    TColor32 NormalColors[2]{}, FocusedColors[2]{}, LinkedColors[2]{};  // border, fill
    bool AlignRight = false;
    bool Committed = false;
    // A step (arrow key, wheel) applies at once, as leaving would, keeping the focus.
    bool StepApplies = false;
    char16_t Point = u'.';  // the decimal point: the program language's when made

private:
    void ApplyText();
    void ResetText();
    void Mirror();
    UnicodeString FSeenText;
    int32_t FApplying = 0;
};

// The editor's undo wrapped so that only duration text can be typed.
class TUndoProxy : public TEditTextUndo {
public:
    // Takes editor's undo object over and installs itself in its place.
    TUndoProxy(TFrameEditText* editor, char16_t point);
    bool BeforeReplace(const UnicodeString& text) override;
    void SelectionChanging(int32_t caret, int32_t anchor) override;
    bool Undo(bool redo) override;
    bool CanUndo(bool redo) override;

    TRef<TEditTextUndo> Inner;
    char16_t Point;
};

// A duration field on a new child frame of parent (parent owns it).
TSlideTimeEdit* CreateSlideTimeEdit(TFrameControl* parent, const UnicodeString& name);

}  // namespace kov
