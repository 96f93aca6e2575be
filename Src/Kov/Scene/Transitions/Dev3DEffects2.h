// Dev3DEffects2 - the 3D side of transition drawing: a slide rendered into a pooled target
// with padded edges, and the tile controller whose tiles turn renderers' triangles into vertex
// lists textured with that target.
//
// The scene drawer owns one effecter for its life and uses it for every transition; renderers
// see only the controller and its tiles. The effecter also keeps a second target and a swap
// flag for renderers that draw whole slides. Used on the drawing thread of its screen only;
// the targets live for one frame (AcquireTargets .. ReleaseTargets), the rest as long as the
// effecter. The screen and the shared pool must outlive it.
#pragma once
#include "SysObj.h"
#include "qxTriController.h"
#include "qyTypes.h"
#include <cstdint>
#include <functional>

namespace kov {

class T3DScreen;
class TCustomD3DEffecter;
class TRenderTargetManager;
class TRenderTargetTexture;
class TVertexBuffer;

// Draws a slide's items onto the current render target; receives the clipped rectangle.
using TSlideDrawProc = std::function<void(const TRect& clip)>;

class TD3DTriController : public TEffController {
public:
    explicit TD3DTriController(TCustomD3DEffecter* effecter) : Effecter(effecter) {}
    TRect GetClipRect() override;  // the effecter's clip rectangle
    TCustomD3DEffecter* Effecter = nullptr;  // not owned; nil once the effecter has gone

protected:
    TRef<TEffTile> CreateTile(const TRect& rect, TPoint index) override;
};

// A cell tile: triangles become the effecter's vertex lists. Texture coordinates are screen
// positions; the tile maps them into the target through the effect rectangle's top-left.
class TD3DTriTile : public TEffTile {
public:
    TD3DTriTile(TEffController* owner, const TRect& rect, TPoint index,
                TCustomD3DEffecter* effecter);
    // A second BeginDraw before EndDraw, EndDraw without BeginDraw and drawing without an
    // effecter are assertions.
    void BeginDraw(bool textured, uint8_t mode) override;
    // A vertex exactly on the effect rectangle's left (top) edge goes 2 pixels further out, so
    // the edge pixels are covered whole; alpha is truncated to a byte.
    void AddTriangle(TTriVertices v) override;
    void AddColorTriangle(TTriVertices v, TTriColors colors) override;
    void AddTexturedTriangle(TTriVertices source, TTriVertices dest) override;
    void AddColorTriangle3D(TTriVertices3D v, TTriColors colors) override;
    void AddTexturedTriangle3D(TTriVertices source, TTriVertices3D dest) override;
    void EndDraw() override;

    TCustomD3DEffecter* Effecter = nullptr;  // not owned

private:
    TVertexBuffer* FList = nullptr;  // the open batch's list
    // Every textured triangle of the open batch samples the slide at its own screen position
    // (AddTriangle only): pixel centres meet texel centres, so the batch samples unfiltered.
    bool FInPlace = true;
};

class TCustomD3DEffecter : public TRefObject {
public:
    // screen must be given (assertion); sharedPool (the drawer's) serves the whole-slide
    // targets and may be nil when none are asked for.
    TCustomD3DEffecter(T3DScreen* screen, TRenderTargetManager* sharedPool);
    // Gives the targets back, frees the lists, the controller and the own pool.
    void Dispose() override;

    // The effect rectangle: the own pool's size, and a controller grid of one cell over it.
    virtual void SetRect(const TRect& rect);
    void SetClipRect(const TRect& rect) { FClipRect = rect; }
    // two = false: the first target from the own pool; true: both from the shared pool.
    void AcquireTargets(bool two);
    void ReleaseTargets();
    // 0 the first target, 1 the second; another index is an assertion.
    TRenderTargetTexture* GetTarget(int32_t index) const;
    void SwapTargets() { FSwapped = !FSwapped; }
    // Renders a slide into the first target (cleared to opaque black: over the effect
    // rectangle and one texel beyond, where tiles sample, when the target is known opaque,
    // else whole) for a renderer, pads the content's right column and bottom row when asked
    // and the target has room, and returns the controller. A clip that misses the target
    // draws and pads nothing. The first target must be acquired (assertion).
    TEffController* RenderSlide(const TSlideDrawProc& draw, bool padEdges);
    // Renders a slide into the second target when swapped, else the first, cleared to
    // transparent, the clip's top-left at the target's texel (0, 0).
    void RenderToTarget(const TSlideDrawProc& draw);

    T3DScreen* Screen() const { return FScreen; }
    const TRect& EffectRect() const { return FRect; }
    const TRect& ClipRect() const { return FClipRect; }
    TEffController* Controller() const { return FController.Get(); }
    bool Swapped() const { return FSwapped; }
    TVertexBuffer* TexturedList() const { return FTexturedList; }
    TVertexBuffer* PlainList() const { return FPlainList; }
    TRenderTargetManager* OwnPool() const { return FOwnPool; }
    // Pixel copies made by the last RenderSlide's padding (0, 1 or 2).
    int32_t LastPadCopies() const { return FLastPadCopies; }

private:
    void PadEdges(TRenderTargetTexture* target, const TRect& content);

    T3DScreen* FScreen = nullptr;
    TRenderTargetManager* FSharedPool = nullptr;  // not owned
    TRenderTargetManager* FOwnPool = nullptr;     // owned
    TRect FRect, FClipRect;
    TVertexBuffer* FTexturedList = nullptr;  // owned
    TVertexBuffer* FPlainList = nullptr;     // owned
    TRef<TD3DTriController> FController;
    TRenderTargetTexture* FFirst = nullptr;   // one reference while out
    TRenderTargetTexture* FSecond = nullptr;  // one reference while out
    bool FSwapped = false;
    int32_t FLastPadCopies = 0;
};

}  // namespace kov
