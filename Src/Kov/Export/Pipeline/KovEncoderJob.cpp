// KovEncoderJob - job and frame-server strings, their command lines and the dialogs' values.
#include "KovEncoderJob.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "qxIni.h"
#include "qxKovFileAccessor2.h"
#include "qxStringUtils.h"
#include "qxVideoSource.h"
#include "qxVideoSourceFactory.h"
#include "qyFileUtils.h"
#include "winShellFolders.h"
#include <cmath>
#include <limits>

namespace kov {

namespace {

// Objects deep a probe looks through before it gives up on a hostile project (it looks through
// no more slides than a show holds).
constexpr int32_t kMaxProbeDepth = 64;

// Empty fields are kept, so positions stay fixed: "a||b" gives "a", "" and "b", and a trailing
// separator gives a last empty field. The result holds at least one entry, since an empty text
// gives one empty field.
std::vector<UnicodeString> SplitFields(const UnicodeString& text, char16_t sep)
{
    std::vector<UnicodeString> fields;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        if (at == UnicodeString::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The default stands in for an empty field, for stray characters or blanks ("12 ") and for a
// number outside 32 bits, which is what lets the parsers below take any text.
int32_t IntOr(const UnicodeString& text, int32_t def)
{
    int32_t v = 0;
    return ParseJobInteger(text, v) ? v : def;
}

// The file the first video of list plays: its clip's when it names one of tracks, as the show
// plays it, else its own.
UnicodeString FindVideoFile(TIniList* list, TIniList* tracks, int32_t depth)
{
    // The depth test also ends the recursion in a project whose objects are nested deeper than the
    // limit.
    if (!list || depth > kMaxProbeDepth)
        return {};
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        // A prefix match, so numbered names such as "Video2" count as well. A video that yields no
        // file name does not end the search: its own children are looked through next.
        if (o->GetName().rfind(u"Video", 0) == 0) {
            const UnicodeString f = ReadFileName(ResolveClipNode(o, tracks));
            if (!f.empty())
                return f;
        }
        // An object's children are searched before its next sibling, so "first" means first in
        // document order.
        const UnicodeString inner = FindVideoFile(o, tracks, depth + 1);
        if (!inner.empty())
            return inner;
    }
    return {};
}

// Widens byte by byte, which is right for ASCII only; the callers here pass plain literals. The
// cast to uint8_t keeps a byte above 127 from being sign-extended.
UnicodeString UTF8ToUnicodeAscii(const char* s)
{
    UnicodeString r;
    for (; *s; ++s)
        r += char16_t(uint8_t(*s));
    return r;
}

// "?" is let through here, because these fields are not split into lists when they are read back.
void CheckNoBar(const UnicodeString& text, const char* what)
{
    if (text.find(u'|') != UnicodeString::npos)
        throw EEncoderJob(UnicodeString(u"The ") + UTF8ToUnicodeAscii(what) +
                          u" \"" + text + u"\" holds \"|\", which the job cannot carry");
}

// Stricter than CheckNoBar: "|" would end the field and "?" would start a new list entry, so a
// path holding either would be read back as two.
void CheckPath(const UnicodeString& path, const char* what)
{
    if (path.find_first_of(u"|?") != UnicodeString::npos)
        throw EEncoderJob(UnicodeString(u"The ") + UTF8ToUnicodeAscii(what) + u" path \"" +
                          path + u"\" holds \"|\" or \"?\", which the export cannot take");
}

// SplitJobList undoes this for non-empty items. A single empty item would join to an empty text
// and come back as no items at all; MakeJob refuses empty paths before it calls this.
UnicodeString JoinList(const std::vector<UnicodeString>& items)
{
    UnicodeString s;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i)
            s += u'?';
        s += items[i];
    }
    return s;
}

double RoundHalfEven(double x)
{
    return std::nearbyint(x);  // the default rounding mode: to nearest, ties to even
}

// A nil preset is allowed and gives the default, so the quality functions below work without a
// preset file.
int32_t PresetInt(TIniFile* preset, const char16_t* key, int32_t def)
{
    return preset ? preset->ReadInteger(u"main", key, def) : def;
}

}  // namespace

// On false, value is left as it was. FirstClipFrameRate's callers and the range parsing in
// VideoRateValue rely on that to keep their earlier numbers.
bool ParseJobInteger(const UnicodeString& text, int32_t& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // Refuses an empty text and a sign with no digit after it.
    if (i >= text.size())
        return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // Stopping here bounds v at 2147483648 before each step, so the int64 cannot overflow
        // however many digits follow. The limit is one above the int32 maximum so that
        // "-2147483648" gets through.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    // Catches "2147483648" without a minus, which the loop lets pass.
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    value = int32_t(v);
    return true;
}

// Both results are zeroed first, so every early return below means "no rate". The first slide that
// has a video decides.
void FirstClipFrameRate(const UnicodeString& projectFile, int32_t& num, int32_t& den)
{
    num = 0;
    den = 0;
    if (projectFile.empty() || !FileExists(projectFile))
        return;
    auto ini = New<TIniFile>();
    // Loading can report failure by its result or by an exception; both end as 0/0, so that
    // ParseJob does not fail over a bad project.
    try {
        if (!ini->LoadFromFile(projectFile))
            return;
    } catch (const TCommonException&) {
        return;
    }
    for (int32_t n = 1; n <= kMaxShowSlides; ++n) {
        // Slides are numbered from 1 without gaps as far as this search goes: the first missing
        // number ends it.
        TIniSection* slide = ini->FindSectionNumbered(u"Slide", n);
        if (!slide)
            return;
        UnicodeString file = FindVideoFile(slide, TIniFile::FindSection(ini.Get(), u"Tracks"), 0);
        if (file.empty())
            continue;
        // Found as the show finds it: with its folder macros, below the project's folder when
        // relative, or by its last folders when they moved.
        TRef<TFileAccessor> files = CreateDiskFileAccessor();
        files->SetProjectFolder(ExtractFilePath(projectFile, false));
        // Rewrites file in place, so the project folder has to be set before this call.
        files->ResolveFileName(file);
        TVideoParams params;
        GetVideoFileParams(params, file);
        // Both parts must be positive before they are handed out; a half-known rate stays 0/0.
        if (params.FPS > 0 && params.FpsNum > 0 && params.FpsDen > 0) {
            num = params.FpsNum;
            den = params.FpsDen;
        }
        // Later slides are not tried, even when this clip's rate could not be read.
        return;
    }
}

std::vector<UnicodeString> SplitJobList(const UnicodeString& field)
{
    if (field.empty())
        return {};
    return SplitFields(field, u'?');
}

// Fields are handled strictly in order, and later ones depend on earlier ones: 3 and 4 look at the
// kind from field 1, and 14 and 15 may probe the project from field 0.
void ParseJob(const UnicodeString& text, TEncoderJob& job, TClipRateProbe probe)
{
    const std::vector<UnicodeString> f = SplitFields(text, u'|');
    const size_t count = std::min<size_t>(f.size(), kJobFieldCount);
    bool rateProbed = false;
    int32_t probedNum = 0, probedDen = 0;
    // Runs at most once for both rate fields, and only when one of them is not a number, because
    // it may have to open the project and its clip. Only the first project of the list is asked;
    // with no project the rate is 0/0.
    auto probeRate = [&] {
        if (rateProbed)
            return;
        rateProbed = true;
        const std::vector<UnicodeString> projects = SplitJobList(job.Project);
        if (!projects.empty())
            (probe ? probe : &FirstClipFrameRate)(projects[0], probedNum, probedDen);
    };
    for (size_t i = 0; i < count; ++i) {
        const UnicodeString& v = f[i];
        switch (i) {
        case 0: job.Project = v; break;
        case 1: job.Kind = IntOr(v, 0); break;
        case 2: job.Output = v; break;
        case 3:
            job.PlayerWidthText = v;
            // The YouTube kind keeps the field as text only, and the integer stays as the caller
            // had it.
            if (job.Kind != kExportYoutube)
                job.PlayerWidth = IntOr(v, 854);
            break;
        case 4:
            job.PlayerHeightText = v;
            if (job.Kind != kExportYoutube)
                job.PlayerHeight = IntOr(v, 480);
            break;
        case 5: case 6: case 7: case 8: job.Kept[i - 5] = v; break;
        case 9:
            job.Width = IntOr(v, 1920);
            // An odd size goes up to the next even one: 1921 becomes 1922. The largest int32 is
            // odd but is left alone, as adding one would overflow.
            if (job.Width % 2 && job.Width < std::numeric_limits<int32_t>::max())
                ++job.Width;
            break;
        case 10:
            job.Height = IntOr(v, 1080);
            if (job.Height % 2 && job.Height < std::numeric_limits<int32_t>::max())
                ++job.Height;
            break;
        case 11: job.CodecA = v; break;
        case 12: job.CodecV = v; break;
        case 13: job.VideoRate = IntOr(v, 1300); break;
        case 14:
            // An explicit "0" is a number, so it is taken as it stands and does not start a probe.
            if (!ParseJobInteger(v, job.FpsNum)) {
                probeRate();
                job.FpsNum = probedNum;
            }
            break;
        case 15:
            if (!ParseJobInteger(v, job.FpsDen)) {
                probeRate();
                job.FpsDen = probedDen;
            }
            break;
        case 16: job.AudioKbps = IntOr(v, 256); break;
        case 17: job.SampleRate = IntOr(v, 44100); break;
        case 18: job.PreviewSeconds = IntOr(v, 10); break;
        case 19: job.Flags = IntOr(v, 0); break;
        case 20: job.QualityPrefix = v; break;
        case 21: job.VidCmdLine = v; break;
        case 22: job.CaptionSuffix = v; break;
        }
    }
}

// The lists come from the arguments; job.Project and job.Output are not read. Every check throws
// before any text is returned, so a caller gets a complete job or none.
UnicodeString MakeJob(const TEncoderJob& job, const std::vector<UnicodeString>& projects,
                      const std::vector<UnicodeString>& outputs)
{
    if (projects.empty())
        throw EEncoderJob(u"An export job needs a project");
    if (projects.size() != outputs.size())
        throw EEncoderJob(u"An export job needs one output per project: " +
                          IntToStr(int32_t(projects.size())) + u" projects, " +
                          IntToStr(int32_t(outputs.size())) + u" outputs");
    // Checked entry by entry before joining, since afterwards a "?" inside a path could not be
    // told from a separator.
    for (const UnicodeString& p : projects) {
        CheckPath(p, "project");
        if (p.empty())
            throw EEncoderJob(u"An export job names an empty project path");
    }
    for (const UnicodeString& o : outputs) {
        CheckPath(o, "output");
        if (o.empty())
            throw EEncoderJob(u"An export job names an empty output path");
    }
    // A player size of 0 x 0 (the video exports have no player) leaves fields 3 and 4 as
    // their texts, so the job reads "output||||||width" as its reader expects.
    const bool playerAsText = job.Kind == kExportYoutube ||
                              (job.PlayerWidth == 0 && job.PlayerHeight == 0);
    // The position in this array is the field number, so its order must match the cases of
    // ParseJob. The rate is written even when it is 0, and ParseJob then reads "0" as a number and
    // does not probe.
    const UnicodeString fields[kJobFieldCount] = {
        JoinList(projects),
        IntToStr(job.Kind),
        JoinList(outputs),
        playerAsText ? job.PlayerWidthText : IntToStr(job.PlayerWidth),
        playerAsText ? job.PlayerHeightText : IntToStr(job.PlayerHeight),
        job.Kept[0], job.Kept[1], job.Kept[2], job.Kept[3],
        IntToStr(job.Width),
        IntToStr(job.Height),
        job.CodecA,
        job.CodecV,
        IntToStr(job.VideoRate),
        IntToStr(job.FpsNum),
        IntToStr(job.FpsDen),
        IntToStr(job.AudioKbps),
        IntToStr(job.SampleRate),
        IntToStr(job.PreviewSeconds),
        IntToStr(job.Flags),
        job.QualityPrefix,
        job.VidCmdLine,
        job.CaptionSuffix,
    };
    UnicodeString text;
    for (int32_t i = 0; i < kJobFieldCount; ++i) {
        // Fields 0 and 2 passed CheckPath above and field 1 is a number, so the check starts at
        // field 3.
        if (i > 2)
            CheckNoBar(fields[i], "job field");
        if (i)
            text += u'|';
        text += fields[i];
    }
    return text;
}

TFrameServerParams ParseFrameServerString(const UnicodeString& text)
{
    const std::vector<UnicodeString> f = SplitFields(text, u'|');
    // A field past the end reads as empty, which IntOr then turns into 0.
    auto field = [&](size_t i) { return i < f.size() ? f[i] : UnicodeString(); };
    TFrameServerParams p;
    p.PoolName = field(0);
    p.FrameSize = {IntOr(field(1), 0), IntOr(field(2), 0)};
    p.PictureSize = {IntOr(field(3), 0), IntOr(field(4), 0)};
    p.FpsNum = IntOr(field(5), 0);
    p.FpsDen = IntOr(field(6), 0);
    p.PreviewSeconds = IntOr(field(7), 0);
    p.Flags = IntOr(field(8), 0);
    p.Project = field(9);
    return p;
}

// The order must stay that of the field numbers in ParseFrameServerString. The numbers need no
// check, as their text cannot hold a bar.
UnicodeString MakeFrameServerString(const TFrameServerParams& p)
{
    CheckNoBar(p.PoolName, "pool name");
    CheckPath(p.Project, "project");
    return p.PoolName + u'|' + IntToStr(p.FrameSize.Width) + u'|' +
           IntToStr(p.FrameSize.Height) + u'|' + IntToStr(p.PictureSize.Width) + u'|' +
           IntToStr(p.PictureSize.Height) + u'|' + IntToStr(p.FpsNum) + u'|' +
           IntToStr(p.FpsDen) + u'|' + IntToStr(p.PreviewSeconds) + u'|' + IntToStr(p.Flags) +
           u'|' + p.Project;
}

// The two flag sets run in opposite bit order, so this cannot be a mask or a shift. Job flags 3
// (jfCorrRgb and jfFill) become 24 (fsCorrRgb 16 and fsFill 8). Higher job flags, such as
// jfLossless, are dropped.
int32_t FrameServerFlags(int32_t jobFlags)
{
    int32_t f = 0;
    if (jobFlags & jfInterlaced)
        f |= fsInterlaced;
    if (jobFlags & jfBit1)
        f |= fsBit1;
    if (jobFlags & jfBit2)
        f |= fsBit2;
    if (jobFlags & jfFill)
        f |= fsFill;
    if (jobFlags & jfCorrRgb)
        f |= fsCorrRgb;
    return f;
}

// The job travels as one array element, so blanks, quotes and bars in it need no escaping.
std::vector<UnicodeString> EncoderArgs(const UnicodeString& program, const UnicodeString& job,
                                       bool headless)
{
    std::vector<UnicodeString> a{program, u"-encoder", job};
    if (headless)
        a.push_back(u"--headless");
    return a;
}

std::vector<UnicodeString> FrameServerArgs(const UnicodeString& program,
                                           const UnicodeString& frameServer)
{
    return {program, u"-frameserver", frameServer};
}

// The result goes in front of preset keys, as in "Intel_CodecV". An unknown vendor gives an empty
// prefix, which leaves the plain keys.
UnicodeString GetGpuPrefix(uint32_t vendorId)
{
    switch (vendorId) {
    case 0x163C: case 0x8086: case 0x8087: return u"Intel_";
    case 0x10DE: return u"NVidia_";
    case 0x1002: case 0x1022: return u"AMD_";
    default: return {};
    }
}

// Only the first word counts: "1280x720 HD" gives "1280" and "720". Without an "x" the whole word
// becomes the width and the height is empty, which SizeFromText then answers with its default.
void SplitSizeText(const UnicodeString& text, UnicodeString& width, UnicodeString& height)
{
    const UnicodeString first = text.substr(0, text.find(u' '));
    const size_t x = first.find(u'x');
    width = first.substr(0, x);
    height = x == UnicodeString::npos ? UnicodeString() : first.substr(x + 1);
}

// Both numbers or neither: "800" with an empty height gives 1920 x 1080, not 800 x 1080. Zero and
// negative numbers pass through.
TSize SizeFromText(const UnicodeString& width, const UnicodeString& height)
{
    int32_t w = 0, h = 0;
    if (!ParseJobInteger(width, w) || !ParseJobInteger(height, h))
        return {1920, 1080};
    return {w, h};
}

// 24, 30 and 60 become the NTSC fractions, so 30 means 30000/1001, about 29.97. Others are exact:
// 25 gives 2500/100. The rate times 100 must fit an int32; LeadingRate's limit of 100000 keeps to
// that.
void FrameRateFraction(int32_t rate, int32_t& num, int32_t& den)
{
    switch (rate) {
    case 24: num = 24000; den = 1001; return;
    case 30: num = 30000; den = 1001; return;
    case 60: num = 60000; den = 1001; return;
    default: num = rate * 100; den = 100; return;
    }
}

// Any index other than 0 and 1, even a negative one, counts as low.
int32_t VideoQualityPreset(TIniFile* preset, int32_t index)
{
    switch (index) {
    case 0: return PresetInt(preset, u"QualityVidHigh", 100);
    case 1: return PresetInt(preset, u"QualityVidMedium", 71);
    default: return PresetInt(preset, u"QualityVidLow", 43);
    }
}

int32_t AudioQualityPreset(TIniFile* preset, int32_t index)
{
    switch (index) {
    case 0: return PresetInt(preset, u"QualityAudHigh", 256);
    case 1: return PresetInt(preset, u"QualityAudMedium", 192);
    default: return PresetInt(preset, u"QualityAudLow", 128);
    }
}

// Index 0 also gets the normal value here; whether there is blur at all is for the caller to
// decide.
int32_t MotionBlurFrequencyPreset(TIniFile* preset, int32_t index)
{
    return index == 2 ? PresetInt(preset, u"MotionBlurFreqHigh", 30)
                      : PresetInt(preset, u"MotionBlurFreqNorm", 10);
}

int32_t MotionBlurDecayPreset(TIniFile* preset, int32_t index)
{
    return index == 2 ? PresetInt(preset, u"MotionBlurDecayHigh", 30)
                      : PresetInt(preset, u"MotionBlurDecayNorm", 10);
}

// The base rate climbs from 2000 at quality 0 to 6000 at 50 and 12000 at 100, then scales with
// pixels per second. Quality 100 at 1920 x 1080 and 30 frames a second gives 12000 * 62208000 /
// 23592960 = 31640.6, rounded to 31641.
int32_t BitrateFromQuality(double q, int32_t width, int32_t height, double fps)
{
    const double base = q < 50 ? 2000 + 4000 * q / 50 : 6000 + 6000 * (q - 50) / 50;
    const double r = RoundHalfEven(base * double(width) * double(height) * fps / 23592960.0);
    // Written as a negated test so that NaN is caught too; converting such a value or one too
    // large to int32_t would be undefined.
    if (!(r >= 0) || r > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(r);
}

// Outside AVI the result is ten times a quality value that runs linearly from a at q 0 to b at q
// 100. With the defaults 34 and 20, q 71 gives trunc(-99.4) + 340 = 241. The flag is only ever set
// here, so a caller that computes again must clear it first.
int32_t VideoRateValue(TIniFile* preset, bool avi, const UnicodeString& prefix, double q,
                       int32_t width, int32_t height, double fps, int32_t& flags)
{
    if (avi)
        return BitrateFromQuality(q, width, height, fps);
    flags |= jfQualityMode;
    int32_t a = 34, b = 20;
    if (preset) {
        const UnicodeString range = preset->ReadString(u"main", prefix + u"QualityRange", u"");
        const size_t comma = range.find(u',');
        int32_t v = 0;
        // Each end is parsed separately, and one that is not a plain number keeps its default. A
        // blank beside the comma is enough for that.
        if (comma != UnicodeString::npos) {
            if (ParseJobInteger(range.substr(0, comma), v))
                a = v;
            if (ParseJobInteger(range.substr(comma + 1), v))
                b = v;
        }
    }
    return int32_t(std::trunc(q * (b - a) * 0.1)) + a * 10;
}

// On false, name is unchanged; on true it carries the preset's extension. The excluded folder is
// looked for anywhere in the name, not just at its start.
bool CheckOutputName(TIniFile* preset, const UnicodeString& excludedFolder, UnicodeString& name)
{
    const UnicodeString folder = ExtractFilePath(name, false);
    if (folder.empty() || !DirectoryExists(folder))
        return false;
    if (!excludedFolder.empty() && name.find(excludedFolder) != UnicodeString::npos)
        return false;
    const UnicodeString ext = preset ? preset->ReadString(u"main", u"Ext", u"") : UnicodeString();
    name = ChangeFileExt(name, ext);
    return true;
}

// Prefers the given folder, then the media folder for a source lying in the temporary folder, and
// otherwise the source's own place. A name already in use gets a number: "clip.mp4", then "clip
// (2).mp4".
UnicodeString MakeOutputName(const UnicodeString& folder, const UnicodeString& source,
                             const UnicodeString& excludedFolder, TIniFile* preset,
                             bool converted)
{
    const UnicodeString stem = ChangeFileExt(ExtractFileName(source), u"");
    UnicodeString base;
    if (!folder.empty() && DirectoryExists(folder) &&
        (excludedFolder.empty() || folder.find(excludedFolder) == UnicodeString::npos)) {
        base = ConcatPath(folder, stem);
    } else {
        const UnicodeString temp = GetTempFolder(true);
        // The test for an empty temp matters: an empty prefix would match every source and send
        // all files to the media folder.
        if (!temp.empty() && source.rfind(temp, 0) == 0)
            base = ConcatPath(GetMediaFolder(3, false), stem);
        else
            base = ChangeFileExt(source, u"");
    }
    const UnicodeString ext = preset ? preset->ReadString(u"main", u"Ext", u"") : UnicodeString();
    const UnicodeString mid = converted ? u".converted" : u"";
    UnicodeString candidate = base + mid + u"." + ext;
    // Counting starts at 2, as the name without a number is the first one; the upper bound makes
    // the search end.
    for (int32_t n = 2; FileExists(candidate) && n < 100000; ++n)
        candidate = base + mid + u" (" + IntToStr(n) + u")." + ext;
    return candidate;
}

}  // namespace kov
