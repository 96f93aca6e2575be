// KovProject - the open project: its INI document, slides, timing, options and change events.
//
// TKovProject holds the project document (the ".kov" file's tree) with the objects the editor
// keeps over it: the slide list (TSlides of TSlide, each slide bound to its "Slide<n>"
// section), the project's transition catalogue, the transition resource manager and the undo
// object. The project is an option store over its document with a few computed keys and value
// mappings; each slide is an option store over its section. One project is the program-wide
// current project, and windows follow the project through the change events (codes below).
// Loading and saving files are elsewhere. Main thread only. Slides and sections returned are
// borrowed: valid while they stay in their list or document.
#pragma once
#include "KovDocSlideKeys.h"
#include "KovShowDocument.h"
#include "qxFrameOptionsUtils.h"
#include "qxKovEffectData.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TAbstractKovUndo;
class TBitSet;
class TEffectProp;
class TEvents;
class TIniFile;
class TIniObject;
class TIniSection;
class TKOVEffectManager;
class TKOVResourceManager;
class TKovProject;
class TSlide;
class TSlides;
class TTrackListAuto;

// A project document that cannot be what it claims (a slide count without its sections, no
// "Times" after a restore): the document is input, so this is an error, not an assertion.
KOV_EXCEPTION(EKovProjectError, TCommonException)

// Change event codes of the project event list (the sender is the project).
enum : int32_t {
    kProjectBecameCurrent = 0,  // argument: the previous current project
    kProjectUndoChanged = 1,
    kProjectCurrentSlide = 2,
    kProjectSlideSelected = 3,  // argument: the slide
    kProjectTimeCursor = 4,
    kProjectOpened = 5
};

// The program-wide event list; made by the library's start-up step (or on first use).
TEvents* GetProjectEvents();
void FreeProjectEvents();

TKovProject* GetCurrentProject();
// Makes project current (it must exist), sets up its path macros and fires event 0 with the
// previous project; returns the previous one.
TKovProject* SetCurrentProject(TKovProject* project);

// The transition catalogue's data source over a project.
class TPrjEffectmanagerData : public TEffectManagerData {
public:
    explicit TPrjEffectmanagerData(TKovProject* project) : Project(project) {}
    TKovProject* Project;  // borrowed: the project owns the catalogue that owns this
    UnicodeString GetBasePath() override;
    int32_t GetSlideCount(int32_t track) override;
    TIniSection* GetSlideSection(int32_t track, int32_t slide) override;
    TIniObject* GetRootEffect() override;
    TIniSection* GetSection(const UnicodeString& name, bool create) override;
    bool SaveToFile(const UnicodeString& path) override;
    // Before the last slide: yes; after it only when the show repeats.
    bool HasTransitionAfter(int32_t track, int32_t slide) override;
    void SlideChanged(int32_t track, int32_t slide) override;
    void Changed() override;
    void SectionChanged(const UnicodeString& name) override;
    int32_t GetScreenWidth() override;
    int32_t GetScreenHeight() override;
};

class TKovProject : public TIniOptionsStore {
public:
    TKovProject();
    // Unlocks, frees slides, undo, document, catalogue and resource manager; stops being the
    // current project.
    void Dispose() override;

    TIniFile* Document() const { return Ini; }
    TSlides* Slides = nullptr;                 // owned
    TKOVEffectManager* Effects = nullptr;      // owned
    TKOVResourceManager* Resources = nullptr;  // owned
    TAbstractKovUndo* Undo = nullptr;          // owned
    UnicodeString FileName;
    bool CatalogueRefreshSuppressed = false;
    bool NotificationsSuspended = false;
    UnicodeString GUID;
    int32_t ModificationCount = 0;
    std::function<void(TKovProject*, bool modified)> OnChange;
    std::function<void(TKovProject*, int32_t index)> OnSlideSelected;

    void NotifyChange(int32_t code, void* argument);
    // Installs undo (the project takes it over) and returns the previous one for the caller
    // to free; none when undo is already installed.
    TAbstractKovUndo* SetUndo(TAbstractKovUndo* undo);
    // Run after every committed or restored undo state.
    void UndoChanged(TAbstractKovUndo* sender, bool modified);

    // Option access: the empty section is "Main"; section "virt" holds computed keys;
    // "AspectRatio" and "opt_bcolorStyle" are mapped.
    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override;
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override;

    int32_t GetDefDuration();
    int32_t GetDefFullDuration();
    int32_t GetDefaultTransitionTime();
    bool HasCheckedTransitions();
    // Whether the show starts again after its last slide ("opt_repeat").
    bool IsRepeating();
    // Stores the screen size into size and answers true unless it already equals it.
    bool ScreenSizeChanged(int32_t& width, int32_t& height);
    // A list of "Main": its items (a numbered key) 1..count; the count is capped
    // (kMaxOptionListCount).
    std::vector<UnicodeString> ReadOptionList(const TDocTextKey& item, const TDocIntKey& count);
    void WriteOptionList(const TDocTextKey& item, const TDocIntKey& count,
                         const std::vector<UnicodeString>& list);

    int32_t GetShowDuration();
    bool SetShowEnd(int32_t t);
    bool ShiftSlidesAfterFirst(int32_t limit);

    TIniSection* GetTracks(bool markChanged);
    TIniObject* GetMusicObject();
    TIniList* FindSectionObject(const UnicodeString& name);
    // Deletes "undoid" and, through the object blocks, every key starting with "$".
    static void StripTransientKeys(TIniList* section);

    UnicodeString GetResourcesFolder();
    UnicodeString GetResourcesFolderEx(bool compute);
    void SetFileName(const UnicodeString& name);
    void ChangeFileName(const UnicodeString& name);
    // Holds the project's lock file exclusively; false when another holder has it.
    bool Lock(const UnicodeString& file);
    void Unlock();
    // Takes over the lock that from holds (its file stays locked all along); from holds none
    // afterwards. A lock of this project's own is let go first.
    void TakeLockFrom(TKovProject& from);
    bool IsLocked() const { return FLockHandle >= 0; }
    const UnicodeString& LockFileName() const { return FLockFileName; }

    void RegisterTransitionResources();

private:
    UnicodeString FResourcesFolder;
    bool FResourcesTemporary = false;
    int64_t FLockHandle = -1;
    UnicodeString FLockFileName;
};

inline constexpr int32_t kMaxOptionListCount = 4096;
// The longest transition time a slide may get.
inline constexpr int32_t kMaxEffectTime = 100000;

UnicodeString LockFileNameOf(const UnicodeString& file);
// Whether a running program holds the lock of the project file (the lock goes with its holder's
// process: a lock file left by a killed program is held by nobody).
bool ProjectLockIsHeld(const UnicodeString& file);
int32_t IndexOfOption(TOptionsStore* store, const UnicodeString& spec,
                      const std::vector<UnicodeString>& names, int32_t high, bool ignoreCase,
                      int32_t def);
UnicodeString GetDialogKeyPrefix(int32_t index, bool custom);
UnicodeString GetTemplateProjectFile(const UnicodeString& name);

class TSlides : public TRefObject {
public:
    explicit TSlides(TKovProject* project) : Project(project) {}
    void Dispose() override;

    TKovProject* Project;  // borrowed: the owner
    std::vector<int32_t> Times;  // the time grid of the timing edits (BuildTimes)

    std::function<void(TSlides*)> OnClear;
    std::function<void(TSlides*)> OnDeleted;
    std::function<void(TSlides*, int32_t firstIndex, bool flag)> OnInsert;
    std::function<void(TSlides*, int32_t newIndex, int32_t count)> OnMove;
    std::function<void(TSlides*, int32_t index)> OnDelete;
    std::function<bool(TSlides*)> OnQueryKeepTimes;
    std::function<void(int32_t index, bool selected)> OnSelect;

    int32_t GetCount() const { return int32_t(FList.size()); }
    // None at or past the end; a negative index is a programming error.
    TSlide* GetItem(int32_t index) const;
    int32_t Add(TSlide* slide);
    TSlide* AddNew(bool flag);
    // Takes over slide's reference.
    void Insert(int32_t index, TSlide* slide);
    // Removed, not freed: the caller holds the returned reference.
    TSlide* Detach(int32_t index);
    TSlide* DeleteAt(int32_t index);
    void Delete(int32_t index);
    void Clear(bool silent, bool removeSounds);
    bool DeleteSelected(bool giveTime, bool dropEmptyTracks);
    bool DeleteSelected() { return DeleteSelected(true, true); }

    int32_t GetSelectedCount() const;
    int32_t GetFirstSelected() const;
    int32_t GetLastSelected() const;
    bool GetSelectionRange(int32_t& first, int32_t& last) const;
    bool SetAllSelected(bool flag);
    int32_t GetSelectedBits(TBitSet* bits) const;
    int32_t GetSelectedIndexes(std::vector<int32_t>& indexes) const;

    int32_t GetCurrentIndex();
    void SetCurrentIndex(int32_t index, bool selectOnly);
    int32_t GetCurrentTime() const { return FCurrentTime; }
    bool GetCurrentTimeFlag() const { return FCurrentTimeFlag; }  // the cursor moves by playing
    void SetCurrentTime(int32_t time, bool flag);

    int32_t GetEffectTime(int32_t index, bool withoutWrap);
    int32_t GetStartOrEnd(int32_t index);
    void Renumber(int32_t from, int32_t to);
    void InvalidateStartTimes(int32_t from);
    int32_t GetDefDuration();
    int32_t GetDefFullDuration();
    // The show length: the end of the last slide.
    int32_t GetShowLength();
    // Start times of every slide (element count = the show length), from the cache.
    const std::vector<int32_t>& GetStartTimes();

    // The "Times" section from the list, and durations back from it (apply: set them).
    void WriteTimes(TIniSection* times);
    int32_t ReadTimes(TIniSection* times, bool apply);
    // The durations of the first slides from the end times the loader read (as ReadTimes).
    void ApplyTimes(const std::vector<int32_t>& ends);

    // Timing edits.
    void BuildTimes();
    void ApplyTimes(bool force);
    int32_t IndexOfStartTime(int32_t t);
    int32_t IndexOfTime(int32_t t);
    int32_t FindFreeTime(int32_t t);
    // Inserts a slide of no list so that it starts at t (the slide before ends there); the
    // index it got.
    int32_t SetPosition(int32_t t, TSlide* slide);
    int32_t MoveToTime(TSlide* slide, int32_t t);
    int32_t MoveIndexToTime(int32_t index, int32_t t);
    void MoveSelected(int32_t& target);
    void ShuffleSelected();
    bool ShiftSelected(int32_t delta);
    bool EqualizeDurations(bool all, int32_t total);
    bool RemoveSelectedTimes();
    int32_t InsertTimeMark(int32_t t);
    void InsertSlides(const std::vector<TSlide*>& slides, int32_t index, bool applyTimes,
                      bool flag);
    void InsertSlidesAtTime(const std::vector<TSlide*>& slides, int32_t t);
    // The keep-full-duration fitting the undo snapshot runs: slides it changes are marked.
    void FitKeptDurations();

    // Sounds linked to slides.
    TTrackListAuto* BuildSoundTracks();  // the caller frees it
    bool GetSlideSound(int32_t index, UnicodeString& fileName, int32_t& duration,
                       UnicodeString& id);
    bool SetSlideSound(int32_t index, const UnicodeString& fileName, int32_t duration,
                       bool sort);
    bool RemoveSlideSounds(const std::vector<int32_t>& indexes, bool clearLinks,
                           bool removeItems, bool dropEmptyTracks);
    void UnlinkSelectedSounds();

private:
    friend class TSlide;
    void TakeStartSnapshot();
    void RemoveAllSlideSounds();
    std::vector<TSlide*> FList;        // owned references
    std::vector<int32_t> FDurations;   // mirrors the slides' durations, for the sums
    // Kept with FDurations: when no duration is negative and they add up within 32 bits, the
    // running sum needs no clamping.
    int64_t FDurationTotal = 0;
    int32_t FNegativeDurations = 0;
    void CountDuration(int32_t d, int32_t sign)
    {
        FDurationTotal += int64_t(d) * sign;
        if (d < 0)
            FNegativeDurations += sign;
    }
    std::vector<int32_t> FStarts;      // start times; FStarts[count] is the show length
    int32_t FValidStarts = 0;          // leading entries of FStarts that are up to date
    int32_t FSelectedCount = 0;
    int32_t FCurrentIndex = 0;
    int32_t FCurrentTime = 0;
    bool FCurrentTimeFlag = false;
};

class TSlide : public TItemOptionsStore {
public:
    // A private section holding the defaults; duration 0.
    TSlide(TKovProject* project, bool flag);
    // Bound to a section of the project's document that holds the slide already (a loaded
    // project's): no private section, no defaults; duration 0.
    TSlide(TKovProject* project, TIniSection* section);
    // A private section holding a copy of content and nothing else (no defaults: the copy is the
    // whole slide); duration 0. For slides copied from another document.
    static TRef<TSlide> CopyOf(TKovProject* project, TIniSection* content);
    void Dispose() override;

    TIniSection* GetSection() const { return FSection; }
    // Binds a section of the document (freeing a private one).
    void SetSection(TIniSection* section);
    bool OwnsSection() const { return FOwnsSection; }
    TSlides* GetList() const { return FList; }
    int32_t GetIndex() const { return FIndex; }
    TKovProject* GetProject() const;

    TIniObject* GetRootContainer();
    TIniObject* GetEffectObject();
    UnicodeString GetMainFileName();
    UnicodeString GetDisplayName(int32_t number);

    int32_t GetDuration() const { return FDuration; }
    void SetDuration(int32_t ms) { SetDurationRaw(ms); }
    void SetDurationRaw(int32_t ms);
    int32_t GetStartTime();
    int32_t GetFullDuration();
    int32_t GetShownDuration();
    bool SetShownDuration(int32_t value);
    int32_t GetEffectTime();
    bool SetEffectTimeRaw(int32_t ms);
    bool SetEffectTime(int32_t ms, bool markUndo);
    bool UsesDefaultTransition();
    bool IsSelected() const { return FSelected; }
    void SetSelected(bool flag);

    bool GetKeepFullDuration() { return ReadDoc(this, DocKey::KeepDuration); }
    void SetKeepFullDuration(bool v) { WriteDoc(this, DocKey::KeepDuration, v); }
    int32_t GetScaleMode();
    void SetScaleMode(int32_t v);
    UnicodeString GetLinkedAudio() { return ReadDoc(this, DocKey::LinkedAudio); }
    void SetLinkedAudio(const UnicodeString& v) { WriteDoc(this, DocKey::LinkedAudio, v); }
    UnicodeString GetStyleOptions() { return ReadDoc(this, DocKey::StyleOptions); }
    void GetScaleTimes(int32_t& a, int32_t& b, int32_t& c);
    void SetScaleTimes(int32_t a, int32_t b, int32_t c);
    int32_t GetFullTimeMeta() { return ReadDoc(this, DocKey::FullTimeMeta); }
    void SetFullTimeMeta(int32_t v) { WriteDoc(this, DocKey::FullTimeMeta, v); }
    UnicodeString GetSlideID();
    void SetSlideID(const UnicodeString& id);
    void RemoveKey(const UnicodeString& spec);
    // Whether the item's identifier occurs in the slide's "LinkedAudio".
    bool IsLinkedItem(const UnicodeString& itemId);

    UnicodeString ReadRaw(const UnicodeString& section, const UnicodeString& key) override;
    void WriteRaw(const UnicodeString& section, const UnicodeString& key,
                  const UnicodeString& value) override;

    // Undo and fitting state.
    bool ChangedForUndo = false;
    UnicodeString UndoId;
    int32_t RememberedDuration = 0;
    int32_t RememberedFullDuration = 0;
    int32_t RememberedEffectTime = 0;
    int32_t NewStartTime = 0;          // scratch of ShiftSelected
    int32_t SlideSoundDuration = 0;    // remembered by the "audiofn" key
    TIniObject* LinkedMusic = nullptr;  // set by the slide clipboard

private:
    friend class TSlides;
    UnicodeString MainPictureName();
    // In its list at its index: a slide taken out with TSlides::Delete keeps its list but has
    // no place in the list's arrays.
    bool InList() const
    {
        return FList && size_t(FIndex) < FList->FList.size() && FList->FList[size_t(FIndex)] == this;
    }
    TIniSection* FSection = nullptr;
    TSlides* FList = nullptr;
    int32_t FDuration = 0;
    int32_t FIndex = 0;
    bool FSelected = false;
    bool FOwnsSection = true;
};

}  // namespace kov
