// GetImageSizeThread - the worker that finds the pixel size or the length of the file the
// user is looking at.
//
// The owner (the main window) asks for one file at a time; the worker reads the newest file
// asked for, and its answer reaches OnResult on the main thread only while it is still the
// answer for the file last asked for. Pictures are read through the loader registry (their
// headers: nothing is decoded), moving pictures and sounds through the imaging seam
// (VideoFileInfo, AudioFileDuration: the media layer's readers). Request, OnResult and the construction run on the main thread; the
// owner starts the worker with Start and stops it with StopAndFreeMonitor.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxAppPostman.h"
#include <cstdint>

namespace kov {

class TThreadImageInfo;

// One answer. Fields a kind of file does not have stay 0.
class TImageInfo : public TRefObject {
public:
    UnicodeString FileName;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t DurationMs = 0;
};

using TImageInfoMethod =
    TMethod<void(TThreadImageInfo* sender, int32_t width, int32_t height, int32_t durationMs,
                 const UnicodeString& fileName)>;

class TThreadImageInfo : public TAppPostMonitor {
public:
    // Makes fileName the file whose answer is wanted, and the next one the worker reads; it
    // replaces a request the worker has not taken yet. An empty name asks for nothing (and
    // so drops the answer in progress). Main thread.
    void Request(const UnicodeString& fileName);

    // Receives the answer for the file last asked for, once. Main thread.
    TImageInfoMethod OnResult;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    UnicodeString FRequest;  // under the monitor; empty: nothing waits for the worker
    UnicodeString FWanted;   // main thread
};

// The size of a video file and its length through the imaging seam's VideoFileInfo; false
// (nothing known) without it or when the file cannot be read.
bool SeamVideoFileInfo(const UnicodeString& fileName, int32_t& width, int32_t& height,
                       int32_t& durationMs);

// The size of the picture in the file as stored (before any turn its orientation asks for),
// read through the loader registry without decoding; false, sizes 0, when no loader reads it.
// Never raises. Any thread.
bool GetImageFileSize(const UnicodeString& fileName, int32_t& width, int32_t& height);

}  // namespace kov
