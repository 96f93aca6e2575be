// qxKovVideo - the video and audio objects of the tree: a clip placed like a picture whose
// frames come from a frame extractor shared by the objects of one slide that show that clip,
// and a sound reference that shows an icon in the object editor only.
//
// The objects decode nothing. The scene fills two seams at start-up: the clip opener (a frame
// extractor and the clip's timing for an object block) and the extractor interface itself,
// whose worker decodes frames around the asked clip time and draws them. Without an opener a
// video object shows its placeholder. The objects run on the thread that draws the tree; only
// the extractor's worker decodes elsewhere.
#pragma once
#include "KovVideoObject2.h"
#include "SysBitmap.h"
#include "qxKovObjects4.h"
#include "qxKovSlideHost.h"

namespace kov {

class TIniObject;

// What the extractor knows of the stream.
struct TVideoClipStreamInfo {
    int32_t Width = 0, Height = 0;
    double FrameRate = 0;
    int32_t Rotation = 0;  // degrees
    bool Interlaced = false;
    bool TopFieldFirst = false;
    int32_t AspectKind = 0;  // 0 as stored, 1 4:3, 2 16:9
    uint8_t WideGamut = 0;   // 1: BT.2020 colour, else BT.709
};

// How the extractor's frames are drawn: the quad as for DrawBitmap, and the video settings.
struct TVideoDrawRequest {
    TVec3F Origin{0, 0, 0};
    TPointF Anchor{0, 0};
    TVec3F AxisX{1, 0, 0}, AxisY{0, 1, 0};
    float Opacity = 100;
    bool Antialiased = true;
    TRectF SourceRect{0, 0, 0, 0};
    int32_t FieldMode = 0;  // 0 both fields, 1 and 2 one field
    bool ChromaEnable = false;
    UnicodeString Chromakey;  // the stored key text; the drawer converts it
    bool ChromakeyOld = false;  // "Chromakey" (older form) rather than "Chromakey2"
    float ChromaDelta = 0;
    TColorGrade Grade;  // the object's grade (none with nested colourisation)
};

// The frame worker of one clip (filled by the scene; tests use fakes).
class TVideoFrameExtractorIntf : public TRefObject {
public:
    virtual TVideoClipStreamInfo StreamInfo() = 0;
    virtual void SetTime(double clipMs) = 0;
    virtual void SetTimeExact(double clipMs) = 0;
    // Blocks until IsReady (or the clip ended), at most limitMs: a wedged decoder must not
    // freeze the player. drawer: the drawer whose frame the caller is inside, which lets go of
    // what the decoder needs meanwhile; nil outside a draw.
    static constexpr int32_t kPlayWaitMs = 5000;
    // Frame-exact rendering (export) has no viewer to keep going: it waits much longer for a
    // slow decoder rather than write a frame without the picture.
    static constexpr int32_t kExactWaitMs = 60000;
    virtual void WaitForFrame(TDrawer* drawer, int32_t limitMs = kPlayWaitMs) = 0;
    // The frame for the asked time is decoded.
    virtual bool IsReady() = 0;
    // Number of the frame it would draw now; 0 while it holds none.
    virtual int32_t CurrentFrameId() = 0;
    // Blend factor towards a second frame while interpolating; 0 without one.
    virtual double BlendFactor() { return 0; }
    virtual void DrawFrames(TDrawer& drawer, const TVideoDrawRequest& request) = 0;
};

// What the opener is given and gives for a video object's block. It comes holding the clip the
// wrapper plays (Extractor and SourceKey; empty the first time); the opener keeps that
// extractor when the block still names the same clip with the same settings, else it puts a
// new one (or none) in its place.
struct TVideoClipOpen {
    TRef<TVideoFrameExtractorIntf> Extractor;  // null: the clip cannot be played
    TVideoClipTiming Timing;
    UnicodeString FileName;  // the clip's file, for the placeholder and the text macros
    UnicodeString SourceKey;  // a changed key re-opens the clip
    // For a clip linked from "Tracks": the start of the slide the clip begins on (ms of show
    // time); no number for an object that plays its own clip.
    double ClipSlideStart = 0;
    bool Linked = false;
    bool LoadFailed = false;  // the file is there but gives no video
};
// Clips are opened, and the placeholder of one that cannot be played is made, through the
// objects seam (TObjectsSeam::OpenVideoClip, MissingVideoImage).

// The key of a shared extractor: the slide's index, ":" and the clip (or object) GUID.
UnicodeString MakeExtractorKey(const UnicodeString& guid, int32_t slideIndex);
UnicodeString KeyToGuid(const UnicodeString& key);

class TExtractorWrapper : public TAbstractExtractorWrapper {
public:
    TExtractorWrapper(TKovSlideHost* host, const UnicodeString& key);
    void Dispose() override;

    // Opens (again, when the source key changed) from the node; true when a new clip came.
    bool Open(TIniObject* node);
    bool IsReady();
    void Seek(double clipMs, bool exact);
    // drawer: the drawer whose frame the caller is inside (nil outside a draw).
    void Start(double clipMs, bool wait, TDrawer* drawer = nullptr);

    TKovSlideHost* Host = nullptr;  // not owned
    TIniObject* ClipNode = nullptr;  // not owned
    TRef<TVideoFrameExtractorIntf> Extractor;
    TVideoClipTiming Timing;
    UnicodeString FileName;
    UnicodeString ClipGUID;
    UnicodeString SourceKey;
    double ClipSlideStart = 0;
    bool Linked = false;
    bool Opened = false;
    bool Started = false;
    uint8_t State = 2;  // 0 playing; 2 no clip or no frame factory; 3 a file that gives no video
};

class TKovVideo : public TKovObject {
public:
    using TKovObject::TKovObject;
    void Dispose() override;

    UnicodeString ClipGUID;
    TRef<TExtractorWrapper> Wrapper;
    TRef<TImage> Placeholder;
    double PixelAspect = 1.0;
    int32_t ImageIndex = -2147483647;
    TVideoClipTiming Timing;
    bool AutoRotate = false;
    int32_t VideoRotateAngle = 0;
    uint8_t DeinterlaceType = 0;
    bool Antialiased = true;
    bool ChromaEnable = false;
    UnicodeString Chromakey;
    bool ChromakeyOld = false;
    float ChromaDelta = 0;
    int32_t DrawnFrameId = 0;
    bool ExactStarted = false;
    double DrawnExactTime = 0;  // the clip time of the last exact draw
    // The stream's colour space (BT.709, or BT.2020 for wide-gamut streams) as the display
    // shows it; none without a display profile, with colour management off or for a display
    // of the stream's own space.
    TRef<TSysBitmap> ColorLut;

    // The clip time for a time since the slide's start.
    double ClipTimeAt(double t);
    void UpdateVideoGeometry();
    void PlaceContent() override;
    // Every video object of the slide showing the same clip, or with the same main-image
    // number, updates its geometry and placement.
    void RefreshSharingVideos();
    // Total rotation: the stream's and the extra angle, in degrees.
    int32_t TotalRotation();
    TSysBitmap* GetColorLut() { return ColorLut.Get(); }

    bool IsChanged() override;
    void Prefetch(TDrawer& drawer, double timeA, double timeB) override;
    void DrawContent(TDrawer& drawer) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
    void UpdateAtTime(double time, bool playing, bool recurse) override;
    void InitDefaults(bool creating) override;
    TSize GetContentSize() override;
    bool IsReadyAt(double time) override;

private:
    bool CanShowClip();
    // The source rectangle, shown frame and border offset of the picture for border (zoom and
    // pan included); sets PixelAspect. Needs an extractor.
    void VideoGeometry(const qxKovObjects4::TBorderParams& border, TRectF& source, TSizeF& frame,
                       TPointF& offset);
    bool Framed = false;  // the last placement zoomed or panned the frame
    void AttachWrapper(bool reuse);
    void ReleaseWrapper();
    double SlideStart();
};

class TKovAudio : public TKovObject {
public:
    using TKovObject::TKovObject;
    void Dispose() override;

    UnicodeString ClipGUID;
    UnicodeString FileName;
    TRef<TImage> Icon;

    void DrawContent(TDrawer& drawer) override;
    void LoadFromNode(TKovObjectProps* props, bool reuse) override;
};

// A new video (kotVideo) or audio (kotAudio) object bound to props, with one reference; null
// for other types.
TKovObject* CreateVideoObject(uint8_t type, TKovObject* owner, TKovObjectProps* props);
// The image search of the text macros over video objects: the first video object (depth
// first) with an image index (any), or the one with index; fileName is its clip's file, image
// null. Null when none.
TKovObject* IndexedVideo(TKovObject* root, bool any, int32_t index, UnicodeString& fileName,
                         TImage*& image);

}  // namespace kov
