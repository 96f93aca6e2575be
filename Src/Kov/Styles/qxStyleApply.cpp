// qxStyleApply - styles turned into slides of the open project.
#include "qxStyleApply.h"
#include "KovDocSlideKeys.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "KovShowDocument.h"
#include "qxKOVStyleStorage.h"
#include "qxTemplates.h"
#include "qxWizardBuilder.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "KovTextComments2.h"
#include "qxIniUndo.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxResourceCollect.h"
#include "qxTemplateIniUtils.h"
#include "qxVirtFileResSys.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qxKovUtils.h"
#include "qxTempManager.h"
#include "qxXMLTemplates.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include "qxUTF8.h"
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include "qyStringUtils.h"
#include <cmath>
#include <map>
#include <set>

namespace kov {

namespace {

// An object's own value is its type, so the test reads the value without regard to case and then
// asks for a picture number; an unnumbered image or video is not a placeholder.
bool IsStylePlaceholder(TIniObject* o)
{
    const UnicodeString type = TIniItem::GetValue(o);
    return (SameText(type, u"Image") || SameText(type, u"Video")) && IsNumberedPicture(o);
}

// Depth-first walk in which an object is visited before its children, at most 65 levels deep. The
// next sibling is sought from o after the visit, so a visitor may change an object's keys but must
// not take the object out of its list.
void WalkApplyObjects(TIniList* node, const std::function<void(TIniObject*)>& visit, int depth = 0)
{
    if (!node || depth > 64)
        return;
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        visit(o);
        WalkApplyObjects(o, visit, depth + 1);
    }
}

// A document read through a project of its own (the document is not changed).
TRef<TKovProject> ProjectOfCopy(TIniFile* doc)
{
    auto copy = New<TIniFile>();
    copy->Assign(doc);
    auto project = New<TKovProject>();
    // Set before the load, so that filling this throw-away project does not send out change
    // notifications.
    project->NotificationsSuspended = true;
    if (!LoadProjectIni(copy.Get(), project.Get()))
        return {};
    return project;
}

// The folder below "%store%" a built document's media go to: from its "StyleOptions".
UnicodeString StyleDirOf(TIniList* keys)
{
    // "StyleOptions" holds a small ini text in escaped form, as BuildStyleDocument writes it. A
    // first section "[{GUID}]" gives "Slide Styles\{GUID}" without a trailing separator; a missing
    // value gives an empty text, and the media then go directly below "%store%\".
    const UnicodeString options = ReadDoc(keys, DocKey::StyleOptions);
    if (options.empty())
        return {};
    const UnicodeString name = GetStyleFolderName(options);
    return name.empty() ? UnicodeString() : u"Slide Styles\\" + name;
}

// Copies the media of a built slide into the project's resources and points them there.
void CollectSlideMedia(TIniList* section, TIniList* tracks, TVirtFileSystem* resources,
                       const UnicodeString& dir)
{
    // The order matters: the media are copied while the references still lead to the style's own
    // files, and only then are the references turned to the store. Rebasing first would leave the
    // copy without its sources.
    NormalizeResourceRefs(section, tracks, u"");
    CopyStyleMedia(section, tracks, resources, dir);
    UnicodeString base = u"%store%\\";
    // RebaseStyleRefs gets a base that ends in one separator whether or not dir has one: "Slide
    // Styles\{GUID}" becomes "%store%\Slide Styles\{GUID}\".
    if (!dir.empty())
        base += dir.back() == u'\\' ? dir : dir + u"\\";
    RebaseStyleRefs(section, tracks, base);
}

// One styled slide to be made, planned before the project changes. Slide is the selected slide
// whose keys, place and times it takes over, and the shared reference keeps that slide alive.
// Built stays nil when no group of pictures was completed for the item, and such an item is passed
// over.
struct TStyleContainerItem {
    TRef<TSlide> Slide;
    int32_t FullTime = 0;
    TRef<TIniFile> Built;
};

// The styled slide of one item: a copy of the source slide (keys and transition) with the
// built slide's objects, key points moved to the source slide's times.
TRef<TSlide> MakeStyledSlide(TKovProject* project, TStyleContainerItem& item,
                             TVirtFileSystem* resources)
{
    // Collecting media and moving key points both rewrite the document, so they work on a copy and
    // item.Built stays as it was built.
    auto work = New<TIniFile>();
    work->Assign(item.Built.Get());
    TRef<TSlide> slide = TSlide::CopyOf(project, item.Slide->GetSection());
    TIniSection* built = TIniFile::FindSection(work.Get(), u"Slide1");
    if (!built)
        return {};
    CollectSlideMedia(built, TIniFile::FindSection(work.Get(), u"Tracks"), resources,
                      StyleDirOf(work.Get()));
    if (!built->FindObject(u"Container"))
        return {};
    TSlides* slides = project->Slides;
    // The index and effect times are read from the live project, so this must run while the source
    // slide is still in its list and before any styled slide is inserted.
    const int32_t index = item.Slide->GetIndex();
    const int32_t duration = item.Slide->GetDuration();
    RescaleKeyPoints(work.Get(), 0, slides->GetEffectTime(index, false), duration,
                     slides->GetEffectTime(index + 1, false));
    TIniObject* container = built->FindObject(u"Container");
    TIniSection* own = slide->GetSection();
    // The new container goes to the position of the old one, which keeps the order of the
    // section's items. It is a clone because the original belongs to work, which ends with this
    // method.
    if (TIniObject* old = own->FindObject(u"Container")) {
        const int32_t at = old->Index();
        Free(own->Extract(at));
        own->Insert(at, container->Clone());
    } else {
        own->Add(container->Clone());
    }
    slide->SetDurationRaw(duration);
    slide->SetFullTimeMeta(item.FullTime);
    return slide;
}

// A quick style: its folder is a temporary one and goes with it.
class TQuickStyle final : public TXMLKOVTemplate {
public:
    using TXMLKOVTemplate::TXMLKOVTemplate;
    UnicodeString Folder;
    void Dispose() override
    {
        // The base class lets go of the template first, then the folder is deleted. The exchange
        // empties Folder before the deletion, so a repeated call finds nothing to delete.
        TXMLKOVTemplate::Dispose();
        if (!Folder.empty())
            DeleteTempFolder(std::exchange(Folder, UnicodeString()));
    }
};

// Only the duration-keeping mark and the transition of a slide stay.
void ClearSlideKeepTransition(TIniSection* section)
{
    // Clear would release everything in the section, so the transition object is detached first
    // and held by this reference until it is added back. The mark is likewise copied to a text, as
    // its item does not outlive Clear.
    TRef<TIniItem> effect;
    if (TIniObject* o = section->FindObject(u"TheEffect"); o && o->Detach())
        effect = TRef<TIniItem>::Adopt(o);
    // The mark is kept as written.
    const TIniItem* mark = FindDocKey(section, DocKey::KeepDuration);
    const UnicodeString kfsd = mark ? mark->Value().ToUnicode() : UnicodeString();
    section->Clear();
    if (!kfsd.empty())
        TIniList::WriteString(section, DocKey::KeepDuration.Name, kfsd);
    if (effect)
        section->Add(effect.Detach());
}

// True when a store macro stands anywhere in the reference, without regard to case. The text is
// cut at the percent signs and each piece is compared with the signs put back: "%store%\a.jpg"
// gives "%%", then "%store%", which matches.
bool NamesAStore(const UnicodeString& ref)
{
    size_t start = 0;
    while (start <= ref.size()) {
        // Without a further percent sign find gives npos, which is capped to the length. The rest
        // is then tested as the last piece, and start moves past the length, which ends the loop.
        const size_t end = std::min(ref.find(u'%', start), ref.size());
        const UnicodeString piece = u"%" + ref.substr(start, end - start) + u"%";
        for (const char16_t* macro : {u"%store%", u"%styles%", u"%effects%"})
            if (SameText(piece, macro))
                return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Puts the size of the picture in place of its file name, so the object no longer needs the file.
// An image of 1920 x 1080 becomes "TextWithSize:1920:1080". False, with the object unchanged, when
// it has neither key or the file is neither image nor video.
bool ReplaceWithSizedImage(TIniObject* o)
{
    TIniItem* item = TIniList::FindKey(o, DocKey::ImageName.Name);
    if (!item)
        item = TIniList::FindKey(o, DocKey::FileName.Name);
    if (!item)
        return false;
    const UnicodeString file = ExpandPathMacros(TIniItem::GetValue(item));
    UnicodeString value;
    if (StyleIsImageFile(file)) {
        const TStylePixelSize size = StyleImageSize(file);
        value = u"TextWithSize:" + IntToStr(size.Width) + u":" + IntToStr(size.Height);
    } else if (StyleIsVideoFile(file)) {
        const TStylePixelSize size = StyleVideoSize(file);
        // A video also carries its picture number as a fourth part: number 3 at 1280 x 720 gives
        // "TextWithSize:1280:720:3". Without a number the text ends in the colon.
        value = u"TextWithSize:" + IntToStr(size.Width) + u":" + IntToStr(size.Height) + u":" +
                (IsNumberedPicture(o) ? IntToStr(ReadImageIndex(o)) : UnicodeString());
    } else {
        return false;
    }
    TIniItem::SetValue(item, value);
    return true;
}

namespace {

// Works byte by byte on UTF-8, which is possible because the four escaped characters are ASCII and
// never occur inside a multi-byte sequence. The apostrophe is left alone, so the result belongs
// between double quotes only.
std::string XmlAttr(const UnicodeString& text)
{
    std::string out;
    for (char c : UnicodeToUTF8(text)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace

// Writes "source.kov" and "style.xml" for one slide into a temporary folder and loads them as a
// style that owns this folder. The changes are made in a copy of the document. Nil for a bad index
// or when a step fails, and the folder is then removed. Index counts from 0 but sections from 1:
// index 2 is "Slide3".
TRef<TKovTemplate> CreateQuickStyle(TKovProject* project, int32_t index)
{
    if (!project || index < 0 || index >= project->Slides->GetCount())
        return {};
    UnicodeString folder;
    try {
        CreateTempFolder(folder, true, false);
    } catch (const std::exception&) {
        return {};
    }
    auto copy = New<TIniFile>();
    copy->Assign(project->Document());
    // The slide's own section holds what the list has not written to the document yet.
    const UnicodeString name = u"Slide" + IntToStr(index + 1);
    copy->ForceSection(name)->Assign(project->Slides->GetItem(index)->GetSection());
    project->Slides->WriteTimes(copy->ForceSection(u"Times"));
    TSectionList* sections = copy->SectionList();
    // The other slides are emptied rather than removed, so the numbering holds and the chosen
    // slide keeps its neighbours' transitions. The number of sections does not change during the
    // loop.
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
        TIniSection* s = sections->GetSection(i);
        const UnicodeString n = s->GetName();
        if (n.size() > 5 && SameText(n.substr(0, 5), u"Slide") && !SameText(n, name))
            ClearSlideKeepTransition(s);
    }
    TIniSection* chosen = copy->ForceSection(name);
    // Marks the files that are not numbered pictures and lie outside the stores. Objects with a
    // picture number of 0 or more are passed over; the placeholders among them are handled by the
    // walk below.
    ScanFileRefs(chosen, TIniFile::FindSection(copy.Get(), u"Tracks"),
                 [](TIniObject* o, UnicodeString& ref, bool&) {
                     if (ReadImageIndex(o) >= 0)
                         return;
                     if (!ref.empty() && !NamesAStore(ref))
                         WriteDoc(o, DocKey::NotStoreImageFile, true);
                 });
    WalkApplyObjects(chosen, [](TIniObject* o) {
        if (IsStylePlaceholder(o))
            ReplaceWithSizedImage(o);
    });
    const UnicodeString source = folder + u"source.kov";
    TGUID g;
    CreateGUID(g);
    const std::string xml =
        "<template type=\"Slide\" guid=\"" + XmlAttr(GUIDToString(g)) +
        "\" name=\"QuickStyle\" subtype=\"QuickStyle\" aspect=\"" +
        XmlAttr(GetAspectName(copy.Get())) +
        "\" author=\"harbel\" comment=\"\" Icon=\"\" filename=\"" + XmlAttr(source) +
        "\"><body><slide name=\"" + XmlAttr(name) +
        "\" settime=\"True\" repeat=\"True\"><sectionlink section=\"" + XmlAttr(name) +
        "\"/></slide></body></template>";
    try {
        if (!copy->SaveToFile(source))
            throw std::runtime_error("source");
        std::ofstream out(std::filesystem::path(folder + u"style.xml"), std::ios::binary);
        out << xml;
        // Flushing here brings out a failed open or write while it can still be handled; the
        // stream's destructor would hide it. The throw also closes the stream before the handler
        // deletes the folder.
        if (!out.flush())
            throw std::runtime_error("style");
    } catch (const std::exception&) {
        DeleteTempFolder(folder);
        return {};
    }
    TRef<TXMLKOVTemplate> loaded = LoadXMLTemplate(folder + u"style.xml");
    if (!loaded) {
        DeleteTempFolder(folder);
        return {};
    }
    // The loaded template is only a carrier: its element moves to a TQuickStyle, which knows the
    // folder. Ownership must be given up before the reset, or the element would be freed with the
    // carrier.
    TXMLElement* element = loaded->Element;
    loaded->OwnsElement = false;
    loaded.Reset();
    auto style = New<TQuickStyle>(element, folder + u"style.xml", true);
    style->Folder = folder;
    return style;
}

// Appends the placeholders of the slides first to first + count - 1, slide by slide and within a
// slide by rising number. Numbers found as 3, 1, 1 give the first 1 and then 3. A negative index
// or a missing slide ends the walk; the result is true in each case, so callers compare the
// collector's count instead.
bool CollectMainPictures(TKOVMainImageEnumer* collector, TKovProject* project, int32_t first,
                         int32_t count)
{
    if (!collector || !project)
        return true;
    for (int32_t k = first; k < first + count; ++k) {
        TSlide* slide = k >= 0 ? project->Slides->GetItem(k) : nullptr;
        if (!slide)
            break;
        TIniSection* section = slide->GetSection();
        std::map<int32_t, TIniObject*> byIndex;  // the first object met for each number
        WalkApplyObjects(section, [&](TIniObject* o) {
            if (!IsStylePlaceholder(o))
                return;
            const int32_t index = ReadImageIndex(o);
            TPictureInfo picture;
            // An object whose picture cannot be read does not occupy its number, so a later object
            // with the same number can still supply it.
            if (index <= 0 ||
                byIndex.count(index) || !ReadPictureInfo(o, picture))
                return;
            byIndex.emplace(index, o);
        });
        const int32_t before = collector->Count();
        for (const auto& [index, object] : byIndex) {
            TPictureInfo picture;
            if (ReadPictureInfo(object, picture))
                collector->Pictures.push_back(picture);
        }
        if (collector->Count() == before)
            continue;
        std::vector<UnicodeString> lines;
        ReadCommentText(section, lines);
        UnicodeString joined;
        JoinBarList(joined, lines);
        // Only the pictures this slide has just added get its comment; those before the mark
        // belong to earlier slides.
        for (int32_t i = before; i < collector->Count(); ++i) {
            collector->Pictures[size_t(i)].HasComment = !lines.empty();
            if (!lines.empty())
                collector->Pictures[size_t(i)].Comment = joined;
        }
    }
    return true;
}

// Copies up to wanted pictures from start on and returns how many there were. With 5 pictures,
// start 4 and wanted 2 it returns 1 and sets group[0]; group[1] keeps what it held before, as the
// group is neither cleared nor shortened.
int32_t TakePictureGroup(TKOVMainImageEnumer* collector, std::vector<TPictureInfo>& group,
                         int32_t start, int32_t wanted)
{
    const int32_t r = std::max(0, std::min(collector->Count() - start, wanted));
    for (int32_t i = 0; i < r && size_t(i) < group.size(); ++i)
        group[size_t(i)] = collector->Pictures[size_t(start + i)];
    return r;
}

// Target is emptied first, so its former content is lost even when the build fails. The pictures
// must be added before Prepare, and the project's "Main" section is put in before Build so that
// the builder finds the project's settings there.
bool BuildStyleDocument(TKovProject* project, TKovTemplate* style,
                        const std::vector<TPictureInfo>& group, TIniFile* target)
{
    if (!target || !style)
        return false;
    target->Clear();
    auto builder = New<TWizardBuilder>(style, true);
    for (const TPictureInfo& picture : group)
        builder->AddPicture(picture);
    builder->Prepare(0);
    if (project)
        target->ForceSection(u"Main")->Assign(TIniFile::FindSection(project->Document(), u"Main"));
    if (!builder->Build(target))
        return false;
    // Where the style's media go in the project's resources: its own folder of the store.
    const UnicodeString guid = style->GetGUID();
    // The GUID later becomes a folder name below "Slide Styles", so a text that cannot be one is
    // not written. It is escaped because a whole ini text with its line break has to fit into one
    // value; GetStyleFolderName undoes this.
    if (!guid.empty() && IsSafeFolderName(guid))
        WriteDoc(static_cast<TIniList*>(target), DocKey::StyleOptions,
                 EscapeIniText(u"[" + guid + u"]\r\n").ToUnicode());
    return true;
}

// Moves the key points of one slide in proportion to its new duration. The old times come from a
// project built on a copy, while the changes go to doc itself. False, with nothing changed, for a
// missing document, a bad index or a slide of no time.
bool RescaleKeyPoints(TIniFile* doc, int32_t index, int32_t newIn, int32_t newDuration,
                      int32_t newNextIn)
{
    TRef<TKovProject> project = doc ? ProjectOfCopy(doc) : TRef<TKovProject>();
    if (!project || index < 0 || index >= project->Slides->GetCount())
        return false;
    TSlide* slide = project->Slides->GetItem(index);
    const int32_t oldDuration = slide->GetDuration();
    // A slide of no time has nothing to scale from.
    if (oldDuration <= 0)
        return false;
    // With equal durations the key points stay exactly as stored, whatever newIn and newNextIn
    // are.
    if (newDuration == oldDuration)
        return true;
    const int32_t oldIn = project->Slides->GetEffectTime(index, false);
    const int32_t oldNextIn = index + 1 < project->Slides->GetCount()
                                  ? project->Slides->GetEffectTime(index + 1, true)
                                  : 0;
    TIniSection* section = doc->FindSectionNumbered(u"Slide", index + 1);
    ForEachObjectOfType(section, u"KeyPoint", [&](TIniObject* kp, bool&) {
        const int64_t t = GetKeyPointTime(kp, oldIn, oldDuration, oldNextIn);
        // A key point at 1500 in a slide of 5000 moves to 2400 when the slide gets 8000. The
        // product is formed in double, where it cannot overflow as an integer would, and the
        // result is limited before the cast, which is undefined for values out of range.
        const double scaled = std::nearbyint(double(t) * newDuration / oldDuration);
        const int32_t t2 = scaled > 2147483647.0 ? INT32_MAX
                           : scaled < -2147483648.0 ? INT32_MIN
                                                    : int32_t(scaled);
        SetKeyPointTime(t2, newIn, newDuration, newNextIn, kp);
    });
    return true;
}

UnicodeString GetAspectName(TIniFile* project)
{
    if (!project)
        return {};
    const TSize size = ReadShowSize(project);
    // The ratio is compared as a whole number of ten-thousandths: 1920 x 1080 gives 17778 and so
    // "16:9". Near misses have no name: 1366 x 768 gives 17786 and an empty text, as do upright
    // formats.
    switch (int64_t(std::nearbyint(double(size.Width) / size.Height * 10000))) {
    case 12500: return u"5:4";
    case 13333: return u"4:3";
    case 15000: return u"3:2";
    case 16000: return u"16:10";
    case 16667: return u"15:9";
    case 17778: return u"16:9";
    default: return {};
    }
}

UnicodeString GetStyleFolderName(const UnicodeString& escaped)
{
    auto doc = New<TIniFile>();
    TByteString bytes;
    bytes.SetUnicode(escaped);
    if (!doc->LoadFromEscapedText(bytes))
        return {};
    TIniSection* first = doc->SectionList() ? doc->SectionList()->GetSection(0) : nullptr;
    return first ? first->GetName() : UnicodeString();
}

// Inserts every slide of a built document, "Slide1" up to the first missing number, at index,
// which is limited to the slide list. Doc supplies sections, tracks, times and transitions; if no
// project can be made of it, the slides still go in but without its times.
bool InsertStyleSlides(TKovProject* project, int32_t index, TIniFile* doc, bool notify)
{
    if (!project || !doc)
        return false;
    TRef<TKovProject> built = ProjectOfCopy(doc);
    TIniSection* docTracks = doc->ForceSection(u"Tracks");
    TIniSection* tracks = project->GetTracks(true);
    // The tracks are cloned into the project before the slides are handled, because
    // CollectSlideMedia below works on the project's tracks and must find the new ones there.
    for (int32_t i = 0; i < docTracks->Count(); ++i)
        tracks->Add(docTracks->Items(i)->Clone());
    auto resources = New<TVirtFileSystem>(project->GetResourcesFolder());
    std::vector<TSlide*> list;
    for (int32_t n = 1;; ++n) {
        TIniSection* section = doc->FindSectionNumbered(u"Slide", n);
        if (!section)
            break;
        TRef<TSlide> slide = TSlide::CopyOf(project, section);
        // A slide's own "StyleOptions" goes before the document's, so slides from different styles
        // can keep separate media folders.
        UnicodeString dir = StyleDirOf(slide->GetSection());
        if (dir.empty())
            dir = StyleDirOf(doc);
        CollectSlideMedia(slide->GetSection(), tracks, resources.Get(), dir);
        if (built && n - 1 < built->Slides->GetCount())
            slide->SetDurationRaw(built->Slides->GetItem(n - 1)->GetDuration());
        list.push_back(slide.Detach());
    }
    if (list.empty())
        return false;
    const int32_t count = int32_t(list.size());
    index = std::clamp(index, 0, project->Slides->GetCount());
    project->Slides->InsertSlides(list, index, false, notify);
    for (int32_t k = 0; k < count && built && k < built->Slides->GetCount(); ++k) {
        TSlide* s = project->Slides->GetItem(index + k);
        if (!s)
            break;
        TSlide* from = built->Slides->GetItem(k);
        s->SetDurationRaw(from->GetDuration());
        // The built document cannot know which slide follows the last one in the project, so that
        // full time is computed here: a duration of 5000 and a following transition of 2000 give
        // 7000. The other slides keep the values of the document.
        const int32_t full = k == count - 1
                                 ? from->GetDuration() +
                                       project->Slides->GetEffectTime(index + k + 1, false)
                                 : from->GetFullTimeMeta();
        s->SetFullTimeMeta(full);
    }
    // The transitions travel with the slides.
    project->Effects->ClearCache();
    auto effects = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
    for (int32_t j = 0; j < count; ++j)
        if (TEffectProp* e = effects->GetSlideEffect(0, j))
            project->Effects->SetSlideEffect(0, index + j, e, true);
    return true;
}

// Accepts styles of one slide only. A style without pictures is inserted at the current slide.
// Otherwise each run of selected slides is cut into groups of n pictures, each group becomes a
// styled slide after the slide its first picture came from, and the slides that gave pictures are
// deleted.
bool ApplyStyleToSelection(TKovProject* project, TKovTemplate* style)
{
    if (!project || !style || style->GetSlideCount() != 1)
        return false;
    TSlides* slides = project->Slides;
    const int32_t n = style->GetImageCount();
    if (n == 0) {
        auto doc = New<TIniFile>();
        const int32_t current = std::max(slides->GetCurrentIndex(), 0);
        if (!BuildStyleDocument(project, style, {}, doc.Get()))
            return false;
        slides->SetAllSelected(false);
        InsertStyleSlides(project, current, doc.Get(), false);
        if (project->Undo)
            project->Undo->MarkSlideChanged(current);
        return true;
    }
    const int32_t count = slides->GetCount();
    // One entry more than there are slides: the nil at the end closes a run that reaches the last
    // slide, just as an unselected slide would.
    std::vector<TSlide*> selected(size_t(count) + 1, nullptr);
    for (int32_t k = 0; k < count; ++k)
        if (TSlide* s = slides->GetItem(k); s && s->IsSelected())
            selected[size_t(k)] = s;
    const int32_t first = slides->GetFirstSelected();
    if (first < 0)
        return false;
    std::vector<bool> gave(selected.size(), false);
    std::vector<TPictureInfo> group(static_cast<size_t>(n));
    std::vector<TStyleContainerItem> items;
    auto collector = New<TKOVMainImageEnumer>();
    auto work = New<TIniFile>();
    // Pictures already put into groups; the collector's count less this number is what still
    // waits.
    int32_t used = 0;
    auto addItem = [&](int32_t k) {
        TStyleContainerItem item;
        item.Slide = TRef<TSlide>::Share(selected[size_t(k)]);
        // Measured now, while the following slide is still the original neighbour; the insertions
        // below change that.
        item.FullTime = selected[size_t(k)]->GetDuration() + slides->GetEffectTime(k + 1, false);
        items.push_back(std::move(item));
    };
    // Every group is built before the project changes: a failed build leaves it as it was.
    for (int32_t k = 0; k <= count; ++k) {
        bool go;
        if (selected[size_t(k)]) {
            // A new item starts only when no picture is waiting, so a group belongs to the slide
            // of its first picture. A slide that gives no picture can leave an item without a
            // built document.
            if (collector->Count() == used)
                addItem(k);
            const int32_t before = collector->Count();
            CollectMainPictures(collector.Get(), project, k, 1);
            gave[size_t(k)] = collector->Count() > before;
            go = collector->Count() - used >= n;
        } else {
            // The pictures left at the end of a run of selected slides make one more slide.
            go = collector->Count() > used;
        }
        // Example with n = 2, slides A (1 picture) and B (2), then an unselected one: at A one
        // picture waits; at B the first group, A1 and B1, goes to A's item and a new item is
        // opened for B; the unselected slide ends the run and B2 is built for B's item.
        while (go && !items.empty()) {
            const int32_t taken = TakePictureGroup(collector.Get(), group, used, n);
            if (!BuildStyleDocument(project, style, group, work.Get()))
                return false;
            // The work document is cleared for the next group, so each item needs its own copy.
            auto copy = New<TIniFile>();
            copy->Assign(work.Get());
            items.back().Built = copy;
            used += taken;
            if (collector->Count() > used && selected[size_t(k)])
                addItem(k);
            go = collector->Count() - used >= n;
        }
    }
    std::vector<TRef<TSlide>> made(items.size());
    auto resources = New<TVirtFileSystem>(project->GetResourcesFolder());
    // All styled slides are made before the first is inserted, since MakeStyledSlide reads
    // positions and times from the unchanged project.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Built)
            made[i] = MakeStyledSlide(project, items[i], resources.Get());
    slides->SetAllSelected(false);
    // Going backwards keeps the order when one slide yielded several groups: each goes in directly
    // after the source slide and pushes the later ones on.
    for (size_t i = items.size(); i-- > 0;) {
        if (!made[i])
            continue;
        const int32_t full = items[i].FullTime;
        const int32_t at = items[i].Slide->GetIndex() + 1;
        TSlide* slide = made[i].Detach();
        slides->InsertSlides({slide}, at, true, false);
        if (project->Undo)
            project->Undo->MarkSlideChanged(at);
        slide->SetFullTimeMeta(full);
    }
    slides->SetAllSelected(false);
    // Only the slides whose pictures went into styled slides give way; one without pictures
    // stays as it was.
    bool any = false;
    // The selection serves as the delete list here, which is why it was emptied just before. The
    // pointers are still valid, as no slide has been deleted up to this point.
    for (size_t k = 0; k < selected.size(); ++k)
        if (selected[k] && gave[k]) {
            selected[k]->SetSelected(true);
            any = true;
        }
    if (any)
        slides->DeleteSelected(false, true);
    slides->SetCurrentIndex(std::min(first, slides->GetCount() - 1), false);
    return true;
}

}  // namespace kov
