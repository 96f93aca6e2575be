/*
 * Tests the download and install of a companion program against a local HTTP server and temporary
 * folders. The fixture packs an archive into the served folder, points a TCompanionInstall at it
 * and pumps application messages until the run fails or names an installed program. State 4 stands
 * for failure, State 3 for a finished install. Tests replace SignerOf to decide whose signature a
 * file seems to carry, then compare the result with what is left on disk. The name comparison and
 * the checker thread are tested without the fixture.
 */
#include "KovTest.h"
#include "LocalHttpServer.h"
#include "UnitInstallDVD.h"
#include "qxApplication.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include "winCertUtils.h"
#include <cstdlib>
#include <fstream>

using namespace kov;

namespace {

TEST(CompanionSigner, OnlyTheWholeMakerNameCounts)
{
    // Letter case is ignored, but extra text before or after the name is refused, so neither a
    // prefix match nor a substring match would pass.
    const std::pair<const char16_t*, bool> names[] = {
        {kMakerSignerName, true},
        {u"KOVALITE SOFTWARE LTD", true},
        {u"Kovalite Software Ltd Impostor", false},
        {u"Not Kovalite Software Ltd", false},
        {u"", false},
    };
    for (const auto& [name, ok] : names)
        EXPECT_EQ(IsMakerSigner(name), ok) << UnicodeToUTF8(name);
    EXPECT_TRUE(GetSignerName(UTF8ToUnicode("/bin/sh")).empty()) << "nothing is trusted here";
}

class CompanionInstall : public testing::Test {
protected:
    void SetUp() override
    {
        CreateApplication();
        std::filesystem::create_directories(FServed.Path() / "reelwright" / "10.0");
    }
    void TearDown() override { Free(Application); }
    // Packs files (name, text) into the served archive with python3's zipfile.
    void ServeArchive(const std::vector<std::string>& names)
    {
        // Each name is quoted for a Python list, where the trailing comma is legal. Names must
        // hold no quotes, since the list passes through both the shell and Python.
        std::string list;
        for (const std::string& n : names)
            list += "'" + n + "',";
        const std::string zip = (FServed.Path() / "reelwright" / "10.0" / "reelwright.zip").string();
        const std::string cmd = "python3 -c \"import zipfile; z=zipfile.ZipFile('" + zip +
                                "','w'); [z.writestr(n, 'x') for n in [" + list + "]]\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    TRef<TCompanionInstall> NewInstall()
    {
        TRef<TCompanionInstall> c = New<TCompanionInstall>();
        c->ArchivePath = FTemp / "Reelwright.zip";
        c->CompanionFolder = FUser / "Reelwright";
        c->DownloadUrl = UTF8ToUnicode(FServer.Url("")) + kCompanionServerPath;
        c->OwnExe = u"/opt/kov/KovVantorStudio";
        return c;
    }
    // Drives the flow until it fails or the companion is installed.
    void RunToEnd(TCompanionInstall* c)
    {
        c->StartDownload();
        // The flow advances through the message pump, so waiting without ProcessMessages would
        // stall it. State 3 alone does not end the wait: CompanionExe must be set.
        EXPECT_TRUE(test::DriveUntil(
            [&] { return c->State == 4 || !c->CompanionExe.empty(); },
            [] { Application->ProcessMessages(0, 0); }));
    }
    std::vector<std::string> Companion() const
    {
        std::vector<std::string> names;
        // The one-letter folder makes the prefix two characters long, so substr(2) turns "C/name"
        // into "name", the relative path the archive needs.
        for (const UnicodeString& f : CompanionSignedFiles(u"C"))
            names.push_back(UnicodeToUTF8(f.substr(2)));
        return names;
    }
    // FServed must stay declared before FServer, whose initializer reads its path. Destruction
    // runs in reverse, so the server goes before the folders.
    test::TTempFolder FServed, FTemp, FUser;
    test::TLocalHttpServer FServer{FServed.Path()};
};

TEST_F(CompanionInstall, UnsignedFilesLeaveNothingInstalled)
{
    ServeArchive(Companion());
    TRef<TCompanionInstall> c = NewInstall();
    RunToEnd(c.Get());
    EXPECT_EQ(c->State, 4);
    EXPECT_EQ(c->VerifiedCount, 0);
    EXPECT_TRUE(c->CompanionExe.empty());
    EXPECT_FALSE(DirectoryExists(c->CompanionFolder)) << "the unverified folder is deleted";
    EXPECT_TRUE(InstalledCompanionExe(c->CompanionFolder).empty());
    c.Reset();
    EXPECT_FALSE(std::filesystem::exists(FTemp.Path() / "Reelwright.zip")) << "archive removed";
}

TEST_F(CompanionInstall, ASignerCheckDecidesAndOnlyAPassLeavesTheMark)
{
    ServeArchive(Companion());
    TRef<TCompanionInstall> good = NewInstall();
    // Stands in for the real signature lookup, because the packed files hold just the letter x and
    // carry no signature.
    good->SignerOf = [](const UnicodeString&) { return UnicodeString(kMakerSignerName); };
    RunToEnd(good.Get());
    EXPECT_EQ(good->State, 3);
    EXPECT_EQ(good->VerifiedCount, 10);
    EXPECT_EQ(good->CompanionExe, CompanionExeOf(good->CompanionFolder));
    EXPECT_EQ(InstalledCompanionExe(good->CompanionFolder), good->CompanionExe);
    std::ifstream config(FUser.Path() / "Reelwright" / "Config.ini");
    std::string text((std::istreambuf_iterator<char>(config)), {});
    EXPECT_NE(text.find("PathToKOV=/opt/kov/KovVantorStudio"), std::string::npos) << text;

    // One file signed by someone else: the whole folder goes, the earlier mark with it.
    TRef<TCompanionInstall> bad = NewInstall();
    // The install goes into the same folder as the good one. The false name starts with the
    // maker's name, so a prefix comparison would wrongly let it through.
    bad->SignerOf = [](const UnicodeString& f) {
        return UnicodeString(f.ends_with(u"libreelwright-net.so") ? u"Kovalite Software Ltd x"
                                                                  : kMakerSignerName);
    };
    RunToEnd(bad.Get());
    EXPECT_EQ(bad->State, 4);
    EXPECT_EQ(bad->VerifiedCount, 9);
    EXPECT_TRUE(bad->CompanionExe.empty());
    EXPECT_FALSE(DirectoryExists(bad->CompanionFolder));
}

TEST_F(CompanionInstall, AnArchiveThatEscapesWritesNothingOutside)
{
    std::vector<std::string> names = Companion();
    names.push_back("../../escaped.txt");
    ServeArchive(names);
    TRef<TCompanionInstall> c = NewInstall();
    // Every signer passes and no companion file is missing, so the failure can come only from the
    // escaping entry.
    c->SignerOf = [](const UnicodeString&) { return UnicodeString(kMakerSignerName); };
    RunToEnd(c.Get());
    EXPECT_EQ(c->State, 4);
    EXPECT_TRUE(c->CompanionExe.empty());
    EXPECT_FALSE(DirectoryExists(c->CompanionFolder));
    // The entry aimed two levels above the companion folder: beside the user's folder.
    EXPECT_FALSE(std::filesystem::exists(FUser.Path().parent_path() / "escaped.txt"));
    // Covers an unpacking root one level deeper, from which the same entry would land here.
    EXPECT_FALSE(std::filesystem::exists(FUser.Path() / "escaped.txt"));
}

TEST_F(CompanionInstall, NoPercentageWithoutALengthAndNoZipFails)
{
    TRef<TCompanionInstall> c = NewInstall();
    c->DownloadUrl = UTF8ToUnicode(FServer.Url("/nolength"));
    std::vector<int32_t> percents;
    c->OnChanged = [&] {
        if (c->State == 1)
            percents.push_back(c->Progress);
    };
    RunToEnd(c.Get());
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(percents.empty());
    for (int32_t p : percents)
        EXPECT_EQ(p, -1) << "the server announced no length";
    EXPECT_EQ(c->State, 4) << "the body is no zip archive";
    EXPECT_FALSE(DirectoryExists(c->CompanionFolder));
}

TEST(CompanionSigner, OnlyTheAnswerForTheLastFileAskedIsHandedOn)
{
    test::TTempFolder folder;
    std::ofstream(folder.Path() / "a") << "a";
    std::ofstream(folder.Path() / "b") << "b";
    CreateApplication();
    auto* checker = new TThreadCheckCert;
    // Echoing the path as the signer lets the callback prove that an answer belongs to the file it
    // is reported with.
    checker->SignerOf = [](const UnicodeString& f) { return f; };
    std::vector<UnicodeString> answers;
    checker->OnFileVerified = [&](TThreadCheckCert&, const UnicodeString& signer,
                                  const UnicodeString& file) {
        EXPECT_EQ(signer, file);
        answers.push_back(file);
    };
    ASSERT_TRUE(checker->Start());
    checker->Check(folder / "a");
    checker->Check(folder / "b");
    EXPECT_TRUE(test::DriveUntil([&] { return !answers.empty(); },
                                 [] { Application->ProcessMessages(0, 0); }));
    // Keeps pumping after the first answer, so that a late one for "a" would still show up in the
    // list.
    for (int i = 0; i < 50; ++i)
        Application->ProcessMessages(0, 0);
    EXPECT_EQ(answers, (std::vector<UnicodeString>{folder / "b"}));
    // The checker must stop while the locals its callback captures still exist.
    StopAndFreeMonitor(checker);
    Free(Application);
}

}  // namespace
