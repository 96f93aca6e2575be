// SysPngLoader - the PNG image loader: the PNG store, PNG-to-bitmap conversion and the iCCP
// colour profile.
//
// The loader decodes a PNG file when it is opened (so the stream can go at once), keeps the
// decoded image in a TPngBitmapStore and turns it into a bitmap when level 0 is first wanted,
// then drops the decoded image; smaller levels are halved by the store. Grey and RGB images
// become R8G8B8 bitmaps, the others A8R8G8B8 with straight alpha. The file's iCCP profile is
// the store's colour profile. Stores are used under their level lock (any thread); the
// functions here may run on any thread.
#pragma once
#include "SysPng.h"
#include "qxImage.h"
#include <memory>
#include <vector>

namespace kov {

class TStream;
class TSysBitmap;

enum class TPngTransparency { None, SingleColor, Alpha };

// How the decoded image is transparent: grey and RGB with tRNS a single colour; palette with
// tRNS a single colour when tRNS makes exactly one entry not opaque, else alpha; grey with
// alpha and RGBA alpha; everything else none.
TPngTransparency PngTransparencyKind(const TPNGObject& png);
// A8R8G8B8 for palette, grey with alpha and images with alpha; else A8R8G8B8 when want32,
// R8G8B8 otherwise. Null without a header.
TPixelFormat* PngPixelFormat(const TPNGObject& png, bool want32);
// Fills target (the PNG's size, in PngPixelFormat(png, target is 32 bits)) from the decoded
// image; false when the target does not fit or the image cannot be converted (a palette image
// without a usable palette). Never raises.
bool PngToBitmap(const TPNGObject& png, TSysBitmap* target);

class TPngBitmapStore : public TSysBitmapStore {
public:
    // Takes png over (it must have a header).
    TPngBitmapStore(const UnicodeString& name, std::unique_ptr<TPNGObject> png,
                    const TLoadCallback& callback);
    void Dispose() override;

protected:
    // Level 0 once: the converted image (a blank bitmap of the right size when the conversion
    // fails); the decoded image is dropped after it. Other levels: derived by the store.
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    std::unique_ptr<TPNGObject> FPng;
};

// The registry's loader (".png"): null, with the stream back where it was, for data that are
// no readable PNG or an image of width or height 0.
TRef<TBitmapStore> LoadPngStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback);
// The inflated data of the first iCCP chunk (compression 0) from the stream's position; empty
// when there is none or it does not inflate. At most kMaxIccProfileFileSize bytes.
std::vector<uint8_t> ReadPngIccData(TStream& stream);
// The iCCP profile of a PNG stream as a colour profile; null when there is none.
TRef<TColorProfile> ReadPngColorProfile(TStream& stream, const UnicodeString& name,
                                        const TColorProfileReaderEntry& entry);

// Start-up: registers the loader for ".png", then the profile reader for ".png".
void InitPngLoaderModule();

}  // namespace kov
