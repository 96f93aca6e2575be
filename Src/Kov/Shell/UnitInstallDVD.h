// UnitInstallDVD - the install dialog of the maker's companion video program.
//
// Downloads the companion's archive from the file server into the temporary folder, unpacks
// it into its own folder (entries that would leave it refuse the archive), writes the settings
// file pointing back at this program, and checks the signature of each of its program files.
// Only a passed check writes the verified mark and sets the companion's executable; any failure
// deletes the companion folder. On this system no file passes the signature check (see
// winCertUtils), so the companion never counts as installed. Main thread only.
#pragma once
#include "qxFrameDialogForm.h"
#include <cstdint>
#include <vector>

namespace kov {

class TFrameButton;
class TFrameCaption;
class TFrameSmallProgress;
class THTTPClientThread;
class TStream;
class TThreadCheckCert;

// The archive's path on the file server.
constexpr const char16_t* kCompanionArchivePath = u"/reelwright/10.0/reelwright.zip";
// The file that only a passed signature check writes into the companion's folder; an
// executable without it is not taken as installed.
constexpr const char16_t* kCompanionVerifiedMark = u"Verified.mark";
// The companion's executable, relative to its folder.
constexpr const char16_t* kCompanionExeName = u"Main/Reelwright";
// The program files whose signatures are checked, relative to the companion's folder.
std::vector<UnicodeString> CompanionSignedFiles();

// Where the dialog works; the program object's folders by default.
struct TCompanionPlaces {
    UnicodeString Folder;      // the companion's folder
    UnicodeString TempFolder;  // where the archive is downloaded
    UnicodeString OwnExe;      // this program, written into the companion's settings
};

class TKovInstallDVDFrame : public TFrameDialogForm {
public:
    using TFrameDialogForm::TFrameDialogForm;
    // Stops a running download and check; the downloaded archive is deleted.
    void Dispose() override;
    void HandleEvent(TRefObject* sender, int32_t code, void* param) override;

    void Setup(const TCompanionPlaces& places);
    void Download();
    void Install();
    void CheckSignatures();
    void Finish();

    // 0 idle, 1 downloading, 2 installing, 3 checking signatures, 4 failed.
    uint8_t State = 0;
    TFrameCaption* Message = nullptr;
    TFrameSmallProgress* Progress = nullptr;
    TFrameButton* DownloadButton = nullptr;
    TFrameButton* CloseButton = nullptr;
    TFrameButton* StartButton = nullptr;
    TRef<THTTPClientThread> Downloader;
    UnicodeString ArchivePath;
    TRef<TThreadCheckCert> CertChecker;
    std::vector<UnicodeString> FilesToCheck;
    int32_t VerifiedCount = 0;
    TCompanionPlaces Places;
    // Set to the executable once installed and verified; cleared by a failure. Borrowed (the
    // program's CompanionExe by default).
    UnicodeString* CompanionExe = nullptr;

private:
    void DownloadDone(uint8_t code, TRef<TStream> sink);
    void FileVerified(const UnicodeString& signer, const UnicodeString& fileName);
    void Fail(const UnicodeString& message);
};

// Makes the dialog on new form services (kind 2), set up and sized, not shown.
TKovInstallDVDFrame* CreateCompanionInstallDialog(const TCompanionPlaces& places,
                                                  UnicodeString* companionExe);
// Shows it modally over owner with the program's folders; true only when the user clicked the
// start button of an installed companion.
bool ShowCompanionInstallDialog(TFormServices* owner);

}  // namespace kov
