// qxControlPictures - the control library's built-in pictures (media strips, tracker thumbs,
// button-table pictures), PNG files compiled into the library and decoded on first use.
//
// Decoded pictures are kept until FinishControlPicturesModule. Main thread only.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TImage;

// The picture named name (its file name without ".png"), shared; nil when there is none or
// it does not decode.
TRef<TImage> GetControlPicture(const UnicodeString& name);
// The scale step of a horizontal scale factor: 0 below 1.25, 1 below 1.5, 2 below 2, else 3.
int32_t ScaleStepOf(double scale);

void FinishControlPicturesModule();

}  // namespace kov
