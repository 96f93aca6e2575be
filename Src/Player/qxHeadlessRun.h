// qxHeadlessRun - what a headless run leaves behind: "frames.csv" with one row per frame
// (frame, show time, music clock, wall milliseconds) and, in a stepped run, every frame as
// "frame_00000.bmp" and on; and the exit code of the run.
//
// The engine's run loop hands each frame over as it is drawn. Main thread only.
#pragma once
#include "SysDefs.h"
#include <cstdint>
#include <cstdio>

namespace kov {

class TBitmap;

class THeadlessRecorder {
public:
    THeadlessRecorder() = default;
    ~THeadlessRecorder();
    THeadlessRecorder(const THeadlessRecorder&) = delete;
    THeadlessRecorder& operator=(const THeadlessRecorder&) = delete;

    // Makes the folder (with its parents) and starts "frames.csv" anew. writeFrames: a
    // stepped run, whose frames are written as BMP files. False with the reason otherwise.
    bool Open(const UnicodeString& folder, bool writeFrames, UnicodeString& error);
    // One frame: its row, and its picture in a stepped run (frame must then be given). False
    // with the reason when a file cannot be written.
    bool AddFrame(double showTime, double musicClock, double wallMs, TBitmap* frame,
                  UnicodeString& error);
    void Close();
    int32_t FrameCount() const { return FCount; }
    const UnicodeString& Folder() const { return FFolder; }

    // "frame_00000.bmp" for 0.
    static UnicodeString FrameFileName(int32_t index);
    // 0 when got reached wanted (or no count was asked for: wanted 0); else 1 and the reason.
    static int32_t ExitCodeOf(int32_t wanted, int32_t got, UnicodeString& reason);

private:
    UnicodeString FFolder;
    std::FILE* FCsv = nullptr;
    bool FWriteFrames = false;
    int32_t FCount = 0;
};

}  // namespace kov
