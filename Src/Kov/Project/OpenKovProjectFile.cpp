// OpenKovProjectFile - a project file on disk into a document of the current layout.
#include "OpenKovProjectFile.h"
#include "KovDocObjectKeys.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "qxCaseFolding.h"
#include "OsText.h"
#include "qxIni.h"
#include "qxKovConverter.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyTypes.h"

namespace kov {

namespace {

// Nesting is bounded by the parser for files; documents built in memory are bounded here.
constexpr int32_t kMaxGuidDepth = 256;

// Works depth first and touches only what lies below list: the object passed in keeps its own GUID
// as it is. Starting at depth 0, the calls at depths 0 to 255 fill their objects, so 256 levels
// are covered; the call at depth 256 returns at once and anything deeper stays unchanged, without
// an error.
void FillGuidsBelow(TIniList* list, int32_t depth)
{
    if (depth >= kMaxGuidDepth)
        return;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o)) {
        FillEmptyObjectGuid(o);
        FillGuidsBelow(o, depth + 1);
    }
}

// A catalogue over a file's document (empty when the file does not exist), made through the
// user-catalogue hooks when they are installed.
struct TFileCatalogue {
    // Declared before Catalogue so that it is destroyed after it: the catalogue's data object is
    // built on a bare pointer to this document.
    TRef<TIniFile> Doc;
    TRef<TKOVEffectManager> Catalogue;
};

// store picks the hook: the store's catalogue is also told the folder of its file, the user's is
// not. An empty or absent fileName still yields a usable catalogue, over an empty document.
TFileCatalogue OpenFileCatalogue(const UnicodeString& fileName, bool store)
{
    TFileCatalogue c;
    c.Doc = New<TIniFile>();
    if (!fileName.empty() && FileExists(fileName))
        c.Doc->LoadFromFile(fileName);
    auto* data = new TIniEffectManagerData(c.Doc.Get());
    TKOVEffectManager* catalogue =
        store ? CreateUserEffectManagerAt(data, ExtractFilePath(fileName, true))
              : CreateUserEffectManager(data);
    c.Catalogue = TRef<TKOVEffectManager>::Adopt(catalogue);
    return c;
}

// The program's own exceptions carry their text in Unicode; for others only what() is available,
// and it is converted from the system's encoding.
UnicodeString MessageOf(const std::exception& e)
{
    if (auto* common = dynamic_cast<const TCommonException*>(&e))
        return common->Message();
    return FromOsText(e.what());
}

}  // namespace

// Only the first "Music" object is handled, its name compared without regard to case. A document
// without "Main" or "Music" is left unchanged.
void FillMusicGuids(TIniFile* document)
{
    TIniSection* main = TIniFile::FindSection(document, u"Main");
    if (!main)
        return;
    for (TIniObject* o = main->GetFirstObject(); o; o = main->GetNextObject(o))
        if (SameText(o->GetName(), u"Music")) {
            FillGuidsBelow(o, 0);
            return;
        }
}

void MergeProjectTransitions(TIniFile* document)
{
    if (!document)
        return;
    // This catalogue works directly on document, so what the two merges below change in the
    // project lands there without a separate save.
    auto project = New<TKOVEffectManager>(new TIniEffectManagerData(document));
    {
        const UnicodeString file = GetUserEffectsFileName();
        TFileCatalogue user = OpenFileCatalogue(file, false);
        // The result is a set of bits, and bit 2 decides whether the user's file is written: 2 or
        // 3 saves it, 0 or 1 leaves the disk alone.
        const int32_t changed =
            TKOVEffectManager::SynchronizeEffects(project.Get(), user.Catalogue.Get());
        // The user's catalogue is replaced only once its new text is whole on the disk.
        if ((changed & 2) && !file.empty())
            user.Doc->SaveToFile(file);
    }
    {
        TFileCatalogue store = OpenFileCatalogue(GetEffectStoreFileName(), true);
        // Set before the merge, which must not alter the store's entries; its result is not
        // needed, as nothing is saved.
        store.Catalogue->ReadOnly = true;
        TKOVEffectManager::SynchronizeEffects(project.Get(), store.Catalogue.Get());
    }
}

void UpdateToNewestRevisions(TIniFile* document)
{
    if (!document)
        return;
    auto catalogue = New<TKOVEffectManager>(new TIniEffectManagerData(document));
    const int32_t slides = catalogue->GetSlideCount(0);
    for (int32_t i = 0; i < slides; ++i) {
        // A slide without a transition object of its own is left without one.
        TIniSection* section = catalogue->Data->GetSlideSection(0, i);
        if (!section || !section->FindObject(u"TheEffect"))
            continue;
        TEffectProp* p = catalogue->GetSlideEffect(0, i);
        if (!p)
            continue;
        TEffectProp* entry = catalogue->FindStoredEffect(p->GetName());
        // With a slide at revision 3, an entry of the same name at 5 replaces it, while one at 3
        // or 2 does not. The lookup may return the slide's own transition, which needs no refresh.
        if (entry && entry != p && entry->GetRevision() > p->GetRevision())
            catalogue->RefreshSlideEffect(0, i, entry);
    }
}

TRef<TIniFile> OpenProjectStream(TStream& stream, const UnicodeString& fileName,
                                 const UnicodeString& buttonsFolder,
                                 const UnicodeString& versionText, bool flag, bool& isNewer,
                                 bool& converted, bool mergeTransitions, UnicodeString* error,
                                 TRef<TShowModel>* checked)
{
    // Both are cleared before anything can throw, so a failure before the converter chain has
    // finished reports false for both.
    isNewer = false;
    converted = false;
    try {
        if (!buttonsFolder.empty() && !DirectoryExists(buttonsFolder))
            throw EKovProjectError(buttonsFolder + u" folder does not exists.");
        const int32_t wanted = VersionTextNumber(versionText);
        const UnicodeString buttons =
            buttonsFolder.empty() ? buttonsFolder : IncludeTrailingBackslash(buttonsFolder);
        // Kind 0 asks for the buttons folder, kind 1 for the flag as text; any other kind leaves
        // value as it came.
        const TConvertQuery query = [buttons, flag](UnicodeString& value, uint8_t kind) {
            if (kind == 0)
                value = buttons;
            else if (kind == 1)
                value = flag ? u"1" : u"0";
        };
        TRef<TKovConverter> converter = RunConverterChain(&stream, wanted, fileName, query);
        if (!converter)
            throw EProjectLayoutError(u"The file \"" + fileName +
                                      u"\" is no project file: it states no layout.");
        TRef<TIniFile> doc = LoadConvertedProject(converter.Get());
        // Both answers are read from the converter, so they must be taken before it is released
        // below. A file from a newer program is recognised by the converter's type, not by
        // comparing numbers.
        isNewer = dynamic_cast<TNewerVersionConverter*>(converter.Get()) != nullptr;
        converted = converter->SourceVersion < converter->TargetVersion;
        converter.Reset();
        if (!doc)
            throw EKovProjectError(u"The project file \"" + fileName + u"\" cannot be read.");
        // Nothing is merged or written for a project that is not whole.
        if (!flag && !isNewer) {
            // For a transition source or a newer file this is skipped, and checked keeps what the
            // caller had in it.
            TRef<TShowModel> model = CheckProjectDocument(doc.Get(), fileName);
            if (checked)
                *checked = std::move(model);
        }
        FillMusicGuids(doc.Get());
        if (mergeTransitions)
            MergeProjectTransitions(doc.Get());
        // Runs last because the merge can bring newer revisions into the document's stored
        // entries, which are then carried to the slides. It is also done without a merge, since
        // the document itself may hold a newer entry.
        UpdateToNewestRevisions(doc.Get());
        return doc;
    } catch (const std::exception& e) {
        // Written only on failure: after a success the caller's text is unchanged, so the returned
        // document tells the two apart.
        if (error)
            *error = MessageOf(e);
        return {};
    }
}

TRef<TIniFile> OpenProjectFile(const UnicodeString& fileName, const UnicodeString& buttonsFolder,
                               const UnicodeString& versionText, bool flag, bool& isNewer,
                               bool& converted, bool mergeTransitions, UnicodeString* error,
                               TRef<TShowModel>* checked)
{
    // A missing or locked file is the caller's to report.
    auto stream = New<TFileStream>(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // The stream was opened outside this call's try block, so an open error reaches the caller as
    // an exception, with isNewer and converted not yet set.
    return OpenProjectStream(*stream, fileName, buttonsFolder, versionText, flag, isNewer,
                             converted, mergeTransitions, error, checked);
}

}  // namespace kov
