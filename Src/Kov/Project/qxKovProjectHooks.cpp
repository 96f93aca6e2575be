// qxKovProjectHooks - joins the transition catalogue to the file access library.
#include "qxKovProjectHooks.h"
#include "KovProject.h"
#include "qxEffectProject.h"
#include "KovProjectHeader.h"
#include "qxFrameOptionsUtils.h"
#include "qxKovEffects.h"
#include "qxKovResourceManager.h"
#include "qxKovUserEffects.h"
#include "qxKovFileAccessor2.h"
#include "qxKovPathMacros.h"
#include "qxPresetStore.h"
#include "qxTextTransformUtils.h"
#include "qxVirtFileResSys.h"
#include "qxFileUtils.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include <functional>
#include <utility>

namespace kov {

namespace {

// The hooks as they were before the start-up step, given back at the end.
struct TSavedHooks {
    std::function<UnicodeString(const UnicodeString&)> Expand;
    std::function<void(const UnicodeString&, const UnicodeString&)> Import;
    std::function<TRef<TIniFile>(const UnicodeString&)> OpenSource;
    std::function<void(TEffectProp*, const UnicodeString&)> PrepareResources;
    std::function<void(TIniSection*, int32_t)> NewSourceMain;
    bool Saved = false;
};

TSavedHooks& SavedHooks()
{
    static TSavedHooks saved;
    return saved;
}

UnicodeString ExpandEffectPath(const UnicodeString& path)
{
    // A store name that leaves the resource roots names nothing: it must not become the
    // program folder that an empty relative path would resolve to.
    const UnicodeString expanded = ExpandPathMacros(path);
    if (expanded.empty())
        return {};
    return ExpandPath(expanded);
}

void ImportEffectFolder(const UnicodeString& source, const UnicodeString& target)
{
    const UnicodeString from = ExpandEffectPath(source);
    const UnicodeString to = ExpandEffectPath(target);
    if (!from.empty() && !to.empty() && DirectoryExists(from))
        ImportResourceFolder(from, to);
}

TRef<TIniFile> OpenEffectSource(const UnicodeString& fileName)
{
    TFileAccessor* accessor = DefaultFileAccessor();
    if (!accessor)
        return SavedHooks().OpenSource ? SavedHooks().OpenSource(fileName) : TRef<TIniFile>();
    TRef<TStream> stream = accessor->OpenStream(fileName);
    if (!stream)
        return {};
    auto doc = New<TIniFile>();
    return doc->LoadFromStream(stream.Get()) ? doc : TRef<TIniFile>();
}

}  // namespace

bool ReadGlyphStylePreset(const UnicodeString& name, UnicodeString& json)
{
    try {
        TRef<TPresetStore> store = CreatePresetStore(kTextAnimationPresets);
        if (store->GetPresetField(kGlyphStylePresetGroup, name, kPresetFieldName).empty())
            return false;
        json = store->GetPresetField(kGlyphStylePresetGroup, name, kPresetFieldData);
        return true;
    } catch (const std::exception&) {
        // A damaged preset file gives no style; the text falls back to its own animation.
        return false;
    }
}

void InitProjectHooksModule()
{
    TSavedHooks& saved = SavedHooks();
    saved.Expand = std::exchange(ExpandEffectPathHook, &ExpandEffectPath);
    saved.Import = std::exchange(ImportResourceFolderHook, &ImportEffectFolder);
    saved.OpenSource = std::exchange(OpenEffectSourceHook, &OpenEffectSource);
    // A saved user transition gathers the files its slides name beside its source: the
    // user's own files, wherever they lie.
    saved.PrepareResources = std::exchange(
        PrepareEffectResourcesHook, [](TEffectProp* entry, const UnicodeString& base) {
            CopyEffectFilesToStore(entry, nullptr, u"/", base);
        });
    // A new transition source starts as the project of a new custom transition of its time:
    // its "Main" carries that project's settings and the header.
    saved.NewSourceMain =
        std::exchange(NewEffectSourceMainHook, [](TIniSection* main, int32_t timeMs) {
            TRef<TKovProject> project = MakeCustomEffectProject(nullptr, timeMs);
            main->Assign(TIniFile::FindSection(project->Document(), u"Main"));
            auto header = New<TItemOptionsStore>();
            header->List = main;
            WriteProjectHeader(header.Get());
        });
    saved.Saved = true;
}

void FinishProjectHooksModule()
{
    TSavedHooks& saved = SavedHooks();
    if (!saved.Saved)
        return;
    ExpandEffectPathHook = std::move(saved.Expand);
    ImportResourceFolderHook = std::move(saved.Import);
    OpenEffectSourceHook = std::move(saved.OpenSource);
    PrepareEffectResourcesHook = std::move(saved.PrepareResources);
    NewEffectSourceMainHook = std::move(saved.NewSourceMain);
    saved = TSavedHooks();
}

}  // namespace kov
