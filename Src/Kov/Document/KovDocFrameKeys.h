// KovDocFrameKeys - the frame keys of pictures and clips, declared once.
//
// An image or a video object may be cut to an aspect ratio, cropped at its sides and framed by
// a border; its block carries the switches and values below whether they are on or not. Keys
// only; the objects, the object editor, the style builder and the templates read them.
#pragma once
#include "KovShowDocument.h"

namespace kov {

namespace DocKey {

// The switches: a border, a crop of the sides, a cut to an aspect ratio.
inline constexpr TDocBoolKey EnableBorder{DocBlock::Object, u"EnableBorder", false};
inline constexpr TDocBoolKey EnableCrop{DocBlock::Object, u"EnableCrop", false};
inline constexpr TDocBoolKey EnableAspect{DocBlock::Object, u"EnableAspect", false};
// The border's width in percent of the shown picture's height: 0 to 1000 (what the editor
// writes at most), a negative value reads as 0. New pictures are given 1.5; a picture whose
// block does not say is drawn and edited at that width.
inline constexpr TDocFloatKey BorderWidth{DocBlock::Object, u"BorderWidth", 1.5, {0.0, 1000.0}};
// The border's colour, "<red>,<green>,<blue>[,<alpha>]" of 0..255; missing or empty, white.
inline constexpr TDocTextKey BorderColor{DocBlock::Object, u"BorderColor", u""};
// The crop: the percent cut from the left, top, right and bottom, four numbers joined by ",";
// anything else crops nothing.
inline constexpr TDocTextKey CropRect{DocBlock::Object, u"CropRect", u""};
// The aspect ratio (width over height) the picture is cut to; 0 or less, the picture's own.
inline constexpr TDocFloatKey Aspect{DocBlock::Object, u"Aspect", 0.0};
// A style's picture: the aspect a placeholder was made with, "<ratio>,<v1>,<v2>,<v3>", four
// decimal numbers; read only while EnableAspect is on.
inline constexpr TDocTextKey AspectParams{DocBlock::Object, u"AspectParams", u""};

}  // namespace DocKey

}  // namespace kov
