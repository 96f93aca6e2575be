// KovExportToImageFrame - the image export's worker.
#include "KovExportToImageFrame.h"
#include "KovDocShowKeys.h"
#include "ExportBackEnd.h"
#include "KovShowModel.h"
#include "Dev3DMath.h"
#include "GLBuffers.h"
#include "KovFrameServer3.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "SlideRenderer.h"
#include "SysBitmap.h"
#include "SysBitmapAlphaUtils.h"
#include "SysJpegWriter.h"
#include "SysPixelFormat.h"
#include "SysPngWriter.h"
#include "qxImage.h"
#include "qxIni.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyTypes.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <thread>
#include <utility>

namespace kov {

namespace {

// (user quality, encoder quality), ascending.
constexpr std::array<std::pair<int32_t, int32_t>, 12> kJpegQualityTable{{
    {0, 23}, {10, 30}, {20, 42}, {30, 55}, {40, 68}, {50, 78},
    {60, 88}, {70, 93}, {80, 96}, {90, 98}, {95, 99}, {100, 100},
}};

// A slide whose pictures are still loading is drawn again after a short pause, without the
// renderer lock, so that the loaders and the main window can use the GPU meanwhile; a slide
// that never draws ends the run instead of hanging it.
constexpr auto kDrawRetryPause = std::chrono::milliseconds(2);
constexpr auto kDrawGiveUp = std::chrono::seconds(60);

// a / b rounded to the nearest integer, halves to even; b > 0.
int64_t DivRoundHalfEven(int64_t a, int64_t b)
{
    int64_t q = a / b, r = a % b;
    if (r < 0) {
        r += b;
        --q;
    }
    if (2 * r > b || (2 * r == b && (q & 1)))
        ++q;
    return q;
}

TIniSection* CopyOfSection(TIniSection* source)
{
    auto* copy = new TIniSection(true);
    copy->Assign(source);
    return copy;
}

// Image files are written whole or not at all as far as the user sees: a failure names the
// file.
[[noreturn]] void RaiseWriteError(const UnicodeString& file, const UnicodeString& why)
{
    throw EFileError(u"Cannot write the image \"" + file + u"\": " + why);
}

}  // namespace

int32_t MapJpegQuality(int32_t userQuality)
{
    KOV_ASSERT(userQuality >= 0 && userQuality <= 100);
    size_t up = 0;
    while (up < kJpegQualityTable.size() && kJpegQualityTable[up].first < userQuality)
        ++up;
    const std::pair<int32_t, int32_t> lower =
        up == 0 ? kJpegQualityTable[0] : kJpegQualityTable[up - 1];
    const std::pair<int32_t, int32_t> upper =
        up < kJpegQualityTable.size() ? kJpegQualityTable[up] : std::pair{100, 100};
    if (upper.first <= lower.first)
        return upper.second;
    return lower.second +
           int32_t(DivRoundHalfEven(int64_t(upper.second - lower.second) *
                                        (userQuality - lower.first),
                                    upper.first - lower.first));
}

// ---- TImgWrapper ----

void TImgWrapper::Dispose()
{
    Free(Image);
    TRefObject::Dispose();
}

// ---- TSlideSaver ----

struct TSlideSaver::TState {
    TKovProject* Project = nullptr;        // borrowed
    TAppPostBox* PostBox = nullptr;        // owned
    TRef<TSlideRenderer> Renderer;         // without effects
    TShowTimes Times;                      // of the project's slides, as the saver writes them
    TRef<TShowModel> EffectsShow;          // over the copy the frame renderer reads
    TRef<TVideoFrameSource> FrameRenderer; // with effects
    TSlideSaverOptions Options;
    int32_t Written = 0;
};

TSlideSaver::TSlideSaver(TKovProject* project, const TPostMethod& handler,
                         const TSlideSaverOptions& options)
    : F(new TState)
{
    KOV_ASSERT(project);
    KOV_ASSERT(options.Width >= 1 && options.Width <= kMaxExportImageSide &&
               options.Height >= 1 && options.Height <= kMaxExportImageSide);
    KOV_ASSERT(options.Format == kImageFormatPng || options.Format == kImageFormatJpeg);
    KOV_ASSERT(options.Quality >= 0 && options.Quality <= 100);
    F->Project = project;
    F->Options = options;
    F->PostBox = AppPostman->CreatePostBox(handler);
    F->Renderer = New<TSlideRenderer>(
        [this](const UnicodeString& name) { return GetSection(name); }, true);
    Start(TThreadMethod(this, &TSlideSaver::Execute));
}

void TSlideSaver::Terminate()
{
    if (F && F->PostBox)
        F->PostBox->Close();
    TActiveMonitor::Terminate();
}

void TSlideSaver::Cancel()
{
    TActiveMonitor::Terminate();
}

void TSlideSaver::Dispose()
{
    if (F) {
        if (F->PostBox) {
            F->PostBox->Close();
            Free(F->PostBox);
        }
        F->Renderer = nullptr;
        F->FrameRenderer = nullptr;
        F->EffectsShow = nullptr;
        delete F;
        F = nullptr;
    }
    TActiveMonitor::Dispose();
}

TIniSection* TSlideSaver::GetSection(const UnicodeString& name)
{
    return F->Project->Document()->ForceSection(name);
}

void TSlideSaver::Execute()
{
    const TSlideSaverOptions& o = F->Options;
    auto end = New<TImageExportEnd>();
    std::unique_ptr<TJpegWriterSettings> jpeg;
    try {
        // The slides are drawn at the editor's times; the document's "Times" is not walked.
        F->Times = SlideTimesOf(F->Project);
        if (o.Effects) {
            // The frame renderer reads a copy of the project, set up as the video export's.
            auto copy = New<TIniFile>();
            copy->Assign(F->Project->Document());
            WriteDoc(copy.Get(), DocKey::SnapshotMode, true);
            F->EffectsShow = ShowModelWithTimes(copy.Get(), F->Times);
            const TSize show = F->EffectsShow->Size;
            const double aspect = double(show.Width) / show.Height;
            const TSize fitted = FitSizeToAspect({o.Width, o.Height}, aspect);
            TFrameSourceParams params;
            params.Show = F->EffectsShow.Get();
            params.ProjectFile = F->Project->FileName;
            params.TargetSize = {o.Width, o.Height};
            params.DrawRect = RectFFromSize(fitted);
            if (ExportBackEnd().CreateFrameSource)
                F->FrameRenderer = ExportBackEnd().CreateFrameSource(params);
            if (!F->FrameRenderer)
                throw TCommonException("The show's frames cannot be drawn here");
        }
        for (int32_t i = o.First; i >= 0 && i <= o.Last; ++i) {
            if (o.BeforeSlide)
                o.BeforeSlide(i);
            TSlide* slide = F->Project->Slides->GetItem(i);
            if (!slide)
                break;
            if (!o.AllSlides && !slide->IsSelected())
                continue;
            if (o.Format == kImageFormatJpeg && !jpeg) {
                jpeg = std::make_unique<TJpegWriterSettings>();
                jpeg->Quality = MapJpegQuality(o.Quality);
                jpeg->Progressive = true;
                jpeg->Grayscale = false;
            }
            SaveSlide(i, jpeg.get());
            ++F->Written;
            if (Terminated())
                break;
        }
        end->Cancelled = Terminated();
    } catch (const TCommonException& e) {
        end->Error = e.Message();
    } catch (const std::exception& e) {
        end->Error = UTF8ToUnicode(e.what());
    }
    end->Written = F->Written;
    F->PostBox->Post(kImageExportEnd, end.Detach());
}

namespace {

// Draws until draw answers true (pictures still loading answer false), each try under the
// renderer lock. Raises when the slide never draws.
template <class TDraw>
void DrawWhenLoaded(int32_t index, TDraw&& draw)
{
    const auto giveUp = std::chrono::steady_clock::now() + kDrawGiveUp;
    for (;;) {
        {
            TRendererLock lock;
            if (draw())
                return;
        }
        if (std::chrono::steady_clock::now() > giveUp)
            throw TCommonException("Slide " + std::to_string(index + 1) + " could not be drawn");
        std::this_thread::sleep_for(kDrawRetryPause);
    }
}

}  // namespace

void TSlideSaver::SaveSlide(int32_t i, const TJpegWriterSettings* jpegSettings)
{
    const TSlideSaverOptions& o = F->Options;
    TKovProject* project = F->Project;
    TIniFile* doc = project->Document();
    const int32_t count = project->Slides->GetCount();
    const int32_t effectIn = project->Slides->GetItem(i)->GetEffectTime();
    const int32_t effectOut = i < count - 1 ? project->Slides->GetItem(i + 1)->GetEffectTime() : 0;
    const UnicodeString name = u"Slide" + IntToStr(i + 1);
    TIniSection* own = doc->ForceSection(name);
    // A transparent slide is drawn on a plain white and then a plain black background.
    std::unique_ptr<TIniSection, void (*)(TIniSection*)> copy(nullptr, [](TIniSection* s) {
        Free(s);
    });
    if (o.Transparent && !o.Effects) {
        copy.reset(CopyOfSection(own));
        WriteDoc(copy.get(), DocKey::BackgroundStyle, 1);
        WriteDoc(copy.get(), DocKey::BackgroundColor, 0xFFFFFF);
    }
    TIniSection* section = copy ? copy.get() : own;
    TRef<TSysBitmap> result = CreateSysBitmap(o.Width, o.Height, R8G8B8);
    if (o.Effects) {
        const double t =
            o.Position >= 1
                ? double(o.Position)
                : double(int64_t(EndOfSlide(F->EffectsShow->Times, i)) + effectIn);
        DrawWhenLoaded(i, [&] { return F->FrameRenderer->Render(t, t, result.Get()); });
    } else {
        TSlideRenderer* r = F->Renderer.Get();
        TIniSection* mainSection = doc->ForceSection(u"Main");
        auto prepareAndDraw = [&](TSysBitmap* target) {
            {
                TRendererLock lock;
                r->Prepare(section, mainSection, F->Times, false, i, effectIn, effectOut,
                           o.Width, o.Height, true);
            }
            DrawWhenLoaded(i, [&] {
                return o.Position >= 1 ? r->DrawAt(target, double(o.Position))
                                       : r->DrawThumbnail(target);
            });
        };
        prepareAndDraw(result.Get());
        if (copy) {
            // Both renders use the same colour handling, or alpha and colour would come from
            // two different pictures.
            WriteDoc(copy.get(), DocKey::BackgroundColor, 0);
            TRef<TSysBitmap> black = CreateSysBitmap(o.Width, o.Height, A8R8G8B8);
            prepareAndDraw(black.Get());
            AlphaFromBlackWhite(black.Get(), result.Get(), 0);
            result = black;
        }
    }
    const UnicodeString file =
        o.PathPrefix + IntToStr(i + 1) + (o.Format == kImageFormatJpeg ? u".jpg" : u".png");
    // The window gets its picture before the file is written, as the counter shows progress.
    {
        auto wrapper = New<TImgWrapper>();
        wrapper->Image =
            CreateImageFromBitmap(result.Get(), true, u"export_slide_" + IntToStr(i)).Detach();
        wrapper->Number = i - o.First + 1;
        F->PostBox->Post(kImageExportProgress, wrapper.Detach());
    }
    TRef<TFileStream> stream;
    try {
        stream = New<TFileStream>(file, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
    } catch (const TCommonException& e) {
        RaiseWriteError(file, e.Message());
    }
    bool encoded = false;
    try {
        encoded = o.Format == kImageFormatJpeg
                      ? SaveBitmapAsJpeg(*stream, *result,
                                         *jpegSettings)
                      : SaveBitmapAsPng(*stream, *result);
        stream->Close();
    } catch (const TCommonException& e) {
        RaiseWriteError(file, e.Message());
    }
    if (!encoded)
        RaiseWriteError(file, u"the picture could not be encoded");
}

}  // namespace kov
