// qxExeIcon - a copy of the player program with the show's own icon.
#include "qxExeIcon.h"
#include "qxUTF8.h"
#include "qyFileUtils.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>

namespace kov {

namespace {

// Copies an executable byte for byte into a new file, then tries to swap the icons inside the copy
// through a table of callable functions. The swap reads the resources first, asks for an update
// that starts empty, writes the images and directory parsed from the icon file, puts the non-icon
// resources back and commits; an exception in between discards the update. The table bound here
// hands out no update handle, so the sequence stops before the icon file is opened and the plain
// copy stands.
constexpr size_t kIconHeaderBytes = 6;
constexpr size_t kIconEntryBytes = 16;
constexpr size_t kGroupEntryBytes = 14;
constexpr size_t kCopyBlock = 1 << 20;

uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Rd32(const uint8_t* p)
{
    // Each byte is widened before its shift: a top byte of 128 or more moved left by 24 would not
    // fit a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Wr16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Wr32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// A file of this system loads as data when it can be read; it has no resources.
bool ReadNoResources(const UnicodeString& fileName, std::vector<TResourceRecord>& records)
{
    records.clear();
    const int fd = open(UnicodeToUTF8(fileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Opening a directory read-only succeeds, so only the file type keeps one from passing as a
    // loadable file.
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

std::vector<uint8_t> ReadIconFile(const UnicodeString& iconFile)
{
    const std::string path = UnicodeToUTF8(iconFile);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EFileOpenError(path);
    struct stat st {};
    // The size is checked before the buffer is allocated, so a huge file costs no memory.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxIconFileBytes) {
        close(fd);
        throw EIconFileError("the icon file " + path + " is no regular file of at most " +
                             std::to_string(kMaxIconFileBytes) + " bytes");
    }
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t got = 0;
    // A single read may deliver less than asked, so reading goes on from got. If the data ends
    // early, the resize below trims the vector to what arrived, and BuildIconGroup checks its
    // bounds against real bytes.
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    bytes.resize(got);
    return bytes;
}

[[noreturn]] void RaiseUpdateError(const char* what)
{
    // errno is taken before any string is built, since that work may change it; a zero becomes EIO
    // so that the exception carries an error code.
    const int code = errno ? errno : EIO;
    throw EOSError(code, std::string(what) + ": " + SystemErrorText(code));
}

}  // namespace

const TResourceApi& BindResourceApi()
{
    // No resource update functions exist for the programs of this system: the update never
    // begins, so every file stays as it is.
    static const TResourceApi api = {
        &ReadNoResources,
        [](const UnicodeString&, bool) -> void* {
            errno = ENOSYS;
            return nullptr;
        },
        [](void*, const TResourceRecord&) {
            errno = ENOSYS;
            return false;
        },
        [](void*, bool) {
            errno = ENOSYS;
            return false;
        },
    };
    return api;
}

TIconGroup BuildIconGroup(std::span<const uint8_t> ico)
{
    if (ico.size() < kIconHeaderBytes)
        throw EIconFileError("icon file of " + std::to_string(ico.size()) +
                             " bytes: shorter than its 6-byte header");
    const size_t count = Rd16(ico.data() + 4);
    // Two entries need 6 + 2 x 16 = 38 bytes. Passing this check makes every entry read in the
    // loop below lie within ico.
    if (kIconHeaderBytes + count * kIconEntryBytes > ico.size())
        throw EIconFileError("icon file of " + std::to_string(ico.size()) + " bytes counts " +
                             std::to_string(count) + " entries, which need " +
                             std::to_string(kIconHeaderBytes + count * kIconEntryBytes));
    TIconGroup group;
    group.GroupData.reserve(kIconHeaderBytes + count * kGroupEntryBytes);
    Wr16(group.GroupData, 0);
    Wr16(group.GroupData, 1);
    Wr16(group.GroupData, uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = ico.data() + kIconHeaderBytes + i * kIconEntryBytes;
        const uint32_t size = Rd32(e + 8), offset = Rd32(e + 12);
        // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32
        // bits and pass.
        if (uint64_t(offset) + size > ico.size())
            throw EIconFileError("icon image " + std::to_string(i + 1) + " (" +
                                 std::to_string(size) + " bytes at " + std::to_string(offset) +
                                 ") lies beyond the file's " + std::to_string(ico.size()) +
                                 " bytes");
        // The file's 16-byte entry becomes 14 bytes: 8 copied, 4 of size, and a 2-byte identifier
        // in place of the 4-byte offset. Two entries thus give 6 + 28 = 34 bytes of directory.
        group.GroupData.insert(group.GroupData.end(), e, e + 8);
        Wr32(group.GroupData, size);
        Wr16(group.GroupData, uint16_t(i + 1));
        group.Images.push_back(ico.subspan(offset, size));
    }
    return group;
}

bool UpdateIconWith(const TResourceApi& api, const UnicodeString& fileName,
                    const UnicodeString& iconFile)
{
    std::vector<TResourceRecord> records;
    // Must come before BeginUpdate, which is told to delete what exists: from then on these
    // records are the source for writing the other resources back.
    if (!api.ReadResources(fileName, records))
        return false;
    void* update = api.BeginUpdate(fileName, true);
    if (!update)
        return false;
    try {
        // ico has to outlive group, whose images are views into it.
        const std::vector<uint8_t> ico = ReadIconFile(iconFile);
        const TIconGroup group = BuildIconGroup(ico);
        for (size_t i = 0; i < group.Images.size(); ++i) {
            // The identifier i + 1 must match the one BuildIconGroup put into the directory, or
            // the group would name the wrong image.
            const TResourceRecord r{TResourceId::Of(kResIcon), TResourceId::Of(uint16_t(i + 1)),
                                    kResLangEnglishUS,
                                    {group.Images[i].begin(), group.Images[i].end()}};
            if (!api.UpdateResource(update, r))
                RaiseUpdateError("writing an icon resource");
        }
        const TResourceRecord g{TResourceId::Of(kResGroupIcon), TResourceId::Of(kMainIconName),
                                kResLangEnglishUS, group.GroupData};
        if (!api.UpdateResource(update, g))
            RaiseUpdateError("writing the icon group");
        for (auto it = records.begin(); it != records.end(); ++it) {
            // Old icons are left out by integer type alone; a resource whose type is a string is
            // written back whatever its name.
            const bool icon = it->Type.IsInt &&
                              (it->Type.Int == kResIcon || it->Type.Int == kResGroupIcon);
            if (!icon && !api.UpdateResource(update, *it))
                RaiseUpdateError("writing back a resource");
        }
    } catch (...) {
        // The exception already holds its error code, so whatever the discard does to errno is
        // harmless to the report.
        api.EndUpdate(update, true);
        throw;
    }
    // Stands outside the try block, so that a failed commit does not end the same handle a second
    // time.
    if (!api.EndUpdate(update, false))
        RaiseUpdateError("committing the resource update");
    return true;
}

bool UpdateIcon(const UnicodeString& fileName, const UnicodeString& iconFile)
{
    return UpdateIconWith(BindResourceApi(), fileName, iconFile);
}

bool ReplaceExeIcon(const UnicodeString& source, const UnicodeString& dest,
                    const UnicodeString& iconFile)
{
    const std::string to = UnicodeToUTF8(dest);
    const int in = open(UnicodeToUTF8(source).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return false;
    }
    // Passing the source's permission bits, less the umask, keeps the copy executable. Exclusive
    // creation also refuses a dest that is the source itself.
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        close(in);
        return false;
    }
    std::vector<uint8_t> buffer(kCopyBlock);
    bool ok = true;
    int64_t copied = 0;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ssize_t done = 0;
        // A write may take only part of the block; done marks where the next one resumes.
        while (done < n) {
            const ssize_t w = write(out, buffer.data() + done, size_t(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
        copied += n;
    }
    // A source that grew or shrank during the copy fails here, as its byte count no longer matches
    // the size taken at the start.
    ok = ok && copied == st.st_size;
    close(in);
    // close comes first in the expression so that it runs even after a failed copy; an error it
    // reports also counts as a failure.
    ok = close(out) == 0 && ok;
    if (!ok) {
        // Removes only a file this call created, because the exclusive open failed for one already
        // there.
        unlink(to.c_str());
        return false;
    }
    UpdateIcon(dest, iconFile);
    return true;
}

}  // namespace kov
