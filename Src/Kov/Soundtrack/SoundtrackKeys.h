// SoundtrackKeys - the small readers of music and clip blocks that the soundtrack modules share.
// Private to this folder.
#pragma once
#include "qxIni.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"

namespace kov::soundtrack {

// The key, type and section names the readers ask for, made into texts once: the INI lookups
// take texts, and a literal would make one (on the heap past seven characters) at every call,
// for every object of every slide of a show.
struct TNames {
    const UnicodeString Audio = u"Audio";
    const UnicodeString ClipGUID = DocKey::ClipGuid.Name;
    const UnicodeString CrossMode = u"CrossMode";
    const UnicodeString Cross = u"Cross";
    const UnicodeString FadeIn = u"FadeIn";
    const UnicodeString FadeOut = u"FadeOut";
    const UnicodeString FileName = DocKey::FileName.Name;
    const UnicodeString FPSMultiplier = u"FPSMultiplier";
    const UnicodeString GUID = DocKey::ObjectGuid.Name;
    const UnicodeString IsMute = u"IsMute";
    const UnicodeString IsRandom = u"IsRandom";
    const UnicodeString IsRepeat = u"IsRepeat";
    const UnicodeString KeyPoint = u"KeyPoint";
    const UnicodeString LinkedAudio = u"LinkedAudio";
    const UnicodeString LoadFromDisk = u"LoadFromDisk";
    const UnicodeString Mute = u"Mute";
    const UnicodeString Pause = u"Pause";
    const UnicodeString Reverse = u"Reverse";
    const UnicodeString Slide = u"Slide";
    const UnicodeString StartKOVTime = u"StartKOVTime";
    const UnicodeString StartTime = u"StartTime";
    const UnicodeString StartVideoTime = u"StartVideoTime";
    const UnicodeString Times = u"Times";
    const UnicodeString TMusicItem = u"TMusicItem";
    const UnicodeString TMusicOptions = u"TMusicOptions";
    const UnicodeString TMusicTrack = u"TMusicTrack";
    const UnicodeString TSoundComment = u"TSoundComment";
    const UnicodeString Tracks = u"Tracks";
    const UnicodeString UseSpeeds = u"UseSpeeds";
    const UnicodeString Video = u"Video";
    const UnicodeString VideoClip = u"VideoClip";
    const UnicodeString Volume = u"Volume";
    const UnicodeString VolumeParams = u"VolumeParams";
};

inline const TNames& Names()
{
    static const TNames names;
    return names;
}

// Keys are read as the document stores them, without making their items: a slide's blocks
// are looked at once each.

// A Boolean key of block ("1" true); false when missing or unreadable.
inline bool ReadFlag(TIniList* block, const UnicodeString& key)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) && v.ToBoolDef(false);
}

// A number key of block; def when missing or unreadable.
inline double ReadFloat(TIniList* block, const UnicodeString& key, double def)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) ? v.ToFloatDef(def) : def;
}

inline int32_t ReadInteger(TIniList* block, const UnicodeString& key, int32_t def)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) ? v.ToIntDef(def) : def;
}

// Whether an object block is of type (an ASCII name), ignoring case. Asked of every object of
// every slide: a stored type of ASCII bytes is compared at once (only A to Z fold there), any
// other goes through the document's own comparison, whose case folding reaches beyond ASCII.
inline bool IsOfType(TIniList* block, const UnicodeString& type)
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
        return TIniItem::ValueEquals(block, type, false);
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
inline UnicodeString ReadText(TIniList* block, const UnicodeString& key)
{
    TByteString v;
    return TIniList::FindKeyValue(block, key, v) ? v.ToUnicode() : UnicodeString();
}

}  // namespace kov::soundtrack
