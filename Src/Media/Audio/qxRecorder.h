// qxRecorder - recording sound from a capture device into a WAV file.
//
// TARecorder owns the output file and its writer and runs a capture worker; what it captures is
// appended while recording and not paused, and its levels feed the dialog's meters. The back end
// (SDLRecorder) opens the device and hands captured pieces to Captured. Recording, pausing and
// the recorded time are shared with the worker under the monitor; PeakLeft and PeakRight are
// read as they are. The dialog makes recorders and device lists through the two hooks.
#pragma once
#include "qxMonitors.h"
#include "qxWavWriter.h"
#include "qyFileStream.h"
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace kov {


// Names of capture devices; Ids[i] is the back end's number of Names[i] (-1: the default).
class TRecordDeviceList : public TRefObject {
public:
    void GetNames(std::vector<UnicodeString>& names) const { names = Names; }
    int32_t Count() const { return int32_t(Names.size()); }
    UnicodeString GetName(int32_t index) const { return Names.at(size_t(index)); }

    std::vector<UnicodeString> Names;
    std::vector<int32_t> Ids;
};

class TARecorder : public TActiveMonitor {
public:
    // Creates fileName (raises the file error when it cannot be made).
    TARecorder(const UnicodeString& fileName, int32_t rate, int32_t channels, int32_t bits);
    void Dispose() override;  // ends a running recording, releases the file, stops the worker

    // The file and format of the next recording; the previous file is released.
    void SetFile(const UnicodeString& fileName, int32_t rate, int32_t channels, int32_t bits);
    void SetPaused(bool value);
    bool IsPaused();
    bool IsRecording();
    int32_t GetRecordedMs();  // rounded; everything written since the recorder was made

    // Starts capturing from device (the back end's id, -1: the default) with a fresh header at
    // the start of the file. False when already recording or the device cannot be opened.
    virtual bool RecBegin(int32_t device);
    // Stops capturing and completes the file's sizes; nothing when not recording.
    virtual void RecEnd();

    int32_t Rate = 44100, Bits = 16, Channels = 2;
    std::atomic<int32_t> PeakLeft{0}, PeakRight{0};  // 0..32768, of the last piece

protected:
    // One captured piece: appended (with its time) while recording and not paused; its levels
    // are measured even while paused.
    void Captured(std::span<const uint8_t> piece);

    TRef<TFileStream> FFileStream;
    TRef<TWavWriter> FWriter;
    bool FRecording = false;
    bool FPaused = false;
    double FRecordedMs = 0;
};

// The SDL back end's recorder into fileName (rate, channels, bits of its samples) and its list
// of capture devices.
TRef<TARecorder> CreateRecorder(const UnicodeString& fileName, int32_t rate, int32_t channels,
                                int32_t bits);
TRef<TRecordDeviceList> CreateRecordDeviceList();

}  // namespace kov
