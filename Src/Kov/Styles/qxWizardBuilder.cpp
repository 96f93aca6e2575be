// qxWizardBuilder - one style and the user's pictures built into a project document.
#include "qxWizardBuilder.h"
#include "KovDocObjectKeys.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocMaskKeys.h"
#include "KovDocTextKeys.h"
#include "KovDocTimeKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplates.h"
#include "qxXMLTemplates.h"
#include "KovTextComments2.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxKovSlide.h"
#include "qxStyleUtilsEx.h"
#include "qxTemplateIniUtils.h"
#include "qxTextImage.h"
#include "qxVideoSource.h"
#include "qxVideoSourceFactory.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qxStrings.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace kov {

namespace {

// The oldest style source a build accepts ("Main" "minorversion").
constexpr int32_t kWizardMinMinorVersion = 34;

// Scaled template times round to the nearest integer, ties to even.
int32_t RoundScaled(double ms)
{
    const double r = std::nearbyint(ms);
    // The negated comparison also catches NaN, which becomes 0. Values outside the range saturate,
    // because converting them to int32_t would be undefined.
    if (!(r > -2147483648.0))
        return r != r ? 0 : INT32_MIN;
    return r < 2147483647.0 ? int32_t(r) : INT32_MAX;
}

// Cuts toward zero where RoundScaled rounds: 1003 ms at a scale of 0.5 is 501.5, which gives 501
// here and 502 there. NaN and values out of range are treated as in RoundScaled.
int32_t TruncScaled(double ms)
{
    if (!(ms > -2147483648.0))
        return ms != ms ? 0 : INT32_MIN;
    return ms < 2147483647.0 ? int32_t(ms) : INT32_MAX;
}

bool IsImageOrVideo(TIniObject* o)
{
    const UnicodeString type = TIniItem::GetValue(o);
    return SameText(type, u"Image") || SameText(type, u"Video");
}

// Parents before children, as placeholders are numbered; stop ends the walk.
bool WalkObjectsPreOrder(TIniList* node, const TObjectCallback& cb, int depth = 0)
{
    // True means that the callback asked to stop, and it unwinds the whole walk. The depth limit
    // ends descent into very deep nesting without counting as a stop.
    if (!node || depth > 64)
        return false;
    // The next object is looked up from the current one after the callback and its children, so a
    // callback may change an object in place but must not remove it from its parent.
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        bool stop = false;
        cb(o, stop);
        if (stop || WalkObjectsPreOrder(o, cb, depth + 1))
            return true;
    }
    return false;
}

bool IsPlaceholder(TIniObject* o)
{
    return IsImageOrVideo(o) && IsNumberedPicture(o);
}

// The key that holds an object's file: "ImageName", else "FileName"; nil with neither.
TIniItem* FileItemOf(TIniObject* o)
{
    if (TIniItem* item = TIniList::FindKey(o, DocKey::ImageName.Name))
        return item;
    return TIniList::FindKey(o, DocKey::FileName.Name);
}

// "TextWithSize:W:H": a generated placeholder picture of three parts.
bool IsSizedPlaceholder3(const UnicodeString& value)
{
    std::vector<UnicodeString> parts;
    const int32_t n = SplitColonFields(value, parts, 3);
    return n == 3 && SameText(parts[0], u"TextWithSize");
}

int32_t PercentPieces(const UnicodeString& value)
{
    // Counts the pieces between percent signs. A path with a complete macro such as "%dir%/a.png"
    // has three pieces, while "50%.png" has two, so callers test for more than two.
    return int32_t(std::count(value.begin(), value.end(), u'%')) + 1;
}

int32_t VideoDurationMs(const UnicodeString& file)
{
    TVideoParams params;
    GetVideoFileParams(params, file);
    const int64_t ms = GetVideoDurationMs(params);
    // A negative length counts as 0, and one too long for 32 bits is capped.
    return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : int32_t(ms);
}

void RemoveKeys(TIniList* o, std::initializer_list<const char16_t*> names)
{
    // The inner loop repeats until the name is no longer found, so duplicate keys go too. Extract
    // takes the item out of its parent, and it is then freed here.
    for (const char16_t* name : names)
        while (TIniItem* item = TIniList::FindKey(o, name)) {
            TIniList* parent = item->Parent();
            Free(parent->Extract(item->Index()));
        }
}

// Changes the object in place, so whatever it holds besides the listed keys stays with it. Callers
// read the old file name before the call, since the key that holds it is removed here, and then
// write the picture's own name over it.
void TurnIntoImageObject(TIniObject* o, const UnicodeString& file, const UnicodeString& guid)
{
    TIniItem::SetValue(o, u"Image");
    WriteImageName(o, file);
    WriteObjectGuid(o, guid);
    RemoveKeys(o, {DocKey::FileName.Name, DocKey::DeinterlaceType.Name, DocKey::ClipDuration.Name,
                   DocKey::StartKovTime.Name, DocKey::StartVideoTime.Name, DocKey::ClipGuid.Name,
                   DocKey::LoadFromDisk.Name, DocKey::ClipMute.Name, DocKey::ClipMaster.Name});
}

// The reverse of TurnIntoImageObject. Callers pass a duration of 0 and write the real one
// afterwards if the video file exists.
void TurnIntoVideoObject(TIniObject* o, const UnicodeString& file, int32_t duration,
                         const UnicodeString& guid)
{
    TIniItem::SetValue(o, u"Video");
    WriteFileName(o, file);
    WriteClipDuration(o, duration);
    WriteDoc(o, DocKey::AutoRotate, true);
    WriteObjectGuid(o, guid);
    // "ImageName" has to go: FileItemOf prefers it to "FileName" and would otherwise go on finding
    // the old picture.
    RemoveKeys(o, {DocKey::ImageName.Name, DocKey::MipLodBias.Name, DocKey::Filtering.Name,
                   u"Processing", DocKey::AnimColumns.Name, DocKey::AnimRows.Name,
                   DocKey::AnimInterval.Name, DocKey::AnimRepCount.Name, DocKey::AnimOffset.Name,
                   DocKey::AnimCount.Name, DocKey::IsMask.Name});
}

bool IsVideoName(const UnicodeString& file) { return StyleIsVideoFile(file); }
bool IsImageName(const UnicodeString& file) { return StyleIsImageFile(file); }

// The folder of a style's file, native, with a trailing separator.
UnicodeString StyleFolderOf(TKovTemplate* style)
{
    return style ? ExtractFilePath(StylePathToNative(style->FileName), true) : UnicodeString();
}

}  // namespace

// What GetPicture hands out for an index outside the list. Index 3 gives "noimage:1.333,3", a 4:3
// picture whose "noimage" prefix FillPlaceholder accepts as an image although it names no file.
TPictureInfo NoImagePicture(int32_t index)
{
    TPictureInfo p;
    p.FileName = u"noimage:1.333," + IntToStr(index);
    p.Aspect = 1.3333333333333333;
    p.AspectParam1 = 1.0;
    return p;
}

// ---- TWizardObject ----

TIniItem* TWizardObject::GetProperties(const UnicodeString& name)
{
    // A lookup set from outside comes first; the overrides in the slide and the builder search
    // their own sections when it returns nil.
    return PropertiesLookup ? PropertiesLookup(name) : nullptr;
}

// ---- TWizardSlide ----

TWizardSlide::TWizardSlide(TWizardBuilder* builder, TSlideTemplate* templ, int32_t firstPicture)
    : Builder(builder), Template(templ), Index(int32_t(builder->Slides.size())),
      FirstPicture(firstPicture)
{
    // Index was read from the size of Slides before this slide was added, so these sections count
    // from "Slide0", while the sections of the built document count from "Slide1".
    Props = builder->Props->ForceSection(u"Slide" + IntToStr(Index));
    // The slide keeps its own reference to the section, which Dispose gives back.
    TRefObject::AddRef(Props);
    const double scale = builder->ScaleTime;
    Duration = RoundScaled(templ->GetSlideTime() * scale);
    TransitionIn = RoundScaled(templ->GetEffectTime() * scale);
    NextTransition = templ->GetNextEffectTime();
    // With automatic time the slide lasts as long as the video it opens with, and ScaleTime does
    // not apply to that length. An index past the pictures, a still image or a missing file leaves
    // the scaled template time.
    if (templ->Owner && templ->Owner->IsAutoTime()) {
        TPictureInfo first;
        if (builder->GetPicture(firstPicture, first)) {
            const UnicodeString file = ExpandPathMacros(first.FileName);
            if (IsVideoName(file) && FileExists(file))
                Duration = VideoDurationMs(file);
        }
    }
}

void TWizardSlide::Dispose()
{
    TIniList* p = std::exchange(Props, nullptr);
    Free(p);
    TWizardObject::Dispose();
}

TIniItem* TWizardSlide::GetProperties(const UnicodeString& name)
{
    if (TIniItem* item = TWizardObject::GetProperties(name))
        return item;
    if (!Props || name.empty())
        return nullptr;
    if (TIniObject* o = Props->FindObject(name))
        return o;
    // A missing group is created empty, so a caller can write values into it straight away. A mere
    // lookup, as in ApplyKeys, therefore also leaves an empty group behind, and readers must treat
    // an empty group as having no value.
    return TIniObject::Create(Props, name, u"properties");
}

// ---- TWizardBuilder ----

TWizardBuilder::TWizardBuilder(TKovTemplate* style, bool addStyle) : Props(New<TIniFile>())
{
    // Without addStyle the builder starts with no style, and Prepare and Build do nothing until
    // AddStyle is called.
    if (addStyle) {
        if (!style)
            style = GetDefaultStyle();
        if (style) {
            AddStyle(style);
            Props->WriteString(u"", u"TemplateGUID", style->GetGUID());
        }
    }
}

void TWizardBuilder::Dispose()
{
    // Slides refer to templates of the styles and to sections of Props, so they are let go before
    // either.
    Slides.clear();
    Styles.clear();
    Props.Reset();
    TWizardObject::Dispose();
}

bool TWizardBuilder::AddStyle(TKovTemplate* style)
{
    // Shares the style rather than copying it. Prepare and Build in this class use the first style
    // added.
    Styles.push_back(TRef<TKovTemplate>::Share(style));
    return true;
}

void TWizardBuilder::AddPicture(const TPictureInfo& picture)
{
    // A prepared layout belongs to a finished picture list. Adding a picture afterwards starts a
    // new list, so the earlier pictures are gone, not extended.
    if (Prepared)
        Reset();
    Pictures.push_back(picture);
}

void TWizardBuilder::AddPictures(const std::vector<TPictureInfo>& pictures, int32_t count,
                                 bool fill)
{
    if (Prepared)
        Reset();
    // Count decides how many pictures are added, not the list's length. With two pictures, a count
    // of 4 and fill, the last two become "EffectResource:3" and "EffectResource:4"; without fill
    // they have no name set here but still take up places. A longer list is cut off at count.
    for (int32_t i = 0; i < count; ++i) {
        if (size_t(i) < pictures.size()) {
            Pictures.push_back(pictures[size_t(i)]);
        } else {
            TPictureInfo p;
            if (fill)
                p.FileName = u"EffectResource:" + IntToStr(i + 1);
            Pictures.push_back(p);
        }
    }
}

void TWizardBuilder::Reset()
{
    Pictures.clear();
    Slides.clear();
    const UnicodeString guid = Props->ReadString(u"", u"TemplateGUID", u"");
    const UnicodeString scale = Props->ReadString(u"", u"ScaleTime", u"");
    Props->Clear();
    // What describes the builder itself outlives its pictures.
    if (!guid.empty())
        Props->WriteString(u"", u"TemplateGUID", guid);
    if (!scale.empty())
        Props->WriteString(u"", u"ScaleTime", scale);
    Prepared = false;
}

void TWizardBuilder::SetScaleTime(double scale)
{
    // Slides work out their times from the scale when Prepare creates them, so a later change
    // would leave the two at odds. Reset opens the way for a new value.
    if (Prepared)
        return;
    ScaleTime = scale;
    Props->WriteFloat(u"", u"ScaleTime", scale);
}

void TWizardBuilder::SetScreenSize(int32_t width, int32_t height)
{
    // Build writes a show size when this is set; otherwise the values copied from the style's
    // project stand.
    HasScreenSize = true;
    ScreenWidth = width;
    ScreenHeight = height;
}

TKovTemplate* TWizardBuilder::GetStyle(int32_t index) const
{
    return index >= 0 && size_t(index) < Styles.size() ? Styles[size_t(index)].Get() : nullptr;
}

TWizardSlide* TWizardBuilder::GetSlide(int32_t index) const
{
    if (!Prepared || index < 0 || size_t(index) >= Slides.size())
        return nullptr;
    return Slides[size_t(index)].Get();
}

int32_t TWizardBuilder::GetTotalTime() const
{
    if (!Prepared)
        return 0;
    // Summed in 64 bits and clamped once at the end, so a very long show saturates instead of
    // wrapping around.
    int64_t total = 0;
    for (size_t i = 0; i < Slides.size(); ++i) {
        TSlideTemplate* t = Slides[i]->Template;
        total += int64_t(t->GetSlideTime()) + t->GetNextEffectTime();
        if (i > 0)
            total -= Slides[i]->TransitionIn;
    }
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

bool TWizardBuilder::GetPicture(int32_t index, TPictureInfo& picture) const
{
    if (index >= 0 && index < PictureCount()) {
        picture = Pictures[size_t(index)];
        return true;
    }
    // The caller gets a usable picture even on failure; the result tells whether it came from the
    // user's list.
    picture = NoImagePicture(index);
    return false;
}

TIniItem* TWizardBuilder::GetProperties(const UnicodeString& name)
{
    if (TIniItem* item = TWizardObject::GetProperties(name))
        return item;
    if (name.empty())
        return nullptr;
    // Values for the whole style live in "Main" of Props, apart from the "SlideN" sections that
    // hold values for single slides. As there, a missing group is created.
    TIniSection* main = Props->ForceSection(u"Main");
    if (TIniObject* o = main->FindObject(name))
        return o;
    return TIniObject::Create(main, name, u"properties");
}

UnicodeString TWizardBuilder::MakeGuid()
{
    // A hook, when set, replaces the generator entirely, so its texts are used as they are.
    if (NewGuid)
        return NewGuid();
    // A build writes a GUID for every object: one system random seed per thread, then a
    // generator of its own (version 4 GUIDs all the same), not a system call each.
    thread_local std::mt19937_64 generator = [] {
        TGUID seed;
        CreateGUID(seed);
        uint64_t a = 0, b = 0;
        std::memcpy(&a, &seed, 8);
        std::memcpy(&b, reinterpret_cast<const uint8_t*>(&seed) + 8, 8);
        std::seed_seq seq{uint32_t(a), uint32_t(a >> 32), uint32_t(b), uint32_t(b >> 32)};
        return std::mt19937_64(seq);
    }();
    uint8_t bytes[16];
    const uint64_t hi = generator(), lo = generator();
    std::memcpy(bytes, &hi, 8);
    std::memcpy(bytes + 8, &lo, 8);
    // Bytes 6 and 7 become Data3, whose high byte is byte 7 in little-endian order: its top four
    // bits hold version 4. Byte 8 starts Data4, and its top two bits are set to binary 10, the
    // standard variant.
    bytes[7] = uint8_t((bytes[7] & 0x0F) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
    TGUID g;
    std::memcpy(&g.Data1, bytes, 4);
    std::memcpy(&g.Data2, bytes + 4, 2);
    std::memcpy(&g.Data3, bytes + 6, 2);
    std::memcpy(g.Data4, bytes + 8, 8);
    return GUIDToString(g);
}

void TWizardBuilder::Prepare(int32_t tailTime)
{
    // A second call changes nothing until Reset clears Prepared, so slides handed out earlier
    // remain valid.
    if (Prepared || Styles.empty())
        return;
    // RescaleKeyPoints uses this as the transition that follows the last slide, where there is no
    // next slide to ask.
    TailTime = std::max(tailTime, 0);
    TKovTemplate* style = Styles[0].Get();
    const int32_t count = style->GetSlideCount();
    std::vector<TSlideTemplate*> templates;
    for (int32_t i = 0; i < count; ++i)
        if (TSlideTemplate* t = style->GetSlide(i))
            templates.push_back(t);
    Slides.clear();
    int32_t used = 0;
    // Appends a slide that starts at the first picture not yet given out, then moves on by the
    // number of pictures its template takes. The slide is constructed before it is pushed, which
    // is what makes its Index right.
    auto add = [&](TSlideTemplate* t) {
        Slides.push_back(New<TWizardSlide>(this, t, used));
        used += t->GetImageCount();
    };
    const bool anyRepeat = std::any_of(templates.begin(), templates.end(),
                                       [](TSlideTemplate* t) { return t->IsRepeat(); });
    if (!anyRepeat) {
        // Cycle over the templates until every picture has a place; a pass that places no
        // picture would never end.
        while (used < PictureCount() && !templates.empty()) {
            const int32_t before = used;
            // Whole passes are added, so the last may run past the pictures. With templates taking
            // 1 and 2 pictures and four pictures, two passes make four slides starting at pictures
            // 0, 1, 3 and 4, and the last slide has no picture left.
            for (TSlideTemplate* t : templates)
                add(t);
            if (used == before)
                break;
        }
        // The loop above does not run without pictures, so a style shown on its own gets its one
        // pass here, if the flag allows it.
        if (Pictures.empty() && OnePassWithoutPictures)
            for (TSlideTemplate* t : templates)
                add(t);
    } else {
        // Pictures taken by templates that appear once, and by one round of the repeating ones.
        int32_t fixed = 0, rep = 0;
        for (TSlideTemplate* t : templates)
            (t->IsRepeat() ? rep : fixed) += t->GetImageCount();
        int32_t times = 0;
        if (rep != 0) {
            const int32_t rest = PictureCount() - fixed;
            // Rounds up, so a remainder gets a round of its own. With 10 pictures, 2 fixed and 3
            // for each round, 8 are left: 8 / 3 is 2 with a remainder, which makes 3 rounds.
            times = rest / rep + (rest % rep != 0 ? 1 : 0);
        }
        // The repeating part appears at least once, even when the fixed slides use up the pictures
        // or the repeating templates take none.
        times = std::max(times, 1);
        size_t first = 0;
        while (first < templates.size() && !templates[first]->IsRepeat())
            add(templates[first++]);
        // The first unbroken run of repeating templates is what gets repeated as a block.
        // Templates after it are added once, in their order.
        size_t end = first;
        while (end < templates.size() && templates[end]->IsRepeat())
            ++end;
        for (int32_t n = 0; n < times; ++n)
            for (size_t i = first; i < end; ++i)
                add(templates[i]);
        for (size_t i = end; i < templates.size(); ++i)
            add(templates[i]);
    }
    Prepared = true;
}

bool TWizardBuilder::SetPropertyValues(TIniList* group, const std::vector<UnicodeString>& values)
{
    if (!group || values.empty())
        return false;
    // Old values are cleared first, so a shorter list leaves none behind. Two values become
    // "propvalue0" and "propvalue1". An empty list is refused above and leaves the group as it
    // was.
    group->Clear();
    for (size_t i = 0; i < values.size(); ++i)
        TIniList::WriteString(group, u"propvalue" + IntToStr(int32_t(i)), values[i]);
    return true;
}

UnicodeString TWizardBuilder::GetKeyValue(TBaseKey* key)
{
    if (!key)
        return {};
    const UnicodeString value = TIniItem::GetValue(key->GetTarget());
    const int32_t element = key->GetSubfield();
    // A negative subfield means the whole value. Otherwise the value is a comma list counted from
    // 0: subfield 1 of "10,20,30" is "20", and an element past the end gives empty text.
    if (element < 0)
        return value;
    std::vector<UnicodeString> fields;
    const int32_t n = SplitCommaFields(value, fields, element);
    return element < n ? fields[size_t(element)] : UnicodeString();
}

// ---- building ----

struct TWizardBuilder::TBuild {
    // The working state of one Build call. The pointers are borrowed from the builder, its first
    // style and the caller, so this must not outlive the call.
    TWizardBuilder& B;
    TKovTemplate* Style;
    TIniFile* Source;
    TIniFile* Target;
    int32_t Count;

    // Document sections count from 1 and the builder's Slides from 0, so section k belongs to
    // Slides[k - 1].
    TIniSection* SectionOf(int32_t k) { return Target->ForceSection(u"Slide" + IntToStr(k)); }

    // One picture into a placeholder object (an image or video object with "ImageIndex").
    void FillPlaceholder(TIniObject* o, const TPictureInfo& pic)
    {
        // Expanded before the name is examined, because the test for an existing file needs a real
        // path. The expanded form is also what the document receives.
        const UnicodeString file = ExpandPathMacros(pic.FileName);
        // Named pictures that are no files: effect resources, and the numbered sample pictures
        // that a preview's viewer supplies.
        const UnicodeString prefix = file.substr(0, std::min(file.find(u':'), file.size()));
        bool video = false;
        if (IsVideoName(file))
            video = true;
        else if (IsImageName(file))
            video = false;
        else if (SameText(prefix, u"EffectResource") || SameText(prefix, u"noimage"))
            video = false;
        else
            return;
        const UnicodeString type = TIniItem::GetValue(o);
        // The object's type has to follow the picture's: a video placeholder given a photo becomes
        // an image object, and the reverse. The new file name is written after the change, since
        // the conversion first writes the old one.
        if (!video) {
            if (SameText(type, u"Video"))
                TurnIntoImageObject(o, ExpandPathMacros(ReadFileName(o)),
                                    B.MakeGuid());
            WriteImageName(o, file);
        } else {
            if (SameText(type, u"Image"))
                TurnIntoVideoObject(
                    o, ExpandPathMacros(ReadImageName(o)), 0,
                    B.MakeGuid());
            WriteFileName(o, file);
            // A missing file cannot be measured, so the duration already in the object stays, or 0
            // if the object was just converted.
            if (FileExists(file))
                WriteClipDuration(o, VideoDurationMs(file));
        }
        double ratio, v1, v2, v3;
        // Aspect values already in the object win over the picture's. With neither, none are
        // written.
        if (ReadAspectParams(o, ratio, v1, v2, v3))
            WriteAspectParams(o, ratio, v1, v2, v3);
        else if (pic.HasAspectParams)
            WriteAspectParams(o, pic.Aspect, pic.AspectParam1, pic.AspectParam2,
                              pic.AspectParam3);
    }

    // The picture a "%reference%n,i" object of slide w shows.
    int32_t ReferencedPicture(TWizardSlide* w, int32_t offset, int32_t index)
    {
        const int32_t last = Style->GetSlideCount() - 1;
        const int32_t at = w->Template->Index;
        // Starts at the slide's own first picture and steps over neighbouring templates of the
        // style. With templates taking 2, 1 and 3 pictures, the slide of the first starting at
        // picture 4, "1,2" gives 4 + 2 + 2 - 1 = 7. Going back from the third template at picture
        // 3, "-1,1" gives 3 - 1 + 1 - 1 = 2.
        int64_t p = w->FirstPicture;
        auto countOf = [&](int32_t i) {
            TSlideTemplate* t = Style->GetSlide(std::clamp(i, 0, std::max(last, 0)));
            return t ? t->GetImageCount() : 0;
        };
        if (offset > 0) {
            for (int32_t j = 0; j < offset && j <= last + 1; ++j)
                p += countOf(at + j);
            if (offset > last + 1)  // beyond the last template every step counts the last
                p += int64_t(offset - last - 1) * countOf(last);
        } else {
            for (int32_t j = 1; j <= -int64_t(offset) && j <= last + 1; ++j)
                p -= countOf(at - j);
        }
        // The index in a reference counts from 1, picture positions from 0.
        p += int64_t(index) - 1;
        return int32_t(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
    }

    void FillReference(TIniObject* o, int32_t offset, int32_t index, int32_t picIndex)
    {
        // A reference to a picture that does not exist keeps its file. A generated placeholder
        // also gets the reference appended: offset 1 and index 2 turn "TextWithSize:640:480" into
        // "TextWithSize:640:480:1,2".
        if (picIndex < 0 || picIndex >= B.PictureCount()) {
            if (TIniItem* item = FileItemOf(o))
                if (IsSizedPlaceholder3(TIniItem::GetValue(item)))
                    TIniItem::SetValue(item, TIniItem::GetValue(item) + u":" + IntToStr(offset) +
                                                 u"," + IntToStr(index));
            return;
        }
        const UnicodeString file = ExpandPathMacros(B.Pictures[size_t(picIndex)].FileName);
        const UnicodeString type = TIniItem::GetValue(o);
        if (IsImageName(file)) {
            if (SameText(type, u"Video"))
                TurnIntoImageObject(o, ExpandPathMacros(ReadFileName(o)),
                                    B.MakeGuid());
            WriteImageName(o, file);
        } else if (IsVideoName(file)) {
            if (SameText(type, u"Image"))
                TurnIntoVideoObject(
                    o, ExpandPathMacros(ReadImageName(o)), 0,
                    B.MakeGuid());
            WriteFileName(o, file);
            if (FileExists(file))
                WriteClipDuration(o, VideoDurationMs(file));
        } else {
            // Unlike FillPlaceholder, a name of no known kind is taken as an image here, so
            // "EffectResource:" and "noimage:" pictures need no test of their own.
            if (SameText(type, u"Video"))
                TurnIntoImageObject(o, ExpandPathMacros(ReadFileName(o)),
                                    B.MakeGuid());
            WriteImageName(o, file);
        }
    }

    void FillPictures(TWizardSlide* w, TIniSection* section)
    {
        const int32_t f = w->FirstPicture;
        WalkObjectsPreOrder(section, [&](TIniObject* o, bool&) {
            if (!IsPlaceholder(o))
                return;
            const int32_t b = ReadImageIndex(o);
            // "ImageIndex" counts from 1 within the slide: for a slide starting at picture 3,
            // index 2 is picture 3 + 2 - 1 = 4. The sum is made in 64 bits so that an extreme
            // index cannot overflow before the range check.
            const int64_t at = int64_t(f) + b - 1;
            if (at >= 0 && at < B.PictureCount()) {
                FillPlaceholder(o, B.Pictures[size_t(at)]);
                return;
            }
            // Past the last picture, a generated placeholder gets its number appended, so
            // "TextWithSize:640:480" for index 2 becomes "TextWithSize:640:480:2". Other files
            // stay as the style has them.
            if (TIniItem* item = FileItemOf(o))
                if (IsSizedPlaceholder3(TIniItem::GetValue(item)))
                    TIniItem::SetValue(item, TIniItem::GetValue(item) + u":" + IntToStr(b));
        });
        // References are recognised by their object name, so this walk has to come before
        // NameObjects, which replaces those names.
        WalkObjectsPreOrder(section, [&](TIniObject* o, bool&) {
            int32_t offset = 0, index = 0;
            if (!IsImageOrVideo(o) || !ParseReference(o->GetName(), offset, index))
                return;
            FillReference(o, offset, index, ReferencedPicture(w, offset, index));
        });
        TPictureInfo first;
        // A slide beyond the last picture has no comment to show, so the style's own text stays.
        if (!B.GetPicture(f, first))
            return;
        WriteDoc(section, DocKey::SlidePicture, first.FileName);
        // An empty comment counts when HasComment is set: it blanks the style's text. Without the
        // flag, empty text means there is nothing to write.
        if (!first.HasComment && first.Comment.empty())
            return;
        TIniObject* comment = FindCommentObject(GetRootContainer(section));
        if (!comment)
            return;
        TTextLines lines;
        SplitBarList(first.Comment, lines);
        WriteObjectText(comment, StringsToText(lines));
    }

    void PointMediaAtStyleFolder(TWizardSlide* w, TIniSection* section)
    {
        // Deals with the style's own media, such as frames and backgrounds, so references and
        // numbered pictures are skipped: those hold the user's files.
        const UnicodeString folder = StyleFolderOf(w->Template->Owner);
        WalkObjectsPreOrder(section, [&](TIniObject* o, bool&) {
            int32_t a, b;
            if (!IsImageOrVideo(o) || ParseReference(o->GetName(), a, b))
                return;
            if (ReadImageIndex(o) >= 1)
                return;
            TIniItem* item = FileItemOf(o);
            const UnicodeString value = TIniItem::GetValue(item);
            if (PercentPieces(value) <= 2)
                return;
            // The macro path is replaced by the same file name in the style's folder, but just
            // when that file exists; otherwise the original path stays.
            const UnicodeString path = folder + ExtractFileName(value);
            if (FileExists(ExpandPathMacros(path)))
                TIniItem::SetValue(item, path);
        });
    }

    void RescaleKeyPoints(TWizardSlide* w, TIniSection* section, TWizardSlide* next)
    {
        // A slide that rescales its keyframes itself is left to do so.
        if (ReadDoc(section, DocKey::ScaleMode) != 0)
            return;
        TSlideTemplate* t = w->Template;
        const int32_t srcIn = t->GetEffectTime();
        const int32_t srcDur = t->GetSlideTime();
        const int32_t srcNext = t->GetNextEffectTime();
        // A slide of no time (a huge speed factor) has nothing to scale key points into.
        if (w->Duration <= 0 || srcDur <= 0)
            return;
        // The next slide's transition overlaps the end of this one; the last slide uses the tail
        // time given to Prepare.
        const int32_t nextIn = next ? next->TransitionIn : B.TailTime;
        const int64_t dur =
            int64_t(std::max(w->Duration, w->TransitionIn)) + w->NextTransition - nextIn;
        const int32_t newDur = int32_t(std::clamp<int64_t>(dur, 0, INT32_MAX));
        ForEachObjectOfType(section, u"KeyPoint", [&](TIniObject* kp, bool&) {
            // A key point is read as a time in the source slide's own timing, multiplied by the
            // scale, then stored against the new timing. At a scale of 0.5 a point at 3000 ms
            // moves to 1500 ms.
            const int32_t abs = GetKeyPointTime(kp, srcIn, srcDur, srcNext);
            SetKeyPointTime(RoundScaled(abs * B.ScaleTime), w->TransitionIn, newDur, nextIn, kp);
        });
    }

    void ApplyKeys(TWizardSlide* w, TIniSection* section)
    {
        TSlideTemplate* t = w->Template;
        TIniObject* root = GetRootContainer(section);
        const int32_t keys = t->GetKeyCount();
        for (int32_t i = 0; i < keys; ++i) {
            TBaseKey* key = t->GetKey(i);
            if (!key)
                continue;
            TIniItem* group = nullptr;
            // Keys and properties are joined by GUID. A property of the slide comes first and
            // takes its value from the slide's group; only if there is none is the style searched,
            // with the value taken from the builder's group.
            TBaseProp* prop = FindPropByGUID(t, key->GetGUID());
            if (prop) {
                group = w->GetProperties(prop->GetGUID());
            } else if ((prop = FindPropByGUID(Style, key->GetGUID()))) {
                group = B.GetProperties(prop->GetGUID());
            }
            if (!prop || !group)
                continue;
            const UnicodeString subtype = prop->GetSubtype();
            // These two kinds carry a single value, the "propvalue0" that SetPropertyValues writes
            // first, or the text of a plain key if the lookup returned one.
            if (SameText(subtype, u"function") || SameText(subtype, u"text")) {
                UnicodeString v;
                if (group->Is<TIniObject>())
                    v = TIniItem::GetValue(
                        TIniList::ForceKey(static_cast<TIniList*>(group), u"propvalue0"));
                else
                    v = TIniItem::GetValue(group);
                // An empty value means the user set none, so the style's own value stays. Groups
                // created by the lookup itself end here.
                if (v.empty())
                    continue;
                TIniItem* item = FindIniItemByPath(root, key->GetName(), true);
                if (!item)
                    continue;
                const int32_t sub = key->GetSubfield();
                if (sub < 0) {
                    TIniItem::SetValue(item, v);
                    continue;
                }
                // Replaces one element of a comma list and joins the list again: subfield 1 of
                // "1,2,3" with the value 9 gives "1,9,3". A subfield past the end changes no
                // element.
                std::vector<UnicodeString> fields;
                const int32_t n = SplitCommaFields(TIniItem::GetValue(item), fields, INT32_MAX - 1);
                fields.resize(size_t(std::max(n, 0)));
                if (sub < n)
                    fields[size_t(sub)] = v;
                UnicodeString joined;
                for (size_t j = 0; j < fields.size(); ++j)
                    joined += (j ? u"," : u"") + fields[j];
                TIniItem::SetValue(item, joined);
                continue;
            }
            TIniObject* target = FindIniObjectByPath(root, key->GetName());
            if (!target)
                continue;
            // A plain key is written into the target object under its own name.
            if (!group->Is<TIniObject>()) {
                TIniList::WriteString(target, group->GetName(), TIniItem::GetValue(group));
                continue;
            }
            TIniList* list = static_cast<TIniList*>(group);
            std::vector<UnicodeString> names;
            SplitCommaFields(key->GetFields(), names, INT32_MAX - 1);
            // Empty names are dropped, so "a,,b" names two fields, and a text of nothing but
            // commas counts as naming none.
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [](const UnicodeString& s) { return s.empty(); }),
                        names.end());
            // A key that names no fields copies the group's keys; nested objects are passed over.
            if (names.empty()) {
                for (int32_t j = 0; j < list->Count(); ++j) {
                    TIniItem* item = list->Items(j);
                    if (item->IsKey())
                        TIniItem::SetValue(FindIniItemByPath(target, item->GetName(), true),
                                           TIniItem::GetValue(item));
                }
                continue;
            }
            // With fields named, just those are copied, and a field the group lacks leaves the
            // target's value alone.
            for (const UnicodeString& name : names)
                if (TIniItem* item = TIniList::FindKey(list, name))
                    TIniItem::SetValue(FindIniItemByPath(target, name, true),
                                       TIniItem::GetValue(item));
        }
    }

    void NameObjects(TIniSection* section)
    {
        WalkObjectsPreOrder(section, [&](TIniObject* o, bool&) {
            if (!IsImageOrVideo(o))
                return;
            int32_t a, b;
            // Tested before the numbered check, because a reference gets a fixed name whatever
            // file it shows.
            if (ParseReference(o->GetName(), a, b)) {
                o->SetName(u"Reference Image");
                return;
            }
            if (!IsNumberedPicture(o))
                return;
            // A numbered picture is named after its file without folder or extension, so
            // "beach.jpg" becomes "beach". Images and videos of the style that are neither
            // numbered nor references keep their names.
            const UnicodeString file = TIniItem::GetValue(FileItemOf(o));
            const UnicodeString base = ChangeFileExt(ExtractFileName(file), u"");
            // A generated picture ("TextWithSize:...", "EffectResource:...") names no file,
            // and a ":" in an object's name would end its name in the saved document.
            const bool named = !base.empty() && base.find(u':') == UnicodeString::npos;
            o->SetName(named ? base : UnicodeString(u"MainImage"));
        });
    }

    // Finds videos that play the same file in several objects and gives each such file one
    // "VideoClip" in "Tracks", which the objects then share through its clip GUID. Runs after the
    // pictures are filled in, since it groups by the final file names.
    void CopyVideoClips()
    {
        auto tracks = New<TIniSection>();
        // A private copy of the source's clips, used to look up definitions; the source project is
        // not changed.
        tracks->Assign(TIniFile::FindSection(Source, u"Tracks"));
        struct TGroup {
            UnicodeString File;
            int32_t StartSlide = -1;
            std::vector<TIniObject*> Objects;
        };
        std::vector<TGroup> groups;
        std::map<UnicodeString, size_t> byName;
        for (int32_t k = 1; k <= Count; ++k) {
            TIniSection* section = TIniFile::FindSection(Target, u"Slide" + IntToStr(k));
            ForEachObjectOfType(section, u"Video", [&](TIniObject* o, bool&) {
                const bool numbered = IsNumberedPicture(o);
                const UnicodeString clip = ReadClipGuid(o);
                if (!numbered && clip.empty())
                    return;
                UnicodeString file;
                // An object tied to a clip of the style takes the file from that clip's
                // definition. One without a known clip uses its own file name.
                if (TIniList* def = clip.empty() ? nullptr : FindVideoClip(tracks.Get(), clip))
                    file = ReadFileName(def);
                else
                    file = ReadFileName(o);
                const UnicodeString folded = LowerCase(file);
                // The map holds positions in groups, not pointers, because the vector may move as
                // it grows. The position offered is the one the new group is about to take, and
                // names differing in case alone share a group.
                auto [it, added] = byName.emplace(folded, groups.size());
                if (added)
                    groups.push_back({file, -1, {}});
                TGroup& g = groups[it->second];
                // The first slide, counted from 0, where a numbered picture uses the file. It
                // stays -1 if just the style's own objects do.
                if (g.StartSlide < 0 && numbered)
                    g.StartSlide = k - 1;
                g.Objects.push_back(o);
            });
        }
        bool any = false;
        for (const TGroup& g : groups)
            any = any || g.Objects.size() > 1;
        // Without a shared file no "Tracks" section is added to the document.
        if (!any)
            return;
        TIniSection* out = Target->ForceSection(u"Tracks");
        for (const TGroup& g : groups) {
            if (g.Objects.size() < 2)
                continue;
            const UnicodeString name = ExtractFileName(g.File);
            TIniObject* clip =
                TIniObject::Create(out, u"VidClip_" + ChangeFileExt(name, u""), u"VideoClip");
            const UnicodeString clipGuid = B.MakeGuid();
            WriteFileName(clip, g.File);
            WriteClipDuration(clip, VideoDurationMs(ExpandPathMacros(g.File)));
            WriteDoc(clip, DocKey::StartVideoTime, 0.0);
            WriteDoc(clip, DocKey::StartKovTime, 0.0);
            WriteDoc(clip, DocKey::LoadFromDisk, false);
            WriteDoc(clip, DocKey::ClipMute, false);
            WriteDoc(clip, DocKey::ClipCaption, ChangeFileExt(name, u""));
            WriteClipGuid(clip, clipGuid);
            if (g.StartSlide >= 0)
                WriteDoc(clip, DocKey::NotStoreImageFile, true);
            for (TIniObject* o : g.Objects) {
                if (IsNumberedPicture(o)) {
                    const UnicodeString guid = B.MakeGuid();
                    WriteDoc(clip, DocKey::StartSlideIdx, g.StartSlide);
                    WriteDoc(clip, DocKey::ClipMasterId, guid);
                    WriteObjectGuid(o, guid);
                }
                // The shared GUID is what ties the objects to the clip, and the file name is made
                // the same for the group, spelled as it was first found.
                WriteClipGuid(o, clipGuid);
                WriteFileName(o, g.File);
            }
        }
    }

    void CopyTransitions()
    {
        auto effects = New<TKOVEffectManager>(new TIniEffectManagerData(Target));
        effects->SetDefaultTime(u"-1");
        for (int32_t k = 0; k < Count; ++k)
            effects->SetSlideEffectTime(0, k, B.Slides[size_t(k)]->TransitionIn);
        TKOVEffectManager* source = nullptr;
        TRef<TKOVEffectManager> own;
        if (Source) {
            own = New<TKOVEffectManager>(new TIniEffectManagerData(Source));
            source = own.Get();
        }
        if (source) {
            const int32_t n = source->StoredCount();
            for (int32_t i = 0; i < n; ++i) {
                TEffectProp* src = source->GetEffect(i);
                if (!src)
                    continue;
                // An effect of the same name is overwritten rather than added again, so the
                // document does not hold two under one name.
                TEffectProp* dst = effects->FindStoredEffect(src->GetName());
                if (!dst)
                    dst = effects->AddCustomEffect();
                if (dst)
                    dst->CopyFrom(src, true);
            }
        }
        const UnicodeString folder = StyleFolderOf(Style);
        // Counted after the copying, so the effects just added are covered as well.
        const int32_t stored = effects->StoredCount();
        for (int32_t i = 0; i < stored; ++i) {
            TEffectProp* entry = effects->GetEffect(i);
            if (!entry)
                continue;
            const int32_t variants = entry->GetVariantCount();
            for (int32_t v = 0; v < variants; ++v) {
                TIniSection* section = entry->GetEffectObject(v, false);
                ForEachObject(section, [&](TIniObject* o, bool&) {
                    if (!IsImageOrVideo(o))
                        return;
                    TIniItem* item = FileItemOf(o);
                    const UnicodeString value = TIniItem::GetValue(item);
                    // Media inside effects that is named through a macro is pointed at the style's
                    // folder. Here, unlike in PointMediaAtStyleFolder, the file is not looked for
                    // first.
                    if (PercentPieces(value) > 2)
                        TIniItem::SetValue(item,
                                           folder + ExtractFileName(value));
                });
            }
        }
        const int32_t def = source ? source->GetDefaultTime() : 0;
        effects->SetDefaultTime(IntToStr(TruncScaled(def * B.ScaleTime)));
        // An empty layout has no last slide to ask, hence the test. The time is scaled and cut
        // like the default above: 2000 ms at a scale of 1.5 is written as 3000.
        if (Count > 0)
            Target->WriteString(u"Main", u"aftereffecttime",
                                IntToStr(TruncScaled(B.Slides.back()->NextTransition * B.ScaleTime)));
    }
};

bool TWizardBuilder::Build(TIniFile* target)
{
    if (!Prepared || Styles.empty() || !target)
        return false;
    TKovTemplate* style = Styles[0].Get();
    TIniFile* source = style->GetProject();
    // Tested before the target is touched, so a style without a project, or with one too old,
    // leaves the target unchanged.
    if (!source || ReadDoc(source, DocKey::Layout) < kWizardMinMinorVersion)
        return false;
    TBuild b{*this, style, source, target, int32_t(Slides.size())};

    TIniSection* main = target->ForceSection(u"Main");
    // The style's settings are copied first and then adjusted. Copying them later would overwrite
    // the screen size, slide count and repeat mode written below.
    main->Assign(TIniFile::FindSection(source, u"Main"));
    target->ForceSection(u"Times")->Assign(TIniFile::FindSection(source, u"Times"));
    // The "Music" object of the style's project is not carried over.
    if (TIniObject* music = main->FindObject(u"Music"))
        Free(main->Extract(music->Index()));
    if (HasScreenSize) {
        WriteShowSize(target, {ScreenWidth, ScreenHeight});
    }
    WriteDoc(target, DocKey::SlidesCount, b.Count);
    WriteDoc(target, DocKey::Repeat, kRepeatModeRepeat);
    TIniSection* times = target->ForceSection(u"Times");
    // The source can count more slides than the layout (variant sections of one template,
    // slides left out): its end times past the last built slide would make the document no
    // project.
    for (int32_t k = b.Count + 1; TIniItem* extra = FindDocKey(times, DocKey::SlideEnd, k);
         ++k)
        if (extra->Detach())
            Free(extra);

    // Marks the slides whose template supplied a section. The others keep their place and time in
    // the document, but the second pass leaves them alone.
    std::vector<bool> written(Slides.size(), false);
    int64_t sum = 0;
    for (int32_t k = 1; k <= b.Count; ++k) {
        TWizardSlide* w = Slides[size_t(k - 1)].Get();
        TIniSection* section = b.SectionOf(k);
        TPictureInfo picture;
        GetPicture(w->FirstPicture, picture);
        if (w->Template->SelectSection(picture, section)) {
            written[size_t(k - 1)] = true;
            // One template can serve several slides, and its copies would share the same object
            // GUIDs, so new ones are written. This comes before FillPictures, which assigns
            // further GUIDs when it converts an object.
            WalkObjectsPreOrder(section, [&](TIniObject* o, bool&) {
                if (TIniItem* guid = FindDocKey(o, DocKey::ObjectGuid))
                    TIniItem::SetValue(guid, MakeGuid());
            });
            WriteDoc(section, DocKey::SlidePicture, picture.FileName);
            if (TIniObject* effect = section->FindObject(u"TheEffect")) {
                const UnicodeString ref = ReadDoc(effect, DocKey::EffectRef);
                // A slide with no effect of its own is tied to the default one, and its parameters
                // are emptied because they belong to no named effect. A named effect keeps its
                // parameters.
                if (ref.empty() || SameText(ref, u"default")) {
                    WriteDoc(effect, DocKey::EffectRef, u"default");
                    if (TIniItem* params = TIniList::FindKey(effect, u"EffectParams"))
                        TIniItem::SetValue(params, u"");
                }
            }
            b.FillPictures(w, section);
            b.PointMediaAtStyleFolder(w, section);
        }
        const int32_t nextIn = size_t(k) < Slides.size() ? Slides[size_t(k)]->TransitionIn : 0;
        // The time up to the next slide's start. With a duration of 5000, a following transition
        // of 2000 at scale 1 and 1500 for the next slide's entry, this is 5500. The last slide
        // subtracts nothing.
        int64_t t = int64_t(TruncScaled(w->NextTransition * ScaleTime)) + w->Duration - nextIn;
        // A slide stays at least as long as its own entry transition, which also keeps the end
        // times from running backwards when that transition is not negative.
        if (t < w->TransitionIn)
            t = w->TransitionIn;
        sum += t;
        // End times are cumulative: slides of 5500 and 4000 ms end at 5500 and 9500. The sum stays
        // in 64 bits and just the written value is clamped.
        WriteDoc(times, DocKey::SlideEnd, int32_t(std::clamp<int64_t>(sum, 0, INT32_MAX)), k);
        bool stop = false;
        if (OnProgress)
            OnProgress(this, stop);
        // Stopping leaves the target partly filled, so after a false result the caller must
        // discard the document rather than use it.
        if (stop)
            return false;
    }
    // A second pass over the slides, with progress reported again, so OnProgress runs twice for
    // each slide in a complete build.
    for (int32_t k = 1; k <= b.Count; ++k) {
        TWizardSlide* w = Slides[size_t(k - 1)].Get();
        TIniSection* section = b.SectionOf(k);
        if (written[size_t(k - 1)]) {
            // Key points are rescaled before the property values go in, so a time that a property
            // writes is not scaled afterwards.
            b.RescaleKeyPoints(w, section,
                               size_t(k) < Slides.size() ? Slides[size_t(k)].Get() : nullptr);
            b.ApplyKeys(w, section);
        }
        bool stop = false;
        if (OnProgress)
            OnProgress(this, stop);
        if (stop)
            return false;
    }
    // Renaming waits until both passes are done, because references are found by name and keys
    // reach their objects by path.
    for (int32_t k = 1; k <= b.Count; ++k)
        b.NameObjects(b.SectionOf(k));
    // Clips and transitions come last: they work across the whole document and need the slides'
    // sections in their final form.
    b.CopyVideoClips();
    b.CopyTransitions();
    return true;
}

}  // namespace kov
