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

namespace kov {

UnicodeString ExpandEffectPathMacros(const UnicodeString& path)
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
    const UnicodeString from = ExpandEffectPathMacros(source);
    const UnicodeString to = ExpandEffectPathMacros(target);
    if (!from.empty() && !to.empty() && DirectoryExists(from))
        ImportResourceFolder(from, to);
}

TRef<TIniFile> OpenEffectSource(const UnicodeString& fileName)
{
    auto doc = New<TIniFile>();
    TFileAccessor* accessor = DefaultFileAccessor();
    if (!accessor)  // before the file access library starts: the file as it stands
        return doc->LoadFromFile(fileName) ? doc : TRef<TIniFile>();
    TRef<TStream> stream = accessor->OpenStream(fileName);
    if (!stream)
        return {};
    return doc->LoadFromStream(stream.Get()) ? doc : TRef<TIniFile>();
}

void PrepareEffectResources(TEffectProp* entry, const UnicodeString& baseFolder)
{
    CopyEffectFilesToStore(entry, nullptr, u"/", baseFolder);
}

void NewEffectSourceMain(TIniSection* main, int32_t timeMs)
{
    TRef<TKovProject> project = MakeCustomEffectProject(nullptr, timeMs);
    main->Assign(TIniFile::FindSection(project->Document(), u"Main"));
    auto header = New<TItemOptionsStore>();
    header->List = main;
    WriteProjectHeader(header.Get());
}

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

}  // namespace kov
