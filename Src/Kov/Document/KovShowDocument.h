// KovShowDocument - the keys of a show's document that many libraries read, declared once.
//
// Each key of the table has one section, name, type, default and range, and is read and written
// only through it: a reader gets the default for a missing or unreadable value and the nearest
// end of the range for one outside it, so two readers never take one file differently. The
// loader (LoadShowTimes) goes further and refuses a document the show could not play whole:
// the program's check of every project and show. Not the project model: no slides, no objects.
// Functions over a document the caller owns and does not change meanwhile; any thread.
#pragma once
#include "SysDefs.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;
class TIniItem;
class TIniList;
class TOptionsStore;

KOV_EXCEPTION(EKovDocumentError, TCommonException)

// The most slides a show may hold: the loader refuses more, every reader takes no more.
inline constexpr int32_t kMaxShowSlides = 100000;
// The longest side of a show in pixels (a texture's limit on every 3D device we draw on).
inline constexpr int32_t kMaxShowSide = 16384;

// How a key's value is stored.
enum class TDocKeyType : uint8_t {
    Integer,  // a whole decimal number of 32 bits, nothing else
};

// One key of the document. Numbered keys (Numbered) carry the number after the name, from 1.
struct TDocKey {
    const char16_t* Section;
    const char16_t* Name;
    TDocKeyType Type;
    int32_t Default;  // for a missing or unreadable value
    int32_t Min;      // a value below reads as Min
    int32_t Max;      // a value above reads as Max
    bool Numbered;
    bool RefusedOutside;  // the loader refuses a file whose value lies outside Min..Max
    // A value outside Min..Max reads as the default instead (a size no show can have is no
    // nearer to one it can).
    bool OutsideIsDefault = false;
};

namespace DocKey {

inline constexpr char16_t kMainSection[] = u"Main";
inline constexpr char16_t kTimesSection[] = u"Times";
inline constexpr char16_t kSlideSection[] = u"Slide";  // numbered from 1

// "Times": the slide count, then each slide's end time from the show's start, ms.
inline constexpr TDocKey SlidesCount{kTimesSection, u"opt_slidescount", TDocKeyType::Integer,
                                     0, 0, kMaxShowSlides, false, true};
inline constexpr TDocKey SlideEnd{kTimesSection, u"opt_synchpos", TDocKeyType::Integer,
                                  0, 0, 2147483647, true, true};

// "Main": the size in pixels every slide is laid out in. A slide's own block may carry a copy
// (a transition made for one size). Without one a show is full HD, as a new project is.
inline constexpr TDocKey ScreenWidth{kMainSection, u"opt_scr_width", TDocKeyType::Integer,
                                     1920, 1, kMaxShowSide, false, false, true};
inline constexpr TDocKey ScreenHeight{kMainSection, u"opt_scr_height", TDocKeyType::Integer,
                                      1080, 1, kMaxShowSide, false, false, true};

}  // namespace DocKey

// The key's item in list (nil for a nil list or a missing key); number only for numbered keys.
TIniItem* FindDocKey(TIniList* list, const TDocKey& key, int32_t number = 0);
// The value as the table reads it: the default for a nil item, a missing key or anything but a
// whole number, the nearest end of the range for a number outside it (the default for a key
// with OutsideIsDefault).
int32_t ReadDocInt(TIniList* list, const TDocKey& key, int32_t number = 0);
int32_t ReadDocInt(const TIniItem* item, const TDocKey& key);
// The same in the key's own section of doc (nil doc: the default).
int32_t ReadDocInt(TIniFile* doc, const TDocKey& key, int32_t number = 0);
// Writes value into list, creating the key at the end of list when missing; with doc, its
// section is made when missing. A value outside the key's range is written as it is (a project
// of more slides than a show may hold saves whole; the loader then refuses it, naming why).
void WriteDocInt(TIniList* list, const TDocKey& key, int32_t value, int32_t number = 0);
void WriteDocInt(TIniFile* doc, const TDocKey& key, int32_t value, int32_t number = 0);
// Strict reading of a whole decimal number of 32 bits ("+" allowed, nothing else around it).
bool ParseDocInt(const TIniItem* item, int32_t& value);
bool ParseDocInt(const UnicodeString& text, int32_t& value);

// The key spec of an option store or an options page row for a key of "Main":
// "::<name>:<default>" (the project's store reads an empty section as "Main").
UnicodeString DocKeySpec(const TDocKey& key);
// Through a store: what the store holds read as from the document.
int32_t ReadDocInt(TOptionsStore* store, const TDocKey& key);
void WriteDocInt(TOptionsStore* store, const TDocKey& key, int32_t value);

// The show's size ("opt_scr_width" by "opt_scr_height") of a document's "Main", of a section
// or block that carries the keys (a nil one: the default size), or of a store. A side that is
// missing or no number reads as its key's default; one outside 1..kMaxShowSide makes the whole
// size the default one: half of a size no show can have keeps no one's aspect.
TSize ReadShowSize(TIniFile* doc);
TSize ReadShowSize(TIniList* list);
TSize ReadShowSize(TOptionsStore* store);
void WriteShowSize(TIniList* list, TSize size);
void WriteShowSize(TIniFile* doc, TSize size);
void WriteShowSize(TOptionsStore* store, TSize size);

// A show's slide count ("Times" opt_slidescount) as every reader takes it: 0..kMaxShowSlides.
int32_t ReadSlideCount(TIniList* times);
int32_t ReadSlideCount(TIniFile* doc);
// The end of slide number (from 1) in ms from the show's start; 0 when missing or unreadable.
int32_t ReadSlideEnd(TIniList* times, int32_t number);
// The show's length in ms: the end time of its last slide (of at most kMaxShowSlides), 0 for
// none. What the player plays is what the video export writes.
int32_t ReadShowLength(TIniFile* doc);

// The timing of a show: its slide count and end times, read once.
struct TShowTimes {
    std::vector<int32_t> Ends;  // of each slide, ms from the show's start, never running back
    int32_t Count() const { return int32_t(Ends.size()); }
    int32_t Length() const { return Ends.empty() ? 0 : Ends.back(); }
};

// The loader's check of a project or show: raises EKovDocumentError whose message begins with
// "The project file "<fileName>" is damaged: " and names what is wrong, unless doc holds a slide
// count within 0..kMaxShowSlides (a count past it names itself and the cap), a section
// "Slide<N>" and an end time for every slide, end times that are whole numbers never running
// backwards and no end time past the last slide. The saver writes "Times" last with the count
// at its end, so a file cut anywhere fails here.
TShowTimes LoadShowTimes(TIniFile* doc, const UnicodeString& fileName);

}  // namespace kov
