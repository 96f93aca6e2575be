// KovObjectUtils - what publishing needs to know about a whole project: the custom
// transitions' variants and files, media libraries, sound kinds, fonts and picture rotations;
// new ids for copied slides, the files of an imported transition, and keyframe times of a
// slide whose timing changed.
#include "KovObjectUtils.h"
#include "KovDocKeyPointKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTextKeys.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "KovDuplicateHelper.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "GetProjFiles.h"
#include "ProgramTypes.h"
#include "RotationsLib2.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxKovPathMacros.h"
#include "qxKovUtils.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

namespace kov {

namespace {

// Video kinds a soundtrack item may be, which only the media libraries read.
constexpr const char16_t* kSoundtrackVideoExts[] = {
    u"avi", u"mpg", u"mpeg", u"mpe", u"mp2", u"mov", u"mp4", u"m4v", u"mkv", u"divx", u"xvid",
    u"3gp", u"wmv", u"flv", u"rm", u"ram", u"rmvb", u"mts", u"m2ts", u"m2v", u"m2t", u"f4v",
    u"webm", u"ts"};
// These count only when the caller asks for pictures; NeedsMediaLibraries tests the logo file
// against them. Entries are lower case without a dot, the form in which ExtIsOneOf compares.
constexpr const char16_t* kLibraryPictureExts[] = {u"tif", u"tiff", u"webp", u"avif", u"heic",
                                                   u"heif"};

// The table's size is deduced from the argument, so a table can grow without a count to keep in
// step. "Clip.MP4" becomes ".mp4", then "mp4", which the soundtrack table holds; a name without an
// extension matches nothing.
template <size_t N>
bool ExtIsOneOf(const UnicodeString& file, const char16_t* const (&exts)[N])
{
    UnicodeString ext = LowerCase(ExtractFileExt(file));
    if (ext.empty())
        return false;
    ext.erase(0, 1);
    for (const char16_t* e : exts)
        if (ext == e)
            return true;
    return false;
}

// A block's type is kept as the item's value, so the value is tested here and not the name.
bool IsPublishType(TIniObject* obj, const char16_t* type)
{
    return TIniItem::ValueEquals(obj, type, false);
}

// Calls visit for every object block below list, keyframe blocks skipped with what is below
// them; children before their parent when postOrder.
template <class F>
void WalkPublishObjects(TIniList* list, bool postOrder, F&& visit, int32_t depth = 0)
{
    // The depth limit bounds the recursion: blocks nested deeper than kMaxObjectDepth are left out
    // rather than using up the stack.
    if (!list || depth >= kMaxObjectDepth)
        return;
    // The next object is looked up from o after visit has run, so visit must leave o in its list.
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        if (IsPublishType(o, u"KeyPoint"))
            continue;
        if (!postOrder)
            visit(o);
        WalkPublishObjects(o, postOrder, visit, depth + 1);
        if (postOrder)
            visit(o);
    }
}

// The variant ids an entry names: the values of its keys whose names begin with "slide_", in
// order (read where they lie; nothing is made).
void AddVariantIds(TEffectProp* entry, std::vector<UnicodeString>& ids)
{
    // The keys are read from the entry's target, not from the entry itself; a null entry, target
    // or object adds nothing.
    TEffectProp* target = entry ? entry->Target() : nullptr;
    TIniObject* obj = target ? target->Obj : nullptr;
    if (!obj)
        return;
    for (int32_t i = 0; i < obj->Count(); ++i) {
        TIniItem* item = obj->Items(i);
        // Items that are not keys get an empty name, which the length test below turns away.
        const UnicodeString name = item->IsKey() ? item->GetName() : UnicodeString();
        const UnicodeString prefix = DocKey::kVariantSlidePrefix;
        // Something must follow the prefix: "slide_1" is taken, a bare "slide_" is not. Values go
        // in as they stand, so repeated ids stay in the list.
        if (name.size() > prefix.size() && SameText(name.substr(0, prefix.size()), prefix))
            ids.push_back(TIniItem::GetValue(item));
    }
}

// Clamping comes before the cast because converting a double outside the int32_t range is
// undefined. 2.5 gives 2, 3.5 gives 4 and 1e12 gives 2147483647.
int32_t FixedTime(double ms)
{
    // NaN has to leave first: clamp would hand it through unchanged, and it has no integer value
    // to convert to.
    if (std::isnan(ms))
        return 0;
    // Halves go to the even neighbour (the default rounding mode).
    const double r = std::nearbyint(
        std::clamp(ms, double(std::numeric_limits<int32_t>::min()),
                   double(std::numeric_limits<int32_t>::max())));
    return int32_t(r);
}

// Both time arrays are read the same way: [1] is where the previous effect ends, [0] where the
// next effect begins, and [0] + [2] the slide's end, all counted from the slide's start. Object
// blocks are entered recursively, keyframes are not.
void ScaleLevel(TIniList* container, const int32_t (&oldTimes)[3], const int32_t (&newTimes)[3],
                double factor, int32_t depth)
{
    if (!container || depth >= kMaxObjectDepth)
        return;
    for (TIniObject* o = container->GetFirstObject(); o; o = container->GetNextObject(o)) {
        if (!IsPublishType(o, u"KeyPoint")) {
            // The start and end deltas are simply multiplied by the factor; the marks in the time
            // arrays play no part for them.
            for (int32_t n : {DocKey::kDeltaTimeStart, DocKey::kDeltaTimeEnd}) {
                const double ms = ReadDoc(o, DocKey::ObjectDeltaTime, n);
                TIniItem::SetValue(o->ForceKeyNumbered(DocKey::ObjectDeltaTime.Name, n),
                                   IntToStr(FixedTime(factor * ms)));
            }
            ScaleLevel(o, oldTimes, newTimes, factor, depth + 1);
            continue;
        }
        // A keyframe's stored time counts from its origin. Adding that origin's old place turns it
        // into a time from the slide's start, which is what gets scaled; an origin not listed
        // below adds 0.
        const int32_t origin = ReadKeyFrameOrigin(o);
        double offset = 0;
        if (origin == DocKey::kKeyOriginPrevEffectEnd)
            offset = oldTimes[1];
        else if (origin == DocKey::kKeyOriginNextEffectBegin)
            offset = oldTimes[0];
        else if (origin == DocKey::kKeyOriginSlideEnd)
            offset = double(oldTimes[0]) + oldTimes[2];
        // With oldTimes {5000, 1000, 2000} and factor 2, a keyframe 500 after the previous
        // effect's end lies at 1500 and moves to 3000. One at 0 from that same origin moves to
        // 2000.
        const double s = factor * (ReadKeyFrameTime(o) + offset);
        // The slack only absorbs floating-point error in the product; a keyframe half a unit away
        // from a mark is not pulled onto it.
        constexpr double kAnchorSlack = 0.00001;
        int32_t anchor = DocKey::kKeyOriginSlideBegin;
        // A time that falls on a new mark is stored as that origin with time 0, others count from
        // the slide's start. With newTimes {10000, 2000, 4000}, 2000 becomes the previous effect's
        // end and 3000 stays a plain time. Where marks coincide, the first test wins.
        if (std::abs(s - newTimes[1]) < kAnchorSlack)
            anchor = DocKey::kKeyOriginPrevEffectEnd;
        else if (std::abs(s - newTimes[0]) < kAnchorSlack)
            anchor = DocKey::kKeyOriginNextEffectBegin;
        else if (std::abs(s - newTimes[0] - newTimes[2]) < kAnchorSlack)
            anchor = DocKey::kKeyOriginSlideEnd;
        WriteDoc(o, DocKey::KeyOrigin, anchor);
        WriteDoc(o, DocKey::KeyTime, anchor != DocKey::kKeyOriginSlideBegin ? 0 : FixedTime(s));
    }
}

// Callers use this as a ceiling for slide counts, so their loops stay within what the document
// holds. A missing project or section list counts as 0.
int32_t SectionCount(TIniFile* project)
{
    return project && project->SectionList() ? project->SectionList()->Count() : 0;
}

}  // namespace

// Ids come from two passes: the catalogue's custom entries that are checked or local, then the
// custom transitions that slides refer to. An id can appear in both, so a caller that needs each
// one once must drop repeats, as GetTransitionFiles does.
std::vector<UnicodeString> GetTransitionVariants(TIniFile* project, int32_t slideCount)
{
    std::vector<UnicodeString> ids;
    // Custom entries live under the project's own catalogue root; without one, and without a
    // slide list, there is nothing custom to find (and the catalogue would make them).
    TIniSection* main = TIniFile::FindSection(project, u"Main");
    if (!main || !main->FindObject(u"TheEffect") || !TIniFile::FindSection(project, u"Times"))
        return ids;
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(project, slideCount));
    // Set before the first query, since this function only gathers ids.
    catalogue->ReadOnly = true;
    for (int32_t i = 0; i < catalogue->GetCount(); ++i) {
        TEffectProp* entry = catalogue->GetEffect(i);
        // An unchecked entry that is not local is passed over here, but the slide pass below still
        // finds it if a slide uses it.
        if (entry && SameText(entry->GetKind(), u"custom") &&
            (entry->GetCheckState() != kEffectUnchecked || entry->IsLocal()))
            AddVariantIds(entry, ids);
    }
    // A hostile count names slides that are not there: no more than the sections.
    const int32_t sections = SectionCount(project);
    for (int32_t track = 0; track < catalogue->Data->GetTrackCount(); ++track) {
        const int32_t count = std::min(catalogue->GetSlideCount(track), sections);
        for (int32_t slide = 0; slide < count; ++slide) {
            // A slide without a transition object plays the default one (asking would add it).
            TIniSection* section = catalogue->Data->GetSlideSection(track, slide);
            if (!section || !section->FindObject(u"TheEffect"))
                continue;
            TEffectProp* ref = catalogue->GetSlideEffect(track, slide);
            TEffectProp* target = ref ? ref->Target() : nullptr;
            if (target && SameText(target->GetKind(), u"custom"))
                AddVariantIds(target, ids);
        }
    }
    return ids;
}

// Appends to result and keeps what it already holds. When kinds is given it must be as long as
// result on entry, because each new name adds one kind at the same index. With all false, files
// not found on disk are left out.
void TransitionSlideFiles(TIniList* section, std::vector<UnicodeString>& result, bool all,
                          bool forBuild, std::vector<uint8_t>* kinds)
{
    if (!section)
        return;
    auto scanner = New<TObjectFilesScanner>(nullptr, nullptr, GetKovProgram()->CurrentProjectFile);
    scanner->GifAtlas = forBuild;
    std::vector<UnicodeString> files = scanner->GetFiles(section);
    std::vector<uint8_t> fileKinds = std::move(scanner->FileKinds);
    // The kinds are brought to the length of files, so the index shared below stays valid even
    // when fewer kinds were recorded.
    fileKinds.resize(files.size(), 0);
    // The block's own background picture is drawn when no other background is chosen (a
    // missing choice reads as 0, as the transition reads it).
    if (ReadDoc(section, DocKey::BackgroundStyle) == 2 &&
        ReadDoc(section, DocKey::EffectBackground) == DocKey::kEffectBgOwn) {
        files.push_back(ReadDoc(section, DocKey::BackgroundFile));
        fileKinds.push_back(kMediaPicture);
    }
    // Seeded from result, so a file that an earlier variant brought in is not added a second time.
    std::unordered_set<UnicodeString> held;
    for (const UnicodeString& f : result)
        held.insert(SameFileKey(f));
    for (size_t i = 0; i < files.size(); ++i) {
        const UnicodeString& f = files[i];
        if (f.empty())
            continue;
        // The suffix is split off and the path macros expanded for the existence test alone; the
        // name goes into result as the document has it.
        UnicodeString name, suffix;
        SplitFileSuffix(f, name, suffix);
        if (!all && !FileExists(ExpandPathMacros(name)))
            continue;
        if (held.insert(SameFileKey(f)).second) {
            result.push_back(f);
            if (kinds)
                kinds->push_back(fileKinds[i]);
        }
    }
}

// Ids are compared in lower case, so a variant named by both the catalogue and a slide is scanned
// once. Files missing on disk stay in the list, since all is passed as true.
std::vector<UnicodeString> GetTransitionFiles(TIniFile* project, int32_t slideCount,
                                              bool forBuild, std::vector<uint8_t>* kinds)
{
    std::vector<UnicodeString> result;
    std::unordered_set<UnicodeString> done;
    for (const UnicodeString& id : GetTransitionVariants(project, slideCount))
        if (done.insert(LowerCase(id)).second)
            TransitionSlideFiles(FindEffectSection(project, id), result, true, forBuild, kinds);
    return result;
}

// The answer is given at the first use found. The search for transition variants, which builds a
// catalogue, comes last.
bool NeedsMediaLibraries(const TShowModel* show, bool checkPictures)
{
    if (!show)
        return false;
    TIniFile* project = show->Doc.Get();
    TIniSection* main = TIniFile::FindSection(project, u"Main");
    if (checkPictures && ExtIsOneOf(ReadLogoFile(main), kLibraryPictureExts))
        return true;
    // Slide sections are numbered from 1, while the catalogue counts slides from 0. A number
    // without a section is skipped.
    const int32_t count = std::min(show->Times.Count(), SectionCount(project));
    for (int32_t n = 1; n <= count; ++n)
        if (TIniSection* slide = project->FindSectionNumbered(u"Slide", n);
            slide && UsesClip(slide, u"", checkPictures))
            return true;
    // Items lie two levels down, below a track. A video file here counts whether or not
    // checkPictures is set.
    if (TIniObject* music = FindMusicObject(main))
        for (TIniObject* track = music->GetFirstObject(); track;
             track = music->GetNextObject(track)) {
            if (!IsPublishType(track, u"TMusicTrack"))
                continue;
            for (TIniObject* item = track->GetFirstObject(); item;
                 item = track->GetNextObject(item))
                if (IsPublishType(item, u"TMusicItem") &&
                    ExtIsOneOf(ReadFileName(item),
                               kSoundtrackVideoExts))
                    return true;
        }
    // The custom transitions in use play their own variant sections.
    for (const UnicodeString& id : GetTransitionVariants(project, show->Times.Count()))
        if (UsesClip(FindEffectSection(project, id), u"", checkPictures))
            return true;
    return false;
}

// A missing Music object is created in Main, so this call can add to the document, where
// NeedsMediaLibraries only looks.
TSoundtrackKinds GetSoundtrackKinds(TIniFile* project)
{
    TSoundtrackKinds kinds;
    if (!project)
        return kinds;
    TIniSection* main = project->ForceSection(u"Main");
    TIniObject* music = FindMusicObject(main);
    if (!music)
        music = TIniObject::Create(main, u"Music", u"Music");
    auto scanner = New<TObjectFilesScanner>(nullptr, nullptr, GetKovProgram()->CurrentProjectFile);
    for (const UnicodeString& f : scanner->GetFiles(music)) {
        // The extension keeps its dot here, unlike inside ExtIsOneOf. Flags are only switched on,
        // so one matching file is enough whatever follows it.
        const UnicodeString ext = LowerCase(ExtractFileExt(f));
        kinds.Wma = kinds.Wma || ext == u".wma";
        kinds.Ogg = kinds.Ogg || ext == u".ogg";
        kinds.M4a = kinds.M4a || ext == u".m4a";
        kinds.Flac = kinds.Flac || ext == u".flac";
        kinds.Video = kinds.Video || ExtIsOneOf(f, kSoundtrackVideoExts);
    }
    return kinds;
}

// Names come out in lower case, once each, in the order met: slide by slide, and children before
// their parent. The list is emptied even when there is no project.
void CollectFontNames(std::vector<UnicodeString>& list, TKovProject* project)
{
    list.clear();
    if (!project || !project->Slides)
        return;
    std::unordered_set<UnicodeString> held;
    for (int32_t i = 0; i < project->Slides->GetCount(); ++i)
        WalkPublishObjects(project->Slides->GetItem(i)->GetRootContainer(), true,
                           [&](TIniObject* o) {
                               const UnicodeString font =
                                   LowerCase(TIniItem::GetValue(FindDocKey(o, DocKey::FontName)));
                               if (!font.empty() && held.insert(font).second)
                                   list.push_back(font);
                           });
}

// Only pictures whose orientation code differs from 1 are written, so a picture without an entry
// has code 1. Names are compared without case, and the first spelling met is the one written.
void CollectRotationStates(TIniFile* target, TKovProject* project)
{
    KOV_ASSERT_MSG(target && project, "CollectRotationStates needs its document and project");
    std::set<UnicodeString> seen;
    for (int32_t i = 0; project->Slides && i < project->Slides->GetCount(); ++i)
        WalkPublishObjects(
            project->Slides->GetItem(i)->GetRootContainer(), false, [&](TIniObject* o) {
                if (!IsPublishType(o, u"Image"))
                    return;
                const UnicodeString name = ReadImageName(o);
                // The name is recorded before the picture is examined, so GetImageOrientation runs
                // once per name however many objects show it.
                if (name.empty() || !seen.insert(LowerCase(name)).second)
                    return;
                int32_t angle = 1;
                const uint8_t code = GetImageOrientation(ExpandPathMacros(name), angle);
                // The key holds the name as the document has it, macros unexpanded, in quotes
                // after a semicolon: a.jpg with code 6 gives the key ;"a.jpg" and the value 6.
                if (code != 1)
                    target->WriteString(u"RotationState", u";\"" + name + u"\"",
                                        IntToStr(int32_t(code)));
            });
}

// A copied slide would otherwise share its object ids with its source. The linked audio is emptied
// too, so the copy starts without a link.
void RenewSlideGuids(TSlide* slide)
{
    KOV_ASSERT_MSG(slide, "RenewSlideGuids needs a slide");
    NewObjectGuids(slide->GetRootContainer());
    slide->SetLinkedAudio(u"");
}

// The program's CurrentProjectFile is read at the time of the call, so the same name can resolve
// differently once another project is current.
UnicodeString ResolveMovedProjectFile(const UnicodeString& name, bool force)
{
    return ResolveMovedFile(name, GetKovProgram()->CurrentProjectFile, force);
}

void RelocateTransitionFiles(const UnicodeString& folder, TIniFile* document)
{
    if (!document || !document->SectionList())
        return;
    // This is state outside the function. It holds the folder only while the walk runs and is
    // cleared on both ways out, the exception path included, so the folder does not outlast the
    // call.
    ObjectFilesLastFolder = folder;
    try {
        auto scanner =
            New<TObjectFilesScanner>(nullptr, nullptr, GetKovProgram()->CurrentProjectFile);
        TSectionList* sections = document->SectionList();
        for (int32_t i = 0; i < sections->Count(); ++i) {
            TIniSection* section = sections->GetSection(i);
            // The background picture can be named under two keys; whichever exist are rewritten,
            // as changing one alone would leave the section with two different names.
            for (const UnicodeString& key :
                 {UnicodeString(DocKey::BackgroundFile.Name),
                  UnicodeString(DocKey::BackgroundFile.ShowCopy)})
                if (TIniItem* item = TIniList::FindKey(section, key))
                    TIniItem::SetValue(item,
                                       ResolveMovedProjectFile(TIniItem::GetValue(item), false));
            for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o))
                if (IsPublishType(o, u"Root")) {
                    // The search ends at the section's first Root block; its files are relocated
                    // by the scanner.
                    scanner->RelocateFiles(o, false);
                    break;
                }
        }
    } catch (...) {
        ObjectFilesLastFolder.clear();
        throw;
    }
    ObjectFilesLastFolder.clear();
}

// An infinite or NaN factor is replaced by 1: lengths are then kept, but keyframes are still
// measured against the new marks and may change their origin.
void ScaleSlideTimes(TIniList* container, const int32_t (&oldTimes)[3],
                     const int32_t (&newTimes)[3], double factor)
{
    ScaleLevel(container, oldTimes, newTimes, std::isfinite(factor) ? factor : 1.0, 0);
}

}  // namespace kov
