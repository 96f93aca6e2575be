// KovDocKeyPointKeys - the keys of an object's keyframes and of its visible window, declared once.
//
// A keyframe is a block of its object's block with the type word "KeyPoint", named "KeyPoint"
// and its place in time order ("KeyPoint1", ...). It says when it lies (an origin, a moment of
// the slide, and a time from it), which groups of numbers it keys, and the numbers themselves.
// The object model, the publisher's rescaling, the style templates, the transition variants and
// the editors' new objects read and write them through these keys. Functions over a block the
// caller owns and does not change meanwhile; any thread.
#pragma once
#include "KovDocTextKeys.h"
#include "KovShowDocument.h"
#include "qxByteString.h"
#include <cstdint>

namespace kov {

class TIniList;

namespace DocKey {

// The moment of the slide a keyframe's time counts from: its begin, the end of the incoming
// transition, the begin of the outgoing one, its end. Matched in any case; a keyframe that
// does not say, or says another word, counts from the slide's begin. Written as spelt here.
inline constexpr const char16_t* kKeyOriginWords[] = {u"SlideBegin", u"PrevEffectEnd",
                                                      u"NextEffectBegin", u"SlideEnd"};
enum : int32_t {
    kKeyOriginSlideBegin = 0,
    kKeyOriginPrevEffectEnd = 1,
    kKeyOriginNextEffectBegin = 2,
    kKeyOriginSlideEnd = 3,
};
inline constexpr TDocWordKey KeyOrigin{DocBlock::KeyPoint, u"Origin", kKeyOriginSlideBegin,
                                       {kKeyOriginWords}};
// The keyframe's time from its origin in whole ms, written as a whole number. Read through
// ReadKeyFrameTime: the show takes the digits before a "." and ignores the fraction.
inline constexpr TDocIntKey KeyTime{DocBlock::KeyPoint, u"Time", 0};
// The groups of numbers the keyframe keys, a bit each (opacity 1, position 2, scale 4, angles 8,
// centre 16, blur 32, colour filters 64, framing 128); the object's type masks them on
// reading. A keyframe that does not say keys every group.
inline constexpr TDocIntKey KeyGroups{DocBlock::KeyPoint, u"grps", 255};

// The single numbers of a keyframe (besides KeyOpacity, KeyAngle and KeyZoom), read as those:
// a missing, unreadable or not-a-number value is the default, the rest is cut to the
// single-precision range. Written with at most 6 decimals by the object model.
// The depth, in percent of the slide.
inline constexpr TDocFloatKey KeyDepth{DocBlock::KeyPoint, u"ZPos", 0.0, kKeyFrameNumber};
// The scale across and down, in percent.
inline constexpr TDocFloatKey KeyScaleX{DocBlock::KeyPoint, u"ScaleX", 100.0, kKeyFrameNumber};
inline constexpr TDocFloatKey KeyScaleY{DocBlock::KeyPoint, u"ScaleY", 100.0, kKeyFrameNumber};
// The turns about the axes across and down, in degrees.
inline constexpr TDocFloatKey KeyAngleX{DocBlock::KeyPoint, u"AngleX", 0.0, kKeyFrameNumber};
inline constexpr TDocFloatKey KeyAngleY{DocBlock::KeyPoint, u"AngleY", 0.0, kKeyFrameNumber};
// The blur: its strength, its direction in degrees and the bokeh's share in percent.
inline constexpr TDocFloatKey KeyBlur{DocBlock::KeyPoint, u"Blur", 0.0, kKeyFrameNumber};
inline constexpr TDocFloatKey KeyBlurDirection{DocBlock::KeyPoint, u"BlurDir", 0.0,
                                               kKeyFrameNumber};
inline constexpr TDocFloatKey KeyBokeh{DocBlock::KeyPoint, u"Bokeh", 0.0, kKeyFrameNumber};
// Where the window a picture or clip shows of itself lies, across and down, in percent.
inline constexpr TDocFloatKey KeyFrameOffsetX{DocBlock::KeyPoint, u"OffsX", 0.0,
                                              kKeyFrameNumber};
inline constexpr TDocFloatKey KeyFrameOffsetY{DocBlock::KeyPoint, u"OffsY", 0.0,
                                              kKeyFrameNumber};
// Two numbers in one value, "x,y": the position of the object and the point it turns and
// scales about (its centre), each in percent. A missing value is both members' default (0); a
// missing member its default, an unreadable one 0. The object model writes members with up to
// 16 decimals, the editors' new objects as they compute them.
inline constexpr TDocTextKey KeyPosition{DocBlock::KeyPoint, u"Position", u""};
inline constexpr TDocTextKey KeyCenter{DocBlock::KeyPoint, u"CenterPos", u""};

// An object's visible window within its slide: "DeltaTime" 1 is how long after the slide's begin
// the object appears, 2 how long before its end it goes, in ms (fractions kept). Missing or
// unreadable: 0, the whole slide. A value past what 32 bits of ms hold reads as that end.
inline constexpr TDocFloatKey ObjectDeltaTime{DocBlock::Object, u"DeltaTime", 0.0,
                                              {-2147483648.0, 2147483647.0}, true};
// The numbers of ObjectDeltaTime.
enum : int32_t { kDeltaTimeStart = 1, kDeltaTimeEnd = 2 };

}  // namespace DocKey

// The whole ms of a keyframe's stored time: the digits before the first "." after blanks and
// one sign, saturated to 32 bits; 0 when missing or unreadable (no digits, any other character).
int32_t KeyFrameTimeOf(const TByteString& text);
int32_t ReadKeyFrameTime(TIniList* keyPoint);
// The keyframe's origin (DocKey::kKeyOrigin*); the slide's begin for a nil block.
int32_t ReadKeyFrameOrigin(TIniList* keyPoint);
// Writes the origin's word and the time as a whole number.
void WriteKeyFrameTime(TIniList* keyPoint, int32_t origin, int32_t ms);

}  // namespace kov
