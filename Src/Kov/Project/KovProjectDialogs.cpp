// KovProjectDialogs - the questions and windows of the project document's commands.
#include "KovProjectDialogs.h"
#include "ProjectHostSeam.h"
#include "qxKovPathMacros.h"
#include "qyStringUtils.h"

namespace kov {


// Passes the questions and windows of the project commands to callbacks of the host seam, and
// tells whether a file name starts with a folder macro. Each forwarder looks up its callback at
// every call and keeps nothing between calls. With no callback set, it gives the cancel result:
// false, the Esc index, or an empty progress reference.
bool ProjectInputQuery(TFormComponent* owner, const UnicodeString& caption,
                       const UnicodeString& prompt, const UnicodeString& okText,
                       const UnicodeString& cancelText, UnicodeString& text)
{
    const auto& query = ProjectHostSeam().Get().InputQuery;
    return query && query(owner, caption, prompt, okText, cancelText, text);
}

int32_t ProjectMessageBox(TFormComponent* owner, const UnicodeString& text,
                          const UnicodeString& caption, const std::vector<UnicodeString>& buttons,
                          int32_t icon, int32_t defIndex, int32_t escIndex)
{
    const auto& box = ProjectHostSeam().Get().MessageBox;
    if (!box)
        return escIndex;
    return box(owner, text, caption, buttons, icon, defIndex, escIndex);
}

void ShowMissingFiles(TFormComponent* owner, const std::vector<UnicodeString>& names)
{
    const auto& show = ProjectHostSeam().Get().ShowMissingFiles;
    if (!names.empty() && show)
        show(owner, names);
}

bool ProjectSaveDialog(TFormComponent* owner, TProjectSaveDialog& dialog)
{
    const auto& save = ProjectHostSeam().Get().SaveDialog;
    return save && save(owner, dialog);
}

TRef<TProjectProgress> CreateProjectProgress(TFormComponent* parent)
{
    const auto& create = ProjectHostSeam().Get().CreateProgress;
    // Calling an empty std::function would throw, so an unset one ends here; callers must test the
    // reference before using it.
    if (!create)
        return {};
    return create(parent);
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
        // An empty Env would be a prefix of every name. Only name is folded, so an Env matches
        // only if the table holds it in lower case.
        if (!env.empty() && folded.starts_with(env))
            return true;
    }
    return false;
}

}  // namespace kov
