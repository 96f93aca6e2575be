// ConvertAudioTracksToAnyCodec2 - the soundtrack export: a project's whole sound (music and
// slide clips, laid out by TKovAudioParser) as one mixed PCM source, written as WAV or MP3.
//
// The executable builder exports MP3 with it, the audio server only builds the source. One
// thread per source. The export writes beside the target and replaces it only on success, so
// a failure or a cancel leaves an existing file as it was and no new one.
#pragma once
#include "SysDefs.h"
#include "qxCompositeAudioSource.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TShowModel;
class TStream;

// Done and Total in bytes of the mixed source; setting cancel stops the export.
using TSoundtrackProgress =
    TMethod<void(TRefObject* sender, int64_t done, int64_t total, bool& cancel)>;

enum : int32_t { kSoundtrackMp3 = 0, kSoundtrackWav = 1 };

// The mixed soundtrack. Items that are composite descriptions open as nested mixes with this
// same opener; others through the audio opener chain.
class TKovAudioSource : public TCompositeAudioSource {
public:
    TKovAudioSource(double durationMs, int32_t sampleRate);
    // The mix's read, then the progress callback; -1 when it cancels.
    int32_t Read(std::span<uint8_t> buffer) override;
    TSoundtrackProgress OnProgress;
    bool Cancelled = false;

private:
    TRef<TAudioSource> OpenItem(const UnicodeString& name, double startMs);
};

// The project's soundtrack mixed at sampleRate (signed 16-bit stereo), one item per piece;
// empty when the parser yields none. Asserts show. effectManager as for the parser.
TRef<TKovAudioSource> BuildSoundtrackSource(TShowModel* show, int32_t sampleRate,
                                            TRefObject* effectManager);

// Writes source (wrapped to signed 16-bit stereo at sampleRate; 0 = its own rate) to stream:
// the WAV header (writeHeader) and the PCM to the source's end. False for no source, no
// converter, an empty source, a short or cancelled read; write errors of the stream raise.
bool WriteWavFile(TStream& stream, const TRef<TAudioSource>& source, int32_t sampleRate,
                  bool writeHeader);

// Exports the soundtrack of show at 44100 Hz to fileName: format kSoundtrackWav writes WAV,
// any other MP3 at bitRate bit/s. The length in whole ms; 0 (and no file written) for an empty
// soundtrack, a missing or MIDI music file, a cancel or any failure.
int32_t ExportSoundtrack(TShowModel* show, const UnicodeString& fileName, int32_t format,
                         int32_t bitRate, TSoundtrackProgress progress = {});

}  // namespace kov
