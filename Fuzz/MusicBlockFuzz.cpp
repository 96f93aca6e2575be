// Fuzz target: a show INI's music. The show's Music block and every slide's Music block go
// through the music options reader (with the document's slide links), every slide's objects
// through the soundtrack reader, and each mix text back through the mixer's loader. Hostile
// counts, times and links must give defaults or silence: no hang, no claimed-size allocation,
// and a mix that loads has the duration the reader stated.
#include "FileAccessStartup.h"
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "KovShowModel.h"
#include "MediaStartup.h"
#include "MusicConverterUnit.h"
#include "MusicConverterUtils.h"
#include "qxCompositeClasses.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps(), kov::MediaModuleSteps(),
                             kov::FileAccessModuleSteps()});
    return 0;
}

namespace {

void CheckMix(const kov::UnicodeString& text, int32_t duration)
{
    using namespace kov;
    auto p = New<TCompositeParams>();
    if (p->LoadFromText(text) && p->Duration != duration)
        fuzz::FuzzFail("a mix text loads with another duration than the reader stated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    TRef<TMemoryStream> s = fuzz::FuzzStream(data, size);
    TRef<TIniFile> ini = New<TIniFile>();
    if (!ini->LoadFromStream(s.Get()))
        return 0;
    // A document from nowhere: its times as every reader takes them, unchecked (they may run
    // backwards), as the soundtrack converter's callers hand a document made in memory.
    TRef<TShowModel> show = ShowModelOf(ini.Get());
    TRef<TMusicOptionsReader> reader = New<TMusicOptionsReader>(show.Get());
    TIniSection* main = TIniFile::FindSection(ini.Get(), u"Main");
    reader->ReadMusic(main ? main->FindObjectOfType(u"Music", u"Music") : nullptr, {}, false);
    CheckMix(reader->MusicMix, reader->MusicDuration);

    TRef<TKOVEffectManager> effects = New<TKOVEffectManager>(new TIniEffectManagerData(ini.Get()));
    const TClipFirstSlides clipSlides(ini.Get());
    for (int32_t n = 1; n <= 64; ++n) {
        TIniSection* slide = ini->FindSectionNumbered(u"Slide", n);
        if (!slide)
            break;
        TExtraMusicItemArray clips;
        CollectSlideClips(clips, show.Get(), effects.Get(), slide, 0, n, &clipSlides);
        std::vector<TMixSoundEntry> extras;
        for (const TExtraMusicItem& c : clips)
            extras.push_back({c.FileName, c.StartTime, c.VideoStart, c.Duration, c.Volume,
                              c.Reverse});
        reader->CommentLimit = n * 1000;
        reader->ReadMusic(slide->FindObjectOfType(u"Music", u"Music"), extras, n % 2 == 0);
        CheckMix(reader->MusicMix, reader->MusicDuration);
        CheckMix(reader->CommentMix, reader->CommentDuration);
    }
    return 0;
}
