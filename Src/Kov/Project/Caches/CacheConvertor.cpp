// CacheConvertor - pictures converted into packed-graphics files, kept in a files cache.
#include "CacheConvertor.h"
#include "qxKovPathMacros.h"
#include "SysHalfSizeImage.h"
#include "SysBitmap.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxImage.h"
#include "qxStream.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "qyDeflate.h"
#include "qyFileUtils.h"
#include <string>
#include <vector>

namespace kov {

namespace {

// Turns a source picture into one compressed stream that the files cache stores as a copy. Convert
// reads the file named before the '|', lets the image loaders decode it under the whole key and
// passes the bitmap to WritePackedGraphics, which builds a BMP, deflates it and sets a header in
// front. A picture that cannot be decoded or held in memory yields an empty reference, which the
// base class treats as no copy. IsConvertibleImage looks only at names and file existence, so a
// source it accepts may still fail in Convert.
constexpr int8_t kGfxDeflateLevel = 3;  // zlib level 5

// Count and text use the same 16-bit byte length of the UTF-8 form, not the number of characters,
// so a reader finds the next string where the count says: "é" gives 2 and two bytes.
void WriteGfxString(TStream& s, const UnicodeString& text)
{
    const std::string u8 = UnicodeToUTF8(text);
    s.WriteWord(uint16_t(u8.size()));
    s.WriteAnsiString(u8, 1, int32_t(uint16_t(u8.size())));
}

UnicodeString AsciiLower(UnicodeString s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
    return s;
}

}  // namespace

// GetCachedFile asserts that all four settings are filled. StoredPath accepts and Prune lists only
// files with FExtension, so after a change of it older copies are neither handed out nor pruned.
TCacheConvertor::TCacheConvertor(const UnicodeString& folder) : TFilesCache(folder)
{
    FAgeLimit = kAgeLimit;
    FSizeLimit = kSizeLimit;
    FExtension = u".qxgfx";
    FNameSuffix = u"_kovconv_";
}

TRef<TStream> TCacheConvertor::Convert(const UnicodeString& key)
{
    const size_t bar = key.find(u'|');
    const UnicodeString filePart = bar == UnicodeString::npos ? key : key.substr(0, bar);
    TRef<TImage> image;
    try {
        TRef<TStream> file = WholeInMemory(ReadFile(filePart), kPictureInMemoryLimit);
        if (!file)
            return {};
        image = LoadImageFromStream(file.Detach(), key, true);
    } catch (const std::exception&) {
        return {};  // a picture that does not decode is used as it is
    }
    if (!image)
        return {};
    TDirectBitmap* bitmap = nullptr;
    try {
        bitmap = image->GetDirectBitmap();
    } catch (const std::exception&) {
        return {};
    }
    if (!bitmap)
        return {};
    try {
        return WritePackedGraphics(bitmap, key);
    } catch (const EStreamError&) {
        return {};  // larger than a memory stream holds
    }
}

TRef<TStream> WholeInMemory(TRef<TStream> stream, int64_t limit)
{
    const int64_t size = stream ? stream->GetSize() : -1;
    if (size < 0 || size > limit)
        return stream;
    auto memory = New<TMemoryStream>();
    try {
        memory->LoadFromStream(*stream);
    } catch (const EStreamError&) {
        // A failed load may have read part of the stream; the caller still expects to decode it
        // from the start.
        stream->SetPosition(0);
        return stream;
    }
    return memory;
}

bool WriteBitmapAsBmp(TBitmap* bitmap, TStream* stream)
{
    if (!bitmap || !stream)
        return false;
    const int32_t bytes = bitmap->BytesPerPixel();
    const int32_t bits = bitmap->PixelFormat()->BitsPerPixel;
    if (bits != 16 && bits != 24 && bits != 32 && bits != 64)
        return false;
    const int32_t w = bitmap->Width(), h = bitmap->Height();
    // Rounds the row up to a multiple of 4: 3 pixels of 3 bytes give (9 + 3) & ~3 = 12, so 3 bytes
    // of padding.
    const int64_t rowLen = (int64_t(w) * bytes + 3) & ~int64_t(3);
    const int64_t imageSize = rowLen * h;
    stream->WriteWord(0x4D42);
    // 54 is the BMP file header of 14 bytes plus the info header of 40, hence also the pixel
    // offset written below.
    stream->WriteCardinal(uint32_t(54 + imageSize));
    stream->WriteCardinal(0);
    stream->WriteCardinal(54);
    stream->WriteCardinal(40);
    stream->WriteInteger(w);
    stream->WriteInteger(h);
    stream->WriteWord(1);
    stream->WriteWord(uint16_t(bits));
    stream->WriteCardinal(0);
    stream->WriteCardinal(uint32_t(imageSize));
    for (int i = 0; i < 4; ++i)
        stream->WriteCardinal(0);
    std::vector<uint8_t> row(size_t(rowLen), 0);
    for (int32_t y = h - 1; y >= 0; --y) {
        if (w > 0)
            bitmap->GetPixels(row, 0, 0, y, w);
        if (stream->Write(row, int32_t(rowLen)) != int32_t(rowLen))
            throw EStreamWriteError("the BMP image could not be written");
    }
    return true;
}

TRef<TMemoryStream> WritePackedGraphics(TBitmap* bitmap, const UnicodeString& name)
{
    KOV_ASSERT_MSG(bitmap, "WritePackedGraphics without a bitmap");
    // The colour fill works on straight A8R8G8B8; the convertor always hands that in.
    if (bitmap->PixelFormat() == A8R8G8B8 &&
        (dynamic_cast<TSysBitmap*>(bitmap) || dynamic_cast<TDirectBitmap*>(bitmap)))
        BleedTransparentColoursOf(bitmap);
    auto bmp = New<TMemoryStream>();
    WriteBitmapAsBmp(bitmap, bmp.Get());
    auto result = New<TMemoryStream>();
    result->WriteAnsiString("QXGF");
    // The number of pairs below; a reader needs it to find where the deflated data begins, so it
    // must change with the array.
    result->WriteWord(4);
    const std::pair<const char16_t*, UnicodeString> pairs[] = {
        {u"File", name},
        {u"Width", IntToStr(bitmap->Width())},
        {u"Height", IntToStr(bitmap->Height())},
        {u"OriginalSize", IntToStr(int32_t(bmp->GetSize()))},
    };
    for (const auto& [key, value] : pairs) {
        WriteGfxString(*result, key);
        WriteGfxString(*result, value);
    }
    auto packed = New<TMemoryStream>();
    {
        auto deflate = New<qyDeflate::TDeflateStream>(*packed, kGfxDeflateLevel);
        bmp->SetPosition(0);
        deflate->LoadFromStream(*bmp);
        // Finish must come before packed is read, as the deflater may still hold back output.
        deflate->Finish();
    }
    packed->SetPosition(0);
    result->CopyFrom(*packed, packed->GetSize());
    return result;
}

bool IsConvertibleImage(const UnicodeString& source, bool withBmp)
{
    const size_t bar = source.find(u'|');
    if (bar == UnicodeString::npos) {
        if (!FileExists(ExpandPathMacros(source)))
            return false;
        const UnicodeString ext = AsciiLower(ExtractFileExt(source));
        return ext == u".png" || (withBmp && ext == u".bmp");
    }
    if (!FileExists(ExpandPathMacros(source.substr(0, bar))))
        return false;
    // Tests the whole text, so "a.GIF|FramesAtlas" passes and "a.gif|other" does not; withBmp
    // plays no part here.
    const UnicodeString lower = AsciiLower(source);
    const UnicodeString tail = u".gif|framesatlas";
    return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(),
                                                        tail) == 0;
}

}  // namespace kov
