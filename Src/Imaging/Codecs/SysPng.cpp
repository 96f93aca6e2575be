// SysPng - the PNG decoder: chunks, filters, interlacing and gamma, read into memory.
#include "SysPng.h"
#include "qxStream.h"
#include <sys/mman.h>
#include <zlib.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kov {
namespace {

const char* const kPngTextInvalidFileHeader =
    "The file being readed is not a valid \"Portable Network Graphics\" image because it "
    "contains an invalid header. This file may be corruped, try obtaining it again.";
const char* const kPngTextIHDRNotFirst =
    "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n"
    "(IHDR chunk is not the first)";
const char* const kPngTextInvalidIHDR =
    "The \"Portable Network Graphics\" image could not be loaded because one of its main piece "
    "of data (ihdr) might be corrupted";
// Also raised when both sides are within 65535 but their product exceeds kMaxPngPixels.
const char* const kPngTextSizeExceeds =
    "This \"Portable Network Graphics\" image is not supported because either it's width or "
    "height exceeds the maximum size, which is 65535 pixels length.";
const char* const kPngTextUnknownCompression =
    "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme "
    "which could not be decoded.";
const char* const kPngTextUnknownInterlace =
    "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not "
    "be decoded.";
const char* const kPngTextUnknownCriticalChunk =
    "This \"Portable Network Graphics\" image contains an unknown critical part which could "
    "not be decoded.";
const char* const kPngTextInvalidPalette =
    "The \"Portable Network Graphics\" image contains an invalid palette.";
// Raised when the compressed data need more input and the chunk that follows is not another IDAT.
const char* const kPngTextMissingMultipleIDAT =
    "This \"Portable Network Graphics\" image is invalid because it has missing image parts.";
// Ends open on purpose: the throwing code appends zlib's own message, or the name of its error
// code when there is none.
const char* const kPngTextZLIBError =
    "Could not decompress the image because it contains invalid compressed data.\r\n"
    " Description: ";
const char* const kPngTextNoImageData =
    "This \"Portable Network Graphics\" image contains no data.";
const char* const kPngTextNoPaletteEntry = "There is no such palette entry.";
const char* const kPngTextUnexpectedEnd =
    "This \"Portable Network Graphics\" image is invalid because the decoder found an "
    "unexpected end of the file.";
const char* const kPngTextHeaderNotPresent =
    "This operation is not valid because the current image contains no valid header.";

constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Compressed input moves in pieces of at most this many bytes.
constexpr uint32_t kPngInputPiece = 65535;
// Buffers from this size on are mapped with huge pages of this size.
constexpr size_t kPngHugePageThreshold = size_t(4) << 20;
constexpr size_t kPngHugePage = size_t(2) << 20;

// PNG stores its numbers most significant byte first, so the value is built byte by byte whatever
// the machine's order. The bytes 00 00 01 02 give 258.
uint32_t PngBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Moves the stream count bytes on (seeking; a stream without a size is read through).
void PngSkip(TStream& s, uint64_t count)
{
    if (count == 0)
        return;
    // A negative size marks a stream that cannot tell its length. With a known size the target is
    // clamped to the end: at position 90 of 100, skipping 50 lands on 100, and the next read comes
    // up short instead of this call failing.
    const int64_t size = s.GetSize();
    if (size >= 0) {
        const int64_t pos = s.GetPosition();
        s.SetPosition(int64_t(std::min<uint64_t>(uint64_t(pos) + count, uint64_t(size))));
        return;
    }
    uint8_t scratch[4096];
    while (count > 0) {
        const size_t n = s.ReadUpTo({scratch, size_t(std::min<uint64_t>(count, sizeof scratch))});
        // The end of the stream ends the skip without an error; the caller notices at its next
        // read.
        if (n == 0)
            return;
        count -= n;
    }
}

// Bit 5 of the first letter is the ASCII lower-case bit, and PNG uses it to mark chunks a reader
// may ignore. "IDAT" starts with 0x49, bit clear, so it is critical; "gAMA" starts with 0x67, bit
// set, so it is not.
bool PngIsCritical(std::string_view name) { return !name.empty() && (name[0] & 0x20) == 0; }

// Bits per pixel of the PNG sample layout (not of the stored image).
int32_t PngFileBitsPerPixel(uint8_t colorType, uint8_t depth)
{
    // Samples per pixel times depth: 16-bit colour with alpha (type 6) gives 64, a 4-bit palette
    // image gives 4. Unlike StoredBits this counts alpha and both bytes of a 16-bit sample,
    // because it sizes the rows as they are compressed.
    switch (colorType) {
    case 0:
    case 3: return depth;
    case 2: return 3 * depth;
    case 4: return 2 * depth;
    case 6: return 4 * depth;
    default: return 0;
    }
}

// Packed depths below 8 exist for grey and palette images alone, and a palette index has no 16-bit
// form. The switches on colour type and depth further down rely on this check having passed.
bool PngValidDepth(uint8_t colorType, uint8_t depth)
{
    switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

// A function-local static is built on first use, so registering does not depend on the order in
// which global objects are constructed.
std::vector<TChunkClass>& PngChunkClasses()
{
    static std::vector<TChunkClass> classes;
    return classes;
}

TChunk* PngMakeGenericChunk(TPNGObject* owner) { return new TChunk(owner); }
// Stands for every name without a registered class. Its factory pointer is what
// IsGenericChunkClass recognises.
const TChunkClass kPngGenericChunkClass = {"", &PngMakeGenericChunk};

template <class T>
TChunk* PngMakeChunk(TPNGObject* owner)
{
    return new T(owner);
}

// ---- Filters ----------------------------------------------------------------------------

inline uint8_t PngPaethPredict(int a, int b, int c)
{
    // Picks whichever of left (a), above (b) and above-left (c) lies nearest to a + b - c, with
    // ties going to a, then b. The order is part of the format: another one would decode different
    // bytes. For a = 10, b = 20, c = 15 the estimate is 15, so c is returned.
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Undoes the filter of one row in place; prev is the unfiltered row above (zeros for the
// first row of a pass). A filter type above 4 leaves the row as it came.
template <int Bpp>
void PngUnfilterRow(uint8_t filter, uint8_t* row, const uint8_t* prev, size_t n)
{
    // Bpp is the distance in bytes to the same sample of the pixel on the left. Each loop must run
    // upwards, because row[i - Bpp] has to be restored already when row[i] is computed. Sums wrap
    // modulo 256, as the format's arithmetic does.
    switch (filter) {
    case 1:
        for (size_t i = Bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + row[i - Bpp]);
        break;
    case 2:
        for (size_t i = 0; i < n; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        break;
    case 3: {
        // The first pixel has no left neighbour, which counts as 0, so the average is half the
        // byte above. The minimum keeps the loop inside a row shorter than one pixel.
        const size_t head = std::min<size_t>(Bpp, n);
        for (size_t i = 0; i < head; ++i)
            row[i] = uint8_t(row[i] + (prev[i] >> 1));
        // The sum is formed as int before the shift, so it keeps its ninth bit: 200 and 100
        // average to 150.
        for (size_t i = Bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
        break;
    }
    case 4: {
        // With left and above-left both 0, the Paeth prediction is the byte above, so the first
        // pixel needs no call.
        const size_t head = std::min<size_t>(Bpp, n);
        for (size_t i = 0; i < head; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        for (size_t i = Bpp; i < n; ++i)
            row[i] = uint8_t(row[i] + PngPaethPredict(row[i - Bpp], prev[i], prev[i - Bpp]));
        break;
    }
    default: break;
    }
}

using TPngUnfilterFunc = void (*)(uint8_t, uint8_t*, const uint8_t*, size_t);
TPngUnfilterFunc PngUnfilterFor(int bpp)
{
    // The distance is a template argument, so each loop is compiled for a constant. The cases
    // match the whole-byte pixel sizes PNG can have, with packed depths counted as 1; the default
    // serves 16-bit colour with alpha, 8 bytes a pixel.
    switch (bpp) {
    case 1: return &PngUnfilterRow<1>;
    case 2: return &PngUnfilterRow<2>;
    case 3: return &PngUnfilterRow<3>;
    case 4: return &PngUnfilterRow<4>;
    case 6: return &PngUnfilterRow<6>;
    default: return &PngUnfilterRow<8>;
    }
}

// ---- Copying decoded rows into the stored image ------------------------------------------

// Where the samples of one unfiltered row go: image row y, columns x0, x0 + dx, ...
struct TPngRowTarget {
    uint8_t* Pixels;  // the stored row
    uint8_t* Alpha;   // the alpha row, or null
    uint32_t X0, DX, Count;
};

// Places a packed sample (depth below 8) at column x of a packed row.
inline void PngPutPacked(uint8_t* row, uint32_t x, int depth, uint8_t v)
{
    // Samples fill each byte from its high bits down. For x = 5 at depth 2 the bit offset is 10:
    // byte 1, shift 4, mask 0x30. The neighbours in the byte are kept, since interlaced passes
    // fill one byte at different times.
    const uint32_t bit = x * uint32_t(depth);
    const int shift = 8 - depth - int(bit & 7);
    uint8_t& b = row[bit >> 3];
    const uint8_t mask = uint8_t(((1u << depth) - 1) << shift);
    b = uint8_t((b & ~mask) | ((v << shift) & mask));
}

// Converts one unfiltered row to the stored layout: colour as blue, green, red, and alpha in a
// plane of its own. 16-bit samples keep their first, high byte. The source must stay unchanged,
// because the caller uses it to unfilter the next row, so gamma is applied on the way out.
void PngStoreRow(const TChunkIHDR& h, const uint8_t* gamma, bool gammaIdentity,
                 const uint8_t* src, size_t srcBytes, const TPngRowTarget& t)
{
    uint8_t* dst = t.Pixels;
    const uint32_t x0 = t.X0, dx = t.DX, n = t.Count;
    const int depth = h.BitDepth;
    // Types 0 and 3 are copied without the gamma table. For type 3 the values are palette indexes,
    // which a correction would turn into other colours; TChunkPLTE corrects the palette entries
    // instead.
    switch (h.ColorType) {
    case 0:
    case 3:
        if (depth == 16) {
            for (uint32_t i = 0; i < n; ++i)
                dst[x0 + i * dx] = src[2 * i];
        } else if (depth == 8) {
            if (dx == 1)
                std::memcpy(dst + x0, src, n);
            else
                for (uint32_t i = 0; i < n; ++i)
                    dst[x0 + i * dx] = src[i];
        } else if (dx == 1 && x0 == 0) {
            // Source and target are packed alike when the columns are contiguous from 0. That
            // holds for a plain image and also for the last interlaced pass, which fills whole
            // rows.
            std::memcpy(dst, src, srcBytes);
        } else {
            const uint32_t perByte = 8u / uint32_t(depth);
            const uint8_t mask = uint8_t((1u << depth) - 1);
            for (uint32_t i = 0; i < n; ++i) {
                // Sample 5 at depth 2 lies in byte 5 / 4 = 1, at position 1 within it, so it is
                // shifted down by 8 - 2 - 2 = 4.
                const int shift = 8 - depth - int((i % perByte) * uint32_t(depth));
                PngPutPacked(dst, x0 + i * dx, depth, uint8_t((src[i / perByte] >> shift) & mask));
            }
        }
        break;
    case 2: {
        // lo is the distance between two samples in bytes. At depth 16 a pixel takes 6 bytes, and
        // the high bytes of red, green and blue are at 0, 2 and 4.
        const size_t step = depth == 16 ? 6 : 3, lo = depth == 16 ? 2 : 1;
        uint8_t* d = dst + size_t(x0) * 3;
        const size_t dstep = size_t(dx) * 3;
        if (gammaIdentity) {
            for (uint32_t i = 0; i < n; ++i, src += step, d += dstep) {
                d[0] = src[2 * lo];
                d[1] = src[lo];
                d[2] = src[0];
            }
        } else {
            for (uint32_t i = 0; i < n; ++i, src += step, d += dstep) {
                d[0] = gamma[src[2 * lo]];
                d[1] = gamma[src[lo]];
                d[2] = gamma[src[0]];
            }
        }
        break;
    }
    case 6: {
        const size_t step = depth == 16 ? 8 : 4, lo = depth == 16 ? 2 : 1;
        uint8_t* d = dst + size_t(x0) * 3;
        // Alpha takes one byte per pixel, so it advances by dx where the colour pointer advances
        // by 3 * dx. It is a coverage value and does not go through the gamma table.
        uint8_t* a = t.Alpha + x0;
        const size_t dstep = size_t(dx) * 3;
        for (uint32_t i = 0; i < n; ++i, src += step, d += dstep, a += dx) {
            d[0] = gamma[src[2 * lo]];
            d[1] = gamma[src[lo]];
            d[2] = gamma[src[0]];
            *a = src[3 * lo];
        }
        break;
    }
    case 4: {
        const size_t step = depth == 16 ? 4 : 2, lo = depth == 16 ? 2 : 1;
        for (uint32_t i = 0; i < n; ++i, src += step) {
            dst[x0 + i * dx] = src[0];
            t.Alpha[x0 + i * dx] = src[lo];
        }
        break;
    }
    default: break;  // refused when the header was read
    }
}

// ---- Image data ---------------------------------------------------------------------------

// The zlib stream across consecutive IDAT chunks.
class TPngIdatInput {
public:
    // The stream must stand at the first byte of the chunk's data, and it must outlive this
    // object, which holds a reference to it.
    TPngIdatInput(TStream& s, uint32_t firstChunkSize) : FStream(s), FChunkLeft(firstChunkSize)
    {
        std::memset(&FZ, 0, sizeof FZ);
        if (inflateInit(&FZ) != Z_OK)
            throw std::bad_alloc();
        FBuffer.reset(new uint8_t[kPngInputPiece]);
    }
    ~TPngIdatInput() { inflateEnd(&FZ); }

    enum TResult { rOk, rNoInput, rStreamEnd };

    // Inflates exactly n bytes into dest; rNoInput when the input ran out first, rStreamEnd
    // when the compressed stream finished first.
    TResult Inflate(uint8_t* dest, size_t n)
    {
        // Once zlib has reported its end, no later call touches the input again; bytes left in the
        // chunk are for SkipRestOfChunk.
        if (FEnded)
            return rStreamEnd;
        FZ.next_out = dest;
        FZ.avail_out = uInt(n);
        while (FZ.avail_out > 0) {
            // Input is fetched when zlib has none left and output is still wanted. A picture whose
            // last row is complete therefore never makes this read on into the next chunk.
            if (FZ.avail_in == 0 && !Refill())
                return rNoInput;
            const int r = inflate(&FZ, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                // The end mark may arrive together with the last bytes wanted, which still counts
                // as a full row. The next request then gets rStreamEnd.
                FEnded = true;
                return FZ.avail_out == 0 ? rOk : rStreamEnd;
            }
            if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_STREAM_ERROR || r == Z_MEM_ERROR)
                throw EPNGZLIBError(std::string(kPngTextZLIBError) +
                                    (FZ.msg ? FZ.msg : (r == Z_NEED_DICT ? "need dictionary"
                                                                          : zError(r))));
            if (r == Z_BUF_ERROR && FZ.avail_in > 0)
                throw EPNGZLIBError(std::string(kPngTextZLIBError) + zError(r));
            // Z_BUF_ERROR without input left: no progress without more; the loop refills.
        }
        return rOk;
    }

    // Moves the stream to the end of the current chunk's data.
    void SkipRestOfChunk()
    {
        PngSkip(FStream, FChunkLeft);
        FChunkLeft = 0;
    }

private:
    // Reads the next piece of input, going on into the next IDAT chunk when this one is used
    // up; false when the stream has no more bytes.
    bool Refill()
    {
        // A loop, not a test, because an IDAT chunk may be empty: its CRC and the next chunk's
        // head are read in turn until one has data.
        while (FChunkLeft == 0) {
            FStream.ReadCardinal();  // the CRC, not checked; raises when cut off
            uint8_t head[8];
            if (FStream.ReadUpTo({head, 4}) < 4)
                throw EStreamReadError("PNG image data: the chunk length is cut off");
            const size_t got = FStream.ReadUpTo({head + 4, 4});
            if (got < 4 || std::memcmp(head + 4, "IDAT", 4) != 0)
                throw EPNGMissingMultipleIDAT(kPngTextMissingMultipleIDAT);
            FChunkLeft = PngBE32(head);
        }
        const size_t want = std::min<uint32_t>(FChunkLeft, kPngInputPiece);
        // The end of the file inside the chunk's data gives false, which the decoder treats as a
        // cut picture. An end at a chunk boundary raises instead, in the loop above.
        const size_t got = FStream.ReadUpTo({FBuffer.get(), want});
        if (got == 0)
            return false;
        FChunkLeft -= uint32_t(got);
        FZ.next_in = FBuffer.get();
        FZ.avail_in = uInt(got);
        return true;
    }

    TStream& FStream;
    // Bytes of the current chunk not yet read from the stream. Zero means that the stream stands
    // at the chunk's CRC.
    uint32_t FChunkLeft;
    z_stream FZ;
    std::unique_ptr<uint8_t[]> FBuffer;
    bool FEnded = false;
};

// Leaves the stream after the last image-data chunk's CRC (not checked). A file that ends
// right after its image data has all it needs: false stops reading there, quietly.
bool PngFinishIdat(TStream& stream, TPngIdatInput& input)
{
    // zlib can finish before the chunk does. Without skipping the remainder, the next bytes would
    // be taken for a CRC and a chunk head.
    input.SkipRestOfChunk();
    uint8_t crc[4];
    return stream.ReadUpTo({crc, 4}) == 4;
}

// The first row and column of a pass and the distance between its rows and columns, in image
// pixels.
struct TPngPass {
    uint32_t Row0, Col0, RowStep, ColStep;
};
constexpr TPngPass kPngNoInterlace[1] = {{0, 0, 1, 1}};
// Adam7 visits each pixel exactly once. In an 8 x 8 image the first pass holds one pixel, the
// second the one at row 0, column 4, and the last all of rows 1, 3, 5 and 7, half the picture.
constexpr TPngPass kPngAdam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                   {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

}  // namespace

// ---- Chunk registry -------------------------------------------------------------------------

void RegisterChunkClass(const TChunkClass& cls) { PngChunkClasses().push_back(cls); }

// A linear search in which the first match wins, so registering a name again does not replace its
// class. The reference may point into the registry's vector and need not survive a later
// registration.
const TChunkClass& ChunkClassFor(std::string_view name)
{
    for (const TChunkClass& c : PngChunkClasses())
        if (name == c.Name)
            return c;
    return kPngGenericChunkClass;
}

bool IsGenericChunkClass(const TChunkClass& cls) { return cls.Create == &PngMakeGenericChunk; }

// Must run before a picture is read: with an empty registry even IHDR would get the generic class
// and be refused as an unknown critical chunk. Clearing first keeps a repeated call from adding
// the classes twice.
void InitPngModule()
{
    PngChunkClasses().clear();
    RegisterChunkClass({"IEND", &PngMakeChunk<TChunkIEND>});
    RegisterChunkClass({"IHDR", &PngMakeChunk<TChunkIHDR>});
    RegisterChunkClass({"IDAT", &PngMakeChunk<TChunkIDAT>});
    RegisterChunkClass({"PLTE", &PngMakeChunk<TChunkPLTE>});
    RegisterChunkClass({"gAMA", &PngMakeChunk<TChunkgAMA>});
    RegisterChunkClass({"tRNS", &PngMakeChunk<TChunktRNS>});
    RegisterChunkClass({"tIME", &PngMakeChunk<TChunktIME>});
    RegisterChunkClass({"tEXt", &PngMakeChunk<TChunktEXt>});
    RegisterChunkClass({"zTXt", &PngMakeChunk<TChunkzTXt>});
}

// Swapping with an empty vector gives the memory back; clear() would keep the capacity.
void FinishPngModule() { std::vector<TChunkClass>().swap(PngChunkClasses()); }

// ---- Chunks ---------------------------------------------------------------------------------

void TChunk::ReadData(TStream& stream, uint32_t size)
{
    // DataSize keeps the length the file declares, while Data holds the bytes really taken. The
    // derived classes test Data.size() before they index into it.
    DataSize = size;
    // Only what the stream holds is taken, and never more than the cap: a length field
    // cannot make us allocate memory the file does not back.
    size_t want = std::min<uint32_t>(size, kMaxPngChunkData);
    const int64_t remaining = stream.GetRemaining();
    if (stream.GetSize() >= 0 && remaining >= 0)
        want = std::min<size_t>(want, size_t(remaining));
    Data.resize(want);
    const size_t got = stream.ReadUpTo({Data.data(), want});
    Data.resize(got);
    // What the cap left out still has to be passed over, or the CRC and the next chunk would be
    // read from the middle of the data.
    if (size > got)
        PngSkip(stream, size - got);
    stream.ReadCardinal();  // the CRC: not checked
}

// The derived classes call this first and then interpret Data. TChunkIDAT does not: it inflates
// straight from the stream and never holds its compressed data whole.
bool TChunk::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    Name = name;
    ReadData(stream, size);
    return true;
}

void TChunkIHDR::TZeroedBytes::Allocate(size_t size)
{
    // The old buffer goes first, so allocating again does not leak. Both ways of allocating give
    // zeroed memory, which the picture depends on: rows that are never decoded must read as zero.
    Release();
    if (size >= kPngHugePageThreshold) {
        // Rounds up to whole 2 MB pages: 5 MB becomes 6 MB. The rounded size is kept in Mapped
        // because munmap needs it again.
        const size_t mapped = (size + kPngHugePage - 1) & ~(kPngHugePage - 1);
        void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            madvise(p, mapped, MADV_HUGEPAGE);  // a hint: without huge pages it still works
            Data = static_cast<uint8_t*>(p);
            Mapped = mapped;
            return;
        }
    }
    // Reached for small buffers and also when the mapping failed, so a refused mmap is not yet an
    // error.
    Data = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!Data)
        throw std::bad_alloc();
}

void TChunkIHDR::TZeroedBytes::Release() noexcept
{
    // A non-zero Mapped tells which allocator the block came from. Resetting both fields makes a
    // second call harmless, since free accepts null.
    if (Mapped)
        munmap(Data, Mapped);
    else
        std::free(Data);
    Data = nullptr;
    Mapped = 0;
}

// Alpha is kept apart and 16-bit samples are cut to 8, so the stored image can be narrower than
// the file's: type 6 at depth 16 has 64 bits in the file and 24 here.
int32_t TChunkIHDR::StoredBits() const
{
    switch (ColorType) {
    case 2:
    case 6: return 24;
    default: return BitDepth == 16 ? 8 : BitDepth;
    }
}

bool TChunkIHDR::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    TChunk::LoadFromStream(stream, name, size);
    if (Data.size() < 13)
        throw EPngInvalidIHDR(kPngTextInvalidIHDR);
    const uint8_t* d = Data.data();
    Width = PngBE32(d);
    Height = PngBE32(d + 4);
    BitDepth = d[8];
    ColorType = d[9];
    CompressionMethod = d[10];
    FilterMethod = d[11];
    InterlaceMethod = d[12];
    // The product is taken in 64 bits, because two 16-bit sides can overflow a signed 32-bit
    // number. The check comes before the buffers below, so a refused size costs no memory.
    if (Width > 65535 || Height > 65535 || int64_t(Width) * Height > kMaxPngPixels)
        throw EPNGSizeExceeds(kPngTextSizeExceeds);
    if (CompressionMethod != 0)
        throw EPNGUnknownCompression(kPngTextUnknownCompression);
    if (InterlaceMethod > 1)
        throw EPNGUnknownInterlace(kPngTextUnknownInterlace);
    // A colour type and depth pair the format does not define has no sample layout: refused
    // here, before any buffer is sized after it.
    if (!PngValidDepth(ColorType, BitDepth))
        throw EPngInvalidIHDR(kPngTextInvalidIHDR);
    Owner->InterlaceMethod = InterlaceMethod;

    // Rows are padded to a multiple of 4 bytes. A width of 5 at 24 bits needs 120 bits: (120 + 31)
    // / 32 = 4 words, or 16 bytes.
    FRowStride = ((size_t(StoredBits()) * Width + 31) / 32) * 4;
    const size_t pixelBytes = FRowStride * Height;
    // A width or height of 0 passes the header checks and leaves the image without buffers; the
    // decoder then finds every pass empty.
    if (pixelBytes > 0) {
        FPixels.Allocate(pixelBytes);
    }
    if ((ColorType == 4 || ColorType == 6) && size_t(Width) * Height > 0) {
        FAlpha.Allocate(size_t(Width) * Height);
    }
    return true;
}

bool TChunkPLTE::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    // Tested on the declared length, before anything is read. The limit of 256 entries also bounds
    // the writes into the header's palette below.
    if (size % 3 != 0 || size / 3 > 256)
        throw EPNGInvalidPalette(kPngTextInvalidPalette);
    TChunk::LoadFromStream(stream, name, size);
    Count = int32_t(Data.size() / 3);
    TChunkIHDR& h = Owner->Header();
    const uint8_t* g = Owner->Gamma;
    for (int32_t i = 0; i < Count; ++i) {
        const uint8_t* rgb = Data.data() + 3 * i;
        // The file holds red, green, blue; entries are stored as blue, green, red and a zero. The
        // correction uses the gamma table as it stands when this chunk arrives.
        h.Palette[i][0] = g[rgb[2]];
        h.Palette[i][1] = g[rgb[1]];
        h.Palette[i][2] = g[rgb[0]];
        h.Palette[i][3] = 0;
    }
    return true;
}

uint32_t TChunkPLTE::Entry(int32_t index) const
{
    if (index < 0 || index >= Count)
        throw EPngError(kPngTextNoPaletteEntry);
    const uint8_t* e = Owner->Header().Palette[index];
    // Gives 0x00RRGGBB, with blue in the lowest byte: pure red is 0x00FF0000.
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
}

bool TChunktRNS::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    // A chunk beyond 256 bytes is refused before the copy into Alpha. Entries the chunk does not
    // reach keep 255, fully opaque.
    if (size > 256)
        throw EPNGInvalidPalette(kPngTextInvalidPalette);
    TChunk::LoadFromStream(stream, name, size);
    std::memset(Alpha, 255, sizeof Alpha);
    // An empty chunk holds no entries (and its data() may be null, which memcpy may not get).
    if (!Data.empty())
        std::memcpy(Alpha, Data.data(), Data.size());
    switch (Owner->Header().ColorType) {
    case 0:
    case 2: SingleTransparent = true; break;
    case 3:
        // For a palette, true when exactly one entry is not opaque, even if that entry is only
        // partly transparent. The values 0, 255, 255 give true; 0, 128 give false.
        SingleTransparent =
            std::count_if(Data.begin(), Data.end(), [](uint8_t a) { return a != 255; }) == 1;
        break;
    default: break;
    }
    return true;
}

bool TChunkgAMA::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    TChunk::LoadFromStream(stream, name, size);
    // A chunk of another size than 4 bytes, or a value outside what any encoder writes (the
    // range libpng accepts), says nothing about the file: the table stays as it is instead of
    // turning the picture black.
    if (Data.size() != 4)
        return true;
    const uint32_t v = PngBE32(Data.data());
    if (v < 16 || v > 625000000)
        return true;
    // The file stores gamma times 100000, and 2.2 is the display's exponent. The usual 45455 gives
    // about 1, which leaves the table an identity; 100000 gives about 0.4545, which lifts 128 to
    // 186.
    const double exponent = 1.0 / ((double(v) / 100000.0) * 2.2);
    uint8_t* g = Owner->Gamma;
    for (int i = 0; i < 256; ++i) {
        // Zero is handled apart because its logarithm is not finite.
        const double p = i == 0 ? 0.0 : std::exp(exponent * std::log(i / 255.0));
        g[i] = uint8_t(std::clamp(std::nearbyint(p * 255.0), 0.0, 255.0));
    }
    return true;
}

bool TChunktIME::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    TChunk::LoadFromStream(stream, name, size);
    // Any other length leaves the fields as they were, without an error. The year is two bytes,
    // high byte first.
    if (Data.size() == 7) {
        Year = uint16_t(Data[0] << 8 | Data[1]);
        Month = Data[2];
        Day = Data[3];
        Hour = Data[4];
        Minute = Data[5];
        Second = Data[6];
    }
    return true;
}

bool TChunktEXt::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    TChunk::LoadFromStream(stream, name, size);
    if (Data.size() > 2) {
        // A zero byte separates keyword and text. Without one, the whole chunk becomes the keyword
        // and Text is not touched.
        const auto zero = std::find(Data.begin(), Data.end(), 0);
        Keyword.assign(Data.begin(), zero);
        if (zero != Data.end())
            Text.assign(zero + 1, Data.end());
    }
    return true;
}

bool TChunkzTXt::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    TChunk::LoadFromStream(stream, name, size);
    if (Data.size() <= 3)
        return true;
    const auto zero = std::find(Data.begin(), Data.end(), 0);
    Keyword.assign(Data.begin(), zero);
    // Without a zero byte this lands beyond the end, and the next test leaves just the keyword.
    const size_t start = size_t(zero - Data.begin()) + 2;  // past the zero and the method
    if (start >= Data.size())
        return true;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return true;
    z.next_in = Data.data() + start;
    z.avail_in = uInt(Data.size() - start);
    std::string out;
    uint8_t piece[4096];
    int r = Z_OK;
    // The size is tested once per piece, so out may pass the limit by less than one piece; the
    // substr below trims it. The limit bounds what a small chunk can expand to.
    while (r == Z_OK && out.size() < kMaxPngTextBytes) {
        z.next_out = piece;
        z.avail_out = sizeof piece;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(reinterpret_cast<char*>(piece), sizeof piece - z.avail_out);
        if (r == Z_BUF_ERROR)
            break;
    }
    inflateEnd(&z);
    // Z_OK here means that the limit stopped the loop. Data that are damaged or end early finish
    // with another code, and Text is then left alone.
    if (r == Z_STREAM_END || r == Z_OK)
        Text = out.substr(0, kMaxPngTextBytes);
    return true;
}

// Decodes the whole picture on the first IDAT, with TPngIdatInput going on through the IDAT chunks
// after it. Each row is inflated, unfiltered against the row above, and then stored. The header
// must have been read, as Header() raises otherwise.
bool TChunkIDAT::LoadFromStream(TStream& stream, std::string_view name, uint32_t size)
{
    Name = name;
    DataSize = size;
    // Set before decoding, so ReadFromStream skips any IDAT chunks still left and accepts a file
    // that ends after this one.
    Owner->FIdatRead = true;
    const TChunkIHDR& h = Owner->Header();
    const int32_t fileBits = PngFileBitsPerPixel(h.ColorType, h.BitDepth);
    // Filters work on bytes: pixels smaller than a byte use a distance of 1, so a 1-bit row is
    // filtered against the preceding byte.
    const int bpp = std::max(1, fileBits / 8);
    const TPngUnfilterFunc unfilter = PngUnfilterFor(bpp);
    const uint8_t* gamma = Owner->Gamma;
    bool gammaIdentity = true;
    for (int i = 0; i < 256 && gammaIdentity; ++i)
        gammaIdentity = gamma[i] == i;

    TPngIdatInput input(stream, size);
    // Sized for the full width, which no interlaced pass exceeds, so both row buffers serve every
    // pass.
    const size_t fullRowBytes = (size_t(fileBits) * h.Width + 7) / 8;
    // One filter byte in front of each row; two rows, the one above and the current one.
    std::vector<uint8_t> rows(2 * (fullRowBytes + 1) + 16);
    uint8_t* cur = rows.data();
    uint8_t* prev = rows.data() + fullRowBytes + 1 + 8;

    const bool interlaced = h.InterlaceMethod == 1;
    const TPngPass* passes = interlaced ? kPngAdam7 : kPngNoInterlace;
    const int passCount = interlaced ? 7 : 1;
    for (int p = 0; p < passCount; ++p) {
        const TPngPass& ps = passes[p];
        // A pass without pixels has no bytes in the stream, not even filter bytes. An image 4
        // pixels wide has no second pass, which starts at column 4; reading one would shift
        // everything after it.
        if (ps.Col0 >= h.Width || ps.Row0 >= h.Height)
            continue;
        // Counts the columns from Col0 on, rounded up. For a width of 10 the second pass has (10 -
        // 4 + 7) / 8 = 1 column, number 4, since the next would be 12.
        const uint32_t passWidth = (h.Width - ps.Col0 + ps.ColStep - 1) / ps.ColStep;
        const size_t rowBytes = (size_t(fileBits) * passWidth + 7) / 8;
        // Each pass is filtered as an image of its own, so its first row must see zeros above it
        // and not the last row of the pass before.
        std::memset(prev + 1, 0, rowBytes);
        for (uint32_t y = ps.Row0; y < h.Height; y += ps.RowStep) {
            const TPngIdatInput::TResult r = input.Inflate(cur, rowBytes + 1);
            if (r == TPngIdatInput::rNoInput) {
                Owner->Cut = true;
                return false;  // the file ends here: the rows not decoded stay zero
            }
            if (r == TPngIdatInput::rStreamEnd)
                return PngFinishIdat(stream, input);  // the rows not decoded stay zero
            unfilter(cur[0], cur + 1, prev + 1, rowBytes);
            PngStoreRow(h, gamma, gammaIdentity, cur + 1, rowBytes,
                        {h.Row(y), h.AlphaRow(y), ps.Col0, ps.ColStep, passWidth});
            // The row just unfiltered becomes the one above, without a copy, and the older buffer
            // is overwritten by the next Inflate.
            std::swap(cur, prev);
        }
    }
    return PngFinishIdat(stream, input);
}

// ---- The image ------------------------------------------------------------------------------

TPNGObject::TPNGObject()
{
    for (int i = 0; i < 256; ++i)
        Gamma[i] = uint8_t(i);
}

TPNGObject::~TPNGObject() = default;

bool TPNGObject::HasHeader() const
{
    if (Chunks.empty())
        return false;
    const TChunk& first = *Chunks[0];
    // The exact type is compared, which is what makes the static_cast in Header() valid.
    return typeid(first) == typeid(TChunkIHDR);
}

TChunkIHDR& TPNGObject::Header() const
{
    if (!HasHeader())
        throw EPNGHeaderNotPresent(kPngTextHeaderNotPresent);
    return static_cast<TChunkIHDR&>(*Chunks[0]);
}

uint32_t TPNGObject::Width() const { return HasHeader() ? Header().Width : 0; }
uint32_t TPNGObject::Height() const { return HasHeader() ? Header().Height : 0; }

// Reads chunk after chunk in file order; each loader reaches the header, palette and gamma through
// its owner, so earlier chunks shape how later ones are decoded. A file that yields no IDAT is
// refused at the end, even if it closes properly with IEND.
void TPNGObject::ReadFromStream(TStream& stream)
{
    // The table is reset because a gAMA chunk of an earlier picture would otherwise colour this
    // one.
    for (int i = 0; i < 256; ++i)
        Gamma[i] = uint8_t(i);
    Chunks.clear();
    FIdatRead = false;
    InterlaceMethod = 0;

    uint8_t sig[8];
    if (stream.ReadUpTo({sig, 8}) != 8 || std::memcmp(sig, kPngSignature, 8) != 0)
        throw EPNGInvalidFileHeader(kPngTextInvalidFileHeader);

    for (int count = 1;; ++count) {
        uint8_t head[8];
        if (stream.ReadUpTo({head, 4}) < 4) {
            // The image is complete once its data were decoded; a missing trailer after it
            // loses nothing.
            if (FIdatRead)
                break;
            throw EPngUnexpectedEnd(kPngTextUnexpectedEnd);
        }
        const uint32_t length = PngBE32(head);
        const size_t got = stream.ReadUpTo({head + 4, 4});
        const std::string_view name(reinterpret_cast<const char*>(head + 4), got);
        // Tested before the cut-off check, so a first chunk name that is cut short is reported as
        // a missing IHDR.
        if (count == 1 && name != "IHDR")
            throw EPNGIHDRNotFirst(kPngTextIHDRNotFirst);
        if (got < 4)
            throw EPngUnexpectedEnd(kPngTextUnexpectedEnd);
        if (name == "cHRM" || (name == "IDAT" && FIdatRead)) {
            // The 4 is the CRC. The sum is taken in 64 bits, since a length near the 32-bit
            // maximum would wrap to a tiny skip.
            PngSkip(stream, uint64_t(length) + 4);
            continue;
        }
        // A second header would make a second image's buffers; the first one rules.
        if (count > 1 && name == "IHDR")
            throw EPngInvalidIHDR(kPngTextInvalidIHDR);
        const TChunkClass& cls = ChunkClassFor(name);
        const bool critical = PngIsCritical(name);
        if (IsGenericChunkClass(cls) && critical)
            throw EPNGUnknownCriticalChunk(kPngTextUnknownCriticalChunk);
        // IDAT and IEND are exempt, so a file with very many small chunks still gets its picture
        // decoded and its end recognised.
        if (name != "IDAT" && name != "IEND" &&
            (Chunks.size() >= kMaxPngChunks || (!critical && length > kMaxPngChunkData))) {
            PngSkip(stream, uint64_t(length) + 4);
            continue;
        }
        // The chunk joins the list before it loads. IHDR thereby becomes Chunks[0], where Header()
        // looks for it, and the list owns the object if loading raises.
        Chunks.emplace_back(cls.Create(this));
        // Among the loaders here only IDAT's returns false, when the file ends inside or right
        // after the image data; what was decoded is kept.
        if (!Chunks.back()->LoadFromStream(stream, name, length))
            break;
        if (name == "IEND")
            break;
    }
    if (!FIdatRead)
        throw EPNGNoImageData(kPngTextNoImageData);
}

}  // namespace kov
