// UnitInstallDVD - installing the companion video program on demand.
//
// TCompanionInstall is the install dialog's work without its controls: it downloads the
// companion's zip archive from the file server into the temporary folder, unpacks it into the
// companion's own folder (never outside it: an archive whose names leave the folder is refused
// whole), writes the "Config.ini" that points back at this program, and checks the signature
// of every program file of the list. Only when every file passes does it write the verified
// mark and report the executable; any failure deletes the companion folder. On this system no
// file passes the signature check (winCertUtils), so the companion never ends up installed.
// Nothing downloaded is ever run by this unit. Main thread; the download and the checks run
// on workers of their own. Freeing the object cancels the download and removes the archive.
#pragma once
#include "SysObj.h"
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormServices;
class TFrameButton;
class TFrameCaption;
class TFrameSmallProgress;
class THTTPClientThread;
class TStream;
class TThreadCheckCert;

// Where the companion's archive lies on the file server.
extern const char16_t* const kCompanionServerPath;
// The companion's executable below its folder.
UnicodeString CompanionExeOf(const UnicodeString& companionFolder);
// The mark a passed signature check leaves in the companion folder; without it the companion
// does not count as installed.
UnicodeString CompanionVerifiedMarkOf(const UnicodeString& companionFolder);
// The executable when it and the verified mark exist, else empty.
UnicodeString InstalledCompanionExe(const UnicodeString& companionFolder);
// The program files whose signatures are checked, in checking order.
std::vector<UnicodeString> CompanionSignedFiles(const UnicodeString& companionFolder);

class TCompanionInstall : public TRefObject {
public:
    // 0 idle, 1 downloading, 2 installing, 3 checking signatures, 4 failed.
    uint8_t State = 0;
    UnicodeString Message;     // the dialog's text line
    int32_t Progress = -1;     // percent; -1 while no percentage is known
    UnicodeString ArchivePath;
    UnicodeString CompanionFolder;
    UnicodeString DownloadUrl;  // file server + kCompanionServerPath
    UnicodeString OwnExe;       // written to "Config.ini" as "main"/"PathToKOV"
    UnicodeString CompanionExe;  // set once installed and verified
    int32_t VerifiedCount = 0;
    std::vector<UnicodeString> FilesToCheck;
    // Called after every change of State, Message or Progress.
    std::function<void()> OnChanged;
    // Replaces the signer lookup of the checker (tests).
    std::function<UnicodeString(const UnicodeString&)> SignerOf;

    void Dispose() override;
    // Starts the download (once); the rest follows by itself.
    void StartDownload();
    // Cancels a running download (its result arrives as a failure).
    void Cancel();
    // Unpacks ArchivePath and checks it (public for tests that bring their own archive).
    void Install();

private:
    void Changed();
    void Fail(const UnicodeString& message);
    void DeleteCompanionFolder();
    void CheckSignatures();
    void FileVerified(const UnicodeString& signer, const UnicodeString& fileName);
    THTTPClientThread* FDownloader = nullptr;  // owned
    TThreadCheckCert* FCertChecker = nullptr;  // owned
};

// The install dialog: its text line, a progress bar and the Download, Start and Close buttons
// over a TCompanionInstall. Close cancels a running download; Start (shown once installed)
// closes with a true result.
class TKovInstallDVDFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;
    // Builds the controls over the work object (taken over).
    void Setup(TCompanionInstall* work);
    // Shows the work's state.
    void Refresh();

    TCompanionInstall* Work = nullptr;  // owned
    TFrameCaption* Message = nullptr;    // children: not owned
    TFrameSmallProgress* Progress = nullptr;
    TFrameButton* DownloadButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    TFrameButton* StartButton = nullptr;
};

// The dialog on new form services, set up with the program's folders and the configured file
// server, sized but not shown; the caller shows it modally and frees its form.
TKovInstallDVDFrame* CreateCompanionInstallDialog(TCompanionInstall* work);
// Shows it modally over owner (nil: the screen); true only when Start closed it.
bool ShowCompanionInstallDialog(TFormServices* owner);

}  // namespace kov
