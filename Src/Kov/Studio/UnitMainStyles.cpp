// UnitMainStyles - the main window's hand-offs to the style dialogs: the styles dialog for the
// selected slides or for files, the create-style wizard in its create and edit modes, the theme
// editor, quick styles, the project's style identity, and the start-up move of an older
// layout of the user's style folder. The dialogs themselves belong to the style windows.
#include "UnitMain.h"
#include "KovDocSlideKeys.h"
#include "KovDocShowKeys.h"
#include "KovDocMediaKeys.h"
#include "KovProject.h"
#include "qxIniUndo.h"
#include "ProgramTypes.h"
#include "qxCaseFolding.h"
#include "qxIni.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "StyleWizardForm.h"
#include "StyleWizardStores.h"
#include "qxKOVStyleStorage.h"
#include <algorithm>
#include <filesystem>
#include <memory>

namespace kov {

namespace {

namespace fs = std::filesystem;

// Gives null when the program has no settings ini, so the Settings pointer of a dialog request may
// be null.
TIniSection* ProgramSection(const UnicodeString& name)
{
    TIniFile* ini = GetKovProgram()->GetSettingsIni();
    return ini ? ini->ForceSection(name) : nullptr;
}

// The path is built from the UTF-8 bytes of the text. This unit turns paths back with
// UTF8ToUnicode(path.string()), so both directions have to keep the same encoding.
fs::path PathOf(const UnicodeString& text) { return fs::path(UnicodeToUTF8(text)); }

// Keeps empty parts and never returns an empty list: "a\b" gives "a" and "b", "a\" gives "a" and
// "", and an empty text gives one empty part. MigratedStyleFileName reads parts[0] without a check
// because of this.
std::vector<UnicodeString> SplitAtBackslash(const UnicodeString& text)
{
    std::vector<UnicodeString> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(u'\\', start);
        parts.push_back(text.substr(start, at == UnicodeString::npos ? UnicodeString::npos
                                                                     : at - start));
        if (at == UnicodeString::npos)
            return parts;
        start = at + 1;
    }
}

// Moves a file or folder, across file systems too.
bool MoveItem(const fs::path& from, const fs::path& to)
{
    // The error_code forms report a failure in ec instead of throwing, so one item that cannot be
    // moved does not end the whole migration.
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
        return true;
    // A rename cannot cross file systems, so the item is copied with everything below it. The copy
    // overwrites ec, and the test that follows therefore judges the copy alone and not the failed
    // rename.
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec)
        return false;
    fs::remove_all(from, ec);
    return true;
}

}  // namespace

// ---- the styles dialog ----

void TMainFrame::ChooseSlideStyle() { ShowStylesDialog(nullptr); }

// A null files pointer means the selected slides of the project. Otherwise the request carries the
// file names and leaves its slide fields at their defaults.
void TMainFrame::ShowStylesDialog(const std::vector<UnicodeString>* files)
{
    if (RunWhenPreviewIdle([this] { ChooseSlideStyle(); }, false))
        return;
    if (!FProject)
        return;
    if (!Hooks.StylesDialog) {
        NotAvailable("StylesDialog");
        return;
    }
    TStylesDialogRequest request;
    request.Settings = ProgramSection(u"StyleSelect");
    TSlides* slides = FProject->Slides;
    if (files) {
        request.Files = *files;
    } else {
        const int32_t count = slides->GetCount();
        const int32_t i0 = slides->GetFirstSelected();
        if (i0 >= 0) {
            // i1 stops at the first unselected slide after the run that begins at i0. With slides
            // 1, 2 and 4 of 6 selected, i0 is 1 and i1 becomes 3; slides 1, 2 and 4 are all listed
            // below, but the next transition time is read from slide 3.
            int32_t i1 = i0;
            while (i1 < count && slides->GetItem(i1)->IsSelected())
                ++i1;
            for (int32_t i = 0; i < count; ++i)
                if (TSlide* s = slides->GetItem(i); s->IsSelected()) {
                    request.Slides.push_back(i);
                    // The index is zero-based, while the display name is given the number counted
                    // from one.
                    request.SlideNames.push_back(s->GetDisplayName(i + 1));
                }
            TSlide* first = slides->GetItem(i0);
            request.ThemeSeed = first->ReadInt(u"::ThemeSeed:-1");
            // When the run reaches the end of the list, a repeating show continues with slide 0,
            // so that slide's effect time is used. A show that does not repeat leaves the field at
            // its default.
            if (i1 < count)
                request.NextTransitionTime = slides->GetItem(i1)->GetEffectTime();
            else if (FProject->IsRepeating() && count > 0)
                request.NextTransitionTime = slides->GetItem(0)->GetEffectTime();
            request.FirstSection = first->GetSection();
        }
    }
    request.Aspect = AspectRatioOf(ReadDoc(FProject.Get(), DocKey::AspectRatio));
    request.KeepDurations = GetKovProgram()->ReadBool(u":Main:sav_keepslideduration:0");
    // The start value 2 matches no case below, so a hook that does not set the result causes no
    // action.
    int32_t result = 2;
    UnicodeString theme;
    Note("FileViewNotify:1");
    Hooks.StylesDialog(request, result, theme);
    Note("FileViewNotify:0");
    UnicodeString themeName;
    // 1 records the applied style, 129 starts the create-style wizard, 130 opens the theme editor
    // with an empty name and 131 opens it with the theme the dialog returned.
    switch (result) {
    case 1: AfterStyleApplied(); break;
    case 131: themeName = theme; break;
    default: break;
    }
    if (result == 129)
        CreateStyleFromSlides();
    else if (result == 130 || result == 131)
        EditTheme(themeName);
}

// Shared by the styles dialog and the quick styles. The undo state is saved first, then the
// project is marked modified, and the slide counts in State are read again from the list so that
// they agree with it after the style has been applied.
void TMainFrame::AfterStyleApplied()
{
    if (!FProject)
        return;
    if (FProject->Undo)
        FProject->Undo->SaveState();
    MarkModified();
    Note("SlideInfo");
    State.SlideCount = FProject->Slides->GetCount();
    State.SelectedSlides = FProject->Slides->GetSelectedCount();
}

// ---- the create-style wizard ----

static void RunStyleWizard(TMainFrame* frame, bool edit)
{
    // Both wizard modes take this path: fill a request from the project, run the wizard, write the
    // stored style's identity back into the project's keys, save one undo state and then the style
    // index.
    TKovProject* project = frame->GetProject();
    if (!project)
        return;
    if (!frame->Hooks.StyleWizard) {
        frame->NotAvailable("StyleWizard");
        return;
    }
    TStyleWizardRequest request;
    request.Settings = ProgramSection(u"StyleWizard");
    // The wizard is given this separate document rather than the project's own one. The local
    // reference keeps it alive for the whole wizard call.
    auto copy = New<TIniFile>();
    if (project->Document())
        copy->Assign(project->Document());
    request.Project = copy.Get();
    TSlides* slides = project->Slides;
    // Edit mode uses a fixed range and looks for the guid in the current slide too, through
    // GetProjectStyleGuid. Create mode takes its range from the selection and its guid from the
    // project key alone, which may be empty.
    if (edit) {
        request.Start = 1;
        request.Count = 1;
        request.Guid = frame->GetProjectStyleGuid(project);
    } else {
        if (slides->GetSelectedCount() > 0) {
            request.Start = slides->GetFirstSelected();
            request.Count = slides->GetSelectedCount();
        } else {
            // Without a selection the whole show is used, from slide 0 over the full count.
            request.Start = 0;
            request.Count = slides->GetCount();
        }
        request.Guid = ReadDoc(project, DocKey::StyleGuid);
    }
    request.Name = ReadDoc(project, DocKey::StyleName);
    request.Category = ReadDoc(project, DocKey::StyleCategory);
    request.Author = ReadDoc(project, DocKey::StyleAuthor);
    // The comment is kept in escaped form in the document, so it is unescaped for the wizard here
    // and escaped again when it is written back below.
    if (const TIniItem* comment = FindDocKey(
            TIniFile::FindSection(project->Document(), DocKey::kMainSection), DocKey::StyleComment))
        request.Comment = UnescapeIniText(comment->Value());
    request.UseAspect = ReadDoc(project, DocKey::StyleUseAspect);
    request.Mode = edit ? 1 : 0;
    // A false result leaves the project as it was: no key is written and no undo state is saved.
    if (!frame->Hooks.StyleWizard(request))
        return;
    WriteDoc(project, DocKey::StyleGuid, request.SavedGuid);
    TStyleDescription info;
    // The description is read from the store by the guid just saved, not taken from the request.
    // If it is not found, the guid has still been written and the other keys keep their former
    // values.
    if (frame->Hooks.GetStyleInfo && frame->Hooks.GetStyleInfo(request.SavedGuid, info)) {
        WriteDoc(project, DocKey::StyleName, info.Name);
        WriteDoc(project, DocKey::StyleCategory, info.Category);
        WriteDoc(project, DocKey::StyleAuthor, info.Author);
        WriteDoc(project, DocKey::StyleUseAspect, info.UseAspect);
        WriteDoc(project, DocKey::StyleComment, EscapeIniText(info.Comment).ToUnicode());
    }
    // The keys written above are project options, so the options are marked as changed before the
    // undo state is saved.
    if (project->Undo) {
        project->Undo->MarkOptionsChanged();
        project->Undo->SaveState();
    }
    if (frame->Hooks.SaveStyleIndex)
        frame->Hooks.SaveStyleIndex();
}

// Only hooks that are still empty are filled, so a caller can put its own in place first. The
// wizard hook keeps the frame pointer and reads FormServices from it at each call, so the frame
// must outlive the hooks.
void FillStyleWizardServices(TMainFrame* frame, TMainFrameServices& services,
                             std::function<TRef<TStyleStorageHelper>()> makeStores)
{
    // One set of stores for the three: the wizard files its style in the user store's index
    // in memory, which the index save writes out after the window has read the description.
    auto stores = std::make_shared<TRef<TStyleStorageHelper>>();
    if (!makeStores)
        makeStores = &MakeProgramStyleStores;
    // The stores are made at the first use, not when the hooks are filled. Each hook holds its own
    // copy of this lambda, but the copies share one pointer, so they all reach the same stores. If
    // the maker returned null, the next call tries again.
    const auto storesOf = [stores, makeStores]() -> TStyleStorageHelper* {
        if (!*stores)
            *stores = makeStores();
        return stores->Get();
    };
    if (!services.StyleWizard)
        services.StyleWizard = [frame, storesOf](TStyleWizardRequest& request) {
            TStyleWizardRun run;
            run.Project = request.Project;
            run.Start = request.Start;
            run.Count = request.Count;
            run.Guid = request.Guid;
            run.Name = request.Name;
            run.Category = request.Category;
            run.Author = request.Author;
            run.Comment = request.Comment;
            run.UseAspect = request.UseAspect;
            run.Mode = request.Mode;
            run.Settings = request.Settings;
            run.Stores = storesOf();
            const bool ok = RunStyleWizardDialog(run, frame->FormServices);
            // Copied back whatever the dialog returned; RunStyleWizard reads it only after a true
            // result.
            request.SavedGuid = run.SavedGuid;
            return ok;
        };
    if (!services.GetStyleInfo)
        services.GetStyleInfo = [storesOf](const UnicodeString& guid, TStyleDescription& info) {
            TStyleWizardInfo found;
            // When the guid is not found, info stays untouched.
            if (!GetStoredStyleInfo(storesOf(), guid, found))
                return false;
            info.Name = found.Name;
            info.Category = found.Category;
            info.Author = found.Author;
            info.Comment = found.Comment;
            info.UseAspect = found.UseAspect;
            return true;
        };
    if (!services.SaveStyleIndex)
        services.SaveStyleIndex = [storesOf] {
            // Without a user store, or with no path for its index, there is nowhere to write and
            // the save does nothing.
            if (TKOVStyleStorage* user = storesOf()->GetUserStore(); user && !user->IndexPath.empty())
                user->SaveIndex();
        };
}

void TMainFrame::CreateStyleFromSlides() { RunStyleWizard(this, false); }
void TMainFrame::EditProjectStyle() { RunStyleWizard(this, true); }

// The project's own key comes first. Failing that, the guid is taken from the style options stored
// in the current slide. An empty result means that neither place has one.
UnicodeString TMainFrame::GetProjectStyleGuid(TKovProject* project)
{
    if (!project)
        return {};
    UnicodeString guid = ReadDoc(project, DocKey::StyleGuid);
    if (!guid.empty())
        return guid;
    // A negative current index falls back to slide 0. The null check on the next line covers the
    // case where no slide is returned.
    TSlide* slide = project->Slides->GetItem(std::max(0, project->Slides->GetCurrentIndex()));
    const TIniItem* stored = slide ? FindDocKey(slide->GetSection(), DocKey::StyleOptions) : nullptr;
    if (!stored)
        return {};
    const TByteString& options = stored->Value();
    // The item's value is a complete ini document in escaped form, so it has to be loaded before
    // its GUID key can be read. Only the first section is searched.
    auto doc = New<TIniFile>();
    if (!doc->LoadFromEscapedText(options))
        return {};
    TIniSection* first = doc->SectionList() ? doc->SectionList()->GetSection(0) : nullptr;
    return first ? TIniItem::GetValue(TIniList::FindKey(first, u"GUID")) : UnicodeString();
}

// ---- themes ----

void TMainFrame::EditTheme(const UnicodeString& name)
{
    if (!Hooks.ThemeEditor) {
        NotAvailable("ThemeEditor");
        return;
    }
    const UnicodeString path =
        IncludeTrailingBackslash(GetKovProgram()->GetUserThemesFolder()) + u"Themes.ini";
    // With no themes file yet, the document stays empty and the editor starts from an empty Themes
    // section.
    auto doc = New<TIniFile>();
    if (FileExists(path))
        doc->LoadFromFile(path);
    TIniSection* settings = ProgramSection(u"ThemeCreate");
    TIniSection* themes = doc->ForceSection(u"Themes");
    // The editor works on the section inside doc, so a false result needs no clean-up: the file is
    // simply not written. The folder is created before the save because it may not exist yet.
    if (Hooks.ThemeEditor(themes, name, settings)) {
        ForceDirectories(ExtractFilePath(path, false));
        doc->SaveToFile(path);
    }
}

// ---- styles for files of the file view ----

void TMainFrame::ApplyStyleToFiles()
{
    if (!FProject)
        return;
    // Empty paths and paths that end in a slash or backslash, which name folders, are left out:
    // from "a.jpg" and "pics\" only "a.jpg" remains.
    std::vector<UnicodeString> files;
    if (Hooks.FileViewSelection)
        for (const UnicodeString& p : Hooks.FileViewSelection().Selected)
            if (!p.empty() && p.back() != u'/' && p.back() != u'\\')
                files.push_back(p);
    // Nothing chosen: no blank slide is left behind for a dialog with nothing to fill it.
    if (files.empty())
        return;
    TSlides* slides = FProject->Slides;
    slides->SetAllSelected(false);
    RunCommand(2, 3003, nullptr);  // a blank slide
    // The new slide is taken to be the last one. It becomes both the current and the only selected
    // slide before the dialog opens.
    const int32_t last = slides->GetCount() - 1;
    if (last >= 0) {
        slides->SetAllSelected(false);
        slides->SetCurrentIndex(last, false);
        slides->GetItem(last)->SetSelected(true);
    }
    ShowStylesDialog(&files);
}

// ---- quick styles ----

bool TMainFrame::CaptureQuickStyle()
{
    // The former capture is dropped before any check, so each early return leaves no quick style
    // behind and the flag in State agrees with it.
    QuickStyle = nullptr;
    State.QuickStyleExists = false;
    if (!FProject)
        return false;
    const int32_t first = FProject->Slides->GetFirstSelected();
    if (first < 0)
        return false;
    if (!Hooks.CaptureStyle) {
        NotAvailable("QuickStyle");
        return false;
    }
    QuickStyle = Hooks.CaptureStyle(FProject.Get(), first);
    State.QuickStyleExists = bool(QuickStyle);
    return State.QuickStyleExists;
}

bool TMainFrame::ApplyQuickStyle(TKovProject* project, TRefObject* quickStyle)
{
    if (!quickStyle || !project)
        return false;
    if (!Hooks.ApplyStyle) {
        NotAvailable("QuickStyle");
        return false;
    }
    const bool applied = Hooks.ApplyStyle(project, quickStyle, true, true);
    AfterStyleApplied();
    return applied;
}

// ---- the older style folder layout ----

UnicodeString MigratedStyleFileName(const UnicodeString& value)
{
    // "%store%\Styles\Store\My\a" splits into five parts, three are dropped, and the result is
    // "%store%\Slide Styles\My\a". "%styles%\a" loses one part and becomes "%store%\Slide
    // Styles\a".
    std::vector<UnicodeString> parts = SplitAtBackslash(value);
    size_t drop = 0;
    if (SameText(parts[0], u"%styles%")) {
        drop = 1;
    } else if (SameText(parts[0], u"%store%")) {
        drop = 1;
        // This is already the new layout. Dropping both parts and putting the same prefix back
        // makes a second conversion harmless.
        if (parts.size() > 1 && SameText(parts[1], u"Slide Styles")) {
            drop = 2;
        } else if (parts.size() > 1 && SameText(parts[1], u"Styles")) {
            drop = 2;
            if (parts.size() > 2 && SameText(parts[2], u"Store"))
                drop = 3;
        }
    } else {
        // A value that starts with neither placeholder, such as an absolute path, is returned
        // unchanged.
        return value;
    }
    UnicodeString result = u"%store%\\Slide Styles";
    for (size_t i = drop; i < parts.size(); ++i)
        result += u"\\" + parts[i];
    return result;
}

// Returns false and changes nothing when root has no Styles/Store folder.
bool MigrateStyleFolders(const UnicodeString& root)
{
    const fs::path base = PathOf(root);
    const fs::path styles = base / "Styles";
    const fs::path store = styles / "Store";
    std::error_code ec;
    if (!fs::is_directory(store, ec))
        return false;
    const fs::path dest = base / "Slide Styles";
    fs::create_directories(dest, ec);
    // The entries are collected before anything moves, because it is unspecified whether a
    // directory iterator sees changes made while it runs. Sorting makes the order of the moves the
    // same each time.
    std::vector<fs::path> items;
    for (const fs::directory_entry& e : fs::directory_iterator(store, ec))
        items.push_back(e.path());
    std::sort(items.begin(), items.end());
    for (const fs::path& item : items) {
        const fs::path target = dest / item.filename();
        // On a name clash an existing target folder wins and the old one is skipped, while an
        // existing target file is replaced by the old one.
        if (fs::is_directory(item, ec)) {
            if (fs::is_directory(target, ec))
                continue;  // never merged
        } else if (fs::is_regular_file(target, ec)) {
            // Windows refuses to delete a read-only file, so write permission is added before the
            // removal.
            fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
            fs::remove(target, ec);
        }
        MoveItem(item, target);
    }
    fs::remove(store, ec);  // only when it was emptied
    const fs::path index = styles / "userstyles_v9.ini";
    if (fs::is_regular_file(index, ec)) {
        // The index names its style files by the old placeholders, so each filename value is
        // converted. The result is saved in the new folder, since the old Styles folder is removed
        // afterwards.
        auto doc = New<TIniFile>();
        if (doc->LoadFromFile(UTF8ToUnicode(index.string()))) {
            TSectionList* sections = doc->SectionList();
            for (int32_t i = 0; i < TObjectList::GetCount(sections); ++i) {
                TIniItem* key = TIniList::FindKey(sections->GetSection(i), u"filename");
                if (!key)
                    continue;
                const UnicodeString old = TIniItem::GetValue(key);
                const UnicodeString now = MigratedStyleFileName(old);
                // Sections without the key, and values that the conversion leaves alone, are not
                // written to.
                if (now != old)
                    TIniItem::SetValue(key, now);
            }
            doc->SaveToFile(UTF8ToUnicode((dest / "userstyles_v9.ini").string()));
        }
    }
    fs::remove_all(styles, ec);
    return true;
}

// Does nothing unless the program has both a beta label and a user styles folder.
void MigrateUserStyleFolders()
{
    TKovProgram* program = GetKovProgram();
    if (!program || program->BetaLabel.empty() || program->UserStylesFolder.empty())
        return;
    const fs::path root = PathOf(program->GetStylesAndEffectsFolder());
    std::error_code ec;
    // The folders are moved only while the new one is absent and the old one present, so once
    // Slide Styles exists this step is passed over at later starts.
    if (!fs::is_directory(root / "Slide Styles", ec) && fs::is_directory(root / "Styles", ec))
        MigrateStyleFolders(UTF8ToUnicode(root.string()));
    const fs::path slideStyles = PathOf(program->GetUserSlideStylesFolder());
    // An existing styles.ini is never replaced here. The copy is made only when it is missing, and
    // userstyles_v9.ini stays beside it.
    if (!fs::exists(slideStyles / "styles.ini", ec) &&
        fs::exists(slideStyles / "userstyles_v9.ini", ec))
        fs::copy_file(slideStyles / "userstyles_v9.ini", slideStyles / "styles.ini",
                      fs::copy_options::overwrite_existing, ec);
}

}  // namespace kov
