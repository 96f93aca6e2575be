// The desktop's icon service: drive kinds from a fake mount table, folder customisation files,
// programs and icon files, icon groups by index, and file types from a fixture MIME database
// and icon theme.
#include "XdgIconUtils.h"
#include "XdgMimeIcons.h"
#include "ImageTestUtil.h"
#include "ImagingStartup.h"
#include "KovTest.h"
#include "PngTestWriter.h"
#include "ResTestWriter.h"
#include "qxImage.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace kov {
namespace {

namespace fs = std::filesystem;

void XdgWriteBytes(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // code under test finds the complete file.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void XdgWriteText(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    // Binary mode writes the text byte for byte, which the "\r\n" line ends and the bytes that are
    // no UTF-8 in later tests depend on.
    std::ofstream(p, std::ios::binary) << text;
}

std::vector<uint8_t> XdgSolidPng(uint32_t size, uint16_t r, uint16_t g, uint16_t b)
{
    test::TPngSpec spec;
    spec.Width = spec.Height = size;
    // Colour type 6 is RGB with alpha, so each pixel adds four samples, the last being full alpha.
    spec.ColorType = 6;
    for (uint32_t i = 0; i < size * size; ++i)
        spec.Samples.insert(spec.Samples.end(), {r, g, b, 255});
    return test::WritePng(spec);
}

UnicodeString XdgU(const fs::path& p)
{
    return p.u16string();
}

// Environment variables set for a test and put back afterwards.
class TXdgEnvScope {
public:
    void Set(const char* name, const std::string& value)
    {
        // Only the first Set of a name saves the old value. A second one would otherwise store the
        // test's own value as the one to put back.
        if (!FSaved.count(name)) {
            const char* old = std::getenv(name);
            // An empty optional means the variable did not exist, which is not the same as an
            // empty value. The text is copied here because setenv may invalidate the pointer from
            // getenv.
            FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        setenv(name, value.c_str(), 1);
    }
    // Restoring in the destructor also covers a test that leaves early through a fatal assertion.
    // Variables that did not exist before are removed again, not set to empty.
    ~TXdgEnvScope()
    {
        for (auto& [name, value] : FSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

// Saves the two global paths that tests point at fake system files and gives each test a new
// service. They are put back in TearDown, which runs even when an ASSERT ends the test, so one
// test's mount table cannot reach the next.
class XdgIconService : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedMounts = XdgMountInfoPath;
        FSavedSysfs = XdgSysfsRoot;
        Service = New<TXdgIconUtils>();
    }
    void TearDown() override
    {
        XdgMountInfoPath = FSavedMounts;
        XdgSysfsRoot = FSavedSysfs;
        Service.Reset();
    }
    // Holds the files a test makes. Derived fixtures build their folders below it, and it outlives
    // their members, since a base class is destroyed last.
    test::TTempFolder Temp;
    TRef<TXdgIconUtils> Service;

private:
    UnicodeString FSavedMounts, FSavedSysfs;
};

TEST_F(XdgIconService, StartUpInstallsItAfterTheDefaultService)
{
    std::vector<std::string> names;
    for (const TModuleStep& s : ImagingModuleSteps())
        names.emplace_back(s.Name);
    const auto def = std::find(names.begin(), names.end(), "qxIconUtils");
    const auto xdg = std::find(names.begin(), names.end(), "XdgIconUtils");
    // Must hold before the comparison below, which would also succeed with xdg at the end of the
    // list.
    ASSERT_NE(xdg, names.end());
    // This covers a missing default step too: def would then be end(), which is not before xdg.
    EXPECT_LT(def, xdg);
}

TEST_F(XdgIconService, StockKindsNameTheContainersIcons)
{
    // Indexed by the stock kind; kind 0 has no icon and gives an empty location.
    const char16_t* names[] = {u"", u"dlg_error", u"dlg_warning", u"dlg_question",
                               u"dlg_information", u"file", u"folder"};
    for (int32_t kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(Service->GetStockIconLocation(kind), names[kind]);
    }
    // The two values right outside 0 to 6 raise an assertion instead of returning some default
    // name.
    EXPECT_THROW(Service->GetStockIconLocation(7), EAssertionFailed);
    EXPECT_THROW(Service->GetStockIconLocation(-1), EAssertionFailed);
}

TEST_F(XdgIconService, EveryContainerIconLoadsAtTheListSizes)
{
    const char16_t* names[] = {u"dlg_error",       u"dlg_warning",   u"dlg_question",
                               u"dlg_information", u"file",          u"folder",
                               u"program",         u"drive_unknown", u"drive_removable",
                               u"drive_system",    u"drive_fixed",   u"drive_network",
                               u"drive_cd",        u"drive_ram",     u"share"};
    for (const char16_t* name : names)
        for (int32_t size : {16, 32, 48}) {
            // The names are plain ASCII, so copying them character by character to a narrow string
            // loses nothing.
            SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)) +
                         " " + std::to_string(size));
            TRef<TImage> image = Service->LoadIconImage(name, size, size);
            // Fatal, because the lines below use the image.
            ASSERT_TRUE(image);
            EXPECT_EQ(image->Params.Width, size);
            EXPECT_EQ(image->Params.Height, size);
        }
}

TEST_F(XdgIconService, DriveKindsFollowTheMountTable)
{
    const fs::path root = Temp.Path();
    // Each of these but "plain" gets a line in the mount table; "plain" stays an ordinary folder
    // for comparison.
    for (const char* d : {"usb", "data", "bound", "ram", "cd", "nfs", "smb", "ssh", "card",
                          "my disk", "plain"})
        fs::create_directories(root / d);
    const std::string r = root.string();
    // The third field is the device number, the fifth the mount point, and the file system type
    // follows the lone "-". The fields before that dash vary in number (none, one or two here), so
    // the type cannot be found by counting from the left. "\040" is an octal escape for a blank.
    // "/" and "bound" share device 8:1, which is what makes both the system drive.
    XdgWriteText(root / "mountinfo",
              "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              "23 22 8:2 / " + r + "/data rw shared:2 - ext4 /dev/sda2 rw\n"
              "24 22 8:1 /srv " + r + "/bound rw - ext4 /dev/sda1 rw\n"
              "25 22 8:17 / " + r + "/usb rw shared:3 master:1 - vfat /dev/sdb1 rw\n"
              "26 22 0:40 / " + r + "/ram rw - tmpfs tmpfs rw\n"
              "27 22 11:0 / " + r + "/cd ro - iso9660 /dev/sr0 ro\n"
              "28 22 0:41 / " + r + "/nfs rw - nfs4 srv:/x rw\n"
              "29 22 0:42 / " + r + "/smb rw - cifs //srv/x rw\n"
              "30 22 0:43 / " + r + "/ssh rw - fuse.sshfs me@srv: rw\n"
              "31 22 179:1 / " + r + "/card rw - ext4 /dev/mmcblk0p1 rw\n"
              "32 22 8:33 / " + r + "/my\\040disk rw - ext4 /dev/sdc1 rw\n"
              "a line that is no mount\n");
    // Fake kernel device folders: sdb1's disk is removable, the card reader says so of the
    // partition itself, sdc is fixed.
    const fs::path sys = root / "sys";
    // The flag belongs to the disk's folder and sdb1 has none of its own, so the answer for the
    // partition has to come from its parent.
    XdgWriteText(sys / "devices/sdb/removable", "1\n");
    fs::create_directories(sys / "devices/sdb/sdb1");
    XdgWriteText(sys / "devices/mmc/removable", "0\n");
    // Here the disk says 0 and the partition 1, and the card must still count as removable.
    XdgWriteText(sys / "devices/mmc/p1/removable", "1\n");
    XdgWriteText(sys / "devices/sdc/removable", "0\n");
    fs::create_directories(sys / "devices/sdc/sdc1");
    fs::create_directories(sys / "dev/block");
    // Device number 8:17 leads to the partition's folder. The parent that carries the flag is that
    // of the link's target, not dev/block. The links are relative to dev/block, hence the two
    // steps up. Device 8:2 has no link, and "data" is expected to be a fixed drive.
    fs::create_directory_symlink("../../devices/sdb/sdb1", sys / "dev/block/8:17");
    fs::create_directory_symlink("../../devices/mmc/p1", sys / "dev/block/179:1");
    fs::create_directory_symlink("../../devices/sdc/sdc1", sys / "dev/block/8:33");
    // Set once the files are in place. The fixture puts both paths back.
    XdgMountInfoPath = XdgU(root / "mountinfo");
    XdgSysfsRoot = XdgU(sys);

    struct Row {
        UnicodeString Path;
        const char16_t* Location;
        const char* Why;
    };
    // "bound/" keeps its closing slash in the path and must still match the mount point written
    // without one. The network kinds are known by file system type alone; "srv" is not contacted.
    const Row rows[] = {
        {u"/", kDriveSystemIconName, "the system's own file system"},
        {XdgU(root / "bound/"), kDriveSystemIconName, "the system's file system mounted again"},
        {XdgU(root / "data"), kDriveFixedIconName, "an other fixed one"},
        {XdgU(root / "usb"), kDriveRemovableIconName, "its disk is removable"},
        {XdgU(root / "card"), kDriveRemovableIconName, "the partition says so itself"},
        {XdgU(root / "my disk"), kDriveFixedIconName, "an escaped blank, a fixed disk"},
        {XdgU(root / "ram"), kDriveRAMIconName, "tmpfs"},
        {XdgU(root / "cd"), kDriveCDIconName, "iso9660"},
        {XdgU(root / "nfs"), kDriveNetworkIconName, "nfs"},
        {XdgU(root / "smb"), kDriveNetworkIconName, "cifs"},
        {XdgU(root / "ssh"), kDriveNetworkIconName, "sshfs"},
        {u"\\\\server\\share", kShareIconName, "a network share root"},
        {u"\\\\server\\share\\", kShareIconName, "with its backslash"},
        {u"D:\\", kDriveUnknownIconName, "a drive letter: no such mount"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Why);
        EXPECT_EQ(Service->GetFileIconLocation(row.Path), row.Location);
        // The name starts as "x" so that the check below proves that the call clears it.
        UnicodeString location, name = u"x";
        EXPECT_TRUE(Service->GetFolderInfo(row.Path, location, name));
        EXPECT_EQ(location, row.Location);
        EXPECT_EQ(name, u"");
    }
    EXPECT_EQ(Service->GetFileIconLocation(XdgU(root / "plain")), u"folder") << "no mount point";
    // Asked directly, the drive lookup answers "unknown" for a folder that is no mount point,
    // while the service turns to the plain folder icon.
    EXPECT_EQ(DriveIconLocation(XdgU(root / "plain")), kDriveUnknownIconName);

    // Without a readable mount table no path counts as a drive: the former USB folder becomes a
    // plain folder, and even "/" is unknown.
    XdgMountInfoPath = XdgU(root / "no such table");
    EXPECT_EQ(Service->GetFileIconLocation(XdgU(root / "usb")), u"folder");
    EXPECT_EQ(DriveIconLocation(u"/"), kDriveUnknownIconName);
}

TEST_F(XdgIconService, FolderCustomisationNeedsAFolderWeMayNotWrite)
{
    // An absent mount table keeps the folders below from being taken for drives.
    XdgMountInfoPath = XdgU(Temp.Path() / "no mounts");
    const fs::path icon = Temp.Path() / "icons/holiday.ico";
    XdgWriteBytes(icon, test::BuildIco(1, {{16, 16, 0, 1, 32, test::IconDib32(16, 16, 0xFF00FF00)}}));
    // Opening a FIFO for reading blocks until a writer comes, so a lookup that opened this file
    // would hang the test and not just fail it.
    ASSERT_EQ(mkfifo((Temp.Path() / "fifo.ico").c_str(), 0600), 0);
    {
        std::ofstream big(Temp.Path() / "big.ico", std::ios::binary);
        // Seeking past the limit and writing one byte makes a file of kMaxIconFileBytes + 2 bytes
        // without writing its contents. The block closes the stream before the file is used.
        big.seekp(std::streamoff(kMaxIconFileBytes) + 1);
        big.put('\0');
    }
    struct Row {
        // The lines that follow the section head and the display name, which are the same for each
        // row.
        std::string Ini;
        UnicodeString Location;
        const char* Why;
    };
    const std::string iconPath = icon.string();
    // An index is appended after a comma, as in ",3" or ",-7", and left out when the file gives
    // none. IconResource wins over an IconFile that comes after it. A target that is missing, not
    // a regular file or too large drops the icon only: the display name is still expected.
    const Row rows[] = {
        {"IconFile=" + iconPath + "\r\nIconIndex=3", XdgU(icon) + u",3", "file and index"},
        {"IconResource=" + iconPath + ",-7\r\nIconFile=x.ico", XdgU(icon) + u",-7",
         "the resource first"},
        {"IconFile=sub.ico", XdgU(Temp.Path() / "F/sub.ico"), "relative: in the folder"},
        {"IconFile=" + (Temp.Path() / "missing.ico").string(), u"folder", "a missing file"},
        {"IconFile=" + (Temp.Path() / "fifo.ico").string(), u"folder", "a FIFO"},
        {"IconFile=/dev/zero", u"folder", "a device"},
        {"IconFile=" + (Temp.Path() / "big.ico").string(), u"folder", "a huge file"},
        {"IconIndex=4", u"folder", "an index alone"},
    };
    const fs::path folder = Temp.Path() / "F";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Why);
        fs::create_directories(folder);
        // The folder has to be writable while its files are made. The loop then asks twice about
        // the same contents, so only the permission can explain the different answers.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        XdgWriteText(folder / "desktop.ini", "[.ShellClassInfo]\r\nLocalizedResourceName=Holiday\r\n" +
                                              row.Ini + "\r\n");
        XdgWriteBytes(folder / "sub.ico", test::BuildIco(1, {{16, 16, 0, 1, 32,
                                                           test::IconDib32(16, 16, 0xFF0000FF)}}));
        UnicodeString location, name;
        EXPECT_TRUE(Service->GetFolderInfo(XdgU(folder), location, name));
        EXPECT_EQ(location, u"folder") << "a folder we may write keeps the plain icon";
        // The display name is ignored along with the icon, not the icon alone.
        EXPECT_EQ(name, u"");
        // Read and search stay, so the customisation file can still be opened; only the write
        // right is gone.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        EXPECT_TRUE(Service->GetFolderInfo(XdgU(folder), location, name));
        EXPECT_EQ(location, row.Location);
        EXPECT_EQ(name, u"Holiday");
        EXPECT_EQ(Service->GetFileIconLocation(XdgU(folder)), row.Location);
        // Deleting the files inside needs the write right on the folder, so it comes back before
        // remove_all.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        fs::remove_all(folder);
    }
    // A customisation file that is a FIFO is not read (it would block).
    fs::create_directories(folder);
    ASSERT_EQ(mkfifo((folder / "desktop.ini").c_str(), 0600), 0);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    UnicodeString location, name;
    EXPECT_TRUE(Service->GetFolderInfo(XdgU(folder), location, name));
    EXPECT_EQ(location, u"folder");
    // The same three kinds of target are refused when loaded directly by location, also with an
    // index appended, and give an empty reference.
    EXPECT_FALSE(Service->LoadIconImage(XdgU(Temp.Path() / "fifo.ico"), 16, 16));
    EXPECT_FALSE(Service->LoadIconImage(XdgU(Temp.Path() / "big.ico"), 16, 16));
    EXPECT_FALSE(Service->LoadIconImage(u"/dev/zero,0", 16, 16));
}

TEST_F(XdgIconService, ProgramsAndIconFilesNameThemselves)
{
    XdgMountInfoPath = XdgU(Temp.Path() / "no mounts");
    // Two bytes are enough, since only the location is asked for: a program that exists names
    // itself, whether or not it holds an icon.
    XdgWriteText(Temp.Path() / "TOOL.EXE", "MZ");
    XdgWriteBytes(Temp.Path() / "a.ico", test::BuildIco(1, {{16, 16, 0, 1, 32,
                                                          test::IconDib32(16, 16, 0xFF112233)}}));
    struct Row {
        UnicodeString Path;
        UnicodeString Location;
        const char* Why;
    };
    // The extension is compared without regard to case. A program that does not exist falls back
    // to the shared "program" icon, and so does a bare extension, which names no file at all.
    const Row rows[] = {
        {XdgU(Temp.Path() / "TOOL.EXE"), XdgU(Temp.Path() / "TOOL.EXE"), "a program in capitals"},
        {XdgU(Temp.Path() / "gone.exe"), u"program", "a missing program"},
        {XdgU(Temp.Path() / "saver.SCR"), u"program", "a screen saver"},
        {XdgU(Temp.Path() / "a.ico"), XdgU(Temp.Path() / "a.ico"), "an icon file"},
        {u".exe", u"program", "the extension alone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Why);
        EXPECT_EQ(Service->GetFileIconLocation(row.Path), row.Location);
    }
    EXPECT_EQ(Service->GetTypeIconLocation(u"noext"), u"file");
}

TEST_F(XdgIconService, IconGroupsByIndexAndIconFilesByBestFit)
{
    // A container of three groups, one colour each: "first" (the first listed), "5" and
    // "last".
    const std::vector<test::TResItem> items = {
        {"icogrp", "first", test::BuildIconGroup({{16, 16, 0, 1, 32, {}}}, 1)},
        {"icogrp", "5", test::BuildIconGroup({{16, 16, 0, 1, 32, {}}}, 2)},
        {"icogrp", "last", test::BuildIconGroup({{16, 16, 0, 1, 32, {}}}, 3)},
        {"icon", "1", test::IconDib32(16, 16, 0xFFFF0000)},
        {"icon", "2", test::IconDib32(16, 16, 0xFF00FF00)},
        {"icon", "3", test::IconDib32(16, 16, 0xFF0000FF)},
    };
    const fs::path res = Temp.Path() / "icons.qxres";
    XdgWriteBytes(res, test::BuildQxRes(items));
    XdgWriteBytes(Temp.Path() / "two.ico",
               test::BuildIco(1, {{16, 16, 0, 1, 32, test::IconDib32(16, 16, 0xFF445566)},
                                  {32, 32, 0, 1, 32, test::IconDib32(32, 32, 0xFF778899)}}));
    struct Row {
        UnicodeString Location;
        int32_t Size;
        uint32_t Colour;
        int32_t Width;
        const char* Why;
    };
    // ",-5" finds the group named 5, the green one, while ",2" counts from zero to "last", the
    // blue one. For size 20 the 32 pixel entry is taken over the 16 pixel one and returned at its
    // own 32 pixels, not scaled down, so Width may differ from Size.
    const Row rows[] = {
        {XdgU(res) + u",-5", 16, 0xFF00FF00, 16, "a negative index names the group's number"},
        {XdgU(res) + u",0", 16, 0xFFFF0000, 16, "index 0: the first group"},
        {XdgU(res), 16, 0xFFFF0000, 16, "no index: the first group"},
        {XdgU(res) + u",2", 16, 0xFF0000FF, 16, "index 2: the third"},
        {XdgU(Temp.Path() / "two.ico") + u",7", 20, 0xFF778899, 32,
         "an icon file ignores the index and fits the size"},
        {XdgU(Temp.Path() / "two.ico"), 16, 0xFF445566, 16, "the small entry for a small size"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Why);
        TRef<TImage> image = Service->LoadIconImage(row.Location, row.Size, row.Size);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, row.Width);
        // Pixel (4,4) lies inside even the smallest image, and each image has a single colour, so
        // one pixel names the entry that was loaded.
        EXPECT_EQ(test::PixelArgb(image->GetBitmap(), 4, 4), row.Colour);
    }
    // A group number that does not exist gives no image; it does not fall back to the first group.
    EXPECT_FALSE(Service->LoadIconImage(XdgU(res) + u",-9", 16, 16)) << "no group 9";
    EXPECT_FALSE(Service->LoadIconImage(XdgU(Temp.Path() / "none.qxres"), 16, 16));
    EXPECT_FALSE(Service->LoadIconImage(u"", 16, 16));
}

// A MIME database and icon themes under XDG_DATA_DIRS: "default" inherits "KovTest", which
// has image-png at 16 and 48 pixels and an SVG-only text-x-kov; hicolor has the generic text
// icon.
class XdgTypeIcons : public XdgIconService {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as it saves the global paths and makes the service.
        XdgIconService::SetUp();
        const fs::path share = Temp.Path() / "share";
        // A line is weight, type and pattern. The last two lines are broken on purpose: they have
        // to be skipped without losing the good ones before them.
        XdgWriteText(share / "mime/globs2",
                  "# comment\n"
                  "50:image/png:*.png\n"
                  "50:text/x-kov:*.kov\n"
                  "40:text/plain:*.txt\n"
                  "50:application/x-kov-none:*.none\n"
                  "broken line\n"
                  "x:y:z\n");
        // Only text/x-kov is listed here. text/plain is left out, so ".txt" has to reach the same
        // icon through its media type, "text".
        XdgWriteText(share / "mime/generic-icons", "text/x-kov:text-x-generic\n");
        XdgWriteText(share / "icons/default/index.theme", "[Icon Theme]\nInherits=KovTest\n");
        // "missing" is listed without a section of its own, so the theme has to work with a
        // directory it does not describe.
        XdgWriteText(share / "icons/KovTest/index.theme",
                  "[Icon Theme]\nName=KovTest\nInherits=hicolor\n"
                  "Directories=16x16/mimetypes,48x48/mimetypes,scalable/mimetypes,missing\n\n"
                  "[16x16/mimetypes]\nSize=16\nType=Fixed\n"
                  "[48x48/mimetypes]\nSize=48\nType=Fixed\n"
                  "[scalable/mimetypes]\nSize=64\nType=Scalable\n");
        XdgWriteBytes(share / "icons/KovTest/16x16/mimetypes/image-png.png", XdgSolidPng(16, 255, 0, 0));
        XdgWriteBytes(share / "icons/KovTest/48x48/mimetypes/image-png.png", XdgSolidPng(48, 0, 255, 0));
        // The one icon for this type in the theme is an SVG, which is not used, so the search has
        // to go on to the generic icon in hicolor.
        XdgWriteText(share / "icons/KovTest/scalable/mimetypes/text-x-kov.svg", "<svg/>");
        XdgWriteText(share / "icons/hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=32x32/mimetypes\n"
                  "[32x32/mimetypes]\nSize=32\n");
        XdgWriteBytes(share / "icons/hicolor/32x32/mimetypes/text-x-generic.png",
                   XdgSolidPng(32, 0, 0, 255));
        // The home, data and config folders are moved below the temporary folder as well, so that
        // icons or types of the account running the test cannot change the results.
        Env.Set("XDG_DATA_DIRS", share.string());
        Env.Set("XDG_DATA_HOME", (Temp.Path() / "home-data").string());
        Env.Set("XDG_CONFIG_HOME", (Temp.Path() / "config").string());
        Env.Set("HOME", (Temp.Path() / "home").string());
        // Drops what earlier lookups have read. It has to follow the files and variables above, so
        // that the next lookup sees them.
        ResetXdgTypeIcons();
        Share = share;
    }
    void TearDown() override
    {
        XdgIconService::TearDown();
        // Keeps this fixture's types and icons from answering in later tests. The variables
        // themselves come back a little later, when Env is destroyed with the fixture.
        ResetXdgTypeIcons();
    }
    TXdgEnvScope Env;
    fs::path Share;
};

TEST_F(XdgTypeIcons, TheThemeNamesTheTypesIconsAndTheRestIsAGenericFile)
{
    const UnicodeString png = XdgU(Share / "icons/KovTest/48x48/mimetypes/image-png.png");
    const UnicodeString generic = XdgU(Share / "icons/hicolor/32x32/mimetypes/text-x-generic.png");
    struct Row {
        const char16_t* Path;
        UnicodeString Location;
        const char* Why;
    };
    // The lookup goes by the name alone: "/photos/Holiday.PNG" does not exist. Where a theme has
    // several sizes, the location names the largest, here 48.
    const Row rows[] = {
        {u".png", png, "the theme's icon, its largest size"},
        {u"/photos/Holiday.PNG", png, "a file name in capitals"},
        {u".kov", generic, "SVG only: the generic icon from hicolor"},
        {u".txt", generic, "the media type's generic icon"},
        {u".none", u"file", "a type without any icon"},
        {u".xyz", u"file", "no type at all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Why);
        EXPECT_EQ(Service->GetTypeIconLocation(row.Path), row.Location);
    }
    // The location loads at any size from the file that fits best.
    for (int32_t size : {16, 40, 64}) {
        SCOPED_TRACE(size);
        TRef<TImage> image = Service->LoadIconImage(png, size, size);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->Params.Width, size == 16 ? 16 : 48);
        EXPECT_EQ(test::PixelArgb(image->GetBitmap(), 1, 1),
                  size == 16 ? 0xFFFF0000u : 0xFF00FF00u);
    }
}

TEST_F(XdgTypeIcons, ABrokenDatabaseAndThemeGiveTheGenericFile)
{
    // A line of nothing but colons, one whose weight is not even UTF-8, and one with an empty
    // type: none of them may give ".png" a type.
    XdgWriteText(Share / "mime/globs2", std::string(3000, ':') + "\n\xFF\xFE:*.png\n50::*.png\n");
    XdgWriteText(Share / "icons/default/index.theme", "[Icon Theme\nInherits=default,default\n");
    // The theme inherits itself and a path that leads out of the icon folder, its directories
    // point outside it, and the only one inside has a negative size.
    XdgWriteText(Share / "icons/KovTest/index.theme",
              "[Icon Theme]\nInherits=KovTest,../..\nDirectories=../../..,/etc,48x48/mimetypes\n"
              "[48x48/mimetypes]\nSize=-3\n");
    // A file name that is no UTF-8 in a theme folder.
    XdgWriteBytes(Share / "icons/hicolor/32x32/mimetypes/\xFF\xFE.png", XdgSolidPng(4, 0, 0, 0));
    ResetXdgTypeIcons();
    EXPECT_EQ(Service->GetTypeIconLocation(u".png"), u"file");
    // A theme that inherits itself ends; a FIFO named globs2 is not read.
    XdgWriteText(Share / "icons/default/index.theme", "[Icon Theme]\nInherits=default,KovTest\n");
    // mkfifo fails on a path that exists, so the old file has to go first.
    fs::remove(Share / "mime/globs2");
    ASSERT_EQ(mkfifo((Share / "mime/globs2").c_str(), 0600), 0);
    // The older list without weights now gives ".png" its type again, so the lookup gets as far as
    // the theme, where the directory with size -3 leaves no usable icon.
    XdgWriteText(Share / "mime/globs", "image/png:*.png\n");
    ResetXdgTypeIcons();
    EXPECT_EQ(Service->GetTypeIconLocation(u".png"), u"file") << "the theme's sizes are broken";
}

TEST(MimeGlobs, WeightCaseAndPatternsDecide)
{
    TMimeGlobTable globs;
    // The flag true says that lines start with a weight; false, further down, that they start with
    // the type. The last literal is cut in two because a hex escape takes as many hex digits as
    // follow, and the "d" would become part of it.
    globs.AddGlobsText("50:text/x-low:*.kov\n"
                       "80:text/x-high:*.KOV\n"
                       "60:text/x-cs:*.Cs:cs\n"
                       "50:application/gzip:*.gz\n"
                       "55:application/x-tgz:*.tar.gz\n"
                       "50:text/x-readme:README*\n"
                       "50:text/x-gone:*.gone\n"
                       "50:image/x-bad:*.b\xD2" "d\n",
                       true);
    // A folder of higher priority drops a type's globs.
    globs.AddGlobsText("text/x-gone:__NOGLOBS__\nimage/x-old:*.old\n", false);
    struct Row {
        const char* Name;
        const char* Type;
        const char* Why;
    };
    // Weight decides first: 80 beats 50 for "a.kov", and 55 beats 50 for "b.tar.gz", which both
    // gzip patterns match. Patterns ignore case unless they carry the "cs" flag, so "a.OLD"
    // matches "*.old" but "a.cs" does not match "*.Cs".
    const Row rows[] = {
        {"a.kov", "text/x-high", "the higher weight, whatever case the glob has"},
        {"a.Cs", "text/x-cs", "case-sensitive, as written"},
        {"a.cs", "", "case-sensitive, another case"},
        {"b.tar.gz", "application/x-tgz", "a suffix of two dots, heavier"},
        {"b.gz", "application/gzip", "the short suffix"},
        {"README.md", "text/x-readme", "a pattern"},
        {"a.gone", "", "removed by a later folder"},
        {"a.OLD", "image/x-old", "a globs file of the first version"},
        {"noext", "", "nothing matches"},
        {"a.b\xD2" "d", "image/x-bad", "bytes that are no UTF-8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Why);
        // An empty type is the answer for no match; it is no error.
        EXPECT_EQ(globs.TypeOf(r.Name), r.Type);
    }
}

TEST(IconThemeIndex, KeepsDescribedDirectoriesInsideTheTheme)
{
    const TIconThemeIndex index = ParseIconThemeIndex(
        "[Icon Theme]\nInherits= Adwaita , hicolor\n"
        "Directories=16x16/apps,32x32@2/apps,scalable/apps,../up,nosection,nosize,16x16/apps\n"
        "[16x16/apps]\nSize=16\n[32x32@2/apps]\nSize=32\nScale=2\n"
        "[scalable/apps]\nSize=64\nType=Scalable\n[../up]\nSize=16\n[nosize]\nType=Fixed\n");
    ASSERT_TRUE(index.Valid);
    EXPECT_EQ(index.Inherits, (std::vector<std::string>{"Adwaita", "hicolor"}));
    // Fatal, since the lines below index the first three entries.
    ASSERT_EQ(index.Dirs.size(), 3u);
    EXPECT_EQ(index.Dirs[0].Path, "16x16/apps");
    // Size is counted before scaling: 32 at scale 2 is meant for 64 real pixels.
    EXPECT_EQ(index.Dirs[1].Size * index.Dirs[1].Scale, 64);
    EXPECT_TRUE(index.Dirs[2].Scalable);
    // A key outside the "[Icon Theme]" section does not make a theme.
    EXPECT_FALSE(ParseIconThemeIndex("Inherits=x\n").Valid);
}

}  // namespace
}  // namespace kov
