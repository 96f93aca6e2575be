// KovBackupProject - the project packed with every file it uses into one zip archive.
#include "KovBackupProject.h"
#include "KovDocShowKeys.h"
#include "ProjectHostSeam.h"
#include "GetProjFiles.h"
#include "KovLangTexts.h"
#include "KovObjectUtilsLite.h"
#include "KovProject.h"
#include "KovProjectDialogs.h"
#include "KovProjectFile.h"
#include "ProgramTypes.h"
#include "qxArchive.h"
#include "qxIni.h"
#include "qxStream.h"
#include "qxZipTypes.h"
#include "qyExceptions.h"
#include "qyFileStream.h"
#include "qyFileUtils.h"
#include "qyFileUtilsEx.h"
#include "qyStringUtils.h"
#include "qyTypes.h"
#include "qyZipArchiver.h"
#include "qxUTF8.h"
#include "qxFileNameUtils.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace kov {

namespace {

// Folders below the resources folder are followed this deep at most.
constexpr int32_t kMaxBackupFolderDepth = 64;
// The temporary project text takes another name when its own is taken, this many times.
constexpr int32_t kMaxTempNameTries = 100;

// Builds the zip in two halves that share the object's job fields. On the main thread Start
// settles which files go in and writes a copy of the project text whose references are entry
// names; on the worker, Execute takes the job over and WriteArchive streams the files. Both halves
// derive entry names through BackupEntryName from the same duplicate mapping and resources folder,
// so a change to its rules or arguments must reach both. Job fields change hands under the monitor
// once Requested is set; results come back as posted messages, code 1 for progress and code 0 for
// the end. FBusy spans Start to Finish and keeps jobs from overlapping.
KOV_EXCEPTION(EBackupError, TCommonException)

std::string BackupU8(const UnicodeString& s) { return UnicodeToUTF8(s); }

// A new, empty file beside target that only this job writes: created exclusively.
UnicodeString CreateBackupTempBeside(const UnicodeString& target)
{
    // The same folder as the target, because the final rename cannot cross file systems.
    const UnicodeString folder = ExtractFilePath(target, true);
    // For "/home/Show.zip" this gives something like "/home/.Show.zip.kovbak-Ab12Cd". mkstemp
    // fills in the six X's inside the string itself, so the real name is read back from templ
    // afterwards.
    std::string templ = BackupU8(folder) + "." + BackupU8(ExtractFileName(target)) +
                        ".kovbak-XXXXXX";
    const int fd = mkstemp(templ.data());
    if (fd < 0)
        throw EBackupError(u"\"" + target + u"\": " + UTF8ToUnicode(std::strerror(errno)));
    // Only the reserved name is wanted; WriteArchive opens the file again by that name.
    close(fd);
    return UTF8ToUnicode(templ);
}

// An empty path does nothing, and a failed removal is ignored, so cleanup code can call this
// without checking first.
void RemoveBackupTemp(const UnicodeString& path)
{
    if (!path.empty())
        std::remove(BackupU8(path).c_str());
}

// "Jan5-2024" and "9-05-07", as the program names its archives.
UnicodeString BackupDateTimeText(int64_t seconds)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = time_t(seconds);
    struct tm local {};
    // The reentrant form, in local time. Should the conversion fail, the zeroed struct still gives
    // a well-formed text.
    localtime_r(&t, &local);
    char text[64];
    // Day and hour carry no leading zero, minutes and seconds have two digits. Month 0, day 5,
    // year 124, 9:05:07 becomes "Jan5-2024_9-05-07".
    std::snprintf(text, sizeof text, "%s%d-%d_%d-%02d-%02d", kMonths[local.tm_mon % 12],
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return UTF8ToUnicode(text);
}

// The entry name of a file: what the mapping gives it, else, for a file below the resources
// folder, the folder's name in the archive and the rest of the path, else its file name. "\"
// separators.
UnicodeString BackupEntryName(const UnicodeString& name, TFilesMapping* mapping,
                              const UnicodeString& base, const UnicodeString& baseEntry)
{
    // Three sources in falling order of precedence, each tried only while entry is still empty.
    // With base "/p/a.resources" and baseEntry "Show.resources", "/p/a.resources/img/x.png"
    // becomes "Show.resources\img\x.png", while "/other/x.png" becomes plain "x.png".
    UnicodeString entry;
    if (mapping) {
        if (TIniItem* item = mapping->Find(name))
            entry = TIniItem::GetValue(item);
    }
    if (entry.empty() && !base.empty()) {
        // The separator is part of the comparison, so that "/p/a.resources2/x.png" does not count
        // as lying below "/p/a.resources".
        const UnicodeString baseWithSep = IncludeTrailingBackslash(base);
        // The name must be longer than the folder, which leaves at least one character for the
        // rest of the path.
        if (name.size() > baseWithSep.size() &&
            SameFileName(name.substr(0, baseWithSep.size()), baseWithSep))
            entry = baseEntry + u"/" + name.substr(baseWithSep.size());
    }
    if (entry.empty())
        entry = ExtractFileName(name);
    std::replace(entry.begin(), entry.end(), u'/', u'\\');
    return entry;
}

}  // namespace

bool IsCompressibleFile(const UnicodeString& name)
{
    const UnicodeString ext = LowerCase(ExtractFileExt(name));
    return ext == u".kov" || ext == u".bmp" || ext == u".wav" || ext == u".ini";
}

// Finish clears TempProjectFile, so a name still held here belongs to a job whose end was not
// handled. The base class is disposed last, after this class has let go of its own references.
void TKovBackupProject::Dispose()
{
    // A job that never finished leaves no project text behind.
    if (!TempProjectFile.empty())
        RemoveBackupTemp(TempProjectFile);
    Duplicates.Reset();
    ProgressPanel.Reset();
    TAppPostMonitor::Dispose();
}

bool TKovBackupProject::Start(TFormComponent* owner, TKovProject* project,
                              TFormComponent* progressParent)
{
    KOV_ASSERT(project != nullptr);
    // A second job would take over the first one's temporary project text and panel.
    if (FBusy)
        return false;
    TKovProgram* program = GetKovProgram();
    Owner = owner;

    TProjectSaveDialog dialog;
    dialog.Filter = GetLangText(u"Messages", u"SaveDialogZip", u"Zip archives") + u" (*.zip)|*.zip";
    dialog.DefaultExt = u"zip";
    dialog.OverwritePrompt = true;
    if (FileExists(program->CurrentProjectFile))
        dialog.InitialFolder = ExtractFilePath(program->CurrentProjectFile, false);
    // Now stands in for the system clock when it is set, which makes the suggested name
    // repeatable.
    const int64_t now = Now ? Now() : int64_t(std::time(nullptr));
    UnicodeString projectName = ReadDoc(project, DocKey::ProjectName);
    dialog.FileName = CleanFileName(projectName) + u"_" + BackupDateTimeText(now);
    SuggestedName = dialog.FileName;
    if (!ProjectSaveDialog(owner, dialog) || dialog.FileName.empty())
        return false;
    UnicodeString archive = dialog.FileName;
    if (LowerCase(ExtractFileExt(archive)) != u".zip")
        archive += u".zip";
    SavedModified = program->ProjectModified;

    // Files are listed before anything is written, so the two early returns below leave nothing on
    // disk to clean up.
    TRef<TGetProjFiles> collected = CollectProjectFiles(project, false, false);
    if (!collected) {
        if (const auto& show = ProjectHostSeam().Get().ShowMessage)
            show(u"Back up", u"The project's files could not be listed.");
        return false;
    }
    if (!collected->MissingFiles.empty()) {
        ShowMissingFiles(owner, collected->MissingFiles);
        return false;
    }
    auto duplicates = New<TKovDuplicateHelper>();
    // UniqueFiles differ as text, yet two entries can still mean one file, such as "a\b.png" and
    // "a/b.png". They must be merged before clashes are resolved, or the second spelling would
    // count as another file of the same name and get a new name.
    const std::vector<UnicodeString> unique = TKovDuplicateHelper::UniqueList(collected->UniqueFiles);
    // The first file of a name keeps it and the later ones are numbered from the count upwards:
    // three files called "a.png" become "a.png", "a_3.png" and "a_4.png", and the result is 2.
    const int32_t clashes = duplicates->ResolveDuplicateNames(unique);

    std::vector<UnicodeString> files;
    for (const UnicodeString& f : unique) {
        // The navigation bar's description goes with the project text; the program's own
        // files are there wherever the archive is opened.
        if (LowerCase(ExtractFileName(f)) == u"navbar.ini" || StartsWithFolderMacro(f))
            continue;
        files.push_back(f);
    }
    const UnicodeString base = project->FileName.empty() ? project->GetResourcesFolderEx(false)
                                                         : project->GetResourcesFolder();

    // The project text, under a clean name of its own in the program's temporary folder.
    const UnicodeString tempFolder = IncludeTrailingBackslash(program->GetTempFolder());
    UnicodeString title = CleanFileName(projectName);
    if (title.empty())
        title = u"Project1";
    // The folder that stands for the resources folder inside the archive. The project text and the
    // packed entries both use it, so it is worked out once here and handed to the worker.
    const UnicodeString baseEntry = title + u".resources";
    UnicodeString temp = tempFolder + title + u".kov";
    // A free name ends the loop at once. After the last try the name may still be taken, which is
    // why existence is tested again below.
    for (int32_t i = 0; FileExists(temp) && i < kMaxTempNameTries; ++i)
        temp = tempFolder + title + u"_" + IntToStr(Random(999)) + u".kov";
    if (FileExists(temp)) {
        if (const auto& show = ProjectHostSeam().Get().ShowMessage)
            show(u"Back up", u"No temporary project file could be made in \"" +
                                            tempFolder + u"\".");
        return false;
    }

    // The program points at the temporary text only while that text is being written. Both the
    // normal path and the catch block put the old name back; otherwise the program would go on
    // with the temporary file as its current project.
    const UnicodeString oldFile = program->CurrentProjectFile;
    program->CurrentProjectFile = temp;
    bool written = false;
    try {
        auto doc = New<TIniFile>();
        // A false result leaves written false and ends in the same cleanup and message as a failed
        // save.
        if (WriteProjectIni(doc.Get(), temp, u"Save", 5, project)) {
            // Only the archived text is a template; the open project keeps what it is.
            WriteDoc(doc.Get(), DocKey::IsTemplate, true);
            // The text names every packed file by its entry name, relative to the text: the
            // unpacked project plays from any folder without its old files (a player takes
            // names as they stand).
            std::unique_ptr<TFilesMapping> renamed;
            // Without clashes renamed stays nil, and BackupEntryName goes by the path alone.
            if (clashes > 0)
                if (TIniSection* section = TIniFile::FindSection(duplicates->Result(), u"Files"))
                    renamed = std::make_unique<TFilesMapping>(section);
            auto entries = New<TIniFile>();
            for (const UnicodeString& f : files) {
                UnicodeString entry = BackupEntryName(f, renamed.get(), base, baseEntry);
                // Entry names come with "\", but the references in the project text are written
                // with "/".
                std::replace(entry.begin(), entry.end(), u'\\', u'/');
                entries->WriteString(u"Files", f, entry);
            }
            auto mapper = New<TGetProjFiles>();
            // Called for its renaming of the references in doc; the lists it fills are not used.
            // It has to run before the save, or the text would keep the old paths.
            mapper->CollectFiles(true, doc.Get(), entries.Get());
            written = doc->SaveToFile(temp);
        }
    } catch (...) {
        program->CurrentProjectFile = oldFile;
        RemoveBackupTemp(temp);
        throw;
    }
    program->CurrentProjectFile = oldFile;
    // Put back before the result is looked at, so a failed write leaves the flag as it was too.
    program->ProjectModified = SavedModified;
    if (!written) {
        RemoveBackupTemp(temp);
        if (const auto& show = ProjectHostSeam().Get().ShowMessage)
            show(u"Back up", u"The project text \"" + temp + u"\" could not be written.");
        return false;
    }
    // Set only once the text is complete; the failures above remove their file themselves. From
    // here on Finish or Dispose removes it.
    TempProjectFile = temp;

    // The job is filled in while Requested is still false, so the worker cannot pick up a
    // half-made one.
    Enter();
    JobFiles = std::move(files);
    BaseFolder = base;
    BaseEntryName = baseEntry;
    // Appends to JobFiles and therefore has to run inside the monitor. It also brings in files of
    // the resources folder that the project does not mention.
    AddFolderFiles(base, 0);
    JobFiles.push_back(temp);
    // A file named both directly and through the resources folder goes in once.
    {
        // Compared as exact text; the first occurrence keeps its place in the order.
        std::unordered_set<UnicodeString> seen;
        std::vector<UnicodeString> distinct;
        for (UnicodeString& f : JobFiles)
            if (seen.insert(f).second)
                distinct.push_back(std::move(f));
        JobFiles = std::move(distinct);
    }
    // Only for the percentage. A file that cannot be examined adds nothing here and is refused
    // later by WriteArchive.
    int64_t total = 0;
    for (const UnicodeString& f : JobFiles) {
        TFileParams p;
        if (GetFileParams(f, p) && !p.IsFolder)
            total += p.Size;
    }
    TotalBytes = total;
    BytesDone = 0;
    CurrentFile.clear();
    ArchiveFile = archive;
    Duplicates = duplicates;
    Leave();

    ProgressPanel = CreateProjectProgress(progressParent);
    if (ProgressPanel)
        ProgressPanel->SetProgress(u"", 0);
    // FBusy and the panel are in place before the request is made, so both exist by the time the
    // job's messages are handled.
    FBusy = true;
    Enter();
    Requested = true;  // entering woke the worker; it takes the job once we leave
    Leave();
    return true;
}

// The caller holds the monitor, since JobFiles is shared. The starting folder has depth 0 and
// folders at depth 64 are still listed; deeper ones are left out without an error.
void TKovBackupProject::AddFolderFiles(const UnicodeString& folder, int32_t depth)
{
    if (folder.empty() || depth > kMaxBackupFolderDepth || !DirectoryExists(folder))
        return;
    const UnicodeString withSep = IncludeTrailingBackslash(folder);
    // Entries are gathered first and walked afterwards, so no enumeration is open while subfolders
    // are entered. If the enumeration throws part way, what it had already found in this folder is
    // dropped as well.
    std::vector<TFileParams> entries;
    try {
        EnumFolder(folder, u"*", [&](int32_t, const TFileParams& p, bool&) {
            entries.push_back(p);
            return true;
        });
    } catch (const TCommonException&) {
        return;  // an unreadable folder adds nothing; its files are not the project's own
    }
    for (const TFileParams& e : entries) {
        if (e.IsFolder) {
            // A linked folder is not followed: it may lead above itself.
            if (!(e.Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
                AddFolderFiles(withSep + e.Name, depth + 1);
        } else if (!(e.Attributes & FILE_ATTRIBUTE_SYSTEM)) {
            JobFiles.push_back(withSep + e.Name);
        }
    }
}

void TKovBackupProject::Execute()
{
    for (;;) {
        Enter();
        // Tested in a loop, because the worker can wake without a request. Termination is looked
        // at here, between jobs, and wins over a waiting request.
        while (!Terminated() && !Requested)
            Wait();
        if (Terminated()) {
            Leave();
            return;
        }
        Requested = false;
        const UnicodeString archive = ArchiveFile;
        // Moved out rather than copied: once the monitor is left the worker works on its own list,
        // and the packing needs no lock for it.
        std::vector<UnicodeString> files = std::move(JobFiles);
        JobFiles.clear();
        TRef<TKovDuplicateHelper> duplicates = std::move(Duplicates);
        const UnicodeString base = BaseFolder;
        const UnicodeString baseEntry = BaseEntryName;
        BaseFolder.clear();
        Leave();

        // Made before the try so that success and failure both have a result to post. An exception
        // leaving this loop would mean no code 0 message, and FBusy would stay true.
        auto info = New<TCreateInfo>();
        info->FileName = archive;
        try {
            WriteArchive(archive, files, duplicates.Get(), base, baseEntry);
        } catch (const TCommonException& e) {
            info->Failed = true;
            info->Error = e.Message();
        } catch (const std::exception& e) {
            info->Failed = true;
            info->Error = UTF8ToUnicode(e.what());
        }
        duplicates.Reset();
        Box()->Post(0, info.Detach());
    }
}

void TKovBackupProject::WriteArchive(const UnicodeString& archive,
                                     const std::vector<UnicodeString>& files,
                                     TKovDuplicateHelper* duplicates, const UnicodeString& base,
                                     const UnicodeString& baseEntry)
{
    std::unique_ptr<TFilesMapping> mapping;
    if (duplicates) {
        if (TIniSection* s = TIniFile::FindSection(duplicates->Result(), u"Files"))
            mapping = std::make_unique<TFilesMapping>(s);
    }
    // Every file must be there before anything is packed: a backup lacking files is no backup.
    struct TJobEntry {
        // Path is where the bytes are read and Name is the entry in the zip. Params holds the size
        // and times seen now; the size is announced to the archive and later checked against the
        // bytes copied.
        UnicodeString Path;
        UnicodeString Name;
        TFileParams Params;
    };
    std::vector<TJobEntry> entries;
    std::unordered_set<UnicodeString> names;
    for (const UnicodeString& f : files) {
        TJobEntry e{f, BackupEntryName(f, mapping.get(), base, baseEntry), {}};
        if (!GetFileParams(f, e.Params) || e.Params.IsFolder)
            throw EBackupError(u"The file \"" + f + u"\" cannot be read.");
        // Two files under one entry name: the later one gets a name of its own beside it.
        UnicodeString folded = LowerCase(e.Name);
        for (int32_t n = 2; names.count(folded); ++n) {
            const UnicodeString ext = ExtractFileExt(e.Name);
            UnicodeString stem = e.Name.substr(0, e.Name.size() - ext.size());
            // From the second round on, the number added by the round before is cut off first:
            // "a.png" is tried as "a_2.png", then "a_3.png", not "a_2_3.png".
            if (n > 2)
                stem = stem.substr(0, stem.rfind(u'_'));
            e.Name = stem + u"_" + IntToStr(n) + ext;
            folded = LowerCase(e.Name);
        }
        names.insert(folded);
        entries.push_back(std::move(e));
    }

    const UnicodeString temp = CreateBackupTempBeside(archive);
    try {
        // CREATE_ALWAYS because the file already exists, empty, from the reservation above.
        auto file = New<TFileStream>(temp, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                     CREATE_ALWAYS);
        auto callBack = New<TDefaultCallBack>();
        auto zip = New<TZipArchive>();
        zip->Structure().UseUTF8 = true;
        zip->SetStream(file.Get());
        zip->CallBack = callBack.Get();
        // The callback is told only which archive item is wanted; this map leads from the item
        // back to its entry.
        std::unordered_map<TArchItem*, size_t> index;
        for (size_t i = 0; i < entries.size(); ++i) {
            const TJobEntry& e = entries[i];
            TArchItem* item = zip->AddItem(e.Name, e.Params.Size);
            // Deflate at zlib's level 6 where it pays; media are compressed already.
            item->Compression = IsCompressibleFile(e.Path) ? 3 : 0;
            item->LastWrite = e.Params.Modified;
            item->LastAccess = e.Params.Accessed;
            item->Creation = e.Params.Created;
            index[item] = i;
        }
        std::unique_ptr<uint8_t[]> block(new uint8_t[kCopyBlock]);
        // Supplies the bytes of one item at a time. It captures this method's locals by reference,
        // so it may run only while the method does.
        callBack->OnGetData = [&](TDefaultCallBack& cb, TStream& target) {
            const auto it = index.find(cb.Item);
            if (it == index.end())
                return;
            const TJobEntry& e = entries[it->second];
            Enter();
            const int64_t before = BytesDone;
            CurrentFile = e.Path;
            Leave();
            int64_t copied = 0;
            try {
                auto in = New<TFileStream>(e.Path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
                const std::span<uint8_t> buf(block.get(), size_t(kCopyBlock));
                for (;;) {
                    const int32_t got = in->Read(buf, kCopyBlock);
                    if (got <= 0)
                        break;
                    // A short write counts as a failure, since going on would leave a gap in the
                    // entry.
                    if (target.Write(buf, got) != got)
                        throw EStreamWriteError();
                    copied += got;
                    Enter();
                    BytesDone += got;
                    const bool posted = ProgressPosted;
                    Leave();
                    // At most one progress message is under way at a time. A 10 MB file makes
                    // about 40 blocks, and a busy main thread would otherwise find a message
                    // queued for each.
                    if (!posted)
                        PostProgress();
                }
            } catch (const EStreamWriteError&) {
                throw EBackupError(u"The archive \"" + archive + u"\" could not be written.");
            } catch (const TCommonException& ex) {
                throw EBackupError(u"The file \"" + e.Path + u"\" cannot be read: " +
                                   ex.Message());
            }
            // A file that changed its length since it was listed would leave a wrong entry.
            if (copied != e.Params.Size)
                throw EBackupError(u"The file \"" + e.Path + u"\" changed while it was packed.");
            Enter();
            BytesDone = before + copied;
            Leave();
        };
        zip->Update(-1);
        zip->CallBack = nullptr;
        // Closed before the rename, so that the file is complete by the time it takes the
        // archive's name.
        file->Close();
        const std::string from = BackupU8(temp), to = BackupU8(archive);
        // The mask can only be read by setting it, hence the two calls. mkstemp makes files for
        // their owner alone; with a mask of 022 the archive gets the usual 0644 instead.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(from.c_str(), 0666 & ~mask);
        // Replaces an existing archive in one step: readers see either the old file or the whole
        // new one.
        if (rename(from.c_str(), to.c_str()) != 0)
            throw EBackupError(u"The archive \"" + archive + u"\" could not be replaced: " +
                               UTF8ToUnicode(std::strerror(errno)));
    } catch (...) {
        RemoveBackupTemp(temp);  // the old archive stays as it was
        throw;
    }
}

void TKovBackupProject::PostProgress()
{
    Enter();
    // Set before posting. Were it set afterwards, the main thread could handle the message and
    // clear the flag first, and the late set would then block all further progress.
    ProgressPosted = true;
    Leave();
    // When the post fails no message will come to clear the flag, so it is cleared here and the
    // next block tries again.
    if (!Box()->Post(1, nullptr)) {
        Enter();
        ProgressPosted = false;
        Leave();
    }
}

void TKovBackupProject::ShowProgress()
{
    Enter();
    const UnicodeString name = CurrentFile;
    // Cleared in the same locked stretch that reads the values, so bytes copied after this point
    // can post a fresh message.
    ProgressPosted = false;
    // Capped because a file that grew after the total was taken can push BytesDone past it; an
    // empty total gives 0 instead of a division by zero.
    const double percent =
        TotalBytes > 0 ? std::min(100.0, 100.0 * double(BytesDone) / double(TotalBytes)) : 0.0;
    Leave();
    // Drawn outside the monitor so the worker is not held up by the panel. Adding 0.5 and cutting
    // off rounds to whole percents: 49.6 shows as 50.
    if (ProgressPanel)
        ProgressPanel->SetProgress(ExtractFileName(name), float(int64_t(percent + 0.5)));
}

void TKovBackupProject::HandleMessage(int32_t code, TRefObject*& item)
{
    // The cast gives nil for an item of another type, and Finish accepts that.
    if (code == 0)
        Finish(dynamic_cast<TCreateInfo*>(item));
    else if (code == 1)
        ShowProgress();
}

void TKovBackupProject::Finish(TCreateInfo* info)
{
    // The worker reads this file as one of the job's entries, so it can go only now that the job
    // has ended.
    if (!TempProjectFile.empty()) {
        RemoveBackupTemp(TempProjectFile);
        TempProjectFile.clear();
    }
    ProgressPanel.Reset();
    TKovProgram* program = GetKovProgram();
    program->ProjectModified = SavedModified;
    if (SavedModified && program->OnProjectChanged)
        program->OnProjectChanged();
    // Cleared before the message and OnFinished, so a listener can start the next job straight
    // away.
    FBusy = false;
    if (const auto& show = ProjectHostSeam().Get().ShowMessage; info && info->Failed && show)
        show(u"Back up", u"The backup \"" + info->FileName +
                                        u"\" was not written. " + info->Error);
    // Called for success and failure alike; info may be nil, so listeners have to test it.
    if (OnFinished)
        OnFinished(this, info);
}

}  // namespace kov
