// KovProjectDialogs - the questions and windows of the project document's commands.
#include "KovProjectDialogs.h"
#include "qxKovPathMacros.h"
#include "qyStringUtils.h"

namespace kov {

TProjectInputQueryFunc ProjectInputQueryHook;
TProjectMessageBoxFunc ProjectMessageBoxHook;
TShowMissingFilesFunc ShowMissingFilesHook;
TProjectSaveDialogFunc ProjectSaveDialogHook;
TCreateProjectProgressFunc CreateProjectProgressHook;

bool ProjectInputQuery(TFormComponent* owner, const UnicodeString& caption,
                       const UnicodeString& prompt, const UnicodeString& okText,
                       const UnicodeString& cancelText, UnicodeString& text)
{
    return ProjectInputQueryHook &&
           ProjectInputQueryHook(owner, caption, prompt, okText, cancelText, text);
}

int32_t ProjectMessageBox(TFormComponent* owner, const UnicodeString& text,
                          const UnicodeString& caption, const std::vector<UnicodeString>& buttons,
                          int32_t icon, int32_t defIndex, int32_t escIndex)
{
    if (!ProjectMessageBoxHook)
        return escIndex;
    return ProjectMessageBoxHook(owner, text, caption, buttons, icon, defIndex, escIndex);
}

void ShowMissingFiles(TFormComponent* owner, const std::vector<UnicodeString>& names)
{
    if (!names.empty() && ShowMissingFilesHook)
        ShowMissingFilesHook(owner, names);
}

bool ProjectSaveDialog(TFormComponent* owner, TProjectSaveDialog& dialog)
{
    return ProjectSaveDialogHook && ProjectSaveDialogHook(owner, dialog);
}

TRef<TProjectProgress> CreateProjectProgress(TFormComponent* parent)
{
    if (!CreateProjectProgressHook)
        return {};
    return CreateProjectProgressHook(parent);
}

bool StartsWithFolderMacro(const UnicodeString& name)
{
    if (name.empty() || name[0] != u'%')
        return false;
    const UnicodeString folded = LowerCase(name);
    for (const char16_t* m : {u"%store%", u"%styles%", u"%effects%"})
        if (folded.starts_with(m))
            return true;
    TPathModifiersList list;
    GetPathModifiers(list);
    for (int32_t i = 0; i < list.Count(); ++i) {
        const UnicodeString& env = list.Items[size_t(i)].Env;
        if (!env.empty() && folded.starts_with(env))
            return true;
    }
    return false;
}

}  // namespace kov
