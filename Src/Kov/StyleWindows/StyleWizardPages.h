// StyleWizardPages - the create-style dialog's wizard: three grouped pages in a scrolling list
// (name, category, author and note; the aspect rule; the slide range with its fixed opening
// and closing slides, the range's main-image count and duration), and the writing of the new
// style into the user store.
//
// The four numbers of the range stay consistent with each other and with the source's slide
// count N while the user types; with N = 0 the slide page is disabled and no style can be
// written. The written style is a "template" description and a copy of the source in which
// the slides outside the range keep only their transition and "KFSD". Main thread only.
#pragma once
#include "qxEvents.h"
#include "qxFrameList.h"
#include "KovShowModel.h"
#include "SysObj.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFrameCaption;
class TFrameControl;
class TFrameEdit;
class TFrameGroupPanel;
class TFrameListBox;
class TFrameMemo;
class TFrameRadioButton;
class TIniFile;
class TIniSection;
class TKOVStyleStorage;
class TStyleStorageHelper;
class TStyleWizardHelper;
class TXMLElement;

// The wizard's texts: the style windows' language sections, else fallback. Category names
// come from the name sections.
UnicodeString StyleWizardText(const UnicodeString& key, const UnicodeString& fallback);
UnicodeString StyleWizardNameText(const UnicodeString& key, const UnicodeString& fallback);

// Distinct picture files a slide's placeholders show (path macros expanded, case folded).
class TMainImageHelper : public TRefObject {
public:
    void Dispose() override;
    int32_t CountImages(TIniSection* slide);

    std::vector<UnicodeString> Names;  // sorted
};

// What the range and its summary are made of, read from a project document; the slides and
// their times are the source show's (its model made once by the wizard's owner).
int32_t WizardSlideCount(const TShowModel* source);
// "4:3", "16:9" ... from the show's size; empty for any other ratio.
UnicodeString WizardAspectName(TIniFile* source);
// Sum of the distinct main images of slides first .. first + count - 1 (1-based).
int32_t WizardMainImageCount(TIniFile* source, int32_t first, int32_t count);
// Their durations plus the transition time at position first + count - 1, in ms.
int64_t WizardRangeDuration(const TShowModel* source, int32_t first, int32_t count);

// The wizard's answers as the writing takes them.
struct TStyleWizardAnswers {
    UnicodeString Name, Category, Author, Note;
    bool SameAspect = false;
    UnicodeString AspectName;
    int32_t Start = 1;  // 1-based
    int32_t Count = 0;
    int32_t FixedStart = 0, FixedLast = 0;
    // The drop-down's shown (translated) categories and their stored names, position by position.
    std::vector<UnicodeString> CategoryItems, CategoryKeys;
};

// The "template" description of a new style of store.
TRef<TXMLElement> MakeWizardTemplate(TKOVStyleStorage* store, const TStyleWizardAnswers& a);
// A copy of source whose slides outside start .. start + count - 1 keep only their transition
// and "KFSD"; slide sections of the range are made when missing.
TRef<TIniFile> MakeWizardSource(TIniFile* source, int32_t start, int32_t count);
// Both handed to store; the style's GUID, or empty when the store did not file it.
UnicodeString WriteWizardStyle(TKOVStyleStorage* store, const TShowModel* source,
                               const TStyleWizardAnswers& a);

class TStyleDescriptionItem : public TFrameListItem {
public:
    TStyleDescriptionItem(TFrameList* list, int32_t index);
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    TFrameGroupPanel* Group = nullptr;
    TFrameCaption *NameLabel = nullptr, *CategoryLabel = nullptr, *AuthorLabel = nullptr,
                  *NoteLabel = nullptr;
    TFrameEdit *NameEdit = nullptr, *CategoryEdit = nullptr, *AuthorEdit = nullptr;
    TFrameMemo* NoteMemo = nullptr;
};

class TStyleAspectItem : public TFrameListItem {
public:
    TStyleAspectItem(TFrameList* list, int32_t index);
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;

    TFrameGroupPanel* Group = nullptr;
    TFrameRadioButton *AnyAspect = nullptr, *SameAspect = nullptr;
};

class TStyleSlidesOptionItem : public TFrameListItem {
public:
    TStyleSlidesOptionItem(TFrameList* list, int32_t index);
    void ConstrainSize(int32_t& w, int32_t& h) override;
    void Resize() override;
    int32_t GetHeightForWidth(int32_t w) override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    TFrameGroupPanel* Group = nullptr;
    TFrameCaption* Labels[6] = {};
    // Start, count, fixed start, fixed last.
    TFrameEdit* Edits[4] = {};
    TFrameCaption *ImageCount = nullptr, *Duration = nullptr;
    TStyleWizardHelper* Owner = nullptr;  // the helper outlives the item's events
};

class TStyleWizardHelper : public TEventHandler {
public:
    explicit TStyleWizardHelper(TFrameControl* host);
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void SetStorages(TStyleStorageHelper* stores);
    void SetDescription(const UnicodeString& name, const UnicodeString& category,
                        const UnicodeString& author, const UnicodeString& note);
    void SetAnyAspect(bool any) { AnyAspect = any; }
    // start is 1-based.
    void SetRange(int32_t start, int32_t count);
    void SetSource(TShowModel* source);
    void SetVisible(bool visible);
    bool IsVisible() const;
    void Fill();
    void Refill();
    // Writes the style; its GUID or empty.
    UnicodeString CreateStyle();
    // The answers as the pages hold them now.
    TStyleWizardAnswers Answers();
    // Whether a style can be written (the source has slides).
    bool CanCreate();

    // The range rules, run by the edits' change events (public for the tests).
    void StartChanged();
    void CountChanged();
    void FixedStartChanged();
    void FixedLastChanged();
    void UpdateSummary();
    int32_t EditValue(int32_t edit);
    // Sets an edit's text; quietly: without running the rules.
    void SetEditValue(int32_t edit, int32_t value, bool quietly);
    // The start and count the pages show for the range set.
    int32_t ShownStart();
    int32_t ShownCount();

    TRef<TStyleStorageHelper> StyleStores;
    TFrameControl* Host = nullptr;
    TFrameListBox* List = nullptr;
    TStyleDescriptionItem* Description = nullptr;
    TStyleAspectItem* Aspect = nullptr;
    TStyleSlidesOptionItem* Slides = nullptr;
    std::vector<UnicodeString> CategoryKeys;
    TRef<TShowModel> Source;
    // The source's document; nil without a source.
    TIniFile* SourceDoc() const { return Source ? Source->Doc.Get() : nullptr; }
    UnicodeString Name, Category, Author, Note;
    int32_t StartIndex = 0;
    int32_t Count = 0;
    bool AnyAspect = true;
    // Called when the range's validity may have changed (the dialog's Ok follows it).
    std::function<void()> OnValidChanged;

private:
    void FillDescription();
    void TranslateCategories();
    void FillAspect();
    void FillSlides();
    void LayoutList();
    int32_t FQuiet = 0;
};

}  // namespace kov
