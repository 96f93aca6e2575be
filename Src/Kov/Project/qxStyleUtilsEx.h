// qxStyleUtilsEx - the record of a picture handed to a style build, and the file-kind hooks of
// the style code.
//
// ReadPictureInfo reads a picture's file reference and aspect from an image object of a
// project. The four hooks tell the style code whether a file is a picture or a video and its
// pixel size; the styles module fills them at start-up, and until then every file is neither
// and measures 0 x 0. Main thread; the objects given are borrowed for the call.
#pragma once
#include "SysObj.h"
#include <cstdint>
#include <functional>

namespace kov {

class TIniList;

struct TPictureInfo {
    UnicodeString FileName;   // "ImageName" of an "Image" object, "FileName" of any other
    bool HasAspectParams = false;
    double Aspect = 0;        // width / height
    double AspectParam1 = 0;
    float AspectParam2 = 0;
    float AspectParam3 = 0;
    UnicodeString Comment;    // the comment lines of the picture's slide, joined
    bool HasComment = false;
};

// Fills FileName and the aspect fields from an image object: from "AspectParams" when
// "EnableAspect" is 1 (the file is never opened), else from the file's pixel size (its header,
// decoded once when the header tells none). False for a nil object, a missing key, or a file
// that gives no size either way.
bool ReadPictureInfo(TIniList* object, TPictureInfo& info);

struct TStylePixelSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// The file kinds by extension, a picture's size (its header, through the project back end)
// and a video's (its parameters); 0 x 0 when unknown.
bool StyleIsImageFile(const UnicodeString& fileName);
bool StyleIsVideoFile(const UnicodeString& fileName);
TStylePixelSize StyleImageSize(const UnicodeString& fileName);
TStylePixelSize StyleVideoSize(const UnicodeString& fileName);

}  // namespace kov
