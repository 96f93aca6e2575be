// KovMainObjectUtils - the user's slide defaults on a new slide's main object.
//
// When slides are made from pictures, each new slide's picture takes the fit mode, the size and
// the project's global drop shadow the user chose. Only a main object that is still simple (one
// key point) is touched: an object the user animated keeps what it has. Main thread; the blocks
// given are borrowed for the call.
#pragma once
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TIniList;
class TIniObject;

// The number of "KeyPoint" blocks directly in obj (type compared without case) and the first
// of them (nil when none); 0 for a nil obj.
int32_t CountKeyPoints(TIniList* obj, TIniObject*& first);
// "FitMode" of the main object: "Cover" for mode 1, else "PlaceInto".
void SetMainObjectFitMode(TIniList* slideRoot, int32_t mode);
// "ScaleX" and "ScaleY" (percent) of the main object's only key point.
void SetKeyPointScale(TIniList* slideRoot, int32_t scale);
// The main object's shadow keys take the stored text of the global shadow options of
// mainSection ("opt_global_Shadow..."; a missing option gives an empty value).
void ApplyGlobalShadow(TIniList* slideRoot, TIniList* mainSection);

}  // namespace kov
