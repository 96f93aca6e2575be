// KovDocTextKeys - the keys of text objects, the keyframe numbers every object shares and the
// show's default comment text, declared once.
//
// An object is a block of its slide's section ("object <name>:<type word>"); its keyframes are
// blocks of it with the type word "KeyPoint". A key of an object or a keyframe names its kind of
// block (an object of a type, a keyframe). Readers of a block read through these keys and
// functions, so the editor, the show, the publisher and the style builder take one value alike.
// Functions over blocks the caller owns and does not change meanwhile; any thread.
#pragma once
#include "KovShowDocument.h"
#include "qxByteString.h"
#include <cfloat>
#include <cstdint>
#include <vector>

namespace kov {

class TIniList;
class TOptionsStore;

namespace DocKey {

// The type word of a text object's block; a button's caption is a text block in the button.
inline constexpr char16_t kTextObjectType[] = u"Text";
// The type word of a keyframe's block, a child of its object's block.
inline constexpr char16_t kKeyFrameType[] = u"KeyPoint";

}  // namespace DocKey

namespace DocBlock {

inline constexpr TDocBlock TextObject{TDocBlockKind::Object, DocKey::kTextObjectType};

}  // namespace DocBlock

namespace DocKey {

// The text of a text object, its lines in one value: line breaks stored as "\n", a backslash
// as "\\" (EscapeIniText). A missing key is an empty text, one empty line.
inline constexpr TDocTextKey ObjectText{DocBlock::TextObject, u"Text", u""};
// The font family the text is drawn in. A missing key is Arial; an empty one names no family
// (the font library's fallback draws it).
inline constexpr TDocTextKey FontName{DocBlock::TextObject, u"FontName", u"Arial"};
// The style of the font: the words "Bold", "Italic", "Underline", "StrikeOut" in that order,
// joined by "," (FontStyleWords). Words are matched exactly; any other word reads as no style,
// so a missing or empty key is a plain font.
inline constexpr TDocTextKey FontStyle{DocBlock::TextObject, u"FontStyle", u""};
// The text is drawn from the picture stored as the object's "ImageName" rather than from its
// font: "1" on, "0" off, anything else (or none) off.
inline constexpr TDocBoolKey Rasterize{DocBlock::TextObject, u"Rasterize", false};

// Numbers of a keyframe, of any object. A missing, unreadable or not-a-number value is the
// default, the rest is cut to the single-precision range; nothing else is clamped (the editor's
// rows keep their own ranges, the drawing clamps what it must).
// The opacity, in percent.
inline constexpr TDocFloatCodec kKeyFrameNumber{-double(FLT_MAX), double(FLT_MAX)};
inline constexpr TDocFloatKey KeyOpacity{DocBlock::KeyPoint, u"Opacity", 100.0, kKeyFrameNumber};
// The turn about the axis out of the screen, in degrees.
inline constexpr TDocFloatKey KeyAngle{DocBlock::KeyPoint, u"Angle", 0.0, kKeyFrameNumber};
// The size of the window a picture or clip shows of itself (its framing), in percent.
inline constexpr TDocFloatKey KeyZoom{DocBlock::KeyPoint, u"Zoom", 100.0, kKeyFrameNumber};

// "Main": the text new slides get as their comment, and the options give every slide; stored
// escaped as an object's text. Empty: no comment.
inline constexpr TDocTextKey DefaultCommentText{DocBlock::Main, u"Comment_DefText", u""};

}  // namespace DocKey

// The stored bytes of a text object's "Text" (still escaped; empty when missing or nil).
TByteString ReadObjectTextRaw(TIniList* object);
// The text of a text object, unescaped: lines broken by CR LF.
UnicodeString ReadObjectText(TIniList* object);
// Writes text (lines broken by CR LF, LF or CR) escaped into the object's "Text".
void WriteObjectText(TIniList* object, const UnicodeString& text);

// The style bits (1 bold, 2 italic, 4 underline, 8 strike-out) of an object's "FontStyle".
uint8_t ReadFontStyle(TIniList* object);
// The style words of bits, as "FontStyle" stores them; empty for none.
UnicodeString FontStyleWords(uint8_t bits);
// The bits of style words (exact words between commas; others ignored).
uint8_t FontStyleFromWords(const UnicodeString& text);
void WriteFontStyle(TIniList* object, uint8_t bits);

// The lines of the show's default comment text: "\n" breaks a line (so do CR LF, LF or CR
// written by hand), "\\" is a backslash, a lone backslash stays. None for an empty text.
std::vector<UnicodeString> DefaultCommentLines(const UnicodeString& stored);
std::vector<UnicodeString> ReadDefaultCommentLines(TOptionsStore* store);

}  // namespace kov
