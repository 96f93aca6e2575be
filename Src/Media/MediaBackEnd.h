// MediaBackEnd - the media library's back-end table: the openers its own decoders chain in at
// start-up (audio and video), the audio converter, the previews' film strip and the music
// players. Not a seam: no program installs it. An empty member means nothing is there (the
// table as it stands before the media start-up, its null twin): sounds open through the
// built-in WAV reader only, no video opens, previews stay plain, no music player is made.
// The library's start-up steps fill it, each decoder keeping the opener it replaced and
// handing on what it does not read; tests put a whole table in for a scope (TBackEndScope)
// and get the library's back at its end. Filled on the main thread before any thread opens a
// file; read from any thread afterwards.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"

namespace kov {

class TAudioSource;
class TBitmap;
class TMusicPlayer;
class TStream;
class TSysBitmap;
class TVideoSource;
struct TAudioFormat;
struct TVideoExtParams;

// A source for the stream, or empty when the decoder does not take it (the caller then asks
// the next). A source that keeps the stream shares it, so the caller's handle stays the
// caller's. fileName only chooses a decoder by its extension.
using TAudioOpenFunc = TRef<TAudioSource> (*)(const TRef<TStream>& stream,
                                             const UnicodeString& fileName, double startMs);
// Converts to target, or answers empty without touching the source.
using TAudioConvertFunc = TRef<TAudioSource> (*)(const TRef<TAudioSource>& source,
                                                const TAudioFormat& target);
// A source for the stream, or null; one that fails frees the stream when it owns it.
using TVideoOpenFunc = TVideoSource* (*)(TStream* stream, bool ownsStream,
                                         const UnicodeString& name, const TVideoExtParams& ext);
// Whether the openers may try the file at all (by its name).
using TVideoAcceptFunc = bool (*)(const UnicodeString& name);
// The decoration of each video preview: (picture, owned) -> the decorated picture (see
// AddFilmStrip of SysFilmStripFrame).
using TFilmStripFunc = TRef<TSysBitmap> (*)(TBitmap* bitmap, bool owned);
// A new music player of the program.
using TMusicPlayerFactory = TRef<TMusicPlayer> (*)();

struct TMediaBackEnd {
    // The head of the audio decoders' chain (libmpg123, then FFmpeg). Empty: only the built-in
    // WAV reader, which comes after the whole chain anyway.
    TAudioOpenFunc AudioOpen = nullptr;
    // FFmpeg's resampler. Empty: only the built-in 16-bit rate converter.
    TAudioConvertFunc AudioConvert = nullptr;
    // The head of the video openers' chain (GIF, the sound-only "videos", FFmpeg) and its
    // name filter. Empty opener: no video opens; empty filter: every name is tried.
    TVideoOpenFunc VideoOpen = nullptr;
    TVideoAcceptFunc VideoAccept = nullptr;
    // The film strip over video previews. Empty: previews stay plain.
    TFilmStripFunc FilmStrip = nullptr;
    // The music players (the audio output's). Empty: none is made (the shows run on their
    // tick clock, silent).
    TMusicPlayerFactory MusicPlayer = nullptr;
};

// The media library's back end (its start-up fills it; a test puts its own table in for a
// scope).
TMediaBackEnd& MediaBackEnd();

// A new music player through the back end; empty when there is none.
TRef<TMusicPlayer> CreateMusicPlayer();

}  // namespace kov
