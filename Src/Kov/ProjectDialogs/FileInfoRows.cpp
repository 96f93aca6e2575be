// FileInfoRows - the rows of the file information dialog.
#include "FileInfoRows.h"
#include "GetImageSizeThread.h"
#include "JpegExif.h"
#include "VumExifIPTC.h"
#include "qxLocal.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <exception>
#include <string>

namespace kov {

namespace {

UnicodeString Capped(const UnicodeString& s)
{
    UnicodeString out = s.size() > kFileInfoValueCap ? s.substr(0, kFileInfoValueCap) : s;
    for (char16_t& c : out)
        if (c < 32)
            c = u' ';
    return out;
}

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
    if (exif.XResolution)
        b.Always(u"121", UTF8ToUnicode(std::to_string(exif.XResolution)));
    if (exif.YResolution)
        b.Always(u"122", UTF8ToUnicode(std::to_string(exif.YResolution)));
    b.NotEmpty(u"124", exif.LightSourceText);
    b.NotEmpty(u"125", exif.FlashText);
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

}  // namespace

UnicodeString FileInfoTimeText(int64_t seconds)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return {};
    char date[128] = {}, clock[128] = {};
    std::strftime(date, sizeof date, "%x", &local);
    std::strftime(clock, sizeof clock, "%X", &local);
    return UTF8ToUnicode(std::string(date) + "  " + clock);
}

std::vector<TFileInfoRow> FileInfoRows(const UnicodeString& path, int32_t kind)
{
    const std::string file = UnicodeToUTF8(path);
    struct statx st {};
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
    const int64_t born = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec : st.stx_mtime.tv_sec;
    b.Always(u"6", FileInfoTimeText(born));
    b.Always(u"7", FileInfoTimeText(st.stx_mtime.tv_sec));
    if (kind == fikPicture) {
        int32_t w = 0, h = 0;
        GetImageFileSize(path, w, h);
        b.Group(u"34");
        b.Always(u"15", IntToStr(w) + u" x " + IntToStr(h));
        AddExif(b, path, w, h);
        AddIptc(b, path);
    }
    return b.Rows;
}

}  // namespace kov
