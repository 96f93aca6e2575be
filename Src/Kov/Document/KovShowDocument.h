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
#include "qxFrameOptionsUtils.h"
#include "qyExceptions.h"
#include "qyTypes.h"
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kov {

class TIniFile;
class TIniItem;
class TIniList;
class TOptionsStore;
class TByteString;

KOV_EXCEPTION(EKovDocumentError, TCommonException)

// The most slides a show may hold: the loader refuses more, every reader takes no more.
inline constexpr int32_t kMaxShowSlides = 100000;
// The longest side of a show in pixels (a texture's limit on every 3D device we draw on).
inline constexpr int32_t kMaxShowSide = 16384;

// The kind of block a key lives in. Keys of a section of their own (Main, Times, PathModifiers)
// can be read through the document; the others through the block the reader has found.
enum class TDocBlockKind : uint8_t {
    Main,           // the section "Main"
    Times,          // the section "Times"
    PathModifiers,  // the section "PathModifiers"
    Slide,          // a slide's section "Slide<N>" (and an object-tree transition's own slide)
    Dialog,         // a dialog of the show, a slide in a section "dialog_<N>_"
    Object,         // an object block ("object <name>:<type>" ... "end") at any depth
    KeyPoint,       // a keyframe block, a child of its object's block
    EffectEntry,    // an entry of the show's effect list, the list's own block, or a slide's
                    // transition object ("TheEffect") that plays one
};

struct TDocBlock {
    TDocBlockKind Kind;
    const char16_t* Type = nullptr;  // an object's type word; nil for an object of any type
};

namespace DocKey {

inline constexpr char16_t kMainSection[] = u"Main";
inline constexpr char16_t kTimesSection[] = u"Times";
inline constexpr char16_t kSlideSection[] = u"Slide";  // numbered from 1
// An object block of a slide, of a transition's variant or of the music, at any depth.
inline constexpr char16_t kObjectBlock[] = u"Object";
inline constexpr char16_t kPathModifiersSection[] = u"PathModifiers";

}  // namespace DocKey

namespace DocBlock {

inline constexpr TDocBlock Main{TDocBlockKind::Main};
inline constexpr TDocBlock Times{TDocBlockKind::Times};
inline constexpr TDocBlock PathModifiers{TDocBlockKind::PathModifiers};
inline constexpr TDocBlock Slide{TDocBlockKind::Slide};
inline constexpr TDocBlock Dialog{TDocBlockKind::Dialog};
inline constexpr TDocBlock Object{TDocBlockKind::Object};
inline constexpr TDocBlock KeyPoint{TDocBlockKind::KeyPoint};
inline constexpr TDocBlock EffectEntry{TDocBlockKind::EffectEntry};

}  // namespace DocBlock

// The section of a document the keys of block live in; nil for a block that is no section of its
// own (a slide's, an object's...).
const char16_t* SectionOf(TDocBlock block);

// How a key's value is stored: one codec per kind of value, with what the kind needs besides the
// default (a range, a list of words). Default is what a missing or unreadable value reads as.

// A whole decimal number of 32 bits, nothing else ("+" allowed). A value below Min reads as Min,
// one above Max as Max; with OutsideIsDefault one outside reads as the default instead (a size
// no show can have is no nearer to one it can).
struct TDocIntCodec {
    using TValue = int32_t;
    using TDefault = int32_t;
    int32_t Min = -2147483647 - 1;
    int32_t Max = 2147483647;
    bool OutsideIsDefault = false;
};

// A decimal number with a "." point; a not-a-number value reads as the default, one outside
// Min..Max as the nearest end.
struct TDocFloatCodec {
    using TValue = double;
    using TDefault = double;
    double Min = -1.7976931348623157e308;
    double Max = 1.7976931348623157e308;
};

// A switch stored as "1" or "0"; anything else reads as the default.
struct TDocBoolCodec {
    using TValue = bool;
    using TDefault = bool;
};

// Free text (a file name, a caption), as stored.
struct TDocTextCodec {
    using TValue = UnicodeString;
    using TDefault = const char16_t*;
};

// One of a few words, read in any case and with spaces around; a word's position as one digit
// reads as the word (older files). Anything else reads as the default word. Written as the
// list spells the word; read as its position.
struct TDocWordCodec {
    using TValue = int32_t;
    using TDefault = int32_t;  // a position in Words
    std::span<const char16_t* const> Words;
};

// One key of the document: the block it lives in, its name, its default and how its value is
// stored. Numbered keys carry the number after the name, from 1. A slide key the show keeps a
// copy of in "Main" (the show's background, which a slide of its own style 0 takes) names the
// copy's key.
template <class TCodec>
struct TDocKeyOf {
    using TValue = typename TCodec::TValue;
    TDocBlock Block;
    const char16_t* Name;
    typename TCodec::TDefault Default;
    TCodec Codec = {};
    bool Numbered = false;
    const char16_t* ShowCopy = nullptr;
};

using TDocIntKey = TDocKeyOf<TDocIntCodec>;
using TDocFloatKey = TDocKeyOf<TDocFloatCodec>;
using TDocBoolKey = TDocKeyOf<TDocBoolCodec>;
using TDocTextKey = TDocKeyOf<TDocTextCodec>;
using TDocWordKey = TDocKeyOf<TDocWordCodec>;

// Whether T is one of the key types.
template <class T>
inline constexpr bool kIsDocKey = false;
template <class C>
inline constexpr bool kIsDocKey<TDocKeyOf<C>> = true;

namespace DocKey {

// "Times": the slide count, then each slide's end time from the show's start, ms. The loader
// refuses a file whose values lie outside the ranges.
inline constexpr TDocIntKey SlidesCount{DocBlock::Times, u"opt_slidescount", 0,
                                        {0, kMaxShowSlides}};
inline constexpr TDocIntKey SlideEnd{DocBlock::Times, u"opt_synchpos", 0, {0, 2147483647}, true};

// "Main": the layout of the file, the version of the format it was written in. The programs
// write 34 and play 33 and 34; the converters bring older layouts up on open. A document that
// states none, or no whole number, reads as 0, a layout older than any: the player refuses it
// as out of date, the publisher and the style builder leave it alone and its paths are kept as
// written. A negative layout reads as 0 too.
inline constexpr TDocIntKey Layout{DocBlock::Main, u"minorversion", 0, {0, 2147483647}};
// The layout this program writes.
inline constexpr int32_t kCurrentLayout = 34;
// Layouts 1 to 12 give the show's aspect ratio a key of its own ("opt_scr_ratio"); later ones
// take it from the screen size.
inline constexpr int32_t kLastOwnRatioLayout = 12;

// "Main": the size in pixels every slide is laid out in. A slide's own block may carry a copy
// (a transition made for one size). Without one a show is full HD, as a new project is.
inline constexpr TDocIntKey ScreenWidth{DocBlock::Main, u"opt_scr_width", 1920,
                                        {1, kMaxShowSide, true}};
inline constexpr TDocIntKey ScreenHeight{DocBlock::Main, u"opt_scr_height", 1080,
                                         {1, kMaxShowSide, true}};

// "Main": what the show does after its last slide: starts again, closes, or stops on the last
// slide. A show that does not say starts again. The spellings are those every saved project
// already holds.
inline constexpr const char16_t* kRepeatWords[] = {u"repeat", u"Close", u"Stop"};
inline constexpr TDocWordKey Repeat{DocBlock::Main, u"opt_repeat", 0, {kRepeatWords}};
// "Main": 1 plays full screen on the whole monitor; any other value plays in a window of the
// show's size. A show that does not say plays full screen.
inline constexpr TDocIntKey FullScreen{DocBlock::Main, u"opt_scr_full", 1};
// "Main": a show played in a window (FullScreen 0) has no border, and the navigation panel then
// offers to close it. A show that does not say has none: the window the show always opened
// (new projects say a window with a border).
inline constexpr TDocBoolKey WithoutBorder{DocBlock::Main, u"opt_withoutborder", true};
// "Main": the music is tied to the slides and starts again with each run of the show. A show
// that does not say plays its music freely (new projects say so).
inline constexpr TDocBoolKey SyncMode{DocBlock::Main, u"opt_syncmode", false};
// "Main": how much the show's frames are sharpened, 0 (none) to 200 as the options set it.
inline constexpr TDocFloatKey UnsharpAmount{DocBlock::Main, u"opt_scr_unsharpamount", 0.0,
                                            {0.0, 200.0}};
// "Main": the show pauses while its window is not the active one.
inline constexpr TDocBoolKey PauseWhenInactive{DocBlock::Main, u"opt_pausewheninactive", true};
// "Main": each slide waits for the viewer at its end.
inline constexpr TDocBoolKey ManualShow{DocBlock::Main, u"opt_manualshow", false};
// "Main": the navigation panel is shown. A show that does not say has none (new projects say
// so).
inline constexpr TDocBoolKey ControlPanel{DocBlock::Main, u"opt_fcp", false};
// "Main": 1 hides the pointer while the show plays, 2 hides it after opt_hc2_hideinterval
// seconds without a move; any other value keeps it (new projects say 2).
inline constexpr TDocIntKey HideCursor{DocBlock::Main, u"opt_hidecursor", 0};
// "Main": the colour of the area around the show, as 0x00BBGGRR.
inline constexpr TDocIntKey HiderColor{DocBlock::Main, u"opt_scr_hidercolor", 0,
                                       {0, 0xFFFFFF, true}};
// "Main": the watermark picture, drawn over the show when Logo is on and it names a file.
inline constexpr TDocBoolKey Logo{DocBlock::Main, u"opt_logo", false};
inline constexpr TDocTextKey LogoFile{DocBlock::Main, u"opt_logo_fn", u""};
// Where it is drawn: 0 left, 1 top, 2 right, 3 bottom, 5 top left, 6 top right, 7 bottom right,
// 8 bottom left; any other value in the middle. Its distance from that edge and its size in
// percent of the show's height (none at 0), its opacity in percent. A show that does not say
// draws it on the left, at the edge, a tenth of the show high, opaque: what the show always
// drew; new projects say bottom right, 20, 30 and 100.
inline constexpr TDocIntKey LogoPosition{DocBlock::Main, u"opt_logo_pos", 0};
inline constexpr TDocFloatKey LogoOffset{DocBlock::Main, u"opt_logo_offset", 0.0,
                                         {-1000.0, 1000.0}};
inline constexpr TDocFloatKey LogoSize{DocBlock::Main, u"opt_logo_size", 10.0, {0.0, 1000.0}};
inline constexpr TDocFloatKey LogoOpacity{DocBlock::Main, u"opt_logo_opacity", 100.0,
                                          {0.0, 100.0}};
// "Main": the folder of the button themes the show's buttons are drawn from, the program's own
// (a saved project names none; opening one names this program's).
inline constexpr TDocTextKey ButtonsFolder{DocBlock::Main, u"PathToButtons", u""};
// "Main": the file the project was last saved as; the folder its relative paths were made in.
inline constexpr TDocTextKey ProjectFile{DocBlock::Main, u"ProjectFilePath", u""};
// "Main": the file the show was last published to as a program, as a zip of a program, as a
// screen saver, and the folder it was last published to for a Mac.
inline constexpr TDocTextKey ExeFile{DocBlock::Main, u"opt_exefn", u""};
inline constexpr TDocTextKey ZipFile{DocBlock::Main, u"opt_exezipfn", u""};
inline constexpr TDocTextKey ScreenSaverFile{DocBlock::Main, u"opt_scrfn", u""};
inline constexpr TDocTextKey MacFolder{DocBlock::Main, u"opt_macfolder", u""};

// A slide's background, in the slide's section. "Main" holds the show's own under the name
// ShowCopy, which a slide whose own style is 0 takes.
// 0 the show's background, 1 a colour, 2 a picture, 3 a gradient, 4 the transition's own; any
// other number is no background (black).
inline constexpr TDocIntKey BackgroundStyle{DocBlock::Slide, u"bstyle", 0, {}, false,
                                            u"opt_bstyle"};
// Colours as 0x00BBGGRR; a value outside 24 bits is black, as a missing one.
inline constexpr TDocIntKey BackgroundColor{DocBlock::Slide, u"bcolor", 0, {0, 0xFFFFFF, true},
                                            false, u"opt_bcolor"};
inline constexpr TDocIntKey BackgroundColor1{DocBlock::Slide, u"bcolor1", 0,
                                             {0, 0xFFFFFF, true}, false, u"opt_bcolor1"};
inline constexpr TDocIntKey BackgroundColor2{DocBlock::Slide, u"bcolor2", 0,
                                             {0, 0xFFFFFF, true}, false, u"opt_bcolor2"};
// What the first colour of a new project's and a new slide's gradient is: blue (to black).
inline constexpr int32_t kNewGradientColor1 = 0xFF0000;
// The gradient from Color1 to Color2: 1 from top to bottom, 2 from left to right, else none.
inline constexpr TDocIntKey BackgroundColorStyle{DocBlock::Slide, u"bcolorStyle", 0,
                                                 {0, 2, true}, false, u"opt_bcolorStyle"};
inline constexpr TDocTextKey BackgroundFile{DocBlock::Slide, u"bfn", u"", {}, false, u"opt_bfn"};

// What a slide does at its end: nothing of its own (it goes on, or waits when the show is a
// manual one), goes on after its time, waits for the viewer, or plays again.
inline constexpr const char16_t* kEndActionWords[] = {u"", u"timer", u"pause", u"loop"};
inline constexpr TDocWordKey EndAction{DocBlock::Slide, u"Pers_EndAction", 0, {kEndActionWords}};
// The picture's size in percent of the slide.
inline constexpr TDocFloatKey BackgroundSize{DocBlock::Slide, u"bsize", 100.0, {0.0, 1e6}, false,
                                             u"opt_bsize"};

}  // namespace DocKey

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

// Reading and writing a key, through the holders of a document's values: a block (a section or
// an object block; a nil one reads as missing keys), the document (for a key of a section of its
// own: its section; a nil document reads as missing), a key's item (nil: missing) or an options
// store (what the store holds read as from the document; a nil one reads as the default).
// number only for numbered keys. A reader gets the default for a missing or unreadable value and
// the codec's reading of the rest, so two readers never take one file differently. Writers make
// the key at the end of the block (and the section) when missing and write what the reader takes
// back; a value outside the key's range is written as it is (a project of more slides than a
// show may hold saves whole; the loader then refuses it, naming why). A word is written as its
// position's word.
template <class C>
typename C::TValue ReadDoc(TIniList* list, const TDocKeyOf<C>& key, int32_t number = 0);
template <class C>
typename C::TValue ReadDoc(TIniFile* doc, const TDocKeyOf<C>& key, int32_t number = 0);
template <class C>
typename C::TValue ReadDoc(const TIniItem* item, const TDocKeyOf<C>& key);
template <class C>
typename C::TValue ReadDoc(TOptionsStore* store, const TDocKeyOf<C>& key);
template <class C>
void WriteDoc(TIniList* list, const TDocKeyOf<C>& key,
              const std::type_identity_t<typename C::TValue>& value, int32_t number = 0);
template <class C>
void WriteDoc(TIniFile* doc, const TDocKeyOf<C>& key,
              const std::type_identity_t<typename C::TValue>& value, int32_t number = 0);
template <class C>
void WriteDoc(TOptionsStore* store, const TDocKeyOf<C>& key,
              const std::type_identity_t<typename C::TValue>& value);
// Writes the key's default (what a new project or slide is given when the table's default is
// what it gets).
template <class C>
void WriteDocDefault(TOptionsStore* store, const TDocKeyOf<C>& key)
{
    WriteDoc(store, key, key.Default);
}
// A stored text (of a store, a dialog's field) as the key reads it.
template <class C>
typename C::TValue ParseDoc(const UnicodeString& text, const TDocKeyOf<C>& key);
// The stored text of a value.
template <class C>
UnicodeString DocText(const TDocKeyOf<C>& key,
                      const std::type_identity_t<typename C::TValue>& value);
// The show's copy of a slide key (key.ShowCopy, which must be set) as a key of "Main" of its own:
// the slide key's kind, default and range under the copy's name.
template <class C>
constexpr TDocKeyOf<C> ShowCopyKey(const TDocKeyOf<C>& key)
{
    TDocKeyOf<C> copy = key;
    copy.Block = DocBlock::Main;
    copy.Name = key.ShowCopy;
    copy.ShowCopy = nullptr;
    return copy;
}
// The key's item in list (nil for a nil list or a missing key).
template <class C>
TIniItem* FindDocKey(TIniList* list, const TDocKeyOf<C>& key, int32_t number = 0);

// The one reading of a whole decimal number of 32 bits: "+" allowed, nothing else around it.
bool ParseDocInt(const TIniItem* item, int32_t& value);
bool ParseDocInt(const UnicodeString& text, int32_t& value);
bool ParseDocInt(const TByteString& bytes, int32_t& value);
bool ParseDocInt(std::string_view text, int32_t& value);

// Option rows bound to a key of "Main" or of a slide (through a store over the slide's
// section), or to the show's copy of a slide key (ShowCopyKey): the row shows the key's value
// as the key reads it, in the form the key stores it, and the row's value is stored through the
// key. With missing, a store that holds nothing for the key (or an empty value) shows that
// value in place of the key's default: a row whose choice for a block without the key is a new
// block's (what a new project or slide is given).
template <class C>
TOptionBindingRef BindDocKey(const TDocKeyOf<C>& key);
template <class C>
TOptionBindingRef BindDocKey(const TDocKeyOf<C>& key,
                             const std::type_identity_t<typename C::TValue>& missing);
// A word key shown as its word's position ("0", "1"...): a list of choices in the words' order.
TOptionBindingRef BindDocKeyPosition(const TDocWordKey& key);
// A row of one value of a key (a radio button of a choice): "1" when the key reads value, else
// "0"; the row's "1" stores value, its "0" nothing (another row of the choice stores its own).
TOptionBindingRef BindDocKeyMatch(const TDocIntKey& key, int32_t value);
TOptionBindingRef BindDocKeyMatch(const TDocIntKey& key, int32_t value, int32_t missing);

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
