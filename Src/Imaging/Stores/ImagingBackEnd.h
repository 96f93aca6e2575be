// ImagingBackEnd - the imaging library's back-end table: the bitmap factory its bitmap modules
// make up, the orientation reader asked while pictures load and the colour transform. Not a seam: no program installs
// it. Every member's default is the library's own (written beside it); tests put a whole table
// of their own in for a scope (TBackEndScope) and get the library's back at its end. Changed on
// the main thread while no picture loads; read from any thread.
#pragma once
#include "qxBitmap.h"
#include "qxColorProfile.h"
#include "qxICCColorProfile.h"
#include "qxImage.h"

namespace kov {

struct TImagingBackEnd {
    // Makes a bitmap of the class (or a descendant) and format, with progress as its OnProgress
    // and source (when given) copied and converted into it; null when it makes no such class.
    // Default: the library's own (LibraryBitmapFactory).
    TCreateBitmapFunc CreateBitmap = &LibraryBitmapFactory;
    // The turn of a picture that is loading, asked while its store is made. Default (empty):
    // the file's orientation tag (TRotationCallbackClass::GetLoadRotation).
    TLoadCallback LoadRotation = {};
    // The library's own colour transforms, asked after the imaging seam's ColorTransform.
    // Default: the ICC transform over Little CMS (CreateIccTransform).
    TColorTransformFunc ColorTransform = &CreateIccTransform;
};

// The imaging library's back end (a test puts another table in and the default back).
TImagingBackEnd& ImagingBackEnd();

// The turn of a picture through the back end's LoadRotation (the orientation tag by default).
TPostLoadProc BackEndLoadRotation(TImageParams& params);

}  // namespace kov
