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
// An object block of a slide, of a transition's variant or of the music, at any depth.
inline constexpr char16_t kObjectBlock[] = u"Object";

// "Times": the slide count, then each slide's end time from the show's start, ms.
inline constexpr TDocKey SlidesCount{kTimesSection, u"opt_slidescount", TDocKeyType::Integer,
                                     0, 0, kMaxShowSlides, false, true};
inline constexpr TDocKey SlideEnd{kTimesSection, u"opt_synchpos", TDocKeyType::Integer,
                                  0, 0, 2147483647, true, true};

// "Main": the layout of the file, the version of the format it was written in. The programs
// write 34 and play 33 and 34; the converters bring older layouts up on open. A document that
// states none, or no whole number, reads as 0, a layout older than any: the player refuses it
// as out of date, the publisher and the style builder leave it alone and its paths are kept as
// written. A negative layout reads as 0 too.
inline constexpr TDocKey Layout{kMainSection, u"minorversion", TDocKeyType::Integer,
                                0, 0, 2147483647, false, false};
// The layout this program writes.
inline constexpr int32_t kCurrentLayout = 34;
// Layouts 1 to 12 give the show's aspect ratio a key of its own ("opt_scr_ratio"); later ones
// take it from the screen size.
inline constexpr int32_t kLastOwnRatioLayout = 12;

// "Main": the size in pixels every slide is laid out in. A slide's own block may carry a copy
// (a transition made for one size). Without one a show is full HD, as a new project is.
inline constexpr TDocKey ScreenWidth{kMainSection, u"opt_scr_width", TDocKeyType::Integer,
                                     1920, 1, kMaxShowSide, false, false, true};
inline constexpr TDocKey ScreenHeight{kMainSection, u"opt_scr_height", TDocKeyType::Integer,
                                      1080, 1, kMaxShowSide, false, false, true};

}  // namespace DocKey

// A switch stored as "1" or "0"; anything else reads as the default. Written as "1" or "0".
struct TDocBoolKey {
    const char16_t* Section;
    const char16_t* Name;
    bool Default;
};

// A decimal number with a "." point; a missing, unreadable or not-a-number value reads as the
// default, one outside Min..Max as the nearest end.
struct TDocFloatKey {
    const char16_t* Section;
    const char16_t* Name;
    double Default;
    double Min;
    double Max;
};

// Free text (a file name, a caption): a missing key reads as the default.
struct TDocTextKey {
    const char16_t* Section;
    const char16_t* Name;
    const char16_t* Default;
};

// One of a few words, read in any case and with spaces around; a word's position as one digit
// reads as the word (older files). Anything else reads as the default word. Written as the
// table spells the word.
struct TDocWordKey {
    const char16_t* Section;
    const char16_t* Name;
    const char16_t* const* Words;
    int32_t WordCount;
    int32_t Default;  // a position in Words
};

namespace DocKey {

// "Main": what the show does after its last slide: starts again, closes, or stops on the last
// slide. A show that does not say starts again. The spellings are those every saved project
// already holds.
inline constexpr const char16_t* kRepeatWords[] = {u"repeat", u"Close", u"Stop"};
inline constexpr TDocWordKey Repeat{kMainSection, u"opt_repeat", kRepeatWords, 3, 0};
// "Main": 1 plays full screen on the whole monitor; any other value plays in a window of the
// show's size. A show that does not say plays full screen.
inline constexpr TDocKey FullScreen{kMainSection, u"opt_scr_full", TDocKeyType::Integer,
                                    1, -2147483647 - 1, 2147483647, false, false};
// "Main": the music is tied to the slides and starts again with each run of the show. A show
// that does not say plays its music freely (new projects say so).
inline constexpr TDocBoolKey SyncMode{kMainSection, u"opt_syncmode", false};
// "Main": how much the show's frames are sharpened, 0 (none) to 200 as the options set it.
inline constexpr TDocFloatKey UnsharpAmount{kMainSection, u"opt_scr_unsharpamount", 0.0, 0.0,
                                            200.0};
// "Main": the show pauses while its window is not the active one.
inline constexpr TDocBoolKey PauseWhenInactive{kMainSection, u"opt_pausewheninactive", true};
// "Main": each slide waits for the viewer at its end.
inline constexpr TDocBoolKey ManualShow{kMainSection, u"opt_manualshow", false};
// "Main": the navigation panel is shown. A show that does not say has none (new projects say
// so).
inline constexpr TDocBoolKey ControlPanel{kMainSection, u"opt_fcp", false};
// "Main": the colour of the area around the show, as 0x00BBGGRR.
inline constexpr TDocKey HiderColor{kMainSection, u"opt_scr_hidercolor", TDocKeyType::Integer,
                                    0, 0, 0xFFFFFF, false, false, true};
// "Main": the watermark picture, drawn over the show when Logo is on and it names a file.
inline constexpr TDocBoolKey Logo{kMainSection, u"opt_logo", false};
inline constexpr TDocTextKey LogoFile{kMainSection, u"opt_logo_fn", u""};
// "Main": the folder of the button themes the show's buttons are drawn from, the program's own
// (a saved project names none; opening one names this program's).
inline constexpr TDocTextKey ButtonsFolder{kMainSection, u"PathToButtons", u""};
// "Main": the file the show was last published to as a program.
inline constexpr TDocTextKey ExeFile{kMainSection, u"opt_exefn", u""};

// A slide's background, in the slide's section. "Main" holds the show's own with "opt_" before
// each name (ShowCopyName), which a slide whose own style is 0 takes.
// 0 the show's background, 1 a colour, 2 a picture, 3 a gradient, 4 the transition's own; any
// other number is no background (black).
inline constexpr TDocKey BackgroundStyle{kSlideSection, u"bstyle", TDocKeyType::Integer,
                                         0, -2147483647 - 1, 2147483647, false, false};
// Colours as 0x00BBGGRR; a value outside 24 bits is black, as a missing one.
inline constexpr TDocKey BackgroundColor{kSlideSection, u"bcolor", TDocKeyType::Integer,
                                         0, 0, 0xFFFFFF, false, false, true};
inline constexpr TDocKey BackgroundColor1{kSlideSection, u"bcolor1", TDocKeyType::Integer,
                                          0, 0, 0xFFFFFF, false, false, true};
inline constexpr TDocKey BackgroundColor2{kSlideSection, u"bcolor2", TDocKeyType::Integer,
                                          0, 0, 0xFFFFFF, false, false, true};
// The gradient from Color1 to Color2: 1 from top to bottom, 2 from left to right, else none.
inline constexpr TDocKey BackgroundColorStyle{kSlideSection, u"bcolorStyle", TDocKeyType::Integer,
                                              0, 0, 2, false, false, true};
inline constexpr TDocTextKey BackgroundFile{kSlideSection, u"bfn", u""};

// What a slide does at its end: nothing of its own (it goes on, or waits when the show is a
// manual one), goes on after its time, waits for the viewer, or plays again.
inline constexpr const char16_t* kEndActionWords[] = {u"", u"timer", u"pause", u"loop"};
inline constexpr TDocWordKey EndAction{kSlideSection, u"Pers_EndAction", kEndActionWords, 4, 0};
// The picture's size in percent of the slide.
inline constexpr TDocFloatKey BackgroundSize{kSlideSection, u"bsize", 100.0, 0.0, 1e6};

}  // namespace DocKey

// The name of the show's copy of a slide key in "Main" ("opt_" + the name).
UnicodeString ShowCopyName(const char16_t* name);

// A slide's background as it is drawn.
struct TSlideBackground {
    int32_t Style = 0;  // of the list that holds it: never 0 for the show's own
    int32_t Color = 0, Color1 = 0, Color2 = 0;  // 0x00BBGGRR
    int32_t ColorStyle = 0;
    UnicodeString FileName;
    double Size = 100;
};
// The background of a slide: its own keys, or the show's copies in main when its own style is
// 0 (or missing). Nil lists read as missing keys.
TSlideBackground ReadSlideBackground(TIniList* main, TIniList* slide);

// What a show does after its last slide: the positions of DocKey::Repeat's words.
enum : int32_t { kRepeatModeRepeat = 0, kRepeatModeClose = 1, kRepeatModeStop = 2 };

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

// The same for the other kinds of key, through a section, a document's section or a store (a nil
// one reads as the default). Writers make the key (and the section) when missing and write what
// the reader takes back; a float outside the range is written as it is.
bool ReadDocBool(TIniList* list, const TDocBoolKey& key);
bool ReadDocBool(TIniFile* doc, const TDocBoolKey& key);
bool ReadDocBool(TOptionsStore* store, const TDocBoolKey& key);
bool ReadDocBool(const TIniItem* item, const TDocBoolKey& key);  // a nil item: the default
bool ParseDocBool(const UnicodeString& text, const TDocBoolKey& key);
void WriteDocBool(TIniList* list, const TDocBoolKey& key, bool value);
void WriteDocBool(TIniFile* doc, const TDocBoolKey& key, bool value);
void WriteDocBool(TOptionsStore* store, const TDocBoolKey& key, bool value);
double ReadDocFloat(TIniList* list, const TDocFloatKey& key);
double ReadDocFloat(TIniFile* doc, const TDocFloatKey& key);
double ReadDocFloat(TOptionsStore* store, const TDocFloatKey& key);
void WriteDocFloat(TIniList* list, const TDocFloatKey& key, double value);
void WriteDocFloat(TIniFile* doc, const TDocFloatKey& key, double value);
UnicodeString ReadDocText(TIniList* list, const TDocTextKey& key);
UnicodeString ReadDocText(TIniFile* doc, const TDocTextKey& key);
UnicodeString ReadDocText(TOptionsStore* store, const TDocTextKey& key);
void WriteDocText(TIniList* list, const TDocTextKey& key, const UnicodeString& value);
void WriteDocText(TIniFile* doc, const TDocTextKey& key, const UnicodeString& value);
void WriteDocText(TOptionsStore* store, const TDocTextKey& key, const UnicodeString& value);
int32_t ReadDocWord(TIniList* list, const TDocWordKey& key);  // a position in key.Words
int32_t ReadDocWord(TIniFile* doc, const TDocWordKey& key);
int32_t ReadDocWord(TOptionsStore* store, const TDocWordKey& key);
int32_t ParseDocWord(const UnicodeString& text, const TDocWordKey& key);
void WriteDocWord(TIniList* list, const TDocWordKey& key, int32_t word);
void WriteDocWord(TIniFile* doc, const TDocWordKey& key, int32_t word);
void WriteDocWord(TOptionsStore* store, const TDocWordKey& key, int32_t word);

// A key's item in a section (nil for a nil section or a missing key).
TIniItem* FindDocKey(TIniList* list, const TDocBoolKey& key);
TIniItem* FindDocKey(TIniList* list, const TDocFloatKey& key);
TIniItem* FindDocKey(TIniList* list, const TDocTextKey& key);
TIniItem* FindDocKey(TIniList* list, const TDocWordKey& key);

// The key spec of an options row or store for a key of "Main" (or of a slide, for a store over
// the slide's section), "::<name>:<default>"; with value, that value in place of the table's
// default (what a new project is given).
UnicodeString DocKeySpec(const TDocBoolKey& key);
UnicodeString DocKeySpec(const TDocFloatKey& key);
UnicodeString DocKeySpec(const TDocTextKey& key);
UnicodeString DocKeySpec(const TDocWordKey& key);
UnicodeString DocKeySpec(const TDocKey& key, const UnicodeString& value);
UnicodeString DocKeySpec(const TDocBoolKey& key, bool value);
UnicodeString DocKeySpec(const TDocWordKey& key, int32_t word);
// The spec of a row that shows a word key as its position, with the default word's position
// ("::<name>:<position>"): the rows of a store that answers positions for the key.
UnicodeString DocKeyPositionSpec(const TDocWordKey& key);
// The spec of a row bound to one value of a key, "::<name>=<match>" and ":<def>" with a def:
// it reads 1 when the key holds match and writes match for 1. With showCopy the key is the
// show's copy of a slide key in "Main".
UnicodeString DocKeyMatchSpec(const TDocKey& key, const UnicodeString& match,
                              const char16_t* def = nullptr, bool showCopy = false);
// The spec of the show's copy of a slide key in "Main", with value as the default.
UnicodeString ShowCopySpec(const TDocKey& key, const UnicodeString& value);
UnicodeString ShowCopySpec(const TDocTextKey& key);
UnicodeString ShowCopySpec(const TDocFloatKey& key, const UnicodeString& value);

// Whether a show is drawn in an aspect ratio of its own ("opt_scr_ratio") rather than its
// screen size's: a show of layout 1 to 12. One that states no layout is drawn as a current one
// (documents made in memory for previews state none).
bool KeepsOwnAspectRatio(TIniList* main);

// Empties the end action of slides 1 to slides that have one, so the show plays through (a
// preview). Sections of missing slides are not made.
void ClearEndActions(TIniFile* doc, int32_t slides);

// What a show does after its last slide (kRepeatMode*); a nil document starts again.
int32_t ReadRepeatMode(TIniFile* doc);
// Whether the show starts again after its last slide. False for a nil document.
bool IsRepeatingShow(TIniFile* doc);
// Whether a show plays full screen ("opt_scr_full" reads 1); a nil one does.
bool ReadFullScreen(TIniList* main);
bool ReadFullScreen(TIniFile* doc);
bool ReadFullScreen(TOptionsStore* store);
// The watermark picture of a show: "opt_logo_fn" when "opt_logo" is on, else empty.
UnicodeString ReadLogoFile(TIniList* main);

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
