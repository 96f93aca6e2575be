// GetProjFiles - every file a project needs, and the renaming of its file references.
#include "GetProjFiles.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "KovObjectUtils.h"
#include "KovObjectUtilsLite.h"
#include "KovProjectThemes.h"
#include "ProgramTypes.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qxKovUtils.h"
#include "SysLog.h"
#include "qxCaseFolding.h"
#include "qxLog.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include <algorithm>
#include <unordered_map>

namespace kov {

namespace {

// The navigation bar's file names its pictures in keys holding "flnm_"; the value's part after
// its first "=" is the picture. Only this many are taken from a hostile file.
constexpr int32_t kMaxNavBarPictures = 4096;

// Every name added is prefixed with folder, so folder must already end with its separator. A bar
// file that cannot be loaded adds no pictures, and the collection goes on.
void AddNavBarPictures(const UnicodeString& folder, TGetProjFiles& files)
{
    auto nav = New<TIniFile>();
    try {
        if (!nav->LoadFromFile(folder + u"NavBar.ini"))
            return;
    } catch (const std::exception&) {
        return;
    }
    // The count is declared outside both loops, so kMaxNavBarPictures limits the whole file and
    // not one section. Once it is reached, the inner loop no longer starts for the remaining
    // sections.
    int32_t taken = 0;
    TSectionList* sections = nav->SectionList();
    for (int32_t s = 0; sections && s < sections->Count(); ++s) {
        TIniSection* section = sections->GetSection(s);
        for (int32_t i = 0; i < section->Count() && taken < kMaxNavBarPictures; ++i) {
            TIniItem* item = section->Items(i);
            if (!item->IsKey() || item->GetName().find(u"flnm_") == UnicodeString::npos)
                continue;
            UnicodeString v = TIniItem::GetValue(item);
            // Only the text up to the first "=" is cut: "a=b=c.png" gives "b=c.png", and a value
            // without "=" is taken whole.
            if (const size_t eq = v.find(u'='); eq != UnicodeString::npos)
                v.erase(0, eq + 1);
            if (!v.empty()) {
                files.AddFile(folder + v);
                ++taken;
            }
        }
    }
}

// The slide's object tree: its first block of type "Root". A question makes none.
TIniList* FindRootContainer(TIniSection* section)
{
    for (TIniObject* o = section->GetFirstObject(); o; o = section->GetNextObject(o))
        if (TIniItem::ValueEquals(o, u"Root", false))
            return o;
    return nullptr;
}

}  // namespace

// The suffix keeps its leading bar, so name + suffix always rebuilds the entry: "clip.mp4|a|b"
// splits into "clip.mp4" and "|a|b".
void SplitFileSuffix(const UnicodeString& entry, UnicodeString& name, UnicodeString& suffix)
{
    const size_t p = entry.find(u'|');
    if (p == UnicodeString::npos) {
        name = entry;
        suffix.clear();
    } else {
        name = entry.substr(0, p);
        suffix = entry.substr(p);
    }
}

TGetProjFiles::TGetProjFiles() = default;
TGetProjFiles::~TGetProjFiles() = default;

// Built on first use and kept for as long as the section pointer stays the same. The result is nil
// when no mapping section is set, so callers test FFilesSection or accept nil.
TFilesMapping* TGetProjFiles::Mapping()
{
    if (!FFilesSection)
        return nullptr;
    if (!FMapping || FMapping->Section() != FFilesSection)
        FMapping = std::make_unique<TFilesMapping>(FFilesSection);
    return FMapping.get();
}

void TGetProjFiles::SetFilesForBuild(bool value)
{
    if (value == ForBuild)
        return;
    ForBuild = value;
    if (value)
        GetLog()->WriteLine(u"TGetProjFiles.SetFilesForBuild(True)");
}

// AllFiles and FAllKinds are parallel lists and grow together here. Empty names are dropped, which
// lets callers pass an unset key's value without testing it. Duplicates are kept; Collect merges
// them at the end.
void TGetProjFiles::AddFile(const UnicodeString& name, uint8_t kind)
{
    if (name.empty())
        return;
    AllFiles.push_back(name);
    FAllKinds.push_back(kind);
}

void TGetProjFiles::AddScanned(TIniList* container, TIniSection* tracks, bool gifAtlas,
                               bool useLoadFromDisk)
{
    std::vector<uint8_t> kinds;
    const std::vector<UnicodeString> files =
        ScanContainer(container, tracks, gifAtlas, useLoadFromDisk, kinds);
    // A file for which the scanner gave no kind gets 0, so a shorter kinds list is never read past
    // its end.
    for (size_t i = 0; i < files.size(); ++i)
        AddFile(files[i], i < kinds.size() ? kinds[i] : uint8_t(0));
}

std::vector<UnicodeString> TGetProjFiles::ScanContainer(TIniList* container, TIniSection* tracks,
                                                        bool gifAtlas, bool useLoadFromDisk,
                                                        std::vector<uint8_t>& kinds)
{
    auto scanner = New<TObjectFilesScanner>(tracks, FFilesSection,
                                            GetKovProgram()->CurrentProjectFile);
    scanner->GifAtlas = gifAtlas;
    scanner->UseLoadFromDisk = useLoadFromDisk;
    scanner->Mapping = Mapping();
    std::vector<UnicodeString> files = scanner->GetFiles(container);
    // Taken only after GetFiles has run, since the kinds belong to that scan; the scanner is not
    // used again, so the list can be moved out.
    kinds = std::move(scanner->FileKinds);
    return files;
}

// Rewrites the key inside the project document itself, so a caller that reads the key afterwards
// gets the mapped name. A missing key, or a value the mapping does not hold, leaves the document
// as it is.
void TGetProjFiles::MapFileKey(TIniList* list, const UnicodeString& key)
{
    if (!FFilesSection || !list)
        return;
    TIniItem* item = TIniList::FindKey(list, key);
    if (!item)
        return;
    if (TIniItem* mapped = Mapping()->Find(TIniItem::GetValue(item)))
        TIniItem::SetValue(item, TIniItem::GetValue(mapped));
}

// Slide and dialog sections both come through here. A number without a section arrives as nil and
// is skipped, so gaps in the numbering do no harm.
void TGetProjFiles::ScanSlideFiles(TIniSection* section, TIniSection* main, TIniSection* tracks)
{
    if (!section || !main)
        return;
    if (ReadDoc(section, DocKey::BackgroundStyle) == 2) {
        UnicodeString name = ReadDoc(section, DocKey::BackgroundFile);
        // A slide that repeats the project's background adds nothing of its own.
        const TSlideBackground show = ReadSlideBackground(main, nullptr);
        // Clearing the name is enough to leave the file out, because AddFile ignores empty names.
        // Both the style and the file name must match the project's.
        if (show.Style == 2 && show.FileName == name)
            name.clear();
        MapFileKey(section, DocKey::BackgroundFile.Name);
        AddFile(name, kMediaPicture);
    }
    AddScanned(FindRootContainer(section), tracks, ForBuild, ForBuild);
    // The slide's own sounds (the block the show plays with the slide, beside its objects).
    if (TIniObject* music = FindMusicObject(section))
        AddScanned(music, nullptr, false, ForBuild);
}

void TGetProjFiles::CollectFiles(bool all, TIniFile* project, TIniFile* mapping)
{
    TIniSection* times = project ? TIniFile::FindSection(project, u"Times") : nullptr;
    // A project without the slide count key is taken to have one slide.
    Collect(all, project, FindDocKey(times, DocKey::SlidesCount) ? ReadSlideCount(times) : 1,
            mapping);
}

void TGetProjFiles::CollectFiles(bool all, const TShowModel* show, TIniFile* mapping)
{
    // A nil show still goes through Collect, which empties the results of the previous run before
    // it returns.
    Collect(all, show ? show->Doc.Get() : nullptr, show ? show->Times.Count() : 0, mapping);
}

void TGetProjFiles::Collect(bool all, TIniFile* project, int32_t slideCount, TIniFile* mapping)
{
    // Borrowed from mapping for this call only; it is set back to nil on return so that no pointer
    // into the caller's document is kept.
    FFilesSection = mapping ? TIniFile::FindSection(mapping, u"Files") : nullptr;
    AllFiles.clear();
    FAllKinds.clear();
    UniqueFiles.clear();
    UniqueKinds.clear();
    MissingFiles.clear();
    // Mapping() recognises its section by address alone, and a new document could reuse an old
    // address, so the cached object is dropped before each run.
    FMapping.reset();
    if (!project) {
        FFilesSection = nullptr;
        return;
    }
    TIniSection* main = TIniFile::FindSection(project, u"Main");
    TIniSection* tracks = TIniFile::FindSection(project, u"Tracks");
    const int32_t sections = project->SectionList() ? project->SectionList()->Count() : 0;
    // Each slide and dialog is a section of its own: a count beyond the sections finds none.
    const int32_t count = std::min(slideCount, sections);
    const int32_t dialogs = std::min(
ReadDoc(main, DocKey::DialogCount), sections);
    // With a stored count of 1000000 and 12 sections in the project, only 12 numbers are looked
    // up.
    for (int32_t n = 1; n <= count; ++n)
        ScanSlideFiles(TIniFile::FindSection(project, u"Slide" + IntToStr(n)), main, tracks);
    for (int32_t n = 1; n <= dialogs; ++n)
        ScanSlideFiles(TIniFile::FindSection(project, u"dialog_" + IntToStr(n) + u"_"), main,
                       tracks);
    if (all) {
        std::vector<uint8_t> kinds;
        const std::vector<UnicodeString> files =
            GetTransitionFiles(project, count, ForBuild, &kinds);
        for (size_t i = 0; i < files.size(); ++i)
            AddFile(files[i], i < kinds.size() ? kinds[i] : uint8_t(0));
    }
    if (main) {
        for (TIniObject* o = main->GetFirstObject(); o; o = main->GetNextObject(o)) {
            // Only the first block with this value is scanned; the break leaves later ones out.
            if (!SameText(TIniItem::GetValue(o), u"Music"))
                continue;
            AddScanned(o, nullptr, false, false);
            break;
        }
        // The show's own background picture, for the slides that take the show's background.
        if (ReadDoc(main, ShowCopyKey(DocKey::BackgroundStyle)) == 2) {
            // The key is mapped before it is read, so the list receives the replacement name. The
            // icon and the logo below depend on the same order.
            MapFileKey(main, DocKey::BackgroundFile.ShowCopy);
            AddFile(ReadDoc(main, ShowCopyKey(DocKey::BackgroundFile)), kMediaPicture);
        }
        if (ReadDoc(main, DocKey::UseIcon)) {
            MapFileKey(main, DocKey::IconFile.Name);
            AddFile(ReadDoc(main, DocKey::IconFile), kMediaIcon);
        }
        if (ReadDoc(main, DocKey::Logo)) {
            MapFileKey(main, DocKey::LogoFile.Name);
            AddFile(ReadDoc(main, DocKey::LogoFile), kMediaPicture);
        }
        if (ReadDoc(main, DocKey::ControlPanel)) {
            const UnicodeString folder =
                IncludeTrailingBackslash(GetKovProgram()->NavBarFolder) +
                ReadDoc(main, DocKey::NavSchema) + u".kovtpl/";
            // The bar's own file is listed even when all is false; its pictures are added only for
            // a full collection.
            AddFile(folder + u"NavBar.ini");
            if (all)
                AddNavBarPictures(folder, *this);
        }
    }
    if (all)
        CollectThemeFiles(AllFiles, project, count);
    // CollectThemeFiles appends to AllFiles alone. Padding the kinds with 0 makes the two lists
    // equally long again, which the merge below needs when it indexes both.
    FAllKinds.resize(AllFiles.size(), 0);
    std::unordered_map<UnicodeString, size_t> unique;
    for (size_t i = 0; i < AllFiles.size(); ++i) {
        // The map holds each name's index in UniqueFiles, so files keep the order of their first
        // appearance. A repeat only adds its kind bits: kinds 1 and 2 for the same name end as 3.
        // Names are compared whole, suffix included, so "a.mp4" and "a.mp4|x" stay separate
        // entries.
        const auto [at, fresh] = unique.try_emplace(AllFiles[i], UniqueFiles.size());
        if (fresh) {
            UniqueFiles.push_back(AllFiles[i]);
            UniqueKinds.push_back(FAllKinds[i]);
        } else {
            UniqueKinds[at->second] |= FAllKinds[i];
        }
    }
    for (const UnicodeString& f : UniqueFiles) {
        UnicodeString name, suffix;
        // The suffix is not part of the path on disk, so it is removed before the check.
        // MissingFiles receives the name as the project wrote it, without suffix and with its
        // macros unexpanded.
        SplitFileSuffix(f, name, suffix);
        UnicodeString path = ExpandPathMacros(name);
        // A name kept relative to the project lies below the project's folder.
        if (!path.empty() && path[0] != u'/')
            path = ResolveMovedProjectFile(path, false);
        if (!FileExists(path))
            MissingFiles.push_back(name);
    }
    FFilesSection = nullptr;
    FMapping.reset();
}

}  // namespace kov
