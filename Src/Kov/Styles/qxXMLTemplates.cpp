// qxXMLTemplates - "style.xml": the XML form of a slide style, read into the style model.
#include "qxXMLTemplates.h"
#include "KovDocMediaKeys.h"
#include "KovTextComments2.h"
#include "OpenKovProjectFile.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxKovSlide.h"
#include "qxStyleUtilsEx.h"
#include "qxTemplateIniUtils.h"
#include "qxVirtFileResSys.h"
#include "qxCaseFolding.h"
#include "qxDOM.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qxStrings.h"
#include "qxXMLUtils.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qxUTF8.h"
#include <algorithm>
#include <cmath>
#include <set>

namespace kov {

// Both texts are read when a style first opens its project. GetProject keeps that result, so a
// later change does not reach a style that has already tried.
UnicodeString StyleButtonsFolder;
UnicodeString StyleVersionText;

namespace {

// A nil parent gives nil, so look-ups can be chained, as in template, body, properties, without a
// test between the steps.
TXMLElement* FirstChild(TXMLElement* element, const char16_t* name)
{
    return element ? FindChild(element, name) : nullptr;
}

// Appends in document order and leaves entries already in the list alone; a nil properties element
// adds nothing.
void CollectProps(TXMLElement* properties, std::vector<TRef<TBaseProp>>& props)
{
    for (TXMLElement* p = FirstChild(properties, u"prop"); p;
         p = FindNextChild(properties, u"prop", p))
        props.push_back(New<TXMLProp>(p));
}

// A missing attribute and a text that is not a number both give def; blanks around the number are
// ignored, so " 12 " reads as 12.
int32_t AttributeInt(TXMLElement* element, const char16_t* name, int32_t def)
{
    if (IndexOfAttribute(element, name) < 0)
        return def;
    return StrToIntDef(Trim(GetAttribute(element, name)), def);
}

}  // namespace

UnicodeString StylePathToNative(const UnicodeString& name)
{
    // Most stored names are plain paths: only a name with a macro needs the resolution (which
    // asks the file system), and a store opens a thousand names.
    if (name.find(u'%') == UnicodeString::npos)
        return NormalizeSlashes(name);
    // The inner call gives the macro expansion uniform slashes; the outer one covers separators
    // that come in with the expanded text.
    return NormalizeSlashes(ExpandPathMacros(NormalizeSlashes(name)));
}

// Decoding is all or nothing: an escape that cannot be read gives back the whole text as stored,
// not the part decoded up to there.
UnicodeString DecodeStyleComment(const UnicodeString& text)
{
    if (text.find(u'&') == UnicodeString::npos)
        return text;
    TByteString bytes;
    bytes.SetUnicode(text);
    UnicodeString out;
    int32_t errorPos = 0;
    DecodeXMLHexEscapes(bytes, out, errorPos);
    return errorPos != 0 ? text : out;
}

// Markup characters and control characters are written as hex escapes, so a line feed becomes
// "&#x0A;" and an ampersand "&#x26;". The ampersand has to be among them, or text that already
// looks like an escape would be decoded on reading.
void SetTextAttribute(TXMLElement* element, const UnicodeString& name, const UnicodeString& text)
{
    UnicodeString raw;
    raw.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'' || c < 32) {
            static constexpr char16_t kHex[] = u"0123456789ABCDEF";
            raw += u"&#x";
            // Two digits are enough because the highest character escaped here is the greater-than
            // sign, 0x3E.
            raw += kHex[(c >> 4) & 15];
            raw += kHex[c & 15];
            raw += u';';
        } else {
            raw += c;
        }
    }
    SetAttribute(element, name, raw);
}

// CREATE_ALWAYS empties an existing file as it is opened, so a shorter tree leaves no remains of a
// longer old one behind it.
void WriteStyleXML(TXMLElement* element, const UnicodeString& fileName)
{
    auto stream = New<TFileStream>(fileName, GENERIC_READ | GENERIC_WRITE, 1, CREATE_ALWAYS);
    SaveXMLElement(element, stream.Get(), 0);
}

// Gives nil for an empty path, a file that does not parse or one that yields no element. The style
// keeps the name with backslashes and its macros unexpanded; the expanded path serves only to open
// the file, and the style resolves its name again when it needs its folder.
TRef<TXMLKOVTemplate> LoadXMLTemplate(const UnicodeString& fileName)
{
    UnicodeString stored = fileName;
    std::replace(stored.begin(), stored.end(), u'/', u'\\');
    const UnicodeString path = StylePathToNative(stored);
    if (path.empty())
        return {};
    TRef<TXMLElement> element;
    try {
        element = LoadXMLElementFromFile(path, u"template");
    } catch (const std::exception&) {
        return {};  // a file that does not parse gives no style
    }
    if (!element)
        return {};
    // Detach hands the element to the style, which frees it in Dispose because owns is true.
    return New<TXMLKOVTemplate>(element.Detach(), stored, true);
}

// ---- TXMLKOVTemplate ----

TXMLKOVTemplate::TXMLKOVTemplate(TXMLElement* element, const UnicodeString& fileName, bool owns)
    : TKovTemplate(fileName), Element(element), OwnsElement(owns)
{
}

// Builds the slide list on first use and splits it into opening, repeating and closing parts. With
// F for fixed and R for repeating, F F R F R F gives FirstRepeat 2 and TailCount 1; the fixed
// slide between the two repeating ones belongs to the cycle.
void TXMLKOVTemplate::MakeSlides()
{
    if (SlidesMade)
        return;
    // Set before the loop, so a call that comes back here while the slides are being made returns
    // at once instead of starting again.
    SlidesMade = true;
    TXMLElement* body = FirstChild(Element, u"body");
    int32_t fixedRun = 0;
    bool anyRepeat = false;
    for (TXMLElement* s = FirstChild(body, u"slide"); s; s = FindNextChild(body, u"slide", s)) {
        // The index is the number of slides kept so far, so a skipped slide leaves no gap in the
        // numbering.
        auto slide = New<TXMLSlideTemplate>(s, this, int32_t(Slides.size()));
        // The time is also 0 when the slide links to a numbered section but the style's project
        // could not be opened, so such slides drop out as well.
        if (slide->GetSlideTime() == 0)
            continue;  // a slide of no time is no part of the style
        if (slide->IsRepeat()) {
            // Only the first repeating slide fixes FirstRepeat; later ones just restart the run,
            // which ends up counting the fixed slides after the last of them.
            if (!anyRepeat)
                FirstRepeat = fixedRun;
            anyRepeat = true;
            fixedRun = 0;
        } else {
            ++fixedRun;
        }
        Slides.push_back(slide);
    }
    if (anyRepeat)
        TailCount = fixedRun;
}

void TXMLKOVTemplate::Dispose()
{
    // Whatever depends on something else goes first: the slides refer to nodes of the element
    // tree, and the transitions were built over the project and its show model.
    Slides.clear();
    if (OwnsElement && Element)
        Free(Element);
    Element = nullptr;
    Transitions.Reset();
    ProjectShow.Reset();
    Project.Reset();
    TKovTemplate::Dispose();
}

UnicodeString TXMLKOVTemplate::GetName() { return GetAttribute(Element, u"name"); }
UnicodeString TXMLKOVTemplate::GetAuthor() { return GetAttribute(Element, u"author"); }
UnicodeString TXMLKOVTemplate::GetGUID() { return GetAttribute(Element, u"guid"); }
UnicodeString TXMLKOVTemplate::GetSubtype() { return GetAttribute(Element, u"subtype"); }
UnicodeString TXMLKOVTemplate::GetAspect() { return GetAttribute(Element, u"aspect"); }

// Takes the stored attribute value and decodes it here; a missing attribute gives an empty text.
UnicodeString TXMLKOVTemplate::GetComment()
{
    const int32_t i = IndexOfAttribute(Element, u"comment");
    return i < 0 ? UnicodeString() : DecodeStyleComment(Element->Attributes[size_t(i)].Value);
}

// Off unless the attribute says "True", in any letter case; compare IsRepeat, where the default is
// on.
bool TXMLKOVTemplate::IsAutoTime() { return SameText(GetAttribute(Element, u"autotime"), u"True"); }

int32_t TXMLKOVTemplate::GetFirstRepeat()
{
    MakeSlides();
    return FirstRepeat;
}

int32_t TXMLKOVTemplate::GetTailCount()
{
    MakeSlides();
    return TailCount;
}

// A style without slides counts as fixed too.
bool TXMLKOVTemplate::IsFixed()
{
    MakeSlides();
    return std::none_of(Slides.begin(), Slides.end(), [](auto& s) { return s->IsRepeat(); });
}

int32_t TXMLKOVTemplate::GetSlideCount()
{
    MakeSlides();
    return int32_t(Slides.size());
}

// Pictures for one pass through the style, each slide counted once however often it will repeat.
// It is the sum of GetFixedImageCount and GetRepeatImageCount.
int32_t TXMLKOVTemplate::GetImageCount()
{
    MakeSlides();
    int32_t n = 0;
    for (auto& s : Slides)
        n += s->ImageCount;
    return n;
}

int32_t TXMLKOVTemplate::GetFixedImageCount()
{
    MakeSlides();
    int32_t n = 0;
    for (auto& s : Slides)
        n += s->IsRepeat() ? 0 : s->ImageCount;
    return n;
}

int32_t TXMLKOVTemplate::GetRepeatImageCount()
{
    MakeSlides();
    int32_t n = 0;
    for (auto& s : Slides)
        n += s->IsRepeat() ? s->ImageCount : 0;
    return n;
}

// Finds the slide by identity; nil for the last slide and for one that is not in this style's
// list. It does not wrap round to the repeating part.
TSlideTemplate* TXMLKOVTemplate::GetNextSlide(TSlideTemplate* slide)
{
    MakeSlides();
    for (size_t i = 0; i + 1 < Slides.size(); ++i)
        if (Slides[i].Get() == slide)
            return Slides[i + 1].Get();
    return nullptr;
}

TSlideTemplate* TXMLKOVTemplate::GetSlide(int32_t index)
{
    return index >= 0 && index < GetSlideCount() ? Slides[size_t(index)].Get() : nullptr;
}

// Maps a position in a show of total slides to a template. With 6 templates, FirstRepeat 2,
// TailCount 1 and total 10, positions 0 and 1 take templates 0 and 1, positions 2 to 8 run through
// 2, 3, 4 again and again, and position 9 takes 9 + (6 - 10) = 5. Opening slides are tested first,
// so they win when the show is too short for both ends. A fixed style gives nil past its last
// slide.
TSlideTemplate* TXMLKOVTemplate::GetSlideFor(int32_t position, int32_t total)
{
    MakeSlides();
    const int32_t count = GetSlideCount();
    if (position < 0 || IsFixed() || position < FirstRepeat)
        return GetSlide(position);
    // The closing positions take all TailCount closing slides, so the show ends as the style
    // does.
    if (TailCount > 0 && total - position <= TailCount)
        return GetSlide(position + (count - total));
    // The templates between the opening and closing runs; the test below keeps the remainder from
    // dividing by zero.
    const int32_t cycle = count - FirstRepeat - TailCount;
    if (cycle <= 0)
        return nullptr;
    return GetSlide(FirstRepeat + (position - FirstRepeat) % cycle);
}

// Opens the project on the first call and keeps the outcome, a failure included, so a missing or
// unreadable file is not tried again. The result is borrowed from the style.
TIniFile* TXMLKOVTemplate::GetProject()
{
    if (ProjectTried)
        return Project.Get();
    ProjectTried = true;
    // Any folder in the attribute is dropped, so the project is looked for only beside the style
    // file: "sub\a.x" becomes "a.x".
    const UnicodeString name = ExtractFileName(NormalizeSlashes(GetAttribute(Element, u"filename")));
    if (name.empty())
        return nullptr;
    const UnicodeString folder = ExtractFilePath(StylePathToNative(FileName), true);
    const UnicodeString path = folder + name;
    if (!FileExists(path))
        return nullptr;
    try {
        bool isNewer = false, converted = false;
        // Until an owner hands over the program's version, the reader compares with the
        // version this code base writes. The loader's model comes with a project it checked
        // (one of a newer program's layout is not checked: its times are read as they stand).
        TRef<TShowModel> checked;
        Project = OpenProjectFile(path, StyleButtonsFolder,
                                  StyleVersionText.empty() ? u"12.00" : StyleVersionText, false,
                                  isNewer, converted, false, nullptr, &checked);
        if (Project)
            ProjectShow = checked ? checked : ShowModelOf(Project.Get());
    } catch (const std::exception&) {
        // Both are cleared together, because GetTransitions uses ProjectShow without a test
        // whenever there is a project.
        Project.Reset();
        ProjectShow.Reset();
    }
    return Project.Get();
}

const TShowModel* TXMLKOVTemplate::GetProjectShow()
{
    return GetProject() ? ProjectShow.Get() : nullptr;
}

// Made on first use and then kept. Without a project it stays nil, and GetProject has to run first
// because it is what fills ProjectShow.
TKOVEffectManager* TXMLKOVTemplate::GetTransitions()
{
    if (!Transitions && GetProject()) {
        Transitions = New<TKOVEffectManager>(
            new TIniEffectManagerData(Project.Get(), ProjectShow->Times.Count()));
        Transitions->SetBasePath(ExtractFilePath(StylePathToNative(FileName), true));
    }
    return Transitions.Get();
}

// Copies the element tree and an already opened project, so a build can work on them apart from
// this style. Slides and transitions are not carried over: the copy makes its own on demand, from
// its own tree and project.
TRef<TXMLKOVTemplate> TXMLKOVTemplate::CopyForBuild()
{
    TRef<TXMLElement> element;
    if (Element) {
        element = Element->NewInstance();
        element->Assign(Element);
    }
    auto copy = New<TXMLKOVTemplate>(element.Detach(), FileName, true);
    // A failed attempt is carried over too, so the copy does not try the file again; a project not
    // yet asked for is left for the copy to open.
    if (ProjectTried) {
        copy->ProjectTried = true;
        if (Project) {
            copy->Project = TRef<TIniFile>::Adopt(static_cast<TIniFile*>(Project->Clone()));
            // The model is copied against the copy's project, not the one this style holds.
            if (ProjectShow)
                copy->ProjectShow = ShowModelCopy(ProjectShow.Get(), copy->Project.Get());
        }
    }
    return copy;
}

bool TXMLKOVTemplate::CreateProps(std::vector<TRef<TBaseProp>>& props)
{
    CollectProps(FirstChild(FirstChild(Element, u"body"), u"properties"), props);
    return true;
}

// ---- TXMLSlideTemplate ----

TXMLSlideTemplate::TXMLSlideTemplate(TXMLElement* element, TXMLKOVTemplate* owner, int32_t index)
    : TSlideTemplate(owner, index), Element(element)
{
    // Only the first link is used to count pictures, even when the slide has several for different
    // aspects.
    TXMLElement* link = FirstChild(Element, u"sectionlink");
    TIniFile* project = owner->GetProject();
    if (!link || !project)
        return;
    TIniSection* section = TIniFile::FindSection(project, GetAttribute(link, u"section"));
    if (!section || GetAttribute(link, u"section").empty())
        return;
    // A set, because one picture may appear in several objects: image indexes 1, 2 and 2 make an
    // ImageCount of 2.
    std::set<int32_t> numbers;
    ForEachObject(section, [&](TIniObject* object, bool&) {
        const UnicodeString type = TIniItem::GetValue(object);
        if (!SameText(type, u"Image") && !SameText(type, u"Video"))
            return;
        if (IsNumberedPicture(object))
            numbers.insert(ReadImageIndex(object));
    });
    ImageCount = int32_t(numbers.size());
}

// The number after the first five characters of the section name selects the slide, so "Slide12"
// asks for slide 12. Without a link or a readable number the time is 5000; without a project it is
// 0, which makes MakeSlides leave the slide out.
int32_t TXMLSlideTemplate::GetSlideTime()
{
    TXMLElement* link = FirstChild(Element, u"sectionlink");
    if (!link)
        return 5000;
    const UnicodeString section = GetAttribute(link, u"section");
    if (section.size() <= 5)
        return 5000;
    const int32_t n = StrToIntDef(section.substr(5), INT32_MIN);
    if (n == INT32_MIN)
        return 5000;
    const TShowModel* project = XMLOwner()->GetProjectShow();
    if (!project)
        return 0;
    return GetSlideDurationFromTimes(project->Times, n);
}

// Looks delta slides further in the same track of the project, not in the style's list, so slides
// that MakeSlides skipped still count. A neighbour beyond either end gives 0, as for the next
// transition of a track's last slide.
int32_t TXMLSlideTemplate::EffectTimeOfSlide(int32_t delta)
{
    TXMLElement* link = FirstChild(Element, u"sectionlink");
    TKOVEffectManager* effects = XMLOwner()->GetTransitions();
    if (!link || !effects)
        return 0;
    const UnicodeString name = GetAttribute(link, u"section");
    int32_t track = 0, slide = 0;
    if (!TIniFile::FindSection(XMLOwner()->GetProject(), name) ||
        !effects->Data->ParseSlideSectionName(name, track, slide))
        return 0;
    slide += delta;
    if (slide < 0 || slide >= effects->GetSlideCount(track))
        return 0;
    return effects->GetSlideEffectTime(track, slide);
}

int32_t TXMLSlideTemplate::GetEffectTime() { return EffectTimeOfSlide(0); }
int32_t TXMLSlideTemplate::GetNextEffectTime() { return EffectTimeOfSlide(1); }

// Repeating is the default: only "False", in any letter case, makes a slide fixed.
bool TXMLSlideTemplate::IsRepeat() { return !SameText(GetAttribute(Element, u"repeat"), u"False"); }

// The first link that names an existing section wins, whatever its size attribute says; the
// section is borrowed from the project.
TIniList* TXMLSlideTemplate::GetLinkedSection()
{
    TIniFile* project = XMLOwner()->GetProject();
    if (!project)
        return nullptr;
    for (TXMLElement* l = FirstChild(Element, u"sectionlink"); l;
         l = FindNextChild(Element, u"sectionlink", l)) {
        const UnicodeString name = GetAttribute(l, u"section");
        if (!name.empty())
            if (TIniSection* section = TIniFile::FindSection(project, name))
                return section;
    }
    return nullptr;
}

bool TXMLSlideTemplate::SelectSection(const TPictureInfo& picture, TIniList* target)
{
    TIniFile* project = XMLOwner()->GetProject();
    if (!project || !target)
        return false;
    TXMLElement* best = nullptr;
    double bestAspect = 2147483647.0;
    const double aspect = picture.Aspect;
    for (TXMLElement* l = FirstChild(Element, u"sectionlink"); l;
         l = FindNextChild(Element, u"sectionlink", l)) {
        double s = 0;
        if (IndexOfAttribute(l, u"size") >= 0 && ParseAspectRatio(GetAttribute(l, u"size"), s)) {
            // Equal to three decimals, cut off and not rounded, counts as exact and ends the
            // search: 1.3333 and 1.3339 both give 1333.
            if (std::trunc(s * 1000) == std::trunc(aspect * 1000)) {
                best = l;
                break;
            }
            // Closeness counts only within one orientation, so a portrait picture never gets a
            // landscape section this way. A size of exactly 1 can be chosen only by the exact test
            // above.
            if (((s < 1 && aspect < 1) || (s > 1 && aspect > 1)) &&
                std::fabs(aspect - bestAspect) > std::fabs(aspect - s)) {
                best = l;
                bestAspect = s;
            }
        } else if (!best) {
            // A link without a readable size is a fallback. It leaves bestAspect at its huge start
            // value, so a later link of the right orientation still replaces it.
            best = l;
        }
    }
    if (!best)
        return false;
    const UnicodeString name = GetAttribute(best, u"section");
    if (name.empty())
        return false;
    target->Assign(project->ForceSection(name));
    return true;
}

// Looks in the section GetLinkedSection finds, which need not be the one SelectSection picks for a
// given picture.
bool TXMLSlideTemplate::HasComment()
{
    TIniList* section = GetLinkedSection();
    return section && FindCommentObject(section) != nullptr;
}

// The caller takes over the list; it is empty, not nil, when there is no section or no comment.
TStringList* TXMLSlideTemplate::GetCommentLines()
{
    auto list = New<TStringList>();
    if (TIniList* section = GetLinkedSection()) {
        std::vector<UnicodeString> lines;
        ReadCommentText(section, lines);
        for (const UnicodeString& line : lines)
            list->Add(line);
    }
    return list.Detach();
}

bool TXMLSlideTemplate::CreateProps(std::vector<TRef<TBaseProp>>& props)
{
    CollectProps(FirstChild(Element, u"properties"), props);
    return true;
}

// Each key element yields a key, in document order, whether or not it can be bound. Targets are
// items of the style's own project, not of a section copied by SelectSection.
bool TXMLSlideTemplate::CreateKeys(std::vector<TRef<TBaseKey>>& keys)
{
    TXMLElement* subst = FirstChild(Element, u"subst");
    // A slide whose links name no section of the project leaves its keys unbound rather than
    // making a section nobody shows.
    TIniList* section = GetLinkedSection();
    TIniList* root = section ? GetRootContainer(section) : nullptr;
    for (TXMLElement* k = FirstChild(subst, u"key"); k; k = FindNextChild(subst, u"key", k)) {
        auto key = New<TXMLKey>(k);
        if (root)
            key->SetTarget(FindIniItemByPath(root, key->GetName(), false));
        keys.push_back(key);
    }
    return true;
}

// ---- keys and properties ----

TXMLKey::TXMLKey(TXMLElement* element) : Element(element) { KOV_ASSERT(element); }
int32_t TXMLKey::GetOffset() { return AttributeInt(Element, u"offset", 0); }
UnicodeString TXMLKey::GetFields() { return GetAttribute(Element, u"fields"); }
// The default of -1 stands for no element index, since 0 already names the first element.
int32_t TXMLKey::GetSubfield() { return AttributeInt(Element, u"subfield", -1); }
UnicodeString TXMLKey::GetGUID() { return GetAttribute(Element, u"guid"); }
UnicodeString TXMLKey::GetName() { return GetAttribute(Element, u"name"); }

TXMLProp::TXMLProp(TXMLElement* element) : Element(element) { KOV_ASSERT(element); }
UnicodeString TXMLProp::GetGUID() { return GetAttribute(Element, u"guid"); }
UnicodeString TXMLProp::GetSubtype() { return GetAttribute(Element, u"subtype"); }
UnicodeString TXMLProp::GetCaption() { return GetAttribute(Element, u"caption"); }
UnicodeString TXMLProp::GetFields() { return Element ? GetAttribute(Element, u"fields") : u""; }
UnicodeString TXMLProp::GetMeasure() { return GetAttribute(Element, u"measure"); }
UnicodeString TXMLProp::ReadAttribute(const UnicodeString& name)
{
    return GetAttribute(Element, name);
}

}  // namespace kov
