// KovAudioParser2 - a project's sound laid out as timed pieces.
#include "KovAudioParser2.h"
#include "ExportBackEnd.h"
#include "KovShowDocument.h"
#include "OsText.h"
#include "qxFileAccessorIntf.h"
#include "qxIni.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <sys/stat.h>
#include <algorithm>
#include <string>

namespace kov {


void TKovAudioParser::Dispose()
{
    Tracks.clear();
    Reader = nullptr;
    Show.Reset();
    Ini = nullptr;
    TRefObject::Dispose();
}

// A null show changes nothing, so the previous one stays set. The slide count and length are
// copied here, so a show whose timing changes needs another call before Parse sees the new values.
void TKovAudioParser::SetShow(TShowModel* show, TRefObject* effectManager)
{
    if (!show)
        return;
    Show = TRef<TShowModel>::Share(show);
    Ini = show->Doc.Get();
    EffectManager = effectManager;
    Dirty = true;
    BadMusicFile = false;
    SlideCount = show->Times.Count();
    ShowLength = show->Times.Length();
}

const TKovAudioTrack& TKovAudioParser::GetTrack(int32_t index) const
{
    KOV_ASSERT_MSG(index >= 0 && index < GetCount(), "TKovAudioParser.GetTrack out of range");
    return Tracks[size_t(index)];
}

void TKovAudioParser::AddTrack(const UnicodeString& fileName, int32_t start, int32_t length,
                               int32_t kind)
{
    Tracks.push_back(TKovAudioTrack{fileName, start, length, kind});
}

bool IsSoundFile(const UnicodeString& name)
{
    struct stat st {};
    return !name.empty() && stat(ToOsText(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name that exists as a regular file is returned as it is; otherwise the accessor may rewrite
// it. The result can still be missing, so CheckMusicFiles tests it again.
UnicodeString ResolveSoundFile(const UnicodeString& name)
{
    UnicodeString file = name;
    if (!file.empty() && !IsSoundFile(file))
        if (TRef<TFileAccessorIntf> accessor = GetFileAccessor())
            if (!accessor->ResolveFileName(file))
                file = name;
    return file;
}

// One unusable entry fails the whole list; an empty list passes.
bool TKovAudioParser::CheckMusicFiles(TSoundtrackReader& reader)
{
    for (const UnicodeString& stated : reader.MusicFiles(*Show)) {
        const UnicodeString name = ResolveSoundFile(stated);
        const UnicodeString ext = LowerCase(ExtractFileExt(name));
        // MIDI has no sampled sound to mix.
        if (!IsSoundFile(name) || ext == u".mid" || ext == u".rmi" || ext == u".kar")
            return false;
    }
    return true;
}

// With a 10000 ms show and a repeating 4000 ms sound, the pieces are 0+4000, 4000+4000 and
// 8000+2000, provided kMinMusicRestMs is no more than 2000; a larger value drops the last piece.
// Without Repeat only the first is made.
void TKovAudioParser::LayOutMusic(const TSoundDescription& music)
{
    // The play list holds one entry today; the loop takes any number in order.
    const std::vector<TSoundDescription> entries{music};
    int32_t pos = 0;
    for (size_t i = 0;;) {
        const TSoundDescription& e = entries[i];
        // A zero length would never advance pos, and a negative one would move it back.
        if (e.LengthMs <= 0)
            return;
        const int32_t length = std::min(e.LengthMs, ShowLength - pos);
        AddTrack(e.Text, pos, length, kTrackMusic);
        pos += length;
        // The piece limit bounds a very short sound repeated over a long show.
        if (ShowLength - pos < kMinMusicRestMs || int32_t(Tracks.size()) >= kMaxMusicPieces)
            return;
        if (++i == entries.size()) {
            if (!music.Repeat)
                return;
            i = 0;
        }
    }
}

void TKovAudioParser::Parse()
{
    KOV_ASSERT_MSG(Show, "TKovAudioParser.Parse without a show");
    if (!Dirty)
        return;
    TIniFile* ini = Ini;
    // Cleared before the work, so the early returns below count as parsed too; only SetShow here
    // makes Parse run again.
    Dirty = false;
    Tracks.clear();
    if (ShowLength <= 0)
        return;
    // A reader already set wins over the back end's factory, whose reader is held only for this
    // call.
    TRef<TSoundtrackReader> reader = Reader;
    if (!reader && ExportBackEnd().SoundtrackReader)
        reader = ExportBackEnd().SoundtrackReader();
    if (!reader)
        return;
    if (!CheckMusicFiles(*reader)) {
        // Tracks stays empty here, so the slide clips are dropped along with the music.
        BadMusicFile = true;
        return;
    }
    const TSoundDescription music = reader->ReadMusic(*Show);
    if (music.LengthMs > 0)
        LayOutMusic(music);
    // The slides the show plays: a section past the count is never shown, nor heard.
    for (int32_t n = 1; n <= SlideCount && TIniFile::FindSection(ini, u"Slide" + IntToStr(n));
         ++n) {
        const TSoundDescription clips = reader->ReadSlideClips(*Show, EffectManager, n);
        // Clips of slide n start where slide n - 1 ends, and unlike music they are not cut to
        // ShowLength.
        if (clips.LengthMs > 0 && !clips.Text.empty())
            AddTrack(clips.Text, EndOfSlide(Show->Times, n - 1), clips.LengthMs,
                     kTrackSlideClips);
    }
}

}  // namespace kov
