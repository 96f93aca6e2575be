// UnitSlideOptions - the slide options dialog: the options of one slide, or of every selected
// slide at once, with the slide's own transition on a second tab.
//
// With one slide the rows are bound to the slide itself and the dialog steps to the previous
// or next slide (saving first); with several the rows go through TMultiSlide, which shows a
// value the slides do not share as undecided and writes only what the user set. Nothing reaches
// the slides before OK or a step; on Cancel the caller goes back to its last undo state. Main
// thread only; the dialog belongs to its form, which RunSlideOptionsDialog frees.
#pragma once
#include "qxFrameDialogForm.h"
#include "qxFrameOptionsUtils.h"
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kov {

class TBgFrameOptionsList;
class TFrameOptionsList;
class TFrameTabListHelper;
class TKOVProjEffectHelper;
class TKovProject;
class TOptionsLine;
class TOptionsProp;
class TSlide;

// Several slides as one option store: a value read is the first slide's when every slide has
// it, else the undecided marker "?"; a value written goes to every slide. Rows loaded from an
// undecided value show it as undecided (a check box's third state, else empty; a list of
// choices shows its first); rows saved undecided, empty or as they were loaded undecided write
// nothing. The slides are borrowed and must outlive the store.
class TMultiSlide : public TIniOptionsStore {
public:
    void SaveProp(TOptionsRowAccess& row, bool& stop) override;
    void LoadProp(TOptionsRowAccess& row, bool& stop) override;
    void IsPropModified(TOptionsRowAccess& row, bool& stop) override;
    UnicodeString ReadValue(const UnicodeString& spec) override;
    // What a row reads over the slides: their common text, kUndecided when they differ.
    UnicodeString ReadRow(TOptionsRowAccess& row);
    void WriteValue(const UnicodeString& spec, const UnicodeString& value) override;

    std::vector<TSlide*> Slides;  // in slide order
    static constexpr char16_t kUndecided[] = u"?";

private:
    // Whether a row loaded undecided still shows what it showed then.
    bool StillUndecided(TOptionsRowAccess& row);
    // The rows loaded undecided, with what each showed (a list of choices shows its first).
    std::map<TOptionsRowAccess*, UnicodeString> Undecided;
};

// A time in ms as minutes and seconds, each at least two digits ("03:07" for 187000); "00:00"
// for nothing or less.
UnicodeString SoundDurationText(int32_t ms);

// The key-point scaling of one slide as the dialog saves it. scale: the check box's state
// (0 off, 1 on, 2 undecided: nothing happens). Turning it on stores the slide's present times
// ("ScaleTimes": duration, incoming and outgoing transition); leaving it on or turning it off
// with stored times rescales the slide's key points from the stored times to the present ones.
// Then "ScaleMode" follows the box.
void ApplyKeyPointScaling(TSlide* slide, int32_t scale);

// The tab the dialog opens on, and was left on last (1 the options, 2 the transition).
extern int32_t SlideOptionsLastTab;

class TKovSlideOptionsFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    void BubbleKey(TKeyboardData& key) override;

    // Tabs, rows and buttons over project's selected slides (several when more than one is
    // selected and not single, else the slide at index); then the slide is loaded.
    void Build(TKovProject* project, int32_t index, bool single = false);
    void LoadSlide(int32_t index);
    // The rows into the slide (or slides), with the key-point scaling first; true when a row
    // differed from the store.
    bool SaveSlide();
    // Every way the modal run ends; after OK the slides are saved and one undo state is made.
    void Closing();
    // Steps to the previous (-1) or next (+1) slide after saving this one; nothing past the
    // ends or with several slides.
    void Step(int32_t delta);
    // A click on the button of that editor name as the user makes it; nothing when disabled.
    void ClickButton(const UnicodeString& name);
    TOptionsProp* FindRow(const UnicodeString& name) const;
    void RunAppRule();
    void SoundRule();
    int32_t ActiveTab() const;

    TKovProject* Project = nullptr;  // borrowed
    bool Several = false;
    int32_t SlideIndex = 0;
    TSlide* Slide = nullptr;         // single mode; borrowed
    TOptionsStore* Store = nullptr;  // the slide, or Multi
    TRef<TMultiSlide> Multi;
    TFrameTabListHelper* TabPanel = nullptr;  // children: the tree owns them
    TFrameOptionsList* MainList = nullptr;
    TBgFrameOptionsList* Background = nullptr;  // the background rows; the tree owns it
    TRef<TKOVProjEffectHelper> Transitions;
    TFrameButton *OkButton = nullptr, *CancelButton = nullptr, *TransitionsButton = nullptr;
    TFrameButton *PrevButton = nullptr, *NextButton = nullptr;
    TOptionsProp *SoundEdit = nullptr, *ScaleCheck = nullptr, *RunAppCheck = nullptr;
    bool OkPressed = false;
    // Asks for a sound file (record: a recording); the chosen file, empty when cancelled.
    std::function<UnicodeString(bool record, const UnicodeString& current)> AudioChooser;
    // The length of a sound file in ms; empty: the program's music duration cache.
    std::function<int32_t(const UnicodeString& file)> SoundLength;
    std::function<void()> OnStatusRefresh;

private:
    void ChooseSound(bool record);
    void BrowseRunApp();
    void UpdateCaption();
    void PlaceButtons();
    bool FFilling = false;
};

// One run of the dialog: what the caller gives and what it answers.
struct TSlideOptionsDialogRun {
    int32_t Index = 0;  // the slide shown first (single mode)
    bool Single = false;  // that slide alone, however many are selected
    bool Dark = false;
    std::function<UnicodeString(bool record, const UnicodeString& current)> AudioChooser;
    std::function<void()> StatusRefresh;
    bool Ok = false;
    static inline TKovSlideOptionsFrame* Current = nullptr;  // while it runs (tests)
};
// The whole run over owner: create, run modally, close, free.
void RunSlideOptionsDialog(TFormServices* owner, TKovProject* project,
                           TSlideOptionsDialogRun& run);

}  // namespace kov
