// winCertUtils - the signature check of downloaded program files.
#include "winCertUtils.h"
#include "qxCaseFolding.h"
#include "qyFileUtils.h"

namespace kov {

UnicodeString GetSignerName(const UnicodeString& fileName)
{
    // No code-signature store to ask: no file is trusted.
    (void)fileName;
    return {};
}

bool IsMakerSigner(const UnicodeString& name)
{
    return !name.empty() && SameText(name, kMakerSignerSubject);
}

TThreadCheckCert::TThreadCheckCert()
{
    Start();
}

void TThreadCheckCert::Check(const UnicodeString& fileName)
{
    Enter();
    RequestFile = fileName;
    Leave();
    PendingFile = fileName;
}

void TThreadCheckCert::Execute()
{
    for (;;) {
        auto info = New<TCertInfo>();
        Enter();
        while (!Terminated() && RequestFile.empty())
            Wait();
        if (Terminated()) {
            Leave();
            return;
        }
        info->FileName = RequestFile;
        RequestFile.clear();
        Leave();
        if (FileExists(info->FileName))
            info->SignerName = GetSignerName(info->FileName);
        Box()->Post(0, info.Detach());
    }
}

void TThreadCheckCert::HandleMessage(int32_t, TRefObject*& item)
{
    auto* info = dynamic_cast<TCertInfo*>(item);
    if (!info || !OnFileVerified || info->FileName != PendingFile)
        return;
    PendingFile.clear();
    OnFileVerified(this, info->SignerName, info->FileName);
}

}  // namespace kov
