// Fuzz target: the playlist's value keys on a loaded sound-track model. The first byte picks the
// number of slides (0..15), the input up to the first NUL is a project's Music block, the rest
// lines of text written under keys in turn to the items and headers (a line that is not UTF-8 is
// skipped); no write may place an item before the show's start, and every key reads back as
// text of bounded length.
#include "FuzzCommon.h"
#include "ImagingStartup.h"
#include "qxIni.h"
#include "qxKovAudioList.h"
#include "qxKovMusicUtils.h"
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing({kov::ImagingModuleSteps()});
    return 0;
}

namespace {

constexpr const char16_t* kKeys[] = {u"volume", u"startoffs", u"duration", u"fadein",
                                     u"fadeout", u"offset", u"linkindex", u"iscomment",
                                     u"name", u"id", u"fn", u"time", u"file_len"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size < 1 || size > 1 << 15)
        return 0;
    const int32_t slides = data[0] & 15;
    const uint8_t* end = data + size;
    const uint8_t* nul = std::find(data + 1, end, uint8_t(0));
    std::string block = "[Main]\r\nobject Music:Music\r\n" + std::string(data + 1, nul) +
                        "\r\nend\r\n";
    TRef<TMemoryStream> s =
        fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    auto ini = New<TIniFile>();
    if (!ini->LoadFromStream(s.Get()))
        return 0;
    TIniSection* main = TIniFile::FindSection(ini.Get(), u"Main");
    TIniObject* music = main ? main->FindObject(u"Music") : nullptr;
    auto model = New<TTrackListAuto>();
    std::vector<int32_t> times;
    for (int32_t i = 0; i < slides; ++i)
        times.push_back(i * 4000);
    model->SetSlideTimes(times, slides);
    model->LoadFromIni(music, false);
    std::string rest(nul == end ? end : nul + 1, end);
    size_t k = 0;
    for (size_t p = 0; p <= rest.size() && k < 64; ++k) {
        size_t q = rest.find('\n', p);
        if (q == std::string::npos)
            q = rest.size();
        UnicodeString text;
        const bool isText = fuzz::FuzzText(std::string_view(rest).substr(p, q - p), text);
        p = q + 1;
        if (!isText)
            continue;
        const int32_t t = model->GetCount() ? int32_t(k % size_t(model->GetCount())) : -1;
        TTrackFileList* track = model->GetTrack(t);
        if (!track)
            break;
        const int32_t item = track->Count() ? int32_t(k % size_t(track->Count() + 1)) - 1 : -1;
        const UnicodeString key = kKeys[k % std::size(kKeys)];
        WriteMusicValue(model.Get(), track, item, key, text);
        model->RecalcTrack(track);
        for (const TTrackFile& f : track->Items)
            if (f.Start < 0)
                fuzz::FuzzFail("an item placed before the show's start");
        for (const char16_t* r : kKeys)
            if (ReadMusicValue(model.Get(), track, item, r, nullptr).size() > (1u << 16))
                fuzz::FuzzFail("a value text out of bounds");
    }
    return 0;
}
