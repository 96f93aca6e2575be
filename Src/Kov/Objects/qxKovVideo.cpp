// qxKovVideo - the video and audio objects of the tree.
#include "qxKovVideo.h"
#include "KovDocClipKeys.h"
#include "KovDocFrameKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocMediaKeys.h"
#include "ObjectsSeam.h"
#include "qxColorProfile.h"
#include "qxIni.h"
#include "qxKovImage.h"
#include "qxKovSlide.h"
#include "qxMusicIcons.h"
#include "qxParamText.h"
#include <cmath>
#include <vector>

namespace kov {

namespace {

constexpr int32_t kNoIndex = DocKey::kNoImageIndex;

bool VideoReadBool(TKovObjectProps* props, const UnicodeString& key, bool def)
{
    return TIniItem::GetBool(props->FindValue(key), def);
}

// The last part of a path, either separator.
UnicodeString LastPart(const UnicodeString& path)
{
    // Both separators count, whichever comes last: "a/b\c.mp4" gives "c.mp4". A path that ends in
    // a separator gives an empty name.
    const size_t p = path.find_last_of(u"/\\");
    return p == UnicodeString::npos ? path : path.substr(p + 1);
}

}  // namespace

// The slide index is part of the key, so objects share an extractor within one slide, while the
// same clip on another slide gets its own. Slide 3 gives "3:" followed by the guid.
UnicodeString MakeExtractorKey(const UnicodeString& guid, int32_t slideIndex)
{
    return IntToStr(slideIndex) + u":" + guid;
}

// Cuts at the first colon. The index in front holds none, so the guid comes back whole, whatever
// it contains. A key without a colon is returned unchanged.
UnicodeString KeyToGuid(const UnicodeString& key)
{
    const size_t p = key.find(u':');
    return p == UnicodeString::npos ? key : key.substr(p + 1);
}

// ---- The shared extractor ----

TExtractorWrapper::TExtractorWrapper(TKovSlideHost* host, const UnicodeString& key) : Host(host)
{
    // The guid is taken back out of the key because AttachWrapper and RefreshSharingVideos compare
    // clips by guid alone.
    Name = key;
    ClipGUID = KeyToGuid(key);
}

void TExtractorWrapper::Dispose()
{
    // The host's list held the last reference, or the host is gone: nothing to leave.
    Extractor.Reset();
    // Host is a plain pointer that owns nothing. ReleaseWrapper tests it before using it, so it
    // must not outlive this call.
    Host = nullptr;
    TAbstractExtractorWrapper::Dispose();
}

// Asks the factory for the clip of node and returns true when the wrapper starts over with the
// answer. A first call does so even if there is no extractor, so State gets its value.
bool TExtractorWrapper::Open(TIniObject* node)
{
    KOV_ASSERT(node);
    ClipNode = node;
    TVideoClipOpen clip;
    // The present extractor and its source key go in with the request, so the factory can hand the
    // same extractor back. The pointer comparison below depends on that.
    clip.Extractor = Extractor;
    clip.SourceKey = SourceKey;
    const auto& openClip = ObjectsSeam().Get().OpenVideoClip;
    const bool hasFactory = Host && openClip && openClip(*Host, node, clip);
    // These facts are taken over even when the extractor stays, so a new time window or link takes
    // effect without decoding the clip again.
    Timing = clip.Timing;
    FileName = clip.FileName;
    ClipSlideStart = clip.ClipSlideStart;
    Linked = clip.Linked;
    TRef<TVideoFrameExtractorIntf> next = hasFactory ? clip.Extractor : nullptr;
    // The same clip keeps its decoded frames; a changed one starts over.
    if (Opened && next.Get() == Extractor.Get())
        return false;
    Opened = true;
    SourceKey = clip.SourceKey;
    // Makes the next Start position the new extractor, which has not been given a time yet.
    Started = false;
    Extractor = std::move(next);
    // 0 means there is a clip, 3 that loading it failed, 2 that there is none for another reason.
    // LoadFromNode shows a placeholder for anything but 0.
    State = Extractor ? 0 : clip.LoadFailed ? 3 : 2;
    return true;
}

// A missing extractor counts as ready, so nobody waits for a clip that will not come.
bool TExtractorWrapper::IsReady() { return !Extractor || Extractor->IsReady(); }

void TExtractorWrapper::Seek(double clipMs, bool exact)
{
    if (!Extractor)
        return;
    if (exact)
        Extractor->SetTimeExact(clipMs);
    else
        Extractor->SetTime(clipMs);
}

// The first call positions the clip. Later ones do nothing unless wait is set, and then they seek
// again and block until the frame is there.
void TExtractorWrapper::Start(double clipMs, bool wait, TDrawer* drawer)
{
    if (Extractor && (!Started || wait)) {
        Extractor->SetTime(clipMs);
        if (wait)
            Extractor->WaitForFrame(drawer);
    }
    Started = true;
}

// ---- The video object ----

void TKovVideo::ReleaseWrapper()
{
    // The last object of a clip takes its extractor off the host, so its worker stops with
    // the object rather than with the host.
    if (Wrapper && Wrapper->Host && Wrapper->RefCount() == 2)
        Wrapper->Host->RemoveExtractor(Wrapper.Get());
    // A count of 2 stands for this object and the host's list. Our reference keeps the wrapper
    // alive while the host removes it, so it may be dropped only afterwards.
    Wrapper.Reset();
}

void TKovVideo::Dispose()
{
    ReleaseWrapper();
    Placeholder.Reset();
    ColorLut.Reset();
    TKovObject::Dispose();
}

void TKovVideo::InitDefaults(bool creating)
{
    Antialiased = true;
    LoadedBorder = qxKovObjects4::TBorderParams{};
    PixelAspect = 1.0;
    PictureOffset = {0, 0};
    DeinterlaceType = 0;
    ChromaDelta = 0;
    ImageIndex = kNoIndex;
}

double TKovVideo::SlideStart()
{
    TKovSlide* slide = GetSlide();
    return slide ? slide->Start : 0;
}

double TKovVideo::ClipTimeAt(double t)
{
    // A linked clip that began on an earlier slide runs on from there.
    double d = 0;
    // With a clip that began at 2000 ms and this slide starting at 5000, d is 3000, so the clip
    // continues three seconds in.
    if (Wrapper && Wrapper->Linked && std::isfinite(Wrapper->ClipSlideStart))
        d = SlideStart() - Wrapper->ClipSlideStart;
    // The object's own start is passed on so that the clip time can take it into account; a value
    // that is not finite counts as 0. The kov:: below is needed because this method hides the free
    // function of the same name.
    const double objectStart = Props ? Props->GetDeltaTime(0) : 0;
    return kov::ClipTimeAt(Timing, t, d, std::isfinite(objectStart) ? objectStart : 0);
}

// The sum of the stream's own rotation and the user's is not reduced to one turn: 270 and 180 give
// 450. Users of it must take remainders themselves.
int32_t TKovVideo::TotalRotation()
{
    const int32_t stream =
        Wrapper && Wrapper->Extractor ? Wrapper->Extractor->StreamInfo().Rotation : 0;
    return stream + VideoRotateAngle;
}

// The size is in stored pixels, before the pixel aspect stretches the width, and 0 by 0 without an
// extractor.
TSize TKovVideo::GetContentSize()
{
    if (!Wrapper || !Wrapper->Extractor)
        return {0, 0};
    const TVideoClipStreamInfo info = Wrapper->Extractor->StreamInfo();
    return {info.Width, info.Height};
}

bool TKovVideo::IsReadyAt(double) { return !Wrapper || Wrapper->IsReady(); }

bool TKovVideo::CanShowClip()
{
    return Wrapper && Wrapper->Extractor && Timing.ClipShowDuration > 0 && Visible &&
           IsFaceVisible() && !Hidden && GetOpacity() != 0;
}

bool TKovVideo::IsChanged()
{
    if (TKovObject::IsChanged())
        return true;
    if (CanShowClip()) {
        // Built for an export, the clip is positioned only when drawn: a new time of the clip is
        // a change before its frame is decoded.
        TKovSlideHost* host = GetSlideHost();
        if (host && host->ExactFrames) {
            // The time is rounded to a frame just as DrawContent does it. Both must use the same
            // calculation, or an unchanged frame would look new.
            const double c = ExactClipTime(ClipTimeAt(Props ? Props->LastTime : 0),
                                           Wrapper->Extractor->StreamInfo().FrameRate);
            // Before the first exact draw there is no drawn time to compare with, so the clip
            // counts as changed.
            if (!ExactStarted || c != DrawnExactTime)
                return true;
        }
        return Wrapper->Extractor->CurrentFrameId() != DrawnFrameId;
    }
    // The clip cannot be shown now. If a frame of it was drawn before, the screen may still hold
    // it, so that is a change.
    return DrawnFrameId != 0;
}

void TKovVideo::AttachWrapper(bool reuse)
{
    // An object whose node names no clip uses its own guid, which gives it an extractor of its
    // own.
    const UnicodeString guid = ClipGUID.empty() ? GetGUIDText() : ClipGUID;
    // On reuse with the same guid the wrapper stays, and with it the decoded frames and the
    // position.
    if (reuse && Wrapper && Wrapper->ClipGUID == guid)
        return;
    TKovSlide* slide = GetSlide();
    TKovSlideHost* host = GetSlideHost();
    const UnicodeString key = MakeExtractorKey(guid, slide ? slide->Index : 0);
    TRef<TExtractorWrapper> w;
    if (host)
        w = TRef<TExtractorWrapper>::Share(
            dynamic_cast<TExtractorWrapper*>(host->FindExtractor(key).Get()));
    // w must be looked up before this call. If it is the wrapper already held, its extra reference
    // raises the count above 2 and keeps ReleaseWrapper from taking the shared extractor off the
    // host.
    ReleaseWrapper();
    if (!w) {
        // Registered with the host so that the next object with this key finds it. Without a host
        // the wrapper belongs to this object alone.
        w = New<TExtractorWrapper>(host, key);
        if (host)
            host->AddExtractor(w.Get());
    }
    Wrapper = w;
}

// Works out the visible part of the stored picture, the size of the frame with its border, and
// where the picture starts inside it. It needs an open extractor, which both callers check first.
// It also refreshes PixelAspect.
void TKovVideo::VideoGeometry(const qxKovObjects4::TBorderParams& border, TRectF& source,
                              TSizeF& frame,
                              TPointF& offset)
{
    const TVideoClipStreamInfo info = Wrapper->Extractor->StreamInfo();
    const TSize size = GetContentSize();
    PixelAspect = VideoPixelAspect(info.AspectKind, size.Width, size.Height);
    float t = 0;
    qxKovObjects4::TBorderParams b = border;
    source = GetBorderSourceRect(b, {float(size.Width * PixelAspect), float(size.Height)}, t);
    // The border rectangle is in stretched pixels; the source is in stored ones.
    source.Left = float(source.Left / PixelAspect);
    source.Right = float(source.Right / PixelAspect);
    // The border t counts on both sides, and the picture counts at its stretched width: 720 stored
    // pixels at a pixel aspect of 1.5 with a border of 10 make 1100.
    frame = {float(t * 2 + (source.Right - source.Left) * PixelAspect),
             float(t * 2 + (source.Bottom - source.Top))};
    offset = {t, t};
    const int32_t r = TotalRotation();
    // Adding 180 before the second remainder handles negative angles, so -90 and 270 are found to
    // be quarter turns as well as 90.
    if (AutoRotate && ((r % 180) + 180) % 180 == 90 && frame.Width > 0) {
        const float k = frame.Width / frame.Height;
        // The height stays and the width takes the turned proportions: 1600 by 800 becomes 400 by
        // 800.
        frame = {frame.Height * frame.Height / frame.Width, frame.Height};
        offset = {t * k, t * k};
    }
}

void TKovVideo::UpdateVideoGeometry()
{
    if (!Wrapper || !Wrapper->Extractor)
        return;
    qxKovObjects4::TBorderParams b = LoadedBorder;
    // The size of the object is measured with neutral zoom and pan. Otherwise the keyframes would
    // change its native size, and not just the part of the picture shown.
    b.Zoom = 100;
    b.Pan = {0, 0};
    TSizeF frame;
    TPointF offset;
    VideoGeometry(b, SourceRect, frame, offset);
    FrameSize = frame;
    PictureOffset = offset;
    // The native size is set here and not in PlaceContent. DrawContent uses the ratio of the two
    // sizes to stretch a zoomed part over the same area.
    SetNativeSize(frame);
}

void TKovVideo::PlaceContent()
{
    // The frame's zoom and pan show part of the picture in the same place: the source
    // rectangle narrows, the shown size stays.
    if (!Wrapper || !Wrapper->Extractor)
        return;
    // This is 10000 / S: a scale of 200 gives a zoom of 50. A scale of 0 gives infinity, which the
    // next lines replace by the neutral 100.
    const double zoom = 100.0 / (Param(kpFrameS) * 0.01);
    Border = LoadedBorder;
    Border.Zoom = std::isfinite(zoom) && std::fabs(zoom) < 1e30 ? float(zoom) : 100.0f;
    Border.Pan = {GetFrameX(), GetFrameY()};
    if (!std::isfinite(Border.Pan.X) || !std::isfinite(Border.Pan.Y))
        Border.Pan = {0, 0};
    const bool framed = Border.Zoom != 100 || Border.Pan.X != 0 || Border.Pan.Y != 0;
    Border.EnableAspect = LoadedBorder.EnableAspect || framed;
    // Framed remembers the previous pass. When zoom and pan return to neutral, the work is done
    // once more to restore the full source rectangle, and after that it is skipped.
    if (!framed && !Framed)
        return;
    Framed = framed;
    TSizeF frame;
    TPointF offset;
    VideoGeometry(Border, SourceRect, frame, offset);
    FrameSize = frame;
}

void TKovVideo::RefreshSharingVideos()
{
    // Objects showing the same clip, or standing for the same main image, follow this one's
    // stream facts.
    TKovSlide* slide = GetSlide();
    if (!slide || !Wrapper)
        return;
    const UnicodeString guid = Wrapper->ClipGUID;
    // The walk starts at the slide and covers its whole tree, so this object is updated by it too.
    std::vector<TKovObject*> stack{slide};
    while (!stack.empty()) {
        TKovObject* o = stack.back();
        stack.pop_back();
        for (int32_t i = 0; i < o->GetChildCount(); ++i)
            stack.push_back(o->GetChild(i));
        auto* v = dynamic_cast<TKovVideo*>(o);
        // The test on ImageIndex relies on the caller having a real index. With kNoIndex on both
        // sides it would match every video that stands for no image, which is why LoadFromNode
        // calls this only for an indexed one.
        if (!v || !(v->ClipGUID == guid || v->ImageIndex == ImageIndex))
            continue;
        v->UpdateVideoGeometry();
        v->CalcPlacement(true);
    }
}

// The order matters: the guid selects the wrapper, opening it gives the stream facts, and
// rotation, crop and geometry are worked out from those. The base class loads last, when the
// native size is known.
void TKovVideo::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    ClipGUID = ReadClipGuid(props->Node);
    AttachWrapper(reuse);
    KOV_ASSERT(Wrapper);
    if (props->Node)
        Wrapper->Open(props->Node);
    // This is the object's own copy. The reverse switch read further down changes it here and
    // leaves the timing of the shared wrapper alone.
    Timing = Wrapper->Timing;
    Placeholder.Reset();
    const auto& missingImage = ObjectsSeam().Get().MissingVideoImage;
    if (Wrapper->State != 0 && missingImage) {
        Placeholder = missingImage(LastPart(Wrapper->FileName), Wrapper->State == 3);
        if (Placeholder)
            SetNativeSize({float(Placeholder->Params.Width), float(Placeholder->Params.Height)});
    }

    // The table is dropped first, so without an extractor, a display profile or a working
    // transform the video is left without one.
    ColorLut.Reset();
    if (Wrapper->Extractor && !ColorManagementOff && GetSlideHost() &&
        GetSlideHost()->DisplayProfile) {
        TColorProfile* stream = Wrapper->Extractor->StreamInfo().WideGamut == 1
                                    ? BT2020Profile
                                    : SRGBProfile;
        if (TRef<TColorTransform> t =
                CreateColorTransform(stream, GetSlideHost()->DisplayProfile.Get())) {
            // An identity table run through the transform becomes the table from stream colours to
            // display colours. If the transform fails, a half-converted table must not stay.
            ColorLut = IdentityColorLut();
            if (!t->Transform(ColorLut.Get()))
                ColorLut.Reset();
        }
    }

    Timing.Reverse = ReadDoc(props->Node, DocKey::ClipReverse);
    Antialiased = VideoReadBool(props, DocKey::Antialiased.Name,
                                ReadDoc(props->Node, DocKey::AntialiasedBorder));
    DeinterlaceType = uint8_t(ReadDoc(props->Node, DocKey::DeinterlaceType));
    ChromaEnable = ReadDoc(props->Node, DocKey::ChromaEnable);
    // The presence of the old key decides, whatever its value. The flag is also passed on when
    // drawing, so that the colour is treated according to the key it came from.
    ChromakeyOld = FindDocKey(props->Node, DocKey::ChromakeyOld) != nullptr;
    Chromakey =
        ReadDoc(props->Node, ChromakeyOld ? DocKey::ChromakeyOld : DocKey::ChromakeyColor);
    // The limit keeps the conversion to float finite. Unusable numbers count as 0.
    const double delta = ReadDoc(props->Node, DocKey::ChromaDelta);
    ChromaDelta = std::isfinite(delta) && std::fabs(delta) < 1e30 ? float(delta) : 0;
    ImageIndex = ReadImageIndex(props->Node);
    AutoRotate = ReadDoc(props->Node, DocKey::AutoRotate);
    VideoRotateAngle = ReadDoc(props->Node, DocKey::VideoRotateAngle);

    qxKovObjects4::TBorderParams b = ReadFrameKeys(props->Node);
    const double aspect =
        TIniItem::GetFloat(FindDocKey(props->Node, DocKey::Aspect), DocKey::Aspect.Default);
    b.Aspect = std::isfinite(aspect) && std::fabs(aspect) < 1e6 ? float(aspect) : 0;
    // The crop can be converted only now, after AutoRotate, VideoRotateAngle and the stream's
    // rotation are known, since TotalRotation uses the last two.
    if (AutoRotate && Wrapper->Extractor) {
        const TCropPercents c =
            CropForRotation({b.CropRect.Left, b.CropRect.Top, b.CropRect.Right, b.CropRect.Bottom},
                            TotalRotation());
        b.CropRect = {float(c.Left), float(c.Top), float(c.Right), float(c.Bottom)};
    }
    LoadedBorder = b;
    Border = b;
    TKovSlideHost* host = GetSlideHost();
    // Just the lower 24 bits go through the host's colour conversion. The top byte is put back
    // unchanged.
    BorderColor = host ? (b.BorderColor & 0xFF000000) | host->DisplayColor(b.BorderColor & 0xFFFFFF)
                       : b.BorderColor;
    if (ImageIndex == kNoIndex)
        UpdateVideoGeometry();
    else
        RefreshSharingVideos();
    const TSize content = GetContentSize();
    props->ApplyAspect(content.Width, content.Height);
    if (ReadDoc(props->Node, DocKey::DoStabilize) && Timing.ClipShowStart > 0 &&
        Wrapper->Extractor)
        Wrapper->Extractor->SetTime(Timing.ClipShowStart);
    TKovObject::LoadFromNode(props, reuse);
}

void TKovVideo::UpdateAtTime(double time, bool playing, bool recurse)
{
    TKovSlide* slide = GetSlide();
    if (Wrapper && !(slide && slide->Surveying)) {
        TKovSlideHost* host = GetSlideHost();
        // Clip times count from the slide's start: at 12000 ms in a slide that starts at 10000,
        // the clip is asked for 2000. A slide being surveyed does not move the clip.
        Wrapper->Seek(ClipTimeAt(time - SlideStart()), host && host->ExactFrames);
    }
    TKovObject::UpdateAtTime(time, playing, recurse);
}

void TKovVideo::Prefetch(TDrawer& drawer, double timeA, double timeB)
{
    // A linked clip runs on the show's time (the second argument), its own one on the slide's.
    if (Wrapper && Timing.ClipShowDuration > 0)
        Wrapper->Start(ClipTimeAt(Wrapper->Linked ? timeB : timeA), true, &drawer);
    TKovObject::Prefetch(drawer, timeA, timeB);
}

// Positions the clip if this drawer or host needs it, then works out the request for the current
// frame and hands it to the extractor. Without a playable clip it draws the placeholder, if there
// is one.
void TKovVideo::DrawContent(TDrawer& drawer)
{
    if (!Wrapper || !Wrapper->Extractor || Timing.ClipShowDuration <= 0) {
        if (!Hidden && Placeholder) {
            TBitmapDrawParams p;
            drawer.DrawBitmap(Placeholder.Get(), Matrix.Origin, {-RectOrigin.X, -RectOrigin.Y},
                              Matrix.X, Matrix.Y, p);
        }
        return;
    }
    TVideoFrameExtractorIntf& ex = *Wrapper->Extractor;
    const TVideoClipStreamInfo info = ex.StreamInfo();
    double c = ClipTimeAt(Props ? Props->LastTime : 0);
    TKovSlideHost* host = GetSlideHost();
    if (host && host->ExactFrames) {
        c = ExactClipTime(c, info.FrameRate);
        // Kept before drawing so that IsChanged can tell whether a later time falls on another
        // frame.
        DrawnExactTime = c;
        if (ExactStarted)
            ex.SetTimeExact(c);
        else
            ex.SetTime(c);
        ExactStarted = true;
        // The wait has a limit, so a frame that does not arrive in time cannot hold up the drawing
        // without end.
        ex.WaitForFrame(&drawer, TVideoFrameExtractorIntf::kExactWaitMs);
    } else if (drawer.VideoFrameMode == 1) {
        Wrapper->Start(c, true, &drawer);
    }
    // Tested after the positioning above, so an object that is hidden for now still keeps its clip
    // at the right time.
    if (ex.CurrentFrameId() == 0 || Hidden || !Visible || GetOpacity() == 0)
        return;
    // Both sizes are divisors below. The negated form also turns away NaN.
    if (!(FrameSize.Width > 0) || !(FrameSize.Height > 0))
        return;
    if (ShadowEnable) {
        // The shadow is drawn first, so that the picture covers it.
        TObjectShadowRequest r = FramedPictureShadow();
        DrawShadow(drawer, r);
    }
    const double b = ex.BlendFactor();
    TVideoDrawRequest q;
    // With nested opacity the frame is requested at full strength, and with nested colorisation
    // the colour grade below keeps its defaults.
    q.Opacity = HasNestedOpacity() ? 100 : GetOpacity();
    q.Antialiased = Antialiased;
    q.SourceRect = SourceRect;
    q.FieldMode = VideoFieldMode(DeinterlaceType, info.Interlaced, info.TopFieldFirst, b);
    q.ChromaEnable = ChromaEnable;
    q.Chromakey = Chromakey;
    q.ChromakeyOld = ChromakeyOld;
    q.ChromaDelta = ChromaDelta;
    if (!HasNestedColorisation())
        GetColorGrade(q.Grade);

    // These factors stretch the visible part over the native area. A native width of 800 and a
    // frame width of 400 give sx = 2, so the axis doubles and the offsets below are divided by 2.
    const double sx = NativeSize.Width / FrameSize.Width, sy = NativeSize.Height / FrameSize.Height;
    TVec3F ax{float(Matrix.X.X * sx), float(Matrix.X.Y * sx), float(Matrix.X.Z * sx)};
    TVec3F ay{float(Matrix.Y.X * sy), float(Matrix.Y.Y * sy), float(Matrix.Y.Z * sy)};
    const bool border = LoadedBorder.EnableBorder;
    double ox = (RectOrigin.X + (border ? PictureOffset.X : 0)) / sx;
    double oy = (RectOrigin.Y + (border ? PictureOffset.Y : 0)) / sy;
    if (AutoRotate) {
        const int32_t r = TotalRotation();
        const double fw = FrameSize.Width, fh = FrameSize.Height;
        if (((r % 180) + 180) % 180 == 90) {
            // A quarter turn swaps the axes and rescales them to fill the same area. For a frame
            // of 400 by 800, the new x axis is twice the old y axis, and the new y axis is half
            // the old x axis, reversed.
            const TVec3F nx{float(ay.X * fh / fw), float(ay.Y * fh / fw), float(ay.Z * fh / fw)};
            const TVec3F ny{float(-ax.X * fw / fh), float(-ax.Y * fw / fh), float(-ax.Z * fw / fh)};
            ax = nx;
            ay = ny;
            const double mx = ox - fw / 2, my = oy - fh / 2;
            ox = my * fw / fh + fw / 2;
            oy = mx * fh / fw + fh / 2;
        }
        // For 180 degrees the half turn stands alone; for 270 it comes on top of the quarter turn
        // above.
        if (r / 180 == 1) {
            ax = {-ax.X, -ax.Y, -ax.Z};
            ay = {-ay.X, -ay.Y, -ay.Z};
        }
    }
    q.Origin = Matrix.Origin;
    q.Anchor = {float(SourceRect.Left - ox), float(SourceRect.Top - oy)};
    q.AxisX = ax;
    q.AxisY = ay;
    ex.DrawFrames(drawer, q);
    // Recorded only once a frame has been drawn. The early returns above leave the previous id in
    // place for IsChanged.
    DrawnFrameId = ex.CurrentFrameId();
}

// ---- The audio object ----

void TKovAudio::Dispose()
{
    Icon.Reset();
    TKovObject::Dispose();
}

void TKovAudio::LoadFromNode(TKovObjectProps* props, bool reuse)
{
    if (!props)
        return;
    ClipGUID = ReadClipGuid(props->Node);
    FileName = ReadFileName(props->Node);
    // The icon is chosen by the file name and gives the object its native size, which is set
    // before the base class loads.
    Icon = AudioObjectIcon(FileName, true);
    if (Icon)
        SetNativeSize({float(Icon->Params.Width), float(Icon->Params.Height)});
    TKovObject::LoadFromNode(props, reuse);
}

void TKovAudio::DrawContent(TDrawer& drawer)
{
    TKovSlide* slide = GetSlide();
    // The icon is a handle for the editor. Outside edit mode an audio object draws nothing.
    const bool editing = slide && slide->EditMode;
    if (!editing || !Icon || !Visible || !IsFaceVisible() || Hidden || GetOpacity() == 0)
        return;
    TBitmapDrawParams p;
    drawer.DrawBitmap(Icon.Get(), Matrix.Origin, {-RectOrigin.X, -RectOrigin.Y}, Matrix.X,
                      Matrix.Y, p);
}

// ---- Registration ----

namespace {

// The clip's file for the text macros; a marker when the object has no clip node.
UnicodeString VideoFileName(TKovVideo* v)
{
    // The marker is returned as an ordinary file name, so callers see text here and not an empty
    // string.
    if (!v->Wrapper || !v->Wrapper->ClipNode)
        return u"Error: No SrcIni";
    return v->Wrapper->FileName;
}

// Depth first, like the picture search.
TKovVideo* FindIndexedVideo(TKovObject* obj, bool any, int32_t index)
{
    if (!obj)
        return nullptr;
    // With any set the index does not have to match, yet a video holding this one value is still
    // passed over.
    if (auto* v = dynamic_cast<TKovVideo*>(obj);
        v && v->ImageIndex != -2147483647 && (any || v->ImageIndex == index))
        return v;
    for (int32_t i = 0; i < obj->GetChildCount(); ++i)
        if (TKovVideo* hit = FindIndexedVideo(obj->GetChild(i), any, index))
            return hit;
    return nullptr;
}

// Works for classes with an (owner, props) constructor. The defaults are set after
// AfterConstruction, on the finished object, and the plain pointer goes to the caller.
template <class T>
TKovObject* MakeVideoObject(TKovObject* owner, TKovObjectProps* props)
{
    T* obj = new T(owner, props);
    AfterConstruction(obj);
    obj->InitDefaults(true);
    return obj;
}

}  // namespace

TKovObject* IndexedVideo(TKovObject* root, bool any, int32_t index, UnicodeString& fileName,
                         TImage*& image)
{
    TKovVideo* v = FindIndexedVideo(root, any, index);
    if (!v)
        return nullptr;
    fileName = VideoFileName(v);
    // A video has no still picture to offer, so a hit clears image. Without a hit, both outputs
    // keep what the caller had in them.
    image = nullptr;
    return v;
}

TKovObject* CreateVideoObject(uint8_t type, TKovObject* owner, TKovObjectProps* props)
{
    if (type == kotVideo)
        return MakeVideoObject<TKovVideo>(owner, props);
    if (type == kotAudio)
        return MakeVideoObject<TKovAudio>(owner, props);
    // Other types give null, so the caller has to test the result.
    return nullptr;
}

}  // namespace kov
