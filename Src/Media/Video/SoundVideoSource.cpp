// SoundVideoSource - a sound file's picture as a video, and the image-size worker's videos.
#include "SoundVideoSource.h"
#include "GetImageSizeThread.h"
#include "MediaBackEnd.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "SysVideoPreviewLoader.h"
#include "qxAudioSource.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxFileExts.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include <cmath>
#include <exception>
#include <string_view>

namespace kov {

namespace {

// Makes a sound file behave as a video clip of one still picture, and measures video files for
// display. InitSoundVideoSourceModule saves the current open and accept hooks and puts this pair
// before them; names with a listed extension are handled here, the others go on to the saved
// hooks. A TSoundVideoSource fixes its size, rate and length when built, but loads the picture
// anew from FileName at each read. VideoFileInfo stands apart and goes through GetVideoFileParams.
constexpr std::u16string_view kSoundVideoExts = u"mp3 wma ogg wav m4a flac";
TVideoOpenFunc gSoundSavedOpen = nullptr;
TVideoAcceptFunc gSoundSavedAccept = nullptr;

// Copies source into target at the target's size (top-left part), converting the format;
// false for a target nobody can write into.
bool CopyPictureInto(TBitmap* target, const TBitmap* source)
{
    const TRect all{0, 0, target->Width(), target->Height()};
    if (auto* sys = dynamic_cast<TSysBitmap*>(target)) {
        // Cleared first so that the area a smaller source does not cover holds zeros and not old
        // pixels.
        sys->FillRect(all, 0);
        sys->CopyRect(all, source, TPoint{0, 0}, 0);
        return true;
    }
    if (auto* direct = dynamic_cast<TDirectBitmap*>(target)) {
        direct->FillRect(all, 0);
        direct->CopyRect(all, source, TPoint{0, 0}, 0);
        return true;
    }
    return false;
}

// The picture the image loader makes for the sound file, as A8R8G8B8 at 256 x 256.
TRef<TBitmap> SoundPicture(const UnicodeString& fileName)
{
    // Exceptions while loading or converting end here as null, which both readers report as false.
    try {
        TRef<TImage> image = LoadImageFromFile(fileName);
        TBitmap* b = image ? image->GetBitmap() : nullptr;
        if (!b)
            return nullptr;
        TRef<TDirectBitmap> out =
            New<TDirectBitmap>(kSoundPictureSide, kSoundPictureSide, A8R8G8B8);
        out->CopyRect(TRect{0, 0, kSoundPictureSide, kSoundPictureSide}, b, TPoint{0, 0}, 0);
        return out;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

TSoundVideoSource::TSoundVideoSource(TStream* stream, bool ownsStream,
                                     const UnicodeString& fileName)
    : FileName(fileName), FStream(stream), FOwnsStream(ownsStream)
{
    Params.Width = kSoundPictureSide;
    Params.Height = kSoundPictureSide;
    Params.FPS = kSoundPictureFps;
    Params.FpsNum = 60;
    Params.FpsDen = 1;
    Params.HasAlpha = true;
    double ms = 0;
    // A length of 2500 ms gives 2500 * 0.001 * 60 = 150 frames. When the length cannot be read or
    // is zero, kSoundUnknownFrames stands in.
    Params.FrameCount = GetAudioFileDuration(fileName, ms) && ms > 0 && ms < 1e12
                            ? int32_t(std::nearbyint(ms * 0.001 * kSoundPictureFps))
                            : kSoundUnknownFrames;
    Params.CodecName = ExtractFileExt(fileName);
}

void TSoundVideoSource::Dispose()
{
    // A stream that is not owned is only forgotten. Clearing the pointer keeps a repeated call
    // from freeing it twice.
    if (FOwnsStream && FStream)
        Free(FStream);
    FStream = nullptr;
    TFrameSource::Dispose();
}

bool TSoundVideoSource::ReadYUV(TYUVImage* image)
{
    if (!image)
        return false;
    // Loaded before the plane is locked, so a missing picture needs no unlock.
    TRef<TBitmap> picture = SoundPicture(FileName);
    if (!picture)
        return false;
    TBitmap* plane = image->LockPlane(4);
    if (!plane)
        return false;
    // The result is held back so that the plane is unlocked whether or not the copy worked;
    // Changed follows only a successful copy.
    const bool ok = CopyPictureInto(plane, picture.Get());
    image->UnlockPlane(4, plane);
    if (ok)
        image->Changed();
    return ok;
}

bool TSoundVideoSource::ReadBitmap(TBitmap* bitmap)
{
    TRef<TBitmap> picture = bitmap ? SoundPicture(FileName) : nullptr;
    return picture && CopyPictureInto(bitmap, picture.Get());
}

TVideoSource* SoundOpenVideo(TStream* stream, bool ownsStream, const UnicodeString& name,
                             const TVideoExtParams& ext)
{
    if (!stream)
        return nullptr;
    // The ownership flag travels on with the stream, unchanged, to the hook that was there before.
    if (IndexOfFileExt(name, kSoundVideoExts) < 0)
        return gSoundSavedOpen ? gSoundSavedOpen(stream, ownsStream, name, ext) : nullptr;
    // Detach hands the reference to the caller, who must release it.
    return New<TSoundVideoSource>(stream, ownsStream, name).Detach();
}

bool SoundAcceptVideo(const UnicodeString& name)
{
    if (IndexOfFileExt(name, kSoundVideoExts) >= 0)
        return true;
    // With no earlier hook every name is accepted, although SoundOpenVideo then returns null for
    // names it does not know.
    return gSoundSavedAccept ? gSoundSavedAccept(name) : true;
}

bool VideoFileInfo(const UnicodeString& fileName, int32_t& width, int32_t& height,
                   int32_t& durationMs)
{
    width = height = durationMs = 0;
    try {
        TVideoParams p;
        GetVideoFileParams(p, fileName);
        if (p.Width <= 0 || p.Height <= 0)
            return false;
        const TSize shown = DisplaySize(p, true);
        width = shown.Width;
        height = shown.Height;
        const int64_t ms = GetVideoDurationMs(p);
        // Clamped before narrowing: 3000000000 ms becomes 2147483647 and does not wrap to a
        // negative length.
        durationMs = int32_t(std::clamp<int64_t>(ms, 0, INT32_MAX));
        return true;
    } catch (const std::exception&) {
        return false;  // a damaged file has no size to show
    }
}

void InitSoundVideoSourceModule()
{
    // Must run once before the matching finish. A second run would save this module's own
    // functions, and a name with another extension would then call itself without end.
    gSoundSavedOpen = MediaBackEnd().VideoOpen;
    gSoundSavedAccept = MediaBackEnd().VideoAccept;
    MediaBackEnd().VideoOpen = &SoundOpenVideo;
    MediaBackEnd().VideoAccept = &SoundAcceptVideo;
}

void FinishSoundVideoSourceModule()
{
    // Restores the hooks only while this module's open hook is still the installed one; if another
    // has been put over it, both stay, as that one may still call into here.
    if (MediaBackEnd().VideoOpen == &SoundOpenVideo) {
        MediaBackEnd().VideoOpen = gSoundSavedOpen;
        MediaBackEnd().VideoAccept = gSoundSavedAccept;
    }
}

}  // namespace kov
