// The companion program's install dialog on scripted form services against a local web
// server, and the signature check it relies on: an archive downloaded, unpacked and checked
// ends with its folder deleted and no executable recorded (no file passes the check on this
// system); an archive whose entries would leave the folder writes nothing outside it; the maker
// test compares the whole signer name; a second check request replaces the first.
#include "ControlLibTestUtil.h"
#include "KovTest.h"
#include "KovUpdate.h"
#include "LocalHttpServer.h"
#include "UnitInstallDVD.h"
#include "qxApplication.h"
#include "qxUTF8.h"
#include "winCertUtils.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Runs the message loop on the calling thread until done() holds or 20 seconds pass, and sleeps
// only when a round handled no message. done() is called before the first round and once more for
// the return value, so a predicate with side effects must bear being repeated.
template <class F>
bool PumpUntil(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end)
        if (Application->ProcessMessages(0, 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

TEST(SignatureCheck, TheMakerTestComparesTheWholeName)
{
    struct TCase {
        const char16_t* Name;
        bool Maker;
    };
    // The lower-case row is accepted, so case doesn't count. The last two rows hold the full name
    // with words before or after it, which a search for the name inside the text would accept.
    const TCase cases[] = {
        {kMakerSignerSubject, true},
        {u"kov vantor software ltd", true},
        {u"", false},
        {u"Not KOV Vantor Software Ltd", false},
        {u"KOV Vantor Software Ltd Imitations", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.Name));
        EXPECT_EQ(IsMakerSigner(c.Name), c.Maker);
    }
}

class CompanionInstall : public testing::Test {
protected:
    // The web server serves only the "server" folder; the archive's place under it,
    // reelwright/10.0, is made here so that the tests just have to write the zip.
    void SetUp() override
    {
        CreateApplicationProc();
        ASSERT_NE(Application, nullptr);
        Server = std::make_unique<test::TLocalHttpServer>((Temp.Path() / "server").string());
        fs::create_directories(Temp.Path() / "server" / "reelwright" / "10.0");
        fs::create_directories(Temp.Path() / "tmp");
        ASSERT_TRUE(Server->Running());
        // UpdateConfig is global to the test program, so its value is kept for TearDown before the
        // file server is pointed at the local one.
        SavedConfig = UpdateConfig;
        UpdateConfig.FileServer = UTF8ToUnicode(Server->Url(""));
        // The target folder is named but not created, nor is its parent "config". The tests can
        // therefore take its absence at the end as a result of the dialog's work or clean-up.
        Places.Folder = UTF8ToUnicode((Temp.Path() / "config" / "Reelwright").string());
        Places.TempFolder = UTF8ToUnicode((Temp.Path() / "tmp").string());
        Places.OwnExe = u"/opt/kov/KovVantorStudio";
    }
    // The server stops first, then one round of messages lets calls already posted run while
    // Application still exists.
    void TearDown() override
    {
        UpdateConfig = SavedConfig;
        Server.reset();
        if (Application) {
            Application->ProcessMessages(0, 0);
            Free(Application);
        }
    }
    // Zips the files (paths relative to the staging folder) into the served archive.
    void ServeArchive(const std::vector<std::string>& files, const std::string& from = "stage")
    {
        const fs::path stage = Temp.Path() / from;
        for (const std::string& f : files) {
            fs::create_directories((stage / f).parent_path());
            std::ofstream(stage / f) << "program " << f;
        }
        const fs::path zip = Temp.Path() / "server" / "reelwright" / "10.0" / "reelwright.zip";
        // Changing into the staging folder makes zip store the relative names instead of full
        // paths. Paths and names are wrapped in single quotes, so they must not contain one
        // themselves.
        std::string cmd = "cd '" + stage.string() + "' && zip -q '" + zip.string() + "'";
        for (const std::string& f : files)
            cmd += " '" + f + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    test::TTempFolder Temp;
    std::unique_ptr<test::TLocalHttpServer> Server;
    TUpdateConfig SavedConfig;
    TCompanionPlaces Places;
    test::TScriptedFormsScope Scope;
};

TEST_F(CompanionInstall, TheFlowEndsWithTheFolderDeletedAndNoExecutable)
{
    // The archive holds every file the signature check asks for, each filled with plain text. The
    // flow thus gets past unpacking and ends on the missing signatures, not on a missing file.
    std::vector<std::string> files;
    for (const UnicodeString& f : CompanionSignedFiles())
        files.push_back(UnicodeToUTF8(f));
    ServeArchive(files);
    // Starts non-empty so that the empty value expected at the end shows that the dialog cleared
    // it. The dialog is given its address, so the variable must outlive the dialog.
    UnicodeString exe = u"left from before";
    TKovInstallDVDFrame* dlg = CreateCompanionInstallDialog(Places, &exe);
    std::vector<uint8_t> states;
    dlg->HandleEvent(dlg->DownloadButton, fcClick, nullptr);
    EXPECT_EQ(dlg->State, 1);
    // Notes each change of State as seen between message rounds. The repeated last call from
    // PumpUntil adds nothing, because a state equal to the last one noted is skipped.
    ASSERT_TRUE(PumpUntil([&] {
        if (states.empty() || states.back() != dlg->State)
            states.push_back(dlg->State);
        return dlg->State == 4;
    }));
    // A lower bound only: a state entered and left within one message round isn't seen by the
    // polling.
    EXPECT_GE(states.size(), 2u);
    EXPECT_TRUE(exe.empty()) << "no file passes the check here";
    EXPECT_FALSE(fs::exists(UnicodeToUTF8(Places.Folder))) << "the unchecked files are gone";
    EXPECT_FALSE(dlg->StartButton->GetVisible());
    // Copied out now, because the dialog is gone once its form services are freed and the path is
    // still needed for the last check.
    const std::string archive = UnicodeToUTF8(dlg->ArchivePath);
    EXPECT_TRUE(fs::exists(archive));
    Free(FormServicesOf(dlg));
    EXPECT_FALSE(fs::exists(archive)) << "the archive goes with the dialog";
}

TEST_F(CompanionInstall, AnArchiveLeavingItsFolderWritesNothingOutside)
{
    // An entry named "../escaped" beside the companion folder.
    fs::create_directories(Temp.Path() / "evil" / "inner");
    // The file sits one level above "inner", where zip is started, so the entry name keeps its
    // leading "../".
    std::ofstream(Temp.Path() / "evil" / "escaped") << "outside";
    const fs::path zip = Temp.Path() / "server" / "reelwright" / "10.0" / "reelwright.zip";
    ASSERT_EQ(std::system(("cd '" + (Temp.Path() / "evil" / "inner").string() + "' && zip -q '" +
                           zip.string() + "' ../escaped")
                              .c_str()),
              0);
    UnicodeString exe;
    TKovInstallDVDFrame* dlg = CreateCompanionInstallDialog(Places, &exe);
    dlg->Download();
    ASSERT_TRUE(PumpUntil([&] { return dlg->State == 4; }));
    // This is where the entry would land: the target is config/Reelwright, and "../escaped" from
    // there is config/escaped.
    EXPECT_FALSE(fs::exists(Temp.Path() / "config" / "escaped"));
    EXPECT_FALSE(fs::exists(UnicodeToUTF8(Places.Folder)));
    EXPECT_TRUE(exe.empty());
    Free(FormServicesOf(dlg));
}

TEST_F(CompanionInstall, OnlyTheLastRequestedFileIsAnswered)
{
    std::ofstream(Temp.Path() / "a") << "a";
    std::ofstream(Temp.Path() / "b") << "b";
    auto checker = New<TThreadCheckCert>();
    std::vector<UnicodeString> answered;
    // The callback appends to a vector without a lock, so the test counts on it running on this
    // thread during ProcessMessages.
    checker->OnFileVerified = [&](TThreadCheckCert*, const UnicodeString& signer,
                                  const UnicodeString& file) {
        EXPECT_TRUE(signer.empty()) << "unsigned";
        answered.push_back(file);
    };
    const UnicodeString a = UTF8ToUnicode((Temp.Path() / "a").string());
    const UnicodeString b = UTF8ToUnicode((Temp.Path() / "b").string());
    // Both requests are made before any message is processed, so the second arrives while the
    // first is still unanswered.
    checker->Check(a);
    checker->Check(b);
    ASSERT_TRUE(PumpUntil([&] { return !answered.empty(); }));
    // PumpUntil returns at the first answer. These extra rounds give a late answer for the first
    // file the chance to show up, which the exact comparison below would then report.
    for (int i = 0; i < 20; ++i)
        Application->ProcessMessages(0, 0);
    EXPECT_EQ(answered, std::vector<UnicodeString>{b});
    EXPECT_TRUE(GetSignerName(a).empty());
    // A file that doesn't exist gives the same empty name as an unsigned one.
    EXPECT_TRUE(GetSignerName(u"/nonexistent").empty());
    // The callback refers to the local vector, which is destroyed before the checker variable, so
    // the checker has to be stopped here and not left to the end of the scope. Detach hands the
    // reference over to the call.
    StopAndFreeMonitor(checker.Detach());
}

}  // namespace
}  // namespace kov
