// winCertUtils - the signer test and the checking worker.
#include "winCertUtils.h"
#include "qxCaseFolding.h"
#include "qyFileUtils.h"

namespace kov {

namespace {

// Carries one answer from the worker to the main thread. The file name travels along so that
// HandleMessage can tell which request it belongs to.
class TCertInfo : public TRefObject {
public:
    UnicodeString FileName;
    UnicodeString SignerName;
};

}  // namespace

const char16_t* const kMakerSignerName = u"Kovalite Software Ltd";

bool IsFileTrusted(const UnicodeString&)
{
    // No verifier of program-file signatures exists on this system.
    return false;
}

UnicodeString GetSignerName(const UnicodeString& fileName)
{
    if (!IsFileTrusted(fileName))
        return {};
    return {};
}

bool IsMakerSigner(const UnicodeString& name)
{
    return !name.empty() && SameText(name, kMakerSignerName);
}

void TThreadCheckCert::Check(const UnicodeString& fileName)
{
    Enter();
    RequestFile = fileName;
    Leave();  // wakes the worker
    // PendingFile needs no lock and may be set after the worker wakes, since the answer is handled
    // on this same thread.
    PendingFile = fileName;
}

void TThreadCheckCert::Execute()
{
    for (;;) {
        TRef<TCertInfo> info = New<TCertInfo>();
        Enter();
        while (!Terminated() && RequestFile.empty())
            Wait();
        info->FileName = RequestFile;
        // Taken and cleared within one hold of the monitor, so each request is served once.
        RequestFile.clear();
        Leave();
        if (Terminated())
            return;
        // Runs outside the monitor, so a slow check does not block Check. A missing file is still
        // answered, with an empty signer.
        if (FileExists(info->FileName) && SignerOf)
            info->SignerName = SignerOf(info->FileName);
        Box()->Post(0, info.Detach());
    }
}

void TThreadCheckCert::HandleMessage(int32_t, TRefObject*& item)
{
    auto* info = dynamic_cast<TCertInfo*>(item);
    // After asking for A and then B, the answer for A is dropped here because PendingFile is
    // already B.
    if (!info || !OnFileVerified || info->FileName != PendingFile)
        return;  // an answer nobody waits for any more
    // Cleared before the handler runs, so a handler that calls Check again keeps its new request.
    PendingFile.clear();
    OnFileVerified(*this, info->SignerName, info->FileName);
}

}  // namespace kov
