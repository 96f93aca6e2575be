// qxKovDialogUtils - the show's password prompt.
#include "qxKovDialogUtils.h"
#include "qxIni.h"
#include "qxPlayerDialogs.h"
#include "qyExceptions.h"

namespace kov {

const char16_t* const kDefaultShowPassword =
    u"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";

bool AskShowPassword(TQxForm* owner, TIniFile* ini)
{
    KOV_ASSERT(ini != nullptr);
    if (!ini->ReadBool(u"Main", u"opt_usepass", false))
        return false;
    TInputQueryRequest request;
    request.Label = ini->ReadString(u"Main", u"opt_lng_password_label", u"Enter password:");
    request.Caption = ini->ReadString(u"Main", u"opt_lng_password_caption",
                                      u"Password required");
    request.OkText = ini->ReadString(u"Main", u"opt_lng_button_ok", u"OK");
    request.CancelText = ini->ReadString(u"Main", u"opt_lng_button_cancel", u"Cancel");
    request.Password = true;
    UnicodeString typed;
    if (!InputQuery(owner, request, typed))
        return true;
    return typed != ini->ReadString(u"Main", u"opt_pass", kDefaultShowPassword);
}

bool CheckShowAccess(TQxForm* owner, TIniFile* ini)
{
    return ini && !AskShowPassword(owner, ini);
}

}  // namespace kov
