// qxShadowServices - what the text library asks of the scene's shadows: the "Shadow: " name
// record, its reader and the shadow generator, installed at start-up by the library that
// makes shadows.
//
// Until one is installed the reader leaves every field at its default and there is no
// generator: a producer asking for a shadow then gets none, never a crash. The hooks are set
// during start-up (or by tests) and read from any thread.
#pragma once
#include "Dev3DMath.h"
#include "SysDefs.h"
#include "SysObj.h"
#include <cstdint>

namespace kov {

class TFileAccessorIntf;
class TImage;
struct TImageParams;

// The fields of a "Shadow: " name, by position after the prefix.
struct TShadowNameFields {
    TRectF Rect;              // 1-4: the shadow's rectangle
    TPointF Margin;           // 5-6: the extra room on each side (x, y)
    uint8_t Opacity = 255;    // 7
    float Field8 = 0;         // 8
    int32_t Field9 = 0;       // 9
    uint8_t Field10 = 8;      // 10
    uint8_t Field11 = 0;      // 11
    uint8_t Field12 = 0;      // 12
    int32_t Field13 = 0;      // 13
    UnicodeString Keyword;    // 14
    UnicodeString Text;       // 15: the rest of the name
    bool Dirty = false;       // a setter changed a value: the cached name is stale

    // Each marks the record dirty when the value changes.
    void SetField13(int32_t v);
    void SetRect(const TRectF& r);
    void SetMargin(const TPointF& m);
    void SetOpacity(uint8_t v);
};

// Fills params from a "Shadow: " name through the text seam (TTextSeam::ReadShadowName);
// fields that are missing keep their values.
void ReadShadowName(const UnicodeString& name, TShadowNameFields& params);

class TShadowGenerator : public TRefObject {
public:
    // The shadow of an image (its parameters, the shadow's, the blur scale); null when none
    // can be made. The caller owns the result.
    virtual TRef<TImage> ShadowOfImage(TImage* image, const TImageParams& imageParams,
                                       const TShadowNameFields& shadow, float scale,
                                       TFileAccessorIntf* accessor) = 0;
    // The shadow of the parameters alone (the plain rectangle form).
    virtual TRef<TImage> ShadowOfParams(const TShadowNameFields& shadow,
                                        TFileAccessorIntf* accessor) = 0;
};

// The installed generator; null until one is installed. Installing null removes it.
void SetShadowGenerator(TShadowGenerator* generator);
TRef<TShadowGenerator> GetShadowGenerator();

}  // namespace kov
