// qxResourceCollect - keeping media references and a project's resources folder consistent.
#include "qxResourceCollect.h"
#include "KovDocClipKeys.h"
#include "KovDocMediaKeys.h"
#include "qxKovResourceManager.h"
#include "qxKovUtils.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxCaseFolding.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qxVirtFileResSys.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "winFileAPI.h"
#include <exception>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace kov {

namespace {

namespace fs = std::filesystem;

// Names a generator makes ("TextWithSize:...", "EffectResource:...") rather than files: a
// ":" after more than one character (a drive letter is one).
bool IsGeneratedName(const UnicodeString& ref)
{
    // A colon at index 1 is a drive letter, so "C:\a.jpg" passes as a file; in "TextWithSize:..."
    // the colon sits at index 12 and marks a generated name.
    const size_t colon = ref.find(u':');
    return colon != UnicodeString::npos && colon > 1;
}

bool IsPlaceholderObject(TIniObject* o, bool hasImageIndex)
{
    // Either sign is enough: an index on the object itself, or the flag the scanner passes along
    // with the reference.
    if (ReadImageIndex(o) >= 0)
        return true;
    return hasImageIndex;
}

// Walks the references a collection may touch: no placeholders, no "Reference Image", and
// (unless normalizing) no files kept where they are.
void WalkCollectable(TIniList* node, TIniList* tracks, bool normalizing,
                     const TResourceRefEvent& event)
{
    if (!node)
        return;
    auto scanner = New<TKovFileScanner>();
    scanner->OnFile = [&](TKovFileScanner*, TIniObject* obj, UnicodeString& name, bool& changed,
                          bool, bool hasImageIndex) {
        // Returning before event leaves both the name and changed as the scanner handed them over,
        // so nothing is written back for these.
        if (name.empty() || IsGeneratedName(name) || IsPlaceholderObject(obj, hasImageIndex) ||
            SameText(obj->GetName(), u"Reference Image"))
            return;
        // Normalizing still visits these files, because it only repairs the path text and copies
        // nothing.
        if (!normalizing && ReadDoc(obj, DocKey::NotStoreImageFile))
            return;
        event(obj, name, changed);
    };
    scanner->ScanObjects(node, tracks, false);
}

UnicodeString WithSeparator(const UnicodeString& folder)
{
    // An empty folder stays empty, so joining a file name to it gives the bare name and not a path
    // from the drive's root. Either kind of slash counts as a separator.
    if (folder.empty() || folder.back() == u'\\' || folder.back() == u'/')
        return folder;
    return folder + u"\\";
}

bool KeptByExtension(const UnicodeString& path)
{
    UnicodeString name = path;
    // A link is judged by the name under it: "a.ini.kovlnk" becomes "a.ini" and is kept.
    if (SameText(ExtractFileExt(name), u".kovlnk"))
        name = ChangeFileExt(name, u"");
    const UnicodeString ext = ExtractFileExt(name);
    for (const char16_t* kept : {u".ini", u".kov", u".xml", u".kovtheme"})
        if (SameText(ext, kept))
            return true;
    return false;
}

// The native form of a resolved path, for comparing.
UnicodeString NativeKey(const UnicodeString& path) { return NormalizeSlashes(path); }

// Removes emptied folders below folder (depth first), then folder itself when empty.
void PruneFolder(const fs::path& folder, THashFileList* used, TVirtFileSystem* vfs)
{
    // The folder is listed completely before anything is deleted, so no removal happens under a
    // running iterator. The error_code forms do not throw; a folder that cannot be read just gives
    // a shorter or empty list.
    std::error_code ec;
    std::vector<fs::path> files, folders;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A symbolic link to a directory goes with the files, so the recursion does not follow it
        // out of the resources folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(it->path());
        else
            files.push_back(it->path());
    }
    // Subfolders come first: one that ends up empty is already gone when this folder tries to
    // remove itself at the end.
    for (const fs::path& sub : folders)
        PruneFolder(sub, used, vfs);
    for (const fs::path& file : files) {
        const UnicodeString path = file.u16string();
        UnicodeString target = path;
        // "a.jpg.kovlnk" stands for "a.jpg", so it stays as long as "a.jpg" is in the used list.
        if (SameText(ExtractFileExt(path), u".kovlnk"))
            target = ChangeFileExt(path, u"");
        // The used list holds NativeKey forms; without the same conversion here a differing slash
        // would make a used file look unused.
        if (KeptByExtension(path) || used->Exists(NativeKey(target)))
            continue;
        // Through the file system, so a file that others link to hands its content on.
        try {
            // The file system is given a name relative to its root: "C:\p.resources\img\a.jpg"
            // under "C:\p.resources" becomes "img/a.jpg". A result that starts with ".." lies
            // outside the root and is not passed on.
            const UnicodeString rel = fs::relative(fs::path(target), fs::path(vfs->RootPath), ec)
                                          .generic_u16string();
            if (!ec && !rel.empty() && rel.compare(0, 2, u"..") != 0)
                DeleteResourceIn(rel, vfs);
        } catch (const std::exception&) {
            // A file that will not go stays; the next opening tries again.
        }
        // This removes the entry that was listed, which for a link is the ".kovlnk" file and not
        // its target. If the call above has already deleted it, remove reports no error.
        fs::remove(file, ec);
    }
    fs::remove(folder, ec);  // only when empty
}

}  // namespace

// ---- TResourceHelper ----

void TResourceHelper::Dispose()
{
    Vfs.Reset();
    if (Used)
        Used->Clear(false);
    Used.Reset();
    TRefObject::Dispose();
}

void TResourceHelper::SetBase(const UnicodeString& base)
{
    const UnicodeString value = WithSeparator(base);
    // Setting the same folder again keeps the current file system and does no new lookup.
    if (SameFileName(value, Base))
        return;
    Base = value;
    Vfs = value.empty() ? TRef<TVirtFileSystem>() : FindResourceRoot(value);
}

void TResourceHelper::SetVfs(TVirtFileSystem* vfs)
{
    Vfs = TRef<TVirtFileSystem>::Share(vfs);
    // Base follows the file system's own root, and a null vfs empties it, so the two fields change
    // together.
    Base = vfs ? vfs->RootPath : UnicodeString();
}

THashFileList* TResourceHelper::GetUsed()
{
    // The helper owns the list and the caller only borrows the pointer, which must not be used
    // after Dispose. The list lives as long as the helper, so it spans several collections made
    // with it.
    if (!Used)
        Used = New<THashFileList>(251);
    return Used.Get();
}

// ---- walks ----

void ScanFileRefs(TIniList* node, TIniList* tracks, const TResourceRefEvent& event)
{
    // An empty std::function would throw when called, so it is turned away before the scan.
    if (!node || !event)
        return;
    auto scanner = New<TKovFileScanner>();
    // No filter applies here: empty, generated and placeholder names reach event too, and the
    // caller must sort them out.
    scanner->OnFile = [&](TKovFileScanner*, TIniObject* obj, UnicodeString& name, bool& changed,
                          bool, bool) { event(obj, name, changed); };
    scanner->ScanObjects(node, tracks, false);
}

bool NormalizeResourceRefs(TIniList* node, TIniList* tracks, const UnicodeString& folder)
{
    if (!node)
        return false;
    TRef<TVirtFileSystem> vfs;
    if (folder.empty()) {
        vfs = CurrentResourceChain();
    } else {
        // A folder without a registered root gets a file system of its own for the length of this
        // call.
        vfs = FindResourceRoot(folder);
        if (!vfs)
            vfs = New<TVirtFileSystem>(folder);
    }
    WalkCollectable(node, tracks, true, [&](TIniObject*, UnicodeString& ref, bool& changed) {
        // Plain means no leading slash and no colon: "img\a.jpg" is plain, "C:\a.jpg" and
        // "\\server\a.jpg" are not.
        const bool plain = !ref.empty() && ref[0] != u'\\' && ref[0] != u'/' &&
                           ref.find(u':') == UnicodeString::npos;
        if (plain && vfs) {
            const UnicodeString resolved = ResolveResourcePathIn(ref, vfs.Get());
            // A plain name is replaced only when the resolved file is really there; otherwise its
            // text stays as it was.
            if (!resolved.empty() && FileExists(ExpandPathMacros(resolved))) {
                ref = resolved;
                changed = true;
            }
            return;
        }
        // A full path that still leads to a file is left alone. Only a missing one is resolved,
        // and here the result is taken without checking that it exists.
        if (vfs && !FileExists(ExpandPathMacros(ref))) {
            const UnicodeString resolved = ResolveResourcePathIn(ref, vfs.Get());
            if (!resolved.empty() && resolved != ref) {
                ref = resolved;
                changed = true;
            }
        }
    });
    return true;
}

void RebaseStyleRefs(TIniList* node, TIniList* tracks, const UnicodeString& base)
{
    const UnicodeString folder = WithSeparator(base);
    // The old folder is dropped whatever it was: with base "%store%\Styles\A", "D:\s\bg.jpg"
    // becomes "%store%\Styles\A\bg.jpg". CopyStyleMedia has to run first, since it opens the files
    // by their old text.
    WalkCollectable(node, tracks, false, [&](TIniObject*, UnicodeString& ref, bool& changed) {
        const UnicodeString name = LastPathComponent(ref);
        if (name.empty())
            return;
        ref = folder + name;
        changed = true;
    });
}

void UnbaseStoreRefs(TIniList* node, TIniList* tracks, const UnicodeString& base)
{
    const UnicodeString folder = WithSeparator(base);
    // An empty folder would match the start of every reference and put "%store%\" before all of
    // them.
    if (folder.empty())
        return;
    WalkCollectable(node, tracks, false, [&](TIniObject*, UnicodeString& ref, bool& changed) {
        // The closing separator in folder keeps "C:\p\media2\a.jpg" from matching "C:\p\media".
        // For "C:\p\media\a.jpg" the folder takes 11 characters and the result is "%store%\a.jpg".
        if (ref.size() <= folder.size() || !SameFileName(ref.substr(0, folder.size()), folder))
            return;
        ref = u"%store%\\" + ref.substr(folder.size());
        changed = true;
    });
}

void CopyStyleMedia(TIniList* node, TIniList* tracks, TVirtFileSystem* target,
                    const UnicodeString& styleDir, TResourceHelper* helper)
{
    if (!node || !target)
        return;
    TRef<TResourceHelper> own;
    if (!helper) {
        own = New<TResourceHelper>();
        helper = own.Get();
    }
    // A helper passed in has its file system, Base and StyleDir overwritten, but its used list is
    // kept, so one helper shared by several nodes handles each reference once overall.
    helper->SetVfs(target);
    helper->StyleDir = styleDir;
    THashFileList* used = helper->GetUsed();
    WalkCollectable(node, tracks, false, [&](TIniObject*, UnicodeString& ref, bool&) {
        bool added = false;
        // The reference is noted before the copy is tried, so one that fails is not tried again
        // with the same helper.
        used->GetOrAddEx(ref, added);
        if (!added)
            return;
        const UnicodeString name = LastPathComponent(ref);
        if (name.empty())
            return;
        // With styleDir "Styles\A" and "D:\s\bg.jpg" the key is "%store%\Styles\A\bg.jpg"; an
        // empty styleDir puts the file directly below "%store%".
        const UnicodeString key = u"%store%\\" + WithSeparator(styleDir) + name;
        const UnicodeString targetPath = ResolveResourcePathIn(key, target);
        if (targetPath.empty())
            return;
        const UnicodeString expanded = ExpandPathMacros(ref);
        // The reference may reach the target through the resource roots or through its expanded
        // macros. Either match means source and target are one file, and there is nothing to copy.
        if (SameFileName(NativeKey(ResolveResourcePath(ref)), NativeKey(targetPath)) ||
            SameFileName(NativeKey(expanded), NativeKey(targetPath)))
            return;
        try {
            TRef<TStream> source;
            // A file on disk wins over a resource stream. The stream counts only when it has
            // content, so an empty one creates no target.
            if (FileExists(expanded))
                source = New<TFileStream>(expanded, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
            else if (TRef<TVirtualStream> stream = OpenResourceStream(ref); stream &&
                                                                            stream->GetSize() > 0)
                source = stream;
            if (!source)
                return;
            TRef<TVirtualStream> out = OpenResourceStreamIn(key, target);
            if (out)
                out->LoadFromStream(*source);
        } catch (const std::exception&) {
            // A file that cannot be read or written is not copied; its reference stays.
        }
    });
}

void PruneUnusedResources(TIniFile* project, const UnicodeString& folder)
{
    if (!project || folder.empty() || !DirectoryExists(folder))
        return;
    auto vfs = New<TVirtFileSystem>(folder);
    auto used = New<THashFileList>(251);
    TIniList* tracks = TIniFile::FindSection(project, u"Tracks");
    // Every section counts: slides and transitions, and also "Main" (watermark, icon) and the
    // soundtrack, whose files the show plays as well.
    auto note = [&](TIniObject*, UnicodeString& ref, bool&) {
        if (ref.empty() || IsGeneratedName(ref))
            return;
        // Both readings of a reference are noted, resolved in this folder and merely expanded; a
        // match with either one keeps the file.
        const UnicodeString resolved = ResolveResourcePathIn(ref, vfs.Get());
        if (!resolved.empty())
            used->GetOrAdd(NativeKey(resolved));
        used->GetOrAdd(NativeKey(ExpandPathMacros(ref)));
    };
    TSectionList* sections = project->SectionList();
    // Every section must be scanned before PruneFolder runs, or files that only a later section
    // uses would be deleted.
    for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i)
        ScanFileRefs(sections->GetSection(i), tracks, note);
    PruneFolder(fs::path(folder), used.Get(), vfs.Get());
    used->Clear(false);
}

bool CarryResourceFolder(const UnicodeString& oldProject, const UnicodeString& newProject)
{
    if (oldProject.empty() || newProject.empty() || SameFileName(oldProject, newProject))
        return true;
    const UnicodeString from = ResourcesFolderOf(oldProject);
    const UnicodeString to = ResourcesFolderOf(newProject);
    // An existing target folder is left as it is, with nothing merged into it. The copy must come
    // before the removal below, which deletes its source.
    if (!DirectoryExists(to) && DirectoryExists(from))
        CopyFolderTree(from, to, false, true, true);
    if (!FileExists(oldProject) && DirectoryExists(from)) {
        std::error_code ec;
        fs::remove_all(fs::path(from), ec);
    }
    return true;
}

void FindFilesByExt(const UnicodeString& folder, std::vector<UnicodeString>& list,
                    const UnicodeString& ext)
{
    std::error_code ec;
    // An error while walking ends the search, and the paths found so far stay in the list.
    for (fs::recursive_directory_iterator it(fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const UnicodeString path = it->path().u16string();
        // The extension is compared with its dot, so ext has to be given as ".kov" and not "kov".
        if (SameText(ExtractFileExt(path), ext))
            list.push_back(path);
    }
}

int32_t PruneProjectTransitions(TKOVEffectManager* catalogue, bool prune)
{
    if (!catalogue)
        return 0;
    // 1: keep (checked, or used by a slide); 2: unchecked and unused.
    std::map<UnicodeString, int32_t> state;
    const int32_t stored = catalogue->StoredCount();
    for (int32_t i = 0; i < stored; ++i)
        if (TEffectProp* e = catalogue->GetEffect(i))
            state[LowerCase(e->GetName())] = e->IsChecked() ? 1 : 2;
    // This runs after the loop over the stored entries so that use by a slide turns a 2 into a 1.
    for (int32_t track = 0; track < catalogue->Data->GetTrackCount(); ++track)
        for (int32_t s = 0; s < catalogue->GetSlideCount(track); ++s)
            if (TEffectProp* e = catalogue->GetSlideEffect(track, s))
                state[LowerCase(e->GetName())] = 1;
    if (prune) {
        for (const UnicodeString& file : {GetEffectStoreFileName(), GetUserEffectsFileName()}) {
            auto doc = New<TIniFile>();
            if (file.empty() || !doc->LoadFromFile(file))
                continue;
            // The manager reads from doc, which is declared first and so outlives it.
            auto store = New<TKOVEffectManager>(new TIniEffectManagerData(doc.Get()));
            store->VirtualEntries = false;
            for (int32_t i = 0; i < store->StoredCount(); ++i)
                if (TEffectProp* e = store->GetEffect(i)) {
                    // Leaving state is what marks an entry for dropping: an unchecked, unused
                    // "Fade" that this store also holds is erased, while one found in neither
                    // store keeps its 2 and stays.
                    auto it = state.find(LowerCase(e->GetName()));
                    if (it != state.end() && it->second == 2)
                        state.erase(it);
                }
        }
    }
    int32_t dropped = 0;
    // Going backwards keeps the remaining indices valid when an entry is deleted.
    for (int32_t i = stored - 1; i >= 0; --i) {
        TEffectProp* e = catalogue->GetEffect(i);
        if (e && !state.count(LowerCase(e->GetName())) && catalogue->DeleteEffect(e))
            ++dropped;
    }
    // The folders of entries that are gone go too.
    const UnicodeString base = catalogue->GetBasePath();
    // With an empty base the path would be a relative "Transitions", looked up in the current
    // directory.
    if (!base.empty()) {
        std::set<UnicodeString> names;
        // The names are read afresh because the deletions above changed the count and the indices.
        for (int32_t i = 0; i < catalogue->StoredCount(); ++i)
            if (TEffectProp* e = catalogue->GetEffect(i))
                names.insert(LowerCase(e->GetName()));
        std::error_code ec;
        const fs::path transitions = fs::path(NormalizeSlashes(base)) / "Transitions";
        std::vector<fs::path> gone;
        // Only directories are candidates, so loose files in "Transitions" stay. They are
        // collected first and removed once the iteration is over.
        for (fs::directory_iterator it(transitions, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !names.count(LowerCase(it->path().filename().u16string())))
                gone.push_back(it->path());
        for (const fs::path& folder : gone)
            fs::remove_all(folder, ec);
    }
    return dropped;
}

UnicodeString ResourcesFolderOf(const UnicodeString& projectFile)
{
    // An empty name stays empty instead of turning into a bare ".resources"; "C:\p\show.kov" gives
    // "C:\p\show.resources".
    return projectFile.empty() ? UnicodeString() : ChangeFileExt(projectFile, u".resources");
}

}  // namespace kov
