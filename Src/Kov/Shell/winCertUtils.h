// winCertUtils - the signature check of downloaded program files.
//
// Files the program downloads and unpacks (the companion program) are trusted only when each
// carries a valid code signature of the maker. Linux has no system-wide code signature of
// program files that this check could ask: GetSignerName gives an empty signer for every file,
// so nothing downloaded ever counts as verified here. The maker test and the checking worker
// are kept whole for the day a check exists. The worker checks one file at a time off the main
// thread; its answers arrive on the main thread. Owners free it with StopAndFreeMonitor.
#pragma once
#include "qxAppPostman.h"
#include <functional>

namespace kov {

// The maker's certificate subject, as its signer name reads.
constexpr const char16_t* kMakerSignerSubject = u"KOV Vantor Software Ltd";

// The subject name of the signer of fileName's valid signature; empty for an unsigned,
// untrusted, damaged or missing file (and, on this system, for every file).
UnicodeString GetSignerName(const UnicodeString& fileName);
// The whole signer name is the maker's subject (ignoring case); a name that merely contains
// it, such as another publisher's that quotes it, is not.
bool IsMakerSigner(const UnicodeString& name);

// One checked file, posted from the worker.
class TCertInfo : public TRefObject {
public:
    UnicodeString FileName;
    UnicodeString SignerName;
};

class TThreadCheckCert final : public TAppPostMonitor {
public:
    using TAppPostMonitor::Start;
    // Started at once.
    TThreadCheckCert();
    // Asks for fileName; a request the worker has not taken yet is replaced, and an answer
    // for any file but the last one asked for is dropped.
    void Check(const UnicodeString& fileName);

    // Main thread: (checker, signer name, file name).
    std::function<void(TThreadCheckCert*, const UnicodeString& signer,
                       const UnicodeString& fileName)>
        OnFileVerified;
    UnicodeString RequestFile;  // under the monitor
    UnicodeString PendingFile;  // main thread

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;
};

}  // namespace kov
