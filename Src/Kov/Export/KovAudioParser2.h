// KovAudioParser2 - TKovAudioParser turns a project or show INI into a flat list of timed sound
// pieces for the soundtrack export: the show's music laid out from 0 to the end of the last
// slide (repeated when the music repeats), and one piece per slide that holds sounding clips.
//
// The slide times come from the show's model (read once by its loader, or ShowModelOf for a
// document made in memory), the sections from its document; what the music object and a slide's
// clips sound like comes from the soundtrack model through TSoundtrackReader, which the project
// library installs at start-up (no reader: no pieces). One thread at a time; the document and
// the effect manager is borrowed while the parser holds it, the show is held.
#pragma once
#include "KovShowModel.h"
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>
#include <vector>

namespace kov {

class TIniFile;

// A stretch of mixed sound: a composite sound description (or a file name) and its length.
struct TSoundDescription {
    UnicodeString Text;
    int32_t LengthMs = 0;
    bool Repeat = false;  // the music repeats to the end of the show
};

// What the parser asks of the soundtrack model about a show (its document, and its times for
// where slides start). EffectManager is the document's transition catalogue, or nil: the reader
// then makes its own over the document for the call.
class TSoundtrackReader : public TRefObject {
public:
    // Every file the "Music" object of the Main section references, path macros expanded.
    virtual std::vector<UnicodeString> MusicFiles(TShowModel& show) = 0;
    // The Music object of the Main section read as one description (random order allowed, no
    // clips).
    virtual TSoundDescription ReadMusic(TShowModel& show) = 0;
    // The clips of slide number slide (from 1) on the show's track, mixed alone into one
    // description; an empty text or length 0 when it has none.
    virtual TSoundDescription ReadSlideClips(TShowModel& show, TRefObject* effectManager,
                                             int32_t slide) = 0;
};

// The reader for a document comes from the export back end (ExportBackEnd().SoundtrackReader);
// none when the soundtrack model is absent.

// Music pieces that would leave less than this before the show's end are not laid out.
constexpr int32_t kMinMusicRestMs = 3;
// Repeats of the music stop after this many pieces: a project with 1 ms of music and a show of
// weeks must not make billions of them (a day of a 2-second jingle is 43200).
constexpr int32_t kMaxMusicPieces = 65536;

enum : int32_t { kTrackMusic = 0, kTrackSlideClips = 1 };

struct TKovAudioTrack {
    UnicodeString FileName;  // a sound description or a file name
    int32_t Start = 0;       // ms from the show's start
    int32_t Length = 0;      // ms
    int32_t Kind = kTrackMusic;
};

// Whether name is a regular file (links followed): devices, pipes and folders are no sound.
bool IsSoundFile(const UnicodeString& name);
// A sound file a project names: the name when it is a regular file, else where the program's
// file accessor finds it (below the project's folder for a relative name or a moved project),
// else the name unchanged.
UnicodeString ResolveSoundFile(const UnicodeString& name);

class TKovAudioParser : public TRefObject {
public:
    void Dispose() override;
    // Nothing for nil; otherwise keeps both, takes the slide count and the show's length from
    // the show's times, and marks the pieces for rebuilding.
    void SetShow(TShowModel* show, TRefObject* effectManager);
    // Builds the pieces when the show changed; asserts a show.
    void Parse();
    int32_t GetCount() const { return int32_t(Tracks.size()); }
    const TKovAudioTrack& GetTrack(int32_t index) const;  // asserts the range
    void AddTrack(const UnicodeString& fileName, int32_t start, int32_t length, int32_t kind);
    void ClearTracks() { Tracks.clear(); }

    std::vector<TKovAudioTrack> Tracks;
    int32_t ShowLength = 0;
    TRef<TShowModel> Show;
    TIniFile* Ini = nullptr;  // the show's document
    TRefObject* EffectManager = nullptr;
    int32_t SlideCount = 0;
    bool BadMusicFile = false;  // a music file is missing or MIDI: no pieces at all
    bool Dirty = false;
    // Replaces the factory's reader (tests, the audio server); kept until the parser goes.
    TRef<TSoundtrackReader> Reader;

private:
    bool CheckMusicFiles(TSoundtrackReader& reader);
    void LayOutMusic(const TSoundDescription& music);
};

}  // namespace kov
