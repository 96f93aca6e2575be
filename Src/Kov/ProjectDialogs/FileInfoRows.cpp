// FileInfoRows - the rows of the file information dialog.
#include "FileInfoRows.h"
#include "FFMpegDll2.h"
#include "FFMpegDll2Audio.h"
#include "FFMpegDll2Video.h"
#include "GetImageSizeThread.h"
#include "JpegExif.h"
#include "VumExifIPTC.h"
#include "qxLocal.h"
#include "qxStream.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

namespace kov {

namespace {

// Cuts before it replaces, so the loop is bounded by the cap however long the tag is. Control
// characters such as line breaks become blanks, which keeps a value on one line.
UnicodeString Capped(const UnicodeString& s)
{
    UnicodeString out = s.size() > kFileInfoValueCap ? s.substr(0, kFileInfoValueCap) : s;
    for (char16_t& c : out)
        if (c < 32)
            c = u' ';
    return out;
}

// Collects the rows in the order of the calls, which is the order they are returned in. Group adds
// its caption at once, so a caller has to know that there is something to list before calling it.
class TFileInfoRowsBuilder {
public:
    std::vector<TFileInfoRow> Rows;

    void Group(const char16_t* key) { Rows.push_back({key, {}, true}); }
    void Always(const char16_t* key, const UnicodeString& value)
    {
        Rows.push_back({key, Capped(value), false});
    }
    void NotEmpty(const char16_t* key, const UnicodeString& value)
    {
        if (!value.empty())
            Always(key, value);
    }
};

UnicodeString Text(const char16_t* key)
{
    return GetTranslationOrMark(u"FileInfoFormEx", key);
}

// Adds nothing when the file can't be read or holds no EXIF data. width and height are the size
// measured by the caller.
void AddExif(TFileInfoRowsBuilder& b, const UnicodeString& path, int32_t width, int32_t height)
{
    TExif exif;
    try {
        exif.LoadFromFile(path);
    } catch (const std::exception&) {
        return;
    }
    if (!exif.ExifFound)
        return;
    b.Group(u"99");
    b.NotEmpty(u"100", exif.ImageDescription);
    b.NotEmpty(u"101", exif.Make);
    b.NotEmpty(u"102", exif.Model);
    // The orientation comes from the measured size, not from an EXIF field. A square picture, or a
    // size of 0 x 0, takes the text of key 127.
    b.Always(u"103", Text(width < height ? u"128" : u"127"));
    b.NotEmpty(u"104", exif.Copyright);
    b.NotEmpty(u"105", exif.DateTime);
    b.NotEmpty(u"106", exif.DateTimeOriginal);
    b.NotEmpty(u"107", exif.DateTimeDigitized);
    b.NotEmpty(u"108", exif.UserComment);
    b.NotEmpty(u"109", exif.Software);
    b.NotEmpty(u"110", exif.Artist);
    b.NotEmpty(u"111", exif.ExposureTime);
    b.NotEmpty(u"112", exif.FocalLength);
    b.NotEmpty(u"113", exif.ExposureProgramText);
    b.NotEmpty(u"114", exif.FNumber);
    b.NotEmpty(u"115", exif.ShutterSpeed);
    b.NotEmpty(u"116", exif.Aperture);
    b.NotEmpty(u"117", exif.MaxAperture);
    b.NotEmpty(u"118", exif.CompressedBitsPerPixel);
    // A resolution of 0 counts as not given, and its row stays out.
    if (exif.XResolution)
        b.Always(u"121", UTF8ToUnicode(std::to_string(exif.XResolution)));
    if (exif.YResolution)
        b.Always(u"122", UTF8ToUnicode(std::to_string(exif.YResolution)));
    b.NotEmpty(u"124", exif.LightSourceText);
    b.NotEmpty(u"125", exif.FlashText);
    // This row appears in every EXIF group: a speed of 0 shows as the fixed word "Auto", which
    // doesn't pass through the language texts.
    b.Always(u"126", exif.ISOSpeed ? IntToStr(int32_t(exif.ISOSpeed)) : UnicodeString(u"Auto"));
}

void AddIptc(TFileInfoRowsBuilder& b, const UnicodeString& path)
{
    TRef<TIPTCData> iptc = New<TIPTCData>();
    try {
        iptc->LoadFromJPEGFile(path);
    } catch (const std::exception&) {
        // A broken block shows what was read before it broke.
    }
    if (iptc->IsEmpty())
        return;
    struct Dataset { const char16_t* Key; uint8_t Id; bool Repeats; };
    // The order of this table is the order of the rows. Repeats selects how a dataset is read; of
    // a repeated one just the first value is shown.
    static constexpr Dataset kDatasets[] = {
        {u"215", 122, true}, {u"201", 5, false},   {u"210", 105, false}, {u"214", 120, false},
        {u"202", 40, false}, {u"203", 80, true},   {u"204", 85, true},   {u"211", 110, false},
        {u"212", 115, false}, {u"213", 116, false}, {u"208", 101, false}, {u"205", 90, false},
        {u"206", 92, false}, {u"207", 95, false},  {u"209", 103, false},
    };
    b.Group(u"200");
    for (const Dataset& d : kDatasets) {
        if (d.Repeats) {
            const std::vector<UnicodeString> values = iptc->GetRepeated(d.Id);
            if (!values.empty())
                b.Always(d.Key, values.front());
        } else {
            b.NotEmpty(d.Key, iptc->GetString(d.Id));
        }
    }
}

UnicodeString Number(int64_t n)
{
    return UTF8ToUnicode(std::to_string(n));
}

// Adds the video group, or nothing when the file can't be opened or has no video stream. That lets
// FileInfoRows call it for sound files too.
void AddVideo(TFileInfoRowsBuilder& b, const UnicodeString& path)
{
    // Declared before the decoder, so it is released after it; the decoder is given the bare
    // pointer to this stream.
    TRef<TStream> stream = ReadFile(path);
    if (!stream)
        return;
    TRef<TFFMpegVideo> video = New<TFFMpegVideo>();
    if (!video->Open(stream.Get(), path) || video->VideoStreamCount < 1)
        return;
    // A copy, so decoding a frame further down can't change the values shown.
    const TVideoStreamInfo info = video->Info;
    // The stream's own length goes first, and the decoder's DurationUs stands in when the stream
    // tells none. Both are in microseconds and are divided down to milliseconds for the text.
    const int64_t us = info.DurationUs > 0 ? info.DurationUs : video->DurationUs;
    b.Group(u"13");
    b.Always(u"18", info.CodecName);
    b.Always(u"14", FileInfoDurationText(us > 0 ? us / 1000 : 0));
    b.Always(u"15", IntToStr(std::max(info.Width, 0)) + u" x " + IntToStr(std::max(info.Height, 0)));
    b.Always(u"16", FileInfoFrameRateText(info.FrameRate.Num, info.FrameRate.Den));
    // One frame is decoded before Interlaced is read. Without a frame the row is left out, so no
    // scan type is claimed for a video that gave none.
    bool decoded = false;
    try {
        decoded = video->DecodeFrame(kFFNoPts) && video->HasFrame;
    } catch (const std::exception&) {
        decoded = false;  // a broken first frame: the row stays out
    }
    if (decoded)
        b.Always(u"21", Text(video->Interlaced ? u"23" : u"22"));
    // Compared with a tolerance of 0.001, as the ratio is a float: 1.778 still counts as 16 : 9
    // but 1.78 doesn't. Any other ratio leaves the row in place with an empty value.
    const float aspect = info.DisplayAspect;
    b.Always(u"38", std::fabs(aspect - 16.0f / 9.0f) <= 0.001f ? UnicodeString(u"16 : 9")
                    : std::fabs(aspect - 4.0f / 3.0f) <= 0.001f ? UnicodeString(u"4 : 3")
                                                                : UnicodeString());
    if (info.Rotation != 0)
        b.Always(u"40", IntToStr(info.Rotation) + u"\u00b0");
    video->Close();
}

// Called for videos as well as sounds. The audio group and the tag group are decided separately,
// so a file without a usable audio stream can still show its tags.
void AddAudioAndTags(TFileInfoRowsBuilder& b, const UnicodeString& path)
{
    TRef<TStream> stream = ReadFile(path);
    if (!stream)
        return;
    TRef<TFFMpegAudio> audio = New<TFFMpegAudio>();
    if (!audio->Open(stream.Get(), path, false))
        return;
    const TAudioStreamInfo& info = audio->Info;
    const int64_t us = info.DurationUs > 0 ? info.DurationUs : audio->DurationUs;
    if (audio->AudioStreamCount > 0 && us > 0) {
        b.Group(u"17");
        // "und" is the ISO 639 code for an undetermined language, so it is treated like a missing
        // one.
        if (info.Language != u"und")
            b.NotEmpty(u"24", info.Language);
        b.Always(u"18", info.CodecName);
        b.Always(u"19", Number(std::max(info.Channels, 0)));
        // Whole thousands, cut and not rounded: 127999 shows as 127.
        if (info.BitRate > 0)
            b.Always(u"36", Number(info.BitRate / 1000) + u" " + Text(u"37"));
        b.Always(u"20", Number(std::max(info.SampleRate, 0)) + u" " + Text(u"35"));
    }
    TFileStreamInfo tags;
    audio->GetFileInfo(tags);
    // Tests the same eight tags that are listed below. A tag added to the rows must be added here
    // too, or a file holding just that tag would show no tag group.
    if (tags.Author.empty() && tags.Album.empty() && tags.Year == 0 && tags.Title.empty() &&
        tags.Track == 0 && tags.Genre.empty() && tags.Comment.empty() && tags.Copyright.empty())
        return;
    b.Group(u"33");
    b.NotEmpty(u"26", tags.Author);
    b.NotEmpty(u"29", tags.Album);
    if (tags.Year != 0)
        b.Always(u"30", Number(tags.Year));
    b.NotEmpty(u"25", tags.Title);
    if (tags.Track != 0)
        b.Always(u"31", Number(tags.Track));
    b.NotEmpty(u"32", tags.Genre);
    b.NotEmpty(u"28", tags.Comment);
    b.NotEmpty(u"27", tags.Copyright);
    audio->Close();
}

}  // namespace

// Cuts to whole seconds and treats a negative length as 0. 3725000 ms is 3725 s and gives
// "1:02:05"; 59999 ms gives "00:59".
UnicodeString FileInfoDurationText(int64_t ms)
{
    const int64_t total = std::max<int64_t>(ms, 0) / 1000;
    const int64_t hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    char text[64];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", (long long)hours,
                      (long long)minutes, (long long)seconds);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", (long long)minutes, (long long)seconds);
    return UTF8ToUnicode(text);
}

UnicodeString FileInfoFrameRateText(int32_t num, int32_t den)
{
    const double rate = (num != 0 && den != 0) ? double(num) / den : 0;
    // The parts are tested before anything is formatted, since rate is merely a placeholder 0 when
    // one of them is 0. Negative rates take the same text as those above 100.
    if (num == 0 || den == 0 || !(rate <= 100) || rate < 0)
        return Text(u"39");
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", rate);
    std::string s = text;
    // The three decimals are always printed, so the loop stops at the separator at the latest and
    // leaves zeros of the whole part alone. 30000/1001 goes from "29.970" to "29.97", and 25/1
    // from "25.000" to "25." and then "25".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return UTF8ToUnicode(s);
}

UnicodeString FileInfoTimeText(int64_t seconds)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    // A time that can't be expressed as a local date gives an empty text.
    if (!localtime_r(&t, &local))
        return {};
    char date[128] = {}, clock[128] = {};
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(clock, sizeof clock, "%X", &local);
    return UTF8ToUnicode(std::string(date) + "  " + clock);
}

// Builds the general rows first and then the groups of the kind. The groups that find nothing add
// no rows, so the result has at least the general group once the file passes the first test.
std::vector<TFileInfoRow> FileInfoRows(const UnicodeString& path, int32_t kind)
{
    const std::string file = UnicodeToUTF8(path);
    struct statx st {};
    // With flags 0 statx follows symbolic links, so the size and times are those of the target.
    // Folders and devices are refused by the regular-file test.
    if (path.empty() ||
        statx(AT_FDCWD, file.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0 ||
        !S_ISREG(st.stx_mode))
        return {};
    TFileInfoRowsBuilder b;
    b.Group(u"1");
    b.Always(u"2", ExtractFileName(path));
    b.Always(u"3", Text(kind == fikAudio ? u"8" : kind == fikVideo ? u"9" : u"10"));
    b.Always(u"4", ExtractFilePath(path, false));
    b.Always(u"5", FormatByteSize(int64_t(st.stx_size)));
    // Not every file system records a creation time, and the mask tells whether this one did. If
    // not, the modification time stands in and both time rows show the same.
    const int64_t born = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
    b.Always(u"6", FileInfoTimeText(born));
    b.Always(u"7", FileInfoTimeText(st.stx_mtime.tv_sec));
    if (kind == fikPicture) {
        // Start at 0 so the size row reads "0 x 0" if the call leaves them untouched. AddExif
        // derives the orientation from the same values.
        int32_t w = 0, h = 0;
        GetImageFileSize(path, w, h);
        b.Group(u"34");
        b.Always(u"15", IntToStr(w) + u" x " + IntToStr(h));
        AddExif(b, path, w, h);
        AddIptc(b, path);
    } else {
        // Each of the two opens the file anew with its own stream and decoder, so neither depends
        // on the other's success.
        AddVideo(b, path);
        AddAudioAndTags(b, path);
    }
    return b.Rows;
}

}  // namespace kov
