// KovObjectUtils - what publishing needs to know about, or change in, a whole project document.
#include "KovObjectUtils.h"
#include "qxIni.h"
#include "qyStringUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

// Documents built in memory are not bounded by the parser's nesting limit: the walk is.
constexpr int32_t kMaxMuteDepth = 256;

bool IsType(TIniObject* obj, const char16_t* type)
{
    return TIniItem::ValueEquals(obj, type, false);
}

void MuteLevel(TIniList* container, int32_t depth)
{
    if (!container || depth >= kMaxMuteDepth)
        return;
    for (TIniObject* o = container->GetFirstObject(); o; o = container->GetNextObject(o)) {
        if (IsType(o, u"KeyPoint"))
            continue;
        if (IsType(o, u"Video") || IsType(o, u"Audio"))
            TIniList::WriteString(o, u"Mute", u"1");
        MuteLevel(o, depth + 1);
    }
}

TIniObject* AddObject(TIniList* parent, const UnicodeString& name, const UnicodeString& type)
{
    return TIniObject::Create(parent, name, type);
}

}  // namespace

TIniObject* FindMusicObject(TIniList* list)
{
    if (!list)
        return nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (IsType(o, u"Music"))
            return o;
    return nullptr;
}

void RemoveMusicObject(TIniList* list)
{
    while (TIniObject* music = FindMusicObject(list)) {
        if (!music->Detach())
            break;
        Free(music);
    }
}

void MuteAllClips(TIniList* container)
{
    MuteLevel(container, 0);
}

void ReplaceSoundtrack(TIniFile* project, const UnicodeString& soundFile, int32_t durationMs)
{
    if (!project)
        return;
    for (int32_t n = 1;; ++n) {
        TIniSection* slide = TIniFile::FindSection(project, u"Slide" + IntToStr(n));
        if (!slide)
            break;
        RemoveMusicObject(slide);
        MuteAllClips(slide);
    }
    TIniSection* main = project->ForceSection(u"Main");
    RemoveMusicObject(main);
    TIniObject* music = AddObject(main, u"Music", u"Music");
    TIniObject* options = AddObject(music, u"MusicOptions", u"TMusicOptions");
    TIniList::WriteString(options, u"IsRepeat", u"0");
    TIniObject* track = AddObject(music, u"Track1", u"TMusicTrack");
    TIniList::WriteString(track, u"IsRepeat", u"0");
    TIniList::WriteString(track, u"IsMute", u"0");
    TIniList::WriteString(track, u"Locked", u"0");
    TIniObject* item = AddObject(track, u"Item1", u"TMusicItem");
    TGUID guid;
    CreateGUID(guid);
    const std::pair<const char16_t*, UnicodeString> keys[] = {
        {u"FileName", soundFile}, {u"Duration", IntToStr(durationMs)}, {u"StartTime", u"0"},
        {u"CrossMode", u"0"}, {u"Cross", u"0"}, {u"Pause", u"0"}, {u"FadeIn", u"0"},
        {u"FadeOut", u"0"}, {u"Volume", u"100"}, {u"GUID", GUIDToString(guid)},
    };
    for (const auto& [key, value] : keys)
        TIniList::WriteString(item, key, value);
    if (TIniSection* tracks = TIniFile::FindSection(project, u"Tracks"))
        for (TIniObject* o = tracks->GetFirstObject(); o; o = tracks->GetNextObject(o))
            if (IsType(o, u"VideoClip"))
                TIniList::WriteString(o, u"Mute", u"1");
}

}  // namespace kov
