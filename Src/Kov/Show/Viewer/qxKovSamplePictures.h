// qxKovSamplePictures - the two sample pictures compiled into the program: slide A and slide B
// of the transition previews, and the pictures that effect-buffer images 1 and 2 show wherever
// no transition supplies them.
//
// Both are 640 x 427 JPEG pictures (Data/Samples/TransitionSample{A,B}.jpg, packed at build
// time). Any thread may ask; each call decodes a new image the caller owns.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TImage;

constexpr int32_t kSamplePictureWidth = 640;
constexpr int32_t kSamplePictureHeight = 427;

// kind 1: slide A, kind 2: slide B; any other kind, or a picture that does not decode, gives
// nil.
TRef<TImage> SamplePicture(int32_t kind);

}  // namespace kov
