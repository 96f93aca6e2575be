// BuildExecutable - publishing a project as a show that plays by itself.
#include "BuildExecutable.h"
#include "KovDocShowKeys.h"
#include "KovShowDocument.h"
#include "KovShowModel.h"
#include "qxExeIcon.h"
#include "CacheConvertor.h"
#include "ColorGradeGenerator.h"
#include "ConvertAudioTracksToAnyCodec2.h"
#include "GetProjFiles.h"
#include "KovObjectUtils.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "KovProjectFile.h"
#include "MediaFileCheck.h"
#include "OsText.h"
#include "ProgramTypes.h"
#include "ShowVectorTexts.h"
#include "SysBitmap.h"
#include "SysLock.h"
#include "SysLog.h"
#include "SysPixelFormat.h"
#include "qxArchive.h"
#include "qxByteString.h"
#include "qxCaseFolding.h"
#include "qxColorProfile.h"
#include "qxGlyphCache.h"
#include "qxIni.h"
#include "qxKovLoader2.h"
#include "qxKovPack.h"
#include "qxKovFileAccessor2.h"
#include "qxKovPathMacros.h"
#include "qxKovUtils.h"
#include "qxLog.h"
#include "qxStream.h"
#include "qxTextImage.h"
#include "qxUTF8.h"
#include "qxVirtFileResSys.h"
#include "qxZipTypes.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "qyZipArchiver.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kov {

namespace {

namespace fs = std::filesystem;

// How many refused files an error names before it says how many more there are.
constexpr size_t kRefusedNamed = 50;
// Copies of the zip kind go through blocks of this size.
constexpr int32_t kZipCopyBlock = 32768;
// A project names at most this many distinct files that collide with another's entry name.
constexpr int32_t kMaxDistinctTries = 100000;

std::string U8(const UnicodeString& s) { return UnicodeToUTF8(s); }

// Ends the build by exception. Execute and the synchronous path of CreateExecutable catch it as a
// std::exception and turn its text into the error shown for the job. Being noreturn, it lets
// callers such as DistinctEntryName end on it without returning a value.
[[noreturn]] void Fail(const std::string& message) { throw EPublishError(message); }

// A new, empty file beside target that only this build uses: created exclusively under a name
// no one else picks.
UnicodeString CreateTempBeside(const UnicodeString& target)
{
    // The file goes into the target's own folder because CommitTemp renames it over the target,
    // and rename works only within one file system. A target without a folder uses the current
    // one: "show" gives "./.show.kovpub-" and six characters that mkstemp picks.
    const fs::path t = fs::path(U8(target));
    const fs::path dir = t.has_parent_path() ? t.parent_path() : fs::path(".");
    std::string templ = (dir / ("." + t.filename().string() + ".kovpub-XXXXXX")).string();
    // mkstemp writes the chosen name back into templ and creates the file readable by its owner
    // alone, which is why CommitTemp has to set the final mode later.
    const int fd = mkstemp(templ.data());
    if (fd < 0)
        Fail("cannot create a file beside " + U8(target) + ": " + SystemErrorText(errno));
    // Only the name is handed on; whoever fills the file opens it again by that name.
    close(fd);
    return UTF8ToUnicode(templ);
}

// A new folder inside the program's temporary folder, made exclusively.
UnicodeString CreateTempFolder(const UnicodeString& folder, const char* prefix)
{
    // mkdtemp fills in the six X's in place and gives the folder to its owner alone. The caller
    // owns the folder and must remove it on both success and failure.
    std::string templ = U8(folder) + "/" + prefix + "XXXXXX";
    if (!mkdtemp(templ.data()))
        Fail("cannot create a temporary folder in " + U8(folder) + ": " + SystemErrorText(errno));
    return UTF8ToUnicode(templ);
}

// Runs inside catch blocks, so a removal that fails is dropped rather than thrown over the error
// already on its way. It takes files and whole folders alike.
void RemoveQuietly(const UnicodeString& path)
{
    // An empty path means that the thing was not created yet; the clean-up in BuildPack relies on
    // this for the soundtrack and the temporary player.
    if (path.empty())
        return;
    std::error_code ec;
    fs::remove_all(fs::path(U8(path)), ec);
}

mode_t CurrentUmask()
{
    // umask has no way to read the mask without setting one, so the old value is fetched by
    // setting 0 and put back at once.
    const mode_t m = umask(0);
    umask(m);
    return m;
}

// Gives temp its final mode and renames it over target: the old target stays whole until the
// new one is complete. The data are not forced to the disk first (a published show is rewritten
// in full by publishing again; a flush would cost as much as the whole copy).
void CommitTemp(const UnicodeString& temp, const UnicodeString& target, bool executable)
{
    const std::string from = U8(temp), to = U8(target);
    // Gives the file the mode an ordinary create would have given it. With a mask of 022 a program
    // gets 0777 & ~022 = 0755 and any other file 0666 & ~022 = 0644.
    const mode_t mode = (executable ? 0777 : 0666) & ~CurrentUmask();
    // The mode is set before the rename, so the target does not appear under its name with the
    // private mode of a temporary file.
    if (chmod(from.c_str(), mode) != 0)
        Fail("cannot set the mode of " + to + ": " + SystemErrorText(errno));
    if (rename(from.c_str(), to.c_str()) != 0)
        Fail("cannot replace " + to + ": " + SystemErrorText(errno));
}

// Device and inode together tell one file from another whatever path leads to it, so two
// spellings, a symbolic link or a hard link to the same file compare equal where a comparison of
// names would not.
struct TFileId {
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool operator==(const TFileId&) const = default;
};

// Returns false and leaves id untouched when the path cannot be looked up. Callers read that as
// "no clash": a target that does not exist yet cannot be a file the show reads.
bool FileIdOf(const UnicodeString& path, TFileId& id)
{
    struct stat st {};
    if (stat(U8(path).c_str(), &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// Gives 0 for a missing path, a folder or a device as well as for an empty file, so it suits sums
// for the progress but cannot tell whether a file exists.
int64_t FileSizeOf(const UnicodeString& path)
{
    struct stat st {};
    return stat(U8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
}

// Why the accessor of a show in folder opened no file for name.
UnicodeString WhyNotReadable(const UnicodeString& name, const UnicodeString& folder)
{
    // Repeats the lookup step by step to find the first reason that applies: macros are expanded,
    // a relative name is cleaned and joined to the folder, and the result is looked up on disk. An
    // absolute name skips the cleaning.
    const UnicodeString expanded = ExpandPathMacros(name);
    UnicodeString path = expanded;
    if (!expanded.empty() && expanded[0] != u'/') {
        UnicodeString clean;
        if (!CleanRelativeName(expanded, clean))
            return u"a relative name that leads out of the project's folder";
        path = ConcatPath(folder, clean);
    }
    struct stat st {};
    if (path.empty() || stat(U8(path).c_str(), &st) != 0)
        return u"no such file";
    if (S_ISDIR(st.st_mode))
        return u"a folder, not a file";
    if (!S_ISREG(st.st_mode))
        return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? u"a device, not a file"
                                                          : u"not a regular file";
    // Reached only for a regular file that exists and still was not opened, for instance one the
    // user has no permission to read.
    return u"the file cannot be read";
}

// The key under which the container's index finds an entry (names compare without case).
UnicodeString EntryKey(const UnicodeString& name)
{
    // Every set of used names in this unit holds these keys and not plain names. A lookup with a
    // plain name would miss an entry that differs only in case, and the container would get two
    // entries its index cannot tell apart.
    return UpperCase(EscapePackName(name));
}

// A name for a file whose entry name another file of the show already has: the same folder,
// "kovdupN_" before the file's name, so its extension still tells its kind.
UnicodeString DistinctEntryName(const UnicodeString& name,
                                const std::unordered_set<UnicodeString>& used)
{
    // Both separators count. "pics/a.jpg" splits into "pics/" and "a.jpg", so the first candidate
    // is "pics/kovdup2_a.jpg", then "pics/kovdup3_a.jpg" and so on until a key is free. The caller
    // must add the chosen name to used, or the next call may choose it again.
    const size_t cut = name.find_last_of(u"/\\");
    const UnicodeString folder =
        cut == UnicodeString::npos ? UnicodeString() : name.substr(0, cut + 1);
    const UnicodeString file = cut == UnicodeString::npos ? name : name.substr(cut + 1);
    for (int32_t n = 2; n < kMaxDistinctTries; ++n) {
        const UnicodeString candidate = folder + u"kovdup" + IntToStr(n) + u"_" + file;
        if (!used.count(EntryKey(candidate)))
            return candidate;
    }
    // Reached when all the numbers from 2 to 99999 are taken.
    Fail("too many files of the show share the name " + U8(name));
}

// Renames the references named in renames (exact, case-sensitive names) everywhere in ini: the
// background, icon and logo keys and every file key of every object tree.
void RenameFileReferences(TIniFile* ini,
                          const std::unordered_map<UnicodeString, UnicodeString>& renames)
{
    static const char16_t* const kKeys[] = {DocKey::BackgroundFile.Name,
                                            DocKey::BackgroundFile.ShowCopy,
                                            DocKey::LogoFile.Name, DocKey::IconFile.Name};
    TSectionList* sections = ini->SectionList();
    auto scanner = New<TKovFileScanner>();
    // The scanner hands over each name by reference: the callback replaces it in place and raises
    // changed. The match is exact on purpose, since the two files being told apart may have names
    // that differ only in case.
    scanner->OnFile = [&renames](TKovFileScanner*, TIniObject*, UnicodeString& name,
                                 bool& changed, bool, bool) {
        if (auto it = renames.find(name); it != renames.end()) {
            name = it->second;
            changed = true;
        }
    };
    TIniSection* tracks = TIniFile::FindSection(ini, u"Tracks");
    for (int32_t s = 0; sections && s < sections->Count(); ++s) {
        TIniSection* section = sections->GetSection(s);
        for (const char16_t* key : kKeys)
            if (TIniItem* item = TIniList::FindKey(section, key))
                if (auto it = renames.find(TIniItem::GetValue(item)); it != renames.end())
                    TIniItem::SetValue(item, it->second);
        // The clips of "Tracks" are reached through the objects that link them.
        if (section != tracks)
            scanner->ScanObjects(section, tracks, false);
    }
    // The callback refers to renames, which belongs to the caller, so it is taken off the scanner
    // before this function returns.
    scanner->OnFile = nullptr;
}

// The text of a GUID entry: its character count, then its UTF-16LE characters.
TRef<TMemoryStream> GuidStream(const UnicodeString& guid)
{
    auto s = New<TMemoryStream>();
    std::vector<uint8_t> bytes;
    // The count is written low byte first, one byte at a time, so the result does not depend on
    // the machine's byte order. A text of 38 characters gives 26 00 00 00 in hex and then 76
    // bytes, 80 in all.
    const uint32_t n = uint32_t(guid.size());
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(n >> (8 * i)));
    for (char16_t c : guid) {
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    s->Write(std::span<const uint8_t>(bytes), 0, int32_t(bytes.size()));
    // Writing leaves the position at the end; it goes back to the count so that the packer reads
    // the whole entry.
    s->SetPosition(0);
    return s;
}

// True means that ZipFolder stores the file as it is, false that it compresses it. The executable
// flag is asked first because the player has no extension to judge by.
bool IsStoredInZip(const UnicodeString& path, bool executable)
{
    // Pictures, media and the show file are packed already; texts, bitmaps and the program
    // shrink.
    if (executable)
        return false;
    // The whole extension must match: ".kov" shrinks, while the show file with ".kovvantor" is not
    // in the list and is stored.
    const UnicodeString ext = LowerCase(ExtractFileExt(path));
    for (const char16_t* e : {u".kov", u".bmp", u".exe", u".wav", u".ini"})
        if (ext == e)
            return false;
    return true;
}

// Files whose whole check passed at an earlier publish, kept beside the converted pictures
// ("checked-media.txt", a line each). A file that is still the same (device, inode, size and
// modification time to the nanosecond) gives what it gave, so it is not decoded again: a
// video's check alone loads the whole FFmpeg library set, most of a publish's time. Each line
// starts with the revision of the checks that passed it: a program whose checks refuse more
// (raise kRevision with them) checks every file again.
class TCheckedMedia {
public:
    // Without a folder FPath stays empty; Add then takes nothing, so Save has nothing to write and
    // every file is checked in full. A list that does not exist yet simply yields no lines.
    explicit TCheckedMedia(const UnicodeString& folder)
    {
        if (folder.empty())
            return;
        FPath = ToOsText(folder + u"/checked-media.txt");
        std::ifstream in(FPath, std::ios::binary);
        // Lines of another revision and repeated lines are dropped while reading, and only the
        // lines kept count towards the limit. Since dropping alone does not set FChanged, the file
        // on disk is rewritten only once a new line is added.
        for (std::string line; std::getline(in, line) && FLines.size() < kMaxLines;)
            if (line.starts_with(kRevision) && FKnown.insert(line).second)
                FLines.push_back(line);
    }

    // The line of file as checked for kinds; empty when it cannot be told (no such file, or
    // a name a line cannot hold).
    static std::string Line(const UnicodeString& file, uint8_t kinds)
    {
        // A line break in the path would split the entry in two when the list is read back, so
        // such a file gets no line and is checked at every publish.
        const std::string path = ToOsText(file);
        struct stat st {};
        if (path.find_first_of("\r\n") != std::string::npos || stat(path.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            return {};
        // The kind is part of the line, so a file that passed as a picture is still checked when a
        // show uses it as a video. The nanoseconds are not padded (5 ns gives ".5"), which does no
        // harm because lines are compared as text and not parsed. The path comes last, so blanks
        // in it cannot be mistaken for separators.
        return std::string(kRevision) + std::to_string(kinds) + ' ' + std::to_string(st.st_dev) + ' ' +
               std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) + ' ' +
               std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) +
               ' ' + path;
    }

    // An empty line is not held, so a file that Line could not describe goes through its check
    // each time.
    bool Holds(const std::string& line) const { return !line.empty() && FKnown.count(line); }

    // Takes a line once: the insert into FKnown tells whether it is new, and only a new line
    // reaches FLines and marks the list for saving. Call it only for a file that has passed, since
    // Holds lets later publishes skip the check.
    void Add(const std::string& line)
    {
        if (line.empty() || FPath.empty() || !FKnown.insert(line).second)
            return;
        FLines.push_back(line);
        FChanged = true;
    }

    // Written through a new file put in place (another publish may read it meanwhile); the
    // newest lines are kept. A failure only costs the next publish its decodes.
    void Save()
    {
        if (!FChanged)
            return;
        // FLines runs from oldest to newest, so skipping from the front keeps the newest. With
        // 20005 lines, from is 5 and the first five are left out.
        const size_t from = FLines.size() > kMaxLines ? FLines.size() - kMaxLines : 0;
        // The process id keeps two programs that publish at the same time from writing into the
        // same new file.
        const std::string temporary = FPath + ".new" + std::to_string(getpid());
        {
            // The inner block closes the stream before the rename below, so the list put in place
            // is complete.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            for (size_t i = from; i < FLines.size(); ++i)
                out << FLines[i] << '\n';
            // After a failed write, on a full disk for instance, the partial file is removed and
            // the earlier list stays in use.
            if (!out.flush()) {
                std::remove(temporary.c_str());
                return;
            }
        }
        if (std::rename(temporary.c_str(), FPath.c_str()) != 0)
            std::remove(temporary.c_str());
    }

private:
    static constexpr size_t kMaxLines = 20000;
    // The blank at the end belongs to the mark: without it, lines of a revision "r10" would also
    // start with "r1" and be accepted.
    static constexpr std::string_view kRevision = "r1 ";
    std::string FPath;
    // FLines keeps the order for saving and FKnown the same lines for quick lookup; a line must go
    // into both.
    std::vector<std::string> FLines;
    std::unordered_set<std::string> FKnown;
    bool FChanged = false;
};

}  // namespace

// BuildPack asks this to decide whether the player needs a copy with its icon replaced. The icon's
// name may hold path macros, so it is expanded before the file is looked for; a missing file means
// that the player keeps its own icon.
bool UsesShowIcon(TIniFile* ini)
{
    const UnicodeString icon = ExpandPathMacros(ReadDoc(ini, DocKey::IconFile));
    return ReadDoc(ini, DocKey::UseIcon) && FileExists(icon) &&
           ExtractFileExt(icon) == u".ico";
}

// ---- One file of the plan ----

struct TThreadCreateExecutable::TPlanEntry {
    // For a converted picture this is the copy in the cache and not the file the project names.
    UnicodeString Source;  // expanded path read
    // The plain name, not its key; comparisons with other entries go through EntryKey.
    UnicodeString Entry;   // the entry's name
};

// ---- Life ----

TThreadCreateExecutable::TThreadCreateExecutable() = default;

// A request that was handed over but not taken by Execute still holds its show here, and it is let
// go before the base class is disposed of.
void TThreadCreateExecutable::Dispose()
{
    FShow.Reset();
    TAppPostMonitor::Dispose();
}

// The throttle reads its time through here, so a clock given in Hooks decides when progress is
// due.
uint32_t TThreadCreateExecutable::Now() const
{
    return Hooks.Clock ? Hooks.Clock() : SysTickCount();
}

// ---- Requests ----

void TThreadCreateExecutable::CreateExecutable(uint8_t kind, TKovProject* project,
                                               const UnicodeString& target)
{
    // Builds on the calling thread and returns when the show is done. OnDone is called after a
    // failure too, so the caller must look at FLastError. MakeShow stands outside the try block: a
    // project that cannot be written as a show throws straight to the caller.
    if (Synchronous) {
        TRef<TShowModel> show = MakeShow(project, kind);
        FLastError.clear();
        try {
            Build(show.Get(), kind, target);
        } catch (const std::exception& e) {
            FLastError = UTF8ToUnicode(e.what());
        }
        if (OnDone)
            OnDone(this, target, kind);
        return;
    }
    // The document and the settings are made here, on the requesting thread, so the worker gets
    // finished copies and does not read the open project. Both are made before Enter, which keeps
    // the lock down to the hand-over.
    TRef<TShowModel> show = MakeShow(project, kind);
    TPublishSettings settings = TPublishSettings::FromProgram();
    Enter();
    FKind = kind;
    // There is one place for a waiting request, and a target that is not empty marks it as taken
    // up. A second request made before Execute has fetched the first replaces it, and only the
    // later one is built.
    FPendingTarget = target;
    FShow = show;
    FPendingSettings = std::move(settings);
    Leave();
    // HandleMessage compares finished jobs with this, so the result of an earlier request for
    // another target is not reported as the current one.
    FLastTarget = target;
}

// The worker's loop: wait for a request, take it out under the lock, build it without the lock and
// post the outcome. A failed build ends only its own job, and the loop goes on to the next
// request.
void TThreadCreateExecutable::Execute()
{
    while (!Terminated()) {
        Enter();
        // The condition is tested again after each wake-up, because Wait can return without a new
        // request, for example when the thread is being ended.
        while (!Terminated() && FPendingTarget.empty())
            Wait();
        auto job = New<TCreateInfo>();
        // Emptying the pending target while still under the lock marks the request as taken;
        // otherwise the loop would build the same show again.
        job->Target = std::exchange(FPendingTarget, {});
        job->Kind = FKind;
        job->Show = std::move(FShow);
        // Copied under the lock, since a new request may overwrite FPendingSettings while this
        // build is running.
        const TPublishSettings settings = FPendingSettings;
        Leave();
        if (Terminated())
            break;
        try {
            Build(job->Show.Get(), job->Kind, job->Target, settings);
        } catch (const std::exception& e) {
            job->Error = UTF8ToUnicode(e.what());
            // An empty error stands for success in the job's message, so an exception without a
            // text gets a general one.
            if (job->Error.empty())
                job->Error = u"the show could not be written";
        }
        job->Show.Reset();  // the show document of a request goes with its build
        // Detach gives the job's reference up to the message box, so the worker must not touch job
        // afterwards. Code 0 marks a finished build, code 1 a progress report.
        Box()->Post(0, job.Detach());
    }
}

void TThreadCreateExecutable::HandleMessage(int32_t code, TRefObject*& item)
{
    if (code == 0) {
        auto* job = dynamic_cast<TCreateInfo*>(item);
        // A job for a target other than the latest one asked for was overtaken by a newer request,
        // and OnDone is not called for it.
        if (!job || job->Target != FLastTarget || FLastTarget.empty())
            return;
        FLastError = job->Error;
        FLastTarget.clear();
        if (OnDone)
            OnDone(this, job->Target, job->Kind);
        return;
    }
    if (code == 1) {
        // The values are copied under the lock and reported after it is released, so a slow
        // progress handler does not hold up the worker. Clearing FProgressPending lets the worker
        // post its next report.
        Enter();
        FProgressPending = false;
        const uint8_t phase = FProgressPhase;
        const float percent = FProgressPercent;
        const int32_t index = FProgressIndex, count = FProgressCount;
        const UnicodeString text = FProgressText;
        Leave();
        ReportProgress(phase, percent, index, count, text);
    }
}

// ---- Progress ----

void TThreadCreateExecutable::PostProgress(uint8_t phase, float percent, int32_t index,
                                           int32_t count, const UnicodeString& text)
{
    // There is no second thread in this mode, so the report goes straight to the handlers.
    if (Synchronous) {
        ReportProgress(phase, percent, index, count, text);
        return;
    }
    Enter();
    // At most one progress message is under way. While it waits to be handled, newer reports are
    // dropped and not queued, so a busy receiver does not face a growing pile of old percentages.
    const bool post = !FProgressPending;
    if (post) {
        FProgressPending = true;
        FProgressPhase = phase;
        FProgressPercent = percent;
        FProgressIndex = index;
        FProgressCount = count;
        FProgressText = text;
    }
    Leave();
    // When the message was not accepted, nobody will clear the flag on the other side. It is
    // cleared here, or all later progress of this thread would be held back.
    if (post && Box() && !Box()->Post(1, nullptr)) {
        Enter();
        FProgressPending = false;
        Leave();
    }
}

void TThreadCreateExecutable::ThrottledProgress(int32_t slot, uint8_t phase, float percent)
{
    // Slot 0 serves the soundtrack and slot 1 the packing and zipping, so one does not hold back
    // the other's first report. The difference is unsigned and stays right when the tick counter
    // wraps: from 0xFFFFFFF0 to 0x10 it gives 0x20, that is 32 ms.
    const uint32_t now = Now();
    if (FProgressStarted[slot] && now - FLastProgressTick[slot] < kPublishProgressMs)
        return;
    FProgressStarted[slot] = true;
    FLastProgressTick[slot] = now;
    PostProgress(phase, percent, 0, 0, {});
}

void TThreadCreateExecutable::ReportProgress(uint8_t phase, float percent, int32_t index,
                                             int32_t count, const UnicodeString& text)
{
    TKovProgram* program = GetKovProgram();
    // Conversion reports carry a file name and a position in a count instead of a percentage. The
    // builders end a run of conversions with an empty name and 0 of 0.
    if (phase == kPhaseConvert) {
        if (program->OnConvertProgress)
            program->OnConvertProgress(text, index, count);
        return;
    }
    if (!program->OnBuildProgress)
        return;
    const UnicodeString caption =
        phase == kPhaseSoundtrack
            ? GetLangText(u"Messages", u"CreatingEncodingMP3", u"Encoding the soundtrack")
            : GetLangText(u"Messages", u"creating", u"Creating the show");
    // The total in BuildPack leaves out the identity, the texts, the glyphs and the colour tables,
    // so the computed share can pass 100 near the end; it is held within 0 to 100 for the handler.
    program->OnBuildProgress(caption, std::clamp(percent, 0.0f, 100.0f));
}

// ---- The show document ----

TRef<TShowModel> TThreadCreateExecutable::MakeShow(TKovProject* project, uint8_t kind)
{
    PostProgress(kPhaseShowIni, 0, 0, 0, {});
    auto ini = New<TIniFile>();
    WriteShowIni(ini.Get(), project, kind);
    // The slides' times as WriteShowIni wrote them into "Times".
    return ShowModelWithTimes(ini.Get(), SlideTimesOf(project));
}

void TThreadCreateExecutable::WriteShowIni(TIniFile* ini, TKovProject* project, uint8_t kind)
{
    TKovProgram* program = GetKovProgram();
    // The show's own copy gets the publishing keys; the open project is not changed.
    if (!WriteProjectIni(ini, program->GetPreviewProjectFile(), u"Viewer", kind, project))
        throw EPublishError("the project could not be written as a show");
    // These keys are written after WriteProjectIni, which fills the document first, so they hold
    // the values meant for the published show.
    WriteDoc(ini, DocKey::PublishedLength, project->GetShowDuration());
    WriteDoc(ini, DocKey::IsTemplate, false);
    UnicodeString cm;
    if (!ColorManagementOff) {
        // A preview names the display's own profile, or sRGB when none is known. A published show
        // gets a mark instead: "?" when the mode is 4 and "*" otherwise. BuildPack reads the same
        // mode to choose what its colour tables convert to, so the two choices must stay in step.
        if (kind == kPublishPreview) {
            TRef<TColorProfile> display = GetDisplayColorProfile();
            cm = display && !display->ProfileName.empty() ? display->ProfileName : u"sRGB";
        } else {
            cm = program->ReadInt(u":Main:sav_colormanagement_mode:0") == 4 ? u"?" : u"*";
        }
    }
    ini->WriteString(u"Main", u"ColorManagement", cm);
}

// A preview is not packed: the player gets the same document as a publish of the preview kind,
// with the project's resources folder added to its path modifiers. Build refuses that kind, so
// this is the way a preview takes.
void TThreadCreateExecutable::PrepareProjectForPlayer(TIniFile* ini, TKovProject* project)
{
    PostProgress(kPhaseShowIni, 0, 0, 0, {});
    WriteShowIni(ini, project, kPublishPreview);
    TByteStringBuilder store;
    store.InsertUnicode(-1, project->GetResourcesFolder());
    WritePathModifiers(ini, store.Build());
}

// ---- Building ----

TPublishSettings TPublishSettings::FromProgram()
{
    TKovProgram* program = GetKovProgram();
    // A snapshot of what a build needs from the program. Execute uses the one taken with the
    // request, so settings changed while a show is being written do not reach a build half-way
    // through.
    TPublishSettings s;
    s.TempFolder = program->GetTempFolder();
    s.ConvertedImagesFolder = program->ConvertedImagesFolder;
    s.PlayerExe = program->PlayerExe;
    s.PlayerForExecutables = program->PlayerForExecutables;
    s.PlayerApp = program->PlayerApp;
    s.Version = program->GetVersionText(true);
    s.ColorManagementMode = program->ReadInt(u":Main:sav_colormanagement_mode:0");
    s.ProjectFile = program->CurrentProjectFile;
    return s;
}

void TThreadCreateExecutable::Build(TShowModel* show, uint8_t kind,
                                    const UnicodeString& target)
{
    Build(show, kind, target, TPublishSettings::FromProgram());
}

void TThreadCreateExecutable::Build(TShowModel* show, uint8_t kind,
                                    const UnicodeString& target, const TPublishSettings& settings)
{
    // The steps below read these members and not the program. FTarget is kept besides the file
    // being written because BuildPack often gets a temporary file, yet must know which file will
    // be replaced in the end.
    FSettings = settings;
    FTarget = target;
    if (!show)
        Fail("no show document to publish");
    if (target.empty())
        Fail("no target to publish to");
    // Compared by identity, so a link to the project or another spelling of its path is caught
    // too. When either file does not exist there is nothing to protect and the build goes on.
    TFileId targetId, projectId;
    if (FileIdOf(target, targetId) && FileIdOf(settings.ProjectFile, projectId) &&
        targetId == projectId)
        Fail("the target " + U8(target) + " is the project itself");
    // Each build starts with fresh throttles, so its first report goes out at once even right
    // after another build.
    FProgressStarted[0] = FProgressStarted[1] = false;
    switch (kind) {
    case kPublishExe:
    case kPublishScreenSaver:
        BuildExe(show, target, kind);
        return;
    case kPublishZip:
        BuildZip(show, target);
        return;
    case kPublishMac:
        BuildMacShow(show, target);
        return;
    default:
        Fail("publish kind " + std::to_string(kind) + " is not built");
    }
}

void TThreadCreateExecutable::BuildExe(TShowModel* model, const UnicodeString& target,
                                       uint8_t kind)
{
    // The container is written under a temporary name and takes the target's place only when it is
    // complete. On any exception the temporary file goes and the earlier target stays as it was.
    const UnicodeString temp = CreateTempBeside(target);
    try {
        auto convertor = New<TCacheConvertor>(FSettings.ConvertedImagesFolder);
        BuildPack(model, temp, convertor.Get(), kind);
        CommitTemp(temp, target, true);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
}

// Lays out a folder with a copy of the player and the show beside it, zips that folder to the
// target and removes it. Unlike BuildExe it packs no player into the container, so the player is
// checked and copied here.
void TThreadCreateExecutable::BuildZip(TShowModel* model, const UnicodeString& target)
{
    const UnicodeString name = ExtractFileName(target);
    if (name.empty())
        Fail("the zip target " + U8(target) + " names no file");
    const UnicodeString player = FSettings.PlayerExe;
    if (!FileExists(player))
        Fail("the player program " + U8(player) + " is missing");
    const UnicodeString temp = CreateTempFolder(FSettings.TempFolder, "TmpExe");
    try {
        // The player is "Name" beside "Name.kovvantor" (programs have no extension here): the
        // pair the player looks for when it starts without a show of its own.
        const UnicodeString bare = ChangeFileExt(name, u"");
        // For "Holiday.zip" the folder is "Holiday", holding "Holiday" and "Holiday.kovvantor".
        const UnicodeString folder = temp + u"/" + bare;
        if (!ForceDirectories(folder))
            Fail("cannot create the folder " + U8(folder));
        const UnicodeString exe = folder + u"/" + bare;
        const UnicodeString show = folder + u"/" + bare + u".kovvantor";
        std::error_code ec;
        fs::copy_file(fs::path(U8(player)), fs::path(U8(exe)), ec);
        // The sizes are compared besides the error code, so a copy cut short does not go into the
        // zip.
        if (ec || FileSizeOf(exe) != FileSizeOf(player))
            Fail("cannot copy the player program to " + U8(exe) + ": " + ec.message());
        fs::permissions(fs::path(U8(exe)), fs::perms(0755), ec);
        {
            // Creates the show file empty, failing if something with that name is already there.
            // BuildPack thus gets an existing file for every kind of publish, which lets it
            // compare the file's identity with those of the sources.
            const int fd = open(U8(show).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                Fail("cannot create " + U8(show) + ": " + SystemErrorText(errno));
            close(fd);
        }
        auto convertor = New<TCacheConvertor>(FSettings.ConvertedImagesFolder);
        BuildPack(model, show, convertor.Get(), kPublishZip);
        // The target's folder is made only now, after the show was packed, so a refused show
        // leaves no empty folder behind. It has to exist before ZipFolder, which creates its
        // temporary file beside the target.
        const UnicodeString parent = ExtractFilePath(target, false);
        if (!parent.empty() && !DirectoryExists(parent) && !ForceDirectories(parent))
            Fail("cannot create the folder " + U8(parent));
        ZipFolder(folder, target, false);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
    RemoveQuietly(temp);
}

void TThreadCreateExecutable::BuildMacShow(TShowModel* model, const UnicodeString& target)
{
    const UnicodeString bundle = FSettings.PlayerApp;
    // The target's extension chooses the form. Anything but ".zip", in upper or lower case,
    // publishes the show file alone and needs no player bundle; a zip holds the bundle with the
    // show beside it.
    if (LowerCase(ExtractFileExt(target)) != u".zip") {
        const UnicodeString temp = CreateTempBeside(target);
        try {
            auto convertor = New<TCacheConvertor>(FSettings.ConvertedImagesFolder);
            BuildPack(model, temp, convertor.Get(), kPublishMac);
            CommitTemp(temp, target, false);
        } catch (...) {
            RemoveQuietly(temp);
            throw;
        }
        return;
    }
    const UnicodeString name = ChangeFileExt(ExtractFileName(target), u"");
    if (name.empty())
        Fail("the zip target " + U8(target) + " names no file");
    if (!DirectoryExists(bundle))
        Fail("no player bundle to publish for a Mac: " + U8(bundle) + " is missing");
    const UnicodeString temp = CreateTempFolder(FSettings.TempFolder, "TempMacShow");
    try {
        const UnicodeString folder = temp + u"/" + name;
        const UnicodeString show = folder + u"/" + name + u".kovvantor";
        const UnicodeString app = folder + u"/" + name + u".app";
        if (!ForceDirectories(folder))
            Fail("cannot create the folder " + U8(folder));
        std::error_code ec;
        // Links inside the bundle are copied as links and not followed, so their contents are not
        // doubled.
        fs::copy(fs::path(U8(bundle)), fs::path(U8(app)),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec)
            Fail("cannot copy the player bundle " + U8(bundle) + ": " + ec.message());
        {
            const int fd = open(U8(show).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0)
                Fail("cannot create " + U8(show) + ": " + SystemErrorText(errno));
            close(fd);
        }
        auto convertor = New<TCacheConvertor>(FSettings.ConvertedImagesFolder);
        BuildPack(model, show, convertor.Get(), kPublishMac);
        // Everything in this zip is compressed, whatever its kind, unlike the zip made by
        // BuildZip.
        ZipFolder(folder, target, true);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
    RemoveQuietly(temp);
}

// Works in two passes: it first lists the files with their sizes, which gives the total for the
// progress, then lets the archive ask for each file's data while it writes. The files must stay
// unchanged in between.
void TThreadCreateExecutable::ZipFolder(const UnicodeString& folder, const UnicodeString& target,
                                        bool deflateAll)
{
    struct TZipped {
        UnicodeString Path;
        UnicodeString Name;  // relative to the folder, "\" separators
        TFileParams Params;
        bool Executable;
    };
    std::vector<TZipped> files;
    // Held in a std::function because the lambda calls itself for the folders inside. Names grow
    // by one part at each level: "a" inside "Show.app" becomes "Show.app\a".
    std::function<void(const UnicodeString&, const UnicodeString&, int)> collect =
        [&](const UnicodeString& dir, const UnicodeString& prefix, int depth) {
            // Bounds the recursion; what lies deeper than this is not collected.
            if (depth > kMaxArchivePathDepth)
                return;
            std::vector<TFileParams> entries;
            EnumFolder(dir, u"*", [&](int32_t, const TFileParams& p, bool&) {
                entries.push_back(p);
                return true;
            });
            // The order in which a file system lists a folder is not fixed; sorting gives the same
            // folder the same order of entries each time.
            std::sort(entries.begin(), entries.end(),
                      [](const TFileParams& a, const TFileParams& b) { return a.Name < b.Name; });
            for (const TFileParams& e : entries) {
                const UnicodeString path = dir + u"/" + e.Name;
                const UnicodeString name = prefix.empty() ? e.Name : prefix + u"\\" + e.Name;
                if (e.IsFolder) {
                    // A linked folder is not entered, since a link to a folder above would lead
                    // round in a circle.
                    if (!(e.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                        collect(path, name, depth + 1);
                } else if (!(e.Attributes & FILE_ATTRIBUTE_SYSTEM)) {
                    struct stat st {};
                    // Notes whether the owner may run the file. This sets the executable attribute
                    // on the entry, without which an unpacked player would not start, and it also
                    // makes BuildZip's player compress.
                    const bool exec = stat(U8(path).c_str(), &st) == 0 && (st.st_mode & 0100);
                    files.push_back({path, name, e, exec});
                }
            }
        };
    collect(folder, u"", 0);
    int64_t total = 0;
    for (const TZipped& f : files)
        total += f.Params.Size;
    Enter();
    FTotalBytes = total;
    Leave();
    FZipBytesDone = 0;

    const UnicodeString temp = CreateTempBeside(target);
    try {
        auto file = New<TFileStream>(temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     CREATE_ALWAYS);
        auto callBack = New<TDefaultCallBack>();
        auto archive = New<TZipArchive>();
        archive->Structure().UseUTF8 = true;
        archive->SetStream(file.Get());
        archive->CallBack = callBack.Get();
        // When the archive asks for data it names only its item; this map leads from the item back
        // to the file it stands for.
        std::unordered_map<TArchItem*, size_t> index;
        for (size_t i = 0; i < files.size(); ++i) {
            const TZipped& f = files[i];
            TArchItem* item = archive->AddItem(f.Name, f.Params.Size);
            item->Compression = deflateAll || !IsStoredInZip(f.Path, f.Executable) ? 3 : 0;
            if (f.Executable)
                item->SetAttributes(uint16_t(item->Attributes() | aaExecutable));
            item->LastWrite = f.Params.Modified;
            item->LastAccess = f.Params.Accessed;
            item->Creation = f.Params.Created;
            index[item] = i;
        }
        std::vector<uint8_t> block(kZipCopyBlock);
        // Called from Update below, once the items are laid out. The lambda refers to locals of
        // this function, which holds because Update returns before they go. Opening each file only
        // when asked keeps the number of open files small.
        callBack->OnGetData = [&](TDefaultCallBack& cb, TStream& dest) {
            const auto it = index.find(cb.Item);
            if (it == index.end())
                return;
            const TZipped& f = files[it->second];
            if (Hooks.BeforeEntry)
                Hooks.BeforeEntry(f.Name);
            auto in = New<TFileStream>(f.Path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
            int64_t copied = 0;
            for (;;) {
                const int32_t got = in->Read(std::span<uint8_t>(block), 0, kZipCopyBlock);
                if (got <= 0)
                    break;
                // A short write means that the archive is incomplete, so it ends the whole zip
                // rather than this entry alone.
                if (dest.Write(std::span<const uint8_t>(block), 0, got) != got)
                    throw EStreamWriteError();
                copied += got;
                FZipBytesDone += got;
                ThrottledProgress(1, kPhasePack,
                                  total > 0 ? float(double(FZipBytesDone) / double(total) * 100)
                                            : 100.0f);
            }
            // The entry was announced with the size found while listing. A file that grew or
            // shrank since then would not match it, so the build fails.
            if (copied != f.Params.Size)
                Fail("the file " + U8(f.Path) + " changed while it was zipped");
        };
        archive->Update(3);
        // The archive file is closed before CommitTemp renames it, so what appears under the
        // target's name is fully written.
        file->Close();
        file.Reset();
        CommitTemp(temp, target, false);
    } catch (...) {
        RemoveQuietly(temp);
        throw;
    }
}

// Opens and checks each file the show names. The result, converted and tried all run parallel to
// files, so one index serves them all. A refused file does not stop the loop: all are looked at,
// and the error at the end names them together.
std::vector<UnicodeString> TThreadCreateExecutable::ReadableShowFiles(
    const std::vector<UnicodeString>& files, const std::vector<uint8_t>& kinds,
    TCacheConvertor* convertor, std::vector<UnicodeString>& converted,
    std::vector<uint8_t>& tried)
{
    // Found where the player finds them: a relative name below the project's folder and never
    // above it, and packed only when they give what the show says they are. A received project
    // thus cannot make its user publish a private file it names.
    TRef<TFileAccessor> disk = CreateDiskFileAccessor();
    const UnicodeString folder = ExtractFilePath(FSettings.ProjectFile, false);
    disk->SetProjectFolder(folder);
    std::vector<UnicodeString> sources(files.size());
    std::vector<UnicodeString> refused;
    converted.assign(files.size(), {});
    tried.assign(files.size(), 0);
    TCheckedMedia checked(convertor ? convertor->Folder() : UnicodeString());
    // The progress counts the pictures of the converted kinds (PNG, BMP) by their names.
    int32_t convertible = 0, done = 0;
    for (size_t i = 0; convertor && i < files.size(); ++i) {
        const UnicodeString ext = LowerCase(ExtractFileExt(files[i]));
        convertible += i < kinds.size() && kinds[i] == kMediaPicture &&
                               (ext == u".png" || ext == u".bmp")
                           ? 1
                           : 0;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        UnicodeString name, suffix;
        // The suffix is not part of the name on disk, so the file is opened without it; it is put
        // back in the key that the convertor is asked with.
        SplitFileSuffix(files[i], name, suffix);
        UnicodeString why;
        // System calls end a name at its first NUL, so the file opened would not be the one the
        // error and the entry name speak of.
        if (name.find(u'\0') != UnicodeString::npos) {
            why = u"its name holds a NUL character";
        } else if (TRef<TStream> s = disk->OpenStream(name)) {
            auto* file = dynamic_cast<TFileStream*>(s.Get());
            // The path that was really opened, which the later steps read again. A stream that is
            // not a disk file keeps its given name.
            sources[i] = file ? file->FileName() : name;
            const uint8_t kind = i < kinds.size() ? kinds[i] : uint8_t(0);
            // A picture the convertor takes is decoded once, by its conversion (or was, for a
            // copy still in the cache); what the decode forgives (a file cut short) is looked
            // for first, in its structure. The full check runs only when the conversion
            // fails, for its reason.
            const UnicodeString key = sources[i] + suffix;
            if (convertor && kind == kMediaPicture && suffix.empty() &&
                IsConvertibleImage(key, true)) {
                PostProgress(kPhaseConvert, 0, ++done, convertible, name);
                why = DecodedPictureFault(*s);
                if (why.empty()) {
                    // The convertor is locked at the first picture that needs it and stays so
                    // until the clean-up in BuildPack, after the converted copies have been
                    // packed.
                    if (!convertor->IsLocked())
                        convertor->Lock();
                    // Set before the outcome is known: a conversion that fails is not tried again
                    // by BuildPack, which then packs the picture itself if it passes the full
                    // check below.
                    tried[i] = 1;
                    converted[i] = convertor->GetCachedFile(key);
                }
            }
            if (converted[i].empty() && why.empty()) {
                // The JPEG reader reads its file whole in large pieces itself: a copy in
                // memory first would only hold the picture twice.
                uint8_t soi[2] = {};
                // FF D8 is the marker every JPEG file starts with. The position goes back to 0
                // before and after the test, so the check below reads from the beginning.
                s->SetPosition(0);
                const bool jpeg = s->Read(soi, 2) == 2 && soi[0] == 0xFF && soi[1] == 0xD8;
                s->SetPosition(0);
                // Taken before the check and not after it. If the file changes while it is being
                // decoded, the line noted describes the old state, and the next publish checks the
                // new one.
                const std::string line = TCheckedMedia::Line(sources[i], kind);
                if (!checked.Holds(line)) {
                    if (kind == kMediaPicture && !jpeg)
                        s = WholeInMemory(std::move(s), kPictureInMemoryLimit);
                    why = MediaFault(*s, name, kind);
                    // A file without a known kind is not noted, so it passes through here at each
                    // publish.
                    if (why.empty() && kind)
                        checked.Add(line);
                }
            }
        } else {
            why = WhyNotReadable(name, folder);
        }
        if (!why.empty())
            refused.push_back(ShownFileName(name) + u" (" + why + u")");
    }
    if (done > 0)
        PostProgress(kPhaseConvert, 0, 0, 0, {});
    // Saved before the refusal below, so the files that passed are not decoded again once the user
    // has dealt with the others.
    checked.Save();
    if (refused.empty())
        return sources;
    std::string list;
    // With 53 refused files the message names the first 50 and ends with "and 3 more".
    for (size_t i = 0; i < refused.size() && i < kRefusedNamed; ++i)
        list += (i ? "; " : "") + U8(refused[i]);
    if (refused.size() > kRefusedNamed)
        list += " and " + std::to_string(refused.size() - kRefusedNamed) + " more";
    Fail("the show names files that are not published: " + list);
}

void TThreadCreateExecutable::BuildPack(TShowModel* model, const UnicodeString& packFile,
                                        TCacheConvertor* convertor, uint8_t kind)
{
    TIniFile* ini = model->Doc.Get();
    const TPublishSettings& program = FSettings;
    // For a program or a screen saver the container starts with the player. For the two zip forms
    // and the bare Mac show it holds the show alone.
    const bool playerKind = kind != kPublishZip && kind != kPublishMac;
    // Both stay empty until their files exist, so cleanUp can run after a failure at any point.
    UnicodeString mp3, tempPlayer;
    auto cleanUp = [&] {
        RemoveQuietly(tempPlayer);
        RemoveQuietly(mp3);
        if (convertor && convertor->IsLocked()) {
            // An exception from Unlock is only logged. In the failure path it would hide the real
            // error, and after a finished build it would turn a complete show into a failed one.
            try {
                convertor->Unlock();
            } catch (const std::exception& e) {
                GetLog()->WriteLine(u"publish: " + UTF8ToUnicode(e.what()));
            }
        }
    };
    try {
        // The soundtrack premixed into one MP3 file.
        if (ReadDoc(ini, DocKey::ExportAudioTracks)) {
            std::string templ = U8(program.TempFolder) + "/UnitedAudioXXXXXX.mp3";
            // The 4 is the length of ".mp3", which mkstemps leaves alone while it fills in the X's
            // before it.
            const int fd = mkstemps(templ.data(), 4);
            if (fd < 0)
                Fail("cannot create the soundtrack file in " + U8(program.TempFolder));
            close(fd);
            mp3 = UTF8ToUnicode(templ);
            const int32_t rate = ReadDoc(ini, DocKey::ExportAudioBitrate);
            auto progress = [this](int64_t done, int64_t total) {
                ThrottledProgress(0, kPhaseSoundtrack,
                                  total > 0 ? float(double(done) / double(total) * 100) : 0.0f);
            };
            int32_t duration = 0;
            if (Hooks.ExportMp3) {
                duration = Hooks.ExportMp3(ini, mp3, rate * 1000, progress);
            } else {
                auto method = [&progress](TRefObject*, int64_t done, int64_t total, bool&) {
                    progress(done, total);
                };
                duration = ExportSoundtrack(model, mp3, kSoundtrackMp3,
                                            rate * 1000,
                                            TSoundtrackProgress::Of(method));
            }
            // This has to happen before the files are collected: the collector then finds the
            // premixed file in the document and not the tracks it replaces. A duration below 1
            // leaves the document's own tracks in place.
            if (duration >= 1)
                ReplaceSoundtrack(ini, mp3, duration);
        }

        // Every file the show names; one that cannot be published fails the build before
        // anything is written.
        auto collector = New<TGetProjFiles>();
        collector->SetFilesForBuild(true);
        collector->CollectFiles(true, model, nullptr);
        std::vector<UnicodeString> convertedCopies;
        std::vector<uint8_t> conversionTried;
        const std::vector<UnicodeString> sources =
            ReadableShowFiles(collector->UniqueFiles, collector->UniqueKinds, convertor,
                              convertedCopies, conversionTried);

        // The player that leads the container.
        UnicodeString player;
        if (playerKind) {
            player = program.PlayerForExecutables;
            if (!FileExists(player))
                Fail("the player program " + U8(player) + " is missing");
            const UnicodeString icon =
                ExpandPathMacros(ReadDoc(ini, DocKey::IconFile));
            if (UsesShowIcon(ini)) {
                std::string templ = U8(program.TempFolder) + "/TempKovViewerXXXXXX";
                const int fd = mkstemp(templ.data());
                if (fd >= 0) {
                    close(fd);
                    unlink(templ.c_str());  // ReplaceExeIcon makes it anew, exclusively
                    tempPlayer = UTF8ToUnicode(templ);
                    // The icon is not essential: when the copy cannot be made, the show is
                    // published with the player's own icon.
                    if (ReplaceExeIcon(player, tempPlayer, icon))
                        player = tempPlayer;
                }
            }
        }

        // Entry names: converted pictures under their converted copies (mapped in "FileMap");
        // a file whose entry name another entry has already (names that differ only in case,
        // or in "[" against "<") gets a distinct name, and the show's references follow it.
        std::unordered_set<UnicodeString> used = {EntryKey(u"Project.kov"), EntryKey(u"ExeGUID")};
        const UnicodeString playerEntry = ExtractFileName(player);
        if (playerKind)
            used.insert(EntryKey(playerEntry));
        std::vector<TPlanEntry> plan;
        std::unordered_map<UnicodeString, UnicodeString> renames;
        std::vector<std::pair<UnicodeString, UnicodeString>> fileMap;
        int32_t convertible = 0, converted = 0;
        // The path that was opened, with its suffix put back, which is the form the convertor is
        // asked with.
        auto readFrom = [&](size_t i) {
            UnicodeString name, suffix;
            SplitFileSuffix(collector->UniqueFiles[i], name, suffix);
            return sources[i] + suffix;
        };
        // Pictures the check converted are not asked again.
        for (size_t i = 0; i < sources.size(); ++i)
            convertible += !conversionTried[i] && IsConvertibleImage(readFrom(i), true) ? 1 : 0;
        // Gives each file its source and its entry name. Of "Pic.jpg" and "PIC.jpg" the first
        // keeps its name and the second becomes "kovdup2_PIC.jpg".
        for (size_t i = 0; i < sources.size(); ++i) {
            UnicodeString name, suffix;
            SplitFileSuffix(collector->UniqueFiles[i], name, suffix);
            UnicodeString source = name, entry = name;
            bool mapped = false;
            const UnicodeString expanded = readFrom(i);
            // Catches convertible files that the check did not try, such as those with a suffix or
            // those the show does not list as pictures.
            const bool convert = !conversionTried[i] && IsConvertibleImage(expanded, true);
            if (conversionTried[i] || convert) {
                // Empty when the conversion failed; the file then goes into the show as it is,
                // under its own name.
                UnicodeString cached = convertedCopies[i];
                if (convert) {
                    PostProgress(kPhaseConvert, 0, ++converted, convertible, name);
                    if (!convertor->IsLocked())
                        convertor->Lock();
                    cached = convertor->GetCachedFile(expanded);
                }
                // A name with a line break cannot stand in a "FileMap" line.
                if (!cached.empty() && name.find_first_of(u"\r\n") == UnicodeString::npos &&
                    !used.count(EntryKey(cached))) {
                    source = cached;
                    entry = cached;
                    mapped = true;
                }
            }
            if (used.count(EntryKey(entry))) {
                // Not reached by a mapped entry, whose name was found free just above. The new
                // name is built from the show's name for the file, and the reference is noted so
                // that the document can follow.
                entry = DistinctEntryName(name, used);
                renames[name] = entry;
            }
            used.insert(EntryKey(entry));
            if (mapped)
                fileMap.emplace_back(name, entry);
            plan.push_back({mapped ? source : sources[i], entry});
        }
        if (convertible > 0)
            PostProgress(kPhaseConvert, 0, 0, 0, {});
        // The new references and the "FileMap" section must be in the document before it is saved
        // to the stream below; the packed copy would otherwise point at entries that do not exist.
        if (!renames.empty())
            RenameFileReferences(ini, renames);
        if (!fileMap.empty()) {
            TIniSection* section = ini->ForceSection(u"FileMap");
            for (const auto& [name, path] : fileMap)
                TIniList::WriteString(section, u";\"" + name + u"\"", u"\"" + path + u"\"");
        }

        // Nothing the show reads may be the file being replaced.
        for (const UnicodeString& written : {packFile, FTarget}) {
            // Both files count: packFile is opened for writing now, and FTarget is replaced when
            // the build is complete. A target that does not exist yet is passed over.
            TFileId targetId;
            if (!FileIdOf(written, targetId))
                continue;
            for (const UnicodeString& source : sources) {
                TFileId id;
                if (FileIdOf(source, id) && id == targetId)
                    Fail("the show reads " + U8(source) + ", which it would be written over");
            }
        }

        // Saved once all changes to the document are made. Doing it ahead of the packing also
        // gives its size for the total.
        auto iniStream = New<TMemoryStream>();
        if (!ini->SaveToStream(iniStream.Get(), true))
            Fail("the show document could not be written");
        iniStream->SetPosition(0);

        int64_t total = iniStream->GetSize() + (playerKind ? FileSizeOf(player) : 0);
        for (const TPlanEntry& p : plan)
            total += FileSizeOf(p.Source);
        Enter();
        FTotalBytes = total;
        Leave();

        // The glyphs packed below are those of this show's texts alone (the document's texts,
        // their macros already expanded for the show).
        const std::vector<UnicodeString> vectorTexts = ShowVectorTextNames(model);
        // The cache is shared by the whole program, hence the lock. It must be emptied before the
        // texts are built further down, as building them is what fills it again.
        if (!vectorTexts.empty() && FontCache) {
            std::lock_guard lock(GlyphCacheLock());
            FontCache->Clear();
        }

        // A new identity for each build, so publishing the same project twice gives two different
        // ones.
        TGUID guid;
        CreateGUID(guid);
        auto pack = New<TKovPack>(packFile, program.Version);
        pack->AllowModify = false;
        pack->OnProgress = [this, total](TKovPack& sender, int64_t, int64_t, bool&) {
            ThrottledProgress(1, kPhasePack,
                              total > 0 ? float(double(sender.BytesCopied) / double(total) * 100)
                                        : 100.0f);
        };
        auto add = [&](const UnicodeString& source, const UnicodeString& entry, int32_t method) {
            if (Hooks.BeforeEntry)
                Hooks.BeforeEntry(entry);
            if (!pack->AddFile(source, entry, method))
                Fail("the file " + U8(source) + " could not be copied whole into the show");
        };
        // The player goes in first and uncompressed, so the file begins with the program's own
        // bytes and the system can start it.
        if (playerKind)
            add(player, playerEntry, kPackMethodStore);
        if (Hooks.BeforeEntry)
            Hooks.BeforeEntry(u"Project.kov");
        if (!pack->AddStream(*iniStream, u"Project.kov", kPackMethodDeflate))
            Fail("the show document could not be packed");
        for (const TPlanEntry& p : plan)
            add(p.Source, p.Entry, kPackMethodScramble);
        {
            TRef<TMemoryStream> g = GuidStream(GUIDToString(guid));
            if (!pack->AddStream(*g, u"ExeGUID", kPackMethodStore))
                Fail("the show's identity could not be packed");
        }
        for (const UnicodeString& v : vectorTexts) {
            GetLog()->WriteLine(u"vecttext_stream_add: " + v);
            // The name comes escaped from the document: it is unescaped to build the outlines and
            // escaped again for the entry's name. A text that yields no stream is left out without
            // failing the build.
            TRef<TMemoryStream> s = BuildVectorTextStream(UnescapeText(v));
            if (!s)
                continue;
            s->SetPosition(0);
            if (!pack->AddStream(*s, EscapeIniText(v).ToUnicode(), kPackMethodStore))
                Fail("a text of the show could not be packed");
        }
        // The glyph outlines those texts were built from, one entry per font.
        if (!vectorTexts.empty() && FontCache) {
            std::vector<TRef<TMemoryStream>> caches;
            std::vector<UnicodeString> keys;
            {
                // The glyphs are only copied into memory under the lock and packed after it is
                // released, so other users of the cache do not wait for the disk. Both lists grow
                // together, so keys[i] belongs to caches[i].
                std::lock_guard lock(GlyphCacheLock());
                for (int32_t i = 0; i < FontCache->Count(); ++i) {
                    TGlyphCache* cache = FontCache->Items(i);
                    if (!cache)
                        continue;
                    auto s = New<TMemoryStream>();
                    cache->SaveToStream(*s);
                    caches.push_back(s);
                    keys.push_back(cache->FontKey);
                }
            }
            for (size_t i = 0; i < caches.size(); ++i) {
                caches[i]->SetPosition(0);
                if (!pack->AddStream(*caches[i], GlyphCacheEntryPrefix + keys[i],
                                     kPackMethodStore))
                    Fail("the glyphs of a font of the show could not be packed");
            }
        }
        // Conversion tables of the colour spaces the show's pictures come in, for players whose
        // display has another.
        if (!ColorManagementOff) {
            // Mode 4 converts to sRGB, any other to the profile of the display this program runs
            // on, in step with the mark WriteShowIni puts into "ColorManagement".
            TRef<TColorProfile> target =
                program.ColorManagementMode == 4
                    ? TRef<TColorProfile>::Share(SRGBProfile)
                    : GetDisplayColorProfile();
            std::vector<TRef<TColorProfile>> profiles;
            if (YUVsRGBProfile)
                profiles.push_back(TRef<TColorProfile>::Share(YUVsRGBProfile));
            if (SRGBProfile)
                profiles.push_back(TRef<TColorProfile>::Share(SRGBProfile));
            // Read from the file that is packed, so a converted picture counts with the profile
            // its copy carries. The same profile may come up many times; the set of names below
            // sorts that out.
            for (const TPlanEntry& p : plan)
                if (TRef<TColorProfile> embedded = LoadColorProfileFromFile(p.Source))
                    profiles.push_back(embedded);
            std::unordered_set<UnicodeString> tables;
            for (const TRef<TColorProfile>& profile : profiles) {
                const UnicodeString name = ShowColorTableName(profile->ProfileName);
                // One table per name. A name is entered only after its table was packed, so when
                // one profile gives no usable table, a later one of the same name still gets its
                // turn.
                if (tables.count(EntryKey(name)))
                    continue;
                TRef<TColorTransform> transform = CreateColorTransform(profile.Get(), target.Get());
                if (!transform || transform.Get() == GetEmptyColorTransform().Get())
                    continue;
                // A cube of colours laid flat, one slice under another: an edge of 4 would give 4
                // by 16 pixels, which is 64 or 4 x 4 x 4 colours.
                TRef<TSysBitmap> lut = CreateSysBitmap(kColorLutSize, kColorLutSize * kColorLutSize,
                                                       R8G8B8);
                // Each pixel starts as the colour its place stands for, the transform turns it
                // into the display's colour, and subtracting the start values leaves only the
                // change. The three steps depend on this order.
                FillIdentityColorLut(lut.Get());
                if (!transform->Transform(lut.Get()))
                    continue;
                SubtractIdentityColorLut(lut.Get());
                TRef<TMemoryStream> s = WritePackedGraphics(lut.Get(), name);
                s->SetPosition(0);
                if (!pack->AddStream(*s, name, kPackMethodStore))
                    Fail("a colour table of the show could not be packed");
                tables.insert(EntryKey(name));
                GetLog()->WriteLine(u"jpeg profile qxgfx size= " + IntToStr(int32_t(s->GetSize())));
            }
        }
        // Finish completes the container and the reset lets go of the file, so the check below
        // reads what was really written.
        pack->Finish();
        pack.Reset();
        UnicodeString version;
        // Reads the version back as proof that the container opens. A failure here is thrown while
        // the caller still holds the temporary file, so the existing target is not replaced.
        if (!ReadPackVersion(packFile, version))
            Fail("the written show does not open again");
    } catch (...) {
        // Removes only what this method made. The unfinished container belongs to the caller,
        // which deletes it when the exception arrives there.
        cleanUp();
        throw;
    }
    cleanUp();
}

}  // namespace kov
