// ThemeEditorDialog - the theme dialog around the theme editor.
#include "ThemeEditorDialog.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "ThemeEditor.h"
#include "ThemeEditorTexts.h"
#include "StylePageViewer.h"
#include "qxKOVStyleStorage.h"
#include "qxStyleThemes.h"
#include "qxThemeWizardBuilder.h"
#include "qxThreadWizardBuilder.h"
#include "qxXMLTemplates.h"
#include "ProgramTypes.h"
#include "qxFrameShowViewer.h"
#include "qxKovFileAccessor2.h"
#include "qxKovPathMacros.h"
#include "qxKovSamplePictures.h"
#include "qxControlsCommon.h"
#include "qxTemplateIniUtils.h"
#include "qxVirtFileResSys.h"
#include "qxFrameMessageBox.h"
#include "qxFrameEdit.h"
#include "qxControlStyles.h"
#include "qxFormServices.h"
#include "qxStdFrameControls.h"
#include "qxInputTypes.h"
#include "qxIni.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qxFileCopyUtils.h"
#include "qyStringUtils.h"
#include "qxCaseFolding.h"
#include "qxStringUtils.h"
#include <algorithm>
#include <set>

namespace kov {

namespace {

// A theme that repeats its styles thousands of times still previews with a bounded build.
constexpr int32_t kMaxPreviewPictures = 200;

TControlStyles* DialogStyles(TFrameControl* c) { return c ? c->GetStyles() : nullptr; }

// A control without styles counts as unscaled: the factor is 1.0, so default sizes multiplied by
// it stay as they are.
double DialogScale(TFrameControl* c, bool vertical)
{
    TControlStyles* s = DialogStyles(c);
    return s ? (vertical ? s->ScaleY : s->ScaleX) : 1.0;
}

// The first object of list named name (without case) whose type is typeName.
TIniObject* FindTypedObject(TIniList* list, const UnicodeString& name,
                            const UnicodeString& typeName)
{
    // A null list simply finds nothing. Callers rely on this to nest lookups: the result of a
    // group search can be passed on as the list to search for the theme, even when the group was
    // not found.
    if (!list)
        return nullptr;
    for (TIniObject* o = list->GetFirstObject(); o; o = list->GetNextObject(o))
        if (SameText(o->GetName(), name) && SameText(TIniItem::GetValue(o), typeName))
            return o;
    return nullptr;
}

// The language key is passed as its own fallback text, so getting the key back means that there is
// no text for this name. The name is then shown as it is stored, not in its key form.
UnicodeString ThemeDisplayName(const UnicodeString& name)
{
    const UnicodeString key = TextToLangKey(name);
    const UnicodeString shown = ThemeNameText(key, key);
    return shown == key ? name : shown;
}

// The preview shows' slides name their pictures "noimage:<aspect>,<k>": they show the sample
// pictures; every other name is the program's.
class TPreviewPictureSource final : public TFileAccessorIntf {
public:
    TRef<TStream> OpenStream(const UnicodeString& name) override
    {
        // Only pictures are replaced by samples. Streams come from the program's default accessor,
        // and without one the result is an empty reference.
        TFileAccessor* files = DefaultFileAccessor();
        return files ? files->OpenStream(name) : TRef<TStream>();
    }
    TRef<TImage> GetImage(const UnicodeString& name) override
    {
        static const UnicodeString kPrefix = u"noimage:";
        // The name must be longer than the prefix, so a bare "noimage:" is treated like any other
        // name. The prefix is compared without case.
        if (name.size() > kPrefix.size() && SameText(name.substr(0, kPrefix.size()), kPrefix)) {
            // The number is taken after the last comma: "noimage:1,3" gives k = 3. A missing comma
            // or an unreadable number gives k = 0, for which there is no sample, and the name then
            // goes on to the program's accessor below.
            const size_t comma = name.rfind(u',');
            const int32_t k =
                comma == UnicodeString::npos ? 0 : StrToIntDef(name.substr(comma + 1), 0);
            if (TRef<TImage> picture = PreviewSamplePicture(k))
                return picture;
        }
        TFileAccessor* files = DefaultFileAccessor();
        return files ? files->GetImage(name) : TRef<TImage>();
    }
};

}  // namespace

TRef<TImage> PreviewSamplePicture(int32_t k)
{
    // The remainder of a negative number is negative in C++, so 256 is added and the remainder
    // taken again to bring n into 0..255: k = -1 gives 255, k = 256 gives 0 and k = 257 gives 1.
    const int32_t n = ((k % 256) + 256) % 256;
    if (n == 0)
        return TRef<TImage>();
    // Odd n gives sample 1 and even n sample 2: n = 1 gives 0 % 2 + 1 = 1, n = 2 gives 2, and n =
    // 3 gives 1 again.
    return SamplePicture((n - 1) % 2 + 1);
}

// The theme is looked for inside the named group only, so a theme of the same name in another
// group does not count. A null section or an unknown group gives false.
bool ThemeExistsInSection(TIniSection* themes, const UnicodeString& group,
                          const UnicodeString& name)
{
    TIniObject* g = FindTypedObject(themes, group, u"grouptheme");
    return g && FindTypedObject(g, name, u"theme");
}

// Builds the controls and connects the editor to this dialog. The editor's callbacks hold a plain
// pointer to the dialog, so they must not be called once the dialog is gone. The base call comes
// first because the editor is placed in the client panel that the base class provides.
void TKOVThemeDlg::InitControls()
{
    TFrameDialogForm::InitControls();
    Themes = New<TIniSection>();
    TFramePanel* client = GetClientPanel();
    Editor = CreateThemeEditor(client);
    Editor->OnPreview = [this](TIniObject* theme, const UnicodeString&, const UnicodeString& id) {
        RequestPreview(theme, id);
    };
    Editor->OnFillThemeNames = [this](std::vector<UnicodeString>& names) {
        FillNames(names, false);
    };
    Editor->OnFillGroupNames = [this](std::vector<UnicodeString>& names) {
        FillNames(names, true);
    };
    Editor->OnChange = [this](TThemeEditor*) { UpdateOk(); };
    Editor->OnOpenPreview = [this](TRefObject* show, int32_t startMs) {
        OpenPreview(show, startMs);
    };
    // Seeking and pausing do nothing until OpenPreview has made the viewer.
    Editor->OnSeekPreview = [this](int32_t ms) {
        if (PreviewViewer)
            PreviewViewer->GetViewer()->SetPosition(ms);
    };
    Editor->OnPausePreview = [this](bool paused) {
        if (PreviewViewer)
            PreviewViewer->GetViewer()->SetPaused(paused);
    };
    // The events subscribed to here arrive in HandleEvent, which tells them apart by sender and
    // code.
    if (Editor->PreviewPanel)
        Editor->PreviewPanel->GetEvents()->Add(fcResize, this);
    if (Editor->NameEdit)
        Editor->NameEdit->GetEvents()->Add(fcChange, this);
    if (Editor->GroupEdit)
        Editor->GroupEdit->GetEvents()->Add(fcChange, this);
    OkButton = AddOkButton();
    CancelButton = AddCancelButton();

    TKovProgram* program = GetKovProgram();
    const UnicodeString builtInFolder = program->GetBuiltinSlideStylesFolder();
    const UnicodeString userFolder = program->GetUserSlideStylesFolder();
    // When both folders are the same, only the user store is given the path of styles.ini.
    // Otherwise one file would be open in two stores, one of them read-only.
    auto builtIn = New<TKOVStyleStorage>(
        SameText(builtInFolder, userFolder)
            ? UnicodeString()
            : IncludeTrailingBackslash(builtInFolder) + u"styles.ini");
    auto user = New<TKOVStyleStorage>(IncludeTrailingBackslash(userFolder) + u"styles.ini");
    for (TKOVStyleStorage* s : {builtIn.Get(), user.Get()}) {
        s->ButtonsFolder = program->ButtonsFolder;
        // The style reader compares source projects with the full version ("12.04"): the
        // short one reads as an older program that opens none of them.
        s->VersionText = program->Version + program->Release;
        s->ReadOnly = false;
    }
    // This must follow the loop, which makes both stores writable.
    builtIn->ReadOnly = true;
    // A default style that is already set is kept. Otherwise "No Style" is taken from the built-in
    // store first and from the user's store second; if neither has it, the default stays unset.
    if (!GetDefaultStyle()) {
        TKovTemplate* none = builtIn->GetTemplate(u"No Style", kStyleKeyName);
        if (!none)
            none = user->GetTemplate(u"No Style", kStyleKeyName);
        if (none)
            SetDefaultStyle(none);
    }
    SetStores(builtIn.Get(), user.Get());
    AlignPanels();
}

void TKOVThemeDlg::SetStores(TKOVStyleStorage* builtIn, TKOVStyleStorage* user)
{
    Editor->SetStyleStores({builtIn, user});
}

// The preview builder is stopped before anything else goes, because its callback leads to
// PreviewBuilt, which uses the editor. The base class is disposed last, after the dialog has let
// go of its own references.
void TKOVThemeDlg::Dispose()
{
    StopPreviewBuilder();
    PreviewPictures.Reset();
    Settings.Reset();
    Themes.Reset();
    TFrameDialogForm::Dispose();
}

// Collects the group names, or the theme names of all groups together, in the form the user sees
// them. A name that occurs in several groups is listed once.
void TKOVThemeDlg::FillNames(std::vector<UnicodeString>& names, bool groups)
{
    // Duplicates are judged by the shown text, not by the stored name, so two stored names with
    // the same translation give one entry. The comparison is exact: "Sea" and "sea" are both
    // listed. Names already in the vector at the call are not checked, but they are sorted along
    // with the new ones.
    std::set<UnicodeString> seen;
    auto add = [&](const UnicodeString& name) {
        const UnicodeString shown = ThemeDisplayName(name);
        if (seen.insert(shown).second)
            names.push_back(shown);
    };
    for (TIniObject* g = Themes ? Themes->GetFirstObject() : nullptr; g;
         g = Themes->GetNextObject(g)) {
        if (!SameText(TIniItem::GetValue(g), u"grouptheme"))
            continue;
        if (groups) {
            add(g->GetName());
            continue;
        }
        for (TIniObject* t = g->GetFirstObject(); t; t = g->GetNextObject(t))
            if (SameText(TIniItem::GetValue(t), u"theme"))
                add(t->GetName());
    }
    std::sort(names.begin(), names.end(), [](const UnicodeString& a, const UnicodeString& b) {
        return CompareStr(a, b, true) < 0;
    });
}

void TKOVThemeDlg::LoadThemeByKey(TIniSection* themes, const UnicodeString& key)
{
    // The dialog works on its own copy: the name lists and the overwrite question look at Themes,
    // while the caller's section changes only when SaveThemeToSection is called on it. A null
    // section leaves the copy empty.
    Themes->Clear();
    if (themes)
        Themes->Assign(themes);
    const size_t bar = key.find(u'|');
    // "Sea|Waves" gives the group "Sea" and the name "Waves". Without a bar, substr takes the
    // whole key as the group and the name stays empty.
    const UnicodeString group = key.substr(0, bar);
    const UnicodeString name = bar == UnicodeString::npos ? UnicodeString() : key.substr(bar + 1);
    if (key.empty()) {
        // An empty key stands for a new theme: null pointers leave the choice of both names to the
        // editor.
        Editor->SetGroupName(nullptr);
        Editor->SetThemeName(nullptr);
    } else {
        Editor->SetGroupName(&group);
        Editor->SetThemeName(&name);
    }
    // The names are read back from the editor, not taken from the key, because for an empty key
    // the editor has set them itself.
    LoadThemeIntoEditor(Editor->GetGroupName(), Editor->GetThemeName());
}

void TKOVThemeDlg::LoadThemeIntoEditor(const UnicodeString& group, const UnicodeString& name)
{
    // The editor is first emptied under the new names and filled only if the theme is found. An
    // unknown theme therefore leaves an editor with these names and no rows from the theme shown
    // before.
    Editor->SetTheme(nullptr, group, name);
    TIniObject* g = FindTypedObject(Themes.Get(), group, u"grouptheme");
    if (TIniObject* t = FindTypedObject(g, name, u"theme"))
        Editor->SetTheme(t, group, name);
    UpdateOk();
}

void TKOVThemeDlg::SetDialogSettings(TIniSection* settings)
{
    Settings = TRef<TIniSection>::Share(settings);
    if (Settings) {
        // Only the default is scaled; a stored size is used as it is, since SaveDialogSettings
        // stores the pane's real size. At a scale of 1.5 a missing width gives 480 * 1.5 = 720,
        // while a stored "600" stays 600.
        PreviewWidth = int32_t(TIniList::ReadString(Settings.Get(), u"PreviewWidth", {}).empty()
                                   ? 480 * DialogScale(this, false)
                                   : StrToIntDef(TIniList::ReadString(Settings.Get(),
                                                                      u"PreviewWidth", {}), 480));
        PreviewHeight = int32_t(TIniList::ReadString(Settings.Get(), u"PreviewHeight", {}).empty()
                                    ? 240 * DialogScale(this, true)
                                    : StrToIntDef(TIniList::ReadString(Settings.Get(),
                                                                       u"PreviewHeight", {}),
                                                  240));
    } else {
        PreviewWidth = 270;
        PreviewHeight = 200;
    }
    // Stored values come from a settings file and can be zero, negative or huge; the editor is
    // given a size from 1 to 20000 in each direction.
    PreviewWidth = std::clamp(PreviewWidth, 1, 20000);
    PreviewHeight = std::clamp(PreviewHeight, 1, 20000);
    Editor->SetPreviewSize(PreviewWidth, PreviewHeight);
}

// The sizes are read from the live pane and form, so this has to run before the form is freed.
// Without settings nothing is stored.
void TKOVThemeDlg::SaveDialogSettings()
{
    if (!Settings)
        return;
    TIniList::WriteString(Settings.Get(), u"PreviewWidth", IntToStr(Editor->PreviewPanel->Width()));
    TIniList::WriteString(Settings.Get(), u"PreviewHeight",
                          IntToStr(Editor->PreviewPanel->Height()));
    TIniList::WriteString(Settings.Get(), u"FormWidth", IntToStr(Width()));
    TIniList::WriteString(Settings.Get(), u"FormHeight", IntToStr(Height()));
}

bool TKOVThemeDlg::NamesAreFolders()
{
    return IsSafeFolderName(Editor->GetGroupName()) && IsSafeFolderName(Editor->GetThemeName());
}

void TKOVThemeDlg::UpdateOk()
{
    // The editor's OnChange is connected before the Ok button is made, so a change can arrive
    // while there is no button yet.
    if (!OkButton || !Editor)
        return;
    // The editor saves into a throwaway object without a parent, and the "Count" written there
    // tells whether the theme has a style. This tests the theme as it would be saved and leaves
    // Themes untouched.
    auto scratch = TRef<TIniObject>::Adopt(TIniObject::Create(nullptr, u"x", u"theme"));
    const bool hasStyle = Editor->SaveTheme(scratch.Get()) &&
                          StrToIntDef(TIniList::ReadString(scratch.Get(), u"Count", u"0"), 0) > 0;
    OkButton->SetEnabled(hasStyle && NamesAreFolders());
}

void TKOVThemeDlg::PausePreview() { Editor->SetPreviewPaused(true); }

void TKOVThemeDlg::Finish(int32_t result)
{
    if (result == 1 && OkButton && !OkButton->IsEnabled())
        return;  // Enter while Ok is off does nothing
    const UnicodeString group = Editor->GetGroupName(), name = Editor->GetThemeName();
    PausePreview();
    // The question is asked against the copy taken when the theme was loaded. Saving an existing
    // theme under its own name therefore asks as well.
    if (result == 1 && ThemeExistsInSection(Themes.Get(), group, name)) {
        bool replace = false;
        if (ConfirmOverwrite) {
            replace = ConfirmOverwrite(name);
        } else {
            // The answer is the position of the button in the list: 0 is Replace, and any other
            // result counts as a refusal.
            replace =
                ShowMessageBox(FormServicesOf(this),
                               ThemeText(u"MSG_ThemeInstall_Exists",
                                         u"?Theme with this name already exists. Do you want to "
                                         u"overwrite this them?"),
                               name,
                               {ThemeText(u"BtnReplace", u"?Replace"),
                                ThemeText(u"BtnCancel_nohotkey", u"?Cancel")},
                               {}, 0, 1) == 0;
        }
        // A refusal turns Ok into Cancel. The dialog still closes, with nothing to save.
        if (!replace)
            result = 0;
    }
    // OnClose is told the final result, after the overwrite question, and before the form closes.
    // The form services can be missing when the dialog runs on another host.
    if (OnClose)
        OnClose(result == 1);
    if (TFormServices* services = FormServicesOf(this))
        services->Close(result == 1);
}

void TKOVThemeDlg::OpenPreview(TRefObject* show, int32_t startMs)
{
    // The show arrives as a general object. Null or an object of another type is ignored, and the
    // preview that is open stays.
    auto* model = dynamic_cast<TShowModel*>(show);
    if (!model || !Editor->PreviewPanel)
        return;
    // The viewer and its picture source are made once and used again for later previews. A new
    // viewer is placed here because resize events only tell of later changes of the pane.
    if (!PreviewViewer) {
        PreviewViewer = HandToParent(
            new TFrameKOVViewerPanel(Editor->PreviewPanel->CreateChildFrame()), u"themepreview");
        PreviewPictures = TRef<TFileAccessorIntf>::Adopt(new TPreviewPictureSource());
        PlacePreviewViewer();
    }
    PreviewViewer->GetViewer()->OpenShowEx(PreviewPictures.Get(), model->Doc.Get(), false, true,
                                           startMs, &model->Times);
}

void TKOVThemeDlg::PlacePreviewViewer()
{
    // Never smaller than a readable picture, even while the pane is squeezed.
    if (PreviewViewer && Editor->PreviewPanel)
        PreviewViewer->SetBoundsRect({0, 0, std::max(120, Editor->PreviewPanel->Width()),
                                      std::max(90, Editor->PreviewPanel->Height())});
}

// Handles the events that InitControls subscribed to and the clicks of the two buttons; everything
// else goes to the base class.
void TKOVThemeDlg::HandleEvent(TRefObject* sender, int32_t code, void* param)
{
    if (code == fcResize && Editor && sender == Editor->PreviewPanel) {
        PlacePreviewViewer();
        return;
    }
    if (code == fcClick && (sender == OkButton || sender == CancelButton)) {
        Finish(sender == OkButton ? 1 : 0);
        return;
    }
    if (code == fcChange && Editor &&
        (sender == Editor->NameEdit || sender == Editor->GroupEdit)) {
        UpdateOk();
        return;
    }
    TFrameDialogForm::HandleEvent(sender, code, param);
}

// Enter and Escape act as Ok and Cancel, but only when no control has taken the key. The repeat
// edit of a style row marks both as handled, so there they end the edit and not the dialog.
void TKOVThemeDlg::BubbleKey(TKeyboardData& key)
{
    TFrameDialogForm::BubbleKey(key);
    if (key.Handled || key.Kind != kdKeyDown)
        return;
    if (key.Key == vkReturn) {
        key.Handled = true;
        Finish(1);
    } else if (key.Key == vkEscape) {
        key.Handled = true;
        Finish(0);
    }
}

// ---- saving ----

bool TKOVThemeDlg::SaveThemeToSection(TIniSection* section)
{
    return Editor && WriteEditedTheme(*Editor, section);
}

bool WriteEditedTheme(TThemeEditor& editor, TIniSection* section)
{
    const UnicodeString group = editor.GetGroupName(), name = editor.GetThemeName();
    // All conditions are checked before the section is touched. The names are used as folder names
    // in the paths below, so this check must stay ahead of any file work.
    if (!section || !IsSafeFolderName(group) || !IsSafeFolderName(name) ||
        editor.StyleRowCount() == 0)
        return false;
    // An existing group and theme are reused, so overwriting a theme does not add a second object
    // of the same name.
    TIniObject* g = FindTypedObject(section, group, u"grouptheme");
    if (!g)
        g = TIniObject::Create(section, group, u"grouptheme");
    TIniObject* t = FindTypedObject(g, name, u"theme");
    if (!t)
        t = TIniObject::Create(g, name, u"theme");
    if (!editor.SaveTheme(t))
        return false;
    TIniList::WriteString(section, u"minorversion", IntToStr(kThemesMinorVersion));
    // The lookup ignores case, so the object found may be spelled differently: saving "ocean" over
    // "Ocean" renames it to what the user typed.
    t->SetName(name);
    TIniItem::SetValue(t, u"theme");
    g->SetName(group);
    TIniItem::SetValue(g, u"grouptheme");

    // The theme folder keeps copies of the user's styles: copies of styles the user still has
    // are refreshed, copies of styles that are gone stay the theme's own.
    const UnicodeString themeFolder = u"%store%\\Themes\\" + group + u"\\" + name;
    const UnicodeString folder = ExpandPathMacros(themeFolder);
    if (!folder.empty() && DirectoryExists(folder)) {
        // The subfolders are collected first and deleted after the listing has ended, so the
        // folder does not change while it is being read.
        std::vector<UnicodeString> subfolders;
        try {
            EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
                if (p.IsFolder && IsStyleGUIDText(p.Name))
                    subfolders.push_back(p.Name);
                return true;
            });
        } catch (const std::exception&) {
            // After a failed listing the partial result is dropped and no copy is deleted.
            subfolders.clear();
        }
        // Both paths are made of checked single folder names and a GUID: nothing outside the
        // theme's folder is ever removed.
        for (const UnicodeString& guid : subfolders) {
            // The user's style still existing is the condition for deleting its copy; the loop
            // below then makes a new one if the theme still uses the style. Without this test, a
            // copy whose original is gone would be lost for good.
            const UnicodeString style = ExpandPathMacros(u"%styles%\\" + guid + u"\\style.xml");
            if (!style.empty() && FileExists(style))
                DeleteFolder(IncludeTrailingBackslash(folder) + guid);
        }
    }
    // The count is limited to kMaxThemeRows, so a damaged value cannot make the loop run on. Items
    // are numbered from 1.
    const int32_t count =
        std::clamp(StrToIntDef(TIniList::ReadString(t, u"Count", u"0"), 0), 0, kMaxThemeRows);
    for (int32_t i = 1; i <= count; ++i) {
        const UnicodeString value = TIniList::ReadString(t, u"item" + IntToStr(i), {});
        // An item reads like "{GUID},Min|2,Max|4" and the style key is the part before the first
        // comma; without a comma it is the whole value.
        const UnicodeString guid = value.substr(0, value.find(u','));
        if (guid.empty() || !IsStyleGUIDText(guid))
            continue;
        const UnicodeString target = themeFolder + u"\\" + guid;
        // A copy that holds source.kov is kept. This covers styles the user no longer has, and a
        // style used in two rows, whose copy was made for the first of them.
        if (ResourceExists(target + u"\\source.kov"))
            continue;
        const UnicodeString source = ExpandPathMacros(u"%styles%\\" + guid);
        if (source.empty() || !DirectoryExists(source))
            continue;
        std::vector<UnicodeString> files;
        try {
            EnumFolder(source, u"*", [&](int32_t, const TFileParams& p, bool&) {
                if (!p.IsFolder)
                    files.push_back(p.Name);
                return true;
            });
        } catch (const std::exception&) {
            // A style folder that cannot be listed costs the theme only this copy; the other
            // styles are still handled and the theme counts as saved.
            continue;
        }
        const UnicodeString dest = ExpandPathMacros(target);
        if (dest.empty())
            continue;
        ForceDirectories(dest);
        for (const UnicodeString& file : files) {
            // The last seven characters, ".kovlnk", are cut from the copy's name:
            // "photo.jpg.kovlnk" becomes "photo.jpg". A file named just ".kovlnk" keeps its name,
            // since nothing would be left of it.
            UnicodeString out = file;
            if (out.size() > 7 && SameText(out.substr(out.size() - 7), u".kovlnk"))
                out.resize(out.size() - 7);
            CopySingleFile(IncludeTrailingBackslash(source) + file,
                           IncludeTrailingBackslash(dest) + out, false, true, true);
        }
    }
    return true;
}

// ---- previews ----

void TKOVThemeDlg::StopPreviewBuilder()
{
    if (!PreviewBuilder)
        return;
    // The callback is removed before the worker is stopped, so a build that finishes during the
    // stop no longer reaches the dialog.
    PreviewBuilder->SetOnBuilt(nullptr);
    StopAndFreeMonitor(PreviewBuilder);
    // With the pointer cleared, a second stop does nothing, and a later RequestPreview would start
    // a new worker.
    PreviewBuilder = nullptr;
    PendingBuildId.clear();
}

void TKOVThemeDlg::RequestPreview(TIniObject* theme, const UnicodeString& requestId)
{
    if (!theme)
        return;
    if (!PreviewBuilder) {
        // One worker serves all previews and is started with the first request. Detach makes the
        // dialog its owner through a plain pointer, which StopPreviewBuilder has to release.
        PreviewBuilder = New<TThreadWizardBuilder>().Detach();
        PreviewBuilder->SetOnBuilt([this](TThreadWizardBuilder* sender, TIniFile* document) {
            PreviewBuilt(sender, document);
        });
        PreviewBuilder->Start();
    }
    TRef<TThemeItemEx> item =
        ReadTheme(theme, theme->GetName(), TIniItem::GetValue(theme));
    if (!item)
        return;
    // Every chosen style gets its share of the sample pictures, so the preview shows what a
    // show of the theme looks like before the user has picked a single picture.
    auto builder = TRef<TThemeWizardBuilder>::Adopt(
        new TThemeWizardBuilder(item.Get(), -1, false, -1));
    // The number of pictures is the sum over the styles, up to the limit: styles taking 40, 50 and
    // 60 pictures give 150, while a sum of 500 is cut to 200.
    int32_t pictures = 0;
    for (const TRef<TKovTemplate>& style : builder->Styles)
        pictures += style->GetImageCount();
    for (int32_t i = 1; i <= std::min(pictures, kMaxPreviewPictures); ++i)
        builder->AddPicture(NoImagePicture(i));
    builder->Prepare(0);
    // Detach hands the builder over to the worker, so it must not be used here afterwards. The new
    // id replaces the old one, which makes the latest request the only one whose result
    // PreviewBuilt accepts.
    PendingBuildId = PreviewBuilder->RequestBuild(builder.Detach());
    PendingRequestId = requestId;
}

void TKOVThemeDlg::PreviewBuilt(TThreadWizardBuilder* sender, TIniFile* document)
{
    // The document is taken over before any test, so it is released on the early return too.
    auto doc = TRef<TIniFile>::Adopt(document);
    // A result whose id is not the pending one belongs to an earlier request and is dropped, so an
    // old preview cannot replace a newer one.
    if (!sender || sender->GetCurrentId() != PendingBuildId || !doc)
        return;
    // The built document's times are read once: the entries and the player take them.
    TRef<TShowModel> show = ShowModelOf(doc.Get());
    Editor->ShowPreview(show.Get(), ThemePreviewEntries(doc.Get(), show->Times),
                        PendingRequestId);
}

UnicodeString ThemePreviewEntries(TIniFile* built, const TShowTimes& slideTimes)
{
    UnicodeString entries;
    TIniSection* times = built ? TIniFile::FindSection(built, u"ThemeTimes") : nullptr;
    // Without a document or the section the loop does not run and the result is empty.
    for (int32_t i = 0; times && i < times->Count(); ++i) {
        TIniItem* key = times->Items(i);
        if (!key || !IsStyleGUIDText(key->GetName()))
            continue;  // the section's other keys (the undo mark) name no style
        // The number of slides before the style's first one: the style begins where the last
        // of them ends, and the first style (0 slides before it) at the show's start.
        const int32_t before = StrToIntDef(TIniItem::GetValue(key), 1);
        // With "{A}" = 0 and "{B}" = 3, and the third slide ending at 15000 ms, the result is
        // "{A}|0,{B}|15000".
        const UnicodeString at = IntToStr(EndOfSlide(slideTimes, before));
        if (!entries.empty())
            entries += u",";
        entries += key->GetName() + u"|" + at;
    }
    return entries;
}

// ---- opening ----

TKOVThemeDlg* ShowThemeDialog(TFormServices* services, TIniSection* themes,
                              const UnicodeString& key, TIniSection* settings, const TRect& owner)
{
    if (!services)
        services = CreateFormServices(1, false);
    services->IsMainForm = false;
    auto* dialog = CreateDialogForm<TKOVThemeDlg>(services->RootControl);
    services->SetCaption(GetLangText(u"Themes", u"Caption", u"Edit Theme?"));
    const double sx = DialogScale(dialog, false), sy = DialogScale(dialog, true);
    // The default and the smallest size grow with the scale: at 1.5 the form opens at 1425 x 1050
    // and cannot go below 1200 x 900.
    int32_t w = int32_t(950 * sx), h = int32_t(700 * sy);
    if (settings) {
        // A stored size is raised to the smallest size if needed: at a scale of 1.5 a stored width
        // of 900 becomes 1200. A missing or unreadable value keeps the default.
        w = std::clamp(StrToIntDef(TIniList::ReadString(settings, u"FormWidth", {}), w),
                       int32_t(800 * sx), 20000);
        h = std::clamp(StrToIntDef(TIniList::ReadString(settings, u"FormHeight", {}), h),
                       int32_t(600 * sy), 20000);
    }
    services->SetMinSize(int32_t(800 * sx), int32_t(600 * sy));
    services->SetClientSize(w, h);
    dialog->SetBoundsRect({0, 0, w, h});
    // The settings come before the theme, so the editor already has its preview size when the
    // theme is loaded.
    dialog->SetDialogSettings(settings);
    dialog->LoadThemeByKey(themes, key);
    dialog->Editor->FocusThemeName();
    // A rectangle without width means that there is no owner window, and the form goes to the
    // middle of the screen.
    if (owner.Right > owner.Left)
        services->CenterInRect(owner);
    else
        services->CenterOnScreen();
    return dialog;
}

}  // namespace kov

namespace kov {

namespace {
// Set only while RunThemeDialog is running; a dialog made directly by ShowThemeDialog does not
// appear here.
TKOVThemeDlg* GRunningThemeDialog = nullptr;
}  // namespace

TKOVThemeDlg* RunningThemeDialog() { return GRunningThemeDialog; }

bool RunThemeDialog(TIniSection* themes, const UnicodeString& key, TIniSection* settings)
{
    if (!themes)
        return false;
    TFormServices* owner = MainFormServices();
    const TRect ownerRect = owner ? TFormServices::GetBoundsRect(owner) : TRect{};
    TFormServices* services = CreateFormServices(1, false);
    // Frees the form on every way out, exceptions included. It is declared before the running
    // marker below and so destroyed after it: RunningThemeDialog already returns null when the
    // form goes.
    struct TFreeThemeServices {
        TFormServices* S;
        ~TFreeThemeServices() { Free(S); }
    } guard{services};
    TKOVThemeDlg* dialog = ShowThemeDialog(services, themes, key, settings, ownerRect);
    GRunningThemeDialog = dialog;
    struct TThemeDialogRunning {
        ~TThemeDialogRunning() { GRunningThemeDialog = nullptr; }
    } running;
    // The dialog outlives the modal loop, because only the guard frees the form. That is why the
    // editor can still be read for saving here.
    bool ok = services->ShowModal(owner);
    if (ok)
        ok = dialog->SaveThemeToSection(themes);
    // The sizes are kept after Cancel as well. The result is true only if the theme was really
    // written.
    dialog->SaveDialogSettings();
    return ok;
}

}  // namespace kov
