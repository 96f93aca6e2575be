// kovEffectFiles - transition documents, packages and preview projects.
#include "kovEffectFiles.h"
#include "KovDocClipKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocImageKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "kovEffectOptItems.h"
#include "KovObjectUtils.h"
#include "KovProjectHeader.h"
#include "OpenKovProjectFile.h"
#include "ProgramTypes.h"
#include "qxFrameOptionsUtils.h"
#include "KovObjectUtilsLite.h"
#include "MediaFileCheck.h"
#include "qxKovResourceManager.h"
#include "qxKovUtils.h"
#include "qxKovUserEffects.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxArchive.h"
#include "qxCaseFolding.h"
#include "qxFileUnzipper.h"
#include "qxFileZipper.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qxTempManager.h"
#include "qxUTF8.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"
#include <fmt/format.h>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace kov {

namespace {

// The class of an object is the value of its own item, not its name, and it is compared without
// regard to case. A null obj belongs to no class.
bool IsClass(TIniObject* obj, const UnicodeString& type)
{
    return obj && SameText(TIniItem::GetValue(obj), type);
}

// Looks only at direct children, in stored order, so an object nested in a container is not found.
// A null list gives null, which lets callers pass on the result of a failed lookup.
TIniObject* FirstOfClass(TIniList* list, const UnicodeString& type)
{
    if (!list)
        return nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (IsClass(o, type))
            return o;
    return nullptr;
}

void DeleteObject(TIniObject* obj)
{
    // The object is freed only once Detach has taken it out of its parent, so the parent never
    // keeps a pointer to freed memory. Null is accepted, so the result of FirstOfClass can be
    // passed straight in.
    if (obj && obj->Detach())
        Free(obj);
}

// The slide's "Root" container, made when missing.
TIniObject* RootContainerOf(TIniList* slide)
{
    if (TIniObject* root = FirstOfClass(slide, u"Root"))
        return root;
    return TIniObject::Create(slide, u"Container", u"Root");
}

// Returns the slide's transition object, made when missing. A new one starts as a reference to
// "default" with index 0, so callers never get an object without those two keys.
TIniObject* TransitionObjectOf(TIniList* slide)
{
    if (TIniObject* own = FirstOfClass(slide, u"AnEffect"))
        return own;
    TIniObject* made = TIniObject::Create(slide, u"TheEffect", u"AnEffect");
    WriteDoc(made, DocKey::EffectRef, u"default");
    WriteDoc(made, DocKey::EffectStdIndex, 0);
    return made;
}

void PointTransitionAt(TIniList* slide, const UnicodeString& ref, const UnicodeString& index)
{
    TIniObject* obj = TransitionObjectOf(slide);
    // Cleared first so that no setting of the former transition stays behind next to the new
    // reference.
    obj->Clear();
    WriteDoc(obj, DocKey::EffectRef, ref);
    TIniList::WriteString(obj, DocKey::EffectStdIndex.Name, index);
}

// A copy of from's section name under to's section name (empty when from has none).
TIniSection* CopySectionAs(TIniFile* from, const UnicodeString& name, TIniFile* to,
                           const UnicodeString& as)
{
    // ForceSection may hand back a section that already exists, hence the Clear below when there
    // is nothing to copy. Callers get a section in either case and need no null check.
    TIniSection* target = to->ForceSection(as);
    if (TIniSection* source = TIniFile::FindSection(from, name))
        target->Assign(source);
    else
        target->Clear();
    return target;
}

// The sample picture slide showing effect buffer buffer.
void AddSamplePicture(TIniSection* slide, const UnicodeString& name, int32_t buffer)
{
    TIniObject* root = TIniObject::Create(slide, u"Container", u"Root");
    TIniObject* image = TIniObject::Create(root, name, u"Image");
    WriteNewObjectGuid(image);
    WriteImageName(image, u"IAmRandomFileName");
    WriteDoc(image, DocKey::EffectBuffer, buffer);
    WriteFitMode(image, DocKey::kFitCover);
    TIniObject::Create(image, u"KeyPoint1", u"KeyPoint");
}

// Subtracts in 64 bits and limits the result to the int32_t range instead of letting it wrap:
// 3000000000 - 0 gives 2147483647.
int32_t ClampedDifference(int64_t a, int64_t b)
{
    return int32_t(std::clamp<int64_t>(a - b, INT32_MIN, INT32_MAX));
}

// Music gone, videos muted, macros expanded for the slide's own number, no end action.
void PrepareCopiedSlide(TIniSection* slide, int32_t number, int32_t slideCount)
{
    DeleteObject(FirstOfClass(slide, u"Music"));
    // Made when missing, so the muting and the macro expansion below have a container to work on.
    TIniObject* root = RootContainerOf(slide);
    MuteVideos(root);
    // The number and count are those of the source show, not of the preview: a slide copied from
    // Slide5 to the preview's Slide2 still expands its macros as slide 5.
    ExpandSlideMacros(root, slideCount, number);
    WriteDoc(slide, DocKey::EndAction, 0);
}

// Only "Main" is taken over, as a copy, so later changes to the preview do not reach the project.
// Without one in the project the new section stays empty.
TRef<TIniFile> NewDocumentWithMainOf(TIniFile* project)
{
    auto doc = New<TIniFile>();
    TIniSection* main = doc->ForceSection(u"Main");
    if (TIniSection* own = TIniFile::FindSection(project, u"Main"))
        main->Assign(own);
    return doc;
}

// The most entries one document may bring in; a document naming more is read up to it.
constexpr int32_t kMaxImportedEntries = 1024;
// The most documents one package may hold.
constexpr size_t kMaxPackageDocuments = 4096;

// The catalogue works on doc itself: entries added or changed through it are what a later save of
// doc writes. Both callers hold doc for as long as they use the catalogue.
TRef<TKOVEffectManager> CatalogueOf(TIniFile* doc)
{
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(doc));
    catalogue->VirtualEntries = false;
    return catalogue;
}

// A name usable as one folder name: no separators, no control characters, not "." or "..".
bool PlainEntryName(const UnicodeString& name)
{
    // The name becomes one step of a path, so anything that could split it or lead to another
    // folder is refused: "a.b" passes, "a/b" and ".." do not.
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name)
        if (c < 32 || c == 127 || c == u'/' || c == u'\\' || c == u':')
            return false;
    return true;
}

// Reads through e without a check, so callers test for null first.
bool IsCustom(TEffectProp* e)
{
    return SameText(e->GetKind(), u"custom");
}

// The files below folder whose extension is ext (any case), sub-folders searched, links not
// followed, in name order.
std::vector<UnicodeString> FilesByExt(const UnicodeString& folder, const UnicodeString& ext)
{
    namespace fs = std::filesystem;
    std::vector<UnicodeString> found;
    // Errors come back through ec instead of as exceptions. A folder that cannot be opened gives
    // an empty list, and a failed step ends the walk with the files found so far.
    std::error_code ec;
    fs::recursive_directory_iterator it(UnicodeToUTF8(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const UnicodeString path = UTF8ToUnicode(it->path().string());
        if (SameText(ExtractFileExt(path), ext))
            found.push_back(path);
        // The limit counts matching files only, and applies to one call, thus to one extension.
        if (found.size() >= kMaxPackageDocuments)
            break;
    }
    // Directory order is unspecified. Sorting makes an import repeatable, which matters when two
    // documents bring an entry of the same name and the second one meets the first.
    std::sort(found.begin(), found.end());
    return found;
}

// Empty names are skipped, so a document that brought nothing leaves no stray comma: "A", "" and
// "B,C" give "A,B,C".
UnicodeString JoinNames(const std::vector<UnicodeString>& names)
{
    UnicodeString r;
    for (const UnicodeString& n : names) {
        if (n.empty())
            continue;
        if (!r.empty())
            r += u',';
        r += n;
    }
    return r;
}

// Removes a temporary folder when the scope ends.
struct TTempFolder {
    // Callers append names directly to this path, so it has to end with a separator.
    UnicodeString Path;
    TTempFolder() { CreateTempFolder(Path, true, false); }
    // Runs on exceptions too, so a failed import or export also removes its folder.
    ~TTempFolder() { DeleteTempFolder(Path); }
};

}  // namespace

// ---- preview projects ----------------------------------------------------------------------

void SetPreviewOptions(TIniFile* doc, int32_t slideCount)
{
    if (!doc)
        return;
    WriteDoc(doc, DocKey::SlidesCount, slideCount);
    WriteDoc(doc, DocKey::Repeat, kRepeatModeRepeat);
    WriteDoc(doc, DocKey::SyncMode, true);
    WriteDoc(doc, DocKey::ManualShow, false);
    WriteDoc(doc, DocKey::PauseWhenInactive, false);
    WriteDoc(doc, DocKey::Logo, false);
    WriteDoc(doc, DocKey::UnsharpAmount, 0);
    TIniSection* main = doc->ForceSection(u"Main");
    // "Main" may have been copied from a project with its own music, which the preview must not
    // play.
    DeleteObject(FirstOfClass(main, u"Music"));
    // An existing object is kept with its settings; one is made only when there is none.
    if (!FirstOfClass(main, u"AnEffect"))
        TIniObject::Create(main, u"TheEffect", u"AnEffect");
}

// Mutes obj itself when it is a video and then goes down through its children, so videos inside
// nested containers are reached at any depth.
void MuteVideos(TIniList* obj)
{
    if (!obj)
        return;
    // The kind is tested before the cast because a section is a TIniList as well, but not a
    // TIniObject.
    if (obj->Kind() == TIniItemKind::Object && IsClass(static_cast<TIniObject*>(obj), u"Video"))
        WriteDoc(obj, DocKey::ClipMute, true);
    for (TIniObject* o = obj->GetFirstObject(); o; o = obj->GetNextObject(o))
        MuteVideos(o);
}

// Both preview builders give this to the first of two slides, since the transition to be shown is
// the one into the second.
void SetQuickTransition(TIniList* slide)
{
    if (slide)
        PointTransitionAt(slide, u"quick", u"3");
}

void SetDefaultTransition(TIniList* slide)
{
    if (slide)
        PointTransitionAt(slide, u"default", u"0");
}

void SetSlideTransition(TIniList* slide, TIniList* effect)
{
    if (!slide)
        return;
    // Made even when effect is null. The slide then keeps its own transition or gets the default
    // one.
    TIniObject* obj = TransitionObjectOf(slide);
    // effect may be the slide's own object, and assigning an object to itself is avoided.
    if (effect && effect != obj)
        obj->Assign(effect);
}

void CopyEffectSections(TIniFile* from, TIniFile* to)
{
    if (!from || !to || from == to)
        return;
    TSectionList* list = from->SectionList();
    const int32_t n = TObjectList::GetCount(list);
    std::vector<TIniSection*> sections;
    for (int32_t i = 0; i < n; ++i) {
        TIniSection* s = list->GetSection(i);
        // The prefix test is case-sensitive: "effect_12" is taken, "Effect_12" is not. A name
        // shorter than seven characters just compares as unequal.
        if (s && s->GetName().compare(0, 7, u"effect_") == 0)
            sections.push_back(s);
    }
    // A section of the same name in the target is replaced as a whole, not merged.
    for (TIniSection* s : sections)
        to->ForceSection(s->GetName())->Assign(s);
}

// Builds a looping two-slide show of sample pictures, in which the second slide comes in with the
// default transition. The project supplies "Main", the effect time and the effect sections, and is
// only read.
TRef<TShowModel> BuildDefaultPreviewProject(TIniFile* project, int32_t firstSlideMs)
{
    TRef<TIniFile> doc = NewDocumentWithMainOf(project);
    TIniObject* catalogue = nullptr;
    if (TIniSection* main = TIniFile::FindSection(project, u"Main"))
        catalogue = main->FindObject(u"TheEffect");
    // The list's time, a new list's when it has none, as the previews take it.
    int32_t listMs = 0;
    if (!ParseDocInt(FindDocKey(catalogue, DocKey::EffectTime), listMs))
        listMs = DocKey::kNewEffectListTime;
    const int64_t effectMs = listMs;
    TShowTimes times;
    // Ends are counted from the start of the show. With a first slide of 1000 ms and an effect of
    // 3000 ms they are 1000 and 5000, so the second slide has the effect time plus another 1000
    // ms. The sum is formed in 64 bits and then limited.
    times.Ends = {firstSlideMs, ClampedDifference(effectMs + 2 * int64_t(firstSlideMs), 0)};
    // The same ends go into the document and, through times, into the model, so the two agree.
    WriteDoc(doc.Get(), DocKey::SlideEnd, times.Ends[0], 1);
    WriteDoc(doc.Get(), DocKey::SlideEnd, times.Ends[1], 2);
    SetPreviewOptions(doc.Get(), 2);
    TIniSection* first = doc->ForceSection(u"Slide1");
    SetQuickTransition(first);
    AddSamplePicture(first, u"slide1", 1);
    TIniSection* second = doc->ForceSection(u"Slide2");
    SetDefaultTransition(second);
    AddSamplePicture(second, u"slide2", 2);
    CopyEffectSections(project, doc.Get());
    return ShowModelWithTimes(doc.Get(), std::move(times));
}

// index counts from 0, so the slide shown is "Slide" plus index + 1. It is copied together with
// the slide before it, which its transition needs as a starting picture, and the times are shifted
// so that the preview starts at 0.
TRef<TShowModel> BuildSlidePreviewProject(TIniFile* project, const TShowTimes& times,
                                          int32_t index, TIniList* effect)
{
    // The upper limit leaves room for index + 1 further down.
    index = std::clamp(index, 0, INT32_MAX - 1);
    TRef<TIniFile> doc = NewDocumentWithMainOf(project);
    doc->ForceSection(u"Times");
    // The count of the whole show, for the slide macros; the preview itself holds one or two
    // slides.
    const int32_t slideCount = times.Count();
    auto pos = [&](int64_t n) {
        // Slides count from 1 here. Position 0 stands for the start of the show and gives 0, as
        // does a number outside the int32_t range.
        return n >= 1 && n <= INT32_MAX ? int64_t(EndOfSlide(times, int32_t(n))) : 0;
    };
    TShowTimes written;
    if (index > 0) {
        SetPreviewOptions(doc.Get(), 2);
        // The end of slide index - 1 is where the preceding slide starts. With ends 4000, 9000 and
        // 15000 and index 2, base is 4000 and the preview's ends become 5000 and 11000.
        const int64_t base = pos(index - 1);
        written.Ends = {ClampedDifference(pos(index), base),
                        ClampedDifference(pos(index + 1), base)};
        WriteDoc(doc.Get(), DocKey::SlideEnd, written.Ends[0], 1);
        WriteDoc(doc.Get(), DocKey::SlideEnd, written.Ends[1], 2);
        TIniFile* from = project;
        TIniSection* before = CopySectionAs(from, u"Slide" + IntToStr(index), doc.Get(), u"Slide1");
        TIniSection* own =
            CopySectionAs(from, u"Slide" + IntToStr(int64_t(index) + 1), doc.Get(), u"Slide2");
        // The transitions are set after the sections are copied, as the copy replaces everything
        // in its target.
        SetQuickTransition(before);
        SetSlideTransition(own, effect);
        PrepareCopiedSlide(before, index, slideCount);
        PrepareCopiedSlide(own, index + 1, slideCount);
    } else {
        // The first slide has nothing before it, so it is previewed alone and its end needs no
        // shift.
        SetPreviewOptions(doc.Get(), 1);
        written.Ends = {int32_t(pos(1))};
        WriteDoc(doc.Get(), DocKey::SlideEnd, written.Ends[0], 1);
        TIniSection* own = CopySectionAs(project, u"Slide1", doc.Get(), u"Slide1");
        SetSlideTransition(own, effect);
        PrepareCopiedSlide(own, 1, slideCount);
    }
    CopyEffectSections(project, doc.Get());
    // A negative end time (of times running backwards) reads as 0, as from the document.
    for (int32_t& end : written.Ends)
        end = std::max(end, 0);
    return ShowModelWithTimes(doc.Get(), std::move(written));
}

// ---- documents and packages ----------------------------------------------------------------

UnicodeString EffectDocumentName(const UnicodeString& caption)
{
    // Bad characters are replaced one for one, then dots and spaces are trimmed at both ends:
    // "..A/B?." becomes "..A_B_." and then "A_B_".
    UnicodeString r;
    for (char16_t c : caption) {
        const bool bad = c < 32 || c == 127 || c == u'/' || c == u'\\' || c == u':' ||
                         c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
                         c == u'|';
        r += bad ? u'_' : c;
    }
    size_t start = r.find_first_not_of(u". ");
    r = start == UnicodeString::npos ? UnicodeString() : r.substr(start);
    while (!r.empty() && (r.back() == u' ' || r.back() == u'.'))
        r.pop_back();
    if (r.size() > 200)
        r.resize(200);
    // A caption of nothing but dots and spaces is empty by now and gets a fixed name.
    return r.empty() ? UnicodeString(u"transition") : r;
}

// Gives null for another extension, a missing file or a document that fails to open with a
// TCommonException. Exceptions of other types pass through to the caller.
TRef<TIniFile> OpenTransitionFile(const UnicodeString& fileName, const UnicodeString& version)
{
    const UnicodeString ext = ExtractFileExt(fileName);
    if (!SameText(ext, u".kovf") && !SameText(ext, u".effsrc"))
        return {};
    if (!FileExists(fileName))
        return {};
    UnicodeString buttons = GetKovProgram()->ButtonsFolder;
    // A folder that does not exist is passed on as no folder.
    if (!buttons.empty() && !DirectoryExists(buttons))
        buttons.clear();
    bool newer = false, converted = false;
    try {
        return OpenProjectFile(fileName, buttons, version, true, newer, converted, false);
    } catch (const TCommonException&) {
        return {};
    }
}

namespace {

// Whether path lies below folder, links resolved: a link inside the folder to a file elsewhere
// does not bring that file.
bool RealPathBelow(const UnicodeString& path, const UnicodeString& folder)
{
    std::error_code ec;
    // canonical needs an existing file, so a missing one counts as not below the folder.
    const std::filesystem::path file = std::filesystem::canonical(UnicodeToUTF8(path), ec);
    if (ec)
        return false;
    const std::filesystem::path root = std::filesystem::canonical(UnicodeToUTF8(folder), ec);
    if (ec)
        return false;
    // The closing slash keeps "/tmp/ab" from matching "/tmp/abc/x". The root folder already ends
    // in one and must not get a second.
    const std::string f = file.string(), r = root.string() == "/" ? "/" : root.string() + "/";
    return f.size() > r.size() && f.compare(0, r.size(), r) == 0;
}

// ImportTransitionDocument taking media only from below own (the document's folder, or the
// folder a package was unpacked to), and only files that decode as what their objects show.
UnicodeString ImportDocumentFrom(const UnicodeString& fileName, const UnicodeString& own,
                                 const UnicodeString& version, TKOVEffectManager* target,
                                 const UnicodeString& resourceFolder,
                                 const TEffectClashCallback& onClash)
{
    if (!target)
        return {};
    TRef<TIniFile> doc = OpenTransitionFile(fileName, version);
    if (!doc)
        return {};
    // Tested before any entry is touched, so a store that cannot be written leaves target
    // unchanged. An empty resourceFolder means that entries are imported without resolving or
    // copying their files.
    if (!resourceFolder.empty() &&
        (!ForceDirectories(resourceFolder) ||
         access(UnicodeToUTF8(resourceFolder).c_str(), W_OK | X_OK) != 0))
        throw EFileWriteError(fmt::format("cannot write into the transition store \"{}\"",
                                          UnicodeToUTF8(resourceFolder)));
    TRef<TKOVEffectManager> catalogue = CatalogueOf(doc.Get());
    TIniSection* tracks = TIniFile::FindSection(doc.Get(), u"Tracks");
    const UnicodeString translated = GetEffectText(u"GroupCustom", u"GroupCustom");
    // The package's root: documents lie in <root>/Transitions/<name>/.
    const UnicodeString root =
        ExtractFilePath(ExcludeTrailingBackslash(ExtractFilePath(
                            ExcludeTrailingBackslash(ExtractFilePath(fileName, false)), false)),
                        true);
    // Every file copied lies below own and gives what its object shows: a picture unless the
    // object plays a sound or a video.
    auto accept = [&own](const UnicodeString& file, uint8_t kind) {
        // The place is tested first, so a file outside own is not even opened.
        if (!RealPathBelow(file, own))
            return false;
        TRef<TFileStream> s;
        try {
            s = New<TFileStream>(file, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        } catch (const EFileError&) {
            return false;
        }
        return MediaFault(*s, file, kind ? kind : uint8_t(kMediaPicture)).empty();
    };
    std::vector<UnicodeString> names;
    // The limit counts the positions looked at, including entries that are then skipped.
    const int32_t count = std::min(catalogue->StoredCount(), kMaxImportedEntries);
    for (int32_t i = 0; i < count; ++i) {
        TEffectProp* b = catalogue->GetEffect(i);
        if (!b || b->IsReference() || !IsCustom(b))
            continue;
        // The entry's own spelling: its files go to a folder of that name.
        const UnicodeString name = b->Obj ? b->Obj->GetName() : b->GetName();
        // When a document holds several entries of one name, only the one the lookup finds is
        // imported.
        if (!PlainEntryName(name) || catalogue->FindStoredEffect(name) != b)
            continue;
        TEffectProp* existing = target->FindStoredEffect(name);
        // The answer 1 keeps the existing entry and skips this one. With another answer, or
        // without a callback, the existing entry is overwritten.
        if (existing && onClash && onClash(name, b->GetValue(DocKey::EffectCaption.Name)) == 1)
            continue;
        // Done on the document's entry before CopyFrom, so the copy takes over the resolved
        // references. For /t/Transitions/Fade/a.kovf the root is /t/.
        if (!resourceFolder.empty())
            ResolveEffectRefs(b, tracks, root, own);
        TEffectProp* entry = existing ? existing : target->AddCustomEffect();
        if (!entry)
            continue;  // a read-only catalogue
        entry->CopyFrom(b, true);
        // A group stored as its translated text goes back to the key, so that it does not depend
        // on the language it was saved in.
        if (entry->GetValue(DocKey::EffectGroup.Name) == translated)
            entry->SetValue(DocKey::EffectGroup.Name, u"GroupCustom");
        entry->Uncheck();
        if (!resourceFolder.empty())
            CopyEffectFilesToStore(entry, tracks, own, resourceFolder, accept);
        // Saved last, after the group and the copied files have had their effect on the entry.
        entry->Save();
        names.push_back(name);
    }
    return JoinNames(names);
}

}  // namespace

UnicodeString ImportTransitionDocument(const UnicodeString& fileName,
                                       const UnicodeString& version, TKOVEffectManager* target,
                                       const UnicodeString& resourceFolder,
                                       const TEffectClashCallback& onClash)
{
    // A single document may bring media only from its own folder and below; for a package the
    // limit is the whole unpacked folder.
    return ImportDocumentFrom(fileName, ExtractFilePath(fileName, true), version, target,
                              resourceFolder, onClash);
}

UnicodeString ImportTransitionFile(const UnicodeString& fileName, const UnicodeString& version,
                                   TKOVEffectManager* target,
                                   const UnicodeString& resourceFolder,
                                   const TEffectClashCallback& onClash)
{
    const UnicodeString ext = ExtractFileExt(fileName);
    if (!SameText(ext, u".koveff") && !SameText(ext, u".zip"))
        return ImportTransitionDocument(fileName, version, target, resourceFolder, onClash);
    TTempFolder temp;
    // Unpacking one level down puts the package's <name>/a.kovf at
    // <temp>/Transitions/<name>/a.kovf, the depth from which ImportDocumentFrom works out the
    // root.
    const UnicodeString unpacked = temp.Path + u"Transitions/";
    if (!ForceDirectories(unpacked))
        return {};
    auto unzipper = New<TFileUnzipper>();
    unzipper->UnzipToFolder(fileName, unpacked);
    std::vector<UnicodeString> names;
    // All .kovf documents go before the .effsrc ones, so an entry present in both is a clash when
    // the second is read.
    for (const char16_t* kind : {u".kovf", u".effsrc"})
        for (const UnicodeString& doc : FilesByExt(unpacked, kind))
            names.push_back(ImportDocumentFrom(doc, temp.Path, version, target, resourceFolder,
                                               onClash));
    return JoinNames(names);
}

// Writes each custom entry into a document of its own in a temporary folder and packs that folder
// at the end. Returns the number of entries written, which can be lower than the number passed in.
int32_t ExportTransitionFile(const std::vector<TEffectProp*>& entries, int32_t newestFormat,
                             const UnicodeString& fileName)
{
    TTempFolder temp;
    const UnicodeString folder = temp.Path + u"Transitions/";
    int32_t count = 0;
    for (TEffectProp* e : entries) {
        if (!e || !IsCustom(e))
            continue;
        const UnicodeString minor = e->GetValue(u"minorversion");
        // An entry without the value is always exported, while one that is no number counts as the
        // highest. With newestFormat 5, "" and "5" go in, "6" and "x" stay out.
        if (!minor.empty() && StrToIntDef(minor, INT32_MAX) > newestFormat)
            continue;
        const UnicodeString name = e->Obj ? e->Obj->GetName() : e->GetName();
        if (!PlainEntryName(name))
            continue;
        auto doc = New<TIniFile>();
        TIniSection* main = doc->ForceSection(u"Main");
        if (!FillNewEffectSourceMain(main, 2000)) {
            auto header = New<TItemOptionsStore>();
            // Points the store at the new section, so that the header is written there.
            header->List = main;
            WriteProjectHeader(header.Get());
        }
        TRef<TKOVEffectManager> catalogue = CatalogueOf(doc.Get());
        // Set before GetEffectFolder is asked below, so that the document lands in the folder that
        // gets packed.
        catalogue->SetBasePath(folder);
        // Looked up before adding, so an entry the new document already holds under this name is
        // filled instead of doubled.
        TEffectProp* copy = catalogue->FindStoredEffect(name);
        if (!copy)
            copy = catalogue->AddCustomEffect();
        copy->CopyFrom(e, true);
        TIniSection* tracks = TIniFile::FindSection(doc.Get(), u"Tracks");
        // References are resolved against the base path of the entry's own catalogue; an entry
        // without an owner has none and keeps them as they are.
        if (e->Owner)
            ResolveEffectRefs(copy, tracks, e->Owner->GetBasePath());
        CopyEffectFilesToStore(copy, tracks, u"/", temp.Path);
        // The folder comes from the entry's name and only the file from its caption, so entries
        // sharing a caption do not overwrite each other.
        const UnicodeString file =
            catalogue->GetEffectFolder(name) +
            EffectDocumentName(copy->GetValue(DocKey::EffectCaption.Name)) + u".kovf";
        // One failed document ends the whole export before any package is written.
        if (!ForceDirectories(ExtractFilePath(file, false)) || !doc->SaveToFile(file))
            throw EFileWriteError(fmt::format("cannot write the transition document \"{}\"",
                                              UnicodeToUTF8(file)));
        ++count;
    }
    // With nothing to export, fileName is left untouched and the result is 0.
    if (count > 0) {
        auto zipper = New<TFileZipper>();
        if (!zipper->ZipFolder(fileName, folder, false))
            throw EFileWriteError(fmt::format("cannot write the transition package \"{}\"",
                                              UnicodeToUTF8(fileName)));
    }
    return count;
}

}  // namespace kov
