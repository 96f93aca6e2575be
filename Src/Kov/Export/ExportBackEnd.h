// ExportBackEnd - the export library's back-end table: the soundtrack's reader and the renderer
// of video frames, which the library's own modules put in at their start (the soundtrack
// model, the renderer). Not a seam: no program installs it; tests put their own in and take
// them out again.
#pragma once
#include "SysObj.h"

namespace kov {

class TSoundtrackReader;
class TVideoFrameSource;
struct TFrameSourceParams;

struct TExportBackEnd {
    // Makes the reader of a document's soundtrack. Empty (before the soundtrack model's start):
    // no music pieces.
    TRef<TSoundtrackReader> (*SoundtrackReader)() = nullptr;
    // Makes the frame source of a video export. Empty (before the renderer's start): the frame
    // server has no frames to serve.
    TRef<TVideoFrameSource> (*CreateFrameSource)(const TFrameSourceParams& params) = nullptr;
};

TExportBackEnd& ExportBackEnd();

}  // namespace kov
