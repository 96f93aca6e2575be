// qxKovDialogUtils - the show's password prompt.
//
// A show may ask for a password before it plays; the prompt's texts come from the show. The
// password is stored in the show as it was typed: it deters casual viewing, nothing more. Main
// thread only.
#pragma once
#include "SysDefs.h"

namespace kov {

class TIniFile;
class TQxForm;

// The password of a show that asks for one but stores none.
extern const char16_t* const kDefaultShowPassword;

// True when the show may play: false without a document or when the prompt refuses.
bool CheckShowAccess(TQxForm* owner, TIniFile* ini);
// True when the password is refused or the prompt cancelled; false when the show has no
// password or the right one was typed (exactly). ini must be given (assertion).
bool AskShowPassword(TQxForm* owner, TIniFile* ini);

}  // namespace kov
