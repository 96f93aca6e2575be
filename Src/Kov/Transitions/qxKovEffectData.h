// qxKovEffectData - where a transition catalogue finds its document.
//
// A catalogue asks its data source for the root effect object, a slide's section, named
// sections, the show's screen size and the base folder of resource folders, and tells it what
// changed. TIniEffectManagerData serves any document laid out like a project (the stores, a
// show's text, a preview); TEffManagerData_Size fixes the screen size (previews). Not a
// catalogue, and no undo: the project's own data source records changes. One thread at a time;
// the document is borrowed and must outlive the data source.
#pragma once
#include "SysObj.h"
#include "KovShowDocument.h"
#include "qxByteString.h"
#include "qxHashLists.h"
#include <cstdint>
#include <string_view>
#include <vector>

namespace kov {

class TIniFile;
class TIniItem;
class TIniObject;
class TIniSection;

// For walks that find many numbered names at once, as FindItemNumbered finds each: the number
// of a name that is lowerPrefix in any ASCII case followed by the decimal digits of a number
// from 1 (no sign, no leading zero), else -1. A name whose part before its last digits holds
// other than ASCII could fold to the prefix: AmbiguousNumberedName tells it, and a walk that
// meets one leaves the names to the lookups.
int64_t NumberedNameNumber(const TByteString& name, std::string_view lowerPrefix);
bool AmbiguousNumberedName(const TByteString& name);

// The sections "Slide1" .. "Slide<count>" of a document into sections (count entries, nil
// where none), as FindSectionNumbered(u"Slide", n) finds each: the last of a name, the prefix
// in any case, the number's digits exactly. Found in one walk over the document's sections;
// false, every entry nil, when a name ending in digits has other than ASCII before them
// (folding might make it a slide's name: only the lookups tell then).
bool FindSlideSectionsInOneWalk(TIniFile* ini, std::vector<TIniSection*>& sections);

class TEffectManagerData : public TRefObject {
public:
    UnicodeString BasePath;  // the folder under which the entries' resource folders lie

    virtual UnicodeString GetBasePath();
    virtual void SetBasePath(const UnicodeString& path);
    virtual int32_t GetTrackCount();  // 1
    virtual int32_t GetSlideCount(int32_t track) = 0;
    // "Slide<n>" (any case) gives track 0, slide n - 1 (a number that does not parse counts as
    // 0) and true; any other name false with both 0.
    virtual bool ParseSlideSectionName(const UnicodeString& name, int32_t& track, int32_t& slide);
    // Borrowed from the document; nil when missing.
    virtual TIniSection* GetSlideSection(int32_t track, int32_t slide) = 0;
    // GetSlideSection of slides 0 .. count - 1 of track (the base asks each).
    virtual std::vector<TIniSection*> GetSlideSections(int32_t track, int32_t count);
    virtual TIniObject* GetRootEffect() = 0;  // borrowed; made when missing
    virtual TIniSection* GetSection(const UnicodeString& name, bool create) = 0;  // borrowed
    virtual bool SaveToFile(const UnicodeString& path) = 0;
    virtual bool HasTransitionAfter(int32_t track, int32_t slide) = 0;
    // Notices; the base ignores them.
    virtual void SlideChanged(int32_t track, int32_t slide);
    virtual void Changed();
    virtual void SectionChanged(const UnicodeString& name);
    virtual int32_t GetScreenWidth() = 0;
    virtual int32_t GetScreenHeight() = 0;
};

class TIniEffectManagerData : public TEffectManagerData {
public:
    // ini must not be nil (assertion) and must outlive this object. Over a document its owner
    // writes (a store, a style being built, the editor's project): the slide count is read
    // from its "Times" at each use.
    explicit TIniEffectManagerData(TIniFile* ini);
    // Over an opened show whose slide count its loader read (a show model's times): that count
    // is the answer, and the document's "Times" is neither read nor made. slideCount below 0
    // counts as 0.
    TIniEffectManagerData(TIniFile* ini, int32_t slideCount);

    TIniFile* Ini;

    // The slide count given at construction, else that of "Times" (made when missing) as the
    // show document reads it; 0 for any other track.
    int32_t GetSlideCount(int32_t track) override;
    TIniSection* GetSlideSection(int32_t track, int32_t slide) override;
    // Track 0's in one walk over the document's sections.
    std::vector<TIniSection*> GetSlideSections(int32_t track, int32_t count) override;
    // "Main" (made when missing), object "TheEffect" of type "AnEffect", made with time 2000.
    TIniObject* GetRootEffect() override;
    TIniSection* GetSection(const UnicodeString& name, bool create) override;
    bool SaveToFile(const UnicodeString& path) override;
    // A slide before the last has one; the last only when the show repeats (IsRepeatingShow).
    bool HasTransitionAfter(int32_t track, int32_t slide) override;
    int32_t GetScreenWidth() override;   // Main/opt_scr_width, 1920 when missing
    int32_t GetScreenHeight() override;  // Main/opt_scr_height, 1080 when missing

private:
    // The root object and the slide count's key, remembered by pointer and position and
    // checked against the document on every use (the engine asks for them for every slide).
    // Nothing is held: a pointer counts only while its list still has it at that position.
    TIniSection* FMain = nullptr;
    TIniObject* FRoot = nullptr;
    TIniSection* FTimes = nullptr;
    TIniItem* FSlideCount = nullptr;
    int32_t FMainIndex = -1, FRootIndex = -1, FTimesIndex = -1, FSlideCountIndex = -1;
    // The names they had: a renamed one is looked up again.
    TByteString FMainName, FRootName, FTimesName, FSlideCountName;
    int32_t FGivenCount = -1;  // -1: read from the document
    bool SectionStill(TIniSection* section, int32_t index);
};

class TEffManagerData_Size : public TIniEffectManagerData {
public:
    TEffManagerData_Size(TIniFile* ini, int32_t width, int32_t height);
    int32_t Width;
    int32_t Height;
    int32_t GetScreenWidth() override;
    int32_t GetScreenHeight() override;
};

// A hash list of keys compared without regard to case, by the system's Unicode folding.
class THashListIgnoreCase : public THashList {
public:
    using THashList::THashList;
    uint32_t Hash(const UnicodeString& key) override;
    bool KeysEqual(const UnicodeString& a, const UnicodeString& b) override;
};

}  // namespace kov
