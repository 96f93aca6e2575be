// KovVideoClips - video clips of slide objects played by the scene.
#include "KovVideoClips.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "qxVideoFrameExtractor.h"
#include "qxVideoFrameUtils.h"
#include "DrawManager3D3.h"
#include "ShadowGenerator2.h"
#include "qxKovSlideHost.h"
#include "qxKovFileAccessor2.h"
#include "qxVideoSourceFactory.h"
#include "VideoSpeedHelper.h"
#include "qxIni.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace kov {

namespace {

// The project files of a slide host as the source factory asks for them.
class THostVideoFiles final : public TVideoFileAccess {
public:
    explicit THostVideoFiles(TKovSlideHost& host) : FHost(host) {}

    UnicodeString Locate(const UnicodeString& name) override
    {
        UnicodeString resolved = name;
        if (FHost.Accessor && FHost.Accessor->ResolveFileName(resolved))
            return resolved;
        if (FileExists(name))
            return name;
        // A packed show has no files on disk: the accessor opens its entries by name.
        if (FHost.Accessor && FHost.Accessor->OpenStream(name))
            return name;
        return u"";
    }
    TRef<TStream> OpenProjectFile(const UnicodeString& path) override
    {
        if (FHost.Accessor)
            if (TRef<TStream> s = FHost.Accessor->OpenStream(path))
                return s;
        return FileExists(path) ? TRef<TStream>(OpenFileStreamRead(path)) : nullptr;
    }

private:
    TKovSlideHost& FHost;
};

UnicodeString NodeText(TIniList* node, const char16_t* key)
{
    return TIniList::ReadString(node, key, u"");
}

// Everything of a block that makes another source: the file and the settings the factory
// opens it with. Equal keys keep the decoding clip.
UnicodeString ClipOpenKey(TIniList* node, TIniList* tracks)
{
    TIniList* n = ResolveClipNode(node, tracks);
    UnicodeString key = GetSourceKey(node, tracks);
    for (const char16_t* k :
         {DocKey::UseSpeeds.Name, DocKey::Speeds.Name, DocKey::ClipReverse.Name,
          DocKey::DoStabilize.Name, DocKey::StabilizeStrength.Name, DocKey::DoDenoise.Name,
          DocKey::DenoiseStrength.Name, DocKey::DecoderZoom.Name, DocKey::LoadFromDisk.Name})
        key += u"|" + NodeText(n, k);
    // Reverse play is the object's own choice even for a linked clip.
    return key + u"|" + NodeText(node, DocKey::ClipReverse.Name);
}

// The frame worker of one clip as the video object sees it.
class TSlideClipExtractor final : public TVideoFrameExtractorIntf {
public:
    TSlideClipExtractor(TVideoFrameFactory* factory, TRef<TFrameSource> source, double start,
                        const UnicodeString& openKey)
        : OpenKey(openKey)
    {
        Factory = TRef<TVideoFrameFactory>::Share(factory);
        FInfo = StreamInfoOf(source.Get());
        FExtractor = TVideoFrameExtractor::CreateExtractor(factory, std::move(source), start);
    }
    void Dispose() override
    {
        // The factory frees the extractor once its worker has left; the factory itself stays
        // while faces of its extractors live.
        if (FExtractor)
            std::exchange(FExtractor, nullptr)->Stop();
        Factory.Reset();
        TVideoFrameExtractorIntf::Dispose();
    }

    TVideoClipStreamInfo StreamInfo() override { return FInfo; }
    void SetTime(double clipMs) override { FExtractor->SetTime(clipMs); }
    // The frame that covers the time: the ready frames are trimmed to it, and IsReady holds
    // only for a frame whose span contains it.
    void SetTimeExact(double clipMs) override { FExtractor->SetTime(clipMs); }
    void WaitForFrame(TDrawer* drawer, int32_t limitMs) override
    {
        if (drawer)
            drawer->WaitOutsideFrame([this, limitMs] { FExtractor->WaitReady(limitMs); });
        else
            FExtractor->WaitReady(limitMs);
    }
    bool IsReady() override { return FExtractor->IsReady(); }
    int32_t CurrentFrameId() override
    {
        // Frames decoded since the last question join the ready ones first.
        FExtractor->Update(FExtractor->Time());
        const TVideoFrame* f = FExtractor->GetFrame(0);
        return f ? std::max(f->Info.Index, 1) : 0;
    }
    double BlendFactor() override { return FExtractor->Blend(); }
    void DrawFrames(TDrawer& drawer, const TVideoDrawRequest& q) override;

    void SetInterpolate(bool on) { FExtractor->SetInterpolate(on); }
    TVideoFrameExtractor* Extractor() const { return FExtractor; }

    UnicodeString OpenKey;
    TRef<TVideoFrameFactory> Factory;

private:
    static TVideoClipStreamInfo StreamInfoOf(TVideoSource* s)
    {
        TVideoClipStreamInfo i;
        const TVideoParams& p = s->Params;
        i.Width = p.Width;
        i.Height = p.Height;
        i.FrameRate = std::isfinite(p.FPS) ? p.FPS : 0;
        i.Rotation = p.Rotation;
        i.Interlaced = p.Interlaced;
        i.TopFieldFirst = p.TopFieldFirst;
        i.AspectKind = p.AspectKind;
        i.WideGamut = p.WideGamut;
        return i;
    }

    TVideoClipStreamInfo FInfo;
    TVideoFrameExtractor* FExtractor = nullptr;  // borrowed from the factory until Stop
};

// Three comma-separated numbers ("." decimals, any locale); false unless there are exactly
// three finite ones.
bool ParseKeyTriple(const UnicodeString& text, float out[3])
{
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        ascii += char(c);
    }
    int32_t n = 0;
    const char* p = ascii.data();
    const char* end = p + ascii.size();
    for (;;) {
        while (p < end && *p == ' ')
            ++p;
        double v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || !std::isfinite(v) || n == 3)
            return false;
        out[n++] = float(v);
        p = next;
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            return n == 3;
        if (*p++ != ',')
            return false;
    }
}

void TSlideClipExtractor::DrawFrames(TDrawer& drawer, const TVideoDrawRequest& q)
{
    auto* d = dynamic_cast<T3DDrawer*>(&drawer);
    if (!d)
        return;
    FExtractor->Update(FExtractor->Time());
    auto* first = dynamic_cast<TVideoFrame3D*>(FExtractor->GetFrame(0));
    if (!first)
        return;
    TVideoFrame3D* next = nullptr;
    const float blend = FExtractor->Blend();
    if (FExtractor->Interpolate() && FExtractor->ReadyCount() > 1 && blend > 0) {
        next = dynamic_cast<TVideoFrame3D*>(FExtractor->GetFrame(1));
        if (!next)
            return;
    }
    if (!(q.SourceRect.Right > q.SourceRect.Left) || !(q.SourceRect.Bottom > q.SourceRect.Top))
        return;
    TVideoDrawParams p;
    p.Opacity = q.Opacity;
    p.EdgeAntialias = q.Antialiased ? 1 : 0;
    p.Deinterlace = uint8_t(std::clamp(q.FieldMode, 0, 2));
    p.SourceRect = q.SourceRect;
    float key[3] = {0, 0, 0};
    if (q.ChromaEnable && ParseKeyTriple(q.Chromakey, key)) {
        p.ChromaKey = 1;
        if (q.ChromakeyOld) {
            // The older form holds the key as studio-range Y'CbCr in plane units.
            const std::array<float, 3> rgb = YUVToRGB(key);
            std::copy(rgb.begin(), rgb.end(), key);
        }
        std::copy(key, key + 3, p.KeyColor);
        p.KeyTolerance = std::isfinite(q.ChromaDelta) ? std::max(q.ChromaDelta, 0.0f) : 0.0f;
    }
    p.GradeBlend = q.Grade.Blend;
    p.GradeLutA = q.Grade.LutA;
    p.GradeLutB = q.Grade.LutB;
    p.GradeMode = q.Grade.Mode;
    p.ColorMatrix = FInfo.WideGamut == 1 ? 1 : 0;
    p.FrameBlend = blend;
    first->Draw(*d, next, q.Origin, q.Anchor, q.AxisX, q.AxisY, p);
}

// The start of the slide a linked clip begins on: the end time of its "StartSlideIdx" in the
// show's times (0 for the first slide or none).
double ClipSlideStartOf(TKovSlideHost& host, TIniList* clipBlock)
{
    const int32_t n = ReadDoc(clipBlock, DocKey::StartSlideIdx);
    if (n <= 0 || !host.GetSlideEnd)
        return 0;
    return host.GetSlideEnd(n);
}

}  // namespace

bool OpenSlideVideoClip(TKovSlideHost& host, TIniObject* node, TVideoClipOpen& clip)
{
    TIniList* tracks = host.GetSection ? host.GetSection(u"Tracks") : nullptr;
    TIniList* clipBlock = FindVideoClip(tracks, ReadClipGuid(node));
    TRef<TSpeedHelper> helper;
    clip.Timing.ClipShowStart = GetClipShowStart(helper, node, tracks);
    clip.Timing.ClipShowDuration = GetClipShowDuration(helper, node, tracks);
    clip.Timing.ClipRate = GetClipRate(helper, node, tracks);
    clip.Timing.ClipStartTime = GetClipStartTime(helper, node, tracks);
    clip.FileName = MakeClipCaption(node, tracks, true);
    clip.Linked = clipBlock != nullptr;
    clip.ClipSlideStart = clipBlock ? ClipSlideStartOf(host, clipBlock) : 0;
    TRefObject* any = host.GetFrameFactory ? host.GetFrameFactory() : nullptr;
    auto* factory = dynamic_cast<TVideoFrameFactory*>(any);
    if (!factory) {
        clip.Extractor = nullptr;
        return false;
    }
    const UnicodeString key = ClipOpenKey(node, tracks);
    clip.SourceKey = GetSourceKey(node, tracks);
    auto* current = dynamic_cast<TSlideClipExtractor*>(clip.Extractor.Get());
    if (current && current->OpenKey == key && current->Factory.Get() == factory) {
        current->SetInterpolate(ReadDoc(node, DocKey::InterpFrames));
        return true;
    }
    clip.Extractor = nullptr;
    THostVideoFiles files(host);
    TRef<TFrameSource> source;
    UnicodeString why = u"no video decoder takes it";
    try {
        UpdateVideoSource(source, &files, node, tracks, false, true);
    } catch (const TCommonException& e) {
        source = nullptr;  // a clip that cannot be opened shows its placeholder
        why = e.Message();
    }
    if (source && (source->Params.Width <= 0 || source->Params.Height <= 0)) {
        source = nullptr;
        why = u"it gives no picture size";
    }
    if (!source) {
        // A file that is there but plays as no video is said so, unlike one that is missing.
        clip.LoadFailed = !clip.FileName.empty() && !files.Locate(clip.FileName).empty();
        if (clip.LoadFailed)
            ReportUndecodableFile(u"video", clip.FileName, why, u"it is drawn as missing");
        return true;
    }
    auto face = New<TSlideClipExtractor>(factory, std::move(source), clip.Timing.ClipShowStart,
                                         key);
    if (!face->Extractor())
        return true;
    face->SetInterpolate(ReadDoc(node, DocKey::InterpFrames));
    clip.Extractor = face;
    return true;
}

TRef<TImage> MissingSlideVideoImage(const UnicodeString& fileName, bool loadFailed)
{
    return MakeMissingFileImage(fileName, loadFailed, true);
}

}  // namespace kov
