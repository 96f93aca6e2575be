// GetImageSizeThread - the worker that finds the size or length of the file looked at.
#include "GetImageSizeThread.h"
#include "ImagingSeam.h"
#include "qxImage.h"
#include "qxFileExts.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include <exception>

namespace kov {

// Answers what size or length a file has, reading it on a worker so that the main thread does not
// wait. Request stores the name twice: FRequest, under the monitor, for the worker to take, and
// FWanted for the main thread. Execute takes the name, reads the file by kind and posts the
// answer, which HandleMessage passes on only if its name still equals FWanted.
bool SeamVideoFileInfo(const UnicodeString& fileName, int32_t& width, int32_t& height,
                       int32_t& durationMs)
{
    const auto& info = ImagingSeam().Get().VideoFileInfo;
    return info && info(fileName, width, height, durationMs);
}

bool GetImageFileSize(const UnicodeString& fileName, int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    try {
        TRef<TStream> stream = ReadFile(fileName);
        if (!stream)
            return false;
        // No load callback: the stored size, not the turned one.
        TRef<TBitmapStore> store = LoadBitmapStore(stream.Detach(), fileName, true, {});
        if (!store)
            return false;
        width = store->Params.Width;
        height = store->Params.Height;
        return true;
    } catch (const std::exception&) {
        // A damaged or unreadable file has no size to show.
        return false;
    }
}

namespace {

void ReadImageInfo(TImageInfo& info)
{
    const UnicodeString& name = info.FileName;
    // A missing file keeps its zeros and is still answered.
    if (!FileExists(name))
        return;
    if (IsVideoFile(name)) {
        // Locals keep values from a failed read out of info.
        int32_t w = 0, h = 0, ms = 0;
        if (SeamVideoFileInfo(name, w, h, ms)) {
            info.Width = w;
            info.Height = h;
            info.DurationMs = ms;
        }
    } else if (IsAudioFile(name)) {
        if (const auto& duration = ImagingSeam().Get().AudioFileDuration)
            info.DurationMs = duration(name);
    } else {
        GetImageFileSize(name, info.Width, info.Height);
    }
}

}  // namespace

void TThreadImageInfo::Request(const UnicodeString& fileName)
{
    Enter();
    FWanted = fileName;
    FRequest = fileName;
    Leave();  // wakes the worker
}

void TThreadImageInfo::HandleMessage(int32_t, TRefObject*& item)
{
    auto* info = dynamic_cast<TImageInfo*>(item);
    if (!info || !OnResult || FWanted.empty() || info->FileName != FWanted)
        return;
    // Cleared before the call, so a Request made inside OnResult is not wiped afterwards. After
    // requests A, B, A, a second answer for A finds no wanted name and is dropped.
    FWanted.clear();
    OnResult(this, info->Width, info->Height, info->DurationMs, info->FileName);
}

void TThreadImageInfo::Execute()
{
    for (;;) {
        UnicodeString name;
        Enter();
        while (!Terminated() && FRequest.empty())
            Wait();
        // Taking the name also empties FRequest, so the next round sleeps until a new request.
        name.swap(FRequest);
        Leave();
        if (Terminated())
            return;
        auto info = New<TImageInfo>();
        info->FileName = std::move(name);
        try {
            ReadImageInfo(*info);
        } catch (const std::exception&) {
            // A hook that fails answers nothing but the name.
            info->Width = info->Height = info->DurationMs = 0;
        }
        Box()->Post(0, info.Detach());
    }
}

}  // namespace kov
