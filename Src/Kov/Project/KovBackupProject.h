// KovBackupProject - the project packed with every file it uses into one zip archive.
//
// TKovBackupProject is the main window's Back up command: Start (main thread) asks for the
// archive, collects the project's files, writes the project text for the archive and hands the
// job to the worker; the worker packs the files into a new file beside the archive and renames
// it over the archive only when every file went in whole; Finish (main thread, from the posted
// result) removes the temporary project text, closes the progress panel, puts the modified flag
// back and reports a failure naming the file. One job at a time. The owner calls the inherited
// Start() once to run the worker, and stops it with StopAndFreeMonitor. Not an unpacker.
#pragma once
#include "KovDuplicateHelper.h"
#include "qxAppPostman.h"
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kov {

class TFormComponent;
class TKovProject;
class TProjectProgress;

// Whether the archive deflates the file: ".kov", ".bmp", ".wav" and ".ini" (any case); every
// other file (pictures, video, compressed sound) is stored as it is.
bool IsCompressibleFile(const UnicodeString& name);

// What the worker posts when a job ends. Publishing has a job record of the same name, so this
// one lives in the module's own namespace.
namespace KovBackupProject {
class TCreateInfo : public TRefObject {
public:
    bool Failed = false;
    UnicodeString FileName;  // the archive
    UnicodeString Error;     // why it failed, naming the file concerned
};
}  // namespace KovBackupProject

class TKovBackupProject : public TAppPostMonitor {
public:
    using TAppPostMonitor::Start;
    using TCreateInfo = KovBackupProject::TCreateInfo;
    void Dispose() override;

    // Main thread. False when a job is still running, the dialog was cancelled, files are
    // missing (shown in the missing-files window) or the project text could not be written.
    bool Start(TFormComponent* owner, TKovProject* project, TFormComponent* progressParent);
    // Main thread, when the worker posted info.
    void Finish(TCreateInfo* info);
    // Main thread: a job was started and has not finished.
    bool Busy() const { return FBusy; }

    // Heard on the main thread after Finish (the shell refreshes, tests wait for it).
    std::function<void(TKovBackupProject*, TCreateInfo*)> OnFinished;
    // The clock of the suggested archive name (seconds since the epoch); tests fix it.
    std::function<int64_t()> Now;

    // Main thread only.
    TRef<TProjectProgress> ProgressPanel;
    UnicodeString TempProjectFile;
    bool SavedModified = false;
    TFormComponent* Owner = nullptr;  // borrowed for the job
    UnicodeString SuggestedName;      // what the dialog was offered, for the shell and tests

    // Shared with the worker: read and written under the monitor.
    UnicodeString BaseFolder;
    bool Requested = false;
    UnicodeString ArchiveFile;
    TRef<TKovDuplicateHelper> Duplicates;
    std::vector<UnicodeString> JobFiles;
    int64_t BytesDone = 0;
    int64_t TotalBytes = 0;
    UnicodeString CurrentFile;
    bool ProgressPosted = false;

    // Blocks in which files are copied into the archive.
    static constexpr int32_t kCopyBlock = 262144;

protected:
    void HandleMessage(int32_t code, TRefObject*& item) override;
    void Execute() override;

private:
    void AddFolderFiles(const UnicodeString& folder, int32_t depth);
    void ShowProgress();
    void PostProgress();
    void WriteArchive(const UnicodeString& archive, const std::vector<UnicodeString>& files,
                      TKovDuplicateHelper* duplicates, const UnicodeString& base);
    bool FBusy = false;
};

}  // namespace kov
