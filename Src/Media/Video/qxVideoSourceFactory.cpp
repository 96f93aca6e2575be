// qxVideoSourceFactory - video objects' sources and timing.
#include "qxVideoSourceFactory.h"
#include "ReverseVideoSource.h"
#include "SpeedVideoSource.h"
#include "VideoSpeedHelper.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <exception>

namespace kov {

namespace {

UnicodeString KeyText(TIniList* node, const char16_t* key)
{
    return TIniItem::GetValue(TIniList::FindKey(node, key));
}

bool KeyBool(TIniList* node, const char16_t* key, bool def)
{
    return TIniItem::GetBool(TIniList::FindKey(node, key), def);
}

bool IsClipBlock(TIniItem* item)
{
    return item && item->Kind() == TIniItemKind::Object &&
           TIniItem::ValueEquals(item, u"VideoClip", false);
}

bool CaptionTaken(TIniList* tracks, const UnicodeString& caption)
{
    const int32_t n = TObjectList::GetCount(tracks ? tracks->ObjectList() : nullptr);
    for (int32_t i = 0; i < n; ++i) {
        TIniObject* o = TObjectList::GetObject(tracks->ObjectList(), i);
        if (IsClipBlock(o) &&
            TIniItem::ValueEquals(TIniList::FindKey(o, u"ClipCaption"), caption, false))
            return true;
    }
    return false;
}

TSpeedHelper* HelperFor(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks)
{
    TIniList* n = ResolveClipNode(node, tracks);
    if (helper)
        helper->Update(n);
    else
        helper = New<TSpeedHelper>(n);
    return helper.Get();
}

}  // namespace

TIniList* FindVideoClip(TIniList* tracks, const UnicodeString& clipGuid)
{
    if (!tracks || clipGuid.empty())
        return nullptr;
    const int32_t n = TObjectList::GetCount(tracks->ObjectList());
    for (int32_t i = 0; i < n; ++i) {
        TIniObject* o = TObjectList::GetObject(tracks->ObjectList(), i);
        if (IsClipBlock(o) &&
            TIniItem::ValueEquals(TIniList::FindKey(o, u"ClipGUID"), clipGuid, false))
            return o;
    }
    return nullptr;
}

TIniList* ResolveClipNode(TIniList* node, TIniList* tracks)
{
    TIniList* clip = FindVideoClip(tracks, KeyText(node, u"ClipGUID"));
    return clip ? clip : node;
}

UnicodeString MakeClipCaption(TIniList* node, TIniList* tracks, bool keepPath)
{
    const UnicodeString file = KeyText(ResolveClipNode(node, tracks), u"FileName");
    if (keepPath)
        return file;
    // Stored names may use either separator.
    UnicodeString bare = file;
    const size_t slash = bare.find_last_of(u"/\\");
    if (slash != UnicodeString::npos)
        bare.erase(0, slash + 1);
    const size_t dot = bare.find_last_of(u'.');
    if (dot != UnicodeString::npos && dot > 0)
        bare.erase(dot);
    UnicodeString candidate = bare;
    for (int32_t k = 2; CaptionTaken(tracks, candidate); ++k)
        candidate = bare + u" (" + IntToStr(k) + u")";
    return candidate;
}

UnicodeString GetSourceKey(TIniList* node, TIniList* tracks)
{
    UnicodeString s = KeyText(ResolveClipNode(node, tracks), u"FileName");
    return UnicodeString(s.rbegin(), s.rend());
}

TRef<TFrameSource> OpenVideoObjectSource(TVideoFileAccess* access, TIniList* node,
                                         const TVideoExtParams& ext)
{
    const UnicodeString name = KeyText(node, u"FileName");
    if (name.empty())
        return nullptr;
    const UnicodeString path = access ? access->Locate(name) : name;
    if (path.empty())
        return nullptr;
    TRef<TStream> stream;
    try {
        if (KeyBool(node, u"LoadFromDisk", false) || !access)
            stream = OpenFileStreamRead(path);
        else
            stream = access->OpenProjectFile(path);
    } catch (const std::exception&) {
        return nullptr;  // a file that cannot be opened plays as missing
    }
    if (!stream)
        return nullptr;
    TRef<TVideoSource> any = OpenVideoSource(stream.Detach(), true, path, ext);
    TRef<TFrameSource> source = TRef<TFrameSource>::Share(dynamic_cast<TFrameSource*>(any.Get()));
    if (!source)
        return nullptr;
    // Speeds win over reverse play; the two are never stacked.
    if (KeyBool(node, u"UseSpeeds", false)) {
        TRef<TSpeedVideoSource> speed = New<TSpeedVideoSource>(source.Get());
        speed->SetSpeeds(node);
        return speed;
    }
    if (KeyBool(node, u"Reverse", false))
        return New<TReverseSource>(source.Get());
    return source;
}

bool UpdateVideoSource(TRef<TFrameSource>& source, TVideoFileAccess* access, TIniList* node,
                       TIniList* tracks, bool useHardware, bool allowThreads)
{
    TIniList* n = ResolveClipNode(node, tracks);
    auto* speed = dynamic_cast<TSpeedVideoSource*>(source.Get());
    if (source && KeyBool(n, u"UseSpeeds", false) == (speed != nullptr)) {
        if (speed)
            speed->SetSpeeds(n);
        return false;
    }
    source = nullptr;
    TVideoExtParams ext;
    ext.UseHardware = useHardware;
    ext.AllowThreads = allowThreads;
    ext.Stabilize = KeyBool(n, u"DoStabilize", false);
    ext.StabilizationMode = TIniItem::GetInteger(TIniList::FindKey(n, u"StabilizeStrength"), 10);
    ext.Denoise = KeyBool(n, u"DoDenoise", false);
    ext.DenoiseMode = TIniItem::GetInteger(TIniList::FindKey(n, u"DenoiseStrength"), 0);
    ext.Zoom = TIniItem::GetInteger(TIniList::FindKey(n, u"FFZoom"), 0);
    source = OpenVideoObjectSource(access, n, ext);
    return true;
}

double GetClipShowStart(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks)
{
    return HelperFor(helper, node, tracks)->GetShowStart();
}

double GetClipShowDuration(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks)
{
    return HelperFor(helper, node, tracks)->GetShowDuration();
}

double GetClipRate(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks)
{
    return HelperFor(helper, node, tracks)->GetRate();
}

double GetClipStartTime(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks)
{
    return HelperFor(helper, node, tracks)->GetStartTime();
}

}  // namespace kov
