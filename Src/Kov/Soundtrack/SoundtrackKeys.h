// SoundtrackKeys - the small readers of music and clip blocks that the soundtrack modules share.
// Private to this folder.
#pragma once
#include "qxIni.h"
#include "KovDocClipKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocSlideKeys.h"
#include <string_view>

namespace kov::soundtrack {

// The key, type and section names the readers ask for (the lookups take views: nothing is made
// per call).
namespace names {

inline constexpr std::u16string_view Audio = u"Audio";
inline constexpr std::u16string_view ClipGUID = DocKey::ClipGuid.Name;
inline constexpr std::u16string_view CrossMode = u"CrossMode";
inline constexpr std::u16string_view Cross = u"Cross";
inline constexpr std::u16string_view FadeIn = u"FadeIn";
inline constexpr std::u16string_view FadeOut = u"FadeOut";
inline constexpr std::u16string_view FileName = DocKey::FileName.Name;
inline constexpr std::u16string_view FPSMultiplier = DocKey::FpsMultiplier.Name;
inline constexpr std::u16string_view GUID = DocKey::ObjectGuid.Name;
inline constexpr std::u16string_view IsMute = u"IsMute";
inline constexpr std::u16string_view IsRandom = u"IsRandom";
inline constexpr std::u16string_view IsRepeat = u"IsRepeat";
inline constexpr std::u16string_view KeyPoint = u"KeyPoint";
inline constexpr std::u16string_view LinkedAudio = DocKey::LinkedAudio.Name;
inline constexpr std::u16string_view LoadFromDisk = DocKey::LoadFromDisk.Name;
inline constexpr std::u16string_view Mute = DocKey::ClipMute.Name;
inline constexpr std::u16string_view Pause = u"Pause";
inline constexpr std::u16string_view Reverse = DocKey::ClipReverse.Name;
inline constexpr std::u16string_view Slide = u"Slide";
inline constexpr std::u16string_view StartKOVTime = DocKey::StartKovTime.Name;
inline constexpr std::u16string_view StartTime = u"StartTime";
inline constexpr std::u16string_view StartVideoTime = DocKey::StartVideoTime.Name;
inline constexpr std::u16string_view Times = u"Times";
inline constexpr std::u16string_view TMusicItem = u"TMusicItem";
inline constexpr std::u16string_view TMusicOptions = u"TMusicOptions";
inline constexpr std::u16string_view TMusicTrack = u"TMusicTrack";
inline constexpr std::u16string_view TSoundComment = u"TSoundComment";
inline constexpr std::u16string_view Tracks = u"Tracks";
inline constexpr std::u16string_view UseSpeeds = DocKey::UseSpeeds.Name;
inline constexpr std::u16string_view Video = u"Video";
inline constexpr std::u16string_view VideoClip = u"VideoClip";
// A clip's volume and a music item's (or sound comment's): one name, two keys.
inline constexpr std::u16string_view Volume = DocKey::ClipVolume.Name;
inline constexpr std::u16string_view MusicVolume = DocKey::MusicItemVolume.Name;
inline constexpr std::u16string_view VolumeParams = u"VolumeParams";

}  // namespace names

// Keys are read as the document stores them, without making their items: a slide's blocks
// are looked at once each.

// A Boolean key of block ("1" true); false when missing or unreadable.
inline bool ReadFlag(TIniList* block, std::u16string_view key)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) && v.ToBoolDef(false);
}

// A number key of block; def when missing or unreadable.
inline double ReadFloat(TIniList* block, std::u16string_view key, double def)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) ? v.ToFloatDef(def) : def;
}

inline int32_t ReadInteger(TIniList* block, std::u16string_view key, int32_t def)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) ? v.ToIntDef(def) : def;
}

// Whether an object block is of type (an ASCII name), ignoring case. Asked of every object of
// every slide: a stored type of ASCII bytes is compared at once (only A to Z fold there), any
// other goes through the document's own comparison, whose case folding reaches beyond ASCII.
inline bool IsOfType(TIniList* block, std::u16string_view type)
{
    if (!block)
        return false;
    const TByteString& v = block->Value();
    const uint8_t* p = v.Data();
    const int32_t n = v.Length();
    bool ascii = true;
    for (int32_t i = 0; i < n && ascii; ++i)
        ascii = p[i] < 0x80;
    if (!ascii)
        return TIniItem::ValueEquals(block, UnicodeString(type), false);
    if (size_t(n) != type.size())
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const char16_t a = char16_t(p[i] >= 'A' && p[i] <= 'Z' ? p[i] + 32 : p[i]);
        const char16_t t = type[size_t(i)];
        if (a != (t >= u'A' && t <= u'Z' ? char16_t(t + 32) : t))
            return false;
    }
    return true;
}

// The text of a key of block; empty when missing.
inline UnicodeString ReadText(TIniList* block, std::u16string_view key)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) ? v.ToUnicode() : UnicodeString();
}

}  // namespace kov::soundtrack
