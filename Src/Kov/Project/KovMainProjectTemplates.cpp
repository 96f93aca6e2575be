// KovMainProjectTemplates - the open project saved as a template, and the list of templates.
#include "KovMainProjectTemplates.h"
#include "KovDocShowKeys.h"
#include "ProjectHostSeam.h"
#include "KovShowDocument.h"
#include "GetProjFiles.h"
#include "KovDuplicateHelper.h"
#include "KovLangTexts.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovProjectFile.h"
#include "ProgramTypes.h"
#include "RotationsLib2.h"
#include "qxFileCopyUtils.h"
#include "qxIni.h"
#include "qxKovPathMacros.h"
#include "qxStringUtils.h"
#include "qyExceptions.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyStringUtils.h"
#include <algorithm>

namespace kov {

namespace {

// A user who keeps typing names that are no template names is asked this often at most.
constexpr int32_t kMaxTemplateNameAsks = 100;

}  // namespace

// One blank replaces one colon, so the length stays. AskTemplateFolder uses this only for the name
// it proposes; whatever the user confirms goes through CleanTemplateName.
UnicodeString ColonsToBlanks(const UnicodeString& text)
{
    UnicodeString r = text;
    std::replace(r.begin(), r.end(), u':', u' ');
    return r;
}

// "a/b:c" becomes "a b c". Characters are replaced and not removed, so the words on both sides
// stay apart.
UnicodeString CleanTemplateName(const UnicodeString& text)
{
    UnicodeString r = Trim(text);
    for (char16_t& c : r)
        if (c == u':' || c == u'/' || c == u'\\' || c < 32 || c == 127)
            c = u' ';
    // Separators at the ends have just become blanks, so a second trim is needed. It must come
    // before the test for dots: "../" turns into ".. " and is recognized as ".." only once
    // trimmed.
    r = Trim(r);
    if (r == u"." || r == u"..")
        r.clear();
    return r;
}

// "Trip 2" comes before "Trip 10". When CompareNatural finds two different names equal, the plain
// comparison decides, so the result does not depend on the order in which the folder was listed.
void SortTemplateNames(std::vector<UnicodeString>& names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const UnicodeString& a, const UnicodeString& b) {
                         const int32_t c = CompareNatural(a, b);
                         return c != 0 ? c < 0 : a < b;
                     });
}

void ListProjectTemplates(std::vector<UnicodeString>& strings,
                          const UnicodeString& templatesFolder)
{
    strings.clear();
    if (templatesFolder.empty())
        return;
    if (!DirectoryExists(templatesFolder))
        ForceDirectories(templatesFolder);
    // Names are gathered apart and handed over after sorting, so a listing that breaks off midway
    // leaves strings empty and not half filled.
    std::vector<UnicodeString> names;
    try {
        EnumFolder(templatesFolder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            // Only folders count; a plain file that ends in ".kovtpl" is passed over.
            if (p.IsFolder && ExtractFileExt(p.Name) == u".kovtpl")
                names.push_back(ChangeFileExt(p.Name, u""));
            return true;
        });
    } catch (const TCommonException&) {
        return;  // a folder that cannot be listed holds no templates for us
    }
    SortTemplateNames(names);
    strings = std::move(names);
}

// Starts from the project's name and asks until the user cancels, gives a free name or agrees to
// replace an existing template. Only the path is chosen here; SaveProjectAsTemplate makes the
// folder.
void AskTemplateFolder(UnicodeString& folder, TFormComponent* owner, TKovProject* project,
                       UnicodeString& name)
{
    folder.clear();
    name = ColonsToBlanks(ReadDoc(project, DocKey::ProjectName));
    const UnicodeString templates = GetKovProgram()->TemplatesFolder;
    // When the asks run out, folder is still empty, which the caller treats like a cancel.
    for (int32_t ask = 0; ask < kMaxTemplateNameAsks; ++ask) {
        if (!ProjectInputQuery(owner, GetLangText(u"CustTemplates", u"Message2", u"Save as template"),
                               GetLangText(u"CustTemplates", u"Message3", u"Template name:"),
                               GetLangText(u"Common", u"BtnOk", u"OK"),
                               GetLangText(u"Common", u"BtnCancel", u"Cancel"), name)) {
            folder.clear();
            return;
        }
        const UnicodeString clean = CleanTemplateName(name);
        if (clean.empty())
            continue;  // "." or ".." or nothing: no template can bear it
        // The cleaned name goes back to the caller, which also builds the ".kov" file name from
        // it, so folder and project file agree. It is also the text shown if the question is asked
        // again.
        name = clean;
        const UnicodeString candidate = IncludeTrailingBackslash(templates) + name + u".kovtpl";
        if (!DirectoryExists(candidate) && !FileExists(candidate)) {
            folder = candidate;
            return;
        }
        const int32_t answer = ProjectMessageBox(
            owner,
            GetLangText(u"CustTemplates", u"Message5",
                        u"A template of this name exists. Replace it?"),
            u"\"" + name + u"\"",
            {GetLangText(u"Common", u"BtnOK", u"OK"), GetLangText(u"Common", u"BtnCancel", u"Cancel")},
            3, 0, 1);
        // 0 is the first button, OK. With another answer the loop asks for a name again, starting
        // from the one just refused.
        if (answer == 0) {
            folder = candidate;
            return;
        }
    }
}

// Works through the list one file at a time; a failed copy is noted and the rest go on. The
// entries must be the same strings that were given to ResolveDuplicateNames, because the mapping
// is looked up by them.
std::vector<UnicodeString> CopyTemplateFiles(TKovProject* project, const UnicodeString& folder,
                                             const UnicodeString& name,
                                             TKovDuplicateHelper* duplicates,
                                             std::vector<UnicodeString> files)
{
    std::vector<UnicodeString> failed;
    // With ControlPanel set, the first "navbar.ini" in any letter case is left out. The loop stops
    // right after the erase, which has shifted the later entries down.
    if (ReadDoc(project, DocKey::ControlPanel)) {
        for (size_t i = 0; i < files.size(); ++i)
            if (LowerCase(ExtractFileName(files[i])) == u"navbar.ini") {
                files.erase(files.begin() + std::ptrdiff_t(i));
                break;
            }
    }
    TIniSection* filesSection =
        duplicates ? TIniFile::FindSection(duplicates->Result(), u"Files") : nullptr;
    TFilesMapping mapping(filesSection);
    const UnicodeString target = IncludeTrailingBackslash(folder);
    for (const UnicodeString& entry : files) {
        UnicodeString destName;
        if (filesSection)
            if (TIniItem* item = mapping.Find(entry))
                destName = TIniItem::GetValue(item);
        // An entry without a mapping keeps its own file name. This covers a call without
        // duplicates as well as files whose names were unique from the start.
        if (destName.empty())
            destName = ExtractFileName(entry);
        const UnicodeString dest = target + destName;
        // Macros are expanded only to reach the file on disk; the mapping above and the list of
        // failures use the entry as it was listed.
        const UnicodeString source = ExpandPathMacros(entry);
        // A source that already lies in the target folder under this name would be copied onto
        // itself, so it is left alone and does not count as failed.
        if (SameFileName(dest, source))
            continue;
        // Starts as a failure, so a copy that throws is reported like one that returns an error;
        // only 0 is success.
        int32_t result = -1;
        try {
            result = CopySingleFile(source, dest, false, false, true);
        } catch (const TCommonException&) {
        }
        if (result != 0) {
            failed.push_back(entry);  // the template is written all the same; the user is told
            continue;
        }
        int32_t angle = 1;
        const uint8_t code = GetImageOrientation(source, angle);
        if (code != 1)
            WriteFolderRotation(dest, code);  // the copy keeps the turn the user chose
    }
    const UnicodeString resources = ExcludeTrailingBackslash(project->GetResourcesFolderEx(false));
    if (!resources.empty() && DirectoryExists(resources)) {
        // With the name "Trip" a resources folder "Old.res" is copied as "Trip.res"; with an empty
        // name it stays "Old.res".
        const UnicodeString copyName =
            name.empty() ? ExtractFileName(resources) : name + ExtractFileExt(resources);
        if (!CopyFolderTree(resources, target + copyName, true, true, true))
            failed.push_back(resources);
    }
    return failed;
}

// Builds the whole document in memory and writes it to disk last. While this runs, the program's
// CurrentProjectFile names the template. That path and the modified flag are put back both on
// return and on an exception, so the open project is still the one the user was editing.
bool SaveTemplateProject(TKovProject* project, const UnicodeString& projectFile,
                         TKovDuplicateHelper* duplicates)
{
    TKovProgram* program = GetKovProgram();
    const UnicodeString oldFile = program->CurrentProjectFile;
    const bool oldModified = program->ProjectModified;
    program->CurrentProjectFile = projectFile;
    bool saved = false;
    try {
        auto doc = New<TIniFile>();
        if (WriteProjectIni(doc.Get(), projectFile, u"Save", 5, project)) {
            // The template's file is marked; the open project stays what it was.
            WriteDoc(doc.Get(), DocKey::IsTemplate, true);
            if (duplicates) {
                // The references are renamed in doc before it is saved, and in doc only; the open
                // project keeps its original paths.
                auto mapper = New<TGetProjFiles>();
                mapper->CollectFiles(true, doc.Get(), duplicates->Result());
            }
            saved = SaveIniToFile(doc.Get(), projectFile);
        }
    } catch (...) {
        program->CurrentProjectFile = oldFile;
        program->ProjectModified = oldModified;
        throw;
    }
    program->CurrentProjectFile = oldFile;
    program->ProjectModified = oldModified;
    return saved;
}

// The steps run in a fixed order: collect the files, stop if one is missing, settle the stored
// names, ask for the template's name, make the folder, copy the files, and write the project file.
// Nothing is written to disk before the collection has proved complete. projectFile is set only
// once the project file is written, so it stays empty on each earlier return.
bool SaveProjectAsTemplate(UnicodeString& projectFile, TFormComponent* owner,
                           TKovProject* project)
{
    projectFile.clear();
    TRef<TGetProjFiles> collected = CollectProjectFiles(project, false, false);
    if (!collected)
        return false;
    if (!collected->MissingFiles.empty()) {
        ShowMissingFiles(owner, collected->MissingFiles);
        return false;
    }
    auto duplicates = New<TKovDuplicateHelper>();
    // The same file listed twice must be reduced to one entry first, or ResolveDuplicateNames
    // would take the second mention for a clash and give it a new name.
    const std::vector<UnicodeString> unique =
        TKovDuplicateHelper::UniqueList(collected->UniqueFiles);
    const int32_t renamed = duplicates->ResolveDuplicateNames(unique);

    const UnicodeString templates = GetKovProgram()->TemplatesFolder;
    ForceDirectories(templates);
    UnicodeString folder, name;
    AskTemplateFolder(folder, owner, project, name);
    if (folder.empty())
        return false;
    if (!ForceDirectories(folder)) {
        if (const auto& show = ProjectHostSeam().Get().ShowMessage)
            show(u"Template", u"The folder \"" + folder + u"\" could not be made.");
        return false;
    }
    const UnicodeString candidate = IncludeTrailingBackslash(folder) + name + u".kov";
    const std::vector<UnicodeString> failed =
        CopyTemplateFiles(project, folder, name, duplicates.Get(), unique);
    // Without renamed files each copy bears its own name, so the references need no mapping and
    // null is passed.
    if (!SaveTemplateProject(project, candidate, renamed > 0 ? duplicates.Get() : nullptr)) {
        if (const auto& show = ProjectHostSeam().Get().ShowMessage)
            show(u"Template", u"The template \"" + candidate + u"\" could not be written.");
        return false;
    }
    projectFile = candidate;
    // The template stands; the user learns which of its files could not be copied.
    ShowMissingFiles(owner, failed);
    return true;
}

}  // namespace kov
