// KovDocTextObjectKeys - the keys of a text object's look and role and of a rich text, declared
// once.
//
// Beside KovDocTextKeys (the text, its font, its rasterised picture): the colours, alignment
// and spacing of a plain text object, the mark of a slide's comment and a rich text's content.
// Keys only; the objects, the editors, the comments and the text parameters read them.
#pragma once
#include "KovDocTextKeys.h"

namespace kov {

namespace DocKey {

// The type word of a rich text object's block.
inline constexpr char16_t kRichTextObjectType[] = u"RichText";

}  // namespace DocKey

namespace DocBlock {

inline constexpr TDocBlock RichTextObject{TDocBlockKind::Object, DocKey::kRichTextObjectType};

}  // namespace DocBlock

namespace DocKey {

// The text's colour, "<red>,<green>,<blue>" of 0..255, and its colours while the pointer is
// over it and while it is clicked. A missing colour is white
// (a button's caption: its theme's colour), a missing hover or click colour the text's colour.
inline constexpr TDocTextKey TextColor{DocBlock::TextObject, u"TextColor", u""};
inline constexpr TDocTextKey TextColorHover{DocBlock::TextObject, u"TextColorHover", u""};
inline constexpr TDocTextKey TextColorClick{DocBlock::TextObject, u"TextColorClick", u""};
// How the lines are aligned. Any other word reads as centred.
inline constexpr const char16_t* kTextAlignWords[] = {u"Left", u"Center", u"Right"};
inline constexpr TDocWordKey TextAlign{DocBlock::TextObject, u"TextAlign", 1, {kTextAlignWords}};
// The extra space between lines: -10000 to 10000, a value outside reads as its nearest end.
inline constexpr TDocIntKey LineSpacing{DocBlock::TextObject, u"LineSpacing", 0, {-10000, 10000}};
// The text object is the slide's comment (at most one a slide): "1" on, anything else off.
inline constexpr TDocBoolKey IsComment{DocBlock::TextObject, u"IsComment", false};
// A rasterised text: the identity its stored picture was made under (the text object keeps
// it); empty, none.
inline constexpr TDocTextKey RasterizedGuid{DocBlock::TextObject, u"RasterizedGUID", u""};
// The text is animated by the rules of TextParams (the text animation's settings, as its
// dialog stores them; kept while the switch is off). TextBaseTime is the display span in ms
// the rules were made for, a whole number of 64 bits (its readers take it so); 0 or missing,
// they follow the object's span.
inline constexpr TDocBoolKey TextTransform{DocBlock::TextObject, u"TextTransform", false};
inline constexpr TDocTextKey TextParams{DocBlock::TextObject, u"TextParams", u""};
inline constexpr TDocTextKey TextBaseTime{DocBlock::TextObject, u"TextBaseTime", u""};
// A rich text's content: its JSON form, UTF-8, stored as it is. Empty or missing, the built-in
// sample is shown.
inline constexpr TDocTextKey RichText{DocBlock::RichTextObject, u"RichText", u""};

}  // namespace DocKey

}  // namespace kov
