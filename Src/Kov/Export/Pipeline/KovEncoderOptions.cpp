// KovEncoderOptions - the video output options without their controls, and the encoder job.
#include "KovEncoderOptions.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovEncoderJob.h"
#include "KovLangTexts.h"
#include "KovVideoEncoder.h"
#include "SysLog.h"
#include "qxIni.h"
#include "qxTempManager.h"
#include "qxVideoSource.h"
#include "qyFileUtils.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include "qxUTF8.h"
#include "winProcessUtils.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kov {

namespace {

UnicodeString OptVoText(const char16_t* key, const char16_t* def)
{
    return GetLangText(u"VideoOutput", key, def);
}

// Blanks are trimmed and empty entries dropped: "24, 30,,60" gives three items and an empty text
// gives none. A trailing comma moves from to the end of the text, where substr is still valid and
// gives one more empty entry to drop.
std::vector<UnicodeString> OptCommaItems(const UnicodeString& text)
{
    std::vector<UnicodeString> items;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t comma = text.find(u',', from);
        UnicodeString item = Trim(text.substr(from, comma == UnicodeString::npos ? comma
                                                                                 : comma - from));
        if (!item.empty())
            items.push_back(item);
        if (comma == UnicodeString::npos)
            break;
        from = comma + 1;
    }
    return items;
}

// More lenient than the job parser: blanks around the number are accepted, so " 256 " reads as
// 256.
int32_t OptIntOf(const UnicodeString& text, int32_t def)
{
    int32_t v = 0;
    return ParseJobInteger(Trim(text), v) ? v : def;
}

// The comparison is exact. -1 means not found, and Load turns it into a valid index.
int32_t OptIndexOf(const std::vector<UnicodeString>& items, const UnicodeString& text)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == text)
            return int32_t(i);
    return -1;
}

// The converted kind has no key, so its output name is neither read from nor written to the
// project.
const TDocTextKey* OptProjectOutputKey(int32_t kind)
{
    switch (kind) {
    case kExportHD: return &DocKey::VideoHdFile;
    case kExportAvi: return &DocKey::VideoAviFile;
    case kExportMobile: return &DocKey::VideoMobileFile;
    default: return nullptr;
    }
}

UnicodeString OptSizeText(int32_t v)
{
    return IntToStr(v);
}

bool OptDefaultTrial(const TEncodeParams& params)
{
    TRef<TKovEncoder> encoder = TRef<TKovEncoder>::Adopt(new TKovEncoder());
    return encoder->Encode2(params);
}

UnicodeString OptDefaultTempFolder()
{
    UnicodeString path;
    CreateTempFolder(path, true, false);
    return path;
}

}  // namespace

// Any index outside the list, including -1 for "nothing selected", gives an empty text.
UnicodeString EncoderItemOf(const std::vector<UnicodeString>& items, int32_t index)
{
    return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)] : UnicodeString();
}

UnicodeString NewEncoderTempFolder()
{
    return OptDefaultTempFolder();
}

bool RunEncoderTrial(const TEncodeParams& params)
{
    return OptDefaultTrial(params);
}

// Searches only the first slide, depth first, and returns a node inside project, which must
// therefore outlive the result. A nil project gives nil.
TIniList* FindConvertVideoObject(TIniFile* project)
{
    // Held in a std::function so that the lambda can call itself.
    std::function<TIniList*(TIniList*)> find = [&](TIniList* list) -> TIniList* {
        for (TIniObject* obj = list ? list->GetFirstObject() : nullptr; obj;
             obj = list->GetNextObject(obj)) {
            // Video objects are named after their file and typed "Video".
            if (SameText(TIniItem::GetValue(obj), u"Video") || obj->GetName() == u"Video")
                return obj;
            if (TIniList* inner = find(obj))
                return inner;
        }
        return nullptr;
    };
    return project ? find(TIniFile::FindSection(project, u"Slide1")) : nullptr;
}

// Goes through the vendor ids so that the prefixes are spelled in GetGpuPrefix alone. Any other
// kind gives an empty prefix, which BuildJob takes as no hardware encoder.
UnicodeString GpuPrefixOfVendorKind(int32_t kind)
{
    switch (kind) {
    case 0: return GetGpuPrefix(0x8086);
    case 1: return GetGpuPrefix(0x10DE);
    case 2: return GetGpuPrefix(0x1002);
    default: return {};
    }
}

// Reads the digits after any leading blanks and ignores the rest: "120p" gives 120 and "29.97"
// gives 29. No digits, or a rate of 0, gives def.
int32_t LeadingRate(const UnicodeString& caption, int32_t def)
{
    int64_t v = 0;
    size_t i = 0;
    while (i < caption.size() && caption[i] == u' ')
        ++i;
    const size_t first = i;
    for (; i < caption.size() && caption[i] >= u'0' && caption[i] <= u'9'; ++i) {
        v = v * 10 + (caption[i] - u'0');
        // Returning inside the loop also keeps v from overflowing on a long run of digits.
        if (v > 100000)
            return def;  // no frame rate is that high
    }
    return i == first || v == 0 ? def : int32_t(v);
}

// Throws for a kind without presets and for an unusable preset file, so a constructed object has a
// loaded Own with a [main] section. The converted kind shares the HD presets but keeps its
// settings in a section of its own.
TEncoderOptions::TEncoderOptions(int32_t kind, const UnicodeString& presetsFolder) : Kind(kind)
{
    const char16_t* file = nullptr;
    switch (kind) {
    case kExportHD: file = u"encoder-hd.ini"; Section = u"EncoderOptions_HD"; break;
    case kExportAvi: file = u"encoder-avi.ini"; Section = u"EncoderOptions_Avi"; break;
    case kExportMobile: file = u"encoder-mobile.ini"; Section = u"EncoderOptions_Mobile"; break;
    case kExportConverted: file = u"encoder-hd.ini"; Section = u"EncoderOptions_Trim"; break;
    default: throw EEncoderJob(u"The video output options have no export kind " + IntToStr(kind));
    }
    Own = TRef<TIniFile>::Adopt(new TIniFile());
    Av1 = TRef<TIniFile>::Adopt(new TIniFile());
    const UnicodeString path = ConcatPath(presetsFolder, file);
    if (!Own->LoadFromFile(path) || !TIniFile::FindSection(Own.Get(), u"main"))
        throw EEncoderJob(u"The video preset file " + path + u" is missing or has no [main]");
    // Av1 exists for every kind but is filled only for HD. If the file cannot be loaded, the
    // defaults given at each read apply.
    if (kind == kExportHD)
        Av1->LoadFromFile(ConcatPath(presetsFolder, u"encoder-av1.ini"));  // missing: defaults
    // The settings store indexes into these lists, not texts, so the order is part of the saved
    // format. It also has to match the preset functions, where 0 is high quality and, for motion
    // blur, 2 is high.
    QualityItems = {OptVoText(u"QualityHigh", u"High"), OptVoText(u"QualityNormal", u"Normal"),
                    OptVoText(u"QualityLow", u"Low")};
    ModeItems = {OptVoText(u"Quality", u"Quality"), GetLangText(u"Common", u"Bitrate", u"Bit rate")};
    LowCompItems = {OptVoText(u"NormalCodec", u"Normal codec"),
                    OptVoText(u"LowCompressionCodec", u"Low compression (huge files)")};
    MotionBlurItems = {OptVoText(u"NoBlur", u"No motion blur"),
                       OptVoText(u"NormalBlur", u"Normal motion blur"),
                       OptVoText(u"HighBlur", u"High motion blur")};
    LossLessCaption = OptVoText(u"LossLessCheck", u"Lossless");
}

TEncoderOptions::~TEncoderOptions() = default;

// The pointer is borrowed from Own or Av1. Callers fetch it at the start of their work instead of
// storing it, since the choice between the two can change.
TIniFile* TEncoderOptions::Active() const
{
    return Av1Selected() ? Av1.Get() : Own.Get();
}

// HWAcc does not stand in the way when AV1 is selected, because BuildJob does not use the hardware
// codec for AV1 at all.
bool TEncoderOptions::FastDecodeAllowed() const
{
    return Kind == kExportHD && (!C.HWAcc || Av1Selected()) && !C.LossLess && !C.MotionBlur;
}

UnicodeString TEncoderOptions::ItemOf(const std::vector<UnicodeString>& items, int32_t index)
{
    return index >= 0 && index < int32_t(items.size()) ? items[size_t(index)] : UnicodeString();
}

// Every check comes before the first assignment, so on false the source members keep their former
// values.
bool TEncoderOptions::LoadSourceVideo()
{
    TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
    if (!doc->LoadFromFile(TempProject))
        return false;
    TIniList* video = FindConvertVideoObject(doc.Get());
    const UnicodeString file = ReadFileName(video);
    if (file.empty() || !FileExists(file))
        return false;
    TVideoParams params;
    GetVideoFileParams(params, file);
    if (params.Width <= 0 || params.Height <= 0)
        return false;
    // A path set earlier wins over the one in the project. BuildJob compares the output with it so
    // that a conversion does not write over its source.
    if (SourceVideo.empty())
        SourceVideo = file;
    SourceSize = {params.Width, params.Height};
    // Adding 180 brings negative angles into range: -90, 90 and 270 all give 90 and swap the
    // sides, while 0 and 180 do not.
    if (((params.Rotation % 180) + 180) % 180 == 90)
        std::swap(SourceSize.Width, SourceSize.Height);
    // A rate the file does not tell is taken as NTSC's 30.
    if (params.FPS > 0 && params.FpsNum > 0 && params.FpsDen > 0) {
        SourceFpsNum = params.FpsNum;
        SourceFpsDen = params.FpsDen;
    } else {
        SourceFpsNum = 30000;
        SourceFpsDen = 1001;
    }
    return true;
}

// Builds the lists first, because the indexes are checked against them, and then takes each option
// from Settings or else from the preset's [Defaults]. SourceSize must be known by now, as the Auto
// entry and the custom size use it.
void TEncoderOptions::Load()
{
    // The lists: the source size first, then the presets of the kind's own file.
    PresetItems.clear();
    // Index 0 is reserved for this entry. Its caption starts with a word instead of a size, so
    // SetShowCustom and BuildJob take SourceSize for index 0 and do not parse the text.
    PresetItems.push_back(OptVoText(u"Auto", u"Auto") + u" (" + OptSizeText(SourceSize.Width) + u"x" +
                          OptSizeText(SourceSize.Height) + u")");
    TIniSection* main = TIniFile::FindSection(Own.Get(), u"main");
    for (TIniObject* o = main ? main->GetFirstObject() : nullptr; o; o = main->GetNextObject(o)) {
        if (TIniItem::GetValue(o) != u"Preset")
            continue;
        // The size has to stay at the front of the caption, where SplitSizeText reads it back; the
        // translated suffix comes after a blank.
        UnicodeString caption = TIniList::ReadString(o, u"Sz", u"");
        const UnicodeString suffix = GetLangText(u"VideoOutput", u"Preset_" + o->GetName(), u"");
        if (!suffix.empty())
            caption += u" " + suffix;
        PresetItems.push_back(caption);
    }
    FpsItems.clear();
    // "24,30" becomes "24p" and "30p"; LeadingRate takes the number back out when the job is
    // built.
    for (const UnicodeString& f : OptCommaItems(Own->ReadString(u"main", u"FPS", u"")))
        FpsItems.push_back(f + u"p");
    AudRateItems = OptCommaItems(Own->ReadString(u"main", u"AudRate", u""));

    // This and the two helpers below make Settings optional: without it, each option takes its
    // default.
    auto text = [this](const char16_t* key, const UnicodeString& def) {
        return Settings ? Settings->ReadString(Section, key, def) : def;
    };
    auto number = [this](const char16_t* key, int32_t def) {
        return Settings ? Settings->ReadInteger(Section, key, def) : def;
    };
    auto flag = [this](const char16_t* key, bool def) {
        return Settings ? Settings->ReadBool(Section, key, def) : def;
    };
    // Set before Active is asked which presets apply, as the defaults below come from that file.
    C.FormatIndex = Kind == kExportHD ? number(u"FormatIdx", 0) : 0;
    TIniFile* a = Active();
    // Sets C.Output, the sample rate list and C.SampleRate, which is why no sample rate is read
    // further down.
    UpdateOutput();
    C.PreviewLen = text(u"PreviewLen", a->ReadString(u"Defaults", u"Preview", u""));
    const int32_t szPres = a->ReadInteger(u"Defaults", u"SzPres", 0);
    C.PresetIndex = number(u"PresetIndex", szPres);
    // A saved index can lie outside the list when the preset file has changed since; the preset's
    // own default then takes over.
    if (C.PresetIndex < 0 || C.PresetIndex >= int32_t(PresetItems.size()))
        C.PresetIndex = szPres;
    C.QualityIndex = number(u"QualityIdx", a->ReadInteger(u"Defaults", u"QualityCombo", 0));
    // The "p" is added because the default is compared with the finished captions. A default
    // missing from the list gives -1, which the next test turns into 0.
    C.FpsIndex = number(u"FPSIdx",
                        OptIndexOf(FpsItems, a->ReadString(u"Defaults", u"FPS", u"") + u"p"));
    if (C.FpsIndex < 0 || C.FpsIndex >= int32_t(FpsItems.size()))
        C.FpsIndex = 0;
    C.LowCompIndex = number(u"LowCompIdx", a->ReadInteger(u"Defaults", u"LowCompCombo", 0));
    C.MotionBlurIndex =
        number(u"MotionBlurIdx", a->ReadInteger(u"Defaults", u"MotionBlurCombo", 0));
    C.MotionBlur = flag(u"MotionBlur", a->ReadBool(u"Defaults", u"MotionBlur", false));
    C.HWAcc = flag(u"HWAcc", false);
    C.PanScan = flag(u"PanScan", a->ReadBool(u"Defaults", u"PanScan", true));
    C.SizeLock = flag(u"SizeLock", a->ReadBool(u"Defaults", u"SizeLock", true));
    // Without a saved value the custom rate starts from the ordinary one, which has been brought
    // into range by now.
    C.FpsCustIndex = number(u"FPSCustIdx", C.FpsIndex);
    if (C.FpsCustIndex < 0 || C.FpsCustIndex >= int32_t(FpsItems.size()))
        C.FpsCustIndex = 0;
    C.ModeIndex = number(u"ModeIdx", a->ReadInteger(u"Defaults", u"Mode", 0));
    C.Quality = text(u"Quality", a->ReadString(u"Defaults", u"Quality", u""));
    C.VidRate = text(u"VidRate", a->ReadString(u"Defaults", u"Vidrate", u""));
    C.LossLess = flag(u"LossLess", a->ReadBool(u"Defaults", u"LossLess", false));
    C.FastDec = flag(u"FastDec", false);
    // Read from Own even when the AV1 presets are active. The lower limit of 1 applies to the
    // default only; a saved text is taken as it is.
    C.MotionBlurFreq = text(u"MotionBlurFreq",
                            IntToStr(std::max(1, Own->ReadInteger(u"main", u"MotionBlurFreqNorm", 10))));
    C.MotionBlurDecay = text(
        u"MotionBlurDecay", IntToStr(std::max(1, Own->ReadInteger(u"main", u"MotionBlurDecayNorm", 10))));
    C.AudRate = text(u"AudRate", a->ReadString(u"Defaults", u"AudRate", u""));
    // Has to come before the width and height are read: when it turns the custom page on, it fills
    // both from the preset, and the saved sizes must then replace them. It also needs PresetIndex
    // and SizeLock, which are set above.
    SetShowCustom(flag(u"ShowCustom", false));
    UnicodeString w, h;
    SplitSizeText(a->ReadString(u"Defaults", u"Sz", u""), w, h);
    C.Width = text(u"Width", w);
    C.Height = text(u"Height", h);
    // Takes the ratio from the sizes finally loaded, replacing the one SetShowCustom may have set.
    // A height of 0 keeps the former ratio.
    if (C.SizeLock) {
        const TSize s = SizeFromText(C.Width, C.Height);
        Aspect = s.Height > 0 ? float(s.Width) / float(s.Height) : Aspect;
    }
    // A conversion outside the custom page keeps the source size, whatever index was saved.
    if (Kind == kExportConverted)
        C.PresetIndex = 0;
}

// Prefers the name stored in the project, provided its folder exists and is not the sample folder;
// CheckOutputName also gives it the active preset's extension. Otherwise a new name is made up.
void TEncoderOptions::UpdateOutput()
{
    TIniFile* a = Active();
    const TDocTextKey* key = OptProjectOutputKey(Kind);
    UnicodeString name = key && Project ? ReadDoc(Project, *key) : UnicodeString();
    if (name.empty() || !CheckOutputName(a, SampleFolder, name))
        name = MakeOutputName(DefaultFolder, Kind == kExportConverted ? TempProject : ProposedBase,
                              SampleFolder, a, Kind == kExportConverted);
    C.Output = name;
    SampleRateItems = OptCommaItems(a->ReadString(u"main", u"SampleRate", u""));
    const UnicodeString def = a->ReadString(u"Defaults", u"SampleRate", u"");
    // With AV1 the saved rate is passed over, and Save does not store one then either, so the
    // choice made for the other format survives.
    C.SampleRate = Av1Selected() || !Settings ? def : Settings->ReadString(Section, u"SampleRate", def);
}

// Only the output name, the sample rate list and the sample rate follow the format; the other
// options keep their values.
void TEncoderOptions::SetFormat(int32_t index)
{
    C.FormatIndex = index;
    UpdateOutput();
}

// The text is kept as typed, even when it is not a number. With the sides locked at 16:9, typing
// 1280 sets the height to 720.
void TEncoderOptions::SetWidthText(const UnicodeString& text)
{
    C.Width = text;
    // Guards the division below; the negated form also stops on NaN.
    if (!C.SizeLock || !(Aspect > 0))
        return;
    const int32_t w = OptIntOf(text, 0);
    // Writes C.Height directly. Going through SetHeightText would compute the width again and
    // could change what is being typed.
    if (w > 0)
        C.Height = IntToStr(int32_t(std::lround(float(w) / Aspect)));
}

// The mirror of SetWidthText: the height is multiplied by the ratio, so 720 at 16:9 sets the width
// to 1280.
void TEncoderOptions::SetHeightText(const UnicodeString& text)
{
    C.Height = text;
    if (!C.SizeLock || !(Aspect > 0))
        return;
    const int32_t h = OptIntOf(text, 0);
    if (h > 0)
        C.Width = IntToStr(int32_t(std::lround(float(h) * Aspect)));
}

// The ratio is taken whether the lock goes on or off. If either text is not a number, SizeFromText
// answers 1920 x 1080 and the ratio becomes 16:9.
void TEncoderOptions::SetSizeLock(bool down)
{
    C.SizeLock = down;
    const TSize s = SizeFromText(C.Width, C.Height);
    if (s.Height > 0)
        Aspect = float(s.Width) / float(s.Height);
}

// Switching on starts the custom size from the selected preset and overwrites the former width and
// height; switching off leaves them alone.
void TEncoderOptions::SetShowCustom(bool show)
{
    C.ShowCustom = show;
    if (!show)
        return;
    TSize s = SourceSize;
    if (C.PresetIndex != 0) {
        UnicodeString w, h;
        SplitSizeText(ItemOf(PresetItems, C.PresetIndex), w, h);
        // A caption that does not start with a size gives 1920 x 1080.
        s = SizeFromText(w, h);
    }
    C.Width = IntToStr(s.Width);
    C.Height = IntToStr(s.Height);
    if (C.SizeLock && s.Height > 0)
        Aspect = float(s.Width) / float(s.Height);
}

// Writes the keys Load reads, so a key changed in one must change in the other. Settings and
// Project are optional independently: without Settings, the output name still goes to the project.
void TEncoderOptions::Save()
{
    if (Settings) {
        TIniFile* s = Settings;
        s->WriteInteger(Section, u"PresetIndex", C.PresetIndex);
        s->WriteInteger(Section, u"QualityIdx", C.QualityIndex);
        s->WriteInteger(Section, u"LowCompIdx", C.LowCompIndex);
        s->WriteInteger(Section, u"MotionBlurIdx", C.MotionBlurIndex);
        s->WriteInteger(Section, u"FPSIdx", C.FpsIndex);
        s->WriteInteger(Section, u"FPSCustIdx", C.FpsCustIndex);
        s->WriteInteger(Section, u"ModeIdx", C.ModeIndex);
        s->WriteBool(Section, u"ShowCustom", C.ShowCustom);
        s->WriteBool(Section, u"SizeLock", C.SizeLock);
        s->WriteString(Section, u"Width", C.Width);
        s->WriteString(Section, u"Height", C.Height);
        s->WriteString(Section, u"Quality", C.Quality);
        s->WriteString(Section, u"VidRate", C.VidRate);
        s->WriteString(Section, u"AudRate", C.AudRate);
        if (!Av1Selected())
            s->WriteString(Section, u"SampleRate", C.SampleRate);
        s->WriteBool(Section, u"PanScan", C.PanScan);
        s->WriteString(Section, u"PreviewLen", C.PreviewLen);
        s->WriteBool(Section, u"LossLess", C.LossLess);
        s->WriteBool(Section, u"HWAcc", C.HWAcc);
        s->WriteBool(Section, u"FastDec", C.FastDec);
        s->WriteBool(Section, u"MotionBlur", C.MotionBlur);
        s->WriteString(Section, u"MotionBlurFreq", C.MotionBlurFreq);
        s->WriteString(Section, u"MotionBlurDecay", C.MotionBlurDecay);
        if (Kind == kExportHD)
            s->WriteInteger(Section, u"FormatIdx", C.FormatIndex);
    }
    if (const TDocTextKey* key = OptProjectOutputKey(Kind); key && Project)
        WriteDoc(Project, *key, C.Output);
}

// Gathers the fields from the simple or the custom page, tries the hardware codec if one is
// wanted, makes the job text and only then stores the motion blur in TempProject. Throws
// EEncoderJob from MakeJob when a path cannot be carried.
UnicodeString TEncoderOptions::BuildJob(bool preview, const TEncoderJobServices& services)
{
    TIniFile* a = Active();
    const bool custom = C.ShowCustom;
    TEncoderJob job;
    job.Kind = Kind;
    int32_t flags = a->ReadBool(u"main", u"CorrRGB", true) ? jfCorrRgb : 0;
    if (C.PanScan)
        flags |= jfFill;
    // Low compression belongs to the custom page, so a leftover choice there has no effect while
    // that page is off.
    const bool lowComp = custom && LowCompression();
    const bool bitrate = BitrateMode();
    // The hardware codec is asked for only where the box is offered, and never for a
    // lossless or low-compression file.
    UnicodeString hw;
    const bool hwOffered = Kind != kExportAvi && !Av1Selected();
    // LossLess rules out hardware only on the custom page; on the simple page the stored box is
    // ignored.
    if (C.HWAcc && hwOffered && (!C.LossLess || !custom) && !lowComp) {
        // Without a service to name the vendor, 3 is used, which has no prefix and so means
        // software encoding.
        const int32_t vendor = services.GpuVendor ? services.GpuVendor() : 3;
        hw = GpuPrefixOfVendorKind(vendor);
    }
    // With a prefix this reads a key such as "NVidia_CodecV". If the preset lacks it, the codec is
    // empty and the hardware part below falls back to software without a trial.
    job.CodecV = a->ReadString(u"main", hw + u"CodecV", u"");
    job.CodecA = a->ReadString(u"main", u"CodecA", u"");
    job.VidCmdLine = a->ReadString(u"main", u"VidCmdLine", u"");
    // Appended after a blank, so the options from the preset stay in force.
    if (custom && C.FastDec && FastDecodeAllowed())
        job.VidCmdLine = job.VidCmdLine.empty() ? UnicodeString(u"-tune fastdecode")
                                                : job.VidCmdLine + u" -tune fastdecode";
    job.QualityPrefix = a->ReadString(u"main", hw + u"QualityPrefix", u"-crf");

    // Fills the rate fields of job directly. A conversion keeps the source's rate, whatever entry
    // is selected.
    auto rateOf = [&](int32_t index) {
        if (Kind == kExportConverted) {
            job.FpsNum = SourceFpsNum;
            job.FpsDen = SourceFpsDen;
            return;
        }
        // The leading digits: "120p" is 120 frames a second, not 12.
        FrameRateFraction(LeadingRate(ItemOf(FpsItems, index), 30), job.FpsNum, job.FpsDen);
    };
    // Reads the fields set by rateOf, so rateOf must run first; otherwise the rate counts as 0 and
    // an AVI bit rate comes out as 0.
    auto fps = [&] { return job.FpsDen > 0 ? double(job.FpsNum) / job.FpsDen : 0.0; };
    UnicodeString qualityText;
    double q = 0;
    TSize size;
    UnicodeString audio, sampleRate;
    if (!custom) {
        if (C.PresetIndex == 0) {
            size = SourceSize;
        } else {
            UnicodeString w, h;
            SplitSizeText(ItemOf(PresetItems, C.PresetIndex), w, h);
            size = SizeFromText(w, h);
        }
        rateOf(C.FpsIndex);
        qualityText = ItemOf(QualityItems, C.QualityIndex);
        q = VideoQualityPreset(a, C.QualityIndex);
        // May set jfQualityMode in flags as a side effect; for AVI it returns a bit rate and
        // leaves them alone.
        job.VideoRate = VideoRateValue(a, Kind == kExportAvi, hw, q, size.Width, size.Height, fps(), flags);
        audio = IntToStr(AudioQualityPreset(a, C.QualityIndex));
        sampleRate = a->ReadString(u"Defaults", u"SampleRate", u"");
    } else {
        size = SizeFromText(C.Width, C.Height);
        rateOf(C.FpsCustIndex);
        if (lowComp) {
            job.VideoRate = 0;
            // Replaces the codec read from the preset. The rate is 0, and no quality flag is set
            // in this branch.
            job.CodecV = u"huffyuv";
        } else {
            if (Kind == kExportHD && C.LossLess && !Av1Selected())
                flags |= jfLossless;
            const UnicodeString mode = ItemOf(ModeItems, C.ModeIndex);
            // Here the job field holds the typed rate itself, so jfQualityMode stays unset; the
            // other branch goes through VideoRateValue, which sets it except for AVI.
            if (bitrate) {
                job.VideoRate = OptIntOf(C.VidRate, 1300);
                qualityText = mode + u": " + IntToStr(job.VideoRate);
            } else {
                q = OptIntOf(C.Quality, 50);
                qualityText = mode + u": " + IntToStr(int32_t(q));
                job.VideoRate =
                    VideoRateValue(a, Kind == kExportAvi, hw, q, size.Width, size.Height, fps(), flags);
            }
            if (C.LossLess && !Av1Selected())
                qualityText = LossLessCaption;
        }
        audio = C.AudRate;
        sampleRate = C.SampleRate;
    }
    job.Width = size.Width;
    job.Height = size.Height;
    job.AudioKbps = OptIntOf(audio, 256);
    job.SampleRate = OptIntOf(sampleRate, 44100);

    // MP4 cannot carry the low-compression codec: such a file is written as AVI.
    UnicodeString ext = a->ReadString(u"main", u"Ext", u"mp4");
    if (lowComp && SameText(ext, u"mp4"))
        ext = u"avi";
    UnicodeString output;
    if (preview) {
        job.PreviewSeconds = OptIntOf(C.PreviewLen, 10);
        // A preview needs at least one second, because 0 is what the full export below writes.
        if (job.PreviewSeconds < 1)
            job.PreviewSeconds = 10;
        const UnicodeString folder =
            services.NewTempFolder ? services.NewTempFolder() : OptDefaultTempFolder();
        output = ConcatPath(folder, u"preview." + ext);
    } else {
        output = C.Output;
        // C.Output is checked again, as it may have changed since UpdateOutput. For a conversion,
        // a name equal to the source's, ignoring case, is replaced as well.
        if (!CheckOutputName(a, SampleFolder, output) ||
            (Kind == kExportConverted && SameText(output, SourceVideo)))
            output = MakeOutputName(DefaultFolder,
                                    Kind == kExportConverted ? TempProject : ProposedBase,
                                    SampleFolder, a, Kind == kExportConverted);
        // Done last, because both ways of getting the name apply the preset's own extension.
        if (lowComp)
            output = ChangeFileExt(output, ext);
        job.PreviewSeconds = 0;
    }

    UnicodeString hwText;
    if (!hw.empty()) {
        hwText = u", HW";
        bool works = false;
        // An empty codec counts as a failed trial, which spares starting an encoder for it.
        if (!job.CodecV.empty()) {
            TEncodeParams t;
            // The trial gets the same codec, size, rates and flags as the job, so its answer holds
            // for the real export. Only the output differs: a file in a temporary folder, never
            // the user's file.
            t.Project = TempProject;
            const UnicodeString folder =
                services.NewTempFolder ? services.NewTempFolder() : OptDefaultTempFolder();
            t.Output = ConcatPath(folder, u"test." + ext);
            t.CodecV = job.CodecV;
            t.CodecA = job.CodecA;
            t.VideoOptions = job.VidCmdLine;
            t.QualityPrefix = job.QualityPrefix;
            t.Size = size;
            t.VideoRate = job.VideoRate;
            t.FpsNum = job.FpsNum;
            t.FpsDen = job.FpsDen;
            t.AudioKbps = job.AudioKbps;
            t.SampleRate = job.SampleRate;
            t.PreviewSeconds = job.PreviewSeconds;
            t.QualityMode = flags & jfQualityMode;
            t.Lossless = flags & jfLossless;
            t.Interlaced = flags & jfInterlaced;
            t.Bit1 = flags & jfBit1;
            t.Bit2 = flags & jfBit2;
            t.Fill = flags & jfFill;
            t.CorrRgb = flags & jfCorrRgb;
            t.TestMode = true;
            works = services.Trial ? services.Trial(t) : OptDefaultTrial(t);
        }
        if (!works) {
            // Cleared before the rate is computed again, so that VideoRateValue reads the plain
            // "QualityRange" key and not the vendor's.
            hw.clear();
            job.QualityPrefix = a->ReadString(u"main", u"QualityPrefix", u"-crf");
            // A typed bit rate does not depend on the codec and stays. A quality value does, as
            // each prefix can have its own range.
            if (!custom || (!lowComp && !bitrate)) {
                // VideoRateValue never clears this flag, so it is taken out first and set again if
                // it applies.
                flags &= ~jfQualityMode;
                job.VideoRate = VideoRateValue(a, Kind == kExportAvi, hw, q, size.Width, size.Height,
                                               fps(), flags);
            }
            job.CodecV = a->ReadString(u"main", u"CodecV", u"");
            hwText = u", " + OptVoText(u"NoHW", u"no hardware encoder");
            // Set only after hardware was wanted and did not work, not when it was never asked
            // for.
            flags |= jfNoHardware;
        }
    }
    // Copied this late because the rate computation and the hardware fallback both change flags.
    job.Flags = flags;
    job.CaptionSuffix = u"[" + IntToStr(size.Width) + u"x" + IntToStr(size.Height) + u", " +
                        qualityText + hwText + u"]";
    // Refuses a path the job cannot carry before anything is written.
    const UnicodeString text = MakeJob(job, {TempProject}, {output});

    // The simple page has one choice for blur, where 0 is none; the custom page has its own box
    // and typed values.
    const bool blur = custom ? C.MotionBlur : C.MotionBlurIndex > 0;
    int32_t frames = 0, fade = 0;
    if (blur) {
        frames = custom ? OptIntOf(C.MotionBlurFreq, 10) : MotionBlurFrequencyPreset(a, C.MotionBlurIndex);
        fade = custom ? OptIntOf(C.MotionBlurDecay, 10) : MotionBlurDecayPreset(a, C.MotionBlurIndex);
    }
    TRef<TIniFile> project = TRef<TIniFile>::Adopt(new TIniFile());
    // The zeros are written too when blur is off, so values left by an earlier job do not linger.
    // A project that does not load is not saved.
    if (project->LoadFromFile(TempProject)) {
        WriteDoc(project.Get(), DocKey::MotionBlurFrames, frames);
        WriteDoc(project.Get(), DocKey::MotionBlurFade, fade);
        project->SaveToFile(TempProject);
    }
    DebugOutput(u"paramsstr=" + text);
    return text;
}

// Falls back to the running program's own path under /proc when ExeName is empty. The progress
// file is derived from the job, so a reader holding the same job text can find it.
bool StartEncoder(const UnicodeString& job, UnicodeString* error)
{
    const UnicodeString program = ExeName.empty() ? UnicodeString(u"/proc/self/exe") : ExeName;
    return LaunchProgram(EncoderArgs(program, job, false), error, {}, EncoderProgressFile(job));
}

// Cuts at the first "|" or "?", which leaves the first project of the list: "/a/b.kov?/a/c.kov|0"
// gives "/a/b.kov.progress". A job without a project gives an empty name.
UnicodeString EncoderProgressFile(const UnicodeString& job)
{
    const UnicodeString project = job.substr(0, job.find_first_of(u"|?"));
    return project.empty() ? UnicodeString() : project + u".progress";
}

// Parses the whole text afresh on each call and keeps no state in between. Text after the last
// line break is skipped, so a line still being written is not read half finished.
TEncoderProgress ReadEncoderProgress(const std::string& text)
{
    TEncoderProgress p;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        // Returns a pointer into line, valid only within this pass of the loop, or nil when the
        // line starts differently.
        auto after = [&line](const char* head) -> const char* {
            const size_t n = std::strlen(head);
            return line.compare(0, n, head) == 0 ? line.c_str() + n : nullptr;
        };
        if (const char* w = after("Written: \"")) {
            std::string path = w;
            // Only the closing quote is taken off; quotes within the path stay.
            if (!path.empty() && path.back() == '"')
                path.pop_back();
            p.Written.push_back(UTF8ToUnicode(path));
        } else if (const char* f = after("Failed: ")) {
            p.Failure = UTF8ToUnicode(f);
        } else if (after("Cancelled: ")) {
            p.Cancelled = true;
        } else if (line == "Done") {
            p.Done = true;
        } else if (line == kEncoderShownLine) {
            p.Shown = true;
        } else if (const size_t pct = line.find("% elapsed "); pct != std::string::npos) {
            char* stop = nullptr;
            const double v = std::strtod(line.c_str(), &stop);
            // The number must start the line and end exactly at the percent sign: "42.5% elapsed "
            // counts, while "at 42% elapsed " does not. Later lines replace the value of earlier
            // ones.
            if (stop == line.c_str() + pct && v >= 0 && v <= 100)
                p.Percent = v;
        }
    }
    return p;
}

}  // namespace kov
