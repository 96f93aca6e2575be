// Fuzz target: the audio parser over any project text. The soundtrack model is played by a
// reader that takes its answers from the same document ([FuzzMusic] Length, Repeat; each
// slide's ClipLength), so hostile numbers reach the layout. Pieces stay inside the show, music
// pieces are capped, and a document that does not load is simply refused.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovAudioParser2.h"
#include "KovShowModel.h"
#include "MediaStartup.h"
#include "qxIni.h"
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps()});
    return 0;
}

namespace {

using namespace kov;

class TIniReader : public TSoundtrackReader {
public:
    std::vector<UnicodeString> MusicFiles(TShowModel&) override { return {}; }
    TSoundDescription ReadMusic(TShowModel& show) override
    {
        return {u"music", show.Doc->ReadInteger(u"FuzzMusic", u"Length", 0),
                show.Doc->ReadBool(u"FuzzMusic", u"Repeat", false)};
    }
    TSoundDescription ReadSlideClips(TShowModel& show, TRefObject*, int32_t slide) override
    {
        return {u"clips", show.Doc->ReadInteger(u"Slide" + IntToStr(slide), u"ClipLength", 0),
                false};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    auto ini = New<TIniFile>();
    auto s = fuzz::FuzzStream(data, size);
    if (!ini->LoadFromStream(s.Get()))
        return 0;
    auto p = New<TKovAudioParser>();
    p->Reader = New<TIniReader>();
    p->SetShow(ShowModelOf(ini.Get()).Get(), nullptr);
    p->Parse();
    int32_t music = 0;
    for (const TKovAudioTrack& t : p->Tracks) {
        if (t.Kind != kTrackMusic)
            continue;
        ++music;
        if (t.Start < 0 || t.Length <= 0 || int64_t(t.Start) + t.Length > p->ShowLength)
            fuzz::FuzzFail("music piece outside the show");
    }
    if (music > kMaxMusicPieces)
        fuzz::FuzzFail("too many music pieces");
    return 0;
}
