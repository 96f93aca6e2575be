// StudioBackEnd - the main window library's own back ends behind the questions it asks a person
// and the work it runs: the sound export's dialogs, box and encoder, the encoder options' boxes,
// the clip times dialog's preview, the "comes later" notice. No program installs it: each empty
// member stands for the library's own, written beside it. Tests put a whole table in for a scope
// (TBackEndScope over StudioBackEnd()).
#pragma once
#include "ConvertAudioTracksToAnyCodec2.h"
#include "SysDefs.h"
#include "qxBackEnd.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TIniFile;
struct TMediaPreviewInfo;

struct TStudioBackEnd {
    // The sound export's options: format (kSoundtrackMp3 / kSoundtrackWav) and the bit-rate
    // text, edited in place; false when cancelled. Empty: the options dialog.
    std::function<bool(TFormServices* owner, uint8_t& format, UnicodeString& bitrate)>
        AudioExportOptions = {};
    // The sound export's save dialog with the overwrite prompt: filter, default extension, the
    // suggested name in and the chosen one out; false when cancelled. Empty: the frame save
    // dialog.
    std::function<bool(TFormServices* owner, const UnicodeString& filter,
                       const UnicodeString& defaultExt, UnicodeString& fileName)>
        AudioExportSave = {};
    // The sound export's notices. Empty: the frame message box.
    std::function<void(TFormServices* owner, const UnicodeString& text,
                       const UnicodeString& caption)>
        AudioExportMessage = {};
    // Encodes source into fileName (on the export's worker); the length in ms, 0 when it
    // failed. Empty: ExportSoundtrack.
    std::function<int32_t(TIniFile* source, const UnicodeString& fileName, int32_t format,
                          int32_t bitrate, TSoundtrackProgress progress)>
        AudioExportEncode = {};
    // The encoder options' boxes: the index of the button chosen. Empty: the message box.
    std::function<int32_t(const UnicodeString& text, const UnicodeString& caption,
                          int32_t iconKind, const std::vector<UnicodeString>& buttons)>
        EncoderOptionsMessage = {};
    // The clip times dialog's preview show of a media file and its length. Empty:
    // CreateMediaPreviewProject at a fixed size.
    std::function<bool(const UnicodeString& file, TMediaPreviewInfo& info)> VideoTimesPreview =
        {};
    // The "comes later" notice's text. Empty: a message box with the program's name.
    std::function<void(const UnicodeString& text)> ComesLater = {};
};

// The table in use (the library's own unless a test's scope put one in).
TStudioBackEnd& StudioBackEnd();

}  // namespace kov
