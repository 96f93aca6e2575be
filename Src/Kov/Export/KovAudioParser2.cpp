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


int32_t GetSlideEndTime(int32_t slideNumber, TIniFile& ini)
{
    if (slideNumber == 0)
        return 0;
    return ReadDoc(&ini, DocKey::SlideEnd, slideNumber);
}

void TKovAudioParser::Dispose()
{
    Tracks.clear();
    Reader = nullptr;
    TRefObject::Dispose();
}

void TKovAudioParser::SetDocument(TIniFile* ini, TRefObject* effectManager)
{
    if (!ini)
        return;
    Ini = ini;
    EffectManager = effectManager;
    Dirty = true;
    BadMusicFile = false;
    SlideCount = ReadSlideCount(ini);
    ShowLength = SlideCount >= 1 ? GetSlideEndTime(SlideCount, *ini) : 0;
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

UnicodeString ResolveSoundFile(const UnicodeString& name)
{
    UnicodeString file = name;
    if (!file.empty() && !IsSoundFile(file))
        if (TRef<TFileAccessorIntf> accessor = GetFileAccessor())
            if (!accessor->ResolveFileName(file))
                file = name;
    return file;
}

bool TKovAudioParser::CheckMusicFiles(TSoundtrackReader& reader)
{
    for (const UnicodeString& stated : reader.MusicFiles(*Ini)) {
        const UnicodeString name = ResolveSoundFile(stated);
        const UnicodeString ext = LowerCase(ExtractFileExt(name));
        // MIDI has no sampled sound to mix.
        if (!IsSoundFile(name) || ext == u".mid" || ext == u".rmi" || ext == u".kar")
            return false;
    }
    return true;
}

void TKovAudioParser::LayOutMusic(const TSoundDescription& music)
{
    // The play list holds one entry today; the loop takes any number in order.
    const std::vector<TSoundDescription> entries{music};
    int32_t pos = 0;
    for (size_t i = 0;;) {
        const TSoundDescription& e = entries[i];
        if (e.LengthMs <= 0)
            return;
        const int32_t length = std::min(e.LengthMs, ShowLength - pos);
        AddTrack(e.Text, pos, length, kTrackMusic);
        pos += length;
        if (ShowLength - pos < kMinMusicRestMs || int32_t(Tracks.size()) >= kMaxMusicPieces)
            return;
        if (++i == entries.size()) {
            if (!music.Repeat)
                return;
            i = 0;
        }
    }
}

void TKovAudioParser::Parse(TIniFile* ini)
{
    KOV_ASSERT_MSG(ini != nullptr, "TKovAudioParser.Parse without a document");
    if (!Dirty && ini == Ini)
        return;
    if (ini != Ini)
        SetDocument(ini, EffectManager);
    Dirty = false;
    Tracks.clear();
    if (ShowLength <= 0)
        return;
    TRef<TSoundtrackReader> reader = Reader;
    if (!reader && ExportBackEnd().SoundtrackReader)
        reader = ExportBackEnd().SoundtrackReader();
    if (!reader)
        return;
    if (!CheckMusicFiles(*reader)) {
        BadMusicFile = true;
        return;
    }
    const TSoundDescription music = reader->ReadMusic(*ini);
    if (music.LengthMs > 0)
        LayOutMusic(music);
    for (int32_t n = 1; TIniFile::FindSection(ini, u"Slide" + IntToStr(n)); ++n) {
        const TSoundDescription clips = reader->ReadSlideClips(*ini, EffectManager, n);
        if (clips.LengthMs > 0 && !clips.Text.empty())
            AddTrack(clips.Text, GetSlideEndTime(n - 1, *ini), clips.LengthMs, kTrackSlideClips);
    }
}

}  // namespace kov
