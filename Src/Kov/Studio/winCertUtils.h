// winCertUtils - who signed a downloaded program file, and the worker that asks file by file.
//
// Trusting a downloaded program needs a code signature the system can verify and a signer that
// is the maker. This system has no code-signature store for program files, so no file is ever
// trusted: GetSignerName gives an empty name for every file, and whatever rests on a passed
// check (the companion program) never counts as verified. IsMakerSigner and the worker keep the
// shape of the check for the day a verifier exists. TThreadCheckCert checks one file at a time
// off the main thread and hands each answer to OnFileVerified on the main thread; only the
// answer for the file asked last is handed on. Owner: the install dialog.
#pragma once
#include "qxAppPostman.h"
#include <functional>

namespace kov {

// The signer's subject name the maker's files carry.
extern const char16_t* const kMakerSignerName;

// Whether the file carries a valid signature the system trusts (never, here).
bool IsFileTrusted(const UnicodeString& fileName);
// The signer's name of a trusted file; empty for an unsigned, untrusted or missing file.
UnicodeString GetSignerName(const UnicodeString& fileName);
// The whole name equals the maker's subject name, ignoring case; a name that merely contains
// the maker's words is someone else's.
bool IsMakerSigner(const UnicodeString& name);

class TThreadCheckCert : public TAppPostMonitor {
public:
    // (checker, signer name, file name) on the main thread.
    using TVerifiedHandler = std::function<void(TThreadCheckCert& checker,
                                                const UnicodeString& signer,
                                                const UnicodeString& fileName)>;
    TVerifiedHandler OnFileVerified;
    // Asks for one file (replacing a request the worker has not taken yet).
    void Check(const UnicodeString& fileName);
    // Replaces GetSignerName on the worker; tests set it before Start.
    std::function<UnicodeString(const UnicodeString&)> SignerOf = &GetSignerName;

protected:
    void Execute() override;
    void HandleMessage(int32_t code, TRefObject*& item) override;

private:
    UnicodeString RequestFile;  // under the monitor
    UnicodeString PendingFile;  // main thread
};

}  // namespace kov
