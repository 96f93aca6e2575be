// qxKovUserEffects - the user's catalogue of transitions and its per-entry source files.
#include "qxKovUserEffects.h"
#include "KovDocTransitionKeys.h"
#include "KovShowDocument.h"
#include "TransitionsSeam.h"
#include "qxKovEffectData.h"
#include "qxKovEffectsPriv.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qxUTF8.h"
#include <fmt/format.h>
#include <algorithm>
#include <filesystem>
#include <vector>

namespace kov {

// Keeps the variant sections of a user transition in a source file of the entry's own and reaches
// them on demand. A request by slide index is turned into a variant id, the id into a section
// name, and the first such request loads or makes the source that Save later writes. An entry that
// is a reference has no source here and passes these calls on to its stored target. The file path
// and the loaded source are cached on the entry, and a change of name drops both. The clean-up
// derives the folders to keep from the same path function, so the two must stay in step.
bool FillNewEffectSourceMain(TIniSection* main, int32_t timeMs)
{
    const TTransitionsSeam& seam = TransitionsSeam().Get();
    if (!seam.NewEffectSourceMain)
        return false;
    seam.NewEffectSourceMain(main, timeMs);
    return true;
}

TKOVEffectManager* CreateUserEffectManager(TEffectManagerData* data)
{
    TKOVEffectManager* m = new TKOVUserEffectManager(data, UnicodeString());
    AfterConstruction(m);
    return m;
}

TKOVEffectManager* CreateUserEffectManagerAt(TEffectManagerData* data, const UnicodeString& folder)
{
    TKOVEffectManager* m = new TKOVUserEffectManager(data, folder);
    AfterConstruction(m);
    return m;
}

namespace {

// An entry name as one component of a path: a name from a downloaded catalogue must not lead
// out of the base folder.
UnicodeString SafeFileComponent(UnicodeString name)
{
    ReplaceInvalidFileNameChars(name, u'_');
    // Tested after the replacement, so the final text is what counts: an empty name becomes "_"
    // and ".." becomes "_..", an ordinary folder name.
    if (name.empty() || name == u"." || name == u"..")
        name = u"_" + name;
    return name;
}

}  // namespace

TKOVUserEffectManager::TKOVUserEffectManager(TEffectManagerData* data,
                                             const UnicodeString& folder)
    : TKOVEffectManager(data)
{
    if (!folder.empty())
        SetBasePath(IncludeTrailingBackslash(folder));
    else
        SetBasePath(ExtractFilePath(GetUserEffectsFileName(), true));
}

TEffectProp* TKOVUserEffectManager::CreateEffectProp(TIniObject* obj)
{
    TEffectProp* p = new TUserEffectProp(obj, this);
    AfterConstruction(p);
    return p;
}

void TUserEffectProp::Dispose()
{
    // Source is freed without being written, so changes must go through Save before this.
    FreeAndNil(Source);
    TEffectProp::Dispose();
}

UnicodeString TUserEffectProp::GetSourceFileName()
{
    // The path is built once and kept until SetNameAndKind clears it. For the name "fade" it is
    // the base folder followed by "fade/fade.effsrc".
    if (SourceFileName.empty()) {
        const UnicodeString name = SafeFileComponent(GetName());
        UnicodeString base = Owner->GetBasePath();
        if (!base.empty())
            base = IncludeTrailingBackslash(base);
        SourceFileName = base + name + u"/" + name + u".effsrc";
    }
    return SourceFileName;
}

int32_t CleanUserTransitionResources(TKOVEffectManager& catalogue)
{
    const UnicodeString base = catalogue.GetBasePath();
    if (base.empty() || !DirectoryExists(base))
        return 0;
    // Folder names are cut back out of the full source path ("<base>fade/fade.effsrc" gives
    // "fade"), so they carry the same character replacements as the folders on disk.
    std::vector<UnicodeString> kept;
    for (int32_t i = 0; i < catalogue.StoredCount(); ++i)
        if (auto* entry = dynamic_cast<TUserEffectProp*>(catalogue.GetEffect(i)))
            kept.push_back(ExtractFileName(ExcludeTrailingBackslash(
                ExtractFilePath(entry->GetSourceFileName(), false))));
    namespace fs = std::filesystem;
    // With an error code the iterator does not throw; a base folder that cannot be opened ends the
    // loop before its first pass, and nothing is removed.
    std::error_code ec;
    // Folders are gathered first and removed after the walk, because deleting inside a directory
    // while iterating over it leaves the iterator's results unspecified.
    std::vector<fs::path> gone;
    for (fs::directory_iterator it(fs::path(UnicodeToUTF8(base)), ec), end; !ec && it != end;
         it.increment(ec)) {
        // A check's own error (a missing source file) must not end the listing.
        std::error_code check;
        // is_directory follows links, so the link test has to come first; otherwise a link to a
        // folder would pass as a folder.
        if (it->is_symlink(check) || !it->is_directory(check))
            continue;
        const fs::path folder = it->path();
        const UnicodeString name = UTF8ToUnicode(folder.filename().string());
        if (!fs::is_regular_file(folder / (folder.filename().string() + ".effsrc"), check))
            continue;
        if (std::none_of(kept.begin(), kept.end(),
                         [&](const UnicodeString& k) { return SameFileName(k, name); }))
            gone.push_back(folder);
    }
    int32_t removed = 0;
    for (const fs::path& folder : gone) {
        std::error_code removing;
        // remove_all reports failure as the largest uintmax_t. The count rises by one per folder,
        // not per file, and a folder that failed part-way is not counted.
        if (fs::remove_all(folder, removing) != static_cast<std::uintmax_t>(-1) && !removing)
            ++removed;
    }
    return removed;
}

void TUserEffectProp::LoadSource()
{
    if (Source)
        return;
    const UnicodeString path = GetSourceFileName();
    // When an existing file cannot be read, Source stays null: the next access tries again, and
    // Save has nothing with which to overwrite the file.
    if (FileExists(path)) {
        const TTransitionsSeam& seam = TransitionsSeam().Get();
        TRef<TIniFile> doc;
        if (seam.OpenEffectSource) {
            doc = seam.OpenEffectSource(path);
        } else {
            doc = New<TIniFile>();
            if (!doc->LoadFromFile(path))
                doc.Reset();
        }
        // Detach passes ownership from the local reference to Source, which Dispose or
        // SetNameAndKind frees.
        Source = doc.Detach();
        return;
    }
    ForceDirectories(ExtractFilePath(path, false));
    Source = New<TIniFile>().Detach();
    TIniSection* main = Source->ForceSection(u"Main");
    FillNewEffectSourceMain(main, GetTime());
}

TIniSection* TUserEffectProp::GetEffectObjectByName(const UnicodeString& id, bool create)
{
    if (IsReference()) {
        TEffectProp* target = StoredTarget();
        return target ? target->GetEffectObjectByName(id, true) : nullptr;
    }
    LoadSource();
    if (!Source)
        return nullptr;
    // The prefix keeps variant sections apart from "Main": id "a1" is stored as "effect_a1".
    const UnicodeString name = u"effect_" + id;
    if (TIniSection* section = TIniFile::FindSection(Source, name))
        return section;
    return create ? Source->ForceSection(name) : nullptr;
}

TIniSection* TUserEffectProp::GetEffectObject(int32_t index, bool create)
{
    if (IsReference()) {
        TEffectProp* target = StoredTarget();
        return target ? target->GetEffectObject(index, true) : nullptr;
    }
    TIniItem* key = GetVariantSlide(index);
    if (!key)
        return nullptr;
    // The slide item's value is the variant id, so both lookups end in the same section.
    return GetEffectObjectByName(TIniItem::GetValue(key), create);
}

int32_t TUserEffectProp::GetTime()
{
    // An entry's own time key wins; a reference, or an entry without the key, takes the base
    // class's answer.
    if (!IsReference()) {
        if (TIniItem* own = FindDocKey(Obj, DocKey::EffectTime))
            return ReadDoc(own, DocKey::EffectTime);
    }
    return TEffectProp::GetTime();
}

void TUserEffectProp::Save()
{
    if (IsReference()) {
        if (TEffectProp* target = StoredTarget())
            target->Save();
        return;
    }
    if (!Source)
        return;
    const UnicodeString path = GetSourceFileName();
    if (!FileExists(path))
        ForceDirectories(ExtractFilePath(path, false));
    // Runs before the write, so that anything it changes in Source still reaches the file.
    if (const auto& prepare = TransitionsSeam().Get().PrepareEffectResources)
        prepare(this, Owner->GetBasePath());
    if (!Source->SaveToFile(path))
        throw EFileWriteError(fmt::format("cannot write the transition source file \"{}\"",
                                          UnicodeToUTF8(path)));
    // The entry records the layout its source states, under the same name.
    TIniList* main = TIniFile::FindSection(Source, SectionOf(DocKey::Layout.Block));
    // Reached only after a successful write, so the entry never records a layout from a failed
    // save. Without the key in the source, the entry's value is left alone.
    if (FindDocKey(main, DocKey::Layout))
        SetValue(DocKey::Layout.Name, IntToStr(ReadDoc(main, DocKey::Layout)));
}

void TUserEffectProp::SetNameAndKind(const UnicodeString& name, const UnicodeString& kind)
{
    TEffectProp::SetNameAndKind(name, kind);
    // The path depends on the name, so the cached path and the source loaded from it are both
    // stale now. The next access loads from the new path; unsaved changes in the old source are
    // dropped.
    SourceFileName.clear();
    FreeAndNil(Source);
}

}  // namespace kov
