// KovDocImageKeys - the drawing keys of pictures and clips, declared once.
//
// How an image object (and, for the edges, a video or a box) is sampled and drawn, and the
// frame grid of an animated picture beside "AnimColumns" (KovDocMediaKeys). Keys only; the
// objects, the object editor, the new-object writer and the file scan read them.
#pragma once
#include "KovDocMediaKeys.h"

namespace kov {

namespace DocKey {

// The object's edges are smoothed. Pictures and clips that do not say are; a box only when it
// says "1" (its reader's default). A clip without the key takes the older "AntialiasedBorder".
inline constexpr TDocBoolKey Antialiased{DocBlock::Object, u"Antialiased", true};
inline constexpr TDocBoolKey AntialiasedBorder{DocBlock::Object, u"AntialiasedBorder", true};
// How the picture is sampled: nearest pixel, bilinear, or the program's default (any other
// word, any case, reads as the default).
inline constexpr const char16_t* kFilteringWords[] = {u"Nearest", u"Bilinear", u"Default"};
enum : int32_t { kFilterNearest = 0, kFilterBilinear = 1, kFilterDefault = 2 };
inline constexpr TDocWordKey Filtering{DocBlock::Object, u"Filtering", kFilterDefault,
                                       {kFilteringWords}};
// The bias of the picture's mip level; missing or unreadable, 0 (new pictures are given -0.5).
inline constexpr TDocFloatKey MipLodBias{DocBlock::Object, u"MipLodBias", 0.0};
// A picture in a mask keeps its own alpha: a number, 0 (or missing) off, as the editor's check
// row and the new-object writer store it.
inline constexpr TDocIntKey RestoreAlpha{DocBlock::Object, u"RestoreAlpha", 0};
// A transition's picture stands for one of the transition's buffers (0 none, else the
// buffer's number), 0 to 255.
inline constexpr TDocIntKey EffectBuffer{DocBlock::Object, u"ReplaceWithEffectBuffer", 0, {0, 255}};

// An animated picture: the switch, the rows of its frame grid (1 to kMaxAnimGrid), its number
// of frames, its repeat count (a GIF's loop count), its start offset and its frames' times (one
// for all, or a list), as the picture's frame sheet and the editor store them.
inline constexpr TDocBoolKey AnimEnable{DocBlock::Object, u"AnimEnable", false};
inline constexpr TDocIntKey AnimRows{DocBlock::Object, u"AnimRows", 1, {1, kMaxAnimGrid}};
inline constexpr TDocIntKey AnimCount{DocBlock::Object, u"AnimCount", 0};
inline constexpr TDocIntKey AnimRepCount{DocBlock::Object, u"AnimRepCount", 0};
inline constexpr TDocFloatKey AnimOffset{DocBlock::Object, u"AnimOffset", 0.0};
inline constexpr TDocTextKey AnimInterval{DocBlock::Object, u"AnimInterval", u""};

}  // namespace DocKey

}  // namespace kov
