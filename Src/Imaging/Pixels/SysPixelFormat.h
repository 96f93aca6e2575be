// SysPixelFormat - named pixel formats and the process-wide format registry.
//
// A pixel format is named by its channels and their bit widths, the last channel of the name
// in the lowest bits ("A8R8G8B8": blue in byte 0, alpha in byte 3). The registry makes one
// shared TPixelFormat per name on first request and keeps it until the imaging modules finish,
// so formats compare by identity. Lookups of existing names take no lock and may run on any
// thread; the returned objects are borrowed for the rest of the run (never freed by callers).
// The thirteen formats the system uses everywhere are kept in variables named after them.
#pragma once
#include "SysDefs.h"
#include "SysObj.h"
#include "qxByteString.h"
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kov {

class TConvertOperator;

// A pixel-format name that is no format ("R0G8", "8R", an empty name).
KOV_EXCEPTION(EPixelFormatError, TCommonException)

class TPixelFormat : public TRefObject {
public:
    TByteString Name;  // as first requested, byte for byte
    bool HasColor = false;      // an R, G or B channel
    bool HasLuma = false;       // a Y channel
    bool HasAlpha = false;      // an A channel
    bool Premultiplied = false;  // colour channels premultiplied by alpha
    bool HasBitFields = false;  // a channel whose width is not a multiple of 8
    int32_t BytesPerPixel = 0;  // (BitsPerPixel - 1) div 8 + 1
    int32_t BitsPerPixel = 0;   // sum of the channel widths

protected:
    TPixelFormat() = default;
};

// Channel kinds.
enum : uint8_t { pkX = 0, pkR = 1, pkG = 2, pkB = 3, pkAY = 4 };

struct TPixValue {
    uint8_t Kind = pkX;
    int32_t Bits = 0;
    bool LowerCase = false;  // written as one of b, g, r, y
    uint8_t Letter = 0;      // the letter as written
};

// Channels in storage order: entry 0 holds the lowest bits.
struct TConvertFormat {
    std::vector<TPixValue> Items;
    int32_t Count = 0;
};

// The formats the registry makes.
class TCommonPixelFormat final : public TPixelFormat {
public:
    // Parses the name; throws EPixelFormatError when it names no format.
    explicit TCommonPixelFormat(const TByteString& name);
    void Dispose() override;

    TCommonPixelFormat* NextInBucket = nullptr;  // owned: freed with this one
    TConvertFormat Channels;
    std::mutex ConverterLock;  // serialises additions to Converters
    // Converters that read this format (owned); new ones go in front, published by one store.
    std::atomic<TConvertOperator*> Converters{nullptr};
    int32_t ChainDepth = 0;  // formats already in the bucket when this one came
};

// The shared format of a name, made when missing. Throws EPixelFormatError for a name that
// is no format. Names are compared byte for byte ("y8" is not "Y8").
TPixelFormat* GetPixelFormat(const TByteString& name);
TPixelFormat* GetPixelFormatByText(const UnicodeString& name);
// Null for null; the registry's object for the format's name otherwise.
TCommonPixelFormat* AsCommonPixelFormat(TPixelFormat* format);

// The shared formats, filled at start-up; null before.
extern TPixelFormat* Y8;
extern TPixelFormat* A8;
extern TPixelFormat* Y16;
extern TPixelFormat* R8G8B8;
extern TPixelFormat* A8R8G8B8;
extern TPixelFormat* A16R16G16B16;
extern TPixelFormat* B8G8R8;
extern TPixelFormat* A8B8G8R8;
extern TPixelFormat* B5G6R5;
extern TPixelFormat* B5G5R5X1;
extern TPixelFormat* X8B8G8R8;
extern TPixelFormat* A8r8g8b8;
extern TPixelFormat* A8b8g8r8;

// Start-up and end, run by the converter module's step: the shared variables are filled
// through GetPixelFormatByText; the end frees every format (and its converters).
void InitSharedPixelFormats();
void FreePixelFormats();
// Formats ever made and still alive, for tests and diagnostics.
int32_t PixelFormatCount();

// Runs make() while no other format or converter is being made, with new objects kept off the
// live-object list: formats and converters are tables of the whole run, not leaks.
template <class F>
auto MakeRegistryObject(F make);

namespace pixelformat_detail {
std::mutex& RegistryLock();
}

template <class F>
auto MakeRegistryObject(F make)
{
    std::lock_guard lock(pixelformat_detail::RegistryLock());
    TUnlistedObjects unlisted;
    return make();
}

}  // namespace kov
