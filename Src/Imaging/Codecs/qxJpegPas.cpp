// qxJpegPas - JPEG decoding through the IJG library (libjpeg-turbo): whole or scaled.
#include "qxJpegPas.h"
#include "SysBitmap.h"
#include "SysLock.h"
#include "SysPixelFormat.h"
#include "qxBitmap.h"
#include "qxStream.h"
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

namespace kov {
namespace {

// The grey of rows a damaged scan did not deliver.
constexpr int kJpegMissingGrey = 128;

// Library errors leave the library's frames by longjmp (exceptions must not cross C frames)
// and become EJpegError on our side.
struct TJpegErrorMgr {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    int Code;
    char Text[JMSG_LENGTH_MAX];
    bool DataEnded;  // the library ran out of data and made up the rest (grey)
};

void JpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
    err->Code = err->Pub.msg_code;
    err->Pub.format_message(cinfo, err->Text);
    std::longjmp(err->Jump, 1);
}

// Warnings and trace messages are dropped, but for the one that says the file ends before its
// picture does: the library goes on with made-up data, which is damage, not a warning.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
    if (level == -1 && err->Pub.msg_code == JWRN_JPEG_EOF && !err->DataEnded) {
        err->DataEnded = true;
        err->Code = err->Pub.msg_code;
        err->Pub.format_message(cinfo, err->Text);
    }
}
void JpegOutputMessage(j_common_ptr) {}

struct TJpegProgressMgr {
    jpeg_progress_mgr Pub;
    const std::function<void(int32_t)>* Report;
    uint32_t LastTick;
    bool Started;
    int32_t LastPercent;
};

void JpegProgress(j_common_ptr cinfo)
{
    auto* p = reinterpret_cast<TJpegProgressMgr*>(cinfo->progress);
    const uint32_t now = SysTickCount();
    if (!p->Started) {  // the first call only starts the interval
        p->Started = true;
        p->LastTick = now;
        return;
    }
    if (now - p->LastTick < 500)
        return;
    p->LastTick = now;
    const jpeg_progress_mgr& m = p->Pub;
    if (m.pass_limit <= 0 || m.total_passes <= 0)
        return;
    const int32_t percent = int32_t(
        (double(m.pass_counter) / m.pass_limit + m.completed_passes) * 100.0 / m.total_passes);
    if (percent == p->LastPercent)
        return;
    p->LastPercent = percent;
    (*p->Report)(percent);
}

// One decompressor over bytes in memory; destroyed with the object.
struct TJpegJob {
    jpeg_decompress_struct Info;
    TJpegErrorMgr Err;
    TJpegProgressMgr Prog;
    bool Created = false;

    TJpegJob()
    {
        std::memset(&Info, 0, sizeof Info);
        std::memset(&Err, 0, sizeof Err);
        std::memset(&Prog, 0, sizeof Prog);
    }
    ~TJpegJob()
    {
        if (Created)
            jpeg_destroy_decompress(&Info);
    }
    TJpegJob(const TJpegJob&) = delete;
    TJpegJob& operator=(const TJpegJob&) = delete;

    [[noreturn]] void Raise() const
    {
        throw EJpegError("JPEG error #" + std::to_string(Err.Code) + ": " + Err.Text);
    }
};

// The steps that call into the library hold no object with a destructor: a longjmp out of them
// skips nothing. Each answers false when the library raised an error.
bool JpegOpen(TJpegJob& job, const uint8_t* data, size_t size)
{
    job.Info.err = jpeg_std_error(&job.Err.Pub);
    job.Err.Pub.error_exit = &JpegErrorExit;
    job.Err.Pub.emit_message = &JpegEmitMessage;
    job.Err.Pub.output_message = &JpegOutputMessage;
    if (setjmp(job.Err.Jump))
        return false;
    jpeg_create_decompress(&job.Info);
    job.Created = true;
    jpeg_mem_src(&job.Info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&job.Info, TRUE);
    return true;
}

bool JpegStart(TJpegJob& job)
{
    if (setjmp(job.Err.Jump))
        return false;
    jpeg_start_decompress(&job.Info);
    return true;
}

// CMYK rows (4 bytes a pixel) into R8G8B8 (blue, green, red). Adobe stores the inks inverted
// (255 = no ink); a plain file stores ink amounts.
void JpegCmykToBgr(uint8_t* row, int32_t width, const uint8_t* cmyk, bool inverted)
{
    for (int32_t x = 0; x < width; ++x, cmyk += 4, row += 3) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        row[0] = uint8_t((y * k + 127) / 255);
        row[1] = uint8_t((m * k + 127) / 255);
        row[2] = uint8_t((c * k + 127) / 255);
    }
}

bool JpegReadRows(TJpegJob& job, JSAMPARRAY rows, JDIMENSION count)
{
    if (setjmp(job.Err.Jump))
        return false;
    while (job.Info.output_scanline < count) {
        const JDIMENSION at = job.Info.output_scanline;
        // Several lines per call when the library offers them.
        if (jpeg_read_scanlines(&job.Info, rows + at, count - at) == 0)
            break;
    }
    jpeg_finish_decompress(&job.Info);
    return true;
}

// CMYK through a strip of rows, converted into the bitmap's rows as they come.
bool JpegReadCmykRows(TJpegJob& job, JSAMPARRAY rows, JDIMENSION count, uint8_t* strip,
                      JDIMENSION stripRows, bool inverted)
{
    if (setjmp(job.Err.Jump))
        return false;
    const JDIMENSION w = job.Info.output_width;
    JSAMPROW stripRowPtrs[16];
    for (JDIMENSION i = 0; i < stripRows; ++i)
        stripRowPtrs[i] = strip + size_t(i) * w * 4;
    while (job.Info.output_scanline < count) {
        const JDIMENSION at = job.Info.output_scanline;
        const JDIMENSION n = jpeg_read_scanlines(&job.Info, stripRowPtrs, stripRows);
        if (n == 0)
            break;
        for (JDIMENSION i = 0; i < n && at + i < count; ++i)
            JpegCmykToBgr(rows[at + i], int32_t(w), stripRowPtrs[i], inverted);
    }
    jpeg_finish_decompress(&job.Info);
    return true;
}

TJpegColorSpace JpegSpaceOf(J_COLOR_SPACE cs)
{
    switch (cs) {
    case JCS_GRAYSCALE: return TJpegColorSpace::Gray;
    case JCS_RGB: return TJpegColorSpace::RGB;
    case JCS_YCbCr: return TJpegColorSpace::YCbCr;
    case JCS_CMYK: return TJpegColorSpace::CMYK;
    case JCS_YCCK: return TJpegColorSpace::YCCK;
    default: return TJpegColorSpace::Unknown;
    }
}

}  // namespace

TJpegLoader::TJpegLoader() : Data(New<TJPEGData>()) {}

void TJpegLoader::LoadFromStream(TStream& stream, int64_t maxBytes)
{
    Data = New<TJPEGData>();
    const int64_t size = stream.GetSize();
    int64_t want = maxBytes;
    if (size >= 0)
        want = std::min(want, size - stream.GetPosition());
    if (want > kMaxJpegFileBytes) {
        if (size >= 0)
            throw EStreamError("JPEG file too large to keep in memory");
        want = kMaxJpegFileBytes;
    }
    std::vector<uint8_t>& bytes = Data->Bytes;
    // Read through a small piece that stays cached rather than straight into the large block:
    // the system's copy into a block of cold pages cost more than the decode's second copy.
    if (size >= 0)
        bytes.reserve(size_t(std::max<int64_t>(want, 0)));
    {
        uint8_t piece[65536];
        while (int64_t(bytes.size()) < want) {
            const int32_t n = stream.Read(piece, int32_t(std::min<int64_t>(sizeof piece,
                                                                          want - int64_t(bytes.size()))));
            if (n <= 0)
                break;
            bytes.insert(bytes.end(), piece, piece + n);
        }
    }
    if (bytes.empty())
        return;
    TJpegJob job;
    if (!JpegOpen(job, bytes.data(), bytes.size()))
        job.Raise();
    TJPEGData& d = *Data;
    d.Width = int32_t(job.Info.image_width);
    d.Height = int32_t(job.Info.image_height);
    d.ColorSpace = JpegSpaceOf(job.Info.jpeg_color_space);
    d.IsGray = d.ColorSpace == TJpegColorSpace::Gray;
    d.IsCmyk = d.ColorSpace == TJpegColorSpace::CMYK || d.ColorSpace == TJpegColorSpace::YCCK;
    d.AdobeInverted = job.Info.saw_Adobe_marker != 0;
    d.NoRgb = d.ColorSpace == TJpegColorSpace::Unknown;
    d.IsProgressive = jpeg_has_multiple_scans(&job.Info) != 0;
}

TRef<TSysBitmap> TJpegLoader::Decode(int32_t scaleShift)
{
    KOV_ASSERT(scaleShift >= 0 && scaleShift <= 3);
    Damage.clear();
    const TJPEGData& d = *Data;
    const int32_t denom = 1 << scaleShift;
    if (d.NoRgb || d.Bytes.empty()) {
        // Not decodable into colours: an opaque black picture of the level's size.
        TRef<TSysBitmap> black = CreateSysBitmap((d.Width + denom - 1) / denom,
                                                 (d.Height + denom - 1) / denom, R8G8B8);
        return black;
    }
    if (Progress)
        Progress(0);
    TJpegJob job;
    if (!JpegOpen(job, d.Bytes.data(), d.Bytes.size()))
        job.Raise();
    jpeg_decompress_struct& ci = job.Info;
    ci.scale_num = 1;
    ci.scale_denom = unsigned(denom);
    ci.do_block_smoothing = BlockSmoothing ? TRUE : FALSE;
    if (!BestQuality) {
        ci.dct_method = JDCT_IFAST;
        ci.two_pass_quantize = FALSE;
        ci.dither_mode = JDITHER_ORDERED;
    }
    // Colour and grey files straight into blue, green, red; CMYK as the library delivers it.
    ci.out_color_space = d.IsCmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (Progress) {
        job.Prog.Pub.progress_monitor = &JpegProgress;
        job.Prog.Report = &Progress;
        job.Prog.LastPercent = -1;
        ci.progress = &job.Prog.Pub;
    }
    if (!JpegStart(job))
        job.Raise();
    const int32_t w = int32_t(ci.output_width), h = int32_t(ci.output_height);
    // Every row is written below, or the decode fails and the bitmap goes unseen: the library
    // refuses to finish before the last row.
    TRef<TSysBitmap> bitmap = CreateSysBitmapForOverwrite(w, h, R8G8B8);
    std::vector<JSAMPROW> rows(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        rows[size_t(y)] = bitmap->ScanLine(y);
    bool whole;
    if (d.IsCmyk) {
        const JDIMENSION stripRows =
            JDIMENSION(std::clamp(ci.rec_outbuf_height, 1, 16));
        std::vector<uint8_t> strip(size_t(w) * 4 * stripRows);
        whole = JpegReadCmykRows(job, rows.data(), JDIMENSION(h), strip.data(), stripRows,
                                 d.AdobeInverted);
    } else {
        whole = JpegReadRows(job, rows.data(), JDIMENSION(h));
    }
    if (!whole) {
        // Damage met inside the scan (a stray marker, data cut short): the rows delivered
        // before it stand, the rest is grey, as the library shows data it cannot read. A file
        // that gave no row at all is no picture.
        const int32_t done = std::min(int32_t(ci.output_scanline), h);
        if (done == 0)
            job.Raise();
        for (int32_t y = done; y < h; ++y)
            std::memset(rows[size_t(y)], kJpegMissingGrey, size_t(w) * 3);
        Damage = "JPEG error #" + std::to_string(job.Err.Code) + ": " + job.Err.Text;
    } else if (job.Err.DataEnded) {
        // Cut short: the rows past the end came out grey.
        Damage = "JPEG error #" + std::to_string(job.Err.Code) + ": " + job.Err.Text;
    }
    if (Progress)
        Progress(100);
    return bitmap;
}

}  // namespace kov
