// KovProjectConverter1 - the converter of older layouts, its factory and the ladder's order.
#include "KovProjectConverter1.h"
#include "ProjectBackEnd.h"
#include "GetImageSizeThread.h"
#include "Kov_448To500Parcer2.h"
#include "OldLayoutLadder.h"
#include "qxTextImage.h"
#include "qxTextServices.h"
#include "qxAudioSource.h"
#include "qxStream.h"
#include "qyFileUtils.h"
#include "qyScreen.h"
#include <algorithm>
#include <charconv>
#include <random>
#include <filesystem>
#include <span>
#include <cmath>
#include <string>

namespace kov {

namespace {

// The factory that was installed before this one. StartOldLayoutConverter saves it,
// Converter1Factory hands it every stream it does not take itself, and FinishOldLayoutConverter
// puts it back. While it is null, such a stream gets no converter.
TProjectConverterFactory PreviousFactory = nullptr;

// Fonts are measured up to this size; larger ones scale the measure (a hostile size must not
// make the font engine build glyphs the size of a house).
constexpr double kMaxMeasuredPoints = 1000;

// Measures at 1000 points at most and multiplies the result up: text of 4000 points is measured at
// 1000 and grown by 4. An empty line has no width but keeps the height of its font.
TSize MeasureLineDefault(const TOldTextParams& p, const UnicodeString& line)
{
    // Written as a negation so that NaN is turned away together with zero and negative sizes.
    if (!(p.FontSize > 0) || !std::isfinite(p.FontSize))
        return {};
    const double measured = std::min(p.FontSize, kMaxMeasuredPoints);
    const double grow = p.FontSize / measured;
    double w = 0, h = 0;
    if (TRef<TFontUtils> fonts = FontUtils) {
        TFontParams f;
        f.FontName = p.FontName;
        f.Size = float(measured);
        f.Style = TextToFontStyle(p.FontStyle);
        h = fonts->GetFontMetrics(f).Height;
        if (!line.empty())
            w = fonts->GetTextWidth(f, line, 1, int32_t(std::min<size_t>(line.size(), INT32_MAX)));
    } else {
        // Without the font services: Arial-like faces at 96 dots an inch.
        const double pixels = measured * 96 / 72;
        // At 72 points this gives 96 pixels, so a line is 110 high and ten characters are 480
        // wide.
        h = std::round(pixels * 1.15);
        w = std::round(pixels * 0.5 * double(line.size()));
    }
    // The cap comes before the cast, because converting a double beyond the int32_t range is
    // undefined.
    return {int32_t(std::min(w * grow, 2147483647.0)), int32_t(std::min(h * grow, 2147483647.0))};
}

TOldLayoutServices DefaultServices()
{
    TOldLayoutServices s;
    // Random (version 4) GUIDs from a generator seeded once per thread: a conversion makes one
    // for every object of a project.
    s.NewGuid = [] {
        // One generator per thread needs no lock.
        thread_local std::mt19937_64 random{std::random_device{}()};
        const uint64_t a = random(), b = random();
        TGUID g;
        g.Data1 = uint32_t(a >> 32);
        g.Data2 = uint16_t(a >> 16);
        // Keeps 12 random bits and sets the top four to the version, so the third group reads
        // 4xxx.
        g.Data3 = uint16_t((a & 0x0FFF) | 0x4000);
        for (int i = 0; i < 8; ++i)
            g.Data4[i] = uint8_t(b >> (8 * i));
        // The top two bits become 10, the standard variant, which leaves the byte between 80 and
        // BF hexadecimal.
        g.Data4[0] = uint8_t((g.Data4[0] & 0x3F) | 0x80);
        return GUIDToString(g);
    };
    s.PrimaryScreenSize = [] { return TSize{1920, 1080}; };
    // Without the text renderer: Arial-like faces take about 1.15 of their size per line.
    s.LineHeight = [](const TOldTextParams& p) {
        // A size of 20 with a LineSpacing of 4 gives 23 + 4 = 27. Negative spacing counts as none,
        // and the height never drops below zero.
        return std::max(0, int32_t(std::lround(p.FontSize * 1.15)) + std::max(0, p.LineSpacing));
    };
    s.ImageSize = [](const UnicodeString& fileName, int32_t& w, int32_t& h) {
        return GetImageFileSize(fileName, w, h);
    };
    s.MediaDuration = [](const UnicodeString& fileName) {
        double ms = 0;
        // A duration that cannot be read, is not positive, or does not fit an int32_t is reported
        // as 0. Fractions are cut, so 1999.9 gives 1999.
        if (!GetAudioFileDuration(fileName, ms) || !(ms > 0) || ms > 2147483647.0)
            return 0;
        return int32_t(ms);
    };
    s.MeasureLine = &MeasureLineDefault;
    return s;
}

TOldLayoutServices& ServicesInstance()
{
    // Built on first use and handed out by reference, so a service replaced here is the one that
    // later conversions call.
    static TOldLayoutServices services = DefaultServices();
    return services;
}

// Accepts one whole decimal number with spaces or tabs around it and an optional plus: " +27 "
// gives 27, while "27a" and an empty text fail. Use layout only after a true result, since "27a"
// has already stored 27 when it fails.
bool ParseLayout(const UnicodeString& text, int32_t& layout)
{
    std::string s;
    for (char16_t c : text)
        s.push_back(c < 128 ? char(c) : '?');
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    // from_chars does not accept a leading plus itself.
    if (a < b && s[a] == '+')
        ++a;
    const auto [end, ec] = std::from_chars(s.data() + a, s.data() + b, layout);
    return a < b && ec == std::errc() && end == s.data() + b;
}

// Number is the layout a step leads up to: ConvertDocument compares it with the file's layout, and
// RunLadderStep finds a step by it. Run is a plain function pointer, so the lambdas in the table
// cannot capture anything.
struct TLadderStep {
    int32_t Number;
    void (*Run)(oldlayout::TLadder&);
};

// Each step runs for files of a layout below its number, in ascending order.
std::span<const TLadderStep> LadderSteps()
{
    using namespace oldlayout;
    // Steps run in the order written here and nothing sorts them, so a new one belongs at its
    // number. The table is static because the returned span only points into it.
    static constexpr TLadderStep kSteps[] = {
        {11, &Step11Placement},     {12, &Step12Shadows},      {13, &Step13ScreenSize},
        {14, &Step14Buttons},       {15, &Step15Crops},        {16, &Step16Music},
        {17, &Step17Main},          {18, &Step18Acceleration}, {19, &Step19MusicItems},
        {20, &Step20SoundComments},
        {21, [](TLadder& x) {
             ForEachSlide(x.Doc, [](TIniSection* s, int32_t) {
                 std::vector<UnicodeString> list;
                 AssignImageIndexes(s, list);
             });
         }},
        {22, &Step22Project},       {23, &Step23Project},      {24, &Step24CustomTransitions},
        {25, &Step25Transitions},   {26, &Step26Times},
        {27, [](TLadder& x) {
             ForEachSlide(x.Doc, [](TIniSection* s, int32_t) { EnableImageStrips(s); });
         }},
        {28, &Step28Speeds},
        {29, [](TLadder& x) {
             for (TIniObject* root : SectionRoots(x.Doc)) {
                 ConvertMasksAndViewports(x, root);
                 EnableChroma(root);
                 ConvertAspectParams(root);
             }
         }},
        {30, &Step30Tracks},
        {31, [](TLadder& x) {
             for (TIniObject* root : SectionRoots(x.Doc))
                 MarkMaskedImages(root);
         }},
        {32, &Step32Dialogs},
        {33, [](TLadder& x) {
             for (TIniObject* root : SectionRoots(x.Doc))
                 ConvertBoxesAndTexts(root);
         }},
    };
    return kSteps;
}

}  // namespace

TOldLayoutServices& OldLayoutServices() { return ServicesInstance(); }

// Assigns into the same instance, so references and pointers to the services stay valid.
void ResetOldLayoutServices() { ServicesInstance() = DefaultServices(); }

// ---- The converter ----

TKovConverter1::TKovConverter1(TStream* stream, const UnicodeString& fileName,
                               int32_t sourceVersion)
    : TKovConverter(stream, fileName, sourceVersion)
{
    TargetVersion = kCurrentLayoutVersion;
}

// Throws when the project cannot be loaded and returns false when the result cannot be saved. A
// source already at the target version is copied byte for byte, without being parsed.
bool TKovConverter1::Convert(TStream& dest)
{
    if (SourceVersion == TargetVersion) {
        Stream->SetPosition(0);
        dest.CopyFrom(*Stream, Stream->GetSize());
        return true;
    }
    // The first call converts; later calls hand out the same text.
    if (!FOutput) {
        auto doc = New<TIniFile>();
        Stream->SetPosition(0);
        if (!doc->LoadFromStream(Stream))
            throw EOldLayoutError(u"The project file \"" + FileName + u"\" cannot be read.");
        Stream->SetPosition(0);
        ConvertDocument(*doc);
        auto out = New<TMemoryStream>();
        if (!doc->SaveToStream(out.Get(), true))
            return false;
        // Kept only after a successful save, so a failed call leaves nothing behind and the next
        // one converts again.
        FOutput = out;
    }
    // Writing the text or an earlier copy leaves the position at the end, hence the rewind before
    // every copy.
    FOutput->SetPosition(0);
    dest.CopyFrom(*FOutput, FOutput->GetSize());
    return true;
}

void TKovConverter1::ConvertDocument(TIniFile& document)
{
    using namespace oldlayout;
    if (SourceVersion >= TargetVersion)
        return;
    TLadder l;
    l.Doc = &document;
    l.FileName = FileName;
    l.Services = &ServicesInstance();
    if (Query) {
        Query(l.ButtonsFolder, 0);
        UnicodeString source;
        Query(source, 1);
        l.IsEffectSource = source == u"1";
    }
    // Must come before the tests below, which read the layout and the screen size from the ladder.
    PrepareLadder(l);
    if (l.Layout < 10)
        Convert448Project(document, FileName, {l.ScreenW, l.ScreenH});
    SetRaw(l.Main, u"PathToButtons", l.ButtonsFolder);
    // A file of layout 25 skips the steps up to 25 and starts at 26. One below 10 has been through
    // Convert448Project and then takes the whole table.
    for (const TLadderStep& step : LadderSteps())
        if (l.Layout < step.Number)
            step.Run(l);
    // Written last, so the document carries the current number only after its steps have run.
    SetInt(l.Main, u"MinorVersion", kCurrentLayout);
}

// Runs a single step whatever the document's layout. Step 10 stands for Convert448Project and
// still needs a layout below 10. Unlike ConvertDocument, this writes neither PathToButtons nor
// MinorVersion itself.
void RunLadderStep(TIniFile& document, int32_t step, const UnicodeString& fileName,
                   const UnicodeString& buttonsFolder, bool isEffectSource)
{
    using namespace oldlayout;
    TLadder l;
    l.Doc = &document;
    l.FileName = fileName;
    l.Services = &ServicesInstance();
    l.ButtonsFolder = buttonsFolder;
    l.IsEffectSource = isEffectSource;
    PrepareLadder(l);
    if (step == 10 && l.Layout < 10)
        Convert448Project(document, fileName, {l.ScreenW, l.ScreenH});
    for (const TLadderStep& s : LadderSteps())
        if (s.Number == step)
            s.Run(l);
}

// ---- The factory ----

TRef<TKovConverter> Converter1Factory(TStream* stream, const UnicodeString& fileName,
                                      const TConvertQuery& query)
{
    if (stream) {
        bool found = false;
        const UnicodeString text = ReadMainMinorVersion(*stream, found);
        // Reading the number moved the stream; whoever takes it next gets it from the start.
        stream->SetPosition(0);
        int32_t layout = 0;
        if (found && ParseLayout(text, layout) && layout >= 1 && layout < kCurrentLayout) {
            TRef<TKovConverter> c(
                New<TKovConverter1>(stream, fileName, LayoutVersionNumber(layout)));
            // ConvertDocument asks this later for the buttons folder and the effect source flag.
            c->Query = query;
            return c;
        }
    }
    return PreviousFactory ? PreviousFactory(stream, fileName, query) : TRef<TKovConverter>();
}

void StartOldLayoutConverter()
{
    // A second start would save this factory as its own predecessor, and Converter1Factory would
    // then call itself without end.
    if (ProjectBackEnd().ConverterFactory == &Converter1Factory)
        return;
    PreviousFactory = ProjectBackEnd().ConverterFactory;
    ProjectBackEnd().ConverterFactory = &Converter1Factory;
    // The primary monitor when the program has a display; 1920 x 1080 without one.
    ServicesInstance().PrimaryScreenSize = [] {
        // Asked anew at each call, so a changed display size is picked up.
        const TSize s = GetScreen()->GetSize();
        return s.Width > 0 && s.Height > 0 ? s : TSize{1920, 1080};
    };
}

void FinishOldLayoutConverter()
{
    // Restores the earlier factory only while this one is still in place; one installed later
    // stays.
    if (ProjectBackEnd().ConverterFactory == &Converter1Factory)
        ProjectBackEnd().ConverterFactory = PreviousFactory;
    PreviousFactory = nullptr;
    ResetOldLayoutServices();
}

// ---- Shared helpers ----

namespace oldlayout {

// Gives at least one field: an empty text yields one empty field, and "a,,b" split at commas
// yields "a", "" and "b". Empty fields are kept so that positions hold and JoinFields can rebuild
// the text.
std::vector<UnicodeString> SplitFields(const UnicodeString& text, char16_t separator)
{
    std::vector<UnicodeString> out;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == UnicodeString::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

UnicodeString JoinFields(const std::vector<UnicodeString>& fields, char16_t separator)
{
    UnicodeString out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out.push_back(separator);
        out += fields[i];
    }
    return out;
}

UnicodeString FloatText(double x)
{
    TByteString b;
    b.SetFloat(x, 16);
    return b.ToUnicode();
}

UnicodeString Float6Text(double x) { return FloatToStrTrim(x, 6); }

double FieldFloat(const UnicodeString& text, double def)
{
    TByteString b;
    b.SetUnicode(text);
    return b.ToFloatDef(def);
}

int32_t FieldInt(const UnicodeString& text, int32_t def)
{
    TByteString b;
    b.SetUnicode(text);
    return b.ToIntDef(def);
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Values beyond the int32_t range
// stop at its ends, and NaN or infinity gives 0.
int32_t RoundEven(double x)
{
    if (!std::isfinite(x))
        return 0;
    const double r = std::nearbyint(x);  // the default rounding mode: halves to even
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return int32_t(r);
}

// The largest size of the given width to height ratio that fits the screen. On 1920 x 1080, a
// ratio of 4:3 keeps the height and gives 1440 x 1080, while 2.4 keeps the width and gives 1920 x
// 800.
TSize FitAspect(TSize screen, float ratio)
{
    // A ratio that is no ratio leaves the screen's own shape.
    if (!(ratio > 0) || !std::isfinite(ratio))
        return screen;
    const float w = float(screen.Width), h = float(screen.Height);
    if (h > 0 && ratio < w / h)
        return {RoundEven(double(h * ratio)), screen.Height};
    return {screen.Width, RoundEven(double(w / ratio))};
}

UnicodeString TLadder::NewGuid() const { return Services->NewGuid(); }

namespace {

UnicodeString BareFileName(const UnicodeString& name)
{
    const size_t at = name.find_last_of(u"\\/");
    return at == UnicodeString::npos ? name : name.substr(at + 1);
}

UnicodeString Slashes(UnicodeString s)
{
    for (char16_t& c : s)
        if (c == u'\\')
            c = u'/';
    return s;
}

}  // namespace

namespace {

// Only plain files: a name in an old project may point at a device or a pipe. Names are
// matched as they are spelled (a drive letter names no file here).
bool IsPlainFile(const UnicodeString& name)
{
    if (name.size() >= 2 && name[1] == u':')
        return false;
    // With an error code, a path that cannot be examined counts as no plain file instead of
    // throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(Slashes(name)), ec);
}

}  // namespace

UnicodeString TLadder::ResolveProjectFile(const UnicodeString& name) const
{
    if (name.empty())
        return {};
    // Several steps ask for the same pictures.
    if (auto it = Resolved.find(name); it != Resolved.end())
        return it->second;
    // Misses are stored too, as an empty text, so a missing picture is searched for once per
    // ladder. A file that appears later in the same run is not noticed.
    UnicodeString found = FindProjectFile(name);
    Resolved.emplace(name, found);
    return found;
}

// Tries the name as written, then its bare file name beside the project, then its place below the
// old project folder moved to the present one. The first plain file wins; an empty text means none
// was found.
UnicodeString TLadder::FindProjectFile(const UnicodeString& name) const
{
    if (IsPlainFile(name))
        return name;
    const UnicodeString here = ExtractFilePath(FileName, false);
    const UnicodeString beside = IncludeTrailingBackslash(here) + BareFileName(name);
    if (!here.empty() && IsPlainFile(beside))
        return beside;
    if (!ProjectFolder.empty() && name.size() > ProjectFolder.size() &&
        SameText(name.substr(0, ProjectFolder.size()), ProjectFolder)) {
        // With ProjectFolder "C:\Old\", the name "C:\Old\pics\a.jpg" is looked for as "pics/a.jpg"
        // below the project's present folder. This keeps subfolders, which the attempt above
        // drops.
        const UnicodeString rel =
            IncludeTrailingBackslash(here) + Slashes(name.substr(ProjectFolder.size()));
        if (IsPlainFile(rel))
            return rel;
    }
    return {};
}

}  // namespace oldlayout

}  // namespace kov
