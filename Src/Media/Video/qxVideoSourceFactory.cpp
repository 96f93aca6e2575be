// qxVideoSourceFactory - video objects' sources and timing.
#include "qxVideoSourceFactory.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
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
            TIniItem::ValueEquals(TIniList::FindKey(o, DocKey::ClipCaption.Name), caption, false))
            return true;
    }
    return false;
}

// Resolves the link on every call, so a relinked object is followed at once. Repeating this is
// cheap because Update parses the curve again only when its text or flag changed. The returned
// pointer is kept alive by helper.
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
    // An empty GUID means not linked. Without this test it could match a clip block whose own GUID
    // is empty.
    if (!tracks || clipGuid.empty())
        return nullptr;
    const int32_t n = TObjectList::GetCount(tracks->ObjectList());
    for (int32_t i = 0; i < n; ++i) {
        TIniObject* o = TObjectList::GetObject(tracks->ObjectList(), i);
        if (IsClipBlock(o) &&
            TIniItem::ValueEquals(TIniList::FindKey(o, DocKey::ClipGuid.Name), clipGuid, false))
            return o;
    }
    return nullptr;
}

// A link to a clip that no longer exists falls back to the object's own keys, so the object still
// works with its own settings.
TIniList* ResolveClipNode(TIniList* node, TIniList* tracks)
{
    TIniList* clip = FindVideoClip(tracks, ReadClipGuid(node));
    return clip ? clip : node;
}

UnicodeString MakeClipCaption(TIniList* node, TIniList* tracks, bool keepPath)
{
    const UnicodeString file = ReadFileName(ResolveClipNode(node, tracks));
    if (keepPath)
        return file;
    // Stored names may use either separator.
    UnicodeString bare = file;
    const size_t slash = bare.find_last_of(u"/\\");
    if (slash != UnicodeString::npos)
        bare.erase(0, slash + 1);
    // Only the last extension goes, so "a/b.c.mp4" becomes "b.c". A name that starts with its only
    // dot, such as ".mov", is kept whole.
    const size_t dot = bare.find_last_of(u'.');
    if (dot != UnicodeString::npos && dot > 0)
        bare.erase(dot);
    UnicodeString candidate = bare;
    // The suffix is added to the bare name each time, giving "clip", "clip (2)", "clip (3)" rather
    // than stacked suffixes. The loop ends because the block list is finite.
    for (int32_t k = 2; CaptionTaken(tracks, candidate); ++k)
        candidate = bare + u" (" + IntToStr(k) + u")";
    return candidate;
}

UnicodeString GetSourceKey(TIniList* node, TIniList* tracks)
{
    UnicodeString s = ReadFileName(ResolveClipNode(node, tracks));
    // Reverses single UTF-16 units, which also swaps surrogate pairs, so the result is fit for
    // comparing but not for display or opening.
    return UnicodeString(s.rbegin(), s.rend());
}

// Reads node as given and does not follow a clip link, so callers pass the resolved node, as
// UpdateVideoSource does.
TRef<TFrameSource> OpenVideoObjectSource(TVideoFileAccess* access, TIniList* node,
                                         const TVideoExtParams& ext)
{
    const UnicodeString name = ReadFileName(node);
    if (name.empty())
        return nullptr;
    const UnicodeString path = access ? access->Locate(name) : name;
    if (path.empty())
        return nullptr;
    TRef<TStream> stream;
    // Only the opening is covered here; an exception thrown by OpenVideoSource below reaches the
    // caller.
    try {
        if (ReadDoc(node, DocKey::LoadFromDisk) || !access)
            stream = OpenFileStreamRead(path);
        else
            stream = access->OpenProjectFile(path);
    } catch (const std::exception&) {
        return nullptr;  // a file that cannot be opened plays as missing
    }
    if (!stream)
        return nullptr;
    // Detach hands the stream over to the opened source, so it must not be used through this
    // variable afterwards.
    TRef<TVideoSource> any = OpenVideoSource(stream.Detach(), true, path, ext);
    // Share takes a reference of its own, which keeps the object alive once any goes out of scope.
    TRef<TFrameSource> source = TRef<TFrameSource>::Share(dynamic_cast<TFrameSource*>(any.Get()));
    if (!source)
        return nullptr;
    // Speeds win over reverse play; the two are never stacked.
    if (ReadDoc(node, DocKey::UseSpeeds)) {
        TRef<TSpeedVideoSource> speed = New<TSpeedVideoSource>(source.Get());
        speed->SetSpeeds(node);
        return speed;
    }
    if (ReadDoc(node, DocKey::ClipReverse))
        return New<TReverseSource>(source.Get());
    return source;
}

bool UpdateVideoSource(TRef<TFrameSource>& source, TVideoFileAccess* access, TIniList* node,
                       TIniList* tracks, bool useHardware, bool allowThreads)
{
    TIniList* n = ResolveClipNode(node, tracks);
    // The wrapper's type tells which "UseSpeeds" state the source was built for, so no separate
    // flag is stored.
    auto* speed = dynamic_cast<TSpeedVideoSource*>(source.Get());
    // Only a flipped "UseSpeeds" forces a rebuild. A changed file, reverse or denoise setting is
    // not noticed here; the caller has to clear source for it to take effect.
    if (source && ReadDoc(n, DocKey::UseSpeeds) == (speed != nullptr)) {
        if (speed)
            speed->SetSpeeds(n);
        return false;
    }
    // The old source is released before the new one is opened, so this reference does not keep
    // both open at once.
    source = nullptr;
    TVideoExtParams ext;
    ext.UseHardware = useHardware;
    ext.AllowThreads = allowThreads;
    ext.Stabilize = ReadDoc(n, DocKey::DoStabilize);
    ext.StabilizationMode = ReadDoc(n, DocKey::StabilizeStrength);
    ext.Denoise = ReadDoc(n, DocKey::DoDenoise);
    ext.DenoiseMode = ReadDoc(n, DocKey::DenoiseStrength);
    ext.Zoom = ReadDoc(n, DocKey::DecoderZoom);
    source = OpenVideoObjectSource(access, n, ext);
    // True also when opening failed and source is null; the next call then tries again.
    return true;
}

// The four timing getters can share one helper, and each refreshes it first, so an edited key
// shows in the next result.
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

// The start on the show's axis is returned as stored; neither the curve nor the rate applies to
// it.
double GetClipStartTime(TRef<TSpeedHelper>& helper, TIniList* node, TIniList* tracks)
{
    return HelperFor(helper, node, tracks)->GetStartTime();
}

}  // namespace kov
