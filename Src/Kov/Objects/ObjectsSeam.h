// ObjectsSeam - what the slide objects ask of the program that uses them: the pieces the
// scene and the show (libraries above this one) make for objects.
//
// The program's wiring installs it once at start-up (ObjectsSeam().Install); it is optional:
// without it every member keeps the default written beside it (the objects load and draw
// without those pieces). Installed before the modules start; read on the loading and drawing
// threads afterwards.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxSeam.h"
#include <cstdint>
#include <functional>

namespace kov {

class TDrawer;
class TImage;
class TIniObject;
class TKovObject;
class TKovObjectProps;
class TKovSlideHost;
class TStream;
struct TButtonTheme;
struct TObjectShadowRequest;
struct TVideoClipOpen;

struct TObjectsSeam {
    // A new viewport, mask stencil or mask content object (kotViewport, kotMaskStencil,
    // kotMaskContent) bound to props, with one reference; null for other types. Default
    // (empty): such objects are not made (their blocks load as nothing).
    std::function<TKovObject*(uint8_t type, TKovObject* owner, TKovObjectProps* props)>
        CreateMaskObject = {};
    // Reads a button theme from its "btn.ini" stream, or (stream null) from the text of a
    // custom button after "CustomBtn:"; false when it cannot. Default (empty): no theme reads
    // (a button keeps its look).
    std::function<bool(TStream* stream, const UnicodeString& custom, TButtonTheme& theme)>
        ReadButtonTheme = {};
    // Draws an object's drop shadow; cache keeps what was made between draws (made again when
    // the request's shape changes). Default (empty): objects draw no shadow.
    std::function<void(TDrawer& drawer, TKovSlideHost& host, const TObjectShadowRequest& request,
                       TRef<TRefObject>& cache)>
        DrawShadow = {};
    // Opens the clip of a video object's block (its own keys or its linked clip in "Tracks")
    // into clip; false when there is no frame factory. Default (empty): no clip opens (the
    // object shows its placeholder).
    std::function<bool(TKovSlideHost& host, TIniObject* node, TVideoClipOpen& clip)>
        OpenVideoClip = {};
    // The placeholder of a clip that cannot be played (loadFailed: its file is there but gives
    // no video); empty: none. Default (empty): no placeholder is shown.
    std::function<TRef<TImage>(const UnicodeString& fileName, bool loadFailed)>
        MissingVideoImage = {};
};

// The installed objects seam.
TSeamSlot<TObjectsSeam>& ObjectsSeam();

}  // namespace kov
