// RotationsLib2 - which way up an image is shown: per-folder rotation entries, EXIF, HEIF.
//
// When an image is decoded the image library asks this module (the default of the imaging back
// end's LoadRotation) which turn the picture needs, and applies it after decoding. The turn comes, in this order,
// from the user's entry for the file in the hidden "HarbelFolderInfo2.ini" of its folder,
// from the EXIF orientation of a JPEG file, or from the rotation a HEIF/AVIF container
// stores. UseManualRotations and UseExif switch the sources. Image loaders ask from worker
// threads: one process-wide lock serialises every read and write of a folder info file.
#pragma once
#include "SysDefs.h"
#include "qxImage.h"
#include <atomic>
#include <cstdint>

namespace kov {

// The program settings [Main] UseManualRotations and UseExif (both on by default), read at
// start-up by the program.
extern std::atomic<bool> UseManualRotations;
extern std::atomic<bool> UseExif;


// The section of a file in its folder's info file: the name without folder, lower-cased, with
// "[" and "]" turned into "<" and ">".
UnicodeString FolderInfoSectionName(const UnicodeString& fileName);

// The orientation code (1, 3, 6 or 8) the image is shown with; angle gets the value found
// (1 when nothing was found; a folder entry may give other values, which turn nothing).
uint8_t GetImageOrientation(const UnicodeString& fileName, int32_t& angle);
// The folder entry of the file: false when there is none (or manual rotations are off);
// otherwise angle is its value and code takes it when it is 1, 3, 6 or 8.
bool ReadFolderRotation(const UnicodeString& fileName, int32_t& angle, uint8_t& code);
// Stores the code as the file's entry in "HarbelFolderInfo2.ini" of its folder; nothing when
// manual rotations are off or the file does not exist. False when the entry could not be
// written (a folder that may not be written to).
bool WriteFolderRotation(const UnicodeString& fileName, int32_t code);

// What "HarbelFolderInfo2.ini" of a picture's folder held for it, taken before a rotation is
// stored, so that the rotation can be taken back: RestoreFolderRotation puts the entry back as
// it was, and removes the info file again when the rotation made it and it holds nothing else.
struct TFolderRotationEntry {
    UnicodeString FileName;
    bool InfoFileExisted = false;
    bool HadEntry = false;
    int32_t Value = 0;
};
TFolderRotationEntry ReadFolderRotationEntry(const UnicodeString& fileName);
// False when the folder could not be written to.
bool RestoreFolderRotation(const TFolderRotationEntry& entry);
// The code turned a quarter: clockwise (direction > 0) 1 -> 6 -> 3 -> 8 -> 1, counter-clockwise
// (direction < 0) the other way; other codes stay.
int32_t TurnOrientationCode(int32_t code, int32_t direction);
// The EXIF orientation of the file when it is 3, 6 or 8 (angle too); 1 otherwise.
uint8_t GetExifOrientation(const UnicodeString& fileName, int32_t& angle);
bool IsJpegFileName(const UnicodeString& fileName);
// lowerExt: a lower-case extension with its dot (".jpg", ".jpe", ".jpeg", ".jfif").
bool IsJpegExtension(const UnicodeString& lowerExt);

// The hooks, as functions of one class (it only carries them).
class TRotationCallbackClass {
public:
    // The turn for params.FileName: null for none, else the post-load procedure; for codes
    // 6 and 8 Width and Height are swapped first.
    static TPostLoadProc GetLoadRotation(TImageParams& params);
    // The same answers, for file accessors.
    static TPostLoadProc GetAccessorLoadRotation(TImageParams& params);
};

// Stores GetAccessorLoadRotation into a file accessor's load-rotation callback (slot must be
// given: assertion). The project layer calls it for each file accessor it makes.
void InstallAccessorRotation(TLoadCallback* slot);


}  // namespace kov
