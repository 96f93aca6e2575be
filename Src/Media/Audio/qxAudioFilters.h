// qxAudioFilters - the filter chain a mix item carries. A filter of kind 0 makes the mixer play
// the item backwards; other kinds pass the sound on unchanged.
//
// Plain data owned by its item; one thread at a time.
#pragma once
#include "SysObj.h"
#include "qyTypes.h"
#include <cstdint>

namespace kov {

class TAudioSource;

constexpr uint8_t kAudioFilterReverse = 0;

class TAudioFilter : public TRefObject {
public:
    TAudioFilter(TRef<TAudioFilter> next, uint8_t kind, const UnicodeString& name);
    void Dispose() override;
    // The source as this filter changes it; the base changes nothing.
    virtual TRef<TAudioSource> Apply(TRef<TAudioSource> source);

    TRef<TAudioFilter> Next;  // owned
    uint8_t Kind = 0;
    UnicodeString Name;
};

}  // namespace kov
