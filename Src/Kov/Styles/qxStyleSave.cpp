// qxStyleSave - a project saved as a style of the store (TKOVStyleStorage::SaveStyle).
#include "qxKOVStyleStorage.h"
#include "KovDocSlideKeys.h"
#include "KovDocClipKeys.h"
#include "KovDocObjectKeys.h"
#include "KovDocMediaKeys.h"
#include "KovDocTimeKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "qxStyleApply.h"
#include "qxXMLTemplates.h"
#include "qxKovPathMacros.h"
#include "qxResourceCollect.h"
#include "qxKovUtils.h"
#include "qxStyleUtilsEx.h"
#include "qxTemplateIniUtils.h"
#include "qxVirtFileResSys.h"
#include "qxKovEffectData.h"
#include "qxKovEffects.h"
#include "qxCaseFolding.h"
#include "qxDOM.h"
#include "qxIni.h"
#include "qxStringUtils.h"
#include "qxXMLUtils.h"
#include "qyFileUtils.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace kov {

namespace {

namespace fs = std::filesystem;

// Turns a copy of a project into a stored slide style. SaveStyle drives the work: it renumbers the
// placeholders, settles the style's identity, swaps placeholder pictures for empty ones of their
// size, strips slides the description does not link, then copies the media and writes the document
// and its description. The helpers rewrite the copy in place, so each step sees what the one
// before it left. The order therefore matters: pictures are matched by file name before those
// names are replaced, and relative names are resolved before the project path changes.
// PurgeUnusedTransitions stands apart and trims a template's own transition set.
bool IsSavePlaceholder(TIniObject* o)
{
    const UnicodeString type = TIniItem::GetValue(o);
    return (SameText(type, u"Image") || SameText(type, u"Video")) && IsNumberedPicture(o);
}

// Visits an object before its children, to any nesting up to the depth limit. A null node is
// accepted, so callers can pass the result of a failed section lookup. The visitor may rewrite
// keys and values of the object it gets but must not remove that object, because the walk goes on
// from it afterwards.
void WalkSaveObjects(TIniList* node, const std::function<void(TIniObject*)>& visit,
                     int depth = 0)
{
    if (!node || depth > 64)
        return;
    for (TIniObject* o = node->GetFirstObject(); o; o = node->GetNextObject(o)) {
        visit(o);
        WalkSaveObjects(o, visit, depth + 1);
    }
}

UnicodeString NewGuidText()
{
    TGUID g;
    CreateGUID(g);
    return GUIDToString(g);
}

void SetAttribute(TXMLElement* element, const char16_t* name, const UnicodeString& value)
{
    SetTextAttribute(element, name, value);
}

// Placeholders of one slide numbered 1, 2, 3 ... in the order of their former numbers; those
// that showed one picture share a number.
void RenumberPlaceholders(TIniSection* section, const UnicodeString& guidSeed)
{
    // Keyed by the former number, so walking the map later yields the slots in ascending order
    // whatever order the objects were met in.
    std::map<int32_t, std::pair<UnicodeString, std::vector<TIniObject*>>> slots;
    std::map<UnicodeString, int32_t> slotOfPicture;  // lower-case picture -> slot
    WalkSaveObjects(section, [&](TIniObject* o) {
        if (!IsSavePlaceholder(o))
            return;
        // A video placeholder becomes a picture placeholder here. Its file name is read first
        // because the FileName key is among those removed below; a video without a file keeps its
        // type and gets no slot.
        if (SameText(TIniItem::GetValue(o), u"Video")) {
            const UnicodeString file = ReadFileName(o);
            if (!HasFileName(o))
                return;
            TIniItem::SetValue(o, u"Image");
            WriteImageName(o, file);
            WriteObjectGuid(o, guidSeed.empty() ? NewObjectGuid() : guidSeed);
            for (const char16_t* k :
                 {DocKey::FileName.Name, DocKey::DeinterlaceType.Name, DocKey::ClipDuration.Name,
                  DocKey::StartKovTime.Name, DocKey::StartVideoTime.Name, DocKey::ClipGuid.Name,
                  DocKey::LoadFromDisk.Name, DocKey::ClipMute.Name, DocKey::ClipMaster.Name})
                while (TIniItem* item = TIniList::FindKey(o, k))
                    Free(item->Parent()->Extract(item->Index()));
        }
        TIniItem* name = TIniList::FindKey(o, DocKey::ImageName.Name);
        if (!name)
            return;
        const UnicodeString picture = TIniItem::GetValue(name);
        const UnicodeString folded = LowerCase(picture);
        int32_t slot;
        // The first number met for a picture decides its slot, and later objects with the same
        // picture join it. With a.jpg at 2, b.jpg at 5 and a.jpg again at 9, slot 2 holds two
        // objects and slot 5 one; they end up numbered 1, 1 and 2.
        if (auto it = slotOfPicture.find(folded); it != slotOfPicture.end()) {
            slot = it->second;
        } else {
            slot = ReadImageIndex(o);
            slotOfPicture[folded] = slot;
        }
        auto& entry = slots[slot];
        entry.first = picture;  // a slot met again with another picture takes the new one
        entry.second.push_back(o);
    });
    int32_t counter = 1;
    for (auto& [slot, entry] : slots) {
        // Slots without a picture use up no number, so the numbers written stay free of gaps.
        if (entry.first.empty())
            continue;
        for (TIniObject* o : entry.second) {
            TIniItem* key = TIniList::FindKey(o, DocKey::ImageName.Name);
            if (!key)
                key = TIniList::ForceKey(o, DocKey::FileName.Name);
            // All objects of a slot get the slot's picture, so a shared number stands for one
            // file.
            TIniItem::SetValue(key, entry.first);
            WriteImageIndex(o, counter);
        }
        ++counter;
    }
}

// ImageName wins whenever the key is there, even with an empty value; FileName counts only without
// it.
UnicodeString FileValueOf(TIniObject* o)
{
    if (TIniItem* item = TIniList::FindKey(o, DocKey::ImageName.Name))
        return TIniItem::GetValue(item);
    return ReadFileName(o);
}

// Copies every file the slides use once into target (lower-case unique names); placeholders'
// files are only renamed. The references become the new names.
void CollectStyleResources(TIniFile* copy, int32_t slides, const UnicodeString& target)
{
    const UnicodeString projectFolder =
        ExtractFilePath(ReadDoc(copy, DocKey::ProjectFile), true);
    // Maps the lower-case full name of a source to its new name, so a file used by several slides
    // is copied once and its references agree.
    std::map<UnicodeString, UnicodeString> renamed;
    // The names in target, in lower case, read once: a name that is not there yet would
    // otherwise cost a case-blind search of the whole folder for every file.
    std::set<UnicodeString> taken;
    {
        std::error_code ec;
        for (fs::directory_iterator it(fs::path(StylePathToNative(target)), ec), end;
             !ec && it != end; it.increment(ec))
            taken.insert(LowerCase(UnicodeString(it->path().filename().u16string())));
    }
    UnicodeString folder = target;
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
        folder += u"\\";
    // Picks a name not in taken and reserves it at once, so later files in this run cannot get it.
    // With photo.jpg and photo_1.jpg taken, the result is photo_2.jpg in the target folder.
    auto uniqueName = [&](const UnicodeString& base, const UnicodeString& ext) {
        UnicodeString name = base + ext;
        for (int32_t n = 1; taken.count(LowerCase(name)) && n < 100000; ++n)
            name = base + u"_" + IntToStr(n) + ext;
        taken.insert(LowerCase(name));
        return folder + name;
    };
    TIniList* tracks = copy->ForceSection(u"Tracks");
    auto rename = [&](TIniObject* o, UnicodeString& ref) -> bool {
        if (ref.empty() || (ref.find(u':') != UnicodeString::npos && ref.find(u':') > 1))
            return false;  // generated pictures are no files
        UnicodeString name = LowerCase(ExpandPathMacros(ref));
        // The project folder is put in front so that the same relative name gives one key; this
        // name serves for the lookup and the new file name, while the copy reads from the expanded
        // reference.
        if (!name.empty() && name[0] != u'/' && name[0] != u'\\' && !projectFolder.empty())
            name = projectFolder + name;
        if (auto it = renamed.find(name); it != renamed.end()) {
            ref = it->second;
            return true;
        }
        const UnicodeString file = ExtractFileName(name);
        const UnicodeString newName = uniqueName(ChangeFileExt(file, u""), ExtractFileExt(file));
        renamed[name] = newName;
        const bool placeholder = o && IsSavePlaceholder(o);
        const UnicodeString source = ExpandPathMacros(ref);
        // A placeholder gets a new name but no file, since the style shows an empty picture in its
        // place.
        if (!placeholder && FileExists(source)) {
            const fs::path to = fs::path(StylePathToNative(newName));
            std::error_code ec;
            fs::create_directories(to.parent_path(), ec);
            fs::copy_file(fs::path(source), to, fs::copy_options::overwrite_existing, ec);
        }
        ref = newName;
        return true;
    };
    for (int32_t k = 1; k <= slides; ++k) {
        TIniSection* section = copy->FindSectionNumbered(u"Slide", k);
        if (!section)
            continue;
        ScanFileRefs(section, tracks, [&](TIniObject* o, UnicodeString& ref, bool& changed) {
            changed = rename(o, ref);
        });
        // The background sits in a key of the slide itself and is handled apart from the object
        // scan. It passes no object to rename, so it is never taken for a placeholder and its file
        // is copied.
        if (ReadDoc(section, DocKey::BackgroundStyle) == 2) {
            UnicodeString bfn = ReadDoc(section, DocKey::BackgroundFile);
            if (FileExists(ExpandPathMacros(bfn)) && rename(nullptr, bfn))
                WriteDoc(section, DocKey::BackgroundFile, bfn);
        }
    }
}

}  // namespace

// Empties a slide section down to its transition and duration mark. Both are taken out before
// Clear, which would otherwise destroy them: the effect is detached and held by a reference, the
// mark copied as text.
void KeepTransitionOnly(TIniSection* section)
{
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

// Deletes the transitions that are neither ticked, used by a slide on some track, nor on the fixed
// list of names. Names are collected first and compared without regard to case. A template of
// another class, or one without a transition set, is left alone.
void PurgeUnusedTransitions(TKovTemplate* style)
{
    auto* t = dynamic_cast<TXMLKOVTemplate*>(style);
    TKOVEffectManager* set = t ? t->GetTransitions() : nullptr;
    if (!set)
        return;
    std::vector<UnicodeString> keep = {u"quick", u"default", u"defowntime"};
    const auto add = [&](TEffectProp* e) {
        if (e)
            keep.push_back(e->GetName());
    };
    for (int32_t i = 0; i < set->GetCount(); ++i)
        if (TEffectProp* e = set->GetEffect(i); e && e->GetCheckState() != 0)
            add(e);
    const int32_t slides = t->GetSlideCount();
    for (int32_t track = 0; track < set->Data->GetTrackCount(); ++track)
        for (int32_t p = 0; p < slides && p < set->GetSlideCount(track); ++p)
            add(set->GetSlideEffect(track, p));
    const auto kept = [&](const UnicodeString& name) {
        for (const UnicodeString& k : keep)
            if (SameText(k, name))
                return true;
        return false;
    };
    // Runs from the end so that a deletion does not shift the entries still to be checked.
    for (int32_t i = set->GetCount() - 1; i >= 0; --i)
        if (TEffectProp* e = set->GetEffect(i); e && !kept(e->GetName()))
            set->DeleteEffect(e);
}

// Tries base, then base_1, base_2 and so on: with source.kov present the result is source_1.kov.
// The test uses the native path but the result keeps the form of the folder passed in, macros
// included. Nothing is created, so the name is free only until someone writes it.
UnicodeString UniqueFileName(const UnicodeString& folder, const UnicodeString& base,
                             const UnicodeString& ext)
{
    UnicodeString dir = folder;
    if (!dir.empty() && dir.back() != u'\\' && dir.back() != u'/')
        dir += u"\\";
    UnicodeString candidate = dir + base + ext;
    for (int32_t n = 1; FileExists(StylePathToNative(candidate)) && n < 100000; ++n)
        candidate = dir + base + u"_" + IntToStr(n) + ext;
    return candidate;
}

// Returns a store path under a fresh GUID that no folder has yet; creating it is left to the
// caller.
UnicodeString NewStyleFolder()
{
    UnicodeString folder;
    do
        folder = u"%store%\\Slide Styles\\" + NewGuidText();
    while (DirectoryExists(StylePathToNative(folder)));
    return folder;
}

// Returns 0 when the style is stored, 32 when the input is unusable or the document cannot be
// written, and the answer of ConfirmOverwrite when that is not zero.
int32_t TKOVStyleStorage::SaveStyle(TXMLElement* element, const TShowModel* project)
{
    if (!element || !project)
        return 32;
    TXMLElement* body = nullptr;
    for (int32_t i = 0; i < element->GetChildCount(); ++i)
        if (TXMLElement* c = element->GetChild(i); c && SameText(c->GetNodeName(), u"body"))
            body = c;
    if (!body) {
        Refuse(u"the style description has no \"body\"; nothing saved");
        return 32;
    }
    // The work below is destructive, so it runs on this copy and reads only the slide count from
    // the project's own timing.
    auto copy = New<TIniFile>();
    copy->Assign(project->Doc.Get());
    const int32_t slides = project->Times.Count();
    for (int32_t k = 1;; ++k) {
        TIniSection* section = copy->FindSectionNumbered(u"Slide", k);
        if (!section)
            break;
        const UnicodeString first = GetMainImageFile(section, nullptr);
        if (first.empty())
            continue;
        const UnicodeString title = ChangeFileExt(ExtractFileName(ExpandPathMacros(first)), u"");
        TIniItem* id = TIniList::ForceKey(section, DocKey::SlideId.Name);
        // An id that merely repeats the main picture's file name is cleared, because that picture
        // does not stay in the style: with beach.jpg, the id "beach" is emptied, while "Intro"
        // stays.
        if (SameText(TIniItem::GetValue(id), title))
            TIniItem::SetValue(id, u"");
    }
    // Runs before the sharing map is built, so the numbers stored there are the final ones. A
    // missing slide is passed as null and skipped by the walk.
    for (int32_t k = 1; k <= slides; ++k)
        RenumberPlaceholders(copy->FindSectionNumbered(u"Slide", k), u"");

    UnicodeString guid, oldFolder;
    const UnicodeString key = StyleKeyFromTemplate(element, kStyleIdentity);
    TStyleInfo found;
    const bool replaces = FindStyle(key, found, kStyleIdentity);
    if (replaces) {
        // A refusal leaves here before the description or anything on disk has been touched; only
        // the copy has changed.
        if (const int32_t refused = ConfirmOverwrite(key))
            return refused;
        // The GUID and folder of the existing style are noted before DeleteStyle drops its entry.
        // Reusing the GUID lets the replacement keep the old identity.
        guid = found.GUID;
        oldFolder = ExtractFilePath(
            ResolveResourcePath(u"%store%\\Slide Styles\\" + guid + u"\\style.xml"), true);
        DeleteStyle(key, kStyleIdentity, false);
    }
    if (guid.empty())
        guid = NewGuidText();
    // The style records the layout of the project it was made from.
    SetAttribute(element, DocKey::Layout.Name, IntToStr(ReadDoc(copy.Get(), DocKey::Layout)));
    SetAttribute(element, u"guid", guid);

    // Pictures of placeholders shown elsewhere become references to them.
    std::map<UnicodeString, std::pair<int32_t, int32_t>> shared;  // picture -> slide, number
    // This pass must finish before the next one, which replaces the file names it matches by. When
    // several placeholders show one picture, the first slide and object met win.
    for (int32_t p = 0; p < slides; ++p)
        WalkSaveObjects(copy->FindSectionNumbered(u"Slide", p + 1), [&](TIniObject* o) {
            if (!IsSavePlaceholder(o))
                return;
            const UnicodeString file = LowerCase(FileValueOf(o));
            if (!file.empty() && !shared.count(file))
                shared[file] = {p, ReadImageIndex(o)};
        });
    for (int32_t p = 0; p < slides; ++p) {
        TIniSection* section = copy->FindSectionNumbered(u"Slide", p + 1);
        for (const char16_t* type : {u"Image", u"Video"})
            ForEachObjectOfType(section, type, [&](TIniObject* o, bool&) {
                if (IsNumberedPicture(o)) {
                    ReplaceWithSizedImage(o);
                    return;
                }
                const UnicodeString file = LowerCase(FileValueOf(o));
                auto it = file.empty() ? shared.end() : shared.find(file);
                if (it == shared.end())
                    return;
                if (SameText(TIniItem::GetValue(o), u"Video")) {
                    TIniItem::SetValue(o, u"Image");
                    WriteImageName(o, file);
                    while (TIniItem* item = TIniList::FindKey(o, DocKey::FileName.Name))
                        Free(item->Parent()->Extract(item->Index()));
                }
                // The reference holds the distance in slides and the placeholder's number. A
                // picture on the third slide (p = 2) that is placeholder 2 of the first slide (p =
                // 0) is named %reference%-2,2.
                o->SetName(u"%reference%" + IntToStr(it->second.first - p) + u"," +
                           IntToStr(it->second.second));
                ReplaceWithSizedImage(o);
            });
    }

    // The stored copy keeps only what the description shows: no music, and slides it does
    // not name keep their transition and their duration mark (the caller's project stays).
    if (TIniSection* main = TIniFile::FindSection(copy.Get(), u"Main"))
        if (TIniObject* music = main->FindObject(u"Music"))
            Free(main->Extract(music->Index()));
    // Names of the sections the description links, in lower case, so the match below ignores case.
    std::set<UnicodeString> linked;
    for (int32_t i = 0; i < body->GetChildCount(); ++i) {
        TXMLElement* slide = body->GetChild(i);
        if (!slide || !SameText(slide->GetNodeName(), u"slide"))
            continue;
        for (int32_t j = 0; j < slide->GetChildCount(); ++j)
            if (TXMLElement* link = slide->GetChild(j);
                link && SameText(link->GetNodeName(), u"sectionlink")) {
                const int32_t at = link->Attributes.IndexOf(u"section");
                if (at >= 0)
                    linked.insert(LowerCase(link->Attributes[size_t(at)].Value));
            }
    }
    // Done before the media are collected, so files used only by the dropped content are not
    // copied into the style.
    for (int32_t k = 1; k <= slides; ++k)
        if (TIniSection* s = copy->FindSectionNumbered(u"Slide", k);
            s && !linked.count(LowerCase(s->GetName())))
            KeepTransitionOnly(s);

    const UnicodeString folder = StyleFolderOf(element);
    if (replaces && !oldFolder.empty() && DirectoryExists(oldFolder)) {
        // The old style's media survive: collected into a fresh folder, the old one emptied,
        // then collected back.
        const UnicodeString temp = NewStyleFolder();
        ForceDirectories(StylePathToNative(temp));
        CollectStyleResources(copy.Get(), slides, temp);
        DeleteResourceFolder(oldFolder, nullptr);
        // The references now point into the temporary folder, so this second pass copies from
        // there into the emptied style folder.
        CollectStyleResources(copy.Get(), slides, folder);
        std::error_code ec;
        fs::remove_all(fs::path(StylePathToNative(temp)), ec);
    } else {
        CollectStyleResources(copy.Get(), slides, folder);
    }
    const UnicodeString source = UniqueFileName(folder, u"source", u".kov");
    // Set only after the media are collected, because CollectStyleResources reads the former
    // ProjectFile to resolve relative names.
    WriteDoc(copy.Get(), DocKey::ProjectFile, source);
    SetAttribute(element, u"filename", source);
    const UnicodeString native = StylePathToNative(source);
    ForceDirectories(ExtractFilePath(native, false));
    // The document goes first: if it cannot be written, neither the description file nor the store
    // entry is made for it.
    if (!copy->SaveToFile(native))
        return 32;
    const UnicodeString xml = UniqueFileName(folder, u"style", u".xml");
    WriteStyleXML(element, StylePathToNative(xml));
    WriteEntry(element, xml);
    return 0;
}

}  // namespace kov
