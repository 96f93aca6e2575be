// MediaFileCheck - whether a file a show names gives what the show says it is.
#include "MediaFileCheck.h"
#include "GetProjFiles.h"
#include "KovObjectUtilsLite.h"
#include "qxFileAccessorIntf.h"
#include "qxAudioSource.h"
#include "qxImage.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qxVideoSource.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <string>
#include <vector>

namespace kov {

namespace {

// A JPEG's data after its first scan are searched for the end marker in blocks of this size.
constexpr int32_t kJpegSearchBlock = 64 << 10;
// A JPEG's segments before its first scan, walked at most this many.
constexpr int32_t kMaxJpegSegments = 4096;
// A WAV file's chunks before its data, walked at most this many.
constexpr int32_t kMaxWavChunks = 4096;

bool ReadExactly(TStream& s, int64_t at, uint8_t* to, int32_t count)
{
    s.SetPosition(at);
    return s.Read(std::span<uint8_t>(to, size_t(count)), 0, count) == count;
}

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The PNG's chunks walked by their lengths to "IEND".
UnicodeString PngEndFault(TStream& s, int64_t size)
{
    int64_t at = 8;
    while (at + 12 <= size) {
        uint8_t head[8];
        if (!ReadExactly(s, at, head, 8))
            break;
        if (std::equal(head + 4, head + 8, "IEND"))
            return {};
        at += 12 + int64_t(BigEndian32(head));
    }
    return u"the file ends before its picture does";
}

// The JPEG's segments walked to its first scan; after it the end marker must come (no scan
// holds the bytes FF D9). What a camera appends after the picture (a video, say) may hold them
// too: the picture is whole then as well.
UnicodeString JpegEndFault(TStream& s, int64_t size)
{
    int64_t at = 2;
    int64_t scan = -1;
    for (int32_t n = 0; n < kMaxJpegSegments && scan < 0 && at + 4 <= size; ++n) {
        uint8_t m[4];
        if (!ReadExactly(s, at, m, 4) || m[0] != 0xFF)
            break;
        if (m[1] == 0xFF) {  // fill bytes before a marker
            ++at;
            continue;
        }
        if (m[1] == 0xDA)
            scan = at;
        at += 2 + (uint32_t(m[2]) << 8 | m[3]);
    }
    if (scan < 0)
        return u"the file ends before its first scan";
    std::vector<uint8_t> block(size_t(kJpegSearchBlock) + 1);
    bool lastWasFF = false;
    for (int64_t from = scan; from < size; from += kJpegSearchBlock) {
        const int32_t n = int32_t(std::min<int64_t>(kJpegSearchBlock, size - from));
        if (!ReadExactly(s, from, block.data(), n))
            return u"the file cannot be read to its end";
        if (lastWasFF && block[0] == 0xD9)
            return {};
        for (int32_t i = 0; i + 1 < n; ++i)
            if (block[size_t(i)] == 0xFF && block[size_t(i) + 1] == 0xD9)
                return {};
        lastWasFF = block[size_t(n) - 1] == 0xFF;
    }
    return u"the file ends before its picture does";
}

UnicodeString PictureEndFault(TStream& s, int64_t size);

UnicodeString PictureFault(TStream& s, const UnicodeString& name, int64_t size)
{
    s.SetPosition(0);
    TRef<TBitmapStore> store;
    try {
        store = LoadBitmapStore(&s, name, false, nullptr);
    } catch (const TCommonException& e) {
        return e.Message();
    }
    if (!store)
        return u"no picture reader takes it";
    const int32_t w = store->Params.Width, h = store->Params.Height;
    store.Reset();
    if (w <= 0 || h <= 0)
        return u"it is " + IntToStr(w) + u" x " + IntToStr(h) + u" pixels";
    return PictureEndFault(s, size);
}

UnicodeString PictureEndFault(TStream& s, int64_t size)
{
    uint8_t head[8] = {};
    if (!ReadExactly(s, 0, head, 8))
        return {};
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (std::equal(head, head + 8, kPng))
        return PngEndFault(s, size);
    if (head[0] == 0xFF && head[1] == 0xD8)
        return JpegEndFault(s, size);
    return {};
}

uint32_t LittleEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The chunks of a RIFF WAVE file walked to its data: a format without channels, rate or bits,
// or data claimed beyond the file's end. Empty for other files.
UnicodeString WavHeaderFault(TStream& s)
{
    const int64_t size = s.GetSize();
    uint8_t head[16];
    if (!ReadExactly(s, 0, head, 12) || !std::equal(head, head + 4, "RIFF") ||
        !std::equal(head + 8, head + 12, "WAVE"))
        return {};
    int64_t at = 12;
    for (int32_t n = 0; n < kMaxWavChunks && at + 8 <= size; ++n) {
        if (!ReadExactly(s, at, head, 8))
            break;
        const int64_t length = LittleEndian(head + 4, 4);
        if (std::equal(head, head + 4, "fmt ")) {
            uint8_t f[16];
            if (length < 16 || !ReadExactly(s, at + 8, f, 16))
                return u"its format chunk is cut short";
            const uint32_t channels = LittleEndian(f + 2, 2), rate = LittleEndian(f + 4, 4);
            const uint32_t bits = LittleEndian(f + 14, 2);
            if (channels == 0 || rate == 0 || bits == 0)
                return UTF8ToUnicode("its format gives " + std::to_string(channels) +
                                     " channels of " + std::to_string(bits) + " bits at " +
                                     std::to_string(rate) + " Hz");
        } else if (std::equal(head, head + 4, "data")) {
            if (at + 8 + length > size)
                return UTF8ToUnicode("its data chunk claims " + std::to_string(length) +
                                     " bytes, the file holds " + std::to_string(size - at - 8));
            return {};
        }
        at += 8 + length + (length & 1);
    }
    return {};
}

UnicodeString SoundFault(TStream& s, const UnicodeString& name)
{
    // A WAV file's own header says what it holds: decoders that read on past a lying length
    // or guess a missing format do not make it whole.
    if (UnicodeString fault = WavHeaderFault(s); !fault.empty())
        return fault;
    s.SetPosition(0);
    TRef<TAudioSource> audio;
    try {
        // A PCM WAV file that the program's own reader takes is a sound whatever the
        // decoders ahead of it in the chain say: read here, no decoder library is loaded.
        TWavInfo info;
        if (ReadWavHeader(s, info) == 1)
            audio = New<TWavAudioSource>(TRef<TStream>::Share(&s), info, 0);
        else
            s.SetPosition(0);
        if (!audio)
            audio = OpenAudioStream(TRef<TStream>::Share(&s), name, 0);
    } catch (const TCommonException& e) {
        return e.Message();
    }
    if (!audio)
        return u"no sound decoder takes it";
    const TAudioFormat& f = audio->Format;
    if (f.Channels <= 0 || f.SampleRate <= 0 || f.BitsPerSample <= 0)
        return u"it gives " + IntToStr(f.Channels) + u" channels of " +
               IntToStr(f.BitsPerSample) + u" bits at " + IntToStr(f.SampleRate) + u" Hz";
    if (!(audio->DurationMs > 0))
        return u"it holds no sound";
    return {};
}

UnicodeString VideoFault(TStream& s, const UnicodeString& name)
{
    s.SetPosition(0);
    TRef<TVideoSource> video;
    try {
        video = OpenVideoSource(&s, false, name, TVideoExtParams());
    } catch (const TCommonException& e) {
        return e.Message();
    }
    if (!video)
        return u"no video decoder takes it";
    if (video->Params.Width <= 0 || video->Params.Height <= 0)
        return u"it gives no picture size";
    return {};
}

UnicodeString IconFault(TStream& s, const UnicodeString& name)
{
    if (ExtractFileExt(name) != u".ico")
        return u"an icon file ends in \".ico\"";
    uint8_t head[6] = {};
    if (!ReadExactly(s, 0, head, 6) || head[0] != 0 || head[1] != 0 || head[2] != 1 ||
        head[3] != 0 || (head[4] == 0 && head[5] == 0))
        return u"it is no icon";
    return {};
}

}  // namespace

UnicodeString MediaKindWord(uint8_t kinds)
{
    if (kinds & kMediaPicture)
        return u"picture";
    if (kinds & kMediaVideo)
        return u"video";
    if (kinds & kMediaSound)
        return u"sound";
    return u"icon";
}

namespace {

// Why stream does not give the one kind (a kMedia... bit); empty when it does.
UnicodeString KindFault(TStream& stream, const UnicodeString& name, uint8_t kind, int64_t size)
{
    if (size <= 0)
        return u"the file is empty";
    switch (kind) {
    case kMediaPicture:
        return PictureFault(stream, name, size);
    case kMediaSound:
        return SoundFault(stream, name);
    case kMediaVideo:
        return VideoFault(stream, name);
    case kMediaIcon:
        return IconFault(stream, name);
    default:
        return {};
    }
}

// The first kind of kinds stream does not give, with why; 0 when it gives them all.
uint8_t FirstFault(TStream& stream, const UnicodeString& name, uint8_t kinds, UnicodeString& why)
{
    const int64_t size = stream.GetSize();
    // A video that decodes is whole without a sound track: its sound is asked of it only when
    // it names no video kind.
    if (kinds & kMediaVideo)
        kinds = uint8_t(kinds & ~kMediaSound);
    for (uint8_t kind : {kMediaPicture, kMediaVideo, kMediaSound, kMediaIcon})
        if (kinds & kind) {
            why = KindFault(stream, name, kind, size);
            if (!why.empty())
                return kind;
        }
    return 0;
}

}  // namespace

UnicodeString ShownFileName(const UnicodeString& name)
{
    UnicodeString shown;
    for (char16_t c : name)
        shown += c ? UnicodeString(1, c) : UnicodeString(u"\\0");
    return shown;
}

std::vector<TShowMedium> ShowMediaOf(TIniFile* ini, uint8_t kinds)
{
    auto collector = New<TGetProjFiles>();
    collector->CollectFiles(false, ini, nullptr);
    std::vector<TShowMedium> media;
    for (size_t i = 0; i < collector->UniqueFiles.size(); ++i) {
        const uint8_t wanted = collector->UniqueKinds[i] & kinds;
        if (!wanted)
            continue;
        UnicodeString name, suffix;
        SplitFileSuffix(collector->UniqueFiles[i], name, suffix);
        media.push_back({name, wanted});
    }
    return media;
}

size_t NameUndecodableFiles(const std::vector<TShowMedium>& media, TFileAccessorIntf& accessor)
{
    size_t found = 0;
    for (const TShowMedium& m : media) {
        TRef<TStream> s = accessor.OpenStream(m.Name);
        UnicodeString why;
        const uint8_t kind = s ? FirstFault(*s, m.Name, m.Kinds, why) : uint8_t(0);
        if (!kind)
            continue;
        ++found;
        ReportUndecodableFile(MediaKindWord(kind), m.Name, why,
                              kind == kMediaSound ? u"it is silent" : u"it is drawn as missing");
    }
    return found;
}

size_t NameUndecodableShowFiles(TIniFile* ini, TFileAccessorIntf& accessor, uint8_t kinds)
{
    return NameUndecodableFiles(ShowMediaOf(ini, kinds), accessor);
}

UnicodeString DecodedPictureFault(TStream& stream)
{
    const UnicodeString why = PictureEndFault(stream, stream.GetSize());
    return why.empty() ? why : u"not a picture: " + why;
}

UnicodeString MediaFault(TStream& stream, const UnicodeString& name, uint8_t kinds)
{
    UnicodeString why;
    const uint8_t kind = FirstFault(stream, name, kinds, why);
    if (!kind)
        return {};
    return (kind == kMediaIcon ? u"not an " : u"not a ") + MediaKindWord(kind) + u": " + why;
}

}  // namespace kov
