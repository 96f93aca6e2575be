// KovDocClipKeys - the keys of clips, declared once: how a video or audio object plays its file,
// and the clips of the show's clip store.
//
// A video ("Video") or audio ("Audio") object plays its own file, or the clip of the store
// ("Tracks", blocks "VideoClip") its "ClipGUID" names; the playing keys below live in either
// block, and an object that plays a clip takes the clip's (see the clip helpers for which). A
// music item ("TMusicItem") of the soundtrack has a volume of its own, declared beside. Keys
// and the few readers and writers that are not one key's plain reading; functions over a block
// the caller owns and does not change meanwhile; any thread.
#pragma once
#include "KovShowDocument.h"
#include "qxByteString.h"

namespace kov {

namespace DocKey {

// The type word of a music item's block, an item of a music track ("TMusicTrack").
inline constexpr char16_t kMusicItemType[] = u"TMusicItem";

}  // namespace DocKey

namespace DocBlock {

inline constexpr TDocBlock MusicItem{TDocBlockKind::Object, DocKey::kMusicItemType};

}  // namespace DocBlock

namespace DocKey {

// The clip plays silently; an object or clip that does not say plays its sound.
inline constexpr TDocBoolKey ClipMute{DocBlock::Object, u"Mute", false};
// The level of the clip's sound in percent (the editor offers 0 to 200); missing or unreadable,
// full (100).
inline constexpr TDocFloatKey ClipVolume{DocBlock::Object, u"Volume", 100.0};
// The clip plays backwards (the object's own choice even when it plays a clip of the store).
inline constexpr TDocBoolKey ClipReverse{DocBlock::Object, u"Reverse", false};
// Where the clip starts: in its file (in the file's own time) and on its slide (from the slide's
// start, in show time), ms. Decimal numbers with a "." point: the video times dialog stores
// fractions of a ms, other writers whole ms. Missing or unreadable, 0.
inline constexpr TDocFloatKey StartVideoTime{DocBlock::Object, u"StartVideoTime", 0.0};
inline constexpr TDocFloatKey StartKovTime{DocBlock::Object, u"StartKOVTime", 0.0};
// The file is read from disk when the show plays rather than packed into a published show.
inline constexpr TDocBoolKey LoadFromDisk{DocBlock::Object, u"LoadFromDisk", false};
// The file's time played per ms of show time (2 plays twice as fast); missing or unreadable, 1.
inline constexpr TDocFloatKey FpsMultiplier{DocBlock::Object, u"FPSMultiplier", 1.0};
// The clip's speed follows the graph "Speeds" (pairs of time and speed, the speed helper's text)
// rather than FpsMultiplier; the graph is kept when switched off.
inline constexpr TDocBoolKey UseSpeeds{DocBlock::Object, u"UseSpeeds", false};
inline constexpr TDocTextKey Speeds{DocBlock::Object, u"Speeds", u""};
// Frames between two of the file's are blended rather than held (slow motion).
inline constexpr TDocBoolKey InterpFrames{DocBlock::Object, u"InterpFrames", false};
// The video times dialog's view of the clip: its zoom (a value below 0, or none, shows the whole
// clip at 1) and its scroll position.
inline constexpr TDocFloatKey TimesViewScale{DocBlock::Object, u"ScrollScale", -1.0};
inline constexpr TDocFloatKey TimesViewPosition{DocBlock::Object, u"ScrollPos", 0.0};

// How an interlaced clip is shown: the field order the stream gives, both fields woven, or one
// field, the even or the odd one first. Any other word reads as the stream's own, as a new
// clip is.
inline constexpr const char16_t* kDeinterlaceWords[] = {u"Auto", u"Wave", u"BobEven", u"BobOdd"};
enum : int32_t { kDeinterlaceAuto = 0, kDeinterlaceWave = 1, kDeinterlaceBobEven = 2,
                 kDeinterlaceBobOdd = 3 };
inline constexpr TDocWordKey DeinterlaceType{DocBlock::Object, u"DeinterlaceType",
                                             kDeinterlaceAuto, {kDeinterlaceWords}};
// The clip is turned upright as its stream's rotation says. A clip that does not say is shown as
// stored (new clips are given 1).
inline constexpr TDocBoolKey AutoRotate{DocBlock::Object, u"AutoRotate", false};
// A further turn of the clip's picture in degrees (multiples of 90 turn its crop with it).
inline constexpr TDocIntKey VideoRotateAngle{DocBlock::Object, u"VideoRotateAngle", 0};
// The clip's picture is steadied, with the strength the decoder's stabiliser takes (a clip that
// says none is steadied at 10, the decoder's default); denoised, with the denoiser's strength;
// and zoomed in by the decoder (percent more, 0 none).
inline constexpr TDocBoolKey DoStabilize{DocBlock::Object, u"DoStabilize", false};
inline constexpr TDocIntKey StabilizeStrength{DocBlock::Object, u"StabilizeStrength", 10};
inline constexpr TDocBoolKey DoDenoise{DocBlock::Object, u"DoDenoise", false};
inline constexpr TDocIntKey DenoiseStrength{DocBlock::Object, u"DenoiseStrength", 0};
inline constexpr TDocIntKey DecoderZoom{DocBlock::Object, u"FFZoom", 0};

// The clip's chroma key: the switch; the key colour, "<red>,<green>,<blue>" of 8-bit components
// each divided by 256 (ChromakeyColor), or in older files a studio-range Y'CbCr colour
// (ChromakeyOld, which wins while present and goes on the next write); the tolerance as a
// fraction (missing or unreadable, 0; the editor gives a new key 0.05).
inline constexpr TDocBoolKey ChromaEnable{DocBlock::Object, u"ChromaEnable", false};
inline constexpr TDocTextKey ChromakeyColor{DocBlock::Object, u"Chromakey2", u""};
inline constexpr TDocTextKey ChromakeyOld{DocBlock::Object, u"Chromakey", u""};
inline constexpr TDocFloatKey ChromaDelta{DocBlock::Object, u"ChromaDelta", 0.0};
inline constexpr double kNewChromaDelta = 0.05;

// A clip of the store: the name the user knows it by (the file's title when it was made),
// compared without case; empty or missing, none.
inline constexpr TDocTextKey ClipCaption{DocBlock::Object, u"ClipCaption", u""};
// A clip of the store: the slide (from 1) it begins on; the clip's time counts from that slide's
// start. 0, a negative number or none: the show's start.
inline constexpr TDocIntKey StartSlideIdx{DocBlock::Object, u"StartSlideIdx", 0};
// A clip or picture whose file stays where it is when the project's files are gathered into its
// folder (a style's own sample). "1" on; anything else off.
inline constexpr TDocBoolKey NotStoreImageFile{DocBlock::Object, u"NotStoreImageFile", false};

// A music item (and a slide's sound comment, "TSoundComment", read alike): the level of its
// sound in percent; missing or unreadable, full (100). The soundtrack plays fractions; the
// music editor keeps whole percent (rounded) and writes them.
inline constexpr TDocFloatKey MusicItemVolume{DocBlock::MusicItem, u"Volume", 100.0};

}  // namespace DocKey

// A clip time or speed of a block (StartVideoTime, StartKovTime, FpsMultiplier...) as the key
// reads it, with a value that is not finite read as the key's default.
double ReadClipNumber(TIniList* block, const TDocFloatKey& key);
// The same rounded to whole ms, within 32 bits.
int32_t ReadClipMs(TIniList* block, const TDocFloatKey& key);
// Writes a clip time or speed as the video times dialog and the speed settings store them (a
// whole number as an integer, a fraction with up to 16 decimals); the key is made at the block's
// end when missing.
void WriteClipNumber(TIniList* block, const TDocFloatKey& key, double value);
// Writes whole ms, leaving a stored value that already rounds to ms as it is (a fraction the
// video times dialog stored stays); the key is made when missing.
void WriteClipMs(TIniList* block, const TDocFloatKey& key, int32_t ms);

// A music item's stored volume (DocKey::MusicItemVolume) as the music editor keeps it: whole
// percent, rounded, within 32 bits; the default for a missing, unreadable or infinite value.
int32_t MusicVolumePercentOf(const TByteString& value);
int32_t ReadMusicVolumePercent(TIniList* item);

}  // namespace kov
