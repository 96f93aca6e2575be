// qxKovDialogUtils - the show's password prompt.
#include "qxKovDialogUtils.h"
#include "KovDocShowKeys.h"
#include "qxIni.h"
#include "qxPlayerDialogs.h"
#include "qyExceptions.h"

namespace kov {

const char16_t* const kDefaultShowPassword = DocKey::Password.Default;

bool AskShowPassword(TQxForm* owner, TIniFile* ini)
{
    KOV_ASSERT(ini != nullptr);
    if (!ReadDoc(ini, DocKey::UsePassword))
        return false;
    TInputQueryRequest request;
    request.Label = ReadDoc(ini, DocKey::PasswordLabel);
    request.Caption = ReadDoc(ini, DocKey::PasswordCaption);
    request.OkText = ReadDoc(ini, DocKey::PasswordOk);
    request.CancelText = ReadDoc(ini, DocKey::PasswordCancel);
    request.Password = true;
    UnicodeString typed;
    if (!InputQuery(owner, request, typed))
        return true;
    return typed != ReadDoc(ini, DocKey::Password);
}

bool CheckShowAccess(TQxForm* owner, TIniFile* ini)
{
    return ini && !AskShowPassword(owner, ini);
}

}  // namespace kov
