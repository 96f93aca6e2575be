// SysGfxLoader - the packed-graphics reader ("QXGF") and the first image loader.
//
// A packed-graphics file is the program's cache form of an image: the magic "QXGF", a count of
// key/value pairs ("File", "Width", "Height", "OriginalSize" and maybe others), then a raw
// deflate stream holding a BMP file. Published shows store pictures this way, sometimes under
// the source picture's name, so the loader is registered for ".png", ".bmp", ".dib" and
// ".gif|framesatlas" as well as ".qxgfx" and goes by the magic. The header is read when the
// file opens (the payload is copied to memory so the file can close); the payload is inflated
// on the first level-0 request. Loaders run on any thread; a TGfxImage is used by one thread at
// a time (its store's level lock serialises the decoding).
#pragma once
#include "SysObj.h"
#include "qxImage.h"
#include <cstdint>

namespace kov {

class THashList;
class TStream;

// One value read from a packed-graphics header.
class TFieldValue : public TRefObject {
public:
    explicit TFieldValue(UnicodeString value) : Value(std::move(value)) {}
    UnicodeString Value;
};

// One packed-graphics file.
class TGfxImage : public TRefObject {
public:
    TGfxImage();
    void Dispose() override;

    // Parses a packed-graphics file from the stream's position; headerOnly leaves the payload
    // unread (Width, Height, FileName and OriginalSize are valid). False, with the stream back
    // where it was, for a file that is not one or is damaged in its header. Raises
    // EBitmapTooLarge for a header whose size no bitmap may have.
    bool LoadFromStream(TStream& stream, const UnicodeString& name, bool headerOnly);
    // The picture, decoded once: the BMP inside, or, when the payload is damaged, an opaque
    // green picture of the header's size. Null without a payload (a header-only load).
    TBitmap* GetBitmap();

    // The first value stored under key (keys compare exactly), or null.
    TFieldValue* FindField(const UnicodeString& key) const;
    // False when the key is absent (text unchanged).
    bool GetField(const UnicodeString& key, UnicodeString& text) const;
    // False when the key is absent or its value is no 32-bit integer text.
    bool GetIntField(const UnicodeString& key, int32_t& number) const;

    int32_t Width = 0;
    int32_t Height = 0;
    UnicodeString FileName;  // the source image file
    int32_t OriginalSize = 0;  // bytes of the uncompressed BMP
    TPixelFormat* PixelFormat = nullptr;
    UnicodeString SourceName;  // the name the image was loaded under
    bool OpaqueIfNoAlpha = true;  // passed to the BMP reader

private:
    THashList* FFields = nullptr;  // each key's values in file order
    TRef<TStream> FPayload;        // the compressed payload, dropped after the first decode
    TRef<TBitmap> FBitmap;
};

class TGfxBitmapStore : public TSysBitmapStore {
public:
    // Name, the image's size and A8R8G8B8; the store holds a reference to image.
    TGfxBitmapStore(const UnicodeString& name, TGfxImage* image, const TLoadCallback& callback);
    void Dispose() override;
    TGfxImage* Image() const { return FImage; }

protected:
    void LoadLevel(TLevelRecord& rec, int32_t level) override;

private:
    TGfxImage* FImage = nullptr;
};

// Reads 4 bytes: true when exactly 4 arrived and they are "QXGF". The position moves by what
// was read.
bool IsGfxStream(TStream& stream);
// A counted string (16-bit length, then that many bytes of UTF-8). False when the length
// cannot be read; a string cut short, or no valid UTF-8, reads as empty.
bool ReadGfxString(TStream& stream, UnicodeString& text);

// The loader (the contract of RegisterImageLoader): null, with the stream where it was, for a
// stream without the magic or with a damaged header.
TRef<TBitmapStore> LoadGfxStore(TStream* stream, const UnicodeString& name, bool ownsStream,
                                const TLoadCallback& callback);

// Start-up: registers the loader.
void InitGfxLoaderModule();

}  // namespace kov
