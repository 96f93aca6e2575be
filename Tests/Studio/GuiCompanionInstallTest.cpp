// The companion program's install dialog on the SDL offscreen driver, against a local web
// server: Download fetches, unpacks and checks the archive; no file passes the signature check
// here, so the dialog ends on its error with the folder deleted and no Start button.
#include "KovLangTexts.h"
#include "LocalHttpServer.h"
#include "StudioTestSupport.h"
#include "UnitInstallDVD.h"
#include "qxFormServices.h"
#include "qxFrameCaption.h"
#include "qxStdFrameControls.h"
#include "qxUTF8.h"
#include <cstdlib>

namespace kov {
namespace {

class GuiCompanionInstall : public test::MainWindowTest {
protected:
    test::TTempFolder FServed, FWork;
    test::TLocalHttpServer FServer{FServed.Path().string()};
};

TEST_F(GuiCompanionInstall, TheDialogEndsOnTheSignatureErrorWithNothingInstalled)
{
    const auto zipDir = FServed.Path() / "reelwright" / "10.0";
    std::filesystem::create_directories(zipDir);
    std::string names;
    for (const UnicodeString& f : CompanionSignedFiles(u"C"))
        names += "'" + UnicodeToUTF8(f.substr(2)) + "',";
    const std::string cmd = "python3 -c \"import zipfile; z=zipfile.ZipFile('" +
                            (zipDir / "reelwright.zip").string() +
                            "','w'); [z.writestr(n, 'x') for n in [" + names + "]]\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    auto* work = new TCompanionInstall;
    work->ArchivePath = FWork / "Reelwright.zip";
    work->CompanionFolder = FWork / "Reelwright";
    work->DownloadUrl = UTF8ToUnicode(FServer.Url("")) + kCompanionServerPath;
    TKovInstallDVDFrame* dlg = CreateCompanionInstallDialog(work);
    EXPECT_FALSE(dlg->StartButton->GetVisible());
    dlg->HandleEvent(dlg->DownloadButton, fcClick, nullptr);
    for (int i = 0; i < 500 && work->State != 4; ++i) {
        SDL_WaitEventTimeout(nullptr, 5);
        Pump();
    }
    EXPECT_EQ(work->State, 4);
    EXPECT_EQ(dlg->Message->GetText(),
              GetLangText(u"Updates", u"ErrWrongFile", u"A file is not signed by its maker."));
    EXPECT_FALSE(dlg->StartButton->GetVisible());
    EXPECT_EQ(dlg->CloseButton->GetCaption()->GetText(),
              GetLangText(u"Common", u"BtnClose", u"Close"));
    EXPECT_TRUE(work->CompanionExe.empty());
    EXPECT_FALSE(std::filesystem::exists(FWork.Path() / "Reelwright"));
    Free(FormServicesOf(dlg));
    Pump();
    EXPECT_FALSE(std::filesystem::exists(FWork.Path() / "Reelwright.zip")) << "archive removed";
}

}  // namespace
}  // namespace kov
