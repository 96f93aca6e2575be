// KovVideoTransform2 - the video transform: a show drawn at any show time into a bitmap, off
// screen, for video export.
//
// TKovVideoTransform builds the same playback objects as the show engine, without a window or a
// clock of its own: the show source over the project, a slide producer and a slide cache of two
// slides, the show clock, the overlay without navigation panel, and the draw proxy's offscreen
// device with the root item. It applies the show's letterbox colour, its unsharp amount and the
// export's motion blur, draws interlaced frames as two fields, and skips drawing when nothing on
// screen changed since the previous frame. It is the frame server's TVideoFrameSource; this
// library installs its maker at start-up. Not a player: nothing here plays sound or keeps time.
// One thread at a time (GL calls go through the renderer lock, so that may be any thread).
#pragma once
#include "KovFrameServer3.h"
#include "Startup.h"
#include <span>

namespace kov {

class TFileAccessorIntf;
class TShowModel;

class TKovVideoTransform : public TVideoFrameSource {
public:
    // The output switches: interlaced (two fields a frame, the second half a frame later), the
    // line filter, the first field on odd lines, YCbCr output for a render pool, and the
    // limited-range colour correction.
    TKovVideoTransform(bool interlaced, bool lineFilter, bool firstFieldOdd, bool sdColour,
                       bool poolOutput);
    void Dispose() override;

    // Builds the playback objects for the opened show (held until Close), played once
    // (AsExported): the document is not written to. False (with ErrorText) when the show cannot
    // be played or no offscreen device can be made.
    bool Open(TFileAccessorIntf* accessor, TShowModel* show, bool fill, TSize targetSize,
              const TRectF& drawRect);
    // Frees what Open built; a transform can be opened again.
    void Close();
    // Draws the show at t1 (interlaced: the second field at t2) into bitmap, an "R8G8B8" bitmap
    // at least the target's size (assertions). A frame whose slides did not change since the
    // last one leaves bitmap as it was. False when drawing failed (the next call draws again).
    bool Render(double t1, double t2, TSysBitmap* bitmap) override;
    // Progressive YCbCr frames without line filter, of a width that is a multiple of 4 and an
    // even height, are also drawn as planes: the conversion happens on the GPU and a quarter of
    // the bytes is read back.
    bool CanRenderPlanes() override;
    bool RenderPlanes(double t1, double t2, TFramePlanes& planes) override;

    const UnicodeString& ErrorText() const;
    // Draws made (not skipped as unchanged): for tests.
    int32_t DrawCount() const;
    // The motion-blur sub-frames in use (0 when interlaced).
    int32_t BlurFrames() const;

protected:
    ~TKovVideoTransform() override;

private:
    struct TState;
    TState* F = nullptr;  // owned
    bool SetupTarget();
    bool SetTime(double t);
    bool DrawAt(double t);
    // Render's work once the wrapper's target is set.
    bool RenderFrame(double t1, double t2, bool planes);
};

// The frame server's maker: a transform for the project of params, opened on the program's
// file accessor; empty (with a log line) when it cannot be opened.
TRef<TVideoFrameSource> CreateVideoTransform(const TFrameSourceParams& params);

// The start-up steps of the export's renderer: the export back end's CreateFrameSource gets
// CreateVideoTransform (and loses it again at the end).
std::span<const TModuleStep> ExportRenderModuleSteps();

}  // namespace kov
