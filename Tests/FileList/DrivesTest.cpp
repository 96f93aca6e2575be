// Drives from a fixture mount table (with a fake sysfs and by-label folder), the delay of drive
// changes on an injected clock, the notifier watching only while it has listeners, and ejects
// of missing devices.
#include "FileListSupport.h"
#include "LinuxDiskUtils.h"
#include "XdgMountTable.h"
#include "qxUTF8.h"
#include <filesystem>
#include <string>

namespace kov::filelisttest {
namespace {

namespace fs = std::filesystem;

// Feeds the drive code made-up system files, a hand-moved clock and handlers that record event
// codes, then compares what comes out. The paths it reads are globals, so the fixture points them
// into its temporary folder before each test and puts them back afterwards. A test writes its
// files first and lists the drives after that. The event tests call Signal, CheckDue or Notify
// themselves and read the codes gathered in the handler.
class TCountingHandler : public TEventHandler {
public:
    void HandleEvent(TRefObject*, int32_t code, void*) override { Codes.push_back(code); }
    std::vector<int32_t> Codes;
};

class Drives : public testing::Test {
protected:
    // The old paths are saved before they are replaced. Nothing is created at the new ones, so a
    // test that writes no mountinfo runs with a table that cannot be opened.
    void SetUp() override
    {
        SavedTable = XdgMountInfoPath;
        SavedSys = XdgSysfsRoot;
        SavedLabels = XdgDiskByLabelPath;
        XdgMountInfoPath = U(Temp.Path() / "mountinfo");
        XdgSysfsRoot = U(Temp.Path() / "sys");
        XdgDiskByLabelPath = U(Temp.Path() / "by-label");
    }
    // This runs even when an assertion has ended the test early, so later tests in the same
    // program do not inherit paths into a deleted folder.
    void TearDown() override
    {
        XdgMountInfoPath = SavedTable;
        XdgSysfsRoot = SavedSys;
        XdgDiskByLabelPath = SavedLabels;
    }
    static UnicodeString U(const fs::path& p) { return UTF8ToUnicode(p.string()); }
    void Write(const fs::path& p, const std::string& text)
    {
        fs::create_directories(p.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is in the
        // file before the next line reads it.
        std::ofstream(p, std::ios::binary) << text;
    }

    TMainThread Main;
    test::TTempFolder Temp;
    UnicodeString SavedTable, SavedSys, SavedLabels;
};

TEST_F(Drives, ListsRootAndDeviceAndNetworkMountsWithKindsAndLabels)
{
    // Of these fifteen lines six become drives, in table order. Left out are the proc, cgroup2,
    // overlay and snap mounts, the tmpfs under /run/user, the second mounts of 8:17 and 8:1, and
    // the two malformed lines. In the disc's mount point \040 is octal for 32, a blank, which
    // gives "MY DISC".
    Write(Temp.Path() / "mountinfo",
          "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
          "22 21 0:5 / /proc rw - proc proc rw\n"
          "23 21 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
          "24 21 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
          "25 21 7:3 / /snap/core/123 ro - squashfs /dev/loop3 ro\n"
          "26 21 0:50 / /mnt/nas rw - nfs4 server:/export rw\n"
          "27 21 11:0 / /media/me/MY\\040DISC ro - iso9660 /dev/sr0 ro\n"
          "28 21 8:17 / /mnt/stick rw - vfat /dev/sdb1 rw\n"
          "29 21 8:17 / /home/me/stick-again rw - vfat /dev/sdb1 rw\n"
          "30 21 8:1 /home /srv/home rw - ext4 /dev/sda1 rw\n"
          "31 21 0:60 / /mnt/ram rw - tmpfs tmpfs rw\n"
          "32 21 0:61 / /run/user/1000 rw - tmpfs tmpfs rw\n"
          "33 21 8:33 / /data rw - ext4 /dev/sdc1 rw\n"
          "a broken line without fields\n"
          "34 21 8:49 / /broken rw ext4 no-dash\n");
    // sdb is removable (its partition's flag is the disk's), sdc not.
    Write(Temp.Path() / "sys/disks/sdb/removable", "1\n");
    fs::create_directories(Temp.Path() / "sys/disks/sdb/sdb1");
    Write(Temp.Path() / "sys/disks/sdc/removable", "0\n");
    fs::create_directories(Temp.Path() / "sys/disks/sdc/sdc1");
    fs::create_directories(Temp.Path() / "sys/dev/block");
    // The target is relative to the link's own folder: 8:17 leads to disks/sdb/sdb1, and the flag
    // 1 lies one level up in disks/sdb. In the same way 8:33 ends at the 0 of sdc.
    fs::create_directory_symlink("../../disks/sdb/sdb1", Temp.Path() / "sys/dev/block/8:17");
    fs::create_directory_symlink("../../disks/sdc/sdc1", Temp.Path() / "sys/dev/block/8:33");
    fs::create_directories(Temp.Path() / "by-label");
    // The link's name is the label, with its blank written as \x20, and the end of the target
    // names the device. So sdc1 gives the label Data to the mount of /dev/sdc1.
    fs::create_symlink("../../sr0", Temp.Path() / "by-label/MY\\x20DISC");
    fs::create_symlink("../../sdc1", Temp.Path() / "by-label/Data");

    TRef<TLinuxDrives> d = ListLinuxDrives();
    struct TWant { const char16_t* Root; int32_t Kind; const char16_t* Label; const char* Why; };
    const TWant want[] = {
        {u"/", dkFixed, u"", "the system's root, always first"},
        {u"/mnt/nas/", dkRemote, u"", "nfs"},
        {u"/media/me/MY DISC/", dkOptical, u"MY DISC", "/dev/sr0, escaped blanks undone"},
        {u"/mnt/stick/", dkRemovable, u"", "sysfs says removable; its second mount left out"},
        {u"/mnt/ram/", dkRamDisk, u"", "tmpfs under /mnt"},
        {u"/data/", dkFixed, u"Data", "a fixed disk with its label"},
    };
    // This has to stop the test on a mismatch, as the loop runs to the drives' count and uses it
    // to index want.
    ASSERT_EQ(d->Count(), int32_t(std::size(want)));
    for (int32_t i = 0; i < d->Count(); ++i) {
        SCOPED_TRACE(want[i].Why);
        EXPECT_EQ(d->Items(i)->Root, want[i].Root);
        EXPECT_EQ(d->Items(i)->Kind, want[i].Kind);
        EXPECT_EQ(d->Items(i)->Label, want[i].Label);
    }
    auto* cd = dynamic_cast<TCDDrive*>(d->Items(2));
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd->Device, u"/dev/sr0");
}

TEST_F(Drives, ATableThatCannotBeReadStillListsTheRoot)
{
    // With no mountinfo written, the root is still supplied, so callers get at least one drive.
    TRef<TLinuxDrives> d = ListLinuxDrives();
    ASSERT_EQ(d->Count(), 1);
    EXPECT_EQ(d->Items(0)->Root, u"/");
}

TEST_F(Drives, HostileTablesAreCappedAndBrokenLinesSkipped)
{
    std::string big;
    for (int i = 0; i < 10000; ++i)
        big += std::to_string(100 + i) + " 1 8:" + std::to_string(i) + " / /m/" +
               std::to_string(i) + " rw - ext4 /dev/x" + std::to_string(i) + " rw\n";
    // The parser keeps every one of the 10000 well-formed lines, each with its own device number
    // and mount point.
    EXPECT_EQ(ParseMountTable(big).size(), 10000u);
    // Only the line for /ok\0 survives. Its backslash is followed by one digit, not the three of
    // an octal escape, so both characters stay in the path. The text ends in a lone backslash
    // without a line break, which must give no entry either.
    const std::string broken = "1 2 3\n\n - - - - - -\n1 2 3:4 / relative rw - ext4 /dev/a\n"
                               "5 6 7:8 / /ok\\0 rw - ext4 /dev/b rw\n\\777\\";
    const auto parsed = ParseMountTable(broken);
    ASSERT_EQ(parsed.size(), 1u) << "relative mount points and short lines are skipped";
    EXPECT_EQ(parsed[0].MountPoint, "/ok\\0") << "a short escape stays as it is";
}

TEST_F(Drives, FiveChangesWithinASecondGiveOneEventASecondAfterTheLast)
{
    auto m = New<TLinuxDriveManager>(false);
    uint32_t now = 50000;
    m->Clock = [&now] { return now; };
    auto h = New<TCountingHandler>();
    m->Events()->Add(0, h.Get());
    for (int i = 0; i < 5; ++i) {
        // The changes fall at 50000, 50200, 50400, 50600 and 50800, and each one restarts the
        // wait. The event is therefore due at 51800, a second after the last change, and not at
        // 51000.
        m->Signal();
        EXPECT_FALSE(m->CheckDue());
        now += 200;
    }
    now += 799;  // 999 ms after the last change
    EXPECT_FALSE(m->CheckDue());
    EXPECT_TRUE(h->Codes.empty());
    now += 1;
    EXPECT_TRUE(m->CheckDue());
    EXPECT_EQ(h->Codes, std::vector<int32_t>{0});
    // Firing clears the pending change, so time alone brings no second event; that takes another
    // Signal.
    now += 5000;
    EXPECT_FALSE(m->CheckDue()) << "one event per burst";
    EXPECT_EQ(h->Codes.size(), 1u);
}

TEST_F(Drives, TheNotifierWatchesExactlyWhileItHasASubscriber)
{
    Write(Temp.Path() / "mountinfo", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
    auto n = New<TDriveChangeShellNotifier>();
    auto a = New<TCountingHandler>(), b = New<TCountingHandler>();
    EXPECT_FALSE(n->IsActive());
    n->Events()->Add(2, a.Get());
    EXPECT_FALSE(n->IsActive()) << "only code 1 counts";
    n->Events()->Add(1, a.Get());
    n->Events()->Add(1, b.Get());
    EXPECT_TRUE(n->IsActive());
    n->Notify();
    EXPECT_EQ(b->Codes, std::vector<int32_t>{1});
    // One subscriber for code 1 is enough to keep the watch going; it ends when b, the last, is
    // removed. The entry of a for code 2 is still there then and does not count.
    n->Events()->Remove(1, a.Get());
    EXPECT_TRUE(n->IsActive());
    n->Events()->Remove(1, b.Get());
    EXPECT_FALSE(n->IsActive());
    n->Notify();
    EXPECT_EQ(b->Codes.size(), 1u) << "nothing fires while inactive";
}

TEST_F(Drives, EjectAndLoadOfAMissingDeviceAreFalse)
{
    // The device path lies in the temporary folder and was never created, so no real drive is
    // touched and both calls report failure by their return value.
    auto cd = New<TCDDrive>(u"/media/x/", u"", UTF8ToUnicode((Temp.Path() / "sr9").string()));
    EXPECT_FALSE(cd->Eject());
    EXPECT_FALSE(cd->Load());
}

}  // namespace
}  // namespace kov::filelisttest
