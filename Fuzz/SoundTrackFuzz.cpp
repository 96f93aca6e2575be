// Fuzz target: a sound track's INI objects, loaded against slides, edited and saved. The bytes
// are an INI document whose [Main] section's Music object is the sound track; its [Slides]
// keys give slide times and linked-clip texts. Hostile counts, times and GUID texts must give
// defaults, never a crash; with distinct GUIDs every clip of a saved track must load again
// where it was, and a reloaded track save to the same text again.
#include "FuzzCommon.h"
#include "qxIni.h"
#include "qxKovMusicUtils.h"
#include "qxStream.h"
#include "qyTypes.h"
#include <algorithm>
#include <map>
#include <set>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kov::fuzz::StartFuzzing();
    return 0;
}

namespace {

kov::TRef<kov::TTrackListAuto> Prepared(kov::TIniFile* ini)
{
    using namespace kov;
    auto model = New<TTrackListAuto>();
    TIniSection* slides = TIniFile::FindSection(ini, u"Slides");
    const int32_t n =
        std::clamp(TIniItem::GetInteger(TIniList::FindKey(slides, u"Count"), 0), 0, 64);
    model->SetSlideCount(n);
    for (int32_t i = 0; i < n; ++i) {
        model->SlideTimes[size_t(i)] =
            TIniItem::GetInteger(TIniList::FindKey(slides, u"T" + IntToStr(i)), 0);
        model->SetSlideGUIDs(i, TIniList::ReadString(slides, u"G" + IntToStr(i), u""));
    }
    return model;
}

std::string SavedText(kov::TTrackList* model)
{
    using namespace kov;
    auto doc = New<TIniFile>();
    model->SaveToIni(TIniObject::Create(doc->ForceSection(u"Main"), u"Music", u"Music"));
    auto s = New<TMemoryStream>();
    doc->SaveToStream(s.Get(), false);
    return std::string(reinterpret_cast<const char*>(s->Content().data()), s->Content().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace kov;
    if (size > 1 << 16)
        return 0;
    TRef<TIniFile> ini = New<TIniFile>();
    if (!ini->LoadFromStream(fuzz::FuzzStream(data, size).Get()))
        return 0;
    TIniSection* main = TIniFile::FindSection(ini.Get(), u"Main");
    TIniObject* music = main ? main->FindObject(u"Music") : nullptr;
    TRef<TTrackListAuto> model = Prepared(ini.Get());
    model->LoadFromIni(music, false);
    // A pasted copy, as the slides clipboard merges one: fresh GUIDs, appended.
    TRef<TIniFile> copy = New<TIniFile>();
    if (music) {
        TIniObject* pasted = TIniObject::Create(copy->ForceSection(u"Main"), u"Linked", u"Music");
        for (TIniObject* o = music->GetFirstObject(); o; o = music->GetNextObject(o))
            pasted->Add(o->Clone());
        RenewMusicItemGUIDs(pasted);
        model->LoadFromIni(pasted, true);
    }
    // The editing operations on whatever was loaded.
    for (int32_t t = 0; t < model->GetCount() && t < 4; ++t) {
        TTrackFileList* track = model->GetTrack(t);
        if (track->Count() == 0)
            continue;
        UnicodeString guid = track->Items[0].GUID;
        model->SplitItem(guid, track->Items[0].Start + track->Items[0].Duration / 2, true);
        TTrackFile copy = track->Items[0];
        model->DuplicateItemToNewTrack(copy);
        model->LinkItem(track, 0, t - 1);
        model->RenewItemGUID(track, track->Count() - 1);
    }
    model->RemoveEmptyTracks(0);
    const std::string saved = SavedText(model.Get());
    // A clip's place follows its GUID: with one GUID on two clips (a damaged project) an
    // unlinked clip may link on reload. The round trip holds for distinct GUIDs.
    std::set<UnicodeString> guids;
    for (int32_t t = 0; t < model->GetCount(); ++t)
        for (const TTrackFile& f : model->GetTrack(t)->Items)
            if (!f.GUID.empty() && !guids.insert(f.GUID).second)
                return 0;
    TRef<TIniFile> again = New<TIniFile>();
    if (!again->LoadFromStream(fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(saved.data()),
                                                saved.size()).Get()))
        fuzz::FuzzFail("a saved sound track does not read back");
    TRef<TTrackListAuto> back = New<TTrackListAuto>();
    back->SetSlideTimes(model->SlideTimes, model->SlideCount);
    for (int32_t i = 0; i < model->SlideCount; ++i)
        back->SetSlideGUIDs(i, model->SlideGUIDs[size_t(i)]);
    back->LoadFromIni(TIniFile::FindSection(again.Get(), u"Main")->FindObject(u"Music"), false);
    // Every clip comes back where it was (a track left out of order by an edit comes back
    // sorted, so the text may differ), and a second round gives the same text.
    std::map<UnicodeString, std::pair<int32_t, int32_t>> places;
    for (int32_t t = 0; t < model->GetCount(); ++t)
        for (const TTrackFile& f : model->GetTrack(t)->Items)
            places[f.GUID] = {f.Start, f.LinkIndex};
    for (int32_t t = 0; t < back->GetCount(); ++t)
        for (const TTrackFile& f : back->GetTrack(t)->Items)
            if (!f.GUID.empty() && places[f.GUID] != std::pair{f.Start, f.LinkIndex})
                fuzz::FuzzFail("a clip moves or changes its link when saved and loaded");
    const std::string again2 = SavedText(back.Get());
    TRef<TIniFile> third = New<TIniFile>();
    third->LoadFromStream(fuzz::FuzzStream(reinterpret_cast<const uint8_t*>(again2.data()),
                                           again2.size()).Get());
    TRef<TTrackListAuto> last = New<TTrackListAuto>();
    last->SetSlideTimes(back->SlideTimes, back->SlideCount);
    for (int32_t i = 0; i < back->SlideCount; ++i)
        last->SetSlideGUIDs(i, back->SlideGUIDs[size_t(i)]);
    last->LoadFromIni(TIniFile::FindSection(third.Get(), u"Main")->FindObject(u"Music"), false);
    if (SavedText(last.Get()) != again2)
        fuzz::FuzzFail("load, save, load, save gives another text");
    return 0;
}
