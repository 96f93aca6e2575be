// KovHtml5Options - the HTML5 output options without their controls, and their job.
#include "KovHtml5Options.h"
#include "KovDocShowKeys.h"
#include "KovEncoderJob.h"
#include "KovLangTexts.h"
#include "KovVideoEncoder.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qyFileUtils.h"
#include <cmath>

namespace kov {

namespace {

// Holds the choices of an HTML5 export and turns them into an encoder job. The constructor fills
// the lists from the preset file; Load then takes each choice from the saved settings or the
// preset file's defaults, so Settings, Project and the folders must be set before it runs. The
// Choose and Set methods edit C and share Aspect, which ties width to height while the size lock
// is on. BuildJob reads C without changing it, checks the output name again and may try the
// hardware encoder, while Save writes C back.
int32_t Html5Int(const UnicodeString& text, int32_t def)
{
    int32_t v = 0;
    // Text that does not parse gives def; a parsed 0 is kept and does not fall back.
    return ParseJobInteger(Trim(text), v) ? v : def;
}

// Splits at commas, trims the items and drops empty ones: "25, 30,,60" gives 25, 30 and 60.
std::vector<UnicodeString> Html5CommaItems(const UnicodeString& text)
{
    std::vector<UnicodeString> items;
    for (size_t from = 0; from <= text.size();) {
        const size_t comma = text.find(u',', from);
        UnicodeString item =
            Trim(text.substr(from, comma == UnicodeString::npos ? comma : comma - from));
        if (!item.empty())
            items.push_back(std::move(item));
        if (comma == UnicodeString::npos)
            break;
        from = comma + 1;
    }
    return items;
}

// Rounds half to even, as the size edits do.
int32_t Html5Round(float v)
{
    return int32_t(std::nearbyint(v));
}

}  // namespace

THtml5Options::THtml5Options(TIniFile* preset) : Preset(preset)
{
    TIniSection* main = preset ? TIniFile::FindSection(preset, u"main") : nullptr;
    // A null preset ends here as well, before it is read below.
    if (!main)
        throw EEncoderJob(u"The HTML5 preset file has no [main]");
    for (TIniObject* o = main->GetFirstObject(); o; o = main->GetNextObject(o)) {
        if (TIniItem::GetValue(o) != u"Preset")
            continue;
        const UnicodeString size = TIniList::ReadString(o, u"Sz", u"");
        const UnicodeString name = GetLangText(u"VideoOutput", u"Preset_" + o->GetName(), u"");
        // Without a text for the name, the caption is the size alone.
        Presets.push_back({name.empty() ? size : name + u" (" + size + u")", size});
    }
    // CustomChosen tests for the last index, so nothing may be added after this item. It also
    // keeps the list from being empty, which makes index 0 a valid fallback in Load.
    Presets.push_back({GetLangText(u"VideoOutput", u"Custom", u"Custom"), {}});
    // Load adds the same "p" to the default rate before comparing, so the two must stay alike.
    for (const UnicodeString& f : Html5CommaItems(preset->ReadString(u"main", u"FPS", u"")))
        FpsItems.push_back(f + u"p");
    AudRateItems = Html5CommaItems(preset->ReadString(u"main", u"AudRate", u""));
    SampleRateItems = Html5CommaItems(preset->ReadString(u"main", u"SampleRate", u""));
    QualityItems = {GetLangText(u"VideoOutput", u"QualityHigh", u"High"),
                    GetLangText(u"VideoOutput", u"QualityMedium", u"Medium"),
                    GetLangText(u"VideoOutput", u"QualityLow", u"Low")};
}

std::unique_ptr<THtml5Options> THtml5Options::FromFolder(const UnicodeString& presetsFolder)
{
    const UnicodeString file = ConcatPath(presetsFolder, u"encoder-html5.ini");
    TRef<TIniFile> doc = TRef<TIniFile>::Adopt(new TIniFile());
    if (!FileExists(file) || !doc->LoadFromFile(file))
        throw EEncoderJob(u"The HTML5 preset file cannot be read: " + file);
    auto o = std::make_unique<THtml5Options>(doc.Get());
    // Preset is a bare pointer to this document; without OwnPreset it would dangle once doc goes
    // out of scope.
    o->OwnPreset = doc;
    return o;
}

void THtml5Options::Load()
{
    TIniFile* p = Preset;
    // Without Settings these three helpers return the default, so Load then shows the preset
    // file's values.
    auto text = [this](const char16_t* key, const UnicodeString& def) {
        return Settings ? Settings->ReadString(kSection, key, def) : def;
    };
    auto number = [this](const char16_t* key, int32_t def) {
        return Settings ? Settings->ReadInteger(kSection, key, def) : def;
    };
    auto flag = [this](const char16_t* key, bool def) {
        return Settings ? Settings->ReadBool(kSection, key, def) : def;
    };
    const auto inRange = [](int32_t i, size_t n) { return i >= 0 && i < int32_t(n); };
    UpdateOutput();
    const int32_t szPres = p->ReadInteger(u"Defaults", u"SzPres", 0);
    C.PresetIndex = number(u"PresetIdx", szPres);
    // Two steps back: with 5 presets, a saved 9 and a default of 2 give 2, while a default of 7
    // gives 0. The quality index below works the same way.
    if (!inRange(C.PresetIndex, Presets.size()))
        C.PresetIndex = inRange(szPres, Presets.size()) ? szPres : 0;
    const int32_t q = p->ReadInteger(u"Defaults", u"QualityCombo", 0);
    C.QualityIndex = number(u"QualityIdx", q);
    if (!inRange(C.QualityIndex, QualityItems.size()))
        C.QualityIndex = inRange(q, QualityItems.size()) ? q : 0;
    int32_t fps = 0;
    const UnicodeString defFps = p->ReadString(u"Defaults", u"FPS", u"") + u"p";
    // The default rate is matched by text: "30" against 25p and 30p gives index 1. No match leaves
    // 0.
    for (size_t i = 0; i < FpsItems.size(); ++i)
        if (FpsItems[i] == defFps)
            fps = int32_t(i);
    C.FpsIndex = number(u"FPSIdx", fps);
    if (!inRange(C.FpsIndex, FpsItems.size()))
        C.FpsIndex = fps;
    C.PanScan = flag(u"PanScan", p->ReadBool(u"Defaults", u"PanScan", true));
    C.HWAcc = flag(u"HWAcc", false);
    C.SizeLock = flag(u"SizeLock", p->ReadBool(u"Defaults", u"SizeLock", true));
    UnicodeString w, h;
    SplitSizeText(p->ReadString(u"Defaults", u"Sz", u""), w, h);
    // Read before the next split, which overwrites w and h with the player's size.
    C.Width = text(u"Width", w);
    C.Height = text(u"Height", h);
    SplitSizeText(p->ReadString(u"Defaults", u"HTMLSz", u""), w, h);
    C.PlayerWidth = text(u"HTMLWidth", w);
    C.PlayerHeight = text(u"HTMLHeight", h);
    C.Controls = flag(u"HTMLControls", p->ReadBool(u"Defaults", u"Controls", true));
    C.AutoPlay = flag(u"HTMLAutoPlay", p->ReadBool(u"Defaults", u"AutoPlay", true));
    C.Loop = flag(u"HTMLLoop", p->ReadBool(u"Defaults", u"Loop", true));
    C.Quality = text(u"Quality", p->ReadString(u"Defaults", u"Quality", u""));
    C.AudRate = text(u"AudRate", p->ReadString(u"Defaults", u"AudRate", u""));
    C.SampleRate = text(u"SampleRate", p->ReadString(u"Defaults", u"SampleRate", u""));
    // The aspect of what is chosen: the custom size, or the preset's.
    TSize s = SizeFromText(C.Width, C.Height);
    // The index was brought into range above, so it can be used directly here. The edits may hold
    // another size than the preset, hence the second split.
    if (!CustomChosen()) {
        SplitSizeText(Presets[size_t(C.PresetIndex)].Size, w, h);
        s = SizeFromText(w, h);
    }
    // A height of zero keeps the earlier aspect, 16:9 at first.
    if (s.Height > 0)
        Aspect = float(s.Width) / float(s.Height);
}

// The keys must match those in Load. Lists are saved by index, so reordering the preset file
// changes what a saved choice means. Settings and Project are handled apart, and either may be
// null.
void THtml5Options::Save()
{
    if (TIniFile* s = Settings) {
        s->WriteBool(kSection, u"SizeLock", C.SizeLock);
        s->WriteInteger(kSection, u"PresetIdx", C.PresetIndex);
        s->WriteInteger(kSection, u"QualityIdx", C.QualityIndex);
        s->WriteInteger(kSection, u"FPSIdx", C.FpsIndex);
        s->WriteString(kSection, u"Width", C.Width);
        s->WriteString(kSection, u"Height", C.Height);
        s->WriteString(kSection, u"HTMLWidth", C.PlayerWidth);
        s->WriteString(kSection, u"HTMLHeight", C.PlayerHeight);
        s->WriteString(kSection, u"Quality", C.Quality);
        s->WriteString(kSection, u"AudRate", C.AudRate);
        s->WriteString(kSection, u"SampleRate", C.SampleRate);
        s->WriteBool(kSection, u"PanScan", C.PanScan);
        s->WriteBool(kSection, u"HTMLControls", C.Controls);
        s->WriteBool(kSection, u"HTMLAutoPlay", C.AutoPlay);
        s->WriteBool(kSection, u"HTMLLoop", C.Loop);
        s->WriteBool(kSection, u"HWAcc", C.HWAcc);
    }
    if (Project)
        WriteDoc(Project, DocKey::VideoHtml5File, C.Output);
}

void THtml5Options::UpdateOutput()
{
    UnicodeString name = Project ? ReadDoc(Project, DocKey::VideoHtml5File) : UnicodeString();
    // A missing or refused name is replaced in C only; the project keeps its old one until Save.
    if (name.empty() || !CheckOutputName(Preset, SampleFolder, name))
        name = MakeOutputName(DefaultFolder, ProposedBase, SampleFolder, Preset, false);
    C.Output = name;
}

void THtml5Options::ChooseQuality(int32_t index)
{
    C.QualityIndex = index;
    // An index outside the list is still stored, but the quality and audio texts stay as they
    // were.
    if (index < 0 || index >= int32_t(QualityItems.size()))
        return;
    C.Quality = IntToStr(VideoQualityPreset(Preset, index));
    C.AudRate = IntToStr(AudioQualityPreset(Preset, index));
}

void THtml5Options::ChoosePreset(int32_t index)
{
    C.PresetIndex = index;
    // Choosing "Custom" leaves the edits alone, so editing starts from the size already there.
    if (CustomChosen() || index < 0 || index >= int32_t(Presets.size()))
        return;
    UnicodeString w, h;
    SplitSizeText(Presets[size_t(index)].Size, w, h);
    const TSize s = SizeFromText(w, h);
    // Without the lock the preset's size goes into the edits but Aspect keeps its value.
    if (C.SizeLock && s.Height > 0)
        Aspect = float(s.Width) / float(s.Height);
    // Both sides are written straight into C, not through SetWidthText, so the preset's numbers
    // are not recomputed from the aspect.
    C.Width = IntToStr(s.Width);
    C.Height = IntToStr(s.Height);
}

void THtml5Options::SetWidthText(const UnicodeString& text)
{
    C.Width = text;
    const int32_t w = Html5Int(text, 0);
    // The typed text is kept even when it is no number; only a positive one moves the height. At
    // 16:9, 1280 gives 720. Writing C.Height directly avoids a second conversion back to the
    // width.
    if (C.SizeLock && Aspect > 0 && w > 0)
        C.Height = IntToStr(Html5Round(float(w) / Aspect));
}

void THtml5Options::SetHeightText(const UnicodeString& text)
{
    C.Height = text;
    const int32_t h = Html5Int(text, 0);
    if (C.SizeLock && Aspect > 0 && h > 0)
        C.Width = IntToStr(Html5Round(float(h) * Aspect));
}

void THtml5Options::SetSizeLock(bool down)
{
    C.SizeLock = down;
    const TSize s = SizeFromText(C.Width, C.Height);
    // Taken on release of the lock too. With 1000 x 500 the aspect is 2, so a later width of 800
    // under the lock gives 400.
    if (s.Height > 0)
        Aspect = float(s.Width) / float(s.Height);
}

UnicodeString THtml5Options::BuildJob(const TEncoderJobServices& services)
{
    TIniFile* p = Preset;
    TEncoderJob job;
    job.Kind = kExportHtml5;
    int32_t flags = p->ReadBool(u"main", u"CorrRGB", true) ? jfCorrRgb : 0;
    if (C.PanScan)
        flags |= jfFill;
    // The leading digits: "120p" is 120, not 12.
    const int32_t rate = LeadingRate(EncoderItemOf(FpsItems, C.FpsIndex), 30);
    FrameRateFraction(rate, job.FpsNum, job.FpsDen);
    UnicodeString hw;
    // The prefix selects the vendor's own keys in [main]. While it is empty, the same reads give
    // the plain keys.
    if (C.HWAcc)
        hw = GpuPrefixOfVendorKind(services.GpuVendor ? services.GpuVendor() : 3);
    job.CodecV = p->ReadString(u"main", hw + u"CodecV", u"");
    // No codec for this vendor: the prefix is cleared so that the quality keys below match the
    // plain codec and no trial runs.
    if (job.CodecV.empty()) {
        hw.clear();
        job.CodecV = p->ReadString(u"main", u"CodecV", u"");
    }
    job.CodecA = p->ReadString(u"main", u"CodecA", u"");
    job.VidCmdLine = p->ReadString(u"main", u"VidCmdLine", u"");
    job.QualityPrefix = p->ReadString(u"main", hw + u"QualityPrefix", u"-crf");
    TSize size;
    double q = 0;
    UnicodeString qualityText, audio, sampleRate;
    // A custom job takes its numbers from the edits, with fallbacks for bad text; a preset job
    // takes them from the preset file and ignores the edits.
    if (CustomChosen()) {
        size = SizeFromText(C.Width, C.Height);
        q = Html5Int(C.Quality, 50);
        qualityText = GetLangText(u"VideoOutput", u"Quality", u"Quality") + u": " +
                      IntToStr(int32_t(q));
        audio = C.AudRate;
        sampleRate = C.SampleRate;
    } else {
        // The preset's own "Sz": a caption may begin with its name.
        UnicodeString w, h;
        // ChoosePreset stores any index, so the range is tested here; outside it the size text is
        // empty.
        SplitSizeText(C.PresetIndex >= 0 && C.PresetIndex < int32_t(Presets.size())
                          ? Presets[size_t(C.PresetIndex)].Size
                          : UnicodeString(),
                      w, h);
        size = SizeFromText(w, h);
        q = VideoQualityPreset(p, C.QualityIndex);
        qualityText = EncoderItemOf(QualityItems, C.QualityIndex);
        audio = IntToStr(AudioQualityPreset(p, C.QualityIndex));
        sampleRate = p->ReadString(u"Defaults", u"SampleRate", u"");
    }
    const double fps = job.FpsDen > 0 ? double(job.FpsNum) / job.FpsDen : 0;
    job.VideoRate = VideoRateValue(p, false, hw, q, size.Width, size.Height, fps, flags);
    if (C.Controls)
        flags |= jfHtmlControls;
    if (C.AutoPlay)
        flags |= jfHtmlAutoplay;
    if (C.Loop)
        flags |= jfHtmlLoop;
    job.Width = size.Width;
    job.Height = size.Height;
    job.AudioKbps = Html5Int(audio, 256);
    job.SampleRate = Html5Int(sampleRate, 44100);
    job.PlayerWidthText = C.PlayerWidth;
    job.PlayerHeightText = C.PlayerHeight;
    // The text travels beside the number, so an entry that does not parse as an integer survives
    // as text while the number is 0.
    job.PlayerWidth = Html5Int(C.PlayerWidth, 0);
    job.PlayerHeight = Html5Int(C.PlayerHeight, 0);
    UnicodeString output = C.Output;
    // The name is checked again because the choice or the folders may have changed since Load.
    // Only the local copy is replaced.
    if (!CheckOutputName(p, SampleFolder, output))
        output = MakeOutputName(DefaultFolder, ProposedBase, SampleFolder, p, false);

    UnicodeString hwText;
    // A prefix that is still set means a vendor codec was found. The trial gets the job's own
    // codec, size, rates and options, so its result holds for the real export.
    if (!hw.empty()) {
        TEncodeParams t;
        t.Project = TempProject;
        const UnicodeString ext = p->ReadString(u"main", u"Ext", u"mp4");
        t.Output = ConcatPath(services.NewTempFolder ? services.NewTempFolder()
                                                     : NewEncoderTempFolder(),
                              u"test." + ext);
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
        t.QualityMode = true;
        t.Fill = flags & jfFill;
        t.CorrRgb = flags & jfCorrRgb;
        t.TestMode = true;
        // A trial supplied by the caller takes the place of the real one.
        if (services.Trial ? services.Trial(t) : RunEncoderTrial(t)) {
            hwText = u", HW";
        } else {
            // Every value read with the prefix goes back to its plain key; leaving one would mix
            // hardware options with the plain codec. The audio codec and VidCmdLine were read
            // without a prefix and stay.
            job.QualityPrefix = p->ReadString(u"main", u"QualityPrefix", u"-crf");
            job.VideoRate = VideoRateValue(p, false, u"", q, size.Width, size.Height, fps, flags);
            job.CodecV = p->ReadString(u"main", u"CodecV", u"");
            hwText = u", " + GetLangText(u"VideoOutput", u"NoHW", u"no hardware encoder");
            flags |= jfNoHardware;
        }
    }
    // Stored only now, because a failed trial adds jfNoHardware.
    job.Flags = flags;
    // For example "[1280x720, High, HW]" after a passed trial, or "[1280x720, Quality: 23]" for a
    // custom job without hardware.
    job.CaptionSuffix = u"[" + IntToStr(size.Width) + u"x" + IntToStr(size.Height) + u", " +
                        qualityText + hwText + u"]";
    return MakeJob(job, {TempProject}, {output});
}

}  // namespace kov
