// ImagingSeam - what the imaging library asks of the program that uses it: the pieces the
// media library, the 3D layer, the file access, the GUI core and the show (libraries above
// this one) have for pictures.
//
// The program's wiring installs it once at start-up (ImagingSeam().Install); it is optional:
// without it every member keeps the default written beside it, except ImageTexture, which
// GetImageTexture requires (an error naming the seam). Installed before the modules start;
// read on the loading and drawing threads afterwards.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxSeam.h"
#include <cstdint>
#include <functional>

namespace kov {

class TBitmap;
class TBitmapStore;
class TColorProfile;
class TColorTransform;
class TImageTexBase;
class TList;
class TStillImageDecoder;

struct TImagingSeam {
    // A new, closed decoder of the still pictures the built-in loaders do not read (HEIF,
    // AVIF, WebP...). Default (empty): such pictures do not open (no loader accepts them).
    std::function<TRef<TStillImageDecoder>()> StillDecoder = {};
    // The rotation in degrees clockwise (0, 90, 180, 270) a HEIF/AVIF container stores for the
    // file; testExtension: 0 unless the name is ".heic", ".heif" or ".avif". Default (empty):
    // such files do not turn.
    std::function<int32_t(const UnicodeString& fileName, bool testExtension)> HeifRotation = {};
    // The size of a video file and its length; false when it cannot be read. Default (empty):
    // videos answer no size (0).
    std::function<bool(const UnicodeString& fileName, int32_t& width, int32_t& height,
                       int32_t& durationMs)>
        VideoFileInfo = {};
    // The length of a sound file in ms, 0 when it cannot be read. Default (empty): sounds
    // answer 0.
    std::function<int32_t(const UnicodeString& fileName)> AudioFileDuration = {};
    // Makes an image texture for key (the texture manager it draws on) and appends it to list;
    // the list's entry holds the new texture's reference. Required by GetImageTexture (an
    // error naming this seam without it).
    std::function<TImageTexBase*(TRefObject* key, TList* list)> ImageTexture = {};
    // The stand-in for level 0 of a picture whose codec failed on its data (what: the codec's
    // reason), null for none; runs under the store's level lock. Default (empty): no stand-in,
    // the codec's error passes to the caller.
    std::function<TRef<TBitmap>(TBitmapStore* store, const UnicodeString& what)> DamagedLevel =
        {};
    // The screen's pixels per inch for the default icon and text sizes. Default (empty): 96.
    std::function<int32_t()> IconPixelsPerInch = {};
    // A colour transform from source to dest that comes before the library's own (the show's
    // colour tables): null when it has none, and the library's own answers. Default (empty):
    // only the library's own.
    std::function<TRef<TColorTransform>(TColorProfile* source, TColorProfile* dest)>
        ColorTransform = {};
};

// The installed imaging seam.
TSeamSlot<TImagingSeam>& ImagingSeam();

// The screen's pixels per inch through the seam (96 without IconPixelsPerInch).
int32_t IconPixelsPerInch();

}  // namespace kov
